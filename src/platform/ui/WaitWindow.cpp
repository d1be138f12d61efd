#include "platform/ui/WaitWindow.h"

#include "platform/ui/UiDefaults.h"

namespace {
IWaitWindows* installed = nullptr;
}

IWaitWindows& WaitWindows() {
    return installed ? *installed : UiDefaults().WaitWindows();
}

void SetWaitWindows(IWaitWindows* windows) {
    installed = windows;
}
