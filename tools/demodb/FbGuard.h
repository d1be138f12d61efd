// How this library's calls into Firebird fail and end: Firebird's exception becomes FbError with
// the client library's text on one line, and interfaces are ended quietly where nothing may throw.
#pragma once

#include <algorithm>
#include <string>
#include <utility>

#include "FbDatabase.h"
#include "platform/fbclient/FbClient.h"

namespace demodb {

// Runs f, turning Firebird's exception into FbError("<what>: <Firebird's text>").
template <typename F> decltype(auto) fbGuard(const std::string& what, F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const Firebird::FbException& e) {
        std::string text = fbclient::StatusText(e.getStatus());
        std::replace(text.begin(), text.end(), '\n', ' ');
        throw FbError(what + ": " + text);
    }
}

// Ends what ref holds with end(interface, status) (a rollback, a detach, a free) and forgets it;
// when that fails, the reference is released all the same. For destructors: nothing is thrown.
template <typename I, typename End> void endQuietly(fbclient::Ref<I>& ref, End&& end) noexcept {
    if (!ref) return;
    try {
        fbclient::Status status;
        end(ref.get(), status.get());
        ref.release(); // the call released the interface
    } catch (...) {
        ref.reset();
    }
}

} // namespace demodb
