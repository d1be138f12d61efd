// The stock chart as a widget: a graphics view over the chart's scene that lays the chart out
// again, with the line reduced to the new width, whenever it is resized.
#pragma once

#include <QGraphicsView>

#include <memory>

#include "viewer/chart/StockChart.h"

namespace stock_chart {

class TStockChartView : public QGraphicsView {
public:
    TStockChartView(std::unique_ptr<TStockChart> chart, QWidget* parent = nullptr);
    ~TStockChartView() override;

    TStockChart& Chart() { return *FChart; }
    // The chart as it is shown, at the view's size.
    QImage Image() const { return FChart->ToImage(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<TStockChart> FChart;
};

} // namespace stock_chart
