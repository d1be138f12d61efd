#include "StatementThreads.h"

#include <exception>
#include <thread>

TStatementThreads::TStatementThreads(std::chrono::milliseconds idleEnd) : FIdleEnd(idleEnd) {}

TStatementThreads::~TStatementThreads() {
    std::unique_lock<std::mutex> lock(FLock);
    FStopping = true;
    FWake.notify_all();
    FGone.wait(lock, [&] { return FThreads == 0; });
}

TStatementThreads& TStatementThreads::Shared() {
    static TStatementThreads* shared = new TStatementThreads(); // NOLINT(cppcoreguidelines-owning-memory)
    return *shared;
}

std::future<void> TStatementThreads::Run(std::function<void()> job) {
    TJob next{std::move(job), {}};
    std::future<void> done = next.Done.get_future();
    std::lock_guard<std::mutex> guard(FLock);
    FJobs.push_back(std::move(next));
    // Every job waiting beside it has a waiting thread of its own, or one more is made.
    if (FJobs.size() <= FWaiting) {
        FWake.notify_one();
    } else {
        std::thread(&TStatementThreads::work, this).detach();
        ++FThreads;
    }
    return done;
}

size_t TStatementThreads::Threads() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FThreads;
}

size_t TStatementThreads::Waiting() const {
    std::lock_guard<std::mutex> guard(FLock);
    return FWaiting;
}

void TStatementThreads::work() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        if (FJobs.empty() && !FStopping) {
            ++FWaiting;
            const bool woken = FWake.wait_for(lock, FIdleEnd, [&] { return !FJobs.empty() || FStopping; });
            --FWaiting;
            if (!woken) break; // idle for the whole time
        }
        if (FJobs.empty()) break; // stopping, nothing left
        TJob job = std::move(FJobs.front());
        FJobs.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            job.Run();
        } catch (...) {
            failure = std::current_exception();
        }
        job.Run = nullptr; // what it captured goes before anyone is told that it ended
        if (failure)
            job.Done.set_exception(failure);
        else
            job.Done.set_value();
        lock.lock();
    }
    --FThreads;
    FGone.notify_all();
}
