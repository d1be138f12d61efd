// The stock chart drawn offscreen: the step line and the break marks where the values put them,
// an empty list with its axes, the line reduced to the pixel width for a million movements, the
// same picture from rows streamed by as from the rows loaded, and the PNG written whole or not
// at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QTemporaryDir>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/QtText.h"
#include "support/common/MovementFields.h"
#include "support/widgets/QtTestApp.h"
#include "viewer/chart/StockChart.h"
#include "viewer/stockcard/MovementColumns.h"
#include "workbench/StockRows.h"

namespace {

using namespace stock_chart;
using workbench_test::MovementTime;

bool near(QRgb a, unsigned rgb, int tolerance = 60) {
    const QColor c(a), e = QColor::fromRgb(rgb);
    return std::abs(c.red() - e.red()) + std::abs(c.green() - e.green()) + std::abs(c.blue() - e.blue()) <=
           tolerance;
}

// Whether a pixel of that colour lies within radius of a point.
bool colourNear(const QImage& image, QPointF at, unsigned rgb, int radius = 3) {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p(static_cast<int>(at.x()) + dx, static_cast<int>(at.y()) + dy);
            if (image.rect().contains(p) && near(image.pixel(p), rgb)) return true;
        }
    return false;
}

int pixelsOf(const QImage& image, unsigned rgb) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += near(image.pixel(x, y), rgb, 30);
    return n;
}

class StockChart : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQApplication(); }
    void SetUp() override { Rows.LoadPacket(workbench_test::StockRows()); }
    TClientDataSet Rows;
    const TDateTime From = EncodeDate(2024, 3, 1), To = EncodeDate(2024, 3, 31);
};

TEST_F(StockChart, DrawsTheStepLineAndMarksTheBreaks) {
    TStockChart chart(ExtractStockChartData(Rows, From, To), QStringLiteral("1001 - Caf\u00E9"));
    chart.Layout(QSizeF(900, 600));
    const QImage image = chart.ToImage();
    ASSERT_EQ(image.size(), QSize(900, 600));

    // The stock holds 110 between movements 1 and 2, 85 between 3 and 4: the line is there.
    const TDateTime mid12 = (MovementTime(1) + MovementTime(2)) / 2;
    const TDateTime mid34 = (MovementTime(3) + MovementTime(4)) / 2;
    EXPECT_TRUE(colourNear(image, chart.StockPosition(mid12, 110), kLineRgb));
    EXPECT_TRUE(colourNear(image, chart.StockPosition(mid34, 85), kLineRgb));
    EXPECT_FALSE(colourNear(image, chart.StockPosition(mid34, 110), kLineRgb, 1));
    // Movement 4 breaks the chain (found 90 after 85), movement 5 the arithmetic.
    EXPECT_TRUE(colourNear(image, chart.StockPosition(MovementTime(4), 120), kChainBreakRgb));
    EXPECT_TRUE(colourNear(image, chart.StockPosition(MovementTime(5), 110), kOtherBreakRgb));
    EXPECT_FALSE(colourNear(image, chart.StockPosition(MovementTime(2), 105), kChainBreakRgb, 1));
    // Entries and exits as bars, by day for a month.
    EXPECT_EQ(chart.Data().BucketSize, TBucketSize::Day);
    EXPECT_EQ(chart.Data().Buckets.size(), 31u);
    EXPECT_GT(pixelsOf(image, kEntriesRgb), 100);
    EXPECT_GT(pixelsOf(image, kExitsRgb), 100);
}

// Whether the scene shows an axis label of exactly that text (Qt Charts draws each label as a
// text item and hides those it finds no room for).
bool labelShown(TStockChart& chart, const QString& text) {
    bool found = false;
    for (QGraphicsItem* item : chart.Scene().items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t && t->toPlainText() == text) {
            found = true;
            if (!t->isVisible()) return false;
        }
    return found;
}

TEST_F(StockChart, LabelsThePeriodsFirstDateAtTheLeftEdge) {
    // Short stock values give a narrow value axis, beside which the first date would stick out;
    // a narrow chart has room for fewer dates, written whole.
    struct Case {
        TDateTime from, to;
        QSizeF size;
        QString firstBucket;
    };
    const QString march = toQString(FormatDateTime("mm/yyyy", From));
    for (const Case& c :
         {Case{From, To, QSizeF(900, 600), QString()}, Case{From, To, QSizeF(640, 400), QString()},
          Case{From, To, QSizeF(300, 300), QString()},
          Case{From, EncodeDate(2029, 3, 1), QSizeF(900, 600), march}}) {
        TStockChart chart(ExtractStockChartData(Rows, c.from, c.to), QString());
        chart.Layout(c.size);
        SCOPED_TRACE(c.size.width());
        EXPECT_TRUE(labelShown(chart, toQString(DateToStr(c.from))));
        if (!c.firstBucket.isEmpty()) {
            EXPECT_TRUE(labelShown(chart, c.firstBucket));
        }
    }
}

TEST_F(StockChart, SumsEntriesAndExitsPerBucket) {
    const TStockChartData data = ExtractStockChartData(Rows, From, To);
    double entries = 0, exits = 0;
    for (const auto& b : data.Buckets) {
        entries += b.Entries;
        exits += b.Exits;
    }
    EXPECT_EQ(entries, 55);
    EXPECT_EQ(exits, 35);
    EXPECT_EQ(data.Buckets[9].Entries, 30); // 10 March
    EXPECT_EQ(data.Opening, 100);
    ASSERT_EQ(data.Stock.size(), 6u);
    EXPECT_EQ(data.Stock.back(), 125);

    // The bucket follows the period's length.
    struct Case {
        double days;
        TBucketSize size;
    };
    for (const Case c : {Case{1, TBucketSize::Day}, Case{45, TBucketSize::Day}, Case{46, TBucketSize::Week},
                         Case{366, TBucketSize::Week}, Case{367, TBucketSize::Month},
                         Case{5 * 366, TBucketSize::Month}, Case{5 * 366 + 1, TBucketSize::Year}})
        EXPECT_EQ(BucketSizeFor(c.days), c.size) << c.days;
    EXPECT_EQ(BucketStart(EncodeDate(2024, 3, 14), TBucketSize::Week), EncodeDate(2024, 3, 11)); // a Monday
    EXPECT_EQ(BucketStart(EncodeDate(2024, 3, 14), TBucketSize::Month), EncodeDate(2024, 3, 1));
    EXPECT_EQ(NextBucket(EncodeDate(2024, 12, 1), TBucketSize::Month), EncodeDate(2025, 1, 1));
}

TEST_F(StockChart, AnEmptyListGivesTheAxesAlone) {
    TClientDataSet empty;
    empty.LoadPacket(workbench_test::NoStockRows());
    TStockChart chart(ExtractStockChartData(empty, From, To), QString());
    chart.Layout(QSizeF(800, 500));
    const QImage image = chart.ToImage();
    ASSERT_EQ(image.size(), QSize(800, 500));
    // Nothing drawn inside the plot (the legend above it names the line).
    const QRectF plot = QRectF(chart.StockPosition(From, 1), chart.StockPosition(To + 1, 0)).normalized();
    ASSERT_GT(plot.width(), 600);
    ASSERT_GT(plot.height(), 150);
    EXPECT_EQ(pixelsOf(image.copy(plot.adjusted(2, 2, -2, -2).toRect()), kLineRgb), 0);
    EXPECT_EQ(pixelsOf(image, kChainBreakRgb), 0);
    int dark = 0; // axis lines and labels
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500);
    EXPECT_EQ(RenderStockChart(empty, {QString(), From, To}, QSize(800, 500)).size(), QSize(800, 500));

    // A closed list, too.
    TClientDataSet closed;
    EXPECT_EQ(RenderStockChart(closed, {}, QSize(400, 300)).size(), QSize(400, 300));
}

TEST_F(StockChart, ReducesAMillionMovementsToThePixelWidth) {
    TClientDataSet many;
    many.LoadPacket(workbench_test::ManyStockRows(1'000'000));
    TStockChart chart(ExtractStockChartData(many, std::nullopt, std::nullopt), QString());
    ASSERT_EQ(chart.Data().Times.size(), 1'000'000u);
    chart.Layout(QSizeF(1000, 600));
    EXPECT_LE(chart.LinePointCount(), 4u * 1000 + 2);
    EXPECT_GT(chart.LinePointCount(), 1000u);
    // Every column keeps its lowest and highest stock: the reduced line spans the same range.
    const auto points = StepLinePoints(chart.Data(), chart.Data().From, chart.Data().To, 1000);
    double low = 1e18, high = -1e18, rlow = 1e18, rhigh = -1e18;
    for (double s : chart.Data().Stock) {
        low = std::min(low, s);
        high = std::max(high, s);
    }
    for (const auto& p : points) {
        rlow = std::min(rlow, p.y());
        rhigh = std::max(rhigh, p.y());
    }
    EXPECT_EQ(rlow, std::min(low, 1000.0));
    EXPECT_EQ(rhigh, high);
    EXPECT_FALSE(chart.ToImage().isNull());
}

// Rows streamed by in date order, as the command line reads them, in batches of a few thousand;
// the span as the span statement gives it.
class TPacketChartRows : public IStockChartRows {
public:
    explicit TPacketChartRows(std::shared_ptr<TDataPacket> rows) : FRows(std::move(rows)) {}
    TStockChartSpan Span() override {
        TStockChartSpan span;
        const TMovementRows rows(*FRows);
        for (uint32_t r = 0; r < rows.RowCount; ++r) {
            const auto day = rows.Columns[kColData].Days(r);
            if (!day) continue;
            if (!span.FirstDay) span.FirstDay = day;
            span.LastDay = day;
            const auto after = rows.Columns[kColEstoqueAtual].Integer(r);
            const int64_t v = after.value_or(rows.Columns[kColEstoqueAnterior].Integer(r).value_or(0));
            span.Lowest = std::min(span.Lowest.value_or(v), v);
            span.Highest = std::max(span.Highest.value_or(v), v);
            span.StockRows += after.has_value();
        }
        return span;
    }
    void Read(const std::function<void(const TMovementRows&)>& onBatch) override {
        ++Readings;
        const TMovementRows all(*FRows);
        for (uint32_t from = 0; from < all.RowCount; from += 4000) {
            TDataPacket batch;
            tvtest::AddMovementFields(batch);
            for (uint32_t r = from; r < std::min(all.RowCount, from + 4000); ++r) {
                for (size_t c = 0; c < 9; ++c) {
                    const TMovementColumnReader& col = all.Columns[c];
                    if (col.IsNull(r))
                        batch.Column(c).AppendNull();
                    else if (c < 2)
                        batch.Column(c).AppendInt32(c == 0 ? *col.Days(r) : *col.MsOfDay(r));
                    else if (c < 5)
                        batch.Column(c).AppendInt32(static_cast<int32_t>(*col.Integer(r)));
                    else
                        batch.Column(c).AppendText(col.Text(r));
                }
                batch.CommitRow();
            }
            onBatch(TMovementRows(batch));
        }
    }
    int Readings = 0;

private:
    std::shared_ptr<TDataPacket> FRows;
};

// Movements a minute apart from 1 January 2024, in date order: lead rows with neither stock, then
// a stock walking up and down from 1000 with a break every so often; the first stock before is
// the opening given.
std::shared_ptr<TDataPacket> StreamRows(uint32_t lead, uint32_t n, int32_t opening, uint32_t breakEvery) {
    auto p = std::make_shared<TDataPacket>();
    tvtest::AddMovementFields(*p);
    const int32_t day0 = DateTimeToDays(EncodeDate(2024, 1, 1));
    int32_t stock = 1000;
    for (uint32_t i = 0; i < lead + n; ++i) {
        p->Column(0).AppendInt32(day0 + static_cast<int32_t>(i / 1440));
        p->Column(1).AppendInt32(static_cast<int32_t>(i % 1440) * 60'000);
        const int32_t qty =
            ((i * 7919u) % 23u) < 11 ? -static_cast<int32_t>(i % 5 + 1) : static_cast<int32_t>(i % 7 + 1);
        p->Column(2).AppendInt32(qty);
        if (i < lead) {
            p->Column(3).AppendNull();
            p->Column(4).AppendNull();
        } else {
            if (breakEvery && i % breakEvery == 0) stock += 50; // a chain break
            p->Column(3).AppendInt32(i == lead ? opening : stock);
            stock += qty;
            if (breakEvery && i % breakEvery == 7)
                p->Column(4).AppendNull();
            else
                p->Column(4).AppendInt32(stock);
        }
        for (size_t c = 5; c < 9; ++c)
            p->Column(c).AppendText("x");
        p->CommitRow();
    }
    return p;
}

TEST_F(StockChart, RowsStreamedByDrawTheLoadedRowsPicture) {
    struct Case {
        const char* name;
        std::shared_ptr<TDataPacket> rows;
        std::optional<TDateTime> from, to;
        int readings;
    } cases[] = {
        {"few movements, step by step", StreamRows(0, 300, 1000, 40), std::nullopt, std::nullopt, 1},
        {"reduced to the columns", StreamRows(0, 200'000, 1000, 997), std::nullopt, std::nullopt, 1},
        {"no breaks", StreamRows(0, 50'000, 1000, 0), std::nullopt, std::nullopt, 1},
        {"a period asked for", StreamRows(0, 50'000, 1000, 333), EncodeDate(2024, 1, 5),
         EncodeDate(2024, 1, 20), 1},
        // The opening stock, far above the rest, widens the axis; the marks of the rows before it
        // are kept until it comes, or read again when they are too many.
        {"rows without stocks first", StreamRows(500, 20'000, 90'000, 101), std::nullopt, std::nullopt, 1},
        {"too many rows without stocks first", StreamRows(70'000, 20'000, 90'000, 101), std::nullopt,
         std::nullopt, 2},
        {"no stock at all", StreamRows(3000, 0, 0, 0), std::nullopt, std::nullopt, 1},
        {"no rows", StreamRows(0, 0, 0, 0), EncodeDate(2024, 2, 1), std::nullopt, 1},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet loaded;
        loaded.LoadPacket(c.rows);
        const TStockChartOptions options{QStringLiteral("7 - Produto"), c.from, c.to};
        const QImage expected = RenderStockChart(loaded, options, QSize(1200, 800));
        TPacketChartRows streamed(c.rows);
        const QImage drawn = RenderStreamedStockChart(streamed, options, QSize(1200, 800));
        EXPECT_TRUE(drawn == expected);
        EXPECT_EQ(streamed.Readings, c.readings);
    }
}

TEST_F(StockChart, FewMovementsAreDrawnStepByStep) {
    const TStockChartData data = ExtractStockChartData(Rows, From, To);
    const auto points = StepLinePoints(data, From, To + 1, 800);
    // From the opening: two points a movement (before and after it), then on to the period's end.
    ASSERT_EQ(points.size(), 13u);
    EXPECT_EQ(points[0], QPointF(MovementTime(1), 100));
    EXPECT_EQ(points[1], QPointF(MovementTime(1), 110));
    EXPECT_EQ(points[6], QPointF(MovementTime(4), 85));
    EXPECT_EQ(points[7], QPointF(MovementTime(4), 120));
    EXPECT_EQ(points.back(), QPointF(To + 1, 125));
}

TEST_F(StockChart, SavesAPngWholeOrNotAtAll) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("estoque.png"));
    SaveStockChartPng(Rows, {QStringLiteral("1001"), From, To}, QSize(640, 400), path);
    QImage saved(path);
    EXPECT_EQ(saved.size(), QSize(640, 400));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/estoque.png"));
    try {
        SaveStockChartPng(Rows, {}, QSize(320, 200), missing);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("estoque.png"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
