// The notices to the host when the plug-in window opens and closes: the host's executable
// exports SetLibOpen and ResetLibOpen, looked up afresh at every call. Failures are swallowed.
#pragma once

void NotifyHostOpened();
void NotifyHostClosed();
