#include "SignalHandling.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

sigset_t terminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    return set;
}

// How long closing the windows may take before the host ends regardless.
constexpr auto kGrace = std::chrono::milliseconds(1000);

} // namespace

void THostSignals::Block() {
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

THostSignals::THostSignals(std::function<void(int)> onSignal) : FOnSignal(std::move(onSignal)) {
    const sigset_t set = terminationSignals();
    FFd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (FFd < 0) return;
    FNotifier = std::make_unique<QSocketNotifier>(FFd, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { read(); });
}

THostSignals::~THostSignals() {
    FNotifier.reset();
    if (FFd >= 0) ::close(FFd);
}

void THostSignals::read() {
    signalfd_siginfo info{};
    while (::read(FFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int signal = static_cast<int>(info.ssi_signo);
        if (FSignal != 0) _exit(128 + FSignal); // asked again: at once
        FSignal = signal;
        std::thread([signal] {
            std::this_thread::sleep_for(kGrace);
            _exit(128 + signal);
        }).detach();
        if (FOnSignal) FOnSignal(signal);
    }
}
