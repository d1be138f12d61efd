// The six entry points of the plug-in module, with C linkage; the only symbols it exports.
#include <cstdint>

#include "platform/ole/OleString.h"
#include "plugin/PluginShell.h"

#define TV_EXPORT __attribute__((visibility("default")))

extern "C" {

TV_EXPORT int32_t CategoryIcon(void) {
    return 0;
}

TV_EXPORT int32_t SelectIcon(void) {
    return 18;
}

TV_EXPORT void Category(BSTR* result) {
    WriteOleString(result, "Relat\xF3rios");
}

TV_EXPORT void Description(BSTR* result) {
    WriteOleString(result, "Tesvarin");
}

TV_EXPORT void NewPosition(void) {
    try {
        RefitPluginWindow();
    } catch (...) {
    }
}

TV_EXPORT void CallProc(const char* title, uintptr_t parentWindow, int32_t hostLibId, int32_t /*unused4*/,
                        const char* databaseName, const char* userName, const char* password,
                        const char* /*unused8*/) {
    OpenPluginWindow(title, parentWindow, hostLibId, databaseName, userName, password);
}
}
