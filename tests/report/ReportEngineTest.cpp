// The report engine on small templates: finding objects, expressions and plain text, errors
// collected while preparing, line breaking, and bands that do not fit a page.
#include <gtest/gtest.h>

#include "ReportTestSupport.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/TextLayout.h"
#include "platform/ui/MessageBox.h"

using namespace report;
using namespace report_test;

namespace {

// Prepares small reports from rows in memory and compares what lands on their pages. The fixture
// ties a two-row source through a data link to one master band with a single memo, so most tests
// change only the memo's text or the source and prepare again. Texts() prepares and reads back the
// Cell objects of page 0. Failures show in ErrorText() or, after ShowReport, in the recorded
// message boxes, while the preview stays empty. The TextLayout tests build no report and call line
// breaking and placement directly.
class ReportEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        Rows = std::make_unique<TFakeRows>(std::vector<AnsiString>{"NAME", "QTY"});
        Rows->AddRow({"first", "1"});
        Rows->AddRow({"second", "2"});
        Report = std::make_unique<TReport>("Test");
        auto& link = Report->AddDataLink("Link1", "Rows", {"NAME", "QTY"});
        link.Source = Rows.get();
        auto& data = Report->AddBand("Data1", TBandKind::MasterData, 20);
        data.DataLink = &link;
        Cell = &data.AddMemo("Cell");
        Cell->Width = 300;
        Cell->Height = 20;
        MakeHeadless(*Report, Preview);
    }
    // Prepares afresh on each call, so a test can change the memo between two calls. The result
    // holds one text per row, in row order, from the first page only, which is enough for two rows
    // of height 20.
    std::vector<std::string> Texts() {
        EXPECT_TRUE(Report->PrepareReport()) << Report->ErrorText();
        std::vector<std::string> out;
        const auto& r = *Report->PreparedPages();
        for (const auto& o : r.ObjectsNamed(0, "Cell"))
            out.push_back(TextOf(r, 0, o));
        return out;
    }

    // Declared before Report and so destroyed after it: the data link inside the report holds only
    // a plain pointer to these rows.
    std::unique_ptr<TFakeRows> Rows;
    std::unique_ptr<TReport> Report;
    TReportMemo* Cell = nullptr;
    TRecordingPreview Preview;
    RecordingMessageBoxes Boxes;
    ScopedMessageBoxes BoxesGuard{Boxes};
};

TEST_F(ReportEngineTest, FindsObjectsAndStylesIgnoringCase) {
    Report->AddStyle({"Data", {}, {}, {}});
    EXPECT_EQ(Report->FindMemo("cell"), Cell);
    EXPECT_EQ(Report->FindMemo("CELL"), Cell);
    EXPECT_EQ(Report->FindObject("data1")->Name, "Data1");
    EXPECT_EQ(Report->FindMemo("Data1"), nullptr); // a band, not a text object
    EXPECT_EQ(Report->FindDataLink("LINK1")->UserName, "Rows");
    EXPECT_EQ(Report->FindStyle("DATA")->Name, "Data");
    EXPECT_EQ(Report->FindObject("Memo99"), nullptr);
}

// A field is named through the link's user name, Rows, not through Link1, and neither case nor
// blanks around its parts matter: for the second row the second case prints "<2> second". Text
// without a field still appears once per row, hence the doubled entries. Date and time come from
// the fixed clock that MakeHeadless sets.
TEST_F(ReportEngineTest, ExpressionsGiveFieldsDateTimeAndPage) {
    const struct {
        std::u16string text;
        std::vector<std::string> printed;
    } cases[] = {
        {u"[Rows.\"NAME\"]", {"first", "second"}},
        {u"<[rows.\"qty\"]> [ Rows . \"Name\" ]", {"<1> first", "<2> second"}},
        {u"[Date] [TIME] p.[Page#]", {"05/03/2024 14:07:09 p.1", "05/03/2024 14:07:09 p.1"}},
        {u"a [b", {"a [b", "a [b"}}, // an unclosed bracket is text
        {u"", {"", ""}},
    };
    for (const auto& c : cases) {
        Cell->SetExpressionText(c.text);
        EXPECT_EQ(Texts(), c.printed);
    }
}

TEST_F(ReportEngineTest, PlainTextKeepsItsBrackets) {
    Cell->SetPlainText(u"[Rows.\"NAME\"] [Page#] [nothing]");
    EXPECT_EQ(Texts(), (std::vector<std::string>(2, "[Rows.\"NAME\"] [Page#] [nothing]")));
}

TEST_F(ReportEngineTest, ErrorsAreCollectedIntoOneBox) {
    Cell->SetExpressionText(u"[Rows.\"MISSING\"] [Other.\"NAME\"]");
    // ShowReport prepares the report itself; with errors it raises one box holding them all and
    // leaves the preview alone.
    Report->ShowReport();
    EXPECT_TRUE(Preview.Shown.empty());
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Text,
              "Erro(s) encontrado(s):\nCell: express\xE3o desconhecida: [Rows.\"MISSING\"]\n"
              "Cell: express\xE3o desconhecida: [Other.\"NAME\"]");
}

TEST_F(ReportEngineTest, FailuresOfTheRowsAreCollected) {
    Cell->SetExpressionText(u"[Rows.\"NAME\"]");
    Rows->OpenError = "Link: closed";
    EXPECT_FALSE(Report->PrepareReport());
    EXPECT_EQ(Report->ErrorText(), "Erro(s) encontrado(s):\nLink: closed");

    // A source that fails while the rows are read.
    class TFailingRows : public TFakeRows {
    public:
        using TFakeRows::TFakeRows;
        AnsiString DisplayText(const AnsiString&) const override { throw EDatabaseError("Rows: lost"); }
    } failing({"NAME", "QTY"});
    failing.AddRow({"x", "1"});
    // Replacing the source also takes Rows, whose OpenError is still set, out of play.
    Report->FindDataLink("Link1")->Source = &failing;
    Report->ShowReport();
    // One box in all: the failed PrepareReport above raised none, as only ShowReport brings the
    // errors to the screen. The text below also shows that each preparation starts with an empty
    // error list, since "Link: closed" is gone.
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_EQ(Boxes.Boxes[0].Text, "Erro(s) encontrado(s):\nRows: lost");
    EXPECT_TRUE(Preview.Shown.empty());

    // A link without a source counts as an error of its own and is collected like the others.
    Report->FindDataLink("Link1")->Source = nullptr;
    EXPECT_FALSE(Report->PrepareReport());
    EXPECT_EQ(Report->Errors().size(), 1u);
}

// Rows that count the texts read from them; their snapshots count into the same counter.
class TCountingRows : public TFakeRows {
public:
    using TFakeRows::TFakeRows;
    AnsiString DisplayText(const AnsiString& name) const override {
        ++*Reads;
        return TFakeRows::DisplayText(name);
    }
    // The inherited Snapshot would copy only the TFakeRows part, and reads made through that copy
    // would go uncounted.
    std::shared_ptr<IReportDataSource> Snapshot() const override {
        return std::make_shared<TCountingRows>(*this);
    }
    // Held by shared pointer so that copying the rows copies the pointer and not the number, and
    // so that the const DisplayText can raise it.
    std::shared_ptr<int> Reads = std::make_shared<int>(0);
};

// Preparing reads every row once (with [TotalPages#] too, whose first pass only counts the pages)
// and keeps no page; a page asked for is made from a snapshot of the rows, reading only its own,
// in whatever order the pages are asked for, and later changes to the rows do not reach it.
TEST_F(ReportEngineTest, PagesAreMadeWhenAskedForFromASnapshotOfTheRows) {
    TCountingRows rows({"NAME", "QTY"});
    for (int i = 0; i < 1000; ++i)
        rows.AddRow({"row " + std::to_string(i), std::to_string(i)});
    Report->FindDataLink("Link1")->Source = &rows;
    Cell->SetExpressionText(u"[Rows.\"NAME\"]");
    auto& footer = Report->AddBand("Footer1", TBandKind::PageFooter, 20);
    auto& count = footer.AddMemo("Count");
    count.Width = 300;
    count.Height = 20;
    count.SetExpressionText(u"[Page#] / [TotalPages#]");
    ASSERT_TRUE(Report->PrepareReport());
    // One read per row, as Cell uses a single field and the footer uses none.
    EXPECT_EQ(*rows.Reads, 1000);

    const auto& r = *Report->PreparedPages();
    const std::size_t pages = r.PageCount();
    // Page 7 must be a full page and not the last, and page 9 must exist for the jumps at the end.
    ASSERT_GT(pages, 10u);
    *rows.Reads = 0;
    const auto page7 = r.Page(7);
    const auto perPage = static_cast<int>(page7->Objects.size()) - 1; // the rows and the footer
    EXPECT_EQ(*rows.Reads, perPage);
    EXPECT_EQ(r.Page(7), page7); // kept for the next call
    EXPECT_EQ(*rows.Reads, perPage);
    // Pages count from 0 and each full one holds perPage rows, so page 7 starts at row 7 *
    // perPage; with 50 rows a page that would be "row 350". The printed [Page#] counts from 1,
    // hence the 8 below.
    EXPECT_EQ(TextOf(r, 7, r.ObjectsNamed(7, "Cell").front()), "row " + std::to_string(7 * perPage));
    EXPECT_EQ(TextOf(r, 7, r.ObjectsNamed(7, "Count").front()), "8 / " + std::to_string(pages));

    std::vector<std::u16string> inOrder;
    for (std::size_t p = 0; p < pages; ++p)
        inOrder.push_back(r.Page(p)->Text);
    for (auto& row : rows.Rows())
        row[0] = "changed";
    // Testing before the decrement lets the unsigned index run from pages - 1 down to 0 without
    // wrapping round.
    for (std::size_t p = pages; p-- > 0;)
        EXPECT_EQ(r.Page(p)->Text, inOrder[p]) << p;
    for (std::size_t p : {5u, 0u, 9u, 5u, 2u, 9u, 1u})
        EXPECT_EQ(r.Page(p)->Text, inOrder[p]) << p;
}

TEST_F(ReportEngineTest, ADataBandTallerThanThePageTakesAPageOfItsOwn) {
    // Bands()[0] is Data1 from SetUp. Its two rows must give exactly two pages, with no blank page
    // put before a band that fits nowhere.
    Report->Bands()[0]->Height = mmToUnits(400);
    Cell->SetExpressionText(u"[Rows.\"NAME\"]");
    ASSERT_TRUE(Report->PrepareReport());
    EXPECT_EQ(Report->PreparedPages()->PageCount(), 2u);
}

// A text that shrinks to fit: one that fits keeps the object's own look and place; one wider
// than the object gets a smaller look of the same name, on one line, with its baseline where
// the object's own font has it.
TEST_F(ReportEngineTest, AWideTextThatShrinksToFitStaysWholeOnItsLineAndOneThatFitsIsUnchanged) {
    Cell->SetExpressionText(u"[Rows.\"QTY\"]");
    Cell->Width = 70;
    Cell->ShrinkToFit = true;
    Rows->AddRow({"third", "-9223372036854775808"});
    ASSERT_TRUE(Report->PrepareReport()) << Report->ErrorText();
    const auto& r = *Report->PreparedPages();
    const auto cells = r.ObjectsNamed(0, "Cell");
    ASSERT_EQ(cells.size(), 3u);
    const int own = r.LookIndex("Cell");
    EXPECT_EQ(cells[0].Look, own);
    EXPECT_EQ(cells[1].Look, own);
    EXPECT_EQ(cells[1].Top - cells[0].Top, 20.0f);
    const TPreparedObject& wide = cells[2];
    ASSERT_NE(wide.Look, own);
    const TPreparedLook& look = r.Looks[wide.Look];
    EXPECT_EQ(look.Name, "Cell");
    EXPECT_LT(look.Font.Height, r.Looks[own].Font.Height);
    TGlyphFont& small = GlyphFontFor(look.Font);
    const auto page = r.Page(0);
    const auto layout = LayoutObject(look, wide, page->TextOf(wide), small);
    ASSERT_EQ(layout.TotalLines, 1u);
    ASSERT_EQ(layout.Lines.size(), 1u);
    EXPECT_EQ(layout.Lines[0].Length, 20u) << "every digit";
    const float ownBaseline = cells[1].Top + 1 + GlyphFontFor(r.Looks[own].Font).Ascent();
    EXPECT_NEAR(layout.Lines[0].Baseline, ownBaseline + 20, 0.01);
}

TEST(TextLayout, BreaksAtWordsAndWithinWordsTooWideForTheLine) {
    auto& font = GlyphFontFor(TReportFont{});
    const float w = font.TextWidth(u"abcdefghij"); // room for ten letters
    auto lines = [&](std::u16string_view text, bool wrap = true) {
        std::vector<std::u16string> out;
        // The extra hundredth keeps rounding from pushing out the tenth letter of a text that
        // fills the line exactly.
        for (const auto& l : BreakLines(text, font, w + 0.01f, wrap))
            out.emplace_back(text.substr(l.Start, l.Length));
        return out;
    };
    using V = std::vector<std::u16string>;
    EXPECT_EQ(lines(u"abcdefghij"), V{u"abcdefghij"});
    // The blank at which a line breaks belongs to neither line.
    EXPECT_EQ(lines(u"abc def ghi jkl"), (V{u"abc def", u"ghi jkl"}));
    const std::u16string a25(25, u'a'), a10(10, u'a');
    // Measured again because ten times "a" need not be as wide as the ten different letters above.
    const float w10 = font.TextWidth(a10);
    const auto chunks = BreakLines(a25, font, w10 + 0.01f, true);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(std::vector<std::uint32_t>({chunks[0].Length, chunks[1].Length, chunks[2].Length}),
              std::vector<std::uint32_t>({10, 10, 5}));
    EXPECT_NEAR(chunks[0].Width, w10, 0.01f);
    // A word too wide for any line first moves to a line of its own and is cut there: 13 letters
    // become 10 and 3.
    EXPECT_EQ(lines(u"ab abcdefghijklm"), (V{u"ab", u"abcdefghij", u"klm"}));
    // CR LF counts as one break, and two breaks in a row leave an empty line between them.
    EXPECT_EQ(lines(u"one\r\ntwo\n\nthree"), (V{u"one", u"two", u"", u"three"}));
    EXPECT_EQ(lines(u"abc def ghi jkl", false), (V{u"abc def ghi jkl"}));
    // Text of blanks alone still gives one line, an empty one.
    EXPECT_EQ(lines(u"   "), V{u""});
}

TEST(TextLayout, AlignsLinesAndShowsOnlyThoseThatFit) {
    auto& font = GlyphFontFor(TReportFont{});
    TPreparedLook look;
    // Left 100, top 50, width 80 and height 18.9, so the cell ends at 180. Text keeps 2 units from
    // either side and lies between 102 and 178; the height has room for one line.
    TPreparedObject cell{100, 50, 80, 18.9f, 0, 0, 0, 0};
    const std::u16string text = u"12 345 678 901 234";
    for (auto align : {THAlign::Left, THAlign::Center, THAlign::Right}) {
        look.HAlign = align;
        const auto layout = LayoutObject(look, cell, u"12", font);
        ASSERT_EQ(layout.Lines.size(), 1u);
        const float x = layout.Lines[0].X, right = x + layout.Lines[0].Width;
        if (align == THAlign::Left) {
            EXPECT_FLOAT_EQ(x, 102);
        } else if (align == THAlign::Right) {
            EXPECT_NEAR(right, 178, 0.01);
        } else {
            // Centred text leaves the same gap on both sides.
            EXPECT_NEAR(x - 100, 180 - right, 0.01);
        }
        EXPECT_FALSE(layout.NeedsClip);
    }
    look.HAlign = THAlign::Left;
    auto layout = LayoutObject(look, cell, text, font);
    // TotalLines counts every line the text breaks into, Lines only those that are shown.
    EXPECT_GT(layout.TotalLines, 1u);
    EXPECT_EQ(layout.Lines.size(), 1u);
    cell.Height = 60; // room for more lines
    layout = LayoutObject(look, cell, text, font);
    EXPECT_EQ(layout.Lines.size(), std::min<std::size_t>(layout.TotalLines, 4));
    cell.Height = 5; // too low for any line: the first is shown, cut
    layout = LayoutObject(look, cell, text, font);
    ASSERT_EQ(layout.Lines.size(), 1u);
    EXPECT_TRUE(layout.NeedsClip);
}

} // namespace
