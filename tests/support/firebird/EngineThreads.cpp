/*
 * Counts this process's threads as the entries of /proc/self/task, and polls that count every 5 ms
 * until it has fallen far enough or ten seconds are over; running out of time is not reported.
 */
#include "support/firebird/EngineThreads.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace tvtest {

size_t ThreadCount() {
    std::error_code error;
    size_t n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error))
        ++n;
    return n;
}

void WaitForThreadsToEnd(size_t atMost) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ThreadCount() > atMost && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

} // namespace tvtest
