#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/dataset/ClientDataSet.h"
#include "platform/files/ExportFile.h"
#include "stockcard/MovementFixture.h"
#include "viewer/stockcard/CsvExport.h"
#include "viewer/stockcard/JsonExport.h"
#include "viewer/stockcard/XlsxExport.h"

using namespace stockcard_test;
namespace fs = std::filesystem;

namespace {

// Three movements; shown sorted by QUANTIDADE, NULL first: physical rows 2, 0, 1.
std::vector<TRow> SmallRows() {
    // The texts bring in what CSV may have to quote: a comma in the first row, double quotes and a
    // line break in the second. NULLs and empty strings both occur, since CSV shows them alike
    // while JSON keeps them apart.
    return {
        {Day(2024, 1, 31), Ms(9, 30, 15), -5, 20, 15, "SAI", "JO\xC3O", "10.0.0.1", "Venda 12, balc\xE3o"},
        {Day(2024, 1, 30), Ms(8, 0), 20, 0, 20, "ENT", "ana", "", "Nota \"A\"\nlinha 2"},
        {Day(2024, 2, 1), std::nullopt, std::nullopt, 15, std::nullopt, "AJU", "maria", "192.168.0.9", ""},
    };
}

TFormatSettings Brazil() {
    // Inside the function this name hides the namespace alias fs.
    TFormatSettings fs;
    fs.DateSeparator = '/';
    // The decimal comma also decides the separator of the window's CSV: fields are then parted by
    // semicolons, and by commas when the decimal sign is a point.
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    return fs;
}

TFormatSettings Us() {
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    fs.ShortDateFormat = "m/d/yyyy";
    fs.LongTimeFormat = "h:nn:ss ampm";
    return fs;
}

// Keeps the bytes in memory in the order they are written. Flush has nothing to do, because Write
// takes them in at once.
class TStringSink : public TByteSink {
public:
    void Write(std::string_view bytes) override { Text.append(bytes); }
    void Flush() override {}
    std::string Text;
};

std::string Slurp(const fs::path& p) {
    return ReadFile(p.string());
}
std::string RunCommand(const std::string& cmd) {
    return CommandOutput(cmd);
}

// A folder of its own for each test, removed afterwards.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folder.
        Dir = fs::temp_directory_path() / ("tv-stockcard-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left, so that Names
        // starts from an empty folder.
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        Movements.LoadPacket(MovementPacket(SmallRows()));
        // Makes the shown order differ from the stored one: NULL, -5, 20. An export that followed
        // the stored rows would fail the comparisons.
        Movements.SetIndexFieldNames("QUANTIDADE");
    }
    void TearDown() override { fs::remove_all(Dir); }
    // The folder holds only these names (no temporary file left behind).
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Dir))
            names.push_back(e.path().filename().string());
        // Directory entries come in no fixed order, so they are sorted to be compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path Dir;
    TClientDataSet Movements{"Qry_Consulta"};
};

TEST_F(ExportTest, CsvBytesUnderEachConvention) {
    const std::string header =
        "DATA,HORA,QUANTIDADE,ESTOQUE_ANTERIOR,ESTOQUE_ATUAL,OPERACAO,USUARIO,ENDERECO,PROCESSO\n";
    // Quoting depends on the separator: "Venda 12, balcão" is quoted between commas and left bare
    // between semicolons. The window form starts with the UTF-8 byte order mark, uses the grid's
    // titles and ends rows with CR LF, while a line break inside a field stays a plain LF.
    struct Case {
        const char* name;
        TCsvOptions options;
        std::string bytes;
    } cases[] = {
        {"rfc4180", TCsvOptions::Rfc4180(),
         header + "2024-02-01,,,15,,AJU,maria,192.168.0.9,\n"
                  "2024-01-31,09:30:15,-5,20,15,SAI,JO\xC3\x83O,10.0.0.1,\"Venda 12, balc\xC3\xA3o\"\n"
                  "2024-01-30,08:00:00,20,0,20,ENT,ana,,\"Nota \"\"A\"\"\nlinha 2\"\n"},
        {"rfc4180 with ';'", TCsvOptions::Rfc4180(';'),
         "DATA;HORA;QUANTIDADE;ESTOQUE_ANTERIOR;ESTOQUE_ATUAL;OPERACAO;USUARIO;ENDERECO;PROCESSO\n"
         "2024-02-01;;;15;;AJU;maria;192.168.0.9;\n"
         "2024-01-31;09:30:15;-5;20;15;SAI;JO\xC3\x83O;10.0.0.1;Venda 12, balc\xC3\xA3o\n"
         "2024-01-30;08:00:00;20;0;20;ENT;ana;;\"Nota \"\"A\"\"\nlinha 2\"\n"},
        {"window, decimal comma", TCsvOptions::Window(Brazil()),
         "\xEF\xBB\xBF"
         "Data;Hora;Quantidade;Est. Anterior;Est. "
         "Atual;Opera\xC3\xA7\xC3\xA3o;Usu\xC3\xA1rio;Endere\xC3\xA7o IP;Processo\r\n"
         "01/02/2024;;;15;;AJU;maria;192.168.0.9;\r\n"
         "31/01/2024;09:30:15;-5;20;15;SAI;JO\xC3\x83O;10.0.0.1;Venda 12, balc\xC3\xA3o\r\n"
         "30/01/2024;08:00:00;20;0;20;ENT;ana;;\"Nota \"\"A\"\"\nlinha 2\"\r\n"},
        {"window, decimal point", TCsvOptions::Window(Us()),
         "\xEF\xBB\xBF"
         "Data,Hora,Quantidade,Est. Anterior,Est. "
         "Atual,Opera\xC3\xA7\xC3\xA3o,Usu\xC3\xA1rio,Endere\xC3\xA7o IP,Processo\r\n"
         "2/1/2024,,,15,,AJU,maria,192.168.0.9,\r\n"
         "1/31/2024,9:30:15 AM,-5,20,15,SAI,JO\xC3\x83O,10.0.0.1,\"Venda 12, balc\xC3\xA3o\"\r\n"
         "1/30/2024,8:00:00 AM,20,0,20,ENT,ana,,\"Nota \"\"A\"\"\nlinha 2\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TStringSink sink;
        // One data set serves all the cases, so each write has to start from the first row again.
        WriteMovementsCsv(Movements, c.options, sink);
        EXPECT_EQ(sink.Text, c.bytes);
    }
    // The file says the same, and nothing else is left in the folder.
    ExportMovementsCsv(Movements, TCsvOptions::Rfc4180(), (Dir / "m.csv").string());
    // Relies on the first case being the plain Rfc4180 form that was just exported.
    EXPECT_EQ(Slurp(Dir / "m.csv"), cases[0].bytes);
    EXPECT_EQ(Names(), std::vector<std::string>{"m.csv"});
}

TEST_F(ExportTest, EmptyListGivesTheTitleRowAndAnEmptySummary) {
    TClientDataSet empty("Qry_Consulta");
    // The packet has its fields but no rows, so the titles can still be written.
    empty.LoadPacket(MovementPacket({}));
    TStringSink csv;
    WriteMovementsCsv(empty, TCsvOptions::Rfc4180(), csv);
    EXPECT_EQ(csv.Text,
              "DATA,HORA,QUANTIDADE,ESTOQUE_ANTERIOR,ESTOQUE_ATUAL,OPERACAO,USUARIO,ENDERECO,PROCESSO\n");
    TStringSink json;
    // A period without bounds is written as null for both ends, and a list without rows as a bare
    // pair of brackets.
    WriteMovementsJson(empty, {7, "X", "", ""}, std::nullopt, std::nullopt, json);
    EXPECT_EQ(
        json.Text,
        "{\"product\":{\"CODIGO\":7,\"NOME\":\"X\",\"COR\":\"\",\"TIPO\":\"\"},\"from\":null,\"to\":null,"
        "\"rows\":[]}\n");

    const fs::path xlsx = Dir / "vazio.xlsx";
    ExportMovementsXlsx(empty, TXlsxOptions{Brazil(), {}, {}}, xlsx.string());
    // The folder macro is a string literal that joins its neighbours at compile time; the single
    // quotes keep each path one argument for the shell.
    const std::string read =
        RunCommand("/usr/bin/python3 '" STOCKCARD_TEST_DIR "/read_xlsx.py' '" + xlsx.string() + "'");
    EXPECT_NE(read.find("sheets:Movimentos,Resumo\n"), std::string::npos) << read;
    EXPECT_NE(
        read.find("1|BBBBBBBBB||str:Data|str:Hora|str:Quantidade|str:Est. Anterior|str:Est. Atual|"
                  "str:Opera\xC3\xA7\xC3\xA3o|str:Usu\xC3\xA1rio|str:Endere\xC3\xA7o IP|str:Processo\n"),
        std::string::npos)
        << read;
    EXPECT_NE(read.find("|str:Movimentos|int:0\n"), std::string::npos) << read;
    // The line ends right after its label: without a movement there is no opening balance, whereas
    // the counts are written as 0.
    EXPECT_NE(read.find("|str:Saldo inicial\n"), std::string::npos) << read;
    EXPECT_NE(read.find("|str:Quebras|int:0\n"), std::string::npos) << read;
}

TEST_F(ExportTest, JsonHasTheProductThePeriodAndTypedRows) {
    TStringSink json;
    // The name holds double quotes, which must come out escaped, and the byte E9, which becomes
    // the two bytes C3 A9. The missing end of the period becomes null.
    WriteMovementsJson(Movements, {1001, "Caf\xE9 \"extra\"", "AZUL", "UN"}, Day(2024, 1, 1), std::nullopt,
                       json);
    // Numbers stand without quotes and NULL is null, while the empty PROCESSO stays an empty
    // string. The line break in the note is written as an escape, so each row keeps to one line.
    EXPECT_EQ(
        json.Text,
        "{\"product\":{\"CODIGO\":1001,\"NOME\":\"Caf\xC3\xA9 "
        "\\\"extra\\\"\",\"COR\":\"AZUL\",\"TIPO\":\"UN\"},"
        "\"from\":\"2024-01-01\",\"to\":null,\"rows\":[\n"
        "{\"DATA\":\"2024-02-01\",\"HORA\":null,\"QUANTIDADE\":null,\"ESTOQUE_ANTERIOR\":15,\"ESTOQUE_"
        "ATUAL\":null,"
        "\"OPERACAO\":\"AJU\",\"USUARIO\":\"maria\",\"ENDERECO\":\"192.168.0.9\",\"PROCESSO\":\"\"},\n"
        "{\"DATA\":\"2024-01-31\",\"HORA\":\"09:30:15\",\"QUANTIDADE\":-5,\"ESTOQUE_ANTERIOR\":20,"
        "\"ESTOQUE_ATUAL\":15,\"OPERACAO\":\"SAI\",\"USUARIO\":\"JO\xC3\x83O\",\"ENDERECO\":\"10.0.0.1\","
        "\"PROCESSO\":\"Venda 12, balc\xC3\xA3o\"},\n"
        "{\"DATA\":\"2024-01-30\",\"HORA\":\"08:00:00\",\"QUANTIDADE\":20,\"ESTOQUE_ANTERIOR\":0,"
        "\"ESTOQUE_ATUAL\":20,\"OPERACAO\":\"ENT\",\"USUARIO\":\"ana\",\"ENDERECO\":\"\","
        "\"PROCESSO\":\"Nota \\\"A\\\"\\nlinha 2\"}\n]}\n");
}

TEST_F(ExportTest, XlsxReadsBackWithTypesFormatsAndSummary) {
    const fs::path xlsx = Dir / "ficha.xlsx";
    TXlsxOptions options{Brazil(), {1001, "Caf\xE9", Day(2024, 1, 1), Day(2024, 2, 29)}, {}};
    ExportMovementsXlsx(Movements, options, xlsx.string());
    // Only the finished workbook is in the folder; anything used on the way to it is gone.
    EXPECT_EQ(Names(), std::vector<std::string>{"ficha.xlsx"});
    const std::string read =
        RunCommand("/usr/bin/python3 '" STOCKCARD_TEST_DIR "/read_xlsx.py' '" + xlsx.string() + "'");
    const std::string expected[] = {
        "sheets:Movimentos,Resumo\n[Movimentos]\nfreeze:A2\nfilter:A1:I4\n",
        // Rows in the grid's order; dates and times typed with the regional formats; NULL empty.
        "2|.........|dd/mm/yyyy|datetime:2024-02-01 "
        "00:00:00|-|-|int:15|-|str:AJU|str:maria|str:192.168.0.9\n",
        "3|.........|dd/mm/yyyy,hh:mm:ss|datetime:2024-01-31 "
        "00:00:00|time:09:30:15|int:-5|int:20|int:15|str:SAI|"
        "str:JO\xC3\x83O|str:10.0.0.1|str:Venda 12, balc\xC3\xA3o\n",
        "4|.........|dd/mm/yyyy,hh:mm:ss|datetime:2024-01-30 "
        "00:00:00|time:08:00:00|int:20|int:0|int:20|str:ENT|"
        "str:ana|-|str:Nota \"A\"\nlinha 2\n",
        // The summary: product, period, figures, and the one break (the NULL quantity of the first row).
        "[Resumo]\n",
        "|str:Produto|int:1001|str:Caf\xC3\xA9\n",
        "|dd/mm/yyyy|str:De|datetime:2024-01-01 00:00:00\n",
        "|dd/mm/yyyy|str:At\xC3\xA9|datetime:2024-02-29 00:00:00\n",
        "|str:Movimentos|int:3\n",
        "|str:Saldo inicial|int:0\n",
        "|str:Entradas|int:20\n",
        "|str:Sa\xC3\xAD"
        "das|int:5\n",
        "|str:Saldo final\n",
        "|str:Quebras|int:1\n",
        "|BBBBBBB||str:Linha|str:Data|str:Hora|str:Tipo|str:Esperado|str:Encontrado|str:Campo\n",
        "|dd/mm/yyyy|int:2|datetime:2024-02-01 00:00:00|-|str:Valor nulo|-|-|str:QUANTIDADE\n",
    };
    // Looks for each piece on its own, so a failure names the missing one and prints all that was
    // read.
    for (const std::string& e : expected)
        EXPECT_NE(read.find(e), std::string::npos) << "missing: " << e << "\nin:\n" << read;
}

// A list longer than a sheet goes on in "Movimentos (2)" and on, each sheet under its own titles,
// frozen row and filter; the summary counts every row and names the sheet of each break.
TEST_F(ExportTest, XlsxGoesOnInNewSheetsPastASheetsRows) {
    TClientDataSet inOrder("Qry_Consulta"); // physical order: the NULL quantity comes last
    inOrder.LoadPacket(MovementPacket(SmallRows()));
    const fs::path xlsx = Dir / "longa.xlsx";
    TXlsxOptions options{Brazil(), {}, {}};
    options.RowsPerSheet = 2;
    ExportMovementsXlsx(inOrder, options, xlsx.string());
    const std::string read =
        RunCommand("/usr/bin/python3 '" STOCKCARD_TEST_DIR "/read_xlsx.py' '" + xlsx.string() + "'");
    const std::string titles = "1|BBBBBBBBB||str:Data|str:Hora|";
    const std::string expected[] = {
        "sheets:Movimentos,Movimentos (2),Resumo\n[Movimentos]\nfreeze:A2\nfilter:A1:I3\n",
        "3|.........|dd/mm/yyyy,hh:mm:ss|datetime:2024-01-30 00:00:00|time:08:00:00|int:20|",
        "[Movimentos (2)]\nfreeze:A2\nfilter:A1:I2\n",
        "\n" + titles,
        "\n2|.........|dd/mm/yyyy|datetime:2024-02-01 00:00:00|-|-|int:15|-|str:AJU|",
        "[Resumo]\n",
        "|str:Movimentos|int:3\n",
        "|BBBBBBBB||str:Linha|str:Data|str:Hora|str:Tipo|str:Esperado|str:Encontrado|str:Campo|str:"
        "Planilha\n",
        "|dd/mm/yyyy|int:2|datetime:2024-02-01 00:00:00|-|str:Valor nulo|-|-|str:QUANTIDADE|str:Movimentos "
        "(2)\n",
    };
    size_t at = 0;
    for (const std::string& e : expected) {
        const size_t found = read.find(e, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << e << "\nin:\n" << read;
        if (found != std::string::npos) at = found + 1;
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"longa.xlsx"});
}

// At full size: 1,100,000 movements fill the first sheet to the format's last row and go on in the
// second, as a spreadsheet reader reads them (the first sheet by its size and first rows).
TEST_F(ExportTest, XlsxOfMoreRowsThanASheetHoldsReadsBack) {
    constexpr uint32_t kRows = 1100000;
    std::vector<TRow> rows;
    rows.reserve(kRows);
    int32_t stock = 0;
    for (uint32_t i = 0; i < kRows; ++i) {
        const int32_t q = i % 3 == 2 ? -1 : 1;
        rows.push_back({Day(2020, 1, 1) + static_cast<int32_t>(i / 1000),
                        Ms(8, 0, static_cast<int>(i % 1000) / 20), q, stock, stock + q, q > 0 ? "ENT" : "SAI",
                        "ana", "10.0.0.1", ""});
        stock += q;
    }
    TClientDataSet many("Qry_Consulta");
    many.LoadPacket(MovementPacket(rows));
    rows.clear();
    rows.shrink_to_fit();
    const fs::path xlsx = Dir / "grande.xlsx";
    ExportMovementsXlsx(many, TXlsxOptions{Brazil(), {}, {}}, xlsx.string());
    const std::string read =
        RunCommand("/usr/bin/python3 '" STOCKCARD_TEST_DIR "/read_xlsx_sheets.py' '" + xlsx.string() + "'");
    const std::string expected[] = {
        "sheets:Movimentos,Movimentos (2),Resumo\n",
        "[Movimentos] rows:1048576 columns:9\nstr:Data|",
        "datetime:2020-01-01 00:00:00|time:08:00:00|int:1|int:0|int:1|str:ENT|str:ana|str:10.0.0.1|",
        // Movement 1,048,576, the second sheet's first, and the last.
        "[Movimentos (2)] rows:51426 columns:9\nstr:Data|",
        "datetime:2022-11-14 00:00:00|time:08:00:28|int:1|int:349525|int:349526|str:ENT|",
        "datetime:2023-01-04 00:00:00|time:08:00:49|int:1|int:366667|int:366668|str:ENT|",
        "[Resumo]",
        "str:Movimentos|int:1100000\n",
    };
    size_t at = 0;
    for (const std::string& e : expected) {
        const size_t found = read.find(e, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << e << "\nin:\n" << read;
        if (found != std::string::npos) at = found + 1;
    }
}

// Every failure leaves the chosen name as it was: no file, or the old one, and no temporary file.
// Every failure names the user's file, never the temporary one, and nothing reaches the standard
// error.
TEST_F(ExportTest, UnwritableTargetAndFullDiskLeaveNothingHalfWritten) {
    auto expectError = [](auto&& write, const char* reason) {
        try {
            write();
            ADD_FAILURE() << "no error for " << reason;
        } catch (const EExportError& e) {
            EXPECT_NE(e.Message().find("N\xE3o foi poss\xEDvel"), std::string::npos) << e.Message();
            EXPECT_EQ(e.Message().find("/.m."), std::string::npos) << e.Message();
        }
    };
    ::testing::internal::CaptureStderr();
    const TCsvOptions csv = TCsvOptions::Rfc4180();
    const TXlsxOptions xlsx{Brazil(), {}, {}};
    // A folder that does not exist, a folder no file can be made in, a folder as the target.
    for (const std::string& target :
         {(Dir / "nao-existe" / "m.csv").string(), std::string("/proc/self/m.csv"), Dir.string()}) {
        SCOPED_TRACE(target);
        expectError([&] { ExportMovementsCsv(Movements, csv, target); }, "csv");
        expectError([&] { ExportMovementsXlsx(Movements, xlsx, target); }, "xlsx");
    }
    EXPECT_TRUE(Names().empty());

    // A disk that fills up: files may grow to 4 KiB only, and a former export stays whole.
    TClientDataSet many("Qry_Consulta");
    std::vector<TRow> rows(3000, SmallRows()[0]);
    many.LoadPacket(MovementPacket(rows));
    {
        std::ofstream(Dir / "m.csv") << "old";
        std::ofstream(Dir / "m.xlsx") << "old";
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const char* name : {"m.csv", "m.xlsx"}) {
        const std::string target = (Dir / name).string();
        try {
            if (fs::path(name).extension() == ".csv")
                ExportMovementsCsv(many, csv, target);
            else
                ExportMovementsXlsx(many, xlsx, target);
            ADD_FAILURE() << "no error for " << name << " on a full disk";
        } catch (const EExportError& e) {
            EXPECT_EQ(e.Message().rfind("N\xE3o foi poss\xEDvel gravar o arquivo \"" + target + "\": ", 0),
                      0u)
                << e.Message();
        }
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(Slurp(Dir / "m.csv"), "old");
    EXPECT_EQ(Slurp(Dir / "m.xlsx"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"m.csv", "m.xlsx"}));

    // A device is written in place and never replaced by a file.
    expectError([&] { ExportMovementsCsv(many, csv, "/dev/full"); }, "csv to /dev/full");
    expectError([&] { ExportMovementsXlsx(many, xlsx, "/dev/full"); }, "xlsx to /dev/full");
    struct stat device {};
    ASSERT_EQ(::stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));

    // Written to a device that is full.
    if (FILE* full = std::fopen("/dev/full", "w")) {
        TFdSink sink(fileno(full), "/dev/full");
        expectError([&] { WriteMovementsCsv(many, csv, sink); }, "/dev/full");
        std::fclose(full);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

struct TFileCase {
    const char* name;
    // Prepares the folder; gives the target's name in it.
    std::function<std::string(const fs::path& dir)> prepare;
    bool written;        // the export succeeds
    const char* message; // part of the error, when it fails
    // Checks the folder afterwards.
    std::function<void(const fs::path& dir)> check;
};

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Runs body in a child process as an unprivileged user (when this one is root) and gives its
// exit status; body's return value is the child's exit code.
int InChild(bool unprivileged, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (unprivileged && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// What the chosen name may be: a link (refused; what it names stays as it was), a file that is
// replaced (its mode and group stay), a new file (the umask's mode), a folder no file can be
// made in. A process ended in the middle of a write leaves nothing at all. The same with a file
// without a name and with a temporary name.
class FileCases : public ExportTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        TExportFile::TryUnnamedFiles(GetParam());
    }
    void TearDown() override {
        TExportFile::TryUnnamedFiles(true);
        ExportTest::TearDown();
    }
};

TEST_P(FileCases, AtTheTarget) {
    const TCsvOptions csv = TCsvOptions::Rfc4180();
    const bool root = ::geteuid() == 0;
    const TFileCase cases[] = {
        {"a link to a private file",
         [](const fs::path& d) {
             std::ofstream(d / "secret") << "secret";
             fs::permissions(d / "secret", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_symlink(d / "secret", d / "m.csv");
             return "m.csv";
         },
         false, "link simb\xF3lico",
         [](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "m.csv"));
             EXPECT_EQ(Slurp(d / "secret"), "secret");
             EXPECT_EQ(ModeOf(d / "secret"), 0600u);
         }},
        {"a dangling link",
         [](const fs::path& d) {
             fs::create_symlink(d / "elsewhere.csv", d / "m.csv");
             return "m.csv";
         },
         false, "link simb\xF3lico",
         [](const fs::path& d) { EXPECT_FALSE(fs::exists(d / "elsewhere.csv")); }},
        {"an existing 0600 file",
         [root](const fs::path& d) {
             std::ofstream(d / "m.csv") << "old";
             ::chmod((d / "m.csv").c_str(), 0600);
             // A group of its own, where this process may give one.
             if (root) {
                 EXPECT_EQ(::chown((d / "m.csv").c_str(), 0, 65534), 0);
             }
             return "m.csv";
         },
         true, "",
         [root](const fs::path& d) {
             EXPECT_EQ(ModeOf(d / "m.csv"), 0600u);
             struct stat st {};
             ::stat((d / "m.csv").c_str(), &st);
             if (root) {
                 EXPECT_EQ(st.st_gid, 65534u);
             }
         }},
        {"an existing 0664 file",
         [](const fs::path& d) {
             std::ofstream(d / "m.csv") << "old";
             ::chmod((d / "m.csv").c_str(), 0664);
             return "m.csv";
         },
         true, "", [](const fs::path& d) { EXPECT_EQ(ModeOf(d / "m.csv"), 0664u); }},
        {"a new file under umask 027", [](const fs::path&) { return "m.csv"; }, true, "",
         [](const fs::path& d) { EXPECT_EQ(ModeOf(d / "m.csv"), 0640u); }},
    };
    const mode_t savedMask = ::umask(027);
    for (const TFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Dir);
        fs::create_directories(Dir);
        const std::vector<std::string> before = [&] {
            const std::string target = c.prepare(Dir);
            try {
                ExportMovementsCsv(Movements, csv, (Dir / target).string());
                EXPECT_TRUE(c.written);
                EXPECT_EQ(Slurp(Dir / target).substr(0, 4), "DATA");
            } catch (const EExportError& e) {
                EXPECT_FALSE(c.written) << e.Message();
                EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
                EXPECT_NE(e.Message().find((Dir / target).string()), std::string::npos) << e.Message();
            }
            return Names();
        }();
        c.check(Dir);
        // Nothing beside what the case made.
        for (const std::string& n : before)
            EXPECT_NE(n[0], '.') << n;
    }
    ::umask(savedMask);

    // A folder no file can be made in: an unprivileged child tries it.
    fs::remove_all(Dir);
    fs::create_directories(Dir / "ro");
    fs::permissions(Dir, fs::perms::all);
    ::chmod((Dir / "ro").c_str(), 0555);
    const std::string inReadOnly = (Dir / "ro" / "m.csv").string();
    const int status = InChild(true, [&] {
        try {
            ExportMovementsCsv(Movements, csv, inReadOnly);
            return 1;
        } catch (const EExportError& e) {
            return e.Message().find("N\xE3o foi poss\xEDvel criar o arquivo \"" + inReadOnly) !=
                           std::string::npos
                       ? 0
                       : 2;
        }
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::is_empty(Dir / "ro"));

    // Ended by SIGTERM or SIGKILL after a mebibyte was written: no file under the chosen name,
    // and none at all where the file has no name.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        const std::string target = (Dir / "killed.csv").string();
        const int ended = InChild(false, [&] {
            TExportFile file(target);
            file.Sink().Write(std::string(1 << 20, 'x'));
            file.Sink().Flush();
            ::kill(::getpid(), signal);
            ::pause();
            return 0;
        });
        EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == signal) << ended;
        EXPECT_FALSE(fs::exists(target));
        if (GetParam()) {
            EXPECT_EQ(Names(), (std::vector<std::string>{"ro"}));
        }
        for (const std::string& n : Names())
            if (n != "ro") fs::remove(Dir / n);
    }
    ::chmod((Dir / "ro").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(ExportFile, FileCases, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

TEST(SpreadsheetFormat, RegionalPatternsBecomeNumberFormats) {
    TFormatSettings fs;
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    // A slash in the pattern stands for the regional date separator, here a point; the hyphens in
    // the next pattern are literal and stay.
    EXPECT_EQ(SpreadsheetFormat("dd/mm/yyyy", fs), "dd.mm.yyyy");
    EXPECT_EQ(SpreadsheetFormat("yyyy-mm-dd", fs), "yyyy-mm-dd");
    // Minutes are nn in the regional pattern and mm in the spreadsheet's, which tells them from
    // months by the hours or seconds beside them.
    EXPECT_EQ(SpreadsheetFormat("hh:nn:ss", fs), "hh:mm:ss");
    EXPECT_EQ(SpreadsheetFormat("h:nn:ss ampm", fs), "h:mm:ss AM/PM");
    // Quoted text changes from single to double quotes, and the month's name, mmmm, becomes its
    // number, mm.
    EXPECT_EQ(SpreadsheetFormat("d 'de' mmmm", fs), "d \"de\" mm");
}

} // namespace
