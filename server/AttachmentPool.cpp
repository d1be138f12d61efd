#include "AttachmentPool.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "PasswordDigest.h"
#include "platform/core/Exception.h"
#include "platform/fbclient/FbClient.h"
#include "platform/firebird/IBDatabase.h"

namespace {

using Clock = std::chrono::steady_clock;
// A kept attachment idle this long is asked whether its connection still stands before it is
// lent (the Firebird server may have gone away meanwhile).
constexpr auto kPingAfter = std::chrono::seconds(1);

struct TIdle {
    std::unique_ptr<TIBDatabase> Database;
    std::shared_ptr<const TPasswordDigest> Digest;
    Clock::time_point Since;
};

void detach(std::unique_ptr<TIBDatabase> db) {
    if (!db) return;
    try {
        db->SetConnected(false);
    } catch (const Exception&) {
        // it is gone either way
    }
}

bool stillConnected(TIBDatabase& db) {
    try {
        fbclient::Status status;
        db.Attachment()->ping(&status);
        return true;
    } catch (const Firebird::FbException& e) {
        db.ForgetLostConnection(e.getStatus());
        return false;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

bool TAttachmentKey::operator<(const TAttachmentKey& o) const {
    return std::tie(Database, User, Role) < std::tie(o.Database, o.User, o.Role);
}

struct TAttachmentPool::State {
    explicit State(TPoolSettings s) : Settings(s) {}
    const TPoolSettings Settings;
    mutable std::mutex Lock;
    std::condition_variable Wake;
    std::map<TAttachmentKey, std::vector<TIdle>> Idle;
    bool Closed = false;

    // Takes out the attachments idle since before the time.
    std::vector<std::unique_ptr<TIBDatabase>> takeExpired(Clock::time_point before) {
        std::vector<std::unique_ptr<TIBDatabase>> out;
        for (auto it = Idle.begin(); it != Idle.end();) {
            auto& list = it->second;
            for (auto i = list.begin(); i != list.end();) {
                if (i->Since <= before) {
                    out.push_back(std::move(i->Database));
                    i = list.erase(i);
                } else {
                    ++i;
                }
            }
            it = list.empty() ? Idle.erase(it) : std::next(it);
        }
        return out;
    }
};

TAttachmentPool::TAttachmentPool(TPoolSettings settings) : FState(std::make_shared<State>(settings)) {
    FReaper = std::thread([state = FState.get()] {
        const auto interval = std::max<std::chrono::milliseconds>(
            std::chrono::milliseconds(20),
            std::min<std::chrono::milliseconds>(state->Settings.Idle / 4, std::chrono::seconds(1)));
        std::unique_lock<std::mutex> lock(state->Lock);
        while (!state->Closed) {
            state->Wake.wait_for(lock, interval);
            if (state->Closed) break;
            auto expired = state->takeExpired(Clock::now() - state->Settings.Idle);
            if (expired.empty()) continue;
            lock.unlock();
            for (auto& db : expired)
                detach(std::move(db));
            lock.lock();
        }
    });
}

TAttachmentPool::~TAttachmentPool() {
    std::map<TAttachmentKey, std::vector<TIdle>> idle;
    {
        std::lock_guard<std::mutex> guard(FState->Lock);
        FState->Closed = true;
        idle.swap(FState->Idle);
    }
    FState->Wake.notify_all();
    FReaper.join();
    for (auto& [key, list] : idle)
        for (TIdle& i : list)
            detach(std::move(i.Database));
}

size_t TAttachmentPool::IdleCount() const {
    std::lock_guard<std::mutex> guard(FState->Lock);
    size_t n = 0;
    for (const auto& [key, list] : FState->Idle)
        n += list.size();
    return n;
}

TAttachmentPool::TLease TAttachmentPool::Acquire(const TAttachmentKey& key, const AnsiString& password) {
    for (;;) {
        TIdle found;
        {
            std::lock_guard<std::mutex> guard(FState->Lock);
            auto it = FState->Idle.find(key);
            if (it != FState->Idle.end()) {
                auto& list = it->second;
                // The most recently used first: the others reach their idle time sooner.
                for (auto i = list.rbegin(); i != list.rend(); ++i) {
                    if (!i->Digest->Matches(password)) continue;
                    found = std::move(*i);
                    list.erase(std::next(i).base());
                    break;
                }
                if (list.empty()) FState->Idle.erase(it);
            }
        }
        if (!found.Database) break;
        if (Clock::now() - found.Since < kPingAfter || stillConnected(*found.Database))
            return TLease(FState, key, std::move(found.Database), std::move(found.Digest), true);
        detach(std::move(found.Database)); // its connection is gone: try the next one
    }

    auto db = std::make_unique<TIBDatabase>();
    db->DatabaseName = key.Database;
    db->Params.Add("user_name=" + key.User);
    db->Params.Add("password=" + password);
    if (!key.Role.empty()) db->Params.Add("sql_role_name=" + key.Role);
    db->SetConnected(true); // the database checks the password
    db->Params.Clear();     // the component keeps no password either
    auto digest = std::make_shared<const TPasswordDigest>(password);

    // The password opened an attachment: kept ones that another password opened (one no longer
    // the user's) are not lent again.
    std::vector<std::unique_ptr<TIBDatabase>> stale;
    {
        std::lock_guard<std::mutex> guard(FState->Lock);
        auto it = FState->Idle.find(key);
        if (it != FState->Idle.end()) {
            auto& list = it->second;
            for (auto i = list.begin(); i != list.end();) {
                if (i->Digest->Matches(password)) {
                    ++i;
                    continue;
                }
                stale.push_back(std::move(i->Database));
                i = list.erase(i);
            }
            if (list.empty()) FState->Idle.erase(it);
        }
    }
    for (auto& s : stale)
        detach(std::move(s));
    return TLease(FState, key, std::move(db), std::move(digest), false);
}

TAttachmentPool::TLease::TLease(std::shared_ptr<State> state, TAttachmentKey key,
                                std::unique_ptr<TIBDatabase> db,
                                std::shared_ptr<const TPasswordDigest> digest, bool reused)
    : FState(std::move(state)), FKey(std::move(key)), FDatabase(std::move(db)), FDigest(std::move(digest)),
      FReused(reused) {}

TAttachmentPool::TLease::TLease(TLease&& o) noexcept
    : FState(std::move(o.FState)), FKey(std::move(o.FKey)), FDatabase(std::move(o.FDatabase)),
      FDigest(std::move(o.FDigest)), FReused(o.FReused), FFailed(o.FFailed) {}

TAttachmentPool::TLease::~TLease() {
    if (!FDatabase) return;
    if (!FFailed && FDatabase->HandleOpen() && FState->Settings.MaxIdlePerKey > 0) {
        std::lock_guard<std::mutex> guard(FState->Lock);
        auto& list = FState->Idle[FKey];
        if (!FState->Closed && list.size() < FState->Settings.MaxIdlePerKey) {
            list.push_back(TIdle{std::move(FDatabase), std::move(FDigest), Clock::now()});
            return;
        }
        if (list.empty()) FState->Idle.erase(FKey);
    }
    detach(std::move(FDatabase));
}
