// libcurl is loaded on its first use rather than when the program starts: it pulls in some two dozen
// libraries (TLS, Kerberos, LDAP, ...) whose loading and start-up code would otherwise run before the
// login window can be drawn. The functions the client uses are defined here under their own names and
// forward to the library once it is open; without the library every call fails the way libcurl
// reports failure, so a request ends with the empty reply.
#include "platform/CurlLoader.h"

#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdarg>
#include <mutex>

namespace {

#ifdef _WIN32
const char* GLibraryName = "libcurl.dll";

void* OpenLibrary(const char* name) {
    // Only the program's folder and the system's are searched, never the working folder.
    return reinterpret_cast<void*>(
        LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
}

void* FindSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
#else
const char* GLibraryName = "libcurl.so.4";

void* OpenLibrary(const char* name) { return dlopen(name, RTLD_NOW | RTLD_LOCAL); }

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }
#endif

struct TCurlApi {
    bool loaded = false;
    CURLcode (*global_init)(long) = nullptr;
    void (*global_cleanup)() = nullptr;
    CURL* (*easy_init)() = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    void (*easy_reset)(CURL*) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    CURLM* (*multi_init)() = nullptr;
    CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
    CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
    CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_poll)(CURLM*, struct curl_waitfd[], unsigned int, int, int*) = nullptr;
    CURLMcode (*multi_wakeup)(CURLM*) = nullptr;
    CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...) = nullptr;
    const char* (*multi_strerror)(CURLMcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
};

template <typename T> void Bind(void* library, const char* name, T& into, bool& complete) {
    // The loader gives an object pointer; turning it into the function it names is the only way there is.
    into = reinterpret_cast<T>(FindSymbol(library, name));
    complete = complete && into != nullptr;
}

const TCurlApi& Api() {
    static TCurlApi api;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = OpenLibrary(GLibraryName);
        if (!library)
            return;
        bool complete = true;
        Bind(library, "curl_global_init", api.global_init, complete);
        Bind(library, "curl_global_cleanup", api.global_cleanup, complete);
        Bind(library, "curl_easy_init", api.easy_init, complete);
        Bind(library, "curl_easy_cleanup", api.easy_cleanup, complete);
        Bind(library, "curl_easy_reset", api.easy_reset, complete);
        Bind(library, "curl_easy_perform", api.easy_perform, complete);
        Bind(library, "curl_easy_setopt", api.easy_setopt, complete);
        Bind(library, "curl_easy_getinfo", api.easy_getinfo, complete);
        Bind(library, "curl_easy_strerror", api.easy_strerror, complete);
        Bind(library, "curl_multi_init", api.multi_init, complete);
        Bind(library, "curl_multi_cleanup", api.multi_cleanup, complete);
        Bind(library, "curl_multi_add_handle", api.multi_add_handle, complete);
        Bind(library, "curl_multi_remove_handle", api.multi_remove_handle, complete);
        Bind(library, "curl_multi_perform", api.multi_perform, complete);
        Bind(library, "curl_multi_poll", api.multi_poll, complete);
        Bind(library, "curl_multi_wakeup", api.multi_wakeup, complete);
        Bind(library, "curl_multi_info_read", api.multi_info_read, complete);
        Bind(library, "curl_multi_setopt", api.multi_setopt, complete);
        Bind(library, "curl_multi_strerror", api.multi_strerror, complete);
        Bind(library, "curl_slist_append", api.slist_append, complete);
        Bind(library, "curl_slist_free_all", api.slist_free_all, complete);
        // A library too old to have every function is not used at all; the library stays loaded
        // for the rest of the program either way.
        api.loaded = complete;
    });
    return api;
}

// An option's (or multi option's) argument type follows from its number, as libcurl defines them.
template <typename THandle, typename TOption, typename TResult>
TResult ForwardOption(TResult (*setopt)(THandle*, TOption, ...), THandle* handle, TOption option, va_list args) {
    const long kind = static_cast<long>(option);
    if (kind < CURLOPTTYPE_OBJECTPOINT)
        return setopt(handle, option, va_arg(args, long));
    if (kind >= CURLOPTTYPE_OFF_T && kind < CURLOPTTYPE_BLOB)
        return setopt(handle, option, va_arg(args, curl_off_t));
    // Object, string, list, callback data and function pointers all travel as one pointer.
    return setopt(handle, option, va_arg(args, void*));
}

const char* const NoLibrary = "libcurl could not be loaded";

} // namespace

void SetCurlLibraryName(const char* fileName) { GLibraryName = fileName; }

extern "C" {

CURLcode curl_global_init(long flags) { return Api().loaded ? Api().global_init(flags) : CURLE_FAILED_INIT; }

void curl_global_cleanup(void) {
    if (Api().loaded)
        Api().global_cleanup();
}

CURL* curl_easy_init(void) { return Api().loaded ? Api().easy_init() : nullptr; }

void curl_easy_cleanup(CURL* curl) {
    if (Api().loaded)
        Api().easy_cleanup(curl);
}

void curl_easy_reset(CURL* curl) {
    if (Api().loaded)
        Api().easy_reset(curl);
}

CURLcode curl_easy_perform(CURL* curl) { return Api().loaded ? Api().easy_perform(curl) : CURLE_FAILED_INIT; }

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (!Api().loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    const CURLcode result = ForwardOption(Api().easy_setopt, curl, option, args);
    va_end(args);
    return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    if (!Api().loaded)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    // Every piece of information is written through one pointer.
    void* out = va_arg(args, void*);
    va_end(args);
    return Api().easy_getinfo(curl, info, out);
}

const char* curl_easy_strerror(CURLcode code) { return Api().loaded ? Api().easy_strerror(code) : NoLibrary; }

CURLM* curl_multi_init(void) { return Api().loaded ? Api().multi_init() : nullptr; }

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return Api().loaded ? Api().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* curl) {
    return Api().loaded ? Api().multi_add_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* curl) {
    return Api().loaded ? Api().multi_remove_handle(multi, curl) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* running) {
    return Api().loaded ? Api().multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_poll(CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready) {
    return Api().loaded ? Api().multi_poll(multi, extra, count, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_wakeup(CURLM* multi) { return Api().loaded ? Api().multi_wakeup(multi) : CURLM_BAD_HANDLE; }

CURLMsg* curl_multi_info_read(CURLM* multi, int* queued) {
    return Api().loaded ? Api().multi_info_read(multi, queued) : nullptr;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
    if (!Api().loaded)
        return CURLM_BAD_HANDLE;
    va_list args;
    va_start(args, option);
    const CURLMcode result = ForwardOption(Api().multi_setopt, multi, option, args);
    va_end(args);
    return result;
}

const char* curl_multi_strerror(CURLMcode code) { return Api().loaded ? Api().multi_strerror(code) : NoLibrary; }

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return Api().loaded ? Api().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (Api().loaded)
        Api().slist_free_all(list);
}

} // extern "C"
