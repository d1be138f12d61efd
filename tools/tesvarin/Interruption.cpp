#include "Interruption.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tesvarin {

namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// How long the work has to stop by itself before the program ends regardless.
constexpr auto kGrace = std::chrono::milliseconds(1000);

} // namespace

void TInterruption::BlockSignals() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TInterruption::Watch(std::function<void()> onSignal) {
    std::thread([onSignal = std::move(onSignal)] {
        const sigset_t set = terminationSignals();
        int signal = 0;
        while (sigwait(&set, &signal) != 0) {
        }
        FSignal = signal;
        if (onSignal) onSignal();
        std::this_thread::sleep_for(kGrace);
        // The work did not stop in time (a writer that takes no rows any more, a call that does
        // not return): end now. Nothing unfinished carries the output's name.
        _exit(128 + signal);
    }).detach();
}

} // namespace tesvarin
