// The window's workbench over the movement list: the grid's context menu (right click and the
// menu key) with Copiar, the exports, Conferir estoque, the stock chart, the stock card and
// Localizar produto, Filtrar and Conferência geral; Ctrl+C on the grid, Ctrl+F in the window; Enter in
// eCodigo runs Consultar, F2 there finds a product by its name; Qt's own dialogs in the user's language.
// Installed once on each window, which it reaches through IMovementWindow alone; nothing of the window's own
// behaviour changes.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "platform/core/DateTime.h"
#include "platform/core/Progress.h"

class QAction;
class QLocale;
class QMenu;
class IMovementWindow;
class TClientDataSet;
class TLumoIBQuery;
class TLumoIBTransaction;
class TFilteredMovements;
class TMovementFilterBar;
class TDataSetReportRows;
class TTableAuditDialog;
struct TProductBreaks;
namespace report {
class IReportPreview;
class IReportDataSource;
} // namespace report

class TWorkbench : public QObject {
public:
    explicit TWorkbench(IMovementWindow& window);
    ~TWorkbench() override;

    QMenu* Menu() const { return FMenu; }
    // Where the stock card shows its pages; null: the report's own preview window. Not owned.
    report::IReportPreview* StockCardPreview = nullptr;
    // The entries, enabled only while Qry_Consulta is open.
    QAction* Copiar;
    QAction* CopiarTudo;
    QAction* ExportarExcel;
    QAction* ExportarCsv;
    QAction* ConferirEstoque;
    QAction* GraficoEstoque;
    QAction* FichaEstoque;
    QAction* LocalizarProduto; // F2; always enabled
    QAction* Filtrar;          // Ctrl+F
    QAction* ConferenciaGeral; // always enabled

    void UpdateActions();

    // The handlers of the entries.
    void CopyRows(bool allRows);
    void ExportExcel();
    void ExportCsv();
    void CheckStock();
    void ShowChart();
    void ShowStockCard();
    // Loads the reference products, lets the user pick one and runs Consultar for it.
    void FindProduct();
    // Shows the filter's panel.
    void ShowFilter();
    TFilteredMovements& Filter() { return *FFilter; }
    // The panel, once shown (null before).
    TMovementFilterBar* FilterBar() const { return FFilterBar; }
    // Starts the whole-table audit in a window of its own (direct mode only), or shows the one
    // open.
    void ShowTableAudit();
    TTableAuditDialog* TableAudit() const;
    // Lists a product around its first break (the days from 15 before to 15 after) and makes the
    // break's movement current.
    void OpenProductBreak(const TProductBreaks& product);
    // The rows the entries act on: the visible rows while a filter is on, else the list.
    TClientDataSet& Rows();

    // The product and period of the listed rows: the code, name and type shown, the dates the
    // list was made for.
    QString ProductText() const;
    std::optional<TDateTime> PeriodFrom() const;
    std::optional<TDateTime> PeriodTo() const;
    // The name suggested for files made from the list, without extension: "<code>_<from>_<to>".
    QString FileBaseName() const;
    // Moves the grid to a physical row of the list.
    void GoToRow(uint32_t row);

private:
    // Asks for a target file (never replacing one without asking) and writes it; failures in a
    // clear box. write gets the chosen path and the callback of the progress dialog shown
    // meanwhile; cancelled there, nothing is written.
    void saveAs(const QString& caption, const QString& extension, const QString& filter,
                const std::function<void(const QString& path, const TProgressFn& progress)>& write);
    void popup(const QPoint& viewportPos);
    void copyCurrent();
    void copyAll();

    IMovementWindow& FWindow;
    QWidget& FForm; // the window, parent of the menu and the dialogs
    TClientDataSet& FRows;
    QMenu* FMenu;
    // The search's own query and transaction, on the window's database.
    std::unique_ptr<TLumoIBTransaction> FSearchTransaction;
    std::unique_ptr<TLumoIBQuery> FSearchQuery;
    // The filter, its panel, and what the report printed before a filter was on.
    void filterChanged();
    void refillFilter();
    std::unique_ptr<TFilteredMovements> FFilter;
    TMovementFilterBar* FFilterBar = nullptr;
    std::unique_ptr<TDataSetReportRows> FFilterReportRows;
    report::IReportDataSource* FReportSource = nullptr;
    std::u16string FReportTitle;
    bool FReportSwapped = false;
    QObject* FTableAudit = nullptr; // the dialog, while it is open
};

// Installs the workbench on a window (once; later calls do nothing) and, once per process,
// Qt's own translation for the user's locale.
void InstallWorkbench(IMovementWindow& window);
// Qt's own texts (file, print and page setup dialogs) in a locale's language: qtbase's
// translation, in place of one installed before. False when there is none for the locale.
bool InstallQtTranslation(const QLocale& locale);
// The workbench of a window, or null.
TWorkbench* WorkbenchOf(IMovementWindow& window);
