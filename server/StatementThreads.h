// The threads that run the statements of the replies: each statement has a thread to itself,
// taken from those that finished their last one and wait for the next. On a loaded machine a
// thread made anew waits behind every busy one for its first turn (milliseconds), while a waiting
// one that is woken runs at once. A thread left waiting for a minute ends.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

class TStatementThreads {
public:
    explicit TStatementThreads(std::chrono::milliseconds idleEnd = std::chrono::seconds(60));
    // Only for a set whose threads have all ended their jobs: waits for them to go.
    ~TStatementThreads();
    TStatementThreads(const TStatementThreads&) = delete;
    TStatementThreads& operator=(const TStatementThreads&) = delete;

    // The one set of the process (never destroyed: its waiting threads end with the process).
    static TStatementThreads& Shared();

    // Runs the job on a waiting thread, or on a new one when none waits; the future is ready
    // once the job has returned and been destroyed, with what it captured (what it throws is
    // kept there).
    std::future<void> Run(std::function<void()> job);
    // Threads that exist now, and those of them waiting for a job.
    size_t Threads() const;
    size_t Waiting() const;

private:
    struct TJob {
        std::function<void()> Run;
        std::promise<void> Done;
    };
    void work();
    const std::chrono::milliseconds FIdleEnd;
    mutable std::mutex FLock;
    std::condition_variable FWake, FGone;
    std::deque<TJob> FJobs;
    size_t FThreads = 0, FWaiting = 0;
    bool FStopping = false;
};
