/*
 * Builds a test database in two steps: the constructor creates the file embedded, with schema,
 * grants and rows, and detaches; later calls each attach anew, run their SQL and detach. No
 * connection is kept between calls, so a test sees the file through the attachments it opens
 * itself.
 */
#include "support/firebird/TempDatabase.h"

#include "demodb/PreparedStatement.h"
#include "demodb/Schema.h"
#include "support/firebird/TestServer.h"

namespace tvtest {

TempDatabase::TempDatabase(const std::vector<demodb::Product>& products,
                           const std::vector<demodb::Movement>& movements)
    : FDir("tv-fbtest"), FPath(FDir.file("test.fdb")) {
    demodb::FbDatabase db = demodb::FbDatabase::create(FPath, {}, {8192, false});
    for (const std::string& sql : demodb::schemaStatements())
        db.execute(sql);
    // The grants let tests connect through the server as a user other than the one that created
    // the tables.
    for (const char* table : {"PRODUTOS", "MOV_PRODUTOS"})
        db.execute(std::string("GRANT SELECT, INSERT, UPDATE, DELETE ON ") + table + " TO PUBLIC");
    // All rows of both tables go in within one transaction. Each prepared statement lives in its
    // own block, so it is gone before the commit and the detach.
    db.begin();
    if (!products.empty()) {
        demodb::PreparedStatement insert(db, demodb::insertProductSql());
        for (const demodb::Product& p : products) {
            demodb::bindProduct(insert, p);
            insert.execute();
        }
    }
    if (!movements.empty()) {
        demodb::PreparedStatement insert(db, demodb::insertMovementSql());
        for (const demodb::Movement& m : movements) {
            demodb::bindMovement(insert, m);
            insert.execute();
        }
    }
    db.commit();
    db.detach();
}

std::string TempDatabase::serverName() const {
    return TestServer::instance().databaseName(FPath);
}

void TempDatabase::exec(const std::vector<std::string>& statements) const {
    if (statements.empty()) return;
    demodb::FbDatabase db = demodb::FbDatabase::attach(FPath);
    for (const std::string& sql : statements)
        db.execute(sql);
    db.detach();
}

void ExecSql(const std::string& dbName, const std::string& user, const std::string& password,
             const std::string& sql) {
    demodb::FbDatabase db = demodb::FbDatabase::attach(dbName, {user, password, "WIN1252"});
    db.execute(sql);
    db.detach();
}

std::vector<demodb::TextRow> QuerySql(const std::string& dbName, const std::string& user,
                                      const std::string& password, const std::string& sql) {
    demodb::FbDatabase db = demodb::FbDatabase::attach(dbName, {user, password, "WIN1252"});
    // The rows are fetched in full before the attachment they come from ends.
    auto rows = db.query(sql);
    db.detach();
    return rows;
}

} // namespace tvtest
