// The window program's blocking runner (RunBlocking, platform/core/BlockingCall.h): a call made
// on the GUI thread runs on a thread of its own while the GUI thread repaints every visible
// window now and then, so that a window waiting on a server that takes its time is drawn whole
// under the wait cursor. No event is handled meanwhile: no click, key, timer or posted event
// reaches the program before the call returns, as if it ran on the GUI thread itself.
#pragma once

#include <functional>

void RunKeepingWindowsPainted(const std::function<void()>& call);
// Installs RunKeepingWindowsPainted as the blocking runner (once; later calls do nothing).
void InstallPaintWhileBlocked();
