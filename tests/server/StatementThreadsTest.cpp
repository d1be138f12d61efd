// The statements' threads: a thread that ended its job takes the next one, jobs at once get a
// thread each, a thread idle past its time ends, and a job's end (its captures gone, what it
// threw) reaches its future.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "StatementThreads.h"

namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& done) {
    for (const auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(5ms))
        if (done()) return true;
    return done();
}

} // namespace

TEST(StatementThreads, ReuseAWaitingThreadMakeOneForEachJobAtOnceAndEndWhenIdle) {
    TStatementThreads threads(1s);
    // One job after the other: the same thread, which then waits.
    std::set<std::thread::id> ran;
    for (int i = 0; i < 5; ++i) {
        threads.Run([&] { ran.insert(std::this_thread::get_id()); }).get();
        ASSERT_TRUE(waitFor([&] { return threads.Waiting() == 1; }));
    }
    EXPECT_EQ(ran.size(), 1u);
    EXPECT_EQ(threads.Threads(), 1u);

    // Jobs that run at once, each until all have started: one thread each.
    constexpr int kAtOnce = 6;
    std::atomic<int> started{0};
    std::vector<std::future<void>> done;
    for (int i = 0; i < kAtOnce; ++i)
        done.push_back(threads.Run([&] {
            ++started;
            while (started < kAtOnce)
                std::this_thread::sleep_for(1ms);
        }));
    for (auto& d : done)
        EXPECT_EQ(d.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(threads.Threads(), size_t(kAtOnce));

    // Idle past their time, they end.
    EXPECT_TRUE(waitFor([&] { return threads.Threads() == 0; }));
    threads.Run([] {}).get();
    EXPECT_EQ(threads.Threads(), 1u);
}

TEST(StatementThreads, AJobsFutureIsReadyOnceItsCapturesAreGoneAndCarriesWhatItThrew) {
    TStatementThreads threads;
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    std::future<void> done = threads.Run([held = std::move(held)] { EXPECT_EQ(*held, 1); });
    done.get();
    EXPECT_TRUE(watch.expired());
    ASSERT_TRUE(waitFor([&] { return threads.Waiting() == 1; }));
    std::future<void> failed = threads.Run([] { throw std::runtime_error("falhou"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
    ASSERT_TRUE(waitFor([&] { return threads.Waiting() == 1; }));
    threads.Run([] {}).get(); // the thread lives on
    EXPECT_EQ(threads.Threads(), 1u);
}
