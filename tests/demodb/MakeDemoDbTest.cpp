// tv-makedemodb: the demo database's contents (counts, stock chains, the special products), the
// same rows for the same arguments, the benchmark database of one product, and bad arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/wait.h>

#include "demodb/FbDatabase.h"
#include "support/common/TempDir.h"

namespace {

// The status stays -1 when the tool could not be started through the pipe or did not exit
// normally, so it matches none of the expected codes.
struct ToolRun {
    int status = -1;
    std::string output;
};

// Runs the tool with the arguments (already quoted for the shell), output and errors together.
ToolRun makeDemoDb(const std::string& args) {
    ToolRun run;
    const std::string command = std::string("'") + TV_MAKEDEMODB + "' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buf[512];
    // Reads until the tool closes its output, so it cannot block on a full pipe. A line longer
    // than the buffer arrives in pieces and is joined again.
    while (std::fgets(buf, sizeof buf, pipe))
        run.output += buf;
    // pclose returns a wait status, not the exit code, so the code has to be taken out with
    // WEXITSTATUS, and only after a normal exit.
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return run;
}

// Attaches for one query and detaches again, so no connection is left open when a test next runs
// the tool on the same file.
std::vector<demodb::TextRow> query(const std::string& path, const std::string& sql) {
    demodb::FbDatabase db = demodb::FbDatabase::attach(path);
    auto rows = db.query(sql);
    db.detach();
    return rows;
}

// Turns NULL into a number far outside the expected values, so a missing value appears as a failed
// comparison. Text that is not a number makes stoi throw.
int toInt(const std::optional<std::string>& v) {
    return v ? std::stoi(*v) : -999999;
}

// The framework builds a new fixture for each test, so each works in a directory object of its own
// and the file names cannot clash.
class MakeDemoDb : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir.file(name); }
    tvtest::TempDir dir{"tv-demodb"};
};

// Ordering by ID makes the row lists of two databases comparable position by position.
const std::string kAllMovements =
    "SELECT ID, CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, ESTOQUE_ATUAL, "
    "OPERACAO, USUARIO, ENDERECO, PROCESSO FROM MOV_PRODUTOS ORDER BY ID";

} // namespace

TEST_F(MakeDemoDb, DemoDatabaseHasTheCatalogueAndContinuousStockChains) {
    const ToolRun run = makeDemoDb("--out '" + file("demo.fdb") + "' --movements 1500 --seed 7");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("50 product(s), 1500 movement(s) from 2023-07-02 to 2025-06-30"),
              std::string::npos)
        << run.output;

    const auto products =
        query(file("demo.fdb"), "SELECT CODIGO, NOME, COR, CODIGO_REFERENCIA FROM PRODUTOS");
    ASSERT_GE(products.size(), 45u);
    // A product whose CODIGO equals its CODIGO_REFERENCIA counts as own, any other as pointing.
    // The special products with brackets or an empty colour are counted only among the own ones. A
    // NULL colour is not equal to "", so it would not count as empty.
    int own = 0, pointing = 0, brackets = 0, emptyColour = 0;
    for (const auto& p : products) {
        (p[0] == p[3] ? own : pointing)++;
        if (p[1]->find('[') != std::string::npos && p[1]->find(']') != std::string::npos && p[0] == p[3])
            ++brackets;
        if (p[2] == "" && p[0] == p[3]) ++emptyColour;
    }
    EXPECT_GT(own, pointing);
    EXPECT_GT(pointing, 0);
    EXPECT_EQ(brackets, 1);
    EXPECT_EQ(emptyColour, 1);
    // Portuguese names in Windows-1252: "ALGODÃO" holds the byte C3.
    EXPECT_EQ(query(file("demo.fdb"), "SELECT COUNT(*) FROM PRODUTOS WHERE NOME LIKE '%ALGOD\xC3O%'")[0][0],
              "3");

    // Sorted by product and then by time, so the loop meets each product's movements as one
    // unbroken chain, and two movements with the same key would be neighbours.
    const auto rows = query(file("demo.fdb"), "SELECT CODIGO, DATA, HORA, QUANTIDADE, ESTOQUE_ANTERIOR, "
                                              "ESTOQUE_ATUAL, OPERACAO, CHAR_LENGTH(PROCESSO), ENDERECO "
                                              "FROM MOV_PRODUTOS ORDER BY CODIGO, DATA, HORA");
    ASSERT_EQ(rows.size(), 1500u);
    std::map<int, int> lastStock;
    int negative = 0, positive = 0, longest = 0;
    std::string previousKey;
    for (const auto& r : rows) {
        const int code = toInt(r[0]);
        const std::string key = *r[0] + " " + *r[1] + " " + *r[2];
        EXPECT_NE(key, previousKey) << "two movements of one product at the same time";
        previousKey = key;
        // Dates arrive as year-month-day text, so comparing the strings compares the dates.
        EXPECT_GE(*r[1], "2023-07-02");
        EXPECT_LE(*r[1], "2025-06-30");
        // QUANTIDADE carries its sign: a stock of 10 with a quantity of -3 must end at 7.
        EXPECT_EQ(toInt(r[5]), toInt(r[4]) + toInt(r[3])) << key;
        // Each movement must start at the stock where the product's previous one ended. The first
        // movement of a product has nothing to compare with.
        if (auto it = lastStock.find(code); it != lastStock.end()) {
            EXPECT_EQ(toInt(r[4]), it->second) << key;
        }
        lastStock[code] = toInt(r[5]);
        (toInt(r[3]) < 0 ? negative : positive)++;
        longest = std::max(longest, toInt(r[7]));
        EXPECT_TRUE(r[6] == "VEN" || r[6] == "CMP" || r[6] == "DEV" || r[6] == "AJU" || r[6] == "TRF")
            << *r[6];
        EXPECT_EQ(std::count(r[8]->begin(), r[8]->end(), '.'), 3) << *r[8];
    }
    EXPECT_GT(negative, 0);
    EXPECT_GT(positive, 0);
    EXPECT_LE(longest, 500);
    EXPECT_GT(longest, 200);
    // RDB$INDICES is Firebird's system table of indexes; a count of 1 shows that the tool created
    // this one.
    EXPECT_EQ(query(file("demo.fdb"), "SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = "
                                      "'MOV_PRODUTOS_CODIGO_DATA'")[0][0],
              "1");
}

TEST_F(MakeDemoDb, SameArgumentsGiveTheSameRows) {
    ASSERT_EQ(makeDemoDb("--out '" + file("a.fdb") + "' --movements 300 --seed 3").status, 0);
    ASSERT_EQ(makeDemoDb("--out '" + file("b.fdb") + "' --movements 300 --seed 3").status, 0);
    // Only the seed differs, so unequal rows below show that the seed matters, and the equality of
    // the first two databases is not due to fixed contents.
    ASSERT_EQ(makeDemoDb("--out '" + file("c.fdb") + "' --movements 300 --seed 4").status, 0);
    const auto a = query(file("a.fdb"), kAllMovements);
    EXPECT_EQ(a.size(), 300u);
    EXPECT_EQ(a, query(file("b.fdb"), kAllMovements));
    EXPECT_NE(a, query(file("c.fdb"), kAllMovements));
}

TEST_F(MakeDemoDb, SingleProductHoldsEveryMovement) {
    const ToolRun run = makeDemoDb("--out '" + file("bench.fdb") + "' --single-product 42 --rows 2000");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto products = query(file("bench.fdb"), "SELECT CODIGO, CODIGO_REFERENCIA FROM PRODUTOS");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0][0], "42");
    EXPECT_EQ(products[0][1], "42");
    const auto counts =
        query(file("bench.fdb"), "SELECT COUNT(*), MIN(CODIGO), MAX(CODIGO) FROM MOV_PRODUTOS");
    // The smallest and the largest CODIGO are both 42, so all 2000 movements belong to that
    // product.
    EXPECT_EQ(counts[0], (demodb::TextRow{"2000", "42", "42"}));
}

// Exit status 2 reports arguments that cannot be used, status 1 a failure while working, such as a
// directory that does not exist or a file already there.
TEST_F(MakeDemoDb, BadArgumentsAndAnExistingFileAreRefused) {
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    const std::string out = "--out '" + file("x.fdb") + "' ";
    const Case cases[] = {
        {"", 2, "--out FILE is required"},
        {out + "--movements abc", 2, "--movements wants a whole number"},
        {out + "--movements -5", 2, "--movements wants a whole number"},
        {out + "--single-product 7", 2, "--single-product wants --rows"},
        {out + "--rows 10", 2, "--rows goes with --single-product"},
        {out + "--end-date 2025-02-30", 2, "no such date"},
        {out + "--bogus", 2, "unknown argument '--bogus'"},
        {"--out /nonexistent/dir/x.fdb --movements 1", 1, "creating /nonexistent/dir/x.fdb"},
    };
    for (const Case& c : cases) {
        const ToolRun run = makeDemoDb(c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
    }
    // None of the refused runs naming this file may have created it; the first valid run below
    // also needs it absent, as it goes without --force.
    EXPECT_FALSE(std::filesystem::exists(file("x.fdb")));

    ASSERT_EQ(makeDemoDb(out + "--movements 10").status, 0);
    const ToolRun again = makeDemoDb(out + "--movements 20");
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("use --force"), std::string::npos) << again.output;
    // The refused second run leaves the 10 rows alone. With --force the database is replaced, not
    // extended, so the count becomes 20 and not 30.
    EXPECT_EQ(query(file("x.fdb"), "SELECT COUNT(*) FROM MOV_PRODUTOS")[0][0], "10");
    ASSERT_EQ(makeDemoDb(out + "--movements 20 --force").status, 0);
    EXPECT_EQ(query(file("x.fdb"), "SELECT COUNT(*) FROM MOV_PRODUTOS")[0][0], "20");
}
