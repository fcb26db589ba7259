#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Update packages are signed with Ed25519. A public key is 32 bytes, written as 64 hexadecimal digits; a
// signature file holds the 64 raw bytes of a detached signature over the whole package file.

// The key of a --update-key setting; nothing for an empty, short, long or non-hexadecimal text.
std::optional<QByteArray> ParseUpdateKey(const QString& hex);
// True only when signature is a valid detached signature of package under publicKey (32 bytes).
bool VerifyPackageSignature(const QByteArray& package, const QByteArray& signature, const QByteArray& publicKey);
// No package we ship comes near this; a larger file is refused rather than read into memory.
inline constexpr qint64 MaxPackageBytes = 512LL * 1024 * 1024;
// The whole of a regular file read through one descriptor, so what is checked afterwards is what was read;
// nothing when it cannot be opened, is no regular file (a pipe would block) or is larger than maxBytes.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes);
// The same for files; false when either file cannot be read, the signature file is not exactly one
// signature long, or the package is larger than maxBytes.
bool VerifyPackageFile(const QString& packagePath, const QString& signaturePath, const QByteArray& publicKey,
                       qint64 maxBytes = MaxPackageBytes);
