#pragma once

#include <QString>

#include <optional>

// Secrets the user asks the program to remember (a proxy's password), kept by the desktop's own secret store and
// never in a file of ours: on Linux the Secret Service (the desktop's keyring, through libsecret, opened at first
// use), on Windows the user's credential store. Each secret is known by a key of the program's choosing.
class TSecretStore {
public:
    virtual ~TSecretStore() = default;
    // False when no store could keep it: none on this desktop, or it refused.
    virtual bool Store(const QString& key, const QString& label, const QString& secret) = 0;
    // nullopt when none is kept under key or no store can be reached.
    virtual std::optional<QString> Lookup(const QString& key) = 0;
    virtual void Clear(const QString& key) = 0;
};

// The store in use: the platform's, unless a test replaced it.
TSecretStore& SecretStore();
// Replaces the store (not owned); nullptr brings back the platform's.
void SetSecretStore(TSecretStore* store);
