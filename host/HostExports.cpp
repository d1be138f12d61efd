// The procedures the host's executable exports for its plug-ins, with C linkage.
#include <cstdint>

#include "HostLibRegistry.h"

extern "C" {

__attribute__((visibility("default"))) void SetLibOpen(int32_t hostLibId) {
    THostLibRegistry::Instance().Opened(hostLibId);
}

__attribute__((visibility("default"))) void ResetLibOpen(int32_t hostLibId) {
    THostLibRegistry::Instance().Closed(hostLibId);
}
}
