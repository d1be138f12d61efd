#include "Progress.h"

#include <unistd.h>

#include <cstdio>

#include "Interruption.h"

namespace tesvarin {

TProgress::TProgress(bool quiet) : FEnabled(!quiet && ::isatty(STDERR_FILENO) == 1) {}

void TProgress::Show(uint64_t n, const char* what, bool force) {
    // Every row loop reports here: a signal stops the work at its next row.
    TInterruption::Check();
    if (!FEnabled) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && FShown && now - FLast < std::chrono::milliseconds(200)) return;
    FLast = now;
    FShown = true;
    std::fprintf(stderr, "\r\033[K%llu %s", static_cast<unsigned long long>(n), what);
    std::fflush(stderr);
}

void TProgress::Done() {
    if (!FShown) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    FShown = false;
}

} // namespace tesvarin
