// The Secret Service through libsecret, opened at the first use like libcurl, so that a desktop without it
// still runs the program: the store then keeps nothing and says so.
#include "platform/SecretStore.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// libsecret's schema and GLib's error, as the library's stable interface lays them out.
struct TSecretSchemaAttribute {
    const char* name;
    int type; // SECRET_SCHEMA_ATTRIBUTE_STRING = 0
};
// The library reads this struct through a bare pointer, so field order, types and the 32 fixed
// entries must match its own declaration. A mismatch would still compile and only show as misread
// memory.
struct TSecretSchema {
    const char* name;
    int flags; // SECRET_SCHEMA_NONE = 0
    TSecretSchemaAttribute attributes[32];
    int reserved;
    void* reserved1;
    void* reserved2;
    void* reserved3;
    void* reserved4;
    void* reserved5;
    void* reserved6;
    void* reserved7;
};
struct TGError;

struct TSecretApi {
    bool loaded = false;
    // The variable arguments of these three calls are attribute name and value pairs, closed by a
    // null pointer.
    int (*store)(const TSecretSchema*, const char*, const char*, const char*, void*, TGError**, ...) = nullptr;
    char* (*lookup)(const TSecretSchema*, void*, TGError**, ...) = nullptr;
    int (*clear)(const TSecretSchema*, void*, TGError**, ...) = nullptr;
    void (*free_password)(char*) = nullptr;
    void (*error_free)(TGError*) = nullptr;
};

// Once complete turns false it stays false, so one missing function is still known after later
// ones are found.
template <typename T> void Bind(void* library, const char* name, T& into, bool& complete) {
    into = reinterpret_cast<T>(dlsym(library, name));
    complete = complete && into != nullptr;
}

// The first caller loads the library while concurrent callers wait. A failed attempt also counts
// as done, so it is not repeated during this run of the process.
const TSecretApi& Api() {
    static TSecretApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        // The handle is never closed, because the function pointers taken from it stay in use
        // until the process ends.
        void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        bool complete = true;
        Bind(library, "secret_password_store_sync", api.store, complete);
        Bind(library, "secret_password_lookup_sync", api.lookup, complete);
        Bind(library, "secret_password_clear_sync", api.clear, complete);
        Bind(library, "secret_password_free", api.free_password, complete);
        // GLib comes with libsecret; a handle's lookup also searches the libraries it loaded.
        Bind(library, "g_error_free", api.error_free, complete);
        // After a partial load some pointers are set and others null, so every user must test
        // loaded before calling through any of them.
        api.loaded = complete;
    });
    return api;
}

// The null name ends the attribute list. The one attribute is called "key", and the calls below
// must pass that same name.
const TSecretSchema* Schema() {
    static const TSecretSchema schema = {
        "org.orvane.Client.Secret", 0, {{"key", 0}, {nullptr, 0}}, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr};
    return &schema;
}

void Drop(const TSecretApi& api, TGError* error) {
    if (error != nullptr)
        api.error_free(error);
}

class TLinuxSecretStore final : public TSecretStore {
public:
    bool Store(const QString& key, const QString& label, const QString& secret) override {
        const TSecretApi& api = Api();
        if (!api.loaded)
            return false;
        TGError* error = nullptr;
        // The byte arrays are named locals so that the pointers from constData() stay valid
        // through the call.
        const QByteArray k = key.toUtf8();
        const QByteArray l = label.toUtf8();
        const QByteArray s = secret.toUtf8();
        // The cast makes the end marker a char pointer, the type a variadic callee reads there.
        const int ok = api.store(Schema(), "default", l.constData(), s.constData(), nullptr, &error, "key",
                                 k.constData(), static_cast<const char*>(nullptr));
        Drop(api, error);
        return ok != 0 && error == nullptr;
    }
    std::optional<QString> Lookup(const QString& key) override {
        const TSecretApi& api = Api();
        if (!api.loaded)
            return std::nullopt;
        TGError* error = nullptr;
        const QByteArray k = key.toUtf8();
        // A missing entry and a failed call both come back as null, and both become nullopt.
        char* found = api.lookup(Schema(), nullptr, &error, "key", k.constData(), static_cast<const char*>(nullptr));
        Drop(api, error);
        if (found == nullptr)
            return std::nullopt;
        // The text is copied before the buffer goes back to the library's own free function.
        const QString secret = QString::fromUtf8(found);
        api.free_password(found);
        return secret;
    }
    void Clear(const QString& key) override {
        const TSecretApi& api = Api();
        if (!api.loaded)
            return;
        TGError* error = nullptr;
        const QByteArray k = key.toUtf8();
        // The result is dropped: the caller can't tell a removed entry from one that was absent or
        // could not be reached.
        api.clear(Schema(), nullptr, &error, "key", k.constData(), static_cast<const char*>(nullptr));
        Drop(api, error);
    }
};

// Plain pointer without a lock, so a replacement must not race with calls to SecretStore().
TSecretStore* GReplaced = nullptr;

} // namespace

TSecretStore& SecretStore() {
    static TLinuxSecretStore platform;
    return GReplaced != nullptr ? *GReplaced : platform;
}

void SetSecretStore(TSecretStore* store) {
    GReplaced = store;
}
