// The movement report: its template, pagination over the rows, the product line and the
// Imprimir routine, checked through the prepared pages, the PDF text and a rendered page.
#include <gtest/gtest.h>

#include <QImage>

#include "ReportTestSupport.h"
#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/TextLayout.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressDialog.h"
#include "support/common/MovementFields.h"
#include "viewer/report/DataSetReportRows.h"
#include "viewer/report/MovementReportTemplate.h"
#include "viewer/report/PrintMovementReport.h"

using namespace report;
using namespace report_test;
using movement_report::AdvGlowButton1Click;
using movement_report::CreateRelatorio;
using movement_report::HeaderText;

namespace {

// The fake rows are given this text as their open error, and the same constant is compared with
// the end of the error box's text, so the message has to come through the report unchanged.
constexpr const char* kOpenError = "Qry_Consulta: Provedor de dados ou base de dados perdidos";

// Each test gets a new report over three fake rows, with the preview and the message boxes
// replaced by recorders. A test changes the rows through Rows or UseRows, then either calls
// Prepare to look at the pages directly or runs the button routine and looks at what the recorders
// hold.
class MovementReportTest : public ::testing::Test {
protected:
    void SetUp() override { UseRows(MovementRows(3)); }
    // Makes the report anew along with the rows, so nothing carries over from an earlier
    // preparation: a test that loops over several row counts has to call Prepare again after each
    // call and take its reference from there.
    void UseRows(std::unique_ptr<TFakeRows> rows) {
        Rows = std::move(rows);
        Relatorio = CreateRelatorio();
        Relatorio->FindDataLink("frxDBDataset1")->Source = Rows.get();
        MakeHeadless(*Relatorio, Preview);
    }
    // Checks with EXPECT because an ASSERT can only return from a void function. A failed
    // preparation is therefore recorded with the report's own error text, and the call still goes
    // on to the pages.
    const TPreparedReport& Prepare() {
        EXPECT_TRUE(Relatorio->PrepareReport()) << Relatorio->ErrorText();
        return *Relatorio->PreparedPages();
    }
    // The texts of one column over all pages, in page order.
    static std::vector<std::string> Column(const TPreparedReport& r, const char* memo) {
        // A page without that memo adds nothing, so a report over no rows gives an empty list.
        // Callers check the size before they index into it.
        std::vector<std::string> out;
        for (std::size_t p = 0; p < r.PageCount(); ++p)
            for (const auto& o : r.ObjectsNamed(p, memo))
                out.push_back(TextOf(r, p, o));
        return out;
    }

    // Relatorio holds a plain pointer to these rows as its data source. Members are destroyed in
    // reverse order, so Rows has to stay declared before Relatorio for the rows to outlive the
    // report.
    std::unique_ptr<TFakeRows> Rows;
    std::unique_ptr<TReport> Relatorio;
    TRecordingPreview Preview;
    RecordingMessageBoxes Boxes;
    // Declared after Boxes so that it is destroyed first and the recorder is still alive while the
    // guard goes.
    ScopedMessageBoxes BoxesGuard{Boxes};
};

double mm(float units) {
    return unitsToMm(units);
}

TEST_F(MovementReportTest, TemplateModelMatchesTheLayout) {
    const auto& r = *Relatorio;
    EXPECT_EQ(r.Page.PaperWidth, 210);
    EXPECT_EQ(r.Page.PaperHeight, 297);
    EXPECT_EQ(r.Page.Orientation, TPageOrientation::Portrait);
    // Only the sum is checked here. The separate margins show in the placement test: Memo1 starts
    // at 10, 10 and ends at 10 + 190 = 200 of 210 mm, and the footer rule at 280 leaves 7 mm of
    // footer and 10 mm of margin below it.
    EXPECT_EQ(r.Page.LeftMargin + r.Page.TopMargin + r.Page.RightMargin + r.Page.BottomMargin, 40);
    ASSERT_EQ(r.Bands().size(), 4u);
    const std::pair<const char*, double> bands[] = {
        {"ReportTitle1", 14.41}, {"PageHeader1", 6.00}, {"MasterData1", 5.00}, {"PageFooter1", 7.00}};
    // The order of the bands counts as well as their heights: the data link check further down
    // takes the band at index 2 to be MasterData1.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.Bands()[i]->Name, bands[i].first);
        EXPECT_NEAR(unitsToMm(r.Bands()[i]->Height), bands[i].second, 0.005);
    }
    std::vector<std::string> styles;
    for (const auto& s : r.Styles())
        styles.push_back(s.Name);
    EXPECT_EQ(styles, (std::vector<std::string>{"Title", "Header", "Group header", "Data", "Group footer",
                                                "Header line"}));
    // The style is listed as "Header line" but asked for in lower case, so this also checks that
    // the lookup ignores case.
    EXPECT_EQ(r.FindStyle("header line")->Frame.Bottom, true);
    EXPECT_EQ(r.FindStyle("Group header")->Fill, TReportColor::Rgb(0xF4F4F4));

    const auto* link = r.FindDataLink("frxDBDataset1");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->UserName, "frxDBDataset1");
    EXPECT_EQ(link->FieldNames.size(), 9u);
    EXPECT_EQ(r.Bands()[2]->DataLink, link);

    // Fonts, colours, alignment and style of representative objects.
    const auto* memo1 = r.FindMemo("Memo1");
    EXPECT_EQ(memo1->Font, (TReportFont{"Arial", 16, true, false, clWhite}));
    EXPECT_EQ(memo1->Fill, TReportColor::Rgb(0x808080));
    EXPECT_EQ(memo1->Font.Size(), 12);
    EXPECT_EQ(memo1->StyleName, "Title");
    EXPECT_EQ(memo1->VAlign, TVAlign::Center);
    EXPECT_EQ(r.FindMemo("Memo25")->Font,
              (TReportFont{"Arial", 13, false, false, TReportColor::Rgb(0x800000)}));
    EXPECT_EQ(r.FindMemo("Memo28")->Font, (TReportFont{"Arial", 13, true, false, clBlack}));
    EXPECT_EQ(r.FindMemo("Memo8")->Font,
              (TReportFont{"Arial", 13, true, false, TReportColor::Rgb(0x800000)}));
    // The font's 13 is a height in units of 1/96 inch, while Size is in points: 13 * 72 / 96 =
    // 9.75, which rounds to 10. For Memo1 the same sum is exact, 16 * 72 / 96 = 12.
    EXPECT_EQ(r.FindMemo("Memo8")->Font.Size(), 10);
    EXPECT_EQ(r.FindMemo("Memo8")->StyleName, "Header");
    EXPECT_EQ(r.FindMemo("Memo8")->Text, u"Opera\u00E7\u00E3o");
    EXPECT_EQ(r.FindMemo("Memo14")->Font, (TReportFont{"Arial", 13, false, false, clWindowText}));
    EXPECT_EQ(r.FindMemo("Memo14")->HAlign, THAlign::Right);
    EXPECT_EQ(r.FindMemo("Memo14")->StyleName, "Data");
    EXPECT_EQ(r.FindMemo("Memo19")->Text, u"[frxDBDataset1.\"ENDERECO\"]");
    EXPECT_EQ(r.FindMemo("Memo2")->Frame.Width, 2);
    // PROCESSO is offered but no object shows it.
    for (const auto& band : r.Bands())
        for (const auto& m : band->Objects)
            EXPECT_EQ(m->Text.find(u"PROCESSO"), std::u16string::npos) << m->Name;
}

// The expected tops add up from the bands: the data row's 30.41 is the 10 mm margin, 14.41 of
// title and 6 of page header. The footer is counted from the bottom instead, 297 - 10 - 7 = 280.
// An object may start outside its band's left edge, as Memo2 does at 9.74.
TEST_F(MovementReportTest, ObjectsArePlacedOnThePageToTheHundredthOfAMillimetre) {
    const auto& r = Prepare();
    struct Place {
        const char* name;
        double left, top, width, height;
    };
    // Page coordinates: the band's place on the page plus the object's in its band.
    const Place places[] = {
        {"Memo1", 10, 10, 190, 6},           {"Memo25", 11.06, 17.41, 15.64, 6},
        {"Memo28", 26.67, 17.41, 172.28, 6}, {"Memo2", 9.74, 24.41, 190, 6},
        {"Memo3", 10, 24.41, 19.05, 6},      {"Memo4", 31.18, 24.41, 21.17, 6},
        {"Memo5", 52.33, 24.41, 21.17, 6},   {"Memo6", 73.42, 24.41, 21.17, 6},
        {"Memo7", 94.51, 24.41, 21.17, 6},   {"Memo8", 115.58, 24.41, 24.64, 6},
        {"Memo9", 140.22, 24.41, 28.22, 6},  {"Memo10", 168.97, 24.41, 30.73, 6},
        {"Memo12", 10, 30.41, 21.17, 5},     {"Memo13", 31.18, 30.41, 21.17, 5},
        {"Memo14", 52.33, 30.41, 21.17, 5},  {"Memo15", 73.42, 30.41, 21.17, 5},
        {"Memo16", 94.51, 30.41, 21.17, 5},  {"Memo17", 115.58, 30.41, 24.64, 5},
        {"Memo18", 140.22, 30.41, 28.22, 5}, {"Memo19", 168.97, 30.41, 30.73, 5},
        {"Memo21", 10, 280, 190, 0},         {"Memo23", 180, 280.26, 20, 6},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        const auto objects = r.ObjectsNamed(0, p.name);
        ASSERT_FALSE(objects.empty());
        // A data memo occurs once per row, so the first one is the cell of the first row, the one
        // the table gives places for.
        const auto& o = objects.front();
        EXPECT_NEAR(mm(o.Left), p.left, 0.006);
        EXPECT_NEAR(mm(o.Top), p.top, 0.006);
        EXPECT_NEAR(mm(o.Width), p.width, 0.006);
        EXPECT_NEAR(mm(o.Height), p.height, 0.006);
    }
    // The second row follows the first one band height lower.
    EXPECT_NEAR(mm(r.ObjectsNamed(0, "Memo12")[1].Top), 35.41, 0.006);
    // Memo22 is as wide as its text, margins included.
    const auto memo22 = r.ObjectsNamed(0, "Memo22").front();
    EXPECT_EQ(TextOf(r, 0, memo22), "05/03/2024 14:07:09");
    EXPECT_NEAR(mm(memo22.Left), 10, 0.006);
    // Widths are compared in report units, not millimetres. The text is measured with the memo's
    // own font, and the 4 added units are the left and right text margins together.
    EXPECT_NEAR(memo22.Width,
                GlyphFontFor(Relatorio->FindMemo("Memo22")->Font).TextWidth(u"05/03/2024 14:07:09") + 4,
                0.01);
}

// On the first page the rows have 280 - 30.41 = 249.59 mm, room for 49 of 5 mm. Later pages have
// no title, so rows start at 16 mm and 264 mm hold 52. The cases sit on the page breaks: 49 + 52 =
// 101 rows still fit two pages and 102 need a third, while 5000 need 1 + 4951 / 52 rounded up,
// which is 97. No rows at all still give one page.
TEST_F(MovementReportTest, PaginationPutsTheTitleOnceAndHeadingsAndFooterOnEveryPage) {
    // 49 rows fill the first page, 52 each further page.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 1},   {1, 1},   {49, 1},   {50, 2},
                                                         {101, 2}, {102, 3}, {5000, 97}};
    for (const auto& [rows, pages] : cases) {
        SCOPED_TRACE(rows);
        UseRows(MovementRows(rows));
        const auto& r = Prepare();
        ASSERT_EQ(r.PageCount(), pages);
        // The 17 mm are the bottom margin of 10 and the footer band of 7. The footer keeps this
        // place on a page that is only partly filled, such as the last.
        const float footerTop = static_cast<float>(r.PageHeight - mmToUnits(17));
        for (std::size_t p = 0; p < pages; ++p) {
            EXPECT_EQ(r.ObjectsNamed(p, "Memo1").size(), p == 0 ? 1u : 0u);
            EXPECT_EQ(r.ObjectsNamed(p, "Memo28").size(), p == 0 ? 1u : 0u);
            ASSERT_EQ(r.ObjectsNamed(p, "Memo3").size(), 1u);
            // Without the title above them, the headings of later pages start right at the top
            // margin.
            EXPECT_NEAR(mm(r.ObjectsNamed(p, "Memo3")[0].Top), p == 0 ? 24.41 : 10, 0.006);
            ASSERT_EQ(r.ObjectsNamed(p, "Memo21").size(), 1u);
            EXPECT_NEAR(r.ObjectsNamed(p, "Memo21")[0].Top, footerTop, 0.01);
            EXPECT_EQ(TextOf(r, p, r.ObjectsNamed(p, "Memo23")[0]), "Page " + std::to_string(p + 1));
            const auto data = r.ObjectsNamed(p, "Memo12");
            if (!data.empty()) {
                EXPECT_LE(data.back().Top + data.back().Height, footerTop + 0.01);
                // The last page may hold fewer rows, so the exact count is checked only on the
                // pages before it.
                if (p + 1 < pages) {
                    EXPECT_EQ(data.size(), p == 0 ? 49u : 52u);
                }
            }
        }
        // Every row once, in the rows' order.
        const auto before = Column(r, "Memo15");
        // Memo15 shows a number that counts up from 0 with the rows, so a row lost, doubled or
        // swapped at a page break shows up as a wrong value. The size is asserted first because
        // the loop indexes up to rows.
        ASSERT_EQ(before.size(), rows);
        for (std::size_t i = 0; i < rows; ++i)
            ASSERT_EQ(before[i], std::to_string(i));
    }
}

TEST_F(MovementReportTest, ReSortedRowsPrintInTheirNewOrder) {
    UseRows(MovementRows(120));
    // The rows are turned round after they are linked but before the report is prepared: the order
    // that counts is the one at preparation. 120 rows take three pages (49, 52 and 19), so the
    // reversed order also has to hold across page breaks.
    std::reverse(Rows->Rows().begin(), Rows->Rows().end());
    const auto printed = Column(Prepare(), "Memo15");
    ASSERT_EQ(printed.size(), 120u);
    for (std::size_t i = 0; i < 120; ++i)
        ASSERT_EQ(printed[i], std::to_string(119 - i));
}

TEST(MovementHeaderText, JoinsCodeProductAndTypeAsTheyAre) {
    // The literals are split after \xC7 because a hex escape takes in every hex digit that
    // follows, and the A would become part of it. Nothing is trimmed or left out when a part is
    // blank: "123" with two single spaces gives three spaces between the dashes and two at the
    // end, and an empty type still leaves its dash.
    const struct {
        const char *codigo, *produto, *tipo, *expected;
    } cases[] = {
        // A failed first lookup: the labels still hold their initial single space.
        {"123", " ", " ", "123 -   -  "},
        // A failed lookup after a good one: the typed code with the earlier product.
        {"999", "CAMISA  AZUL", "ROUPA", "999 - CAMISA  AZUL - ROUPA"},
        {"7",
         "CAL\xC7"
         "A [P]  ",
         "",
         "7 - CAL\xC7"
         "A [P]   - "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeaderText(c.codigo, c.produto, c.tipo), c.expected);
}

// The product line's code is that of the listed product; the typed text stays as it is whenever
// it holds that code.
TEST(MovementHeaderCode, IsTheListedProductsCode) {
    // The comparison is by number, not by text: "01015" equals 1015 and keeps its leading zero. An
    // empty text, or one too large for 32 bits such as "99999999999", matches no listed code, so
    // the listed one is printed.
    const struct {
        const char* typed;
        int32_t listed;
        const char* expected;
    } cases[] = {
        {"1015", 1015, "1015"}, {"01015", 1015, "01015"}, {"9999", 1015, "1015"}, {"", 1015, "1015"},
        {"0", 0, "0"},          {"9999", 0, "0"},         {"1015", 0, "0"},       {"99999999999", 7, "7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(movement_report::HeaderCode(c.typed, c.listed), c.expected) << c.typed << " " << c.listed;
}

TEST_F(MovementReportTest, ImprimirSetsTheProductLineLiterallyAndShowsThePages) {
    const struct {
        const char *codigo, *produto, *tipo;
        std::string printed; // UTF-8
    } cases[] = {
        {"123", " ", " ", "123 -   -  "},
        {"42", "PARAFUSO [frxDBDataset1.\"DATA\"] [Page#]  INOX",
         "PE\xC7"
         "A",
         "42 - PARAFUSO [frxDBDataset1.\"DATA\"] [Page#]  INOX - PE\u00C7A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codigo);
        // The product text contains what would be a field and a page expression in a memo of the
        // template. Both have to be printed with their brackets, as a product name may contain
        // such characters.
        AdvGlowButton1Click(*Relatorio, c.codigo, c.produto, c.tipo);
        EXPECT_TRUE(Boxes.Boxes.empty());
        ASSERT_FALSE(Preview.Shown.empty());
        const auto& r = *Preview.Shown.back();
        EXPECT_EQ(TextOf(r, 0, r.ObjectsNamed(0, "Memo28")[0]), c.printed);
        // The text stays in Memo28 after the preview closes.
        EXPECT_EQ(Relatorio->FindMemo("Memo28")->Text,
                  cp1252::toUtf16(HeaderText(c.codigo, c.produto, c.tipo)));
    }
    EXPECT_EQ(Preview.Shown.size(), 2u);
}

// Preparing a long list tells the rows read and can be cancelled: nothing is shown then.
TEST_F(MovementReportTest, ImprimirOverALongListShowsProgressAndCanBeCancelled) {
    UseRows(MovementRows(5000));
    RecordingProgressDialog progress;
    ScopedProgressDialog scopedProgress{progress};
    progress.CancelAt = 2048;
    EXPECT_THROW(AdvGlowButton1Click(*Relatorio, "1", "A", "B", 5000), ECancelled);
    ASSERT_EQ(progress.Runs.size(), 1u);
    EXPECT_EQ(progress.Runs[0].Total, 5000u);
    EXPECT_EQ(progress.Runs[0].Steps, (std::vector<uint64_t>{1024, 2048}));
    EXPECT_TRUE(progress.Runs[0].Cancelled && progress.Runs[0].Ended);
    EXPECT_TRUE(Preview.Shown.empty());
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_FALSE(Relatorio->Progress) << "the dialog's callback is not kept";

    progress.CancelAt.reset();
    AdvGlowButton1Click(*Relatorio, "1", "A", "B", 5000);
    ASSERT_EQ(Preview.Shown.size(), 1u);
    EXPECT_EQ(progress.Runs.back().Steps.back(), 4096u);
    EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(MovementReportTest, ImprimirBeforeConsultarShowsTheCollectedError) {
    // The failure has to surface while the report is being prepared: one box with the collected
    // errors, and no preview.
    Rows->OpenError = kOpenError;
    AdvGlowButton1Click(*Relatorio, "0", " ", " ");
    EXPECT_TRUE(Preview.Shown.empty());
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Text, std::string("Erro(s) encontrado(s):\n") + kOpenError);
    EXPECT_EQ(Boxes.Boxes[0].Title, "Erro");
    EXPECT_EQ(Boxes.Boxes[0].Icon, TMsgIcon::Error);
    // Once the query works, the next click shows the report.
    Rows->OpenError.clear();
    AdvGlowButton1Click(*Relatorio, "0", " ", " ");
    // The first error must not linger: the second click shows its pages, and the count of boxes
    // stays at the one from before.
    EXPECT_EQ(Preview.Shown.size(), 1u);
    EXPECT_EQ(Boxes.Boxes.size(), 1u);
}

TEST_F(MovementReportTest, SecondClickPreparesFreshPages) {
    AdvGlowButton1Click(*Relatorio, "1", "A", "B");
    // Field 3 is the one that Memo15 prints. The change and the added row come after the first
    // click, so they may appear only in the second set of pages, while the first set still reads
    // 0, 1, 2.
    Rows->Rows()[0][3] = "777";
    Rows->AddRow(Rows->Rows()[1]);
    AdvGlowButton1Click(*Relatorio, "2", "C", "D");
    ASSERT_EQ(Preview.Shown.size(), 2u);
    EXPECT_NE(Preview.Shown[0], Preview.Shown[1]);
    EXPECT_EQ(Column(*Preview.Shown[0], "Memo15"), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(Column(*Preview.Shown[1], "Memo15"), (std::vector<std::string>{"777", "1", "2", "1"}));
    // The rows are opened once per click, so the second report reads them again rather than
    // reusing what the first one read.
    EXPECT_EQ(Rows->OpenCount, 2);
}

TEST_F(MovementReportTest, AValueWiderThanItsColumnIsWrappedAndCut) {
    Rows->Rows()[0][6] = "MARIA APARECIDA DOS SANTOS SILVA"; // USUARIO, 28.22 mm wide
    const auto& r = Prepare();
    const auto cell = r.ObjectsNamed(0, "Memo18")[0];
    const auto& look = r.Looks[cell.Look];
    const auto page = r.Page(0);
    const auto text = page->TextOf(cell);
    // Lays the cell out again from its prepared look and text. TotalLines counts the lines the
    // whole text needs, Lines holds just those that fit the height: 5 mm are about 18.9 units, too
    // little for two lines of a font 13 units high.
    const auto layout = LayoutObject(look, cell, text, GlyphFontFor(look.Font));
    EXPECT_GT(layout.TotalLines, 1u);
    ASSERT_EQ(layout.Lines.size(), 1u); // only the first line fits in 5 mm
    EXPECT_EQ(text.substr(layout.Lines[0].Start, 5), u"MARIA");
    // The line has to end before the cell's right text margin, not merely before its edge.
    EXPECT_LE(layout.Lines[0].X + layout.Lines[0].Width, cell.Left + cell.Width - look.GapX + 0.01);
    // In the PDF the first words are there and the cut-off ones are not.
    const auto pdf = TempPath("wrapped.pdf");
    ExportToPdf(r, pdf);
    const auto text8 = PdfText(pdf);
    EXPECT_NE(text8.find("MARIA"), std::string::npos) << text8;
    EXPECT_EQ(text8.find("SILVA"), std::string::npos) << text8;
}

TEST_F(MovementReportTest, PdfHoldsTitleHeadingsRowsAndFooterOnEveryPage) {
    UseRows(MovementRows(60));
    AdvGlowButton1Click(*Relatorio, "123", "CAMISA  AZUL", "ROUPA");
    ASSERT_EQ(Preview.Shown.size(), 1u);
    const auto pdf = TempPath("movements.pdf");
    ExportToPdf(*Preview.Shown[0], pdf);
    const auto text = PdfText(pdf);
    // The extracted text has a form feed between pages. Without one there is only a single page,
    // and the test stops before it cuts the text.
    const auto split = text.find('\f');
    ASSERT_NE(split, std::string::npos) << text;
    const auto page1 = text.substr(0, split), page2 = text.substr(split + 1);
    // The product line is looked for in two pieces, split at the double space, so the check does
    // not depend on how the text extraction renders that gap.
    for (const char* s : {"Report", "Produto:", "123 - CAMISA", "AZUL - ROUPA", "Data", "Hora", "Quantidade",
                          "Est. Ant.", "Est. Atual", "Opera\u00E7\u00E3o", "Usu\u00E1rio", "IP",
                          "05/03/2024 14:07:09", "Page 1", "01/01/2024", "192.168.0.48"})
        EXPECT_NE(page1.find(s), std::string::npos) << s << "\n" << page1;
    for (const char* s : {"Data", "Opera\u00E7\u00E3o", "Page 2", "05/03/2024 14:07:09", "192.168.0.59"})
        EXPECT_NE(page2.find(s), std::string::npos) << s << "\n" << page2;
    EXPECT_EQ(page2.find("Report"), std::string::npos);
    EXPECT_EQ(text.find("PROC"), std::string::npos);
}

// Over a client dataset, as the window and the command line print it: the pages show the rows
// in the order they had when the report was prepared, whatever the dataset does afterwards (it
// is sorted again, it loads other rows), and preparing again shows it as it is then.
TEST_F(MovementReportTest, PagesOverADatasetKeepTheRowsTheyWerePreparedFrom) {
    // The format settings are shared by the whole process. The test works with default ones, so
    // that its texts do not depend on what was set before, and puts the saved ones back at the
    // end.
    const TFormatSettings saved = FormatSettings();
    FormatSettings() = TFormatSettings{};
    // Column 2 falls while column 3 rises, so sorting by QUANTIDADE turns the rows round and
    // column 3 tells which row was printed. The day is 1 + i % 28, which stays valid in every
    // month. Each of the nine columns gets its value before CommitRow ends the row.
    auto packet = [](int rows, int first) {
        auto p = std::make_shared<TDataPacket>();
        tvtest::AddMovementFields(*p);
        for (int i = 0; i < rows; ++i) {
            p->Column(0).AppendInt32(static_cast<int32_t>(EncodeDate(2024, 3, 1 + i % 28)));
            p->Column(1).AppendInt32(i * 1000);
            p->Column(2).AppendInt32(rows - i); // descending
            p->Column(3).AppendInt32(first + i);
            p->Column(4).AppendInt32(first + i + 1);
            p->Column(5).AppendText("ENT");
            p->Column(6).AppendText("10.0.0." + std::to_string(i % 250));
            p->Column(7).AppendText("");
            p->Column(8).AppendText("ANA");
            p->CommitRow();
        }
        return p;
    };
    TClientDataSet query("Qry_Consulta");
    query.LoadPacket(packet(600, 0)); // 12 pages: more than the few a report keeps made
    TDataSetReportRows link(query, movement_report::MovementFields());
    Relatorio->FindDataLink("frxDBDataset1")->Source = &link;
    const auto& r = Prepare();
    ASSERT_EQ(r.PageCount(), 12u);
    // Reads the text of all pages once, as the measure for the later comparisons. As the report
    // keeps only a few pages made, reading all 12 again forces earlier ones to be rebuilt, and
    // that has to come from the prepared rows, not from the dataset as it is by then.
    const std::string csv = CsvText(r);
    EXPECT_EQ(Column(r, "Memo15").front(), "0");
    EXPECT_EQ(Column(r, "Memo14").front(), "600");

    query.SetIndexFieldNames("QUANTIDADE");
    EXPECT_EQ(CsvText(r), csv);
    query.LoadPacket(packet(10, 5000));
    EXPECT_EQ(CsvText(r), csv);

    const auto& again = Prepare(); // the new rows, by QUANTIDADE
    EXPECT_EQ(again.PageCount(), 1u);
    // The sort order set earlier also holds for the newly loaded rows: the smallest quantity, 10 -
    // 9 = 1, belongs to the last row, whose column 3 is 5000 + 9.
    EXPECT_EQ(Column(again, "Memo15").front(), "5009");
    FormatSettings() = saved;
}

TEST_F(MovementReportTest, RenderedPageShowsTheGreyTitleAndTheHeaderLines) {
    const auto& r = Prepare();
    const QImage page = RenderPage(r, 0, 96);
    ExportPageToPng(r, 0, TempPath("page1.png"), 96);
    ASSERT_TRUE(QImage(TempPath("page1.png")).size() == page.size());
    // At 96 dots per inch one report unit is one pixel, so millimetres turned into units are pixel
    // positions. The fraction is cut off: 11 mm are 41.57 units and read pixel 41.
    auto px = [&](double xmm, double ymm) {
        return page.pixelColor(int(mmToUnits(xmm)), int(mmToUnits(ymm)));
    };
    EXPECT_EQ(px(11, 11), QColor(0x80, 0x80, 0x80));    // title fill, left of the text
    EXPECT_EQ(px(199, 15.5), QColor(0x80, 0x80, 0x80)); // right end of the strip
    EXPECT_EQ(px(5, 11), QColor(Qt::white));            // in the margin
    // The lines along the top and bottom of the headings strip, and the footer rule.
    for (double y : {24.41, 30.41, 280.0}) {
        SCOPED_TRACE(y);
        // A limit on lightness rather than exact black, so a line that falls between two pixel
        // rows and is drawn a little lighter still counts.
        EXPECT_LT(px(100, y).lightness(), 40);
        EXPECT_LT(px(195, y).lightness(), 40);
    }
    // The heading Memo3 ends at 10 + 19.05 = 29.05 mm and Memo4 starts at 31.18, so 30.1 lies in
    // the gap between them, and 27.2 is about midway between the lines at 24.41 and 30.41.
    EXPECT_EQ(px(30.1, 27.2), QColor(Qt::white)); // between the lines, between two headings
}

} // namespace
