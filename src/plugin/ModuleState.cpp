#include "plugin/ModuleState.h"

uintptr_t PluginWindowHandle = 0;
int32_t HostLibId = 0;
AnsiString LastSortField;
int32_t SelectedProductCode = 0;

namespace {

// Defined after LastSortField, so destroyed before it when the module unloads.
struct TUnloadModule {
    ~TUnloadModule() { LastSortField.clear(); }
} unloadModule;

} // namespace
