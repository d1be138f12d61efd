// The Firebird connection, transaction and direct-path dataset against embedded databases.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Exception.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBDirectDataSet.h"
#include "platform/firebird/IBTransaction.h"
#include "support/common/ScopedLocale.h"
#include "support/firebird/TempDatabase.h"

namespace {

using tvtest::TempDatabase;

// Expects the call to fail with an EIBError whose message starts with the given text.
#define EXPECT_IB_ERROR_STARTS(call, prefix)                                                                 \
    do {                                                                                                     \
        try {                                                                                                \
            call;                                                                                            \
            ADD_FAILURE() << "no error from " #call;                                                         \
        } catch (const EIBError& e) {                                                                        \
            EXPECT_EQ(e.Message().rfind(prefix, 0), 0u) << e.Message();                                      \
        }                                                                                                    \
    } while (0)

// Wires a database, a transaction and a query together but opens nothing: each test connects
// explicitly or lets the query do it. The temporary database is declared first, so it is destroyed
// last, after the components that use its file.
class Connected : public ::testing::Test {
protected:
    // The setup statements run through the temporary database's own exec, before the components
    // are configured. Plain tests pass none; AllTypes passes its table and rows.
    explicit Connected(const std::vector<std::string>& setup = {}) {
        db.exec(setup);
        database.DatabaseName = db.path();
        database.Params.Add("user_name=SYSDBA");
        transaction.SetDefaultDatabase(&database);
        query.Database = &database;
        query.Transaction = &transaction;
    }
    TempDatabase db;
    TIBDatabase database{"AIBOKV"};
    TIBTransaction transaction{"Tra_Geral"};
    TIBDirectDataSet query{"Qry_Geral"};

    // Returns a reference to the packet the query holds, not a copy. Params are left as they are,
    // so parameters added earlier in a test are still set when the statement opens.
    const TDataPacket& run(const std::string& sql) {
        query.SQL = sql;
        query.Open();
        return *query.Packet();
    }
};

// The parameter names are written in upper and mixed case here and in lower case in the fixture,
// so they must be recognised whatever their case. An empty password is enough for an embedded
// connection.
TEST(IBDatabase, ConnectsEmbeddedAndDisconnects) {
    TempDatabase db;
    TIBDatabase database("AIBOKV");
    database.DatabaseName = db.path();
    database.Params.Add("USER_NAME=ana");
    database.Params.Add("Password=");
    database.SetConnected(true);
    EXPECT_TRUE(database.Connected());
    database.SetConnected(true); // no change
    EXPECT_TRUE(database.HandleOpen());
    database.SetConnected(false);
    EXPECT_FALSE(database.Connected());
    // Disconnecting twice must be as harmless as connecting twice.
    database.SetConnected(false);
}

TEST(IBDatabase, ConnectErrorsCarryTheComponentName) {
    TempDatabase db;
    TIBDatabase database("AIBOKV");
    // The directory exists and only the file is missing, so the error comes from the attempt to
    // open the database. Only the component name at the start of the message is checked.
    database.DatabaseName = db.dir() + "/missing.fdb";
    EXPECT_IB_ERROR_STARTS(database.SetConnected(true), "AIBOKV: ");
    EXPECT_FALSE(database.Connected());

    database.DatabaseName.clear();
    EXPECT_IB_ERROR_STARTS(database.SetConnected(true), "AIBOKV: Database name is missing");

    // With a valid path again, the unknown parameter is the only thing left that can fail. It
    // comes last because it stays in Params and would spoil the earlier cases.
    database.DatabaseName = db.path();
    database.Params.Add("no_such_thing=1");
    EXPECT_IB_ERROR_STARTS(database.SetConnected(true),
                           "AIBOKV: Unknown connection parameter 'no_such_thing'");
    EXPECT_FALSE(database.Connected());
}

// Under a clerk's pt_BR.UTF-8 the client's status text mixes the operating system's Portuguese,
// in UTF-8, with a statement's names, in the connection's WIN1252: both keep their letters.
TEST(IBDatabase, ErrorTextsKeepTheirAccentsUnderPtBr) {
    const tvtest::ScopedLocale brazil;
    ASSERT_TRUE(brazil.Ok()) << brazil.Missing();
    TIBDatabase missing("AIBOKV");
    missing.DatabaseName = "/nonexistent/x.fdb";
    try {
        missing.SetConnected(true);
        ADD_FAILURE() << "connected to a missing file";
    } catch (const EIBError& e) {
        EXPECT_NE(e.Message().find("-Arquivo ou diret\xF3rio inexistente"), std::string::npos) << e.Message();
    }

    TempDatabase db;
    TIBDatabase database("AIBOKV");
    database.DatabaseName = db.path();
    TIBTransaction transaction("Tra_Geral");
    transaction.SetDefaultDatabase(&database);
    TIBDirectDataSet query("Qry_Geral");
    query.Database = &database;
    query.Transaction = &transaction;
    query.SQL = "SELECT * FROM \"MOVIMENTA\xC7\xC3O\"";
    EXPECT_IB_ERROR_STARTS(query.Open(), "Qry_Geral: Dynamic SQL Error");
    try {
        query.Open();
    } catch (const EIBError& e) {
        EXPECT_NE(e.Message().find("-MOVIMENTA\xC7\xC3O"), std::string::npos) << e.Message();
    }
}

// The embedded engine casts a float to text with the C library's printf, in the host's thread:
// under a clerk's pt_BR.UTF-8 it still writes a point, and reads one in a literal and in a text.
TEST_F(Connected, TheEngineWritesAndReadsFloatsInTheCFormUnderPtBr) {
    const tvtest::ScopedLocale brazil;
    ASSERT_TRUE(brazil.Ok()) << brazil.Missing();
    const TDataPacket& p = run("SELECT CAST(CAST(1.5 AS DOUBLE PRECISION) AS VARCHAR(30)), "
                               "CAST(CAST(0.25 AS FLOAT) AS VARCHAR(30)), 2.5e0, "
                               "CAST('0.75' AS DOUBLE PRECISION) FROM RDB$DATABASE");
    EXPECT_EQ(p.Column(0).Text(0), "1.500000000000000");
    EXPECT_EQ(p.Column(1).Text(0), "0.25000000");
    EXPECT_EQ(p.Column(2).Float64(0), 2.5);
    EXPECT_EQ(p.Column(3).Float64(0), 0.75);
}

// A transaction does not connect its database by itself, unlike the query in
// ConnectsAndStartsWhatItNeeds, so activating it too early is an error.
TEST_F(Connected, TransactionActiveStartsAndRollsBack) {
    EXPECT_IB_ERROR_STARTS(transaction.SetActive(true), "Tra_Geral: Database not connected");
    database.SetConnected(true);
    transaction.SetActive(true);
    EXPECT_TRUE(transaction.Active());
    transaction.SetActive(true); // already open: nothing
    transaction.SetActive(false);
    EXPECT_FALSE(transaction.Active());
    // SetActive(false) has already ended the transaction, so there is nothing left to commit.
    EXPECT_IB_ERROR_STARTS(transaction.Commit(), "Tra_Geral: Transaction is not active");
    transaction.StartTransaction();
    transaction.Commit();
    EXPECT_FALSE(transaction.InTransaction());
}

TEST_F(Connected, DisconnectEndsOpenTransactions) {
    database.SetConnected(true);
    transaction.StartTransaction();
    // No Commit or Rollback comes first: closing the connection has to end the transaction. The
    // same object must then be able to start again on the new connection.
    database.SetConnected(false);
    EXPECT_FALSE(transaction.InTransaction());
    database.SetConnected(true);
    transaction.StartTransaction();
    EXPECT_TRUE(transaction.InTransaction());
}

// Statements are prepared in the database's own dialect when it is lower than SQLDialect: in
// dialect 1 a double-quoted word is a string, in dialect 3 a name.
TEST(IBDatabase, PreparesInTheDialectOfTheDatabase) {
    TempDatabase db;
    const std::string dialect1 = db.dir() + "/dialect1.fdb";
    demodb::CreateOptions create;
    create.dialect = 1;
    demodb::FbDatabase::create(dialect1, {}, create).detach();
    struct Case {
        std::string Path;
        int Asked;
        unsigned Dialect;
    };
    for (const Case& c : {Case{dialect1, 3, 1}, Case{dialect1, 1, 1}, Case{db.path(), 3, 3}}) {
        TIBDatabase database("AIBOKV");
        database.DatabaseName = c.Path;
        database.Params.Add("user_name=SYSDBA");
        database.SQLDialect = c.Asked;
        TIBTransaction transaction("Tra_Geral");
        transaction.SetDefaultDatabase(&database);
        TIBDirectDataSet query("Qry_Geral");
        query.Database = &database;
        query.Transaction = &transaction;
        query.SQL = "SELECT \"abc\" AS V FROM RDB$DATABASE";
        if (c.Dialect == 1) {
            query.Open();
            EXPECT_EQ(query.Packet()->Column(0).Text(0), "abc") << c.Asked;
        } else {
            EXPECT_IB_ERROR_STARTS(query.Open(), "Qry_Geral: Dynamic SQL Error");
        }
        EXPECT_EQ(database.StatementDialect(), c.Dialect) << c.Path << " " << c.Asked;
    }
}

TEST(IBTransaction, OutlivesItsDatabase) {
    TempDatabase db;
    // Declared before the inner block so that the database is destroyed first, while its
    // transaction is still open.
    TIBTransaction transaction("T");
    {
        TIBDatabase database("D");
        database.DatabaseName = db.path();
        transaction.SetDefaultDatabase(&database);
        database.SetConnected(true);
        transaction.StartTransaction();
    }
    EXPECT_FALSE(transaction.InTransaction());
    // The destroyed database must have detached itself; a pointer kept here would dangle, and the
    // next StartTransaction would use it.
    EXPECT_EQ(transaction.DefaultDatabase(), nullptr);
    EXPECT_IB_ERROR_STARTS(transaction.StartTransaction(), "T: Database not assigned");
}

// One table with a column for each supported type. Row 1 has a value in every column, among them
// the largest 32-bit integer, a number that needs 64 bits and a date before day 0. Row 2 sets only
// ID, so all its other columns are null.
class AllTypes : public Connected {
protected:
    AllTypes()
        : Connected(
              {"CREATE TABLE T (ID INTEGER, S SMALLINT, I INTEGER, B BIGINT, F FLOAT, D DOUBLE PRECISION, "
               "N92 NUMERIC(9,2), N184 NUMERIC(18,4), D41 DECIMAL(4,1), DT DATE, TM TIME, TS TIMESTAMP, "
               "C CHAR(5), V VARCHAR(10), M BLOB SUB_TYPE TEXT, BO BOOLEAN)",
               "INSERT INTO T VALUES (1, -7, 2147483647, -9000000000000000000, 1.5, 2.25, 1234567.89, "
               "-12345678901234.5678, -123.4, '2024-02-29', '17:08:45.1239', '1899-12-29 06:00:00', 'ab', "
               "'a\xE7\xE3o', 'memo \xE9 long', TRUE)",
               "INSERT INTO T (ID) VALUES (2)"}) {}
};

TEST_F(AllTypes, MapsEveryColumnTypeAndValue) {
    // ID is used for sorting but not selected, so column i of the packet lines up with entry i of
    // the table below, and every selected column is null in row 2.
    const TDataPacket& p =
        run("SELECT S, I, B, F, D, N92, N184, D41, DT, TM, TS, C, V, M, BO FROM T ORDER BY ID");
    struct Expect {
        const char* name;
        TFieldType type;
        int32_t size;
        int32_t scale;
    };
    // Size is the declared length for CHAR and VARCHAR and 0 for the rest. Scale is the number of
    // decimals of the NUMERIC and DECIMAL columns.
    const Expect expect[] = {
        {"S", ftSmallint, 0, 0}, {"I", ftInteger, 0, 0}, {"B", ftLargeint, 0, 0},  {"F", ftFloat, 0, 0},
        {"D", ftFloat, 0, 0},    {"N92", ftBCD, 0, 2},   {"N184", ftBCD, 0, 4},    {"D41", ftBCD, 0, 1},
        {"DT", ftDate, 0, 0},    {"TM", ftTime, 0, 0},   {"TS", ftDateTime, 0, 0}, {"C", ftFixedChar, 5, 0},
        {"V", ftString, 10, 0},  {"M", ftMemo, 0, 0},    {"BO", ftBoolean, 0, 0},
    };
    ASSERT_EQ(p.FieldCount(), 15);
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(expect[i].name);
        EXPECT_EQ(p.Fields[i].Name, expect[i].name);
        EXPECT_EQ(p.Fields[i].DataType, expect[i].type);
        EXPECT_EQ(p.Fields[i].Size, expect[i].size);
        EXPECT_EQ(p.Fields[i].Scale, expect[i].scale);
        EXPECT_TRUE(p.Column(i).IsNull(1)) << "second row is all null";
        EXPECT_FALSE(p.Column(i).IsNull(0));
    }
    ASSERT_EQ(p.RowCount(), 2u);
    EXPECT_EQ(p.Column(0).Int32(0), -7);
    EXPECT_EQ(p.Column(1).Int32(0), 2147483647);
    EXPECT_EQ(p.Column(2).Int64(0), -9000000000000000000LL);
    EXPECT_DOUBLE_EQ(p.Column(3).Float64(0), 1.5);
    EXPECT_DOUBLE_EQ(p.Column(4).Float64(0), 2.25);
    // Exact decimals are held as integers without the point: 1234567.89 at scale 2 is 123456789,
    // and -123.4 at scale 1 is -1234. This keeps all 18 digits of N184, which a double could not.
    EXPECT_EQ(p.Column(5).Int64(0), 123456789);
    EXPECT_EQ(p.Column(6).Int64(0), -123456789012345678LL);
    EXPECT_EQ(p.Column(7).Int64(0), -1234);
    EXPECT_EQ(p.Column(8).Int32(0), 45351); // 2024-02-29 in days since 1899-12-30
    // Milliseconds since midnight: 61725 seconds give 61725123. The stored .1239 is cut to 123,
    // not rounded to 124.
    EXPECT_EQ(p.Column(9).Int32(0), ((17 * 60 + 8) * 60 + 45) * 1000 + 123);
    // The fraction is the time of day and counts away from zero along with the negative day: day
    // -1 at a quarter of a day is -1.25, not -0.75.
    EXPECT_DOUBLE_EQ(p.Column(10).Float64(0), -1.25); // a day before day 0, 06:00
    EXPECT_EQ(p.Column(11).Text(0), "ab   ");         // CHAR keeps its blanks
    EXPECT_EQ(p.Column(12).Text(0), "a\xE7\xE3o");    // WIN1252 bytes as stored
    EXPECT_EQ(p.Column(13).Text(0), "memo \xE9 long");
    EXPECT_EQ(p.Column(14).Int32(0), 1);
}

TEST_F(AllTypes, BindsValuesOfEveryKind) {
    // The conditions are joined by AND, so a single wrongly bound value leaves no row. TM is
    // compared with > because the column holds .1239 and the parameter only milliseconds: .123
    // lies just below it, and equality would fail.
    query.SQL = "SELECT ID FROM T WHERE I = :i AND B = :b AND N92 = :n AND D = :d AND DT = :dt AND TM > :tm "
                "AND TS = :ts AND V = :v AND C = :c AND BO = :bo AND M = :m";
    // The parameters are created as ftUnknown, so the kind of each value comes from the variant
    // alone.
    auto set = [&](const char* name, const TVariant& v) {
        query.Params.CreateParam(ftUnknown, name, ptInput).SetValue(v);
    };
    set("i", TVariant(int32_t(2147483647)));
    set("b", TVariant(int64_t(-9000000000000000000LL)));
    set("n", TVariant(1234567.89));
    set("d", TVariant::OfCurrency(2.25));
    set("dt", TVariant::OfDate(45351.75)); // the time part does not take part for a DATE
    set("tm", TVariant::OfDate(EncodeTime(17, 8, 45, 123)));
    set("ts", TVariant::OfDate(-1.25));
    set("v", TVariant(AnsiString("a\xE7\xE3o")));
    set("c", TVariant(AnsiString("ab")));
    set("bo", TVariant(true));
    set("m", TVariant(AnsiString("memo \xE9 long")));
    query.Open();
    ASSERT_EQ(query.Packet()->RowCount(), 1u);
    EXPECT_EQ(query.Packet()->Column(0).Int32(0), 1);
}

TEST_F(AllTypes, RepeatedNamesTakeTheFirstValueAndNullBindsNull) {
    // The quoted ':X' is plain text and must not be taken for a parameter. If 2 were bound in both
    // places, row 1 would not match and row 2 would drop out on its null V, leaving no rows.
    query.SQL = "SELECT ID FROM T WHERE (ID = :X OR ID = :x + 0) AND (:nothing IS NULL) AND V <> ':X'";
    query.Params.CreateParam(ftInteger, "X", ptInput).SetAsInteger(1);
    query.Params.CreateParam(ftInteger, "x", ptInput).SetAsInteger(2); // not used: the first X wins
    // Never given a value, so it must reach the server as NULL and make the IS NULL condition
    // true.
    query.Params.CreateParam(ftUnknown, "nothing", ptInput);
    query.Open();
    ASSERT_EQ(query.Packet()->RowCount(), 1u);
    EXPECT_EQ(query.Packet()->Column(0).Int32(0), 1);
}

TEST_F(AllTypes, StatementErrorsAndTheirTexts) {
    database.SetConnected(true);
    EXPECT_IB_ERROR_STARTS(run("SELECT * FROM NO_SUCH_TABLE"), "Qry_Geral: Dynamic SQL Error");
    EXPECT_FALSE(query.Active());
    // The transaction started by the failed statement stays open, and the cases below run inside
    // it.
    EXPECT_TRUE(transaction.InTransaction()) << "the dataset started it; an error does not end it";

    EXPECT_IB_ERROR_STARTS(run("SELECT ID FROM T WHERE ID = :missing"),
                           "Qry_Geral: Parametro 'missing' n\xE3o encontrado");
    // A bare question mark has no name to look up in Params, so it is refused with the number of
    // parameters found.
    EXPECT_IB_ERROR_STARTS(run("SELECT ID FROM T WHERE ID = ?"),
                           "Qry_Geral: The statement has 1 parameter(s)");
    // The dataset only opens statements that return rows. The count at the end of the test
    // confirms that this one was refused before it changed anything.
    EXPECT_IB_ERROR_STARTS(run("UPDATE T SET I = 0"), "Qry_Geral: The statement returns no rows");
    // The statement itself is valid; the conversion of 'x' fails only when it is carried out, and
    // that error must carry the component name too.
    EXPECT_IB_ERROR_STARTS(run("SELECT 1 FROM RDB$DATABASE WHERE 1 = CAST('x' AS INTEGER)"), "Qry_Geral: ");
    query.SQL = "SELECT ID FROM T WHERE I = :i";
    // The text is bound to an integer column, so the conversion fails. The lines of Firebird's
    // message are joined by line breaks, each after the first starting with a dash.
    query.Params.CreateParam(ftString, "i", ptInput).SetAsString("not a number");
    EXPECT_IB_ERROR_STARTS(query.Open(),
                           "Qry_Geral: Dynamic SQL Error\n-SQL error code = -303\n-conversion error");
    EXPECT_EQ(run("SELECT COUNT(*) FROM T WHERE I <> 0").Column(0).Int64(0), 1) << "UPDATE did not run";
}

TEST_F(Connected, ConnectsAndStartsWhatItNeeds) {
    // A missing transaction is an error, whereas a closed connection or a transaction not yet
    // started is not: with the transaction assigned, opening the query takes care of both.
    query.Transaction = nullptr;
    EXPECT_IB_ERROR_STARTS(run("SELECT 1 FROM RDB$DATABASE"), "Qry_Geral: Transaction not assigned");
    query.Transaction = &transaction;
    const TDataPacket& p = run("SELECT 1 AS ONE, 2 AS one, NULL AS NOTHING FROM RDB$DATABASE");
    EXPECT_TRUE(database.Connected());
    EXPECT_TRUE(transaction.InTransaction());
    ASSERT_EQ(p.FieldCount(), 3);
    // Unquoted names are folded to upper case, so ONE and one collide, and the second gets a
    // suffix.
    EXPECT_EQ(p.Fields[1].Name, "ONE_1"); // one field per name
    EXPECT_TRUE(p.Column(2).IsNull(0));
    query.Close();
    EXPECT_FALSE(query.Active());
}

TEST_F(Connected, ReadsManyRowsAndLongTexts) {
    db.exec({"CREATE TABLE R (ID INTEGER, V VARCHAR(500), M BLOB SUB_TYPE TEXT)"});
    // The loop runs inside the server, so one statement inserts all 2,000 rows. V is as long as
    // the row number modulo 500, so its lengths run from empty to 499, while each M holds 20,000
    // characters.
    db.exec(
        {"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 2000) DO BEGIN "
         "INSERT INTO R VALUES (:I, LPAD('', MOD(:I, 500), 'x'), LPAD('', 20000, 'y')); I = I + 1; END END"});
    const TDataPacket& p = run("SELECT ID, V, M FROM R ORDER BY ID");
    ASSERT_EQ(p.RowCount(), 2000u);
    // Samples rows 0, 397, 794, 1191, 1588 and 1985, whose V lengths are 0, 397, 294, 191, 88 and
    // 485. A text taken from a neighbouring row would show up as a wrong length.
    for (uint32_t r = 0; r < 2000; r += 397) {
        EXPECT_EQ(p.Column(0).Int32(r), static_cast<int32_t>(r));
        EXPECT_EQ(p.Column(1).Text(r).size(), r % 500);
        EXPECT_EQ(p.Column(2).Text(r).size(), 20000u);
    }
}

} // namespace
