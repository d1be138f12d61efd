// Access to Firebird's client library through its C++ interfaces: the master and utility
// interfaces, a status object per call sequence, the client library's error text and its one
// exception (EIBError), and owning references that release or end an interface on every path.
#pragma once

#include <firebird/Interface.h>

#include <type_traits>
#include <utility>

#include "platform/core/Cp1252.h"
#include "platform/core/Exception.h"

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

// The same text on one line: its line breaks become spaces.
AnsiString StatusLine(Firebird::IStatus* status);

// Runs f; Firebird's exception in it becomes EIBError with the prefix and the client library's
// text (on one line when oneLine is set). Other exceptions pass unchanged.
template <class F> decltype(auto) Guard(const AnsiString& prefix, F&& f, bool oneLine = false) {
    try {
        return std::forward<F>(f)();
    } catch (const Firebird::FbException& e) {
        throw EIBError(prefix + (oneLine ? StatusLine(e.getStatus()) : StatusText(e.getStatus())));
    }
}

// Whether a failed call's status holds the error code (isc_..., from ibase.h) at any level, or
// with kind isc_arg_unix the operating system's error number (errno).
bool StatusHas(Firebird::IStatus* status, ISC_STATUS code, ISC_STATUS kind = isc_arg_gds);

// Whether a failed call's status says that the connection to the database is broken (the server
// went away, the network failed, the attachment was shut down): nothing more can be done on it.
bool ConnectionLost(Firebird::IStatus* status);

// The call that ends each kind of interface and releases it when it succeeds: a cursor and a blob
// are closed, a statement freed, an attachment detached, a transaction rolled back.
inline void EndCall(Firebird::IResultSet* i, Firebird::ThrowStatusWrapper* st) {
    i->close(st);
}
inline void EndCall(Firebird::IBlob* i, Firebird::ThrowStatusWrapper* st) {
    i->close(st);
}
inline void EndCall(Firebird::IStatement* i, Firebird::ThrowStatusWrapper* st) {
    i->free(st);
}
inline void EndCall(Firebird::IAttachment* i, Firebird::ThrowStatusWrapper* st) {
    i->detach(st);
}
inline void EndCall(Firebird::ITransaction* i, Firebird::ThrowStatusWrapper* st) {
    i->rollback(st);
}

// Holds one reference to an interface and releases it, unless the reference was handed over
// (release()) or ended (End, Commit), which releases it on success.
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
    // Forgets the interface without releasing it (handed over to another owner).
    I* release() { return std::exchange(FPtr, nullptr); }
    // Ends the interface with its EndCall, which releases it; the reference is empty then. A call
    // that fails throws and leaves the interface held.
    void End(Firebird::ThrowStatusWrapper* st) requires requires(I* i) { EndCall(i, st); }
    {
        if (!FPtr) return;
        EndCall(FPtr, st);
        FPtr = nullptr;
    }
    // Commits the transaction it holds, as End does.
    void Commit(Firebird::ThrowStatusWrapper* st) requires std::is_same_v<I, Firebird::ITransaction> {
        if (!FPtr) return;
        FPtr->commit(st);
        FPtr = nullptr;
    }
    // Ends the interface where nothing may throw (destructors, an error path): when the ending
    // call fails, the reference is released all the same.
    void EndQuietly() noexcept;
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

template <class I> void Ref<I>::EndQuietly() noexcept {
    if (!FPtr) return;
    try {
        Status status;
        End(status.get());
    } catch (...) {
        reset();
    }
}

} // namespace fbclient
