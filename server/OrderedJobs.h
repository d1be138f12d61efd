// A few worker threads that run the jobs of one reply at once and hand their results back in the
// order the jobs came. It holds a bounded number of jobs (queued, running or done but not yet
// taken): a producer that runs ahead of the taker waits, so the memory a reply takes is bounded.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What one job makes: a piece of a reply's packet, deflated or not.
struct TReplyPiece {
    std::string Bytes;      // the packet's bytes, or the deflated block of them
    bool Deflated = false;  // Bytes is a deflated block
    bool Last = false;      // the packet's last piece
    size_t PacketBytes = 0; // the packet's bytes it stands for
    uint32_t Adler = 1;     // their Adler-32, when deflated
};

class TOrderedJobs {
public:
    TOrderedJobs(unsigned maxThreads, size_t maxHeld);
    ~TOrderedJobs(); // Stop()
    TOrderedJobs(const TOrderedJobs&) = delete;
    TOrderedJobs& operator=(const TOrderedJobs&) = delete;

    // Adds a job, waiting while the bound is reached; false when the jobs were cancelled.
    bool Push(std::function<TReplyPiece()> job);
    // Adds the piece of a job the producer ran itself, in its place among the others.
    bool PushDone(TReplyPiece piece);
    // No more jobs come; error, when given, is what the producer failed with, after the jobs before.
    void Close(std::exception_ptr error = nullptr);
    // The next job's piece in order, waiting for it; false once every piece was taken and the
    // jobs closed. A job's exception, or the producer's error at its place, passes out.
    bool Pop(TReplyPiece& piece);
    // Drops every job not yet taken; Push and Pop fail from now on.
    void Cancel();
    // Cancels, and waits for the threads: no job runs after it returns.
    void Stop();

private:
    struct Slot {
        std::function<TReplyPiece()> Job;
        bool Started = false, Done = false;
        TReplyPiece Piece;
        std::exception_ptr Error;
    };
    void work();

    const unsigned FMaxThreads;
    const size_t FMaxHeld;
    std::mutex FLock;
    std::condition_variable FWake; // workers: a job came, or cancel
    std::condition_variable FDone; // taker and producer: a job ended, a slot freed, or cancel
    std::deque<Slot> FSlots;
    size_t FWaiting = 0; // workers waiting for a job
    bool FClosed = false, FCancelled = false;
    std::exception_ptr FCloseError;
    std::vector<std::thread> FThreads;
};
