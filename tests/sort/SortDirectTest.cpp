// SortQuery and the title click in direct mode, on embedded databases with the host's tables: the
// statement's ORDER BY clause is replaced or appended, the statement runs again with the same
// parameter values, and errors end in the information box.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SortFixture.h"
#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/DateTime.h"
#include "platform/ui/MessageBox.h"
#include "support/firebird/NumberedMovement.h"
#include "support/firebird/TempDatabase.h"
#include "viewer/query/MovementStatements.h"
#include "viewer/query/SortQuery.h"

namespace {

// What the statement becomes before its new clause: upper case, up to the date condition.
const char* kMovementHead =
    "SELECT DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL,         OPERACAO, ENDERECO, PROCESSO, "
    "USUARIO FROM MOV_PRODUTOS   WHERE (CODIGO = :XCODIGO) AND (DATA BETWEEN :XDATA1 AND :XDATA2)";

// Bound by reference, so the tests compare against the fixture's one constant and not against a
// copy.
const AnsiString& kPrefix = tvtest::kSortErrorPrefix;

// All rows share the operation ENT, and the number after the quantity is ten times the id, 30 for
// movement 3. The tests therefore tell rows apart by quantity, user, address, date and time.
demodb::Movement movement(int id, int codigo, demodb::CivilDate d, demodb::ClockTime t, int qty,
                          const char* usuario, const char* endereco) {
    return tvtest::NumberedMovement(id, codigo, d, t, qty, 10 * id, "ENT", usuario, endereco);
}

// The database the components read, in a base of its own so that it outlives them.
struct SortDatabase {
    // Movements 1, 2 and 3 are the ones that consultar selects. By date they run 2, 1, 3 (15, 16
    // and 20 January), by time 1, 2, 3 (7:45, 8:30, 12:00) and by address 2, 3, 1, so these orders
    // can be told from one another and from the order of the ids.
    tvtest::TempDatabase db{{{1, "Caf\xE9", "", "Gr\xE3o", 1}, {2, "Ch\xE1", "", "Folha", 2}},
                            {movement(1, 1, {2024, 1, 16}, {7, 45, 0}, 5, "maria", "10.0.0.3"),
                             movement(2, 1, {2024, 1, 15}, {8, 30, 0}, -2, "JOAO", "10.0.0.1"),
                             movement(3, 1, {2024, 1, 20}, {12, 0, 0}, 12, "ANA", "10.0.0.2"),
                             movement(4, 2, {2024, 1, 16}, {10, 0, 0}, 100, "ZECA", "10.0.0.9"),
                             movement(5, 1, {2024, 1, 10}, {7, 0, 0}, 7, "bia", "10.0.0.5"),
                             movement(6, 1, {2024, 2, 1}, {0, 0, 0}, 50, "Jose", "10.0.0.4")}};
};

// Bases are built from left to right and destroyed in reverse. The database file thus exists
// before the constructor body asks for its name, and is still there when the query, the
// transaction and the connection are destroyed.
class DirectSort : public ::testing::Test, protected SortDatabase, protected tvtest::SortComponents {
protected:
    DirectSort() {
        setenv("OKV_INI", "/nonexistent/OKV.ini", 1); // no settings file: direct mode
        // Only the name and the user are set here; nothing is opened until a test calls consultar.
        database.DatabaseName = db.embeddedName();
        database.Params.Add("user_name=SYSDBA");
    }
    ~DirectSort() override { unsetenv("OKV_INI"); }

    // What Consultar does with the movement list: product 1 from 15 to 20 January 2024, which
    // leaves out the movements of product 2 and those of 10 January and 1 February.
    void consultar(const char* statement = kMovementStatement) {
        // Switching off and on starts a fresh transaction even when a failed sort has left the old
        // one active.
        transaction.SetActive(false);
        transaction.SetActive(true);
        query.Close();
        query.SQL().Clear();
        query.SQL().SetText(statement);
        // Parameters come from the markers in the statement, so the text has to be set before they
        // can be looked up by name.
        query.ParamByName("xCodigo").SetAsInteger(1);
        query.ParamByName("xData1").SetAsDateTime(EncodeDate(2024, 1, 15));
        query.ParamByName("xData2").SetAsDateTime(EncodeDate(2024, 1, 20));
        query.Execute();
        query.First();
        // Leaves the last row current, so that a later check for the first row shows that the sort
        // moved there.
        query.Last();
    }
};

// Sorts twice in succession, so the second sort has to replace a clause that SortQuery wrote
// itself, and then runs the list afresh.
TEST_F(DirectSort, TheClauseIsReplacedAndTheParametersKeepTheirValues) {
    consultar();
    ASSERT_EQ(column("USUARIO"), (std::vector<AnsiString>{"JOAO", "maria", "ANA"}));
    // Reading the column made the first row current; moving away again gives the RecNo check below
    // its meaning.
    query.Last();

    SortQuery(query, "3");
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementHead) + " ORDER BY 3\r\n");
    ASSERT_EQ(query.Params.Count(), 3);
    // Upper-casing the statement renames its markers too, xCodigo becoming XCODIGO, so the old
    // values have to reach the new parameters by position and not by name.
    EXPECT_EQ(query.Params[0].Name, "XCODIGO");
    EXPECT_EQ(query.Params[1].Name, "XDATA1");
    EXPECT_EQ(query.Params[2].Name, "XDATA2");
    EXPECT_EQ(query.Params[0].Value().AsInteger(), 1);
    EXPECT_DOUBLE_EQ(query.Params[2].Value().AsDateTime(), EncodeDate(2024, 1, 20));
    ASSERT_TRUE(query.Active());
    EXPECT_EQ(query.RecNo(), 1) << "the first row of the new order is current";
    // The quantities rise with the dates, -2 on the 15th, 5 on the 16th and 12 on the 20th, so the
    // rows keep their places here; the descending sort below turns them round.
    EXPECT_EQ(column("QUANTIDADE"), (std::vector<AnsiString>{"-2", "5", "12"}))
        << "the same product and dates, in the new order";
    EXPECT_FALSE(transaction.Active()) << "restarted, then committed by Execute";

    // The head is already in upper case and comes out unchanged; only the clause after it differs.
    SortQuery(query, "3 Desc");
    EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementHead) + " ORDER BY 3 Desc\r\n");
    EXPECT_EQ(column("QUANTIDADE"), (std::vector<AnsiString>{"12", "5", "-2"}));

    // Consultar brings back the statement and its order of date and time.
    consultar();
    EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementStatement) + "\r\n");
    EXPECT_EQ(column("USUARIO"), (std::vector<AnsiString>{"JOAO", "maria", "ANA"}));
    EXPECT_TRUE(boxes().empty());
}

// With no clause to cut off, the text before the new one is left alone: neither the statement nor
// its parameter names change case.
TEST_F(DirectSort, AStatementWithoutOrderByGetsTheClauseAppendedInItsOwnCase) {
    const char* statement = "select QUANTIDADE, USUARIO from MOV_PRODUTOS\r\n"
                            "where (Codigo = :xCodigo) and (Data between :xData1 and :xData2)";
    consultar(statement);
    SortQuery(query, "2 Desc");
    EXPECT_TRUE(boxes().empty());
    // The appended clause becomes a third line after the statement's own two, and Text ends each
    // line with CR LF.
    EXPECT_EQ(query.SQL().Text(), AnsiString(statement) + "\r\n ORDER BY 2 Desc\r\n");
    EXPECT_EQ(query.Params[0].Name, "xCodigo");
    EXPECT_EQ(column("USUARIO"), (std::vector<AnsiString>{"maria", "JOAO", "ANA"}));
}

// The search for the clause ignores case, but cutting there upper-cases the whole head, whatever
// case it was written in.
TEST_F(DirectSort, ALowerCaseOrderByIsFoundAndEverythingBeforeItUpperCased) {
    const char* statement =
        "select quantidade, usuario, endereco from mov_produtos where (codigo = :xCodigo) "
        "and (data between :xData1 and :xData2)\r\n  order by usuario";
    consultar(statement);
    ASSERT_EQ(column("USUARIO"), (std::vector<AnsiString>{"ANA", "JOAO", "maria"}));
    SortQuery(query, "3");
    EXPECT_TRUE(boxes().empty());
    // The line break and the two spaces of indent before the old clause are gone: one space now
    // separates the closing bracket from ORDER BY.
    EXPECT_EQ(query.SQL().Text(),
              "SELECT QUANTIDADE, USUARIO, ENDERECO FROM MOV_PRODUTOS WHERE (CODIGO = :XCODIGO) "
              "AND (DATA BETWEEN :XDATA1 AND :XDATA2) ORDER BY 3\r\n");
    EXPECT_EQ(column("ENDERECO"), (std::vector<AnsiString>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));

    // Two spaces between the words are no ORDER BY: the clause is appended to the whole text.
    consultar("select quantidade from mov_produtos where codigo = :xCodigo and data between :xData1 and "
              ":xData2 order  by 1");
    // To the database the doubled space is still an ordering, so the statement now carries two of
    // them and is rejected when it is opened.
    SortQuery(query, "1");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(query.SQL().Text(), "select quantidade from mov_produtos where codigo = :xCodigo and data "
                                  "between :xData1 and :xData2 order  by 1\r\n ORDER BY 1\r\n");
    EXPECT_FALSE(query.Active());
}

// A field's number is its position in the statement's result, whatever its grid column.
TEST_F(DirectSort, ATitleClickSendsTheFieldsNumberInTheResult) {
    // The list follows the order of the titles. USUARIO stands seventh in it but is sent as 9,
    // because the statement selects it after ENDERECO and PROCESSO.
    const struct {
        const char* title;
        const char* field;
        const char* sent;
    } columns[] = {{"Data", "DATA", "1"},
                   {"Hora", "HORA", "2"},
                   {"Quantidade", "QUANTIDADE", "3"},
                   {"Est. Anterior", "ESTOQUE_ANTERIOR", "4"},
                   {"Est. Atual", "ESTOQUE_ATUAL", "5"},
                   {"Opera\xE7\xE3o", "OPERACAO", "6"},
                   {"Usu\xE1rio", "USUARIO", "9"},
                   {"Endere\xE7o IP", "ENDERECO", "7"},
                   {"Processo", "PROCESSO", "8"}};
    consultar();
    for (const auto& c : columns) {
        SCOPED_TRACE(c.title);
        // Starts empty for each title, so every click counts as the first on its field and sorts
        // ascending, without Desc.
        AnsiString last;
        SortByTitleClick(query, query.FieldByName(c.field), last);
        EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementHead) + " ORDER BY " + c.sent + "\r\n");
        EXPECT_EQ(last, c.field);
        // Three rows again: the product and the dates have survived every rerun, each sort working
        // on the text left by the one before.
        EXPECT_EQ(query.RecordCount(), 3);
    }
    EXPECT_TRUE(boxes().empty());
}

TEST_F(DirectSort, TitleClicksFollowTheLastSortedField) {
    // A click on the field held in last sorts descending and empties last; any other click sorts
    // ascending and stores its field. That is why the third click on QUANTIDADE is ascending
    // again, and why DATA after HORA starts over.
    const struct {
        const char* field;
        const char* clause;
        const char* lastAfter;
        const char* firstUser;
    } clicks[] = {
        {"QUANTIDADE", " ORDER BY 3", "QUANTIDADE", "JOAO"},
        {"QUANTIDADE", " ORDER BY 3 Desc", "", "ANA"},
        {"QUANTIDADE", " ORDER BY 3", "QUANTIDADE", "JOAO"},
        {"DATA", " ORDER BY 1", "DATA", "JOAO"},
        {"HORA", " ORDER BY 2", "HORA", "maria"},
        {"DATA", " ORDER BY 1", "DATA", "JOAO"},
    };
    consultar();
    AnsiString last;
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.clause);
        // Each sort opens the query anew: the field is looked up for every click, as the grid does.
        SortByTitleClick(query, query.FieldByName(c.field), last);
        EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementHead) + c.clause + "\r\n");
        EXPECT_EQ(last, c.lastAfter);
        // Reads the current row, which is the first after a sort: JOAO has the lowest quantity,
        // -2, ANA the highest, 12, and maria the earliest time, 7:45.
        EXPECT_EQ(query.FieldByName("USUARIO").AsString(), c.firstUser);
    }
    EXPECT_TRUE(boxes().empty());

    // A Consultar does not forget the field: the next click on it sorts descending.
    consultar();
    // The last click in the table left DATA in last, so this one counts as the second on that
    // field although the statement has been set anew in between.
    SortByTitleClick(query, query.FieldByName("DATA"), last);
    EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementHead) + " ORDER BY 1 Desc\r\n");
    EXPECT_EQ(last, "");
}

TEST_F(DirectSort, ABadColumnNumberLeavesTheQueryClosedUntilTheNextConsultar) {
    consultar();
    // The statement selects nine columns, so there is no position 12. The number goes into the
    // clause as it is, and the error comes from the database.
    SortQuery(query, "12");
    ASSERT_EQ(boxes().size(), 1u);
    // A result of 0 from rfind with start 0 means that the text begins with the prefix.
    EXPECT_EQ(boxes()[0].rfind(kPrefix + "Qry_Consulta: ", 0), 0u) << boxes()[0];
    EXPECT_NE(boxes()[0].find("Invalid column position"), std::string::npos) << boxes()[0];
    EXPECT_FALSE(query.Active()) << "the grid shows no rows";
    // The text was replaced before the query was opened, and the failure does not bring the old
    // one back.
    EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementHead) + " ORDER BY 12\r\n");
    EXPECT_TRUE(transaction.Active()) << "no commit; the next Active false rolls it back";

    // Starts by switching the transaction off, which ends the one the failed sort left active, and
    // sets the full statement again.
    consultar();
    EXPECT_TRUE(query.Active());
    EXPECT_EQ(query.RecordCount(), 3);
    EXPECT_FALSE(transaction.Active());
}

// The field is remembered whether or not the sort succeeds.
TEST_F(DirectSort, AFailedClickStillUpdatesTheLastSortedField) {
    // ROWS before the appended clause makes a statement that the database rejects.
    consultar("SELECT DATA, HORA, QUANTIDADE FROM MOV_PRODUTOS WHERE CODIGO = :xCodigo AND DATA BETWEEN "
              ":xData1 AND :xData2 ROWS 2");
    // A different field, so the click sorts ascending and the change of last can be seen.
    AnsiString last = "HORA";
    SortByTitleClick(query, query.FieldByName("QUANTIDADE"), last);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind(kPrefix, 0), 0u);
    EXPECT_EQ(last, "QUANTIDADE");
    EXPECT_FALSE(query.Active());
}

TEST_F(DirectSort, AMarkerInTheReplacedClauseLeavesAValueWithoutItsParameter) {
    consultar("SELECT QUANTIDADE FROM MOV_PRODUTOS WHERE (CODIGO = :xCodigo) AND (DATA BETWEEN :xData1 AND "
              ":xData2) ORDER BY CASE WHEN QUANTIDADE > :xLimite THEN 0 ELSE 1 END");
    // The fourth is xLimite, at index 3; consultar gives values to the other three only.
    ASSERT_EQ(query.Params.Count(), 4);
    // Cutting off the old clause removes the marker in it. Four values then face three parameters,
    // and putting back the value at index 3 fails with the list error.
    SortQuery(query, "1");
    EXPECT_EQ(boxes(), std::vector<AnsiString>{kPrefix + "Qry_Consulta: List index out of bounds (3)"});
    EXPECT_FALSE(query.Active());
}

// Restarting the transaction comes before the query is closed or its text changed, so a failure
// there leaves both as they were.
TEST_F(DirectSort, ATransactionThatCannotRestartShowsTheBox) {
    consultar();
    // With the connection closed, the restart has to open the database again, now under a name
    // that does not exist.
    database.SetConnected(false);
    database.DatabaseName = "/nonexistent/base.fdb";
    SortQuery(query, "3");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind(kPrefix, 0), 0u);
    EXPECT_TRUE(query.Active()) << "nothing after the failed step was done";
    EXPECT_EQ(query.SQL().Text(), AnsiString(kMovementStatement) + "\r\n");
}

} // namespace
