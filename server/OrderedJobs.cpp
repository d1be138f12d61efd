#include "OrderedJobs.h"

#include <algorithm>

#include "platform/core/Exception.h"

TOrderedJobs::TOrderedJobs(unsigned maxThreads, size_t maxHeld)
    : FMaxThreads(std::max(1u, maxThreads)), FMaxHeld(std::max<size_t>(1, maxHeld)) {}

TOrderedJobs::~TOrderedJobs() {
    Stop();
}

void TOrderedJobs::Stop() {
    Cancel();
    // Only the producer adds threads, and it is done (or never pushes again once cancelled).
    for (auto& t : FThreads)
        if (t.joinable()) t.join();
}

bool TOrderedJobs::Push(std::function<TReplyPiece()> job) {
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, [&] { return FCancelled || FSlots.size() < FMaxHeld; });
    if (FCancelled || FClosed) return false;
    FSlots.emplace_back();
    FSlots.back().Job = std::move(job);
    // A thread more while every one is busy, up to the most.
    if (FWaiting == 0 && FThreads.size() < FMaxThreads)
        FThreads.emplace_back([this] { work(); });
    else
        FWake.notify_one();
    return true;
}

bool TOrderedJobs::PushDone(TReplyPiece piece) {
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, [&] { return FCancelled || FSlots.size() < FMaxHeld; });
    if (FCancelled || FClosed) return false;
    FSlots.emplace_back();
    FSlots.back().Started = FSlots.back().Done = true;
    FSlots.back().Piece = std::move(piece);
    FDone.notify_all();
    return true;
}

void TOrderedJobs::Close(std::exception_ptr error) {
    std::lock_guard<std::mutex> guard(FLock);
    // Closing wakes no worker: the jobs already queued still run, and a worker leaves its loop
    // only on a cancel.
    FClosed = true;
    FCloseError = std::move(error);
    FDone.notify_all();
}

bool TOrderedJobs::Pop(TReplyPiece& piece) {
    std::unique_lock<std::mutex> lock(FLock);
    FDone.wait(lock, [&] {
        return FCancelled || (!FSlots.empty() && FSlots.front().Done) || (FSlots.empty() && FClosed);
    });
    if (FCancelled) throw Exception("A resposta foi abandonada");
    if (FSlots.empty()) {
        if (FCloseError) std::rethrow_exception(FCloseError);
        return false;
    }
    Slot slot = std::move(FSlots.front());
    // The slot leaves the queue before its error is rethrown, so a failed job frees its place too
    // and the next Pop goes on to the job after it.
    FSlots.pop_front();
    FDone.notify_all(); // room for the producer
    if (slot.Error) std::rethrow_exception(slot.Error);
    piece = std::move(slot.Piece);
    return true;
}

void TOrderedJobs::Cancel() {
    std::lock_guard<std::mutex> guard(FLock);
    FCancelled = true;
    FWake.notify_all();
    FDone.notify_all();
}

void TOrderedJobs::work() {
    std::unique_lock<std::mutex> lock(FLock);
    for (;;) {
        // Adding at the back and removing at the front leave pointers to the deque's other
        // elements valid, so next can still be used after the job ran unlocked.
        Slot* next = nullptr;
        for (Slot& s : FSlots)
            if (!s.Started) {
                next = &s;
                break;
            }
        if (FCancelled) return;
        if (!next) {
            ++FWaiting;
            FWake.wait(lock);
            --FWaiting;
            continue;
        }
        next->Started = true;
        std::function<TReplyPiece()> job = std::move(next->Job);
        lock.unlock();
        TReplyPiece piece;
        std::exception_ptr error;
        try {
            piece = job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (FCancelled) return;
        // The slot is still there: only the taker removes slots, and only done ones.
        next->Piece = std::move(piece);
        next->Error = std::move(error);
        next->Done = true;
        FDone.notify_all();
    }
}
