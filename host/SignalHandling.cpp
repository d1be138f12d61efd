#include "SignalHandling.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "platform/core/TerminationSignals.h"

void THostSignals::Block() {
    termination_signals::Block();
}

THostSignals::THostSignals(std::function<void(int)> onSignal) : FOnSignal(std::move(onSignal)) {
    const sigset_t set = termination_signals::Set();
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
        termination_signals::EndAfterGrace(signal);
        if (FOnSignal) FOnSignal(signal);
    }
}
