// "Gráfico de estoque": the stock chart of the listed movements in a window of its own, with a
// button that saves it as a PNG image.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "viewer/chart/StockChartView.h"

class TStockChartDialog : public QDialog {
public:
    TStockChartDialog(std::unique_ptr<stock_chart::TStockChart> chart, QWidget* parent = nullptr);
    ~TStockChartDialog() override;

    stock_chart::TStockChartView& View() { return *FView; }
    // Called with the chart as shown when the user asks to save it.
    std::function<void(const QImage&)> OnSave;

private:
    stock_chart::TStockChartView* FView;
};
