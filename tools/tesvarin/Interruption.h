// SIGTERM and SIGINT on the command line: they are blocked in every thread from the start of
// main (so that no library's handler, such as the Firebird client's, which shuts its connections
// down and lets the program run on, ever sees them) and read by a thread of their own. On a
// signal the running statement is cancelled and the work stops at its next row; whatever the
// program is doing, it ends within about a second with 128 + the signal's number
// (143, 130). A file being written is never linked in under its name (TExportFile).
#pragma once

#include <atomic>
#include <functional>

#include "platform/core/Exception.h"

namespace tesvarin {

// The work stopped because a signal asked the program to end.
class TInterrupted : public Exception {
public:
    TInterrupted() : Exception("interrompido") {}
};

class TInterruption {
public:
    // Blocks SIGTERM and SIGINT; call first in main, before any thread is started.
    static void BlockSignals();
    // Starts the thread that waits for them; onSignal runs on it (cancel what runs; never throw).
    static void Watch(std::function<void()> onSignal);
    // The signal that arrived, or 0.
    static int Signal() { return FSignal.load(); }
    // Raises TInterrupted once a signal has arrived: called in the row loops.
    static void Check() {
        if (FSignal.load(std::memory_order_relaxed) != 0) throw TInterrupted();
    }
    // The exit code for the signal that arrived.
    static int ExitCode() { return 128 + Signal(); }

private:
    static inline std::atomic<int> FSignal{0};
};

} // namespace tesvarin
