#include "platform/core/BlockingCall.h"

#include <atomic>

namespace {

std::atomic<TBlockingRunner> installed{nullptr};

} // namespace

void RunBlocking(const std::function<void()>& call) {
    if (const TBlockingRunner runner = installed.load()) {
        runner(call);
        return;
    }
    call();
}

void SetBlockingRunner(TBlockingRunner runner) {
    installed.store(runner);
}
