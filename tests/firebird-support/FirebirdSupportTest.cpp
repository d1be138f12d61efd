// The test helpers for Firebird: a database made embedded is readable in-process and through the
// fixture's loopback server as the test user, and the server refuses a wrong password.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/firebird/TempDatabase.h"
#include "support/firebird/TestServer.h"

using demodb::Movement;
using demodb::Product;
using tvtest::QuerySql;
using tvtest::TempDatabase;
using tvtest::TestServer;

namespace {

// The three rows differ where text transfer tends to go wrong: accented Windows-1252 bytes, an
// empty colour next to a filled one, and a missing reference. expectTheRows checks them by
// position and value, so a change here needs the same change there.
std::vector<Product> someProducts() {
    // The first name is split in two because a hex escape takes every hex digit that follows it.
    // Written in one piece, the A of "A JEANS" would become part of \xC7.
    return {{10,
             "CAL\xC7"
             "A JEANS",
             "AZUL", "VESTU\xC1RIO", 10},
            {11, "CABO [1 M]", "", "ELETR\xD4NICOS", 10},
            {12, "SEM REFER\xCANCIA", "PRETO", "OUTROS", std::nullopt}};
}

// Covers a leap day, a time late in the evening, a negative quantity and a long text. Both rows
// point at product 10, which someProducts supplies.
std::vector<Movement> someMovements() {
    return {{1, 10, {2024, 2, 29}, {8, 0, 0}, 5, 0, 5, "CMP", "JOS\xC9", "192.168.0.2", "Compra"},
            {2, 10, {2024, 3, 1}, {19, 59, 59}, -2, 5, 3, "VEN", "ANA", "10.0.0.1", std::string(500, 'x')}};
}

// The ORDER BY fixes the row order, and the order of the columns gives the indexes that
// expectTheRows uses: 1 is NOME, 2 is COR, 4 is CODIGO_REFERENCIA.
const std::string kProducts =
    "SELECT CODIGO, NOME, COR, TIPO, CODIGO_REFERENCIA FROM PRODUTOS ORDER BY CODIGO";
// PROCESSO is read as its length only, in column 10, so the 500-character text is checked without
// being compared in full.
const std::string kMovements =
    "SELECT ID, CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, "
    "OPERACAO, USUARIO, ENDERECO, CHAR_LENGTH(PROCESSO) FROM MOV_PRODUTOS ORDER BY ID";

// Shared by the embedded and the server test, so both ways of reading must give the same texts. A
// failed ASSERT here leaves only this function; the calling test carries on.
void expectTheRows(const std::vector<demodb::TextRow>& products,
                   const std::vector<demodb::TextRow>& movements) {
    // Fatal, since the lines below index the rows directly and would read past the end of a
    // shorter result.
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0][1], "CAL\xC7"
                              "A JEANS"); // Windows-1252 bytes, as stored
    EXPECT_EQ(products[1][1], "CABO [1 M]");
    EXPECT_EQ(products[1][2], ""); // empty, not NULL
    EXPECT_EQ(products[1][4], "10");
    EXPECT_EQ(products[2][4], std::nullopt); // NULL
    ASSERT_EQ(movements.size(), 2u);
    EXPECT_EQ(movements[0][2], "2024-02-29");
    // Firebird keeps times in units of a ten-thousandth of a second, hence four decimals even for
    // a whole second.
    EXPECT_EQ(movements[0][3], "08:00:00.0000");
    EXPECT_EQ(movements[1][3], "19:59:59.0000");
    EXPECT_EQ(movements[1][4], "-2");
    EXPECT_EQ(movements[0][8], "JOS\xC9");
    EXPECT_EQ(movements[1][10], "500");
}

} // namespace

TEST(FirebirdSupport, EmbeddedDatabaseHoldsTheInsertedRowsAndGoesAway) {
    // Declared outside the block so that the path can still be checked after the database object
    // is gone.
    std::string path;
    {
        TempDatabase db(someProducts(), someMovements());
        path = db.path();
        expectTheRows(QuerySql(db.embeddedName(), "SYSDBA", "", kProducts),
                      QuerySql(db.embeddedName(), "SYSDBA", "", kMovements));
        // The index the movement statement relies on is there.
        const auto indexes = QuerySql(db.embeddedName(), "SYSDBA", "",
                                      "SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE "
                                      "RDB$INDEX_NAME = 'MOV_PRODUTOS_CODIGO_DATA'");
        EXPECT_EQ(indexes.size(), 1u);
        tvtest::ExecSql(db.embeddedName(), "SYSDBA", "", "DELETE FROM MOV_PRODUTOS WHERE ID = 2");
        // Two movements went in and ID 2 was deleted by a separate call, so a count of 1 also
        // shows that the deletion is visible to later calls.
        EXPECT_EQ(QuerySql(db.embeddedName(), "SYSDBA", "", "SELECT COUNT(*) FROM MOV_PRODUTOS")[0][0], "1");
    }
    // The block has ended and the destructor of db has run, so its file must no longer exist.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FirebirdSupport, ServerServesTheTestUser) {
    TV_REQUIRE_FIREBIRD_SERVER();
    const TestServer& server = TestServer::instance();
    TempDatabase db(someProducts(), someMovements());
    // A server name is the host, a colon and the path, which makes Firebird connect through the
    // network instead of opening the file in-process.
    EXPECT_EQ(db.serverName(), server.host() + ":" + db.path());
    expectTheRows(QuerySql(db.serverName(), server.user(), server.password(), kProducts),
                  QuerySql(db.serverName(), server.user(), server.password(), kMovements));
    const auto user =
        QuerySql(db.serverName(), server.user(), server.password(), "SELECT CURRENT_USER FROM RDB$DATABASE");
    // Asks the server who is connected, so that a connection made under another account does not
    // pass for the test user's.
    EXPECT_EQ(user.at(0).at(0), "TESTER");
    // The grants let the test user write too.
    tvtest::ExecSql(db.serverName(), server.user(), server.password(),
                    "UPDATE PRODUTOS SET COR = 'VERDE' WHERE CODIGO = 12");
}

TEST(FirebirdSupport, ServerRefusesAWrongPassword) {
    TV_REQUIRE_FIREBIRD_SERVER();
    const TestServer& server = TestServer::instance();
    TempDatabase db;
    for (const std::string& password : {server.password() + "x", std::string("wrong"), std::string()}) {
        try {
            QuerySql(db.serverName(), server.user(), password, "SELECT 1 FROM RDB$DATABASE");
            ADD_FAILURE() << "a wrong password was accepted";
        } catch (const EIBError& e) {
            EXPECT_NE(std::string(e.what()).find("password"), std::string::npos) << e.what();
        }
    }
}

// Builds its own TestServer on a path that does not exist instead of using the shared instance.
// The constructor must not throw: the object reports itself as unavailable and names the file in
// its problem text.
TEST(FirebirdSupport, MissingServerFileIsReportedNotFatal) {
    const TestServer server("/nonexistent/server.env");
    EXPECT_FALSE(server.available());
    EXPECT_NE(server.problem().find("/nonexistent/server.env"), std::string::npos);
}
