// The plug-in module's state: one set of variables per loaded module, zero or empty at load;
// LastSortField is emptied again at unload. The last two hold the values of the window that wrote
// last: every window the module opens starts from them and keeps its own copy beside them
// (TFormPrincipal::UseModuleState), so that two windows open at once never mix their products.
#pragma once

#include <cstdint>

#include "platform/core/Cp1252.h"

// Native window id of the most recently opened window still open; 0 when none is open.
extern uintptr_t PluginWindowHandle;
// The host's identifier for this plug-in, handed back to SetLibOpen and ResetLibOpen.
extern int32_t HostLibId;
// The field that the last title click, in any window, sorted ascending.
extern AnsiString LastSortField;
// The code of the product found by the last successful lookup, in any window.
extern int32_t SelectedProductCode;
