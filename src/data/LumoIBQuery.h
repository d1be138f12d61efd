// The query component of the plug-in: a read-only in-memory dataset holding an SQL statement with
// named parameters; Execute fills it with the statement's complete result, directly through the
// database client or, in web-server mode, through the web server.
#pragma once

#include <memory>

#include "data/OKVAppDataSet.h"
#include "platform/core/StringList.h"

class TIBDatabase;
class TIBTransaction;
class TIBDirectDataSet;

class TLumoIBQuery : public TOKVAppDataSet {
public:
    explicit TLumoIBQuery(AnsiString name = "");
    ~TLumoIBQuery() override;

    // The statement; every change outside a batch update, and each batch as a whole, rebuilds
    // Params from its markers (SQLChanged). Its text is the lines, each followed by CR LF.
    TStringList& SQL() { return FSQL; }
    const TStringList& SQL() const { return FSQL; }
    // Nothing when the other list's text equals the present one (the parameters keep their
    // values); otherwise the lines are replaced in one batch update.
    void SetSQL(const TStringList& other);

    // Rebuilds Params from the markers of the statement; every value and type set before is lost.
    void SQLChanged();

    // The first parameter of that name ignoring case; "<Name>: Parametro '<name>' não encontrado"
    // when there is none.
    TParam& ParamByName(const AnsiString& name);

    TIBDatabase* Database = nullptr;       // not owned
    TIBTransaction* Transaction = nullptr; // not owned

    // Runs the statement in the mode of the database and leaves the query open on the result.
    void Execute();
    // The web path of Execute: copies the database's web-server settings and credentials into the
    // query, then runs the exchange.
    void OpenThroughWebServer();

private:
    void executeDirect();
    TStringList FSQL;
    std::unique_ptr<TIBDirectDataSet> FDirectDataSet;
};
