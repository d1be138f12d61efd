// A fresh database with the host's tables in a temporary directory, optionally filled with given
// rows, readable and writable by every user of the test server; removed when it goes.
// ExecSql/QuerySql run setup statements and checks on any database name.
#pragma once

#include <string>
#include <vector>

#include "demodb/FbDatabase.h"
#include "demodb/Rows.h"
#include "support/common/TempDir.h"

namespace tvtest {

class TempDatabase {
public:
    // Creates the database embedded (as SYSDBA, WIN1252) with schema.sql, inserts the rows and
    // grants SELECT, INSERT, UPDATE and DELETE on both tables to PUBLIC. Throws EIBError.
    explicit TempDatabase(const std::vector<demodb::Product>& products = {},
                          const std::vector<demodb::Movement>& movements = {});
    TempDatabase(const TempDatabase&) = delete;
    TempDatabase& operator=(const TempDatabase&) = delete;

    // The file, which is also its embedded connection name, and the folder it lies in.
    const std::string& path() const { return FPath; }
    std::string dir() const { return FDir.str(); }
    const std::string& embeddedName() const { return FPath; }
    // Its name on the test server (localhost/<port>:<path>).
    std::string serverName() const;
    // Runs statements embedded as SYSDBA, each in a transaction of its own. Throws EIBError.
    void exec(const std::vector<std::string>& statements) const;

private:
    TempDir FDir;
    std::string FPath;
};

// Runs one statement in a transaction of its own on a fresh attachment.
void ExecSql(const std::string& dbName, const std::string& user, const std::string& password,
             const std::string& sql);
// Runs a SELECT on a fresh attachment; every value as text (see demodb::TextRow).
std::vector<demodb::TextRow> QuerySql(const std::string& dbName, const std::string& user,
                                      const std::string& password, const std::string& sql);

} // namespace tvtest
