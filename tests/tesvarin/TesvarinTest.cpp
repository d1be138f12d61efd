// The command line tesvarin as a script runs it: outputs on a small database (csv bytes, json
// parsed, xlsx read back, pdf through pdftotext), every exit code, and the same results in
// direct mode and in web-server mode through the reference server, and the same files from a
// quiet cron job under Brazilian Portuguese.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "stockcard/MovementFixture.h"
#include "support/firebird/TempDatabase.h"
#include "support/firebird/TestServer.h"
#include "support/webserver/WebServerProcess.h"

namespace fs = std::filesystem;

namespace {

struct TResult {
    // Stays -1 when the command did not exit normally, which no expected exit code matches.
    int Exit = -1;
    std::string Out, Err;
};

std::string Slurp(const fs::path& p) {
    return stockcard_test::ReadFile(p.string());
}

// Makes one shell word of the text. Nothing is special inside single quotes except the quote
// itself, so each one closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

demodb::Movement Mov(int id, int codigo, demodb::CivilDate d, demodb::ClockTime t, int q, int before,
                     int after, const char* op, const char* user, const char* processo) {
    return {id, codigo, d, t, q, before, after, op, user, "10.0.0.1", processo};
}

// 1001 "Café" holds a chain break, an arithmetic break and a NULL quantity; 1002 holds together;
// 1003 takes 1001 as its reference (not found) and has an arithmetic break of its own.
std::unique_ptr<tvtest::TempDatabase> MakeDatabase() {
    // The text is written in single-byte Latin-1, where \xE9 is the accented e. The expected
    // outputs below hold the same letter as the two UTF-8 bytes \xC3\xA9, so the tests cover the
    // conversion too.
    const std::vector<demodb::Product> products = {
        {1001, "Caf\xE9", "Preto", "Gr\xE3o", 1001},
        {1002, "Ch\xE1", "", "Folha", 1002},
        {1003, "Derivado", "Azul", "Gr\xE3o", 1001},
    };
    // The breaks in numbers: movement 2 leaves 7 but movement 3 starts from 8, which breaks the
    // chain. Movement 4 has quantity 2 but goes from 13 to 16, a change of 3. Movement 8 has
    // quantity 1 but goes from 5 to 1, a change of 4. Changing a number here changes the audit
    // totals and the CSV rows expected further down.
    const std::vector<demodb::Movement> movements = {
        Mov(1, 1001, {2024, 3, 1}, {8, 0, 0}, 10, 0, 10, "ENT", "ana", "Compra 1, lote \"A\""),
        Mov(2, 1001, {2024, 3, 10}, {9, 30, 0}, -3, 10, 7, "SAI", "jo\xE3o", "Venda"),
        Mov(3, 1001, {2024, 3, 10}, {14, 0, 0}, 5, 8, 13, "ENT", "ana", "Ajuste"),
        Mov(4, 1001, {2024, 3, 31}, {17, 45, 0}, 2, 13, 16, "ENT", "ana", "Ajuste"),
        Mov(5, 1001, {2024, 4, 2}, {10, 0, 0}, 1, 16, 17, "AJU", "ana", ""),
        Mov(6, 1002, {2024, 3, 15}, {12, 0, 0}, 4, 0, 4, "ENT", "ana", ""),
        Mov(7, 1002, {2024, 3, 16}, {12, 0, 0}, -1, 4, 3, "SAI", "ana", ""),
        Mov(8, 1003, {2024, 3, 10}, {11, 0, 0}, 1, 5, 1, "SAI", "ana", ""),
    };
    auto db = std::make_unique<tvtest::TempDatabase>(products, movements);
    // Mov() takes the quantity as an int and cannot express NULL, so the row is stored with 1 and
    // changed afterwards.
    tvtest::ExecSql(db->path(), "SYSDBA", "", "UPDATE MOV_PRODUTOS SET QUANTIDADE = NULL WHERE ID = 5");
    return db;
}

const std::string kHeader =
    "DATA,HORA,QUANTIDADE,ESTOQUE_ANTERIOR,ESTOQUE_ATUAL,OPERACAO,USUARIO,ENDERECO,PROCESSO\n";
// The last field holds a comma and quotes, so it is expected in quotes with each inner quote
// doubled. It is the one row that exercises this rule.
const std::string kRow1 = "2024-03-01,08:00:00,10,0,10,ENT,ana,10.0.0.1,\"Compra 1, lote \"\"A\"\"\"\n";
const std::string kRow2 = "2024-03-10,09:30:00,-3,10,7,SAI,jo\xC3\xA3o,10.0.0.1,Venda\n";
const std::string kRow3 = "2024-03-10,14:00:00,5,8,13,ENT,ana,10.0.0.1,Ajuste\n";
const std::string kRow4 = "2024-03-31,17:45:00,2,13,16,ENT,ana,10.0.0.1,Ajuste\n";
// The NULL quantity appears as nothing between two commas, not as 0, and the empty last field
// leaves a trailing comma.
const std::string kRow5 = "2024-04-02,10:00:00,,16,17,AJU,ana,10.0.0.1,\n";

// The database, a folder for outputs, and a settings file that chooses the mode.
class Tesvarin : public ::testing::Test {
protected:
    // Built once for the whole suite, since the tests only read it. The raw pointer owns it from
    // here until TearDownTestSuite() deletes it.
    static void SetUpTestSuite() { Db = MakeDatabase().release(); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override {
        // The process id and the test name keep programs and tests that run at the same time out
        // of each other's folders. A folder left by an earlier process with the same id is removed
        // first.
        Dir = fs::temp_directory_path() / ("tv-cli-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Ini = (Dir / "OKV.ini").string(); // missing: direct mode
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Takes effect from the next Run(), because each run is a new process that gets this settings
    // path in its environment.
    void UseWebServer(const std::string& url) {
        std::ofstream(Ini) << "[General]\nWebServerActive=1\nURLBase=" << url << "\n";
    }

    // tesvarin (or another copy of it) with the arguments (each quoted), the database first.
    TResult Run(const std::string& args, bool database = true, const std::string& env = "",
                const std::string& exe = TV_TESVARIN_EXE) const {
        const fs::path out = Dir / "stdout", err = Dir / "stderr";
        const std::string cmd = Env + " OKV_INI=" + Quote(Ini) + " " + env + " " + Quote(exe) + " " + args +
                                (database ? " --database " + Quote(Db->path()) : "") + " >" +
                                Quote(out.string()) + " 2>" + Quote(err.string());
        const int status = std::system(cmd.c_str());
        TResult r;
        r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = Slurp(out);
        r.Err = Slurp(err);
        return r;
    }
    static std::string Python(const std::string& script, const std::string& input) {
        return stockcard_test::CommandOutput("/usr/bin/python3 -c " + Quote(script) + " " + Quote(input));
    }

    static tvtest::TempDatabase* Db;
    fs::path Dir;
    std::string Ini;
    // What runs the program: the test's environment without a password, unless a test says.
    std::string Env = "env -u TV_DB_PASSWORD";
};
tvtest::TempDatabase* Tesvarin::Db = nullptr;

TEST_F(Tesvarin, CsvBytesPeriodsSortsAndDelimiters) {
    // Both ends of a period are included: from 03-10 to 03-31 keeps rows 2, 3 and 4. A sort names
    // a column by its position, counted from 1. Column 3 is the quantity, so descending gives 10,
    // 5, 2, -3 and then the NULL, which are rows 1, 3, 4, 2, 5. Column 5 is the stock afterwards:
    // 17, 16, 13, 10, 7 are rows 5, 4, 3, 1, 2. A period with no movements still gives the header.
    struct Case {
        const char* args;
        std::string out;
    } cases[] = {
        {"export --product 1001", kHeader + kRow1 + kRow2 + kRow3 + kRow4 + kRow5},
        {"export --product 1001 --from 2024-03-10 --to 2024-03-31 --output -",
         kHeader + kRow2 + kRow3 + kRow4},
        {"export --product 1001 --to 2024-03-09", kHeader + kRow1},
        {"export --product 1001 --from 2024-04-01", kHeader + kRow5},
        {"export --product 1001 --from 2024-05-01", kHeader},
        {"export --product 1001 --sort '3 Desc'", kHeader + kRow1 + kRow3 + kRow4 + kRow2 + kRow5},
        {"export --product 1001 --sort '5 desc'", kHeader + kRow5 + kRow4 + kRow3 + kRow1 + kRow2},
        {"export --product 1001 --format csv --delimiter ';' --to 2024-03-01",
         "DATA;HORA;QUANTIDADE;ESTOQUE_ANTERIOR;ESTOQUE_ATUAL;OPERACAO;USUARIO;ENDERECO;PROCESSO\n"
         "2024-03-01;08:00:00;10;0;10;ENT;ana;10.0.0.1;\"Compra 1, lote \"\"A\"\"\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const TResult r = Run(c.args);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Out, c.out);
        EXPECT_EQ(r.Err, ""); // no progress line when standard error is no terminal
    }
    // Into a file, which is all that is left in the folder beside the settings.
    const TResult r = Run("export --product 1001 --output " + Quote((Dir / "m.csv").string()));
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(Slurp(Dir / "m.csv"), kHeader + kRow1 + kRow2 + kRow3 + kRow4 + kRow5);
}

// Every delimiter a field can hold (digits, '-' and ':' of dates and numbers, letters and
// punctuation of the texts) reads back to the same nine fields through Python's csv module;
// one that cannot work is refused.
TEST_F(Tesvarin, DelimitersReadBackByPythonsCsv) {
    const std::string reader = "import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8'),"
                               "delimiter=sys.argv[2]))\n"
                               "print(repr(rows))\n";
    auto readBack = [&](const fs::path& file, const std::string& delimiter) {
        return stockcard_test::CommandOutput("/usr/bin/python3 -c " + Quote(reader) + " " +
                                             Quote(file.string()) + " " + Quote(delimiter));
    };
    ASSERT_EQ(Run("export --product 1001 --output " + Quote((Dir / "comma.csv").string())).Exit, 0);
    const std::string expected = readBack(Dir / "comma.csv", ",");
    ASSERT_NE(expected.find("Compra 1, lote"), std::string::npos) << expected;
    for (const std::string d : {";", "\t", "-", ":", "0", "1", "3", " ", "|", "a", ".", "/", "'", "\\"}) {
        SCOPED_TRACE("delimiter " + d);
        const fs::path out = Dir / "d.csv";
        const TResult r =
            Run("export --product 1001 --delimiter " + Quote(d) + " --output " + Quote(out.string()));
        ASSERT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(readBack(out, d), expected) << Slurp(out);
    }
    for (const std::string d : {"\"", "\r", "\n", ";;", "", "\xC3\xA9"}) {
        SCOPED_TRACE("delimiter " + d);
        const TResult r = Run("export --product 1001 --delimiter " + Quote(d));
        EXPECT_EQ(r.Exit, 2);
        EXPECT_NE(r.Err.find("--delimiter"), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");
    }
}

TEST_F(Tesvarin, JsonXlsxAndPdf) {
    TResult r = Run("export --product 1001 --format json --from 2024-03-10 --to 2024-03-10");
    ASSERT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(Python("import json,sys; d=json.loads(sys.argv[1]); print(d['product'], d['from'], d['to'], "
                     "len(d['rows'])); print(d['rows'][0])",
                     r.Out),
              "{'CODIGO': 1001, 'NOME': 'Caf\xC3\xA9', 'COR': 'Preto', 'TIPO': 'Gr\xC3\xA3o'} 2024-03-10 "
              "2024-03-10 2\n"
              "{'DATA': '2024-03-10', 'HORA': '09:30:00', 'QUANTIDADE': -3, 'ESTOQUE_ANTERIOR': 10, "
              "'ESTOQUE_ATUAL': 7, 'OPERACAO': 'SAI', 'USUARIO': 'jo\xC3\xA3o', 'ENDERECO': '10.0.0.1', "
              "'PROCESSO': 'Venda'}\n");
    r = Run("export --product 1001 --format json --from 2024-04-01");
    EXPECT_EQ(Python("import json,sys; d=json.loads(sys.argv[1]); print(d['to'], d['rows'][0]['QUANTIDADE'])",
                     r.Out),
              "None None\n");

    const std::string xlsx = (Dir / "m.xlsx").string();
    r = Run("export --product 1001 --format xlsx --output " + Quote(xlsx));
    ASSERT_EQ(r.Exit, 0) << r.Err;
    const std::string read =
        Python("import runpy,sys; sys.argv=['x', sys.argv[1]]; runpy.run_path('" STOCKCARD_TEST_DIR
               "/read_xlsx.py', run_name='__main__')",
               xlsx);
    for (const std::string& e :
         {std::string("filter:A1:I6\n"),
          std::string(
              "|datetime:2024-03-01 00:00:00|time:08:00:00|int:10|int:0|int:10|str:ENT|str:ana|str:10.0.0.1|"
              "str:Compra 1, lote \"A\"\n"),
          std::string(
              "|datetime:2024-04-02 00:00:00|time:10:00:00|-|int:16|int:17|str:AJU|str:ana|str:10.0.0.1\n"),
          std::string("|str:Produto|int:1001|str:Caf\xC3\xA9\n"), std::string("|str:Quebras|int:3\n")})
        EXPECT_NE(read.find(e), std::string::npos) << "missing " << e << " in\n" << read;

    auto pdfText = [&](const std::string& layout, const std::string& more = "") {
        const std::string pdf = (Dir / (layout + ".pdf")).string();
        const TResult done =
            Run("export --product 1001 --format pdf --layout " + layout + more + " --output " + Quote(pdf));
        EXPECT_EQ(done.Exit, 0) << done.Err;
        return stockcard_test::CommandOutput("pdftotext -layout -enc UTF-8 " + Quote(pdf) + " -");
    };
    // The movements' order, by their times: the report's is the sort's, the card's is DATA, HORA.
    auto timesInOrder = [](const std::string& text, std::vector<std::string> times) {
        std::size_t at = 0;
        for (const std::string& t : times) {
            at = text.find(t, at);
            if (at == std::string::npos) return false;
        }
        return true;
    };
    EXPECT_TRUE(timesInOrder(pdfText("movements", " --sort '3 Desc'"),
                             {"08:00:00", "14:00:00", "17:45:00", "09:30:00", "10:00:00"}));
    EXPECT_TRUE(timesInOrder(pdfText("stock-card", " --sort '3 Desc'"),
                             {"08:00:00", "09:30:00", "14:00:00", "17:45:00", "10:00:00"}));
    std::string text = pdfText("movements");
    EXPECT_NE(text.find("1001 - Caf\xC3\xA9"), std::string::npos) << text;
    EXPECT_NE(text.find("Preto - Gr\xC3\xA3o"), std::string::npos) << text;
    EXPECT_NE(text.find("jo\xC3\xA3o"), std::string::npos) << text;
    text = pdfText("stock-card");
    EXPECT_NE(text.find("Ficha de estoque"), std::string::npos) << text;
    EXPECT_NE(text.find("1001 - Caf\xC3\xA9"), std::string::npos) << text;
    EXPECT_NE(text.find("Saldo final:"), std::string::npos) << text;
    EXPECT_NE(text.find("P\xC3\xA1gina 1 de 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Compra 1, lote"), std::string::npos) << text;

    // The chart: a PNG of 1200 x 800 pixels, made with no display.
    const std::string png = (Dir / "chart.png").string();
    r = Run("chart --product 1001 --output " + Quote(png));
    ASSERT_EQ(r.Exit, 0) << r.Err;
    const std::string bytes = Slurp(png);
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1A\n");
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint8_t(bytes[at + 3]);
    };
    EXPECT_EQ(be32(16), 1200u);
    EXPECT_EQ(be32(20), 800u);
}

TEST_F(Tesvarin, AuditOfOneProductAndOfTheWholeTable) {
    // The totals come from the stock columns, not from the quantities. The entries are 10 + 5 + 3
    // + 1 = 19: movement 4 counts as 3, and the movement with the NULL quantity still counts as 1.
    // The opening 0 plus 19 minus 3 is 16; the closing 17 is one more because of the jump from 7
    // to 8 in the chain. Exit code 1 tells a script that breaks were found.
    TResult r = Run("audit --product 1001");
    EXPECT_EQ(r.Exit, 1) << r.Err;
    EXPECT_EQ(r.Out, "2024-03-10 14:00:00  quebra de encadeamento: esperado 7, encontrado 8\n"
                     "2024-03-31 17:45:00  quebra aritm\xC3\xA9tica: esperado 2, encontrado 3\n"
                     "2024-04-02 10:00:00  valor nulo em QUANTIDADE\n"
                     "Movimentos: 5\nSaldo inicial: 0\nEntradas: 19\nSa\xC3\xAD"
                     "das: 3\nSaldo final: 17\nQuebras: 3\n");
    // The period ends before movements 4 and 5, so one break is left and the entries are 10 + 5 =
    // 15.
    r = Run("audit --product 1001 --format json --to 2024-03-10");
    EXPECT_EQ(r.Exit, 1) << r.Err;
    EXPECT_EQ(Python("import json,sys; print(json.loads(sys.argv[1]))", r.Out),
              "{'rows': 3, 'opening': 0, 'closing': 13, 'entries': 15, 'exits': 3, 'breaks': [{'DATA': "
              "'2024-03-10', "
              "'HORA': '14:00:00', 'kind': 'chain', 'expected': 7, 'found': 8}]}\n");
    // The output is compared byte for byte here, which fixes the key order, the missing spaces and
    // the final newline. With no breaks the list is empty and the exit code is 0.
    r = Run("audit --product 1002 --format json");
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out, "{\"rows\":2,\"opening\":0,\"closing\":3,\"entries\":4,\"exits\":1,\"breaks\":[]}\n");

    // One JSON object per line: a line for each product with breaks, then a summary. Product 1002
    // has none, so it gets no line but counts among the 3 products. The items are sorted before
    // printing, so the order of the outer keys is free. Product 1003 is audited by its own
    // movements here, although asking for it alone ends in "not found".
    r = Run("audit --all");
    EXPECT_EQ(r.Exit, 1) << r.Err;
    EXPECT_EQ(
        Python(
            "import json,sys\nfor l in sys.argv[1].splitlines(): d=json.loads(l); print(sorted(d.items()))",
            r.Out),
        "[('CODIGO', 1001), ('breaks', [{'DATA': '2024-03-10', 'HORA': '14:00:00', 'kind': 'chain', "
        "'expected': 7, "
        "'found': 8}, {'DATA': '2024-03-31', 'HORA': '17:45:00', 'kind': 'arithmetic', 'expected': 2, "
        "'found': 3}, "
        "{'DATA': '2024-04-02', 'HORA': '10:00:00', 'kind': 'null', 'expected': None, 'found': None, "
        "'field': "
        "'QUANTIDADE'}]), ('closing', 17), ('entries', 19), ('exits', 3), ('opening', 0), ('rows', 5)]\n"
        "[('CODIGO', 1003), ('breaks', [{'DATA': '2024-03-10', 'HORA': '11:00:00', 'kind': 'arithmetic', "
        "'expected': 1, 'found': 4}]), ('closing', 1), ('entries', 0), ('exits', 4), ('opening', 5), "
        "('rows', 1)]\n"
        "[('movements', 8), ('products', 3), ('products_with_breaks', 2)]\n");
}

// The whole-table audit read in ranges of CODIGO side by side writes what one cursor writes: the
// same lines in the same order, movements of codes the product table lacks (below its first code,
// between and above its last) included; on the embedded engine (attachments of one process) and
// through a Firebird server (worker processes, each range sorted by the server). Two products hold
// movements of the same DATA and HORA whose chain holds only in the order they were stored, which
// a sort need not keep. --codes audits the products of its range and no other.
TEST_F(Tesvarin, AuditOfTheWholeTableIsTheSameWithAnyNumberOfJobs) {
    std::vector<demodb::Product> products;
    for (int code = 10; code < 50; code += 2)
        products.push_back({code, "P" + std::to_string(code), "", "", code});
    std::vector<demodb::Movement> movements;
    int id = 0;
    for (int code : {3, 10, 11, 12, 17, 24, 25, 31, 38, 44, 48, 49, 70}) {
        int stock = 0;
        for (int day = 1; day <= 5; ++day) {
            // Every third code's third movement breaks the chain.
            const int before = code % 3 == 0 && day == 3 ? stock + 1 : stock;
            movements.push_back(
                Mov(++id, code, {2024, 5, day}, {9, 0, 0}, day, before, before + day, "ENT", "ana", ""));
            stock = before + day;
            if ((code == 25 || code == 44) && day == 2) {
                // Many more at the same moment, the chain running through them as stored (enough for
                // the server's sort to change their order).
                for (int k = 1; k <= 15000; ++k) {
                    movements.push_back(
                        Mov(++id, code, {2024, 5, day}, {9, 0, 0}, k, stock, stock + k, "ENT", "ana", ""));
                    stock += k;
                }
            }
        }
    }
    const tvtest::TempDatabase db(products, movements);
    const std::string database = " --database " + Quote(db.path());
    const TResult one = Run("audit --all --jobs 1" + database, false);
    EXPECT_EQ(one.Exit, 1) << one.Err;
    const std::string totals = "{\"products\":13,\"movements\":30065,\"products_with_breaks\":4}";
    EXPECT_NE(one.Out.find(totals), std::string::npos) << one.Out;
    EXPECT_EQ(one.Out.find("\"CODIGO\":25"), std::string::npos) << one.Out;
    for (const char* jobs : {"2", "3", "8", ""}) {
        SCOPED_TRACE(jobs);
        const TResult r =
            Run(std::string("audit --all") + (*jobs ? std::string(" --jobs ") + jobs : "") + database, false);
        EXPECT_EQ(r.Exit, 1) << r.Err;
        EXPECT_EQ(r.Out, one.Out);
    }

    // The products of 11 to 31: their lines of the whole table's audit, and their totals.
    std::string inside;
    for (size_t at = 0; at < one.Out.size();) {
        const size_t end = one.Out.find('\n', at) + 1;
        const std::string line = one.Out.substr(at, end - at);
        const int code = std::atoi(line.c_str() + line.find(':') + 1);
        if (line.rfind("{\"CODIGO\":", 0) == 0 && code >= 11 && code <= 31) inside += line;
        at = end;
    }
    inside += "{\"products\":6,\"movements\":15030,\"products_with_breaks\":2}\n";
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const TResult r = Run(std::string("audit --all --codes 11:31 --jobs ") + jobs + database, false);
        EXPECT_EQ(r.Exit, 1) << r.Err;
        EXPECT_EQ(r.Out, inside);
    }

    const auto& fb = tvtest::TestServer::instance();
    if (!fb.available()) GTEST_SKIP() << "no Firebird test server: " << fb.problem();
    ::setenv("TV_DB_PASSWORD", fb.password().c_str(), 1);
    Env = "env";
    const std::string served = " --database " +
                               Quote("localhost/" + std::to_string(fb.port()) + ":" + db.path()) +
                               " --user " + fb.user();
    for (const char* args : {"--jobs 1", "--jobs 2", "--jobs 8", ""}) {
        SCOPED_TRACE(std::string("server ") + args);
        const TResult r = Run(std::string("audit --all ") + args + served, false);
        EXPECT_EQ(r.Exit, 1) << r.Err;
        EXPECT_EQ(r.Out, one.Out);
    }
    const TResult some = Run("audit --all --codes 11:31 --jobs 3" + served, false);
    EXPECT_EQ(some.Out, inside) << some.Err;
    ::unsetenv("TV_DB_PASSWORD");
}

TEST_F(Tesvarin, EveryExitCode) {
    struct Case {
        const char* args;
        int exit;
        const char* err; // part of the error output
        bool database = true;
    } cases[] = {
        {"export --product 1002", 0, ""},
        {"audit --product 1001 --quiet", 1, ""},
        {"", 2, "subcomando", false},
        {"export --product 1001 --database", 2, "--database quer um valor", false},
        {"export --product 1001 --sort '1; DROP TABLE PRODUTOS'", 2, "--sort"},
        {"export --product 1001 --sort '10'", 2, "--sort"},
        {"export --product abc", 2, "--product"},
        {"export --product 1001 --from 2024-02-30", 2, "--from"},
        {"export --product 1001 --format xlsx", 2, "--output"},
        {"export --product 1001 --format txt", 2, "--format"},
        {"audit --format xlsx --product 1001", 2, "--format"},
        {"export --product 1001 --product 1002", 2, "--product repetida"},
        {"export --product 1001 --output a.csv --output b.csv", 2, "--output repetida"},
        {"export --product 1001 --quiet --quiet", 2, "--quiet repetida"},
        {"export --product 1001 --from 2024-04-01 --to 2024-03-31", 2,
         "--from 2024-04-01 vem depois de --to 2024-03-31"},
        {"chart --product 1001", 2, "--output"},
        {"export --product 1001 --layout stock-card", 2, "--layout"},
        {"export --product 1001 --delimiter ';;'", 2, "--delimiter"},
        {"audit --all --product 1001", 2, "--all"},
        {"audit --product 1001 --jobs 2", 2, "--jobs s\xC3\xB3 vale com --all"},
        {"audit --all --jobs 0", 2, "--jobs"},
        {"export --product 1001 --jobs 2", 2, "--jobs"},
        {"audit --product 1001 --codes 1:2", 2, "--codes s\xC3\xB3 vale com --all"},
        {"audit --all --codes 5", 2, "--codes"},
        {"audit --all --codes :", 2, "--codes"},
        {"audit --all --codes 9:3", 2,
         "--codes: o in\xC3\xAD"
         "cio 9 vem depois do fim 3"},
        {"audit --all --codes 1:x", 2, "--codes"},
        {"export", 2, "--product"},
        {"export --product 1003", 3, "Produto n\xC3\xA3o encontrado"},
        {"audit --product 9999", 3, "Produto n\xC3\xA3o encontrado"},
        {"export --product 1001 --database /nao/existe.fdb", 4, "tesvarin: ", false},
        {"export --product 1001 --output /nao/existe/m.csv", 4, "N\xC3\xA3o foi poss\xC3\xADvel criar"},
        {"export --product 1001 --output /dev/full", 4, "N\xC3\xA3o foi poss\xC3\xADvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const TResult r = Run(c.args, c.database);
        EXPECT_EQ(r.Exit, c.exit) << r.Err;
        EXPECT_NE(r.Err.find(c.err), std::string::npos) << r.Err;
    }
    // Standard output on a full device.
    const int status =
        std::system(("OKV_INI=" + Quote(Ini) + " " + Quote(TV_TESVARIN_EXE) +
                     " export --product 1001 --database " + Quote(Db->path()) + " >/dev/full 2>/dev/null")
                        .c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << status;
}

// The program's help and each subcommand's explain every option the subcommand takes, with an
// example; help is no usage error, whatever else the line holds.
TEST_F(Tesvarin, HelpExplainsEveryOptionWithAnExample) {
    const struct {
        const char* args;
        std::vector<std::string> options;
    } cases[] = {
        {"--help", {"export", "audit", "chart", "--database", "--user", "--quiet", "TV_DB_PASSWORD"}},
        {"export --help",
         {"--database", "--product", "--from", "--to", "--format", "--layout", "--sort", "--user",
          "--delimiter", "--output", "--quiet"}},
        {"audit -h", {"--database", "--product", "--from", "--to", "--all", "--format", "--user", "--quiet"}},
        {"chart --help --product 1001", {"--database", "--product", "--from", "--to", "--output", "--user"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const TResult r = Run(c.args, false);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_NE(r.Out.find("Exemplo"), std::string::npos) << r.Out;
        for (const std::string& option : c.options)
            EXPECT_NE(r.Out.find("  " + option), std::string::npos) << option;
    }
}

// As cron runs a job on a clerk's machine: an empty environment but PATH (no XDG_RUNTIME_DIR, no
// display) and the desktop's LANG=pt_BR.UTF-8. With --quiet nothing is printed, and every file
// holds what it holds under the C locale: numbers in the C form (the CSV of the command line is
// no regional one).
TEST_F(Tesvarin, AQuietCronJobUnderPtBrPrintsNothingAndWritesTheSameFiles) {
    // The workbook's cells and widths; its date and time formats are the regional ones.
    auto xlsxCells = [&](const std::string& xlsx) {
        std::istringstream lines(
            Python("import runpy,sys; sys.argv=['x', sys.argv[1]]; runpy.run_path('" STOCKCARD_TEST_DIR
                   "/read_xlsx.py', run_name='__main__')",
                   xlsx));
        std::string cells, line;
        while (std::getline(lines, line)) {
            // row|bold|formats|cells: the formats go.
            const size_t bold = line.find('|'), formats = line.find('|', bold + 1);
            const size_t end = formats == std::string::npos ? formats : line.find('|', formats + 1);
            cells += (end == std::string::npos ? line : line.substr(0, formats) + line.substr(end)) + '\n';
        }
        return cells;
    };
    // A PDF's header, and how many numbers of its page descriptions (the streams that inflate to
    // text, and what lies outside the streams; strings left out) have a decimal comma.
    auto pdfNumbers = [&](const std::string& pdf) {
        return Python(R"py(
import re, sys, zlib
data = open(sys.argv[1], 'rb').read()
text = [re.sub(rb'stream\r?\n.*?endstream', b'', data, flags=re.S)]
for s in re.findall(rb'stream\r?\n(.*?)endstream', data, re.S):
    try:
        inflated = zlib.decompress(s)
    except zlib.error:
        continue
    if inflated.isascii():
        text.append(inflated)
body = re.sub(rb'\((?:[^()\\]|\\.)*\)', b'', b''.join(text))
print(data[:5].decode(), len(text) > 1, len(re.findall(rb'\d,\d', body)))
)py",
                      pdf);
    };
    auto outputs = [&](const std::string& tag) {
        std::vector<std::string> files;
        for (const char* format : {"csv", "json", "xlsx", "pdf"}) {
            const std::string file = (Dir / (tag + "." + format)).string();
            const TResult r = Run("export --product 1001 --quiet --format " + std::string(format) +
                                  " --output " + Quote(file));
            EXPECT_EQ(r.Exit, 0) << format << ": " << r.Err;
            EXPECT_EQ(r.Out + r.Err, "") << format;
            files.push_back(std::string(format) == "xlsx"  ? xlsxCells(file)
                            : std::string(format) == "pdf" ? pdfNumbers(file)
                                                           : Slurp(file));
        }
        const std::string png = (Dir / (tag + ".png")).string();
        const TResult r = Run("chart --product 1001 --quiet --output " + Quote(png));
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(r.Out + r.Err, "") << "chart";
        files.push_back(Slurp(png).substr(0, 8));
        return files;
    };
    const std::vector<std::string> c = outputs("c");
    EXPECT_EQ(c[0], kHeader + kRow1 + kRow2 + kRow3 + kRow4 + kRow5);
    EXPECT_NE(c[2].find("|time:17:45:00|"), std::string::npos) << c[2];
    EXPECT_EQ(c[3], "%PDF- True 0\n");
    EXPECT_EQ(c[4], "\x89PNG\r\n\x1A\n");
    // The sanitizers' settings (their suppressions) stay, when the tests run under them.
    Env = "env -i PATH=/usr/bin:/bin LANG=pt_BR.UTF-8";
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) Env += std::string(" ") + name + "=" + Quote(value);
    EXPECT_EQ(outputs("cron"), c);
    // A platform named in the environment that cannot start (no display there, a misspelt name):
    // the chart is painted offscreen all the same, and still nothing is said.
    for (const char* platform : {"QT_QPA_PLATFORM=xcb DISPLAY=:7391", "QT_QPA_PLATFORM=nonsense"}) {
        const std::string png = (Dir / "elsewhere.png").string();
        const TResult r = Run("chart --product 1001 --quiet --output " + Quote(png), true, platform);
        EXPECT_EQ(r.Exit, 0) << platform << ": " << r.Err;
        EXPECT_EQ(r.Out + r.Err, "") << platform;
        EXPECT_EQ(Slurp(png).substr(0, 8), c[4]) << platform;
    }
}

// A failure names the user's file, never the temporary one beside it, in one line on the
// standard error. Files may grow to a few KiB only (through the web server: the
// embedded engine's lock file could not grow either).
TEST_F(Tesvarin, AFailedExportNamesTheUsersFile) {
    tvtest::WebServerProcess server({"--allow", Db->path(), "--embedded-no-password-check"});
    UseWebServer(server.url());
    Env = "trap '' XFSZ; ulimit -f 4; exec env -u TV_DB_PASSWORD";
    for (const char* format : {"xlsx", "pdf"}) {
        const std::string file = (Dir / (std::string("m.") + format)).string();
        const TResult r =
            Run("export --product 1001 --quiet --format " + std::string(format) + " --output " + Quote(file));
        EXPECT_EQ(r.Exit, 4) << r.Err;
        EXPECT_EQ(
            r.Err.rfind("tesvarin: N\xC3\xA3o foi poss\xC3\xADvel gravar o arquivo \"" + file + "\": ", 0),
            0u)
            << r.Err;
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "one line only:\n" << r.Err;
        EXPECT_FALSE(fs::exists(file));
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(Dir))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"OKV.ini", "stderr", "stdout"}));
}

// Through a server of either packet form: the rows of the whole-table audit and of an export are
// handed on as the reply arrives.
TEST_F(Tesvarin, WebServerModeGivesTheSameResults) {
    const TResult direct = Run("audit --all");
    const TResult directCsv = Run("export --product 1001 --sort '3 Desc'");
    const TResult directJson = Run("export --product 1001 --format json");
    const std::string png = (Dir / "chart.png").string();
    EXPECT_EQ(Run("chart --product 1001 --output " + Quote(png)).Exit, 0);
    const std::string directChart = Slurp(png);
    for (const char* form : {"binary", "xml"}) {
        SCOPED_TRACE(form);
        tvtest::WebServerProcess server(
            {"--allow", Db->path(), "--embedded-no-password-check", "--format", form});
        UseWebServer(server.url());
        const TResult web = Run("audit --all");
        EXPECT_EQ(web.Exit, 1) << web.Err;
        EXPECT_EQ(web.Out, direct.Out);
        const TResult webCsv = Run("export --product 1001 --sort '3 Desc'");
        EXPECT_EQ(webCsv.Exit, 0) << webCsv.Err;
        EXPECT_EQ(webCsv.Out, directCsv.Out);
        const TResult webJson = Run("export --product 1001 --format json");
        EXPECT_EQ(webJson.Exit, 0) << webJson.Err;
        EXPECT_EQ(webJson.Out, directJson.Out);
        const TResult webChart = Run("chart --product 1001 --output " + Quote(png));
        EXPECT_EQ(webChart.Exit, 0) << webChart.Err;
        EXPECT_TRUE(Slurp(png) == directChart);
    }
    tvtest::WebServerProcess server({"--allow", Db->path(), "--embedded-no-password-check"});
    UseWebServer(server.url());
    EXPECT_EQ(Run("export --product 1003").Exit, 3);
    // A server that is gone: the exchange error, exit 4.
    server.signalAndWait(SIGTERM);
    const TResult gone = Run("export --product 1001");
    EXPECT_EQ(gone.Exit, 4);
    EXPECT_NE(gone.Err.find("tesvarin: "), std::string::npos);
}

// Rows whose sort keys are equal come by date and time and then in the order they were stored,
// in direct mode and through the web server alike; the sorted workbook's summary audits the
// movements in date order (ties as stored) and names each break by its line in the sorted sheet.
TEST_F(Tesvarin, SortedListsBreakTiesAlikeInEitherModeAndTheWorkbookNamesEachBreaksLine) {
    tvtest::TempDatabase ties({{3001, "Empates", "", "", 3001}},
                              {
                                  Mov(1, 3001, {2024, 5, 2}, {9, 0, 0}, 2, 10, 12, "ENT", "ana", "A"),
                                  Mov(2, 3001, {2024, 5, 1}, {8, 0, 0}, 2, 8, 10, "ENT", "ana", "B"),
                                  Mov(3, 3001, {2024, 5, 2}, {9, 0, 0}, -1, 12, 11, "SAI", "ana", "C"),
                                  Mov(4, 3001, {2024, 5, 1}, {8, 0, 0}, 2, 5, 7, "ENT", "ana", "D"),
                                  Mov(5, 3001, {2024, 5, 3}, {10, 0, 0}, 2, 11, 14, "ENT", "ana", "E"),
                              });
    const std::string xlsx = (Dir / "s.xlsx").string();
    // The sheet's processes in order, then each break's line, kind and value found, and the row
    // at that line.
    const std::string reader = "import openpyxl,sys\n"
                               "wb=openpyxl.load_workbook(sys.argv[1]); m=wb['Movimentos']; s=wb['Resumo']\n"
                               "print(''.join(r[8] for r in m.iter_rows(min_row=2,values_only=True)))\n"
                               "for r in s.iter_rows(values_only=True):\n"
                               "  if isinstance(r[0],int) and isinstance(r[3],str):\n"
                               "    print(r[0],r[3],r[5],m.cell(r[0],9).value)\n";
    auto both = [&](const std::string& mode) {
        SCOPED_TRACE(mode);
        const TResult csv = Run("export --product 3001 --sort 3 --database " + Quote(ties.path()), false);
        EXPECT_EQ(csv.Exit, 0) << csv.Err;
        std::string processes;
        for (size_t at = csv.Out.find('\n'); at != std::string::npos && at + 1 < csv.Out.size();
             at = csv.Out.find('\n', at + 1))
            processes += csv.Out[csv.Out.rfind(',', csv.Out.find('\n', at + 1)) + 1];
        EXPECT_EQ(processes, "CBDAE");
        const TResult r = Run("export --product 3001 --format xlsx --sort 3 --database " +
                                  Quote(ties.path()) + " --output " + Quote(xlsx),
                              false);
        EXPECT_EQ(r.Exit, 0) << r.Err;
        EXPECT_EQ(Python(reader, xlsx), "CBDAE\n"
                                        "4 Encadeamento 5 D\n"
                                        "5 Encadeamento 10 A\n"
                                        "6 Aritm\xC3\xA9tica 3 E\n");
    };
    both("direct");
    tvtest::WebServerProcess server({"--allow", ties.path(), "--embedded-no-password-check"});
    UseWebServer(server.url());
    both("web server");
}

} // namespace

// The edges of the data: movements on 9999-12-31 and stocks at the ends of INTEGER, and the same
// table with BIGINT quantities and stocks at the ends of BIGINT. The chart, the stock card, the
// movement report and the audit take them whole: no date out of range, no number cut on paper,
// no sum that wraps around. The last movement of each breaks the chain and the arithmetic at once.
class TesvarinEdges : public Tesvarin {
protected:
    static void SetUpTestSuite() {
        const std::vector<demodb::Product> products = {{2001, "Extremos", "Cinza", "Limite", 2001}};
        const char* user = "administrador.sistem"; // the column's 20 characters
        Db = new tvtest::TempDatabase(
            products,
            {
                Mov(1, 2001, {2024, 1, 1}, {8, 0, 0}, 2147483647, 0, 2147483647, "TRF", user, "Entrada"),
                Mov(2, 2001, {2024, 1, 2}, {8, 0, 0}, -2147483647 - 1, 2147483647, -1, "TRF", user, ""),
                Mov(3, 2001, {9999, 12, 31}, {10, 0, 0}, 2147483647, -2147483647 - 1, -1, "TRF", user, ""),
                Mov(4, 2001, {9999, 12, 31}, {23, 59, 59}, 5, 2147483647, -2147483647 - 1, "TRF", user, ""),
            });
        Wide = new tvtest::TempDatabase(
            products, {
                          Mov(1, 2001, {2024, 1, 1}, {8, 0, 0}, 0, 0, 0, "TRF", user, ""),
                          Mov(2, 2001, {2024, 1, 2}, {8, 0, 0}, 0, 0, 0, "TRF", user, ""),
                          Mov(3, 2001, {9999, 12, 31}, {10, 0, 0}, 0, 0, 0, "TRF", user, ""),
                          Mov(4, 2001, {9999, 12, 31}, {23, 59, 59}, 0, 0, 0, "TRF", user, ""),
                      });
        std::vector<std::string> sql;
        for (const char* column : {"QUANTIDADE", "ESTOQUE_ANTERIOR", "ESTOQUE_ATUAL"})
            sql.push_back(std::string("ALTER TABLE MOV_PRODUTOS ALTER COLUMN ") + column + " TYPE BIGINT");
        const char* max = "9223372036854775807";
        const char* min = "(-9223372036854775807 - 1)";
        auto set = [&](int id, const std::string& q, const std::string& before, const std::string& after) {
            sql.push_back("UPDATE MOV_PRODUTOS SET QUANTIDADE = " + q + ", ESTOQUE_ANTERIOR = " + before +
                          ", ESTOQUE_ATUAL = " + after + " WHERE ID = " + std::to_string(id));
        };
        set(1, max, "0", max);
        set(2, min, max, "-1");
        set(3, max, "-1", "9223372036854775806");
        set(4, "1", min, max);
        Wide->exec(sql);
    }
    static void TearDownTestSuite() {
        Tesvarin::TearDownTestSuite();
        delete Wide;
        Wide = nullptr;
    }
    TResult RunOn(tvtest::TempDatabase* db, const std::string& args) const {
        return Run(args + " --database " + Quote(db->path()), false);
    }
    std::string PdfOf(tvtest::TempDatabase* db, const std::string& layout) const {
        const std::string pdf = (Dir / (layout + ".pdf")).string();
        const TResult done = RunOn(db, "export --product 2001 --to 9999-12-31 --format pdf --layout " +
                                           layout + " --output " + Quote(pdf));
        EXPECT_EQ(done.Exit, 0) << done.Err;
        return stockcard_test::CommandOutput("pdftotext -layout -enc UTF-8 " + Quote(pdf) + " -");
    }
    static std::string Squeezed(std::string text) {
        std::string out;
        for (char c : text)
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        return out;
    }

    static inline tvtest::TempDatabase* Wide = nullptr;
};

TEST_F(TesvarinEdges, ChartStockCardReportAndAuditTakeTheLastDayAndTheWidestNumbers) {
    struct Case {
        const char* name;
        tvtest::TempDatabase* db;
        std::vector<std::string> numbers; // printed whole in both reports
        std::string entries;              // the stock card's total of entries
        std::string audit;                // the audit's JSON summary
    } cases[] = {
        {"INTEGER",
         Db,
         {"2147483647", "-2147483648"},
         "4294967294",
         "{\"rows\":4,\"opening\":0,\"closing\":-2147483648,\"entries\":4294967294,\"exits\":6442450943,"
         "\"breaks\":[{\"DATA\":\"9999-12-31\",\"HORA\":\"10:00:00\",\"kind\":\"chain\",\"expected\":-1,"
         "\"found\":-2147483648},{\"DATA\":\"9999-12-31\",\"HORA\":\"23:59:59\",\"kind\":\"chain\","
         "\"expected\":-1,\"found\":2147483647},{\"DATA\":\"9999-12-31\",\"HORA\":\"23:59:59\","
         "\"kind\":\"arithmetic\",\"expected\":5,\"found\":4294967295}]}\n"},
        {"BIGINT",
         Wide,
         {"9223372036854775807", "-9223372036854775808", "9223372036854775806"},
         "36893488147419103229",
         "{\"rows\":4,\"opening\":0,\"closing\":9223372036854775807,\"entries\":36893488147419103229,"
         "\"exits\":9223372036854775808,\"breaks\":[{\"DATA\":\"9999-12-31\",\"HORA\":\"23:59:59\","
         "\"kind\":\"chain\",\"expected\":9223372036854775806,\"found\":-9223372036854775808},"
         "{\"DATA\":\"9999-12-31\",\"HORA\":\"23:59:59\",\"kind\":\"arithmetic\",\"expected\":1,"
         "\"found\":18446744073709551615}]}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = (Dir / "chart.png").string();
        for (const char* period : {"--to 9999-12-31", "--from 9999-12-01 --to 9999-12-31", ""}) {
            SCOPED_TRACE(period);
            const TResult chart =
                RunOn(c.db, std::string("chart --product 2001 ") + period + " --output " + Quote(png));
            EXPECT_EQ(chart.Exit, 0) << chart.Err;
            EXPECT_EQ(Slurp(png).substr(0, 8), "\x89PNG\r\n\x1A\n");
        }

        const TResult audit = RunOn(c.db, "audit --product 2001 --format json --to 9999-12-31");
        EXPECT_EQ(audit.Exit, 1) << audit.Err;
        EXPECT_EQ(audit.Out, c.audit);
        const TResult all = RunOn(c.db, "audit --all");
        EXPECT_EQ(all.Exit, 1) << all.Err;
        const std::string totals = c.audit.substr(1, c.audit.find(",\"breaks\"") - 1); // rows to exits
        EXPECT_NE(all.Out.find(totals + "}"), std::string::npos) << totals << " in\n" << all.Out;

        // The workbook: the last day as a date, and a number a double cannot hold as its digits.
        const std::string xlsx = (Dir / "edges.xlsx").string();
        const TResult book = RunOn(c.db, "export --product 2001 --format xlsx --output " + Quote(xlsx));
        ASSERT_EQ(book.Exit, 0) << book.Err;
        const std::string read =
            Python("import runpy,sys; sys.argv=['x', sys.argv[1]]; runpy.run_path('" STOCKCARD_TEST_DIR
                   "/read_xlsx.py', run_name='__main__')",
                   xlsx);
        const std::string kind = c.db == Wide ? "str:" : "int:";
        for (const std::string& e :
             {std::string("|datetime:9999-12-31 00:00:00|time:23:59:59|"), "|" + kind + c.numbers[0] + "|",
              "|str:Entradas|" + kind + c.entries + "\n"})
            EXPECT_NE(read.find(e), std::string::npos) << "missing " << e << " in\n" << read;

        const std::string report = Squeezed(PdfOf(c.db, "movements"));
        const std::string card = Squeezed(PdfOf(c.db, "stock-card"));
        for (const std::string& n : c.numbers) {
            EXPECT_NE(report.find(" " + n + " "), std::string::npos) << n << " in\n" << report;
            EXPECT_NE(card.find(" " + n + " "), std::string::npos) << n << " in\n" << card;
        }
        EXPECT_NE(card.find("Total de entradas: " + c.entries), std::string::npos) << card;
        for (const std::string* text : {&report, &card}) // in the C locale's order or in the user's
            EXPECT_TRUE(text->find("12/31/9999 23:59:59") != std::string::npos ||
                        text->find("31/12/9999 23:59:59") != std::string::npos)
                << *text;
        EXPECT_NE(card.find("administrador.sistem"), std::string::npos) << card;
        EXPECT_NE(card.find("Opera\xC3\xA7\xC3\xA3o"), std::string::npos) << card;
        EXPECT_NE(card.find("encad., arit."), std::string::npos) << "both breaks of the last row named\n"
                                                                 << card;
    }
}

// The shared libraries each output loads, as the dynamic loader reports them: no Qt library for
// csv, json, xlsx and the audit; the render module, and Qt with it, for pdf and png only; libcurl
// in web-server mode only. Without
// the module beside it, a copy of the program says so for a pdf (and why, when one is there but
// cannot be loaded) and still writes a csv.
TEST_F(Tesvarin, OnlyThePdfAndPngOutputsLoadQt) {
    struct Case {
        const char* args;
        const char* output; // a file in the test's folder
        bool painted;
    };
    const Case cases[] = {
        {"export --product 1001 --format csv", "out.csv", false},
        {"export --product 1001 --format json", "out.json", false},
        {"export --product 1001 --format xlsx", "out.xlsx", false},
        {"audit --product 1001", nullptr, false},
        {"audit --all", nullptr, false},
        {"export --product 1001 --format pdf", "out.pdf", true},
        {"chart --product 1001", "out.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const fs::path log = Dir / "ld";
        std::string args = std::string(c.args) + " --quiet";
        if (c.output) args += " --output " + Quote((Dir / c.output).string());
        const TResult r = Run(args, true, "LD_DEBUG=libs LD_DEBUG_OUTPUT=" + Quote(log.string()));
        EXPECT_LE(r.Exit, 1) << r.Err; // the audit finds breaks: 1
        // The program's own report (a process it starts, such as a sanitizer's symbolizer, writes
        // one of its own).
        std::string loaded;
        for (const auto& entry : fs::directory_iterator(Dir))
            if (entry.path().filename().string().rfind("ld.", 0) == 0) {
                const std::string report = Slurp(entry.path());
                if (report.find(std::string("initialize program: ") + TV_TESVARIN_EXE + "\n") !=
                    std::string::npos)
                    loaded += report;
                fs::remove(entry.path());
            }
        ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "the loader reported nothing";
        EXPECT_EQ(loaded.find("libcurl"), std::string::npos) << "direct mode loaded libcurl";
        if (c.painted) {
            EXPECT_NE(loaded.find("libtesvarin-render.so"), std::string::npos);
            EXPECT_NE(loaded.find("libQt6Gui"), std::string::npos);
        } else {
            EXPECT_EQ(loaded.find("libQt6"), std::string::npos) << "a Qt library loaded";
            EXPECT_EQ(loaded.find("libtesvarin-render.so"), std::string::npos);
        }
    }

    const fs::path copy = Dir / "bin" / "tesvarin";
    fs::create_directories(copy.parent_path());
    fs::copy_file(TV_TESVARIN_EXE, copy);
    const std::string pdf = (Dir / "alone.pdf").string();
    TResult r = Run("export --product 1001 --format pdf --output " + Quote(pdf), true, "", copy.string());
    EXPECT_EQ(r.Exit, 4); // a failure
    EXPECT_NE(r.Err.find("libtesvarin-render.so"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(pdf));
    // A module that cannot be loaded: the loader's reason, in the clerk's Portuguese, keeps its
    // letters.
    fs::create_directory(copy.parent_path() / "libtesvarin-render.so");
    r = Run("export --product 1001 --format pdf --output " + Quote(pdf), true, "LC_ALL=pt_BR.UTF-8",
            copy.string());
    EXPECT_EQ(r.Exit, 4);
    EXPECT_NE(r.Err.find((copy.parent_path() / "libtesvarin-render.so: ").string()), std::string::npos)
        << r.Err;
    EXPECT_NE(r.Err.find("\xC3\x89 um diret\xC3\xB3rio"), std::string::npos) << r.Err;
    fs::remove(copy.parent_path() / "libtesvarin-render.so");
    r = Run("export --product 1001 --format csv", true, "", copy.string());
    EXPECT_EQ(r.Exit, 0) << r.Err;
    EXPECT_EQ(r.Out.substr(0, kHeader.size()), kHeader);
}
