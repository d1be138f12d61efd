/*
 * Starts one thread per client, lets each post its share of requests in turn, and sorts each
 * request into good, wrong, failed or late. The threads share atomic counters, and a mutex guards
 * the text of the first problem. The totals are copied into the result after all threads have
 * joined, so the caller gets settled numbers.
 */
#include "support/webserver/ConcurrentPosts.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/core/Exception.h"
#include "platform/core/MemoryStream.h"
#include "util/DecompressStream.h"

namespace tvtest {

TConcurrentPosts PostConcurrently(const std::function<THttpClient()>& makeClient, const std::string& url,
                                  const std::function<std::vector<TFormField>(bool compressed)>& fields,
                                  const std::string& reference, int clients, int requestsEach,
                                  std::chrono::seconds budget) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int> good{0}, wrong{0}, failed{0}, late{0};
    std::atomic<long long> bytes{0};
    std::mutex lock;
    TConcurrentPosts result;
    // Keeps the first problem reported by any thread; later ones just count.
    auto problem = [&](std::string what) {
        std::lock_guard<std::mutex> guard(lock);
        if (result.FirstProblem.empty()) result.FirstProblem = std::move(what);
    };
    const auto start = Clock::now();
    const auto deadline = start + budget;
    // Both forms are built once, before the threads start, which then share them for reading.
    const std::vector<TFormField> plain = fields(false), compressedFields = fields(true);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            THttpClient http = makeClient();
            for (int i = 0; i < requestsEach; ++i) {
                if (Clock::now() >= deadline) {
                    // Counts this request and those after it: with requestsEach 10 and i at 7,
                    // requests 7, 8 and 9 are late, so 3 are added. A request already under way is
                    // not cut short by the budget.
                    late += requestsEach - i;
                    return;
                }
                // Client 0 starts compressed and client 1 plain, and each then alternates, so both
                // kinds are under way at the same time.
                const bool compressed = (c + i) % 2 == 0;
                try {
                    std::string reply = http.Post(url, compressed ? compressedFields : plain);
                    // Counted before inflating, so Bytes is the size of the replies as Post
                    // returned them.
                    bytes += static_cast<long long>(reply.size());
                    if (compressed) {
                        TMemoryStream in, out;
                        in.Bytes() = std::move(reply);
                        // Inflating reads from the stream's position, which must be at the start
                        // of the reply.
                        in.SetPosition(0);
                        DecompressStream(in, out);
                        reply = std::move(out.Bytes());
                    }
                    if (reply == reference) {
                        ++good;
                    } else {
                        ++wrong;
                        problem("a reply differs from the reference packet (" + std::to_string(reply.size()) +
                                " bytes against " + std::to_string(reference.size()) + ")");
                    }
                } catch (const Exception& e) {
                    // A compressed reply that cannot be inflated lands here too if that throws
                    // Exception; its bytes are already counted. The thread goes on with its next
                    // request.
                    ++failed;
                    problem(e.Message());
                }
            }
        });
    for (auto& t : threads)
        t.join();
    result.Seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.Good = good;
    result.Wrong = wrong;
    result.Failed = failed;
    result.Late = late;
    result.Bytes = bytes;
    return result;
}

} // namespace tvtest
