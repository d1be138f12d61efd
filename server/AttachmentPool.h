// The web server's open attachments, kept between requests and keyed by database, user and role.
// A request gets a kept attachment only when its password is the one that opened it (compared
// with a salted digest); any other password opens a new attachment, which the database checks.
// An attachment left idle longer than the idle time is detached, at most so many are kept for a
// key, and one that failed is detached instead of kept.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "platform/core/Cp1252.h"

class TIBDatabase;
class TPasswordDigest;

struct TAttachmentKey {
    AnsiString Database; // the connection name
    AnsiString User;
    AnsiString Role; // empty: none
    bool operator<(const TAttachmentKey& o) const;
};

struct TPoolSettings {
    size_t MaxIdlePerKey = 8;              // 0: nothing is kept, every request attaches anew
    std::chrono::milliseconds Idle{60000}; // an attachment idle this long is detached
};

class TAttachmentPool {
    struct State;

public:
    // One attachment lent to one request; it goes back to the pool when the lease ends, unless
    // it failed or its connection was lost.
    class TLease {
    public:
        TLease(TLease&&) noexcept;
        TLease& operator=(TLease&&) = delete;
        TLease(const TLease&) = delete;
        ~TLease();
        TIBDatabase& Database() const { return *FDatabase; }
        // Whether the attachment had been kept from an earlier request.
        bool Reused() const { return FReused; }
        // The attachment is detached when the lease ends, never lent again: the request failed
        // in a way that may leave it unusable (a cancel, a broken statement).
        void Fail() { FFailed = true; }

    private:
        friend class TAttachmentPool;
        TLease(std::shared_ptr<State> state, TAttachmentKey key, std::unique_ptr<TIBDatabase> db,
               std::shared_ptr<const TPasswordDigest> digest, bool reused);
        std::shared_ptr<State> FState;
        TAttachmentKey FKey;
        std::unique_ptr<TIBDatabase> FDatabase;
        std::shared_ptr<const TPasswordDigest> FDigest; // of the password that opened it
        bool FReused = false;
        bool FFailed = false;
    };

    explicit TAttachmentPool(TPoolSettings settings);
    // Detaches every kept attachment; one still lent is detached when its lease ends.
    ~TAttachmentPool();
    TAttachmentPool(const TAttachmentPool&) = delete;
    TAttachmentPool& operator=(const TAttachmentPool&) = delete;

    // A kept attachment of the key opened with this password, or a new one; attaching fails
    // with the database's error (a wrong password among them).
    TLease Acquire(const TAttachmentKey& key, const AnsiString& password);

    // How many attachments are kept, idle (tests and logs).
    size_t IdleCount() const;

private:
    std::shared_ptr<State> FState;
    std::thread FReaper;
};
