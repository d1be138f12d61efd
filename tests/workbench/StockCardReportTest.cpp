// The stock card "Ficha de estoque": its pages as pdftotext reads them (title, product, period,
// balances, totals, break flags, "Página N de M") and as the engine prepared them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "report/ReportTestSupport.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/report/StockCardReportTemplate.h"
#include "workbench/StockRows.h"

namespace {

using namespace stock_card_report;
using report_test::PdfText;
using report_test::TextOf;

// Each test gets a new fixture, with the six movements of StockRows loaded and the format settings
// at their defaults, so no test sees rows or formats left by another.
class StockCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        // FormatSettings() hands out settings shared by the whole process. They are saved before
        // being overwritten, so that TearDown can put them back; dates such as 01/03/2024 below
        // rely on the defaults set here.
        Saved = FormatSettings();
        FormatSettings() = TFormatSettings{};
        Rows.LoadPacket(workbench_test::StockRows());
    }
    void TearDown() override { FormatSettings() = Saved; }

    // The texts of the objects made from a template object, page by page.
    static std::vector<std::string> texts(const report::TPreparedReport& r, const char* name) {
        std::vector<std::string> out;
        // A page without the object adds nothing, so the size of the result counts the object over
        // the whole report, and its order is page order.
        for (std::size_t p = 0; p < r.PageCount(); ++p)
            for (const auto& o : r.ObjectsNamed(p, name))
                out.push_back(TextOf(r, p, o));
        return out;
    }

    TFormatSettings Saved;
    TClientDataSet Rows;
    QTemporaryDir Dir;
    const TStockCardHeading Heading{"1001 - Caf\xE9 [Especial]  Preto - Gr\xE3o", EncodeDate(2024, 3, 1),
                                    EncodeDate(2024, 3, 31)};
};

TEST_F(StockCard, PrintsPeriodBalancesTotalsAndPages) {
    const QString pdf = Dir.filePath(QStringLiteral("ficha.pdf"));
    ExportStockCardPdf(Rows, Heading, pdf);
    const std::string text = PdfText(pdf);
    // The product is looked for in two pieces, so the double space between them need not survive
    // pdftotext. The long process is looked for by its first word and its last two, because it
    // wraps over several lines.
    for (const char* expected :
         {"Ficha de estoque", "1001 - Caf\u00E9 [Especial]", "Preto - Gr\u00E3o", "De: 01/03/2024",
          "At\u00E9: 31/03/2024", "Saldo inicial:", "Total de entradas:", "Total de sa\u00EDdas:",
          "Saldo final:", "P\u00E1gina 1 de 1", "Processo", "Quebra", "Transferencia", "portaria norte"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Movements in date and time order, whatever the stored order.
    std::size_t last = 0;
    // Each search starts where the previous date was found, so a date printed too early is not
    // found. The first may match in the period line, which also stands above the movements.
    for (const char* day :
         {"01/03/2024", "02/03/2024", "05/03/2024", "10/03/2024", "15/03/2024", "20/03/2024"}) {
        const auto at = text.find(day, last);
        ASSERT_NE(at, std::string::npos) << day;
        last = at;
    }
    // Hidden files are listed too, so a temporary file left beside the PDF would fail here.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("ficha.pdf")});

    // Prepared a second time without a PDF, to read the engine's objects by name. r refers to
    // pages reached through card, so card has to outlive it.
    TStockCardReport card(Rows);
    ASSERT_TRUE(card.Prepare(Heading));
    const auto& r = *card.Report().PreparedPages();
    // Totals follow the balances, not the quantities: movement 5 drops from 120 to 110 and counts
    // 10, though its quantity is 7, so exits are 5 + 20 + 10 = 35. Then 100 + 55 - 35 = 120, and
    // the chain break of movement 4 (90 found after 85) adds the 5 that leads to 125.
    EXPECT_EQ(texts(r, "SaldoInicial"), std::vector<std::string>{"100"});
    EXPECT_EQ(texts(r, "TotalEntradas"), std::vector<std::string>{"55"});
    EXPECT_EQ(texts(r, "TotalSaidas"), std::vector<std::string>{"35"});
    EXPECT_EQ(texts(r, "SaldoFinal"), std::vector<std::string>{"125"});
    EXPECT_EQ(texts(r, "DATA").size(), 6u);
    // The breaks flagged on their own lines.
    EXPECT_EQ(texts(r, "QUEBRA"), (std::vector<std::string>{"", "", "", "encad.", "arit.", ""}));
    // The long process wraps: its line is taller than the others.
    const auto processes = r.ObjectsNamed(0, "PROCESSO");
    // Stops the test before processes[5] is read if the first page does not hold all six lines.
    ASSERT_EQ(processes.size(), 6u);
    // Index 5 is movement 6, last by date though stored third.
    EXPECT_GT(processes[5].Height, 2 * processes[0].Height);
    EXPECT_EQ(TextOf(r, 0, processes[5]), workbench_test::kLongProcesso);
}

// 300 movements a minute apart all fall on 1 January, so the pages are filled by rows of a single
// day.
TEST_F(StockCard, CountsItsPagesAndEndsWithTheTotals) {
    TClientDataSet many;
    many.LoadPacket(workbench_test::ManyStockRows(300));
    TStockCardReport card(many);
    // No start and no end: each missing date is printed as a dash.
    ASSERT_TRUE(card.Prepare({"2002 - Ch\xE1", std::nullopt, std::nullopt}));
    const auto& r = *card.Report().PreparedPages();
    const std::size_t n = r.PageCount();
    // The page count depends on the layout, so the test asks for at least three and takes n from
    // the report for the rest.
    ASSERT_GE(n, 3u);
    const auto pages = texts(r, "Pagina");
    ASSERT_EQ(pages.size(), n);
    EXPECT_EQ(pages.front(), "P\u00E1gina 1 de " + std::to_string(n));
    EXPECT_EQ(pages.back(), "P\u00E1gina " + std::to_string(n) + " de " + std::to_string(n));
    // One text over all the pages: the period is not repeated after the first heading.
    EXPECT_EQ(texts(r, "Periodo"), std::vector<std::string>{"De: -    At\u00E9: -"});
    // The totals once, on the last page, below its last movement.
    EXPECT_TRUE(r.ObjectsNamed(0, "TotalEntradas").empty());
    const auto totals = r.ObjectsNamed(n - 1, "TotalEntradas");
    ASSERT_EQ(totals.size(), 1u);
    const auto lastRows = r.ObjectsNamed(n - 1, "DATA");
    // The totals may have moved alone to the last page; then there is no movement there to compare
    // with. Top is compared between objects of the same page.
    if (!lastRows.empty()) {
        EXPECT_GT(totals[0].Top, lastRows.back().Top);
    }
    // No movement is lost or printed twice where a page ends.
    EXPECT_EQ(texts(r, "DATA").size(), 300u);
}

// The list is open with its columns but has no rows, unlike the closed list of the next test,
// which is an error.
TEST_F(StockCard, AnEmptyListGivesOnePageWithEmptyTotals) {
    TClientDataSet empty;
    empty.LoadPacket(workbench_test::NoStockRows());
    const QString pdf = Dir.filePath(QStringLiteral("vazia.pdf"));
    ExportStockCardPdf(empty, Heading, pdf);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("P\u00E1gina 1 de 1"), std::string::npos) << text;
    TStockCardReport card(empty);
    ASSERT_TRUE(card.Prepare(Heading));
    const auto& r = *card.Report().PreparedPages();
    EXPECT_EQ(r.PageCount(), 1u);
    // Without a movement there is no balance to take, hence the dash, while a sum over nothing is
    // 0.
    EXPECT_EQ(texts(r, "SaldoInicial"), std::vector<std::string>{"-"});
    EXPECT_EQ(texts(r, "TotalEntradas"), std::vector<std::string>{"0"});
    EXPECT_EQ(texts(r, "SaldoFinal"), std::vector<std::string>{"-"});
}

TEST_F(StockCard, AnUnwritableTargetLeavesNothingBehind) {
    // The parent folders do not exist, so the file cannot be created.
    const QString missing = Dir.filePath(QStringLiteral("nao/existe/ficha.pdf"));
    EXPECT_THROW(ExportStockCardPdf(Rows, Heading, missing), Exception);
    EXPECT_FALSE(QFile::exists(missing));

    // A closed list: the engine's error, and no file.
    TClientDataSet closed;
    // This folder is writable, so here the failure comes from the list, which never had a packet
    // loaded. The listing afterwards covers both failed exports.
    const QString pdf = Dir.filePath(QStringLiteral("fechada.pdf"));
    EXPECT_THROW(ExportStockCardPdf(closed, Heading, pdf), Exception);
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
