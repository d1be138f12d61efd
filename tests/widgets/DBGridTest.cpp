/*
 * Tests the grid against a fake data link that counts requests for display text and can be opened,
 * closed and moved at will. Columns describe what to show, the link supplies rows and the current
 * record, and the grid's model joins the two. The tests follow that path in both directions: link
 * changes reach the grid's current cell, and clicks in the grid reach the link or the title
 * handler. Painting is forced with grab, which renders at once, so counters and callbacks can be
 * read straight after it.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <vector>

#include "platform/widgets/DBGrid.h"
#include "platform/widgets/GridModel.h"
#include "platform/widgets/GridTitleHeader.h"
#include "support/widgets/FakeGridLink.h"
#include "support/widgets/QtTestApp.h"

namespace {

// Only the third column sets a Width; the other two leave it unset so that the default width
// calculation can be tested beside a fixed 300.
std::vector<TGridColumn> threeColumns() {
    std::vector<TGridColumn> columns(3);
    columns[0].FieldName = "DATA";
    columns[0].Title = "Data";
    columns[1].FieldName = "QUANTIDADE";
    columns[1].Title = "Quantidade";
    columns[2].FieldName = "PROCESSO";
    columns[2].Title = "Processo";
    columns[2].Width = 300;
    return columns;
}

class DBGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override {
        grid.resize(600, 300);
        grid.SetColumns(threeColumns());
        grid.SetDataLink(&link);
    }

    // Declared before the grid, so it is destroyed after it: the grid is given a pointer to this
    // link in SetUp and must not outlive it.
    TFakeGridLink link{1'000'000};
    TDBGrid grid;
};

TEST_F(DBGrid, MillionRowsArePaintedFromTheLinkOneVisibleCellAtATime) {
    EXPECT_EQ(grid.GridModel()->rowCount(), 1'000'000);
    link.DisplayTextCalls = 0;
    grid.grab();
    // The ceiling is 300 texts out of three million cells, loose enough for differences in font
    // and row height but far below what reading all rows would need.
    const long afterFirstPaint = link.DisplayTextCalls;
    EXPECT_GT(afterFirstPaint, 0);
    // Only the visible rows (a few dozen) of three columns are asked for.
    EXPECT_LT(afterFirstPaint, 3 * 100);

    grid.verticalScrollBar()->setValue(900'000);
    // Reset after the scroll, so that only the texts asked for by the next paint are counted.
    link.DisplayTextCalls = 0;
    grid.grab();
    EXPECT_LT(link.DisplayTextCalls, 3 * 100);
    EXPECT_EQ(grid.GridModel()->data(grid.GridModel()->index(999'999, 0)).toString(),
              QStringLiteral("DATA:999999"));
    EXPECT_EQ(grid.GridModel()->index(0, 0).flags() & Qt::ItemIsEditable, Qt::NoItemFlags);
}

TEST_F(DBGrid, ColumnsHaveTitlesInOrderDefaultWidthsAndNoIndicator) {
    EXPECT_FALSE(grid.verticalHeader()->isVisible());
    EXPECT_EQ(grid.GridModel()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Quantidade"));
    EXPECT_EQ(grid.columnWidth(2), 300);
    EXPECT_EQ(grid.columnWidth(0), grid.DefaultColumnWidth(grid.Column(0)));
    EXPECT_GT(grid.columnWidth(0), 40);
    EXPECT_EQ(grid.focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    // Bolder titles widen the columns that have no width of their own.
    const int before = grid.columnWidth(1);
    // Changing the font through the column reference is followed by TitlesChanged, which is the
    // call that has the widths worked out again.
    grid.Column(1).TitleFont.setPixelSize(30);
    grid.TitlesChanged();
    EXPECT_GT(grid.columnWidth(1), before);
    EXPECT_EQ(grid.columnWidth(2), 300);
}

TEST_F(DBGrid, TitleClickIsDeliveredOnlyWhileTheLinkIsActive) {
    std::vector<std::pair<int, AnsiString>> clicks;
    grid.OnTitleBtnClick = [&](TDBGrid*, int acol, const AnsiString& field) {
        clicks.emplace_back(acol, field);
    };
    ShowAndActivate(&grid);
    const QHeaderView* header = grid.horizontalHeader();
    // Section positions are relative to the header's viewport, so the click is sent to that
    // viewport. The point is taken after the grid is shown, when the layout is settled.
    const QPoint centre(header->sectionViewportPosition(1) + header->sectionSize(1) / 2,
                        header->height() / 2);
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, centre);
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], std::make_pair(1, AnsiString("QUANTIDADE")));

    // With the link closed, both a real click and a direct ClickTitle must leave the count at 1.
    link.Close();
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, centre);
    grid.ClickTitle(0);
    EXPECT_EQ(clicks.size(), 1u);
    EXPECT_EQ(grid.GridModel()->rowCount(), 0);

    link.Open(10, 9);
    grid.ClickTitle(2);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[1].second, AnsiString("PROCESSO"));
    grid.ClickTitle(7); // no such column
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(DBGrid, CurrentCellFollowsTheLinkBothWays) {
    // Fifty rows with the last one current; rows count from 0 here, hence 49.
    link.Open(50, 49);
    EXPECT_EQ(grid.CurrentRow(), 49);
    link.MoveTo(3);
    EXPECT_EQ(grid.CurrentRow(), 3);
    ShowAndActivate(&grid);
    const QRect cell = grid.visualRect(grid.GridModel()->index(5, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(grid.CurrentRow(), 5);
    EXPECT_EQ(grid.CurrentColumn(), 1);
    EXPECT_EQ(link.CurrentRow(), 5);
    // Reload keeps the column, takes the link's row.
    link.Open(20, 19);
    EXPECT_EQ(grid.CurrentRow(), 19);
    EXPECT_EQ(grid.CurrentColumn(), 1);
}

TEST_F(DBGrid, GetCellParamsSeesThePaintedRowAndHighlightsOnlyTheCurrentCell) {
    // Row 2 counted from 0 is record number 3, the value expected for the highlighted cell and
    // again once painting is over.
    link.Open(6, 2);
    grid.SetCurrentColumn(1);
    struct Seen {
        int recNo;
        AnsiString field;
        bool highlight;
    };
    std::vector<Seen> seen;
    grid.OnGetCellParams = [&](TDBGrid* sender, const AnsiString& field, TCellFont& font, QColor& background,
                               bool highlight) {
        // RecNo is read through the link during the callback, so a handler can look up other
        // fields of the row being painted, not of the current record.
        seen.push_back({sender->DataLink()->RecNo(), field, highlight});
        background = highlight ? QColor(0, 0, 255) : QColor(0, 200, 0);
        font.Color = Qt::white;
    };
    // Without focus the current cell stays marked.
    const QImage image = grid.grab().toImage();
    ASSERT_FALSE(seen.empty());
    int highlighted = 0;
    for (const Seen& s : seen) {
        if (s.highlight) {
            ++highlighted;
            EXPECT_EQ(s.recNo, 3);
            EXPECT_EQ(s.field, AnsiString("QUANTIDADE"));
        }
    }
    // A lower bound, because the same cell may be painted more than once.
    EXPECT_GE(highlighted, 1);
    EXPECT_EQ(link.RecNo(), 3); // painting over: the real current record again
    // The image covers the whole grid, but visualRect answers in viewport coordinates, so both
    // cells are shifted by the viewport's offset before pixels are read.
    const QPoint offset = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    const QRect current = grid.visualRect(grid.GridModel()->index(2, 1)).translated(offset);
    const QRect other = grid.visualRect(grid.GridModel()->index(4, 0)).translated(offset);
    EXPECT_EQ(image.pixelColor(current.left() + 1, current.top() + 1), QColor(0, 0, 255));
    EXPECT_EQ(image.pixelColor(other.left() + 1, other.top() + 1), QColor(0, 200, 0));
}

} // namespace
