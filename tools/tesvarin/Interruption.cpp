#include "Interruption.h"

#include <signal.h>

#include <thread>

#include "platform/core/TerminationSignals.h"

namespace tesvarin {

void TInterruption::BlockSignals() {
    termination_signals::Block();
}

void TInterruption::Watch(std::function<void()> onSignal) {
    std::thread([onSignal = std::move(onSignal)] {
        const sigset_t set = termination_signals::Set();
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        FSignal = signal;
        // Should the work not stop in time (a writer that takes no rows any more, a call that
        // does not return), the program ends regardless.
        termination_signals::EndAfterGrace(signal);
        if (onSignal) onSignal();
    }).detach();
}

} // namespace tesvarin
