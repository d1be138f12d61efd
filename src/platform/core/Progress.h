// How long work tells how far it is and hears that it should stop: a callback given the rows
// done and the total (0 when the work does not know it) that answers false to cancel. The work
// then ends by throwing ECancelled, leaving nothing half made behind.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Exception.h"

using TProgressFn = std::function<bool(uint64_t done, uint64_t total)>;

// Work the user cancelled: no error, nothing to show.
class ECancelled : public Exception {
public:
    ECancelled() : Exception("Cancelado pelo usu\xE1rio") {}
};

// Rows between two calls of a writer's progress callback.
constexpr uint32_t kProgressEvery = 1024;

// Calls progress, when there is one, and throws ECancelled when it answers false.
inline void ReportProgress(const TProgressFn& progress, uint64_t done, uint64_t total) {
    if (progress && !progress(done, total)) throw ECancelled();
}
