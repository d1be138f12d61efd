// Registers the Qt message boxes, wait windows and application name as the defaults when the
// program starts; linked whole into every program that links tv_ui.
#include <QCoreApplication>

#include "platform/ui/QtText.h"
#include "platform/ui/UiDefaults.h"

IMessageBoxes& QtMessageBoxes(); // QtMessageBoxes.cpp
IWaitWindows& QtWaitWindows();   // QtWaitWindows.cpp

namespace {

AnsiString qtApplicationName() {
    return fromQString(QCoreApplication::applicationName());
}

} // namespace

// The anchor that every program linking tv_ui asks the linker for, so that this file, which
// nothing calls, is linked in and registers the Qt services at start-up.
extern "C" const bool tv_qt_ui_defaults = [] {
    SetUiDefaults({QtMessageBoxes, QtWaitWindows, qtApplicationName});
    return true;
}();
