/*
 * Puts a chart view and two buttons in a window; saving hands the view's image to OnSave, and no
 * file is written here.
 */
#include "viewer/workbench/StockChartDialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/QtText.h"

TStockChartDialog::TStockChartDialog(std::unique_ptr<stock_chart::TStockChart> chart, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("GraficoEstoque"));
    // Split so that the f of "fico" is not read as another hex digit of \xE1.
    setWindowTitle(toQString("Gr\xE1"
                             "fico de estoque"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    FView = new stock_chart::TStockChartView(std::move(chart), this);
    layout->addWidget(FView, 1);
    auto* buttons = new QDialogButtonBox(this);
    // ActionRole leaves the dialog open after saving, while the reject role of the other button
    // closes it.
    QPushButton* save = buttons->addButton(toQString("Salvar imagem PNG\x85"), QDialogButtonBox::ActionRole);
    save->setObjectName(QStringLiteral("SalvarPng"));
    QPushButton* close = buttons->addButton(QStringLiteral("Fechar"), QDialogButtonBox::RejectRole);
    close->setDefault(true);
    // OnSave is looked up at the click, so it may be set after construction.
    connect(save, &QPushButton::clicked, this, [this] {
        if (OnSave) OnSave(FView->Image());
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(1000, 680);
}

TStockChartDialog::~TStockChartDialog() = default;
