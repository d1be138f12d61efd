// Where the settings file shared with the host program lies. Every program of the project
// finds it this way.
#pragma once

#include "platform/core/Cp1252.h"

// The path the file has when OKV_INI is not set.
inline constexpr const char* DefaultSettingsFilePath = "/etc/okv/OKV.ini";

// The environment variable OKV_INI when it is set and not empty, else DefaultSettingsFilePath.
AnsiString SettingsFilePath();
