#include "plugin/HostNotices.h"

#include <dlfcn.h>

#include <cstdint>

#include "plugin/ModuleState.h"

namespace {

using THostProc = void (*)(int32_t);

// A reference to a loaded module, given back on every path (a host procedure may throw).
class TModuleRef {
public:
    explicit TModuleRef(void* module) : FModule(module) {}
    ~TModuleRef() {
        if (FModule) dlclose(FModule);
    }
    TModuleRef(const TModuleRef&) = delete;
    TModuleRef& operator=(const TModuleRef&) = delete;
    void* get() const { return FModule; }

private:
    void* FModule;
};

void callHostProc(const char* name, int32_t hostLibId) {
    try {
        // The running executable's own module: glibc does not open an executable by its path,
        // so take the reference through a null name. It is already loaded; this only counts up.
        TModuleRef module(dlopen(nullptr, RTLD_NOW));
        if (!module.get()) return;
        if (void* proc = dlsym(module.get(), name)) reinterpret_cast<THostProc>(proc)(hostLibId);
    } catch (...) {
        // A host that fails in its own procedure is not reported.
    }
}

} // namespace

void NotifyHostOpened() {
    callHostProc("SetLibOpen", HostLibId);
}

void NotifyHostClosed() {
    callHostProc("ResetLibOpen", HostLibId);
}

void NotifyHostClosed(int32_t hostLibId) {
    callHostProc("ResetLibOpen", hostLibId);
}
