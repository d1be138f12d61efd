// The web server's database side over the project's Firebird components: every call opens its
// own connection with the caller's credentials and closes it before returning. While a
// statement runs, its control can cancel it through the attachment's cancel operation.
#pragma once

#include "SqlBackend.h"

class TFirebirdBackend : public ISqlBackend {
public:
    bool Login(const AnsiString& database, const AnsiString& user, const AnsiString& password) override;
    TStatementResult Run(const TStatementRun& run) override;
};
