// "Conferir estoque": the audit's summary (rows, opening and closing balance, entries, exits)
// and the list of the breaks of the stock chain; a double-click (or Enter) on a break asks the
// window to move its grid to that movement.
#pragma once

#include <QDialog>

#include <functional>

#include "viewer/stockcard/StockAudit.h"

class QTableView;

class TStockAuditDialog : public QDialog {
public:
    TStockAuditDialog(TStockAuditSummary summary, QWidget* parent = nullptr);
    ~TStockAuditDialog() override;

    // Called with the physical row of the break the user picked.
    std::function<void(uint32_t row)> OnGoToRow;

    QTableView* Breaks() const { return FBreaks; }
    const TStockAuditSummary& Summary() const { return FSummary; }
    // The summary's text as the dialog shows it.
    QString SummaryText() const;
    // Picks the break at a line of the list, as a double-click on it does.
    void PickBreak(int line);

private:
    TStockAuditSummary FSummary;
    QTableView* FBreaks;
};
