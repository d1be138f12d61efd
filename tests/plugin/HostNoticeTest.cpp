// The notices to the host give back the reference they take on the host's module on every path:
// a host without the procedure, one whose procedure returns, and one whose procedure throws.
// The test host counts the module references through its own dlopen and dlclose.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "plugin/HostNotices.h"
#include "plugin/ModuleState.h"

namespace {
int gOpened = 0; // references taken on the executable through dlopen(nullptr)
int gClosed = 0;
// Never destroyed: libraries' finalisers call dlclose after static objects are gone.
std::vector<void*>& handles() {
    static auto* list = new std::vector<void*>;
    return *list;
}
bool gThrow = false;
std::vector<std::string> gCalls;

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {

__attribute__((visibility("default"))) void* dlopen(const char* file, int flags) {
    static auto real = next<void* (*)(const char*, int)>("dlopen");
    void* handle = real(file, flags);
    if (!file && handle) {
        ++gOpened;
        handles().push_back(handle);
    }
    return handle;
}

__attribute__((visibility("default"))) int dlclose(void* handle) {
    static auto real = next<int (*)(void*)>("dlclose");
    for (void* h : handles())
        if (h == handle) {
            ++gClosed;
            break;
        }
    return real(handle);
}

__attribute__((visibility("default"))) void SetLibOpen(int32_t hostLibId) {
    gCalls.push_back("open " + std::to_string(hostLibId));
    if (gThrow) throw std::runtime_error("the host failed");
}

__attribute__((visibility("default"))) void ResetLibOpen(int32_t hostLibId) {
    gCalls.push_back("closed " + std::to_string(hostLibId));
    if (gThrow) throw 7;
}
}

namespace {

TEST(HostNotices, GiveBackTheModuleReferenceOnEveryPath) {
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the host's procedures throw" : "the host's procedures return");
        gThrow = throws;
        gOpened = gClosed = 0;
        gCalls.clear();
        HostLibId = 9;
        EXPECT_NO_THROW(NotifyHostOpened());
        EXPECT_NO_THROW(NotifyHostClosed());
        EXPECT_NO_THROW(NotifyHostClosed(4));
        EXPECT_EQ(gCalls, (std::vector<std::string>{"open 9", "closed 9", "closed 4"}));
        EXPECT_EQ(gOpened, 3);
        EXPECT_EQ(gClosed, gOpened) << "references to the host's module not given back";
    }
    gThrow = false;
}

} // namespace
