// SIGTERM and SIGINT end the host as its Sair does: the plug-in windows are closed (each
// disconnects as its Fechar does), then the application ends with 128 + the signal's number.
// The signals are blocked in every thread from the start of main and read from a signalfd on the
// UI thread, so that no library's handler sees them (the Firebird client's shuts every
// connection down and lets the program run on). Should closing not finish within a second, or a
// second signal arrive, the host ends at once.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

class THostSignals {
public:
    // Blocks SIGTERM and SIGINT; call first in main, before any thread is started.
    static void Block();
    // Once the application exists: onSignal runs on the UI thread for the first signal.
    explicit THostSignals(std::function<void(int)> onSignal);
    ~THostSignals();
    THostSignals(const THostSignals&) = delete;
    THostSignals& operator=(const THostSignals&) = delete;

private:
    void read();

    int FFd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::function<void(int)> FOnSignal;
    int FSignal = 0;
};
