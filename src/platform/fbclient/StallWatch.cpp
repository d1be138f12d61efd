#include "platform/fbclient/StallWatch.h"

#include <ibase.h>

#include "platform/fbclient/FbClient.h"

namespace fbclient {

TStallWatch::~TStallWatch() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
}

TStallWatch::TScope::TScope(TStallWatch& watch, Firebird::IAttachment* attachment, int seconds) {
    if (!attachment) return;
    {
        std::lock_guard<std::mutex> guard(watch.FLock);
        if (watch.FArmed) return; // an outer scope watches already
    }
    watch.arm(attachment, seconds);
    FWatch = &watch;
}

TStallWatch::TScope::~TScope() {
    if (FWatch) FWatch->disarm();
}

void TStallWatch::arm(Firebird::IAttachment* attachment, int seconds) {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FArmed = true;
        FAttachment = attachment;
        FLimit = std::chrono::seconds(seconds > 0 ? seconds : 0);
        FFired = false;
        Progress();
        if (seconds > 0 && !FThread.joinable()) FThread = std::thread([this] { run(); });
    }
    FWake.notify_all();
}

void TStallWatch::disarm() {
    // Taken while the thread aborts the connection, so that the attachment outlives the abort.
    std::lock_guard<std::mutex> guard(FLock);
    FArmed = false;
    FAttachment = nullptr;
}

void TStallWatch::Cancel(int kind) noexcept {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FAttachment) return;
    try {
        Status status;
        FAttachment->cancelOperation(&status, kind);
    } catch (const Firebird::FbException&) {
        // Nothing runs that could be cancelled.
    } catch (...) {
    }
}

void TStallWatch::run() {
    std::unique_lock<std::mutex> guard(FLock);
    while (!FStopping) {
        if (!FAttachment || FLimit.count() == 0) {
            FWake.wait(guard);
            continue;
        }
        const Clock::time_point deadline =
            Clock::time_point(Clock::duration(FLastProgress.load(std::memory_order_relaxed))) + FLimit;
        if (Clock::now() < deadline) {
            FWake.wait_until(guard, deadline);
            continue;
        }
        // No progress for the limit: the connection is cut, and the blocked call fails with a
        // lost connection; the scope stays armed until it ends.
        FFired = true;
        try {
            Status status;
            FAttachment->cancelOperation(&status, fb_cancel_abort);
        } catch (const Firebird::FbException&) {
            // Nothing is left to cut.
        }
        FAttachment = nullptr;
    }
}

} // namespace fbclient
