// Exports and the saved form of prepared pages: CSV text, saving and reopening, damaged
// files, and printing through the printer path into a PDF file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QTemporaryDir>

#include "ReportTestSupport.h"
#include "platform/report/PreparedReportFile.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPrinting.h"
#include "platform/ui/MessageBox.h"
#include "viewer/report/MovementReportTemplate.h"

using namespace report;
using namespace report_test;

namespace {

// Prepares the movement report from 70 rows for each test and sends its pages through the CSV,
// PDF, PNG and saved-file writers and through a printer. The rows fill two pages, 49 on the first
// and 21 on the second, and the expected line numbers and texts rest on that split. Results are
// mostly checked by reading the written files back. Pages() relies on SetUp having prepared the
// report, and a failure there keeps the test body from running.
class ReportExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rows = MovementRows(70);
        Rows->Rows()[0][6] = "ANA; \"BIA\""; // USUARIO with the separator and quotes
        Relatorio = movement_report::CreateRelatorio();
        Relatorio->FindDataLink("frxDBDataset1")->Source = Rows.get();
        MakeHeadless(*Relatorio, Preview);
        // Set as plain text because [X] would otherwise be taken for an expression.
        Relatorio->FindMemo("Memo28")->SetPlainText(u"1 - A\u00C7O  [X] - Y");
        ASSERT_TRUE(Relatorio->PrepareReport());
    }
    const TPreparedReport& Pages() { return *Relatorio->PreparedPages(); }

    std::unique_ptr<TFakeRows> Rows;
    std::unique_ptr<TReport> Relatorio;
    TRecordingPreview Preview;
    RecordingMessageBoxes Boxes;
    ScopedMessageBoxes BoxesGuard{Boxes};
};

TEST_F(ReportExportTest, CsvHasOneLineABandWithItsTextsInColumnOrder) {
    const auto csv = CsvText(Pages());
    // The text opens with the three bytes of the UTF-8 byte order mark, which is why the splitting
    // below starts at 3.
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u);
    std::vector<std::string> lines;
    for (std::size_t pos = 3; pos < csv.size();) {
        // Counts on every line, the last one included, ending in CR LF.
        const auto end = csv.find("\r\n", pos);
        lines.push_back(csv.substr(pos, end - pos));
        pos = end + 2;
    }
    // Page 1: title (two lines of objects in one band), headings, 49 rows, footer.
    EXPECT_EQ(lines[0], "Report;Produto:;1 - A\u00C7O  [X] - Y");
    EXPECT_EQ(lines[1], "Data;Hora;Quantidade;Est. Ant.;Est. Atual;Opera\u00E7\u00E3o;Usu\u00E1rio;IP");
    // Row 0 of MovementRows: quantity 0 % 97 + 1 = 1, stock from 0 to 1, and ENT because 0 is
    // even. The user's name holds the separator and quotes, so the field is quoted and its inner
    // quotes are doubled.
    EXPECT_EQ(lines[2], "01/01/2024;00:00:00;1;0;1;ENT;\"ANA; \"\"BIA\"\"\";192.168.0.0");
    // Index 0 is the title, 1 the headings and 2 to 50 the 49 rows, which puts the footer of page
    // 1 at 51.
    EXPECT_EQ(lines[51], "05/03/2024 14:07:09;Page 1");
    EXPECT_EQ(lines[52].rfind("Data;", 0), 0u);
    // Page 2 repeats the headings but not the title: 52 lines for page 1 and 1 + 21 + 1 = 23 for
    // page 2, 75 in all.
    EXPECT_EQ(lines.size(), 1 + 1 + 49 + 1 + 1 + 21 + 1u);
    ExportToCsv(Pages(), TempPath("pages.csv"));
    QFile file(TempPath("pages.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), csv);
}

TEST_F(ReportExportTest, SavedPagesReopenAsTheyWere) {
    const auto path = TempPath("pages.tvr");
    SavePreparedReport(Pages(), path);
    const auto loaded = LoadPreparedReport(path);
    const auto& original = Pages();
    EXPECT_EQ(loaded.Title, original.Title);
    EXPECT_DOUBLE_EQ(loaded.PageWidth, original.PageWidth);
    EXPECT_EQ(loaded.Looks, original.Looks);
    ASSERT_EQ(loaded.PageCount(), original.PageCount());
    for (std::size_t p = 0; p < loaded.PageCount(); ++p) {
        const auto mine = loaded.Page(p), theirs = original.Page(p);
        EXPECT_EQ(mine->Text, theirs->Text);
        ASSERT_EQ(mine->Objects.size(), theirs->Objects.size());
        for (std::size_t i = 0; i < mine->Objects.size(); ++i) {
            const auto &a = mine->Objects[i], &b = theirs->Objects[i];
            // The comparison is exact, so positions and sizes must come back without rounding.
            EXPECT_EQ(
                std::tie(a.Left, a.Top, a.Width, a.Height, a.Look, a.BandIndex, a.TextStart, a.TextLength),
                std::tie(b.Left, b.Top, b.Width, b.Height, b.Look, b.BandIndex, b.TextStart, b.TextLength));
        }
    }
    EXPECT_EQ(CsvText(loaded), CsvText(original));
}

TEST_F(ReportExportTest, DamagedOrForeignFilesAreRefusedWithAMessage) {
    const auto good = TempPath("good.tvr");
    SavePreparedReport(Pages(), good);
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QByteArray damaged[] = {
        QByteArray(), QByteArray("%PDF-1.4 not ours"),
        bytes.left(bytes.size() / 2),            // cut short
        bytes.left(40) + QByteArray(64, '\xFF'), // huge counts
    };
    int n = 0;
    for (const auto& content : damaged) {
        const auto path = TempPath(QStringLiteral("bad%1.tvr").arg(n++));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        // n has already moved on, so the number shown on a failure is one more than that in the
        // file name.
        EXPECT_THROW(LoadPreparedReport(path), Exception) << n;
    }
    // A missing file or folder must raise an exception too, not pass in silence.
    EXPECT_THROW(LoadPreparedReport(TempPath("missing.tvr")), Exception);
    EXPECT_THROW(SavePreparedReport(Pages(), TempPath("no/such/folder/x.tvr")), Exception);
    EXPECT_THROW(ExportToPdf(Pages(), TempPath("no/such/folder/x.pdf")), Exception);
}

// While alive, files of this process may not grow past a few hundred bytes: a write beyond
// fails with EFBIG, as on a full disk.
class ScopedFileSizeLimit {
public:
    ScopedFileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &FOld);
        // Ignored before the limit is set, because the default action of SIGXFSZ ends the process;
        // ignored, the write returns an error instead.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = FOld;
        // Only the soft limit is lowered. The hard one stays, so the destructor can raise the soft
        // limit again without privileges.
        small.rlim_cur = 300;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~ScopedFileSizeLimit() {
        // The limit goes back before the handler does; the other way round, a large write in
        // between could end the process.
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

TEST_F(ReportExportTest, FilesAreWrittenWholeUnderTheirNameOrNotAtAll) {
    const struct {
        const char* name;
        std::function<void(const QString&)> write;
    } writers[] = {
        {"pages.pdf", [&](const QString& path) { ExportToPdf(Pages(), path); }},
        {"page.png", [&](const QString& path) { ExportPageToPng(Pages(), 0, path, 96); }},
        {"pages.csv", [&](const QString& path) { ExportToCsv(Pages(), path); }},
        {"pages.tvr", [&](const QString& path) { SavePreparedReport(Pages(), path); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        // A new folder for each writer, so the listing shows only what that writer left there.
        QTemporaryDir dir;
        const QString name = QString::fromLatin1(w.name);
        const QString path = dir.filePath(name);
        auto files = [&] {
            // Hidden files are listed as well, so a temporary file whose name starts with a dot is
            // noticed.
            return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        };

        // Complete: exactly the file under its name, no temporary one beside it.
        w.write(path);
        EXPECT_EQ(files(), QStringList{name});
        // The file must be larger than the limit set by ScopedFileSizeLimit; a smaller one would
        // be written in full and the failing write further down would not fail.
        EXPECT_GT(QFileInfo(path).size(), 300);

        // A folder that cannot be written: the error names the file, and nothing is left.
        const QString missing = dir.filePath(QStringLiteral("nao/existe/") + name);
        try {
            w.write(missing);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(missing.toStdString()), std::string::npos) << e.what();
        }
        // Not even the first of the missing folders may have been created.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("nao"))));

        // A write that fails part way: an error, and the older file stays as it was.
        {
            // The inner scope closes the file, so its text is on disk before the limit applies.
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("older file");
        }
        {
            // The limit holds for every file the process writes, so it covers this one call and
            // ends before the checks.
            ScopedFileSizeLimit limit;
            EXPECT_THROW(w.write(path), Exception);
        }
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("older file"));
        EXPECT_EQ(files(), QStringList{name});
    }
}

TEST_F(ReportExportTest, PrintingPaintsThePagesAsThePdfExportDoes) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(TempPath("printed.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    PrintPreparedReport(Pages(), printer, 2, 2);
    const auto text = PdfText(TempPath("printed.pdf"));
    EXPECT_EQ(text.find('\f'), text.size() - 1) << "one page";
    EXPECT_NE(text.find("Page 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Est. Atual"), std::string::npos);
    EXPECT_EQ(text.find("Report"), std::string::npos);

    // Told the pages as they go; stopped at the second, no file is left of it.
    const QString stopped = TempPath("stopped.pdf");
    printer.setOutputFileName(stopped);
    std::vector<uint64_t> told;
    EXPECT_THROW(PrintPreparedReport(Pages(), printer, 0, 0,
                                     [&](uint64_t done, uint64_t total) {
                                         told.push_back(done);
                                         EXPECT_EQ(total, Pages().PageCount());
                                         return done < 1;
                                     }),
                 ECancelled);
    EXPECT_EQ(told, (std::vector<uint64_t>{0, 1}));
    EXPECT_FALSE(QFile::exists(stopped));
}

} // namespace
