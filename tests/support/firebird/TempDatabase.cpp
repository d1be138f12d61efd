#include "support/firebird/TempDatabase.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "demodb/PreparedStatement.h"
#include "demodb/Schema.h"
#include "support/firebird/TestServer.h"

namespace tvtest {

namespace {
std::string makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tv-fbtest-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw demodb::FbError("cannot create a temporary directory");
    return pattern;
}
} // namespace

TempDatabase::TempDatabase(const std::vector<demodb::Product>& products,
                           const std::vector<demodb::Movement>& movements)
    : FDir(makeTempDir()), FPath(FDir + "/test.fdb") {
    try {
        demodb::FbDatabase db = demodb::FbDatabase::create(FPath, {}, {8192, false});
        for (const std::string& sql : demodb::schemaStatements())
            db.execute(sql);
        for (const char* table : {"PRODUTOS", "MOV_PRODUTOS"})
            db.execute(std::string("GRANT SELECT, INSERT, UPDATE, DELETE ON ") + table + " TO PUBLIC");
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
    } catch (...) {
        std::error_code ec;
        std::filesystem::remove_all(FDir, ec);
        throw;
    }
}

TempDatabase::~TempDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(FDir, ec);
}

std::string TempDatabase::serverName() const {
    return TestServer::instance().databaseName(FPath);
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
    auto rows = db.query(sql);
    db.detach();
    return rows;
}

} // namespace tvtest
