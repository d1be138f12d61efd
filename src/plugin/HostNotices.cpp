#include "plugin/HostNotices.h"

#include <dlfcn.h>

#include <cstdint>

#include "plugin/ModuleState.h"

namespace {

using THostProc = void (*)(int32_t);

void callHostProc(const char* name, int32_t hostLibId) {
    try {
        // The running executable's own module: glibc does not open an executable by its path,
        // so take the reference through a null name. It is already loaded; this only counts up.
        void* module = dlopen(nullptr, RTLD_NOW);
        if (!module) return;
        if (void* proc = dlsym(module, name)) reinterpret_cast<THostProc>(proc)(hostLibId);
        dlclose(module);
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
