// What the module's entry points do: open the window inside the host's window, refit it, and
// write the listing texts into the caller's OLE string slots.
#pragma once

#include <cstdint>

#include "platform/core/Cp1252.h"
#include "platform/ole/OleString.h"

class TFormPrincipal;

// Opens a TFormPrincipal inside the host widget whose native id is parentWindow. Never throws:
// an error is shown in an "Informação" box and the window stays as far as it was built.
// Returns the window, or nullptr when none could be created.
TFormPrincipal* OpenPluginWindow(const char* title, uintptr_t parentWindow, int32_t hostLibId,
                                 const char* databaseName, const char* userName, const char* password);
// Fits every open window to its host window's client area again; nothing when none is open.
void RefitPluginWindow();
// Reallocates *slot to the text (UTF-16); a null slot is ignored.
void WriteOleString(BSTR* slot, const AnsiString& text);
