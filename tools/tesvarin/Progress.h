// The progress line on standard error: shown only when standard error is a terminal and --quiet
// was not given, redrawn at most a few times a second and cleared when the work is done.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tesvarin {

class TProgress {
public:
    explicit TProgress(bool quiet);
    ~TProgress() { Done(); }
    bool Enabled() const { return FEnabled; }
    // "<n> <what>" (UTF-8), e.g. "120000 linhas lidas".
    void Show(uint64_t n, const char* what, bool force = false);
    void Done();

private:
    bool FEnabled;
    bool FShown = false;
    std::chrono::steady_clock::time_point FLast{};
};

} // namespace tesvarin
