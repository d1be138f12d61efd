// The web server's database side over the project's Firebird components: every call runs on an
// attachment of the caller's credentials, taken from the pool of kept ones or opened for it, in a
// transaction of its own. While a statement runs, its control can cancel it through the
// attachment's cancel operation; a cancelled or failed attachment is not kept.
#pragma once

#include "AttachmentPool.h"
#include "SqlBackend.h"

class TFirebirdBackend : public ISqlBackend {
public:
    explicit TFirebirdBackend(TPoolSettings pool = {}) : FPool(pool) {}
    bool Login(const AnsiString& database, const AnsiString& user, const AnsiString& password) override;
    TStatementResult Run(const TStatementRun& run) override;
    // How many attachments are kept open between requests.
    size_t IdleAttachments() const { return FPool.IdleCount(); }

private:
    TAttachmentPool FPool;
};
