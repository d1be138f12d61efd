// Where a call that may wait on a peer for long runs: on the calling thread unless a runner is
// installed. A window program installs one that runs the call on a thread of its own and keeps
// the windows painted while it waits (platform/ui/PaintWhileBlocked.h).
#pragma once

#include <functional>

using TBlockingRunner = void (*)(const std::function<void()>& call);

// Runs call through the installed runner, or directly; what call throws passes out.
void RunBlocking(const std::function<void()>& call);
// Installs the runner (null: calls run directly).
void SetBlockingRunner(TBlockingRunner runner);
