// Where the message boxes, the wait windows and the application's name come from when no service
// is installed. A program that links the Qt services (tv_ui) gets the Qt ones, which register
// themselves here as the program starts (QtUiDefaults.cpp); one that does not (the command line)
// gets each box as a line on standard error, no wait window and the name "Tesvarin", and loads
// no Qt library.
#pragma once

#include "platform/core/Cp1252.h"

class IMessageBoxes;
class IWaitWindows;

struct TUiDefaults {
    IMessageBoxes& (*MessageBoxes)() = nullptr;
    IWaitWindows& (*WaitWindows)() = nullptr;
    AnsiString (*ApplicationName)() = nullptr; // empty: "Tesvarin"
};

// Registers the defaults; a null member keeps the one without a window system.
void SetUiDefaults(const TUiDefaults& defaults);
const TUiDefaults& UiDefaults();
