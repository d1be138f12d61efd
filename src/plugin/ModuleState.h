// The plug-in module's state: one set of variables per loaded module, zero or empty at load;
// LastSortField is emptied again at unload. Every window the module opens is handed the last two
// (TFormPrincipal::UseModuleState).
#pragma once

#include <cstdint>

#include "platform/core/Cp1252.h"

// Native window id of the most recently opened window; 0 when none is open.
extern uintptr_t PluginWindowHandle;
// The host's identifier for this plug-in, handed back to SetLibOpen and ResetLibOpen.
extern int32_t HostLibId;
// The field that the last title click sorted ascending.
extern AnsiString LastSortField;
// The code of the product found by the last successful lookup.
extern int32_t SelectedProductCode;
