// The query component's direct path and the transaction's Active in direct mode, against an
// embedded database with the host's tables.
#include <gtest/gtest.h>

#include <cstdlib>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/Exception.h"
#include "support/firebird/NumberedMovement.h"
#include "support/firebird/TempDatabase.h"
#include "viewer/query/MovementStatements.h"

namespace {

// The 10 * id argument is the stock before the movement, so each row can be recognised by its
// stock: movement 3 starts at 30 and, with quantity 7, ends at 37.
demodb::Movement movement(int id, int codigo, demodb::CivilDate d, demodb::ClockTime t, int qty) {
    return tvtest::NumberedMovement(id, codigo, d, t, qty, 10 * id, "ENT", "ana", "10.0.0.1");
}

class DirectQuery : public ::testing::Test {
protected:
    // Movements 1 and 2 share a day but are given in reverse time order, to test the sorting.
    // Movement 4 belongs to another product, and movement 5 falls at midnight on 1 February, to
    // test the limits of a period.
    DirectQuery()
        : db({{1, "Caf\xE9", "", "Gr\xE3o", 1}},
             {movement(1, 1, {2024, 1, 15}, {9, 0, 0}, 5), movement(2, 1, {2024, 1, 15}, {8, 30, 0}, -2),
              movement(3, 1, {2024, 1, 20}, {12, 0, 0}, 7), movement(4, 2, {2024, 1, 16}, {10, 0, 0}, 1),
              movement(5, 1, {2024, 2, 1}, {0, 0, 0}, 3)}) {
        setenv("OKV_INI", "/nonexistent/OKV.ini", 1); // no settings file: direct mode
        database.DatabaseName = db.embeddedName();
        database.Params.Add("user_name=SYSDBA");
        transaction.SetDefaultDatabase(&database);
        query.Database = &database;
        query.Transaction = &transaction;
    }
    ~DirectQuery() override { unsetenv("OKV_INI"); }

    void setMovementQuery(int codigo, TDateTime from, TDateTime to) {
        // Closing first lets the statement be replaced on a query that still shows rows. The
        // parameters come from the text, so SetText has to precede the ParamByName calls.
        query.Close();
        query.SQL().Clear();
        query.SQL().SetText(kMovementStatement);
        query.ParamByName("xCodigo").SetAsInteger(codigo);
        query.ParamByName("xData1").SetAsDateTime(from);
        query.ParamByName("xData2").SetAsDateTime(to);
    }

    // Destruction runs upwards from query, so the query and the transaction go before the database
    // they point to, and the temporary database outlives its connection.
    tvtest::TempDatabase db;
    TLumoIBDatabase database{"AIBOKV"};
    TLumoIBTransaction transaction{"Tra_Consulta"};
    TLumoIBQuery query{"Qry_Consulta"};
};

TEST_F(DirectQuery, ExecuteConnectsRunsAndCommits) {
    EXPECT_FALSE(database.Connected());
    // The 0.75 makes the start 18:00 on the 15th, yet that morning's movements are expected: the
    // parameter's time of day must not cut them off. Movements 2, 1 and 3 match, in that order.
    setMovementQuery(1, EncodeDate(2024, 1, 15) + 0.75, EncodeDate(2024, 1, 20));
    query.Execute();
    EXPECT_TRUE(database.Connected());
    EXPECT_FALSE(transaction.Active()) << "committed after reading";
    ASSERT_TRUE(query.Active());
    ASSERT_EQ(query.RecordCount(), 3);
    EXPECT_EQ(query.RecNo(), 1);
    EXPECT_EQ(query.FieldByName("hora").AsString(), query.FieldByName("HORA").AsString());
    // Movement 2 (08:30, quantity -2) comes before movement 1 (09:00), although its id is higher.
    EXPECT_EQ(query.FieldByName("QUANTIDADE").AsInteger(), -2) << "ordered by DATA, HORA";
    EXPECT_EQ(query.FieldByName("DATA").DataType(), ftDate);
    EXPECT_EQ(query.FieldByName("HORA").DataType(), ftTime);
    EXPECT_EQ(query.FieldByName("OPERACAO").Size(), 3);
    EXPECT_EQ(query.FieldByName("PROCESSO").AsString(), "Nota fiscal n\xBA 2");
    query.Last();
    // The last row is movement 3: 30 before, plus 7.
    EXPECT_EQ(query.FieldByName("ESTOQUE_ATUAL").AsInteger(), 37);
    EXPECT_DOUBLE_EQ(query.FieldByName("DATA").AsDateTime(), EncodeDate(2024, 1, 20));

    // Again in a new transaction: the rows are replaced.
    transaction.SetActive(false);
    transaction.SetActive(true);
    // Both limits are inclusive, so a period of one day finds movement 5 at its midnight.
    setMovementQuery(1, EncodeDate(2024, 2, 1), EncodeDate(2024, 2, 1));
    query.Execute();
    EXPECT_EQ(query.RecordCount(), 1);
    EXPECT_FALSE(transaction.Active());
    // A start after the end is no error: the result is open and empty.
    setMovementQuery(1, EncodeDate(2024, 3, 1), EncodeDate(2024, 2, 1));
    query.Execute();
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 0);
}

TEST_F(DirectQuery, ABadStatementFailsWithoutCommitAndKeepsTheRows) {
    setMovementQuery(1, EncodeDate(2024, 1, 1), EncodeDate(2024, 12, 31));
    query.Execute();
    ASSERT_EQ(query.RecordCount(), 4);
    // Started by hand so that the test can tell afterwards whether the failed Execute committed
    // it.
    transaction.SetActive(true);
    query.Close();
    query.SQL().SetText("SELECT NOPE FROM MOV_PRODUTOS WHERE CODIGO = :x");
    query.ParamByName("x").SetAsInteger(1);
    try {
        query.Execute();
        FAIL();
    } catch (const EIBError& e) {
        // Searching from position 0 makes this a starts-with check; the text after the prefix is
        // left open.
        EXPECT_EQ(e.Message().rfind("Qry_Consulta: Dynamic SQL Error", 0), 0u) << e.Message();
    }
    EXPECT_TRUE(transaction.Active()) << "no commit";
    EXPECT_FALSE(query.Active());
    // Open shows the rows kept from the last good Execute and does not run the bad statement
    // again.
    query.Open();
    EXPECT_EQ(query.RecordCount(), 4) << "the rows of the previous result";
    transaction.SetActive(false);
    EXPECT_FALSE(transaction.Active());
}

TEST_F(DirectQuery, ARepeatedNameIsBoundToTheSameValue) {
    query.SQL().SetText(
        "SELECT COUNT(*) AS N FROM MOV_PRODUTOS WHERE CODIGO = :c OR ESTOQUE_ANTERIOR = :c * 10");
    // Each occurrence of :c has its own entry, and setting the name, in either case, must fill
    // both. Were only the first filled, movement 2 (stock 20 = 2 * 10) would be missed.
    ASSERT_EQ(query.Params.Count(), 2);
    query.ParamByName("C").SetAsInteger(2);
    query.Execute();
    EXPECT_EQ(query.FieldByName("N").AsInteger(), 2) << "movement 4 by code, movement 2 by stock";
}

TEST_F(DirectQuery, TransactionActiveConnectsTheDatabaseFirst) {
    transaction.SetActive(false);
    EXPECT_TRUE(database.Connected()) << "even writing false connects";
    EXPECT_FALSE(transaction.Active());
    transaction.SetActive(true);
    EXPECT_TRUE(transaction.Active());
    // Disconnecting also ends the transaction that was running.
    database.SetConnected(false);
    EXPECT_FALSE(transaction.Active());

    // Changed while disconnected, so the next activation has to open the new name; its failure
    // must leave both components inactive.
    database.DatabaseName = "/nonexistent/base.fdb";
    EXPECT_THROW(transaction.SetActive(true), EIBError);
    EXPECT_FALSE(transaction.Active());
    EXPECT_FALSE(database.Connected());
}

TEST_F(DirectQuery, MissingPiecesGiveClearErrors) {
    // RDB$DATABASE is Firebird's one-row system table, so the statement itself is valid and only
    // the missing assignments can make Execute fail.
    query.SQL().SetText("SELECT 1 FROM RDB$DATABASE");
    query.Transaction = nullptr;
    try {
        query.Execute();
        FAIL();
    } catch (const EIBError& e) {
        EXPECT_EQ(e.Message(), "Qry_Consulta: Transaction not assigned");
    }
    // The transaction is still unassigned here, so both pieces are now missing.
    query.Database = nullptr;
    EXPECT_THROW(query.Execute(), EDatabaseError);
    EXPECT_FALSE(query.Active());
}

} // namespace
