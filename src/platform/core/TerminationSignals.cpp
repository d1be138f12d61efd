#include "TerminationSignals.h"

#include <unistd.h>

#include <chrono>
#include <thread>

namespace termination_signals {

namespace {

// How long the work has to stop by itself before the program ends regardless.
constexpr auto kGrace = std::chrono::milliseconds(1000);

} // namespace

sigset_t Set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

void Block() {
    const sigset_t set = Set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void EndAfterGrace(int signal) {
    std::thread([signal] {
        std::this_thread::sleep_for(kGrace);
        // Nothing unfinished carries a final name: a file is linked in only when complete.
        _exit(128 + signal);
    }).detach();
}

} // namespace termination_signals
