// The stock chart drawn offscreen: the step line and the break marks where the values put them,
// an empty list with its axes, the line reduced to the pixel width for a million movements, and
// the PNG written whole or not at all.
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
#include "support/widgets/QtTestApp.h"
#include "viewer/chart/StockChart.h"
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
