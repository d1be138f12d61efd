#include "platform/http/CurlLibrary.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/core/Cp1252.h"
#include "platform/core/Exception.h"

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

template <typename F> void bind(void* handle, F& slot, const char* name) {
    void* symbol = dlsym(handle, name);
    if (!symbol)
        throw EHttpError(AnsiString("N\xE3o foi poss\xEDvel usar ") + kLibrary + ": falta a fun\xE7\xE3o " +
                         name);
    slot = reinterpret_cast<F>(symbol);
}

TCurlLibrary open() {
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        // The loader's text says why, in the locale's language and codeset.
        throw EHttpError(AnsiString("N\xE3o foi poss\xEDvel carregar ") + kLibrary + ": " +
                         cp1252::fromSystem(why ? why : ""));
    }
    TCurlLibrary c{};
    CURLcode (*globalInit)(long) = nullptr;
    bind(handle, globalInit, "curl_global_init");
    bind(handle, c.easy_init, "curl_easy_init");
    bind(handle, c.easy_setopt, "curl_easy_setopt");
    bind(handle, c.easy_perform, "curl_easy_perform");
    bind(handle, c.easy_getinfo, "curl_easy_getinfo");
    bind(handle, c.easy_cleanup, "curl_easy_cleanup");
    bind(handle, c.easy_strerror, "curl_easy_strerror");
    bind(handle, c.slist_append, "curl_slist_append");
    bind(handle, c.slist_free_all, "curl_slist_free_all");
    globalInit(CURL_GLOBAL_DEFAULT);
    return c;
}

} // namespace

const TCurlLibrary& CurlLibrary() {
    static std::atomic<const TCurlLibrary*> ready{nullptr};
    if (const TCurlLibrary* l = ready.load(std::memory_order_acquire)) return *l;
    // A failed opening is tried again by the next exchange.
    static std::mutex mutex;
    static TCurlLibrary library{};
    const std::lock_guard<std::mutex> lock(mutex);
    if (!ready.load(std::memory_order_relaxed)) {
        library = open();
        ready.store(&library, std::memory_order_release);
    }
    return library;
}
