// The watch over the statements the web server is running: each has a time limit and a reply
// size limit, and is cancelled through the database's cancel operation when a limit passes,
// when its client goes away, or when the server stops. One watchdog thread checks them all.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/Cp1252.h"

enum class TCancelReason { None, Timeout, ReplyTooLarge, ClientGone, Stopping, DiskFull };

class TStatementControl {
public:
    TStatementControl(std::chrono::steady_clock::time_point deadline, size_t maxReplyBytes, int clientSocket)
        : FDeadline(deadline), FMaxReplyBytes(maxReplyBytes), FClientSocket(clientSocket) {}

    // The backend tells how to cancel the statement while its connection is open (the call may
    // come from another thread) and takes it back before the connection closes. Set after a
    // cancel, it is called at once.
    void SetCancel(std::function<void()> cancel);
    void ClearCancel();

    // Cancels the statement for the reason; only the first reason counts.
    void Cancel(TCancelReason reason);
    // Raises the cancel of a cancelled statement again. The database drops a cancel that comes
    // while the connection is between two calls (nothing to cancel), so the watchdog repeats it
    // until the statement has ended.
    void RepeatCancel();
    bool Cancelled() const { return FReason.load() != TCancelReason::None; }
    TCancelReason Reason() const { return FReason.load(); }
    // Why the statement was cancelled, for the error the client gets.
    AnsiString ReasonText(std::chrono::milliseconds timeout) const;

    // Counts bytes of the reply while its rows are read; past the limit the statement is
    // cancelled and an Exception with the reason passes out.
    void AddReplyBytes(size_t bytes);
    // Throws the reason when the statement was cancelled.
    void ThrowIfCancelled() const;
    size_t MaxReplyBytes() const { return FMaxReplyBytes; }

private:
    friend class TRunningStatements;
    const std::chrono::steady_clock::time_point FDeadline;
    const size_t FMaxReplyBytes;
    const int FClientSocket;                           // -1: no client to watch
    std::chrono::steady_clock::time_point FRepeatAt{}; // the next repeat; the watchdog's alone
    size_t FReplyBytes = 0;
    std::atomic<TCancelReason> FReason{TCancelReason::None};
    std::mutex FLock;
    std::function<void()> FCancel;
};

class TRunningStatements {
public:
    // timeout 0: no time limit; maxReplyBytes 0: no size limit.
    TRunningStatements(std::chrono::milliseconds timeout, size_t maxReplyBytes);
    ~TRunningStatements();
    TRunningStatements(const TRunningStatements&) = delete;
    TRunningStatements& operator=(const TRunningStatements&) = delete;

    // A statement starts for the client on that socket (-1: none) and ends.
    std::shared_ptr<TStatementControl> Begin(int clientSocket);
    void End(const std::shared_ptr<TStatementControl>& statement);
    // Cancels every running statement, and every one that begins from now on.
    void CancelAll(TCancelReason reason);
    std::chrono::milliseconds Timeout() const { return FTimeout; }

private:
    void watch();
    const std::chrono::milliseconds FTimeout;
    const size_t FMaxReplyBytes;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FQuit = false;
    TCancelReason FStopReason = TCancelReason::None;
    std::vector<std::shared_ptr<TStatementControl>> FRunning;
    std::thread FWatchdog;
};
