// The notices to the host when the plug-in window opens and closes: the host's executable
// exports SetLibOpen and ResetLibOpen, looked up afresh at every call. Failures are swallowed.
#pragma once

#include <cstdint>

// Both hand HostLibId to the host.
void NotifyHostOpened();
void NotifyHostClosed();
// The closed notice of a window that was opened with this identifier: with two windows open,
// closing the older one names the identifier it was opened with, not the latest one.
void NotifyHostClosed(int32_t hostLibId);
