/*
 * Keeps the replaceable wait window service, with the Qt one standing in for null.
 */
#include "platform/ui/WaitWindow.h"

IWaitWindows& QtWaitWindows(); // QtWaitWindows.cpp

namespace {
IWaitWindows* installed = nullptr;
}

IWaitWindows& WaitWindows() {
    return installed ? *installed : QtWaitWindows();
}

void SetWaitWindows(IWaitWindows* windows) {
    installed = windows;
}
