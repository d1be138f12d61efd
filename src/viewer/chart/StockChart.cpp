#include "viewer/chart/StockChart.h"

#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/files/ExportFile.h"
#include "platform/ui/QtText.h"

namespace stock_chart {
namespace {

constexpr double kStockShare = 0.62; // of the height, for the stock chart

QColor rgb(unsigned value) {
    return QColor::fromRgb(value);
}

QString text(const AnsiString& ansi) {
    return toQString(ansi);
}

// An integer with the regional thousands separator.
QString integerText(double value) {
    // Written from the double itself: the axis of 64-bit stocks reaches past what a long long
    // holds.
    const double v = std::round(value);
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::fabs(v));
    const std::string digits = buffer;
    std::string out;
    const char sep = FormatSettings().ThousandSeparator;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && sep) out += sep;
        out += digits[i];
    }
    return text((v < 0 ? "-" : "") + out);
}

// A round step giving about `count` intervals over span.
double niceStep(double span, int count) {
    if (span <= 0) return 1;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return std::max(1.0, m * power);
    return std::max(1.0, 10 * power);
}

// A value axis whose labels are written by us (QCategoryAxis at the values themselves).
QCategoryAxis* valueAxis(double low, double high, int count) {
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const double step = niceStep(high - low, count);
    const double first = std::floor(low / step) * step;
    double last = std::ceil(high / step) * step;
    if (last <= first) last = first + step;
    axis->setStartValue(first);
    for (double v = first; v <= last + step / 2; v += step)
        axis->append(integerText(v), v);
    axis->setRange(first, last);
    axis->setGridLineVisible(true);
    return axis;
}

QString dateText(TDateTime day) {
    return text(DateToStr(day));
}

// The regional date pattern without its year ("dd/mm/yyyy" -> "dd/mm").
AnsiString dayMonthPattern(AnsiString pattern) {
    for (const char* year : {"yyyy", "yy"}) {
        const auto at = pattern.find(year);
        if (at == AnsiString::npos) continue;
        std::size_t from = at, to = at + std::string_view(year).size();
        if (to < pattern.size() && !std::isalpha(static_cast<unsigned char>(pattern[to])))
            ++to;
        else if (from > 0 && !std::isalpha(static_cast<unsigned char>(pattern[from - 1])))
            --from;
        pattern.erase(from, to - from);
        break;
    }
    return pattern;
}

QString bucketText(TDateTime start, TBucketSize size) {
    const TFormatSettings& fs = FormatSettings();
    switch (size) {
    case TBucketSize::Day:
    case TBucketSize::Week:
        return text(FormatDateTime(dayMonthPattern(fs.ShortDateFormat), start, fs));
    case TBucketSize::Month:
        return text(FormatDateTime("mm/yyyy", start, fs));
    case TBucketSize::Year:
        return text(FormatDateTime("yyyy", start, fs));
    }
    return dateText(start);
}

QString bucketName(TBucketSize size) {
    switch (size) {
    case TBucketSize::Day:
        return QStringLiteral("por dia");
    case TBucketSize::Week:
        return QStringLiteral("por semana");
    case TBucketSize::Month:
        return text("por m\xEAs");
    case TBucketSize::Year:
        return QStringLiteral("por ano");
    }
    return {};
}

// Qt Charts hides an axis label whose text would begin left of the chart's content, and a label
// on the first value of a bottom axis is centred on the plot's left edge: with a narrow value
// axis beside it, the period's first date went missing. This widens the axis range to the left
// just enough for that label's text to begin inside the content. The layout must be current;
// gives whether the range changed (the layout is then out of date).
bool makeRoomForFirstLabel(QChart* chart, QCategoryAxis* axis, double low, double high) {
    const QStringList labels = axis->categoriesLabels();
    if (labels.isEmpty() || high <= low) return false;
    const double first = axis->endValue(labels.first());
    const QRectF plot = chart->plotArea();
    qreal layoutLeft = 0, unused = 0;
    if (chart->layout()) chart->layout()->getContentsMargins(&layoutLeft, &unused, &unused, &unused);
    const double contentLeft = layoutLeft + chart->margins().left();
    const double half = QFontMetricsF(axis->labelsFont()).horizontalAdvance(labels.first()) / 2 + 2;
    // Pixels the label's value must lie right of the plot's left edge.
    const double need = contentLeft + half - plot.left();
    const double width = plot.width();
    if (need <= 0 || need >= width / 2 || first < low || first >= high) return false;
    if ((first - low) * width / (high - low) >= need) return false;
    // With the range [low', high], first lies need pixels in: (first - low') / (high - low') = need / width.
    const double span = (high - first) * width / (width - need);
    axis->setRange(high - span, high);
    return true;
}

void hideLegendMarkers(QChart* chart, QAbstractSeries* series) {
    for (QLegendMarker* m : chart->legend()->markers(series))
        m->setVisible(false);
}

} // namespace

TStockChart::TStockChart(TStockChartData data, QString title)
    : FData(std::move(data)), FTitle(std::move(title)), FScene(std::make_unique<QGraphicsScene>()) {
    FStock = new QChart;
    FBars = new QChart;
    for (QChart* c : {FStock, FBars}) {
        c->setAnimationOptions(QChart::NoAnimation);
        c->setBackgroundRoundness(0);
        c->legend()->setAlignment(Qt::AlignTop);
        FScene->addItem(c);
    }
    buildStockChart();
    buildBarChart();
    Layout(QSizeF(960, 600));
}

TStockChart::~TStockChart() = default;

void TStockChart::buildStockChart() {
    QString title = QStringLiteral("Estoque");
    if (!FTitle.trimmed().isEmpty()) title += text(" \x97 ") + FTitle.trimmed();
    title += QStringLiteral("  (") + dateText(FData.From) + QStringLiteral(" a ") + dateText(FData.To - 1) +
             QStringLiteral(")");
    FStock->setTitle(title);

    auto* line = new QLineSeries;
    line->setName(text("Estoque ap\xF3s cada movimento"));
    line->setPen(QPen(rgb(kLineRgb), 2));
    auto* chain = new QScatterSeries;
    chain->setName(QStringLiteral("Quebra de encadeamento"));
    chain->setMarkerShape(QScatterSeries::MarkerShapeCircle);
    chain->setMarkerSize(10);
    chain->setColor(rgb(kChainBreakRgb));
    chain->setBorderColor(rgb(kChainBreakRgb));
    auto* other = new QScatterSeries;
    other->setName(text("Quebra aritm\xE9tica ou valor nulo"));
    other->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    other->setMarkerSize(9);
    other->setColor(rgb(kOtherBreakRgb));
    other->setBorderColor(rgb(kOtherBreakRgb));
    FStock->addSeries(line);
    FStock->addSeries(chain);
    FStock->addSeries(other);

    // Time axis: whole days, labelled when laid out.
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setTruncateLabels(false); // as many labels as fit whole
    x->setRange(FData.From, FData.To);
    FTimeAxis = x;
    fillTimeAxis(7 * 100);

    const auto [low, high] = StockAxisRange(FData);
    auto* y = valueAxis(low, high, 6);
    FStock->addAxis(x, Qt::AlignBottom);
    FStock->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : FStock->series()) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    if (!FData.HasBreaks()) {
        hideLegendMarkers(FStock, chain);
        hideLegendMarkers(FStock, other);
    }
}

void TStockChart::buildBarChart() {
    // No title: the legend says what the bars are, and the plot keeps the room.
    auto* entries = new QBarSet(text("Entradas ") + bucketName(FData.BucketSize));
    auto* exits = new QBarSet(text("Sa\xED"
                                   "das ") +
                              bucketName(FData.BucketSize));
    entries->setColor(rgb(kEntriesRgb));
    entries->setBorderColor(rgb(kEntriesRgb));
    exits->setColor(rgb(kExitsRgb));
    exits->setBorderColor(rgb(kExitsRgb));
    double high = 1;
    for (const auto& b : FData.Buckets) {
        entries->append(b.Entries);
        exits->append(b.Exits);
        high = std::max({high, b.Entries, b.Exits});
    }
    auto* bars = new QBarSeries;
    bars->append(entries);
    bars->append(exits);
    bars->setBarWidth(0.8);
    FBars->addSeries(bars);

    // Bucket i is drawn at x = i; about a dozen labels, each at its bucket.
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const int n = static_cast<int>(FData.Buckets.size());
    const int every = std::max(1, (n + 7) / 8);
    x->setStartValue(-0.5);
    for (int i = 0; i < n; i += every)
        x->append(bucketText(FData.Buckets[static_cast<std::size_t>(i)].Start, FData.BucketSize), i);
    x->setRange(-0.5, std::max(0.5, n - 0.5));
    x->setGridLineVisible(false);
    FBucketAxis = x;
    auto* y = valueAxis(0, high, 4);
    FBars->addAxis(x, Qt::AlignBottom);
    FBars->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
}

void TStockChart::fillTimeAxis(double plotWidth) {
    // Up to seven dates, whole days apart, with room between them.
    const double width = QFontMetricsF(FTimeAxis->labelsFont()).horizontalAdvance(dateText(FData.From));
    const int count = std::clamp(static_cast<int>(plotWidth / (width + 24)), 1, 7);
    const double step = std::max(1.0, std::ceil((FData.To - FData.From) / count));
    for (const QString& label : FTimeAxis->categoriesLabels())
        FTimeAxis->remove(label);
    FTimeAxis->setStartValue(FData.From - step); // the first label gets a category's room too
    for (double d = FData.From; d <= FData.To + 1e-9; d += step)
        FTimeAxis->append(dateText(d), d);
}

void TStockChart::fillStockSeries(int columns) {
    // The columns of the period itself, when the axis begins a little before it.
    const double span = FTimeAxis->max() - FTimeAxis->min();
    if (span > 0) columns = std::max(10, static_cast<int>(columns * (FData.To - FData.From) / span));
    const auto series = FStock->series();
    auto* line = static_cast<QLineSeries*>(series.at(0));
    auto* chain = static_cast<QScatterSeries*>(series.at(1));
    auto* other = static_cast<QScatterSeries*>(series.at(2));
    FLineColumns = columns;
    if (FData.Reduced) {
        // Reduced for the width of the layout it was made for (the last one).
        const auto& r = *FData.Reduced;
        FLinePoints = r.Line.size();
        line->replace(QList<QPointF>(r.Line.begin(), r.Line.end()));
        chain->replace(QList<QPointF>(r.Chain.begin(), r.Chain.end()));
        other->replace(QList<QPointF>(r.Other.begin(), r.Other.end()));
        return;
    }
    const auto points = StepLinePoints(FData, FData.From, FData.To, columns);
    FLinePoints = points.size();
    line->replace(QList<QPointF>(points.begin(), points.end()));
    const auto c = BreakPoints(FData, true, FData.From, FData.To, columns);
    chain->replace(QList<QPointF>(c.begin(), c.end()));
    const auto o = BreakPoints(FData, false, FData.From, FData.To, columns);
    other->replace(QList<QPointF>(o.begin(), o.end()));
}

void TStockChart::Layout(QSizeF size) {
    FSize = size;
    const double stockHeight = std::floor(size.height() * kStockShare);
    FStock->setGeometry(QRectF(0, 0, size.width(), stockHeight));
    FBars->setGeometry(QRectF(0, stockHeight, size.width(), size.height() - stockHeight));
    // Laid out now, not when the event loop comes round: the plot's width decides the line, and
    // the axes' ranges make room for their first labels.
    FTimeAxis->setRange(FData.From, FData.To);
    const double lastBucket = std::max(0.5, static_cast<int>(FData.Buckets.size()) - 0.5);
    FBucketAxis->setRange(-0.5, lastBucket);
    for (QChart* c : {FStock, FBars})
        if (c->layout()) c->layout()->activate();
    fillTimeAxis(FStock->plotArea().width());
    if (makeRoomForFirstLabel(FStock, FTimeAxis, FData.From, FData.To) && FStock->layout())
        FStock->layout()->activate();
    if (makeRoomForFirstLabel(FBars, FBucketAxis, -0.5, lastBucket) && FBars->layout())
        FBars->layout()->activate();
    FScene->setSceneRect(QRectF(QPointF(0, 0), size));
    fillStockSeries(std::max(10, static_cast<int>(FStock->plotArea().width())));
}

void TStockChart::Render(QPainter& painter) {
    FScene->render(&painter, QRectF(QPointF(0, 0), FSize), QRectF(QPointF(0, 0), FSize));
}

QImage TStockChart::ToImage() const {
    QImage image(FSize.toSize(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    FScene->render(&painter, QRectF(QPointF(0, 0), FSize), QRectF(QPointF(0, 0), FSize));
    painter.end();
    return image;
}

QPointF TStockChart::StockPosition(TDateTime time, double stock) const {
    return FStock->mapToPosition(QPointF(time, stock), FStock->series().at(0)) + FStock->pos();
}

QImage RenderStockChart(const TClientDataSet& movements, const TStockChartOptions& options, QSize size) {
    TStockChart chart(ExtractStockChartData(movements, options.From, options.To), options.Title);
    chart.Layout(QSizeF(size));
    return chart.ToImage();
}

void SavePng(const QImage& image, const QString& path) {
    // Encoded in memory first: a failed write then shows as the file's own error.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        throw Exception("Falha ao gravar a imagem no arquivo \"" + fromQString(path) + "\"");
    TExportFile file(QFile::encodeName(path).toStdString());
    file.Sink().Write(std::string_view(png.constData(), static_cast<size_t>(png.size())));
    file.Commit();
}

QImage RenderStreamedStockChart(IStockChartRows& rows, const TStockChartOptions& options, QSize size) {
    // The width the line is reduced to: the layout's, for the chart without its line.
    auto columnsFor = [&](const TStockChartData& frame) {
        TStockChart layout(frame, options.Title);
        layout.Layout(QSizeF(size));
        return layout.LineColumns();
    };
    TStockChartData data = StreamStockChartData(rows, options.From, options.To, columnsFor);
    const int columns = data.Reduced ? data.Reduced->Columns : 0;
    TStockChart chart(std::move(data), options.Title);
    chart.Layout(QSizeF(size));
    // The marks may lay the legend out otherwise: reduced again for the width it then has.
    if (chart.LineColumns() != columns) {
        const int drawn = chart.LineColumns();
        TStockChart again(StreamStockChartData(rows, options.From, options.To,
                                               [drawn](const TStockChartData&) { return drawn; }),
                          options.Title);
        again.Layout(QSizeF(size));
        return again.ToImage();
    }
    return chart.ToImage();
}

void SaveStreamedStockChartPng(IStockChartRows& rows, const TStockChartOptions& options, QSize size,
                               const QString& path) {
    const QImage image = RenderStreamedStockChart(rows, options, size);
    rows.GoingOn();
    SavePng(image, path);
}

void SaveStockChartPng(const TClientDataSet& movements, const TStockChartOptions& options, QSize size,
                       const QString& path) {
    SavePng(RenderStockChart(movements, options, size), path);
}

} // namespace stock_chart
