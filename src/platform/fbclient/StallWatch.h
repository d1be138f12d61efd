// The time limit of an exchange with a Firebird server: while a call sequence on an attachment is
// watched, a thread of the watch ends it when it has made no progress for the limit. A cancel
// request needs the server to answer, so the watch aborts the attachment's connection
// (cancelOperation with fb_cancel_abort), which ends a call blocked on a server that is paused
// or cut off; the attachment is lost afterwards. Another thread may also cancel the watched call
// (Cancel), as on a request to stop the program.
#pragma once

#include <firebird/Interface.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace fbclient {

class TStallWatch {
public:
    TStallWatch() = default;
    ~TStallWatch();
    TStallWatch(const TStallWatch&) = delete;
    TStallWatch& operator=(const TStallWatch&) = delete;

    // Watches the calls made on the attachment until the scope ends: Cancel reaches them, and with
    // seconds > 0 so does the time limit. A null attachment watches nothing. Scopes do not nest:
    // an inner one on the same watch does nothing.
    class TScope {
    public:
        TScope(TStallWatch& watch, Firebird::IAttachment* attachment, int seconds);
        // A scope that watches nothing.
        static TScope None() { return TScope(); }
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TScope() = default;
        TStallWatch* FWatch = nullptr;
    };

    // A call sequence went on (a row arrived): the limit counts again from now.
    void Progress() {
        FLastProgress.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    }
    // Whether the watch ended the connection since the last scope began.
    bool Fired() const { return FFired.load(); }
    // From any thread: cancels the watched call, if there is one (cancelOperation with the kind,
    // fb_cancel_raise or fb_cancel_abort). Never throws.
    void Cancel(int kind) noexcept;

private:
    using Clock = std::chrono::steady_clock;
    void arm(Firebird::IAttachment* attachment, int seconds);
    void disarm();
    void run();

    std::mutex FLock;
    std::condition_variable FWake;
    std::thread FThread;
    bool FStopping = false;
    bool FArmed = false;                          // a scope is open
    Firebird::IAttachment* FAttachment = nullptr; // cut when it stalls; null once cut
    std::chrono::seconds FLimit{0};
    std::atomic<Clock::rep> FLastProgress{0};
    std::atomic<bool> FFired{false};
};

} // namespace fbclient
