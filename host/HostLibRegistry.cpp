/*
 * Keeps one count per plug-in identifier in a map that holds only positive counts, so closing the
 * last window, or an unknown identifier, leaves no entry behind.
 */
#include "HostLibRegistry.h"

THostLibRegistry& THostLibRegistry::Instance() {
    static THostLibRegistry registry;
    return registry;
}

void THostLibRegistry::Opened(int32_t hostLibId) {
    ++FOpen[hostLibId];
    if (OnChanged) OnChanged();
}

void THostLibRegistry::Closed(int32_t hostLibId) {
    auto it = FOpen.find(hostLibId);
    if (it != FOpen.end() && --it->second <= 0) FOpen.erase(it);
    if (OnChanged) OnChanged();
}

int THostLibRegistry::OpenCount(int32_t hostLibId) const {
    auto it = FOpen.find(hostLibId);
    return it == FOpen.end() ? 0 : it->second;
}
