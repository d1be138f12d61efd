// "Conferência geral" in the window: the whole-table audit running on its own thread, with a
// progress bar (products done), rows a second, time left and Cancelar; then the products with
// breaks (code, name, breaks by kind, the first break's date), exported to XLSX or CSV. A
// double-click (or Enter) on a product asks the window to open it around its first break.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/tableaudit/WholeTableAudit.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;
class TProductBreaksModel;

class TTableAuditDialog : public QDialog {
public:
    // Starts the audit at once.
    TTableAuditDialog(std::unique_ptr<TWholeTableAudit> audit, QWidget* parent = nullptr);
    ~TTableAuditDialog() override;

    // Called with the product the user picked.
    std::function<void(const TProductBreaks&)> OnOpenProduct;

    TWholeTableAudit& Audit() { return *FAudit; }
    const std::vector<TProductBreaks>& Products() const;
    QProgressBar* Bar() const { return FBar; }
    QLabel* Status() const { return FStatus; }
    QPushButton* CancelButton() const { return FCancel; }
    QTableView* Table() const { return FTable; }
    // Takes what the audit found since the last look and shows how far it is (the timer's work).
    void Poll();
    // Picks the product at a line of the list, as a double-click on it does.
    void PickProduct(int line);

    // The list as a file; errors pass as exceptions (EExportError for the file).
    void WriteCsv(const std::string& path) const;
    void WriteXlsx(const std::string& path) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void exportAs(bool xlsx);
    std::unique_ptr<TWholeTableAudit> FAudit;
    QProgressBar* FBar;
    QLabel* FStatus;
    QPushButton* FCancel;
    QPushButton* FExportXlsx;
    QPushButton* FExportCsv;
    QTableView* FTable;
    TProductBreaksModel* FModel;
    QTimer* FTimer;
    bool FReported = false;
};
