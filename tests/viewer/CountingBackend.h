// The reference server's Firebird back end, counting the statements that reach it: window tests
// tell from it whether a click went to the server.
#pragma once

#include <atomic>

#include "FirebirdBackend.h"

namespace tvviewer {

class CountingBackend : public TFirebirdBackend {
public:
    std::atomic<int> Runs{0};
    TStatementResult Run(const TStatementRun& run) override {
        ++Runs;
        return TFirebirdBackend::Run(run);
    }
};

} // namespace tvviewer
