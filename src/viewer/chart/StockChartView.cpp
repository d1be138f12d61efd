/*
 * Shows a chart's scene in a scrollbar-free view and lays it out afresh at each resize; the chart
 * passed in must not be null.
 */
#include "viewer/chart/StockChartView.h"

#include <QResizeEvent>

namespace stock_chart {

TStockChartView::TStockChartView(std::unique_ptr<TStockChart> chart, QWidget* parent)
    : QGraphicsView(parent), FChart(std::move(chart)) {
    setScene(&FChart->Scene());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(480, 320);
}

TStockChartView::~TStockChartView() {
    // FChart is destroyed right after this body, before the QGraphicsView base, so the view lets
    // go of the scene while the chart still exists.
    setScene(nullptr);
}

void TStockChartView::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    const QSize size = viewport()->size();
    FChart->Layout(QSizeF(size));
    // Matching the viewport keeps one scene unit to one pixel.
    setSceneRect(QRectF(QPointF(0, 0), QSizeF(size)));
}

} // namespace stock_chart
