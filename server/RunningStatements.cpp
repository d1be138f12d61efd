#include "RunningStatements.h"

#include <poll.h>

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"

namespace {

using Clock = std::chrono::steady_clock;
// The watchdog's tick: a passed deadline or a lost client is noticed up to about this much late.
constexpr auto kWatchInterval = std::chrono::milliseconds(50);
// How often the cancel of a statement that still runs is raised again.
constexpr auto kRepeatInterval = std::chrono::milliseconds(200);

// Whether the client on the socket has closed its end (or the connection broke).
bool clientGone(int socket) {
    if (socket < 0) return false;
    // The zero timeout makes this a mere look at the socket. POLLRDHUP also comes when the peer
    // shuts down only its sending side, so such a client counts as gone.
    pollfd p{socket, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

void TStatementControl::SetCancel(std::function<void()> cancel) {
    std::lock_guard<std::mutex> guard(FLock);
    FCancel = std::move(cancel);
    // Cancel stores the reason before it takes the lock, so a cancel racing with this call is not
    // lost. Both may then call the callback, which must bear being called twice.
    if (Cancelled() && FCancel) FCancel();
}

void TStatementControl::ClearCancel() {
    // Callbacks run under this lock, so once ClearCancel returns none is still running and the
    // connection may close. For the same reason a callback must not call SetCancel or ClearCancel.
    std::lock_guard<std::mutex> guard(FLock);
    FCancel = nullptr;
}

void TStatementControl::Cancel(TCancelReason reason) {
    TCancelReason none = TCancelReason::None;
    if (!FReason.compare_exchange_strong(none, reason)) return;
    std::lock_guard<std::mutex> guard(FLock);
    if (FCancel) FCancel();
}

void TStatementControl::RepeatCancel() {
    std::lock_guard<std::mutex> guard(FLock);
    if (Cancelled() && FCancel) FCancel();
}

AnsiString TStatementControl::ReasonText(std::chrono::milliseconds timeout) const {
    switch (Reason()) {
    case TCancelReason::Timeout:
        return "A instru\xE7\xE3o passou do tempo limite de " + IntToStr((timeout.count() + 999) / 1000) +
               " s e foi cancelada";
    case TCancelReason::ReplyTooLarge:
        return "A resposta passou do limite de " + IntToStr(static_cast<int64_t>(FMaxReplyBytes)) +
               " bytes e a instru\xE7\xE3o foi cancelada";
    case TCancelReason::ClientGone:
        return "O cliente desconectou e a instru\xE7\xE3o foi cancelada";
    case TCancelReason::Stopping:
        return "O servidor est\xE1 sendo encerrado e a instru\xE7\xE3o foi cancelada";
    case TCancelReason::DiskFull:
        return "O disco ficou cheio ao guardar a resposta e a instru\xE7\xE3o foi cancelada";
    case TCancelReason::None:
        break;
    }
    return AnsiString();
}

void TStatementControl::AddReplyBytes(size_t bytes) {
    FReplyBytes += bytes;
    if (FMaxReplyBytes != 0 && FReplyBytes > FMaxReplyBytes) Cancel(TCancelReason::ReplyTooLarge);
    ThrowIfCancelled();
}

void TStatementControl::ThrowIfCancelled() const {
    // The server puts the reason into the reply; the text here is for other callers.
    if (Cancelled()) throw Exception("Instru\xE7\xE3o cancelada");
}

TRunningStatements::TRunningStatements(std::chrono::milliseconds timeout, size_t maxReplyBytes)
    : FTimeout(timeout), FMaxReplyBytes(maxReplyBytes), FWatchdog([this] { watch(); }) {}

TRunningStatements::~TRunningStatements() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FQuit = true;
    }
    FWake.notify_all();
    FWatchdog.join();
}

std::shared_ptr<TStatementControl> TRunningStatements::Begin(int clientSocket) {
    const auto deadline = FTimeout.count() > 0 ? Clock::now() + FTimeout : Clock::time_point::max();
    auto statement = std::make_shared<TStatementControl>(deadline, FMaxReplyBytes, clientSocket);
    std::lock_guard<std::mutex> guard(FLock);
    // The stop reason is read under the lock that CancelAll copies the list under, so a new
    // statement is either in that copy or cancelled here.
    if (FStopReason != TCancelReason::None) statement->Cancel(FStopReason);
    FRunning.push_back(statement);
    return statement;
}

void TRunningStatements::End(const std::shared_ptr<TStatementControl>& statement) {
    std::lock_guard<std::mutex> guard(FLock);
    FRunning.erase(std::remove(FRunning.begin(), FRunning.end(), statement), FRunning.end());
}

void TRunningStatements::CancelAll(TCancelReason reason) {
    std::vector<std::shared_ptr<TStatementControl>> running;
    {
        std::lock_guard<std::mutex> guard(FLock);
        FStopReason = reason;
        // The copy lets the cancel callbacks run without the list's lock, so Begin and End need
        // not wait for them.
        running = FRunning;
    }
    for (auto& s : running)
        s->Cancel(reason);
}

void TRunningStatements::watch() {
    std::unique_lock<std::mutex> lock(FLock);
    while (!FQuit) {
        FWake.wait_for(lock, kWatchInterval);
        if (FQuit) break;
        std::vector<std::shared_ptr<TStatementControl>> running = FRunning;
        lock.unlock();
        const auto now = Clock::now();
        for (auto& s : running) {
            if (s->Cancelled()) {
                // A zero time means the cancel is seen for the first time. Seen at 1000 ms, it is
                // raised again at the first tick from 1200 ms on.
                if (s->FRepeatAt == Clock::time_point{}) {
                    s->FRepeatAt = now + kRepeatInterval;
                } else if (now >= s->FRepeatAt) {
                    s->RepeatCancel();
                    s->FRepeatAt = now + kRepeatInterval;
                }
                continue;
            }
            if (now >= s->FDeadline)
                s->Cancel(TCancelReason::Timeout);
            else if (clientGone(s->FClientSocket))
                s->Cancel(TCancelReason::ClientGone);
        }
        lock.lock();
    }
}
