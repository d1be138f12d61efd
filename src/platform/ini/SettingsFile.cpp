/*
 * Looks the settings path up afresh on each call, caching nothing.
 */
#include "platform/ini/SettingsFile.h"

#include <cstdlib>

AnsiString SettingsFilePath() {
    const char* env = std::getenv("OKV_INI");
    if (env && *env) return env;
    return DefaultSettingsFilePath;
}
