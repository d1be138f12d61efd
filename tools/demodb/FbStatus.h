// The status object that each call into Firebird's C++ API uses inside this library, and the
// translation of Firebird's exceptions into FbError.
#pragma once

#include <firebird/Interface.h>

#include <string>
#include <utility>

#include "FbDatabase.h"

namespace demodb {

// A throwing status wrapper around a fresh status object, disposed with it.
class FbStatus {
public:
    FbStatus() : FRaw(FbDatabase::master()->getStatus()), FWrapper(FRaw) {}
    ~FbStatus() { FRaw->dispose(); }
    FbStatus(const FbStatus&) = delete;
    FbStatus& operator=(const FbStatus&) = delete;
    Firebird::ThrowStatusWrapper* get() { return &FWrapper; }

private:
    Firebird::IStatus* FRaw;
    Firebird::ThrowStatusWrapper FWrapper;
};

// Runs f, turning Firebird's exception into FbError("<what>: <Firebird's text>").
template <typename F> decltype(auto) fbGuard(const std::string& what, F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const Firebird::FbException& e) {
        throw FbError(what + ": " + FbDatabase::formatStatus(e.getStatus()));
    }
}

} // namespace demodb
