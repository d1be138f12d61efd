// The stock chart: above, the stock after each movement as a step line over the period, with
// the chain breaks marked; below, the entries and exits as bars per day, week or month. Axis
// labels follow the regional formats. The same chart is drawn in the window, into an image
// with no window at all (the command line), and saved as PNG.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

#include "platform/core/DateTime.h"
#include "viewer/chart/StockChartData.h"

class QGraphicsScene;
class QPainter;
class TClientDataSet;
class QChart;
class QCategoryAxis;

namespace stock_chart {

struct TStockChartOptions {
    QString Title;                     // the product, as the window shows it
    std::optional<TDateTime> From, To; // the period; an open end takes the movements' own
};

// Colours of the chart, for those who check what it drew.
inline constexpr unsigned kLineRgb = 0x1F5FAF;
inline constexpr unsigned kChainBreakRgb = 0xE00000;
inline constexpr unsigned kOtherBreakRgb = 0xA000C0;
inline constexpr unsigned kEntriesRgb = 0x4CAF50;
inline constexpr unsigned kExitsRgb = 0xE0A030;

// Both charts in one graphics scene, laid out for a size; the line and the marks are rebuilt
// for the pixel width of each layout. Needs the Qt Widgets application object.
class TStockChart {
public:
    TStockChart(TStockChartData data, QString title);
    ~TStockChart();
    TStockChart(const TStockChart&) = delete;
    TStockChart& operator=(const TStockChart&) = delete;

    QGraphicsScene& Scene() { return *FScene; }
    const TStockChartData& Data() const { return FData; }
    // Lays both charts out over (0, 0, size) and rebuilds the reduced series.
    void Layout(QSizeF size);
    void Render(QPainter& painter);
    QImage ToImage() const;
    // Where a point of the stock line lies in the scene.
    QPointF StockPosition(TDateTime time, double stock) const;
    // Points the line was last built with (for the width it is drawn at).
    std::size_t LinePointCount() const { return FLinePoints; }
    // The pixel columns of the period the line was last reduced to.
    int LineColumns() const { return FLineColumns; }

private:
    void buildStockChart();
    void buildBarChart();
    void fillTimeAxis(double plotWidth);
    void fillStockSeries(int columns);

    TStockChartData FData;
    QString FTitle;
    std::unique_ptr<QGraphicsScene> FScene;
    QChart* FStock = nullptr; // owned by the scene
    QChart* FBars = nullptr;
    QCategoryAxis* FTimeAxis = nullptr; // the stock chart's, and the bars' buckets
    QCategoryAxis* FBucketAxis = nullptr;
    QSizeF FSize;
    std::size_t FLinePoints = 0;
    int FLineColumns = 0;
};

// The chart of a movement dataset drawn into an image of that size. Like everything of Qt
// Charts it needs a QApplication, which the offscreen platform gives without any display.
QImage RenderStockChart(const TClientDataSet& movements, const TStockChartOptions& options, QSize size);
// The same, saved as a PNG file (written under a temporary name and then renamed, so a failure
// leaves nothing half-written under the name). Raises Exception with a clear message.
void SaveStockChartPng(const TClientDataSet& movements, const TStockChartOptions& options, QSize size,
                       const QString& path);
// The chart of rows that are not held, reduced as they stream by (read twice or three times when
// the first reading cannot settle the width), drawn and saved the same ways.
QImage RenderStreamedStockChart(IStockChartRows& rows, const TStockChartOptions& options, QSize size);
void SaveStreamedStockChartPng(IStockChartRows& rows, const TStockChartOptions& options, QSize size,
                               const QString& path);
// Saves an image as PNG the same way.
void SavePng(const QImage& image, const QString& path);

} // namespace stock_chart
