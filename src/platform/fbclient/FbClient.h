// Access to Firebird's client library through its C++ interfaces: the master and utility
// interfaces, a status object per call sequence, the client library's error text, and owning
// references that release an interface on every path.
#pragma once

#include <firebird/Interface.h>

#include <utility>

#include "platform/core/Cp1252.h"

namespace fbclient {

Firebird::IMaster* Master();
Firebird::IUtil* Util();

// A status object with the throwing wrapper the interfaces' calls take; disposed with it.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &FWrapper; }
    Firebird::ThrowStatusWrapper* get() { return &FWrapper; }

private:
    Firebird::IStatus* FStatus;
    Firebird::ThrowStatusWrapper FWrapper;
};

// The client library's message for a status: its lines joined with line breaks.
AnsiString StatusText(Firebird::IStatus* status);

// Whether a failed call's status says that the connection to the database is broken (the server
// went away, the network failed, the attachment was shut down): nothing more can be done on it.
bool ConnectionLost(Firebird::IStatus* status);

// Holds one reference to an interface and releases it, unless the reference was handed over
// (release()) or ended by a call that releases it on success (detach, free, commit, close...).
template <class I> class Ref {
public:
    Ref() = default;
    explicit Ref(I* p) : FPtr(p) {}
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    Ref& operator=(Ref&& o) noexcept {
        if (this != &o) {
            reset();
            FPtr = std::exchange(o.FPtr, nullptr);
        }
        return *this;
    }
    I* get() const { return FPtr; }
    I* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // Forgets the interface without releasing it (a call released it).
    I* release() { return std::exchange(FPtr, nullptr); }
    void reset(I* p = nullptr) {
        if (FPtr) {
            if constexpr (requires { FPtr->release(); })
                FPtr->release();
            else
                FPtr->dispose(); // builders are disposed, not reference-counted
        }
        FPtr = p;
    }

private:
    I* FPtr = nullptr;
};

} // namespace fbclient
