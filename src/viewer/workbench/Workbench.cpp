#include "viewer/workbench/Workbench.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTranslator>

#include <memory>

#include "data/LumoIBDatabase.h"
#include "data/LumoIBQuery.h"
#include "data/LumoIBTransaction.h"
#include "platform/core/Cp1252.h"
#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/report/Report.h"
#include "platform/ui/EventDispatch.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressDialog.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WaitCursor.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DigitEdit.h"
#include "platform/widgets/GlowButton.h"
#include "platform/widgets/Label.h"
#include "viewer/MovementWindow.h"
#include "viewer/chart/StockChart.h"
#include "viewer/filter/FilteredMovements.h"
#include "viewer/filter/MovementFilterBar.h"
#include "viewer/productsearch/ProductSearchDialog.h"
#include "viewer/report/DataSetReportRows.h"
#include "viewer/report/MovementReportTemplate.h"
#include "viewer/report/PrintMovementReport.h"
#include "viewer/report/StockCardReportTemplate.h"
#include "viewer/stockcard/CsvExport.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"
#include "viewer/stockcard/XlsxExport.h"
#include "viewer/tableaudit/TableAuditDialog.h"
#include "viewer/workbench/RowsText.h"
#include "viewer/workbench/StockAuditDialog.h"
#include "viewer/workbench/StockChartDialog.h"
#include "viewer/workbench/WorkbenchUi.h"

namespace {

// WorkbenchOf searches for this name, so the constructor has to set the same one.
const char* const kObjectName = "Workbench";

QString text(const AnsiString& ansi) {
    return toQString(ansi);
}

std::optional<TDateTime> dateParam(TClientDataSet& rows, const char* name) {
    const TParam* p = rows.Params.FindParam(name);
    // A missing, null or unconvertible parameter counts as no bound, so a bad value does not stop
    // the command that asked.
    if (!p || p->IsNull()) return std::nullopt;
    try {
        return p->Value().AsDateTime();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The product code the list was made for.
int32_t productCode(TClientDataSet& rows) {
    // Read from the query's parameter rather than from the text in eCodigo. 0 stands for a code
    // that is missing or cannot be converted.
    const TParam* p = rows.Params.FindParam("xCodigo");
    if (!p || p->IsNull()) return 0;
    try {
        return p->Value().AsInteger();
    } catch (const std::exception&) {
        return 0;
    }
}

// Ctrl+C on the grid copies the current row (the grid would copy one cell).
class TCopyKeyFilter : public QObject {
public:
    TCopyKeyFilter(TWorkbench& workbench, QObject* parent) : QObject(parent), FWorkbench(workbench) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy)) {
                // Accepting the ShortcutOverride makes Qt deliver the key as a KeyPress instead of
                // firing a shortcut. The copy waits for that KeyPress, so it runs once per press.
                event->accept();
                if (event->type() == QEvent::KeyPress && FWorkbench.Copiar->isEnabled())
                    FWorkbench.CopyRows(false);
                // The key is swallowed even when Copiar is disabled, so the grid's own one-cell
                // copy does not step in.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TWorkbench& FWorkbench;
};

// F2 in the code box opens Localizar produto.
class TFindKeyFilter : public QObject {
public:
    TFindKeyFilter(TWorkbench& workbench, QObject* parent) : QObject(parent), FWorkbench(workbench) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2 &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            FWorkbench.LocalizarProduto->trigger();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TWorkbench& FWorkbench;
};

} // namespace

TWorkbench::TWorkbench(IMovementWindow& window)
    : QObject(&window.WindowWidget()), FWindow(window), FForm(window.WindowWidget()),
      FRows(window.MovementQuery()) {
    setObjectName(QString::fromLatin1(kObjectName));
    FMenu = new QMenu(&FForm);
    FMenu->setObjectName(QStringLiteral("GradeMenu"));
    auto entry = [this](const char* name, const AnsiString& caption, void (TWorkbench::*handler)()) {
        QAction* a = FMenu->addAction(text(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler](bool) {
            // Errors end in the framework's error box, as every handler's do.
            DispatchEvent([&] { (this->*handler)(); });
        });
        return a;
    };
    Copiar = entry("acCopiar", "Copiar", &TWorkbench::copyCurrent);
    Copiar->setShortcut(QKeySequence::Copy);
    Copiar->setShortcutContext(Qt::WidgetShortcut);
    CopiarTudo = entry("acCopiarTudo", "Copiar todas as linhas", &TWorkbench::copyAll);
    FMenu->addSeparator();
    ExportarExcel = entry("acExportarExcel", "Exportar para Excel\x85", &TWorkbench::ExportExcel);
    ExportarCsv = entry("acExportarCsv", "Exportar CSV\x85", &TWorkbench::ExportCsv);
    FMenu->addSeparator();
    ConferirEstoque = entry("acConferirEstoque", "Conferir estoque", &TWorkbench::CheckStock);
    GraficoEstoque = entry("acGraficoEstoque",
                           "Gr\xE1"
                           "fico de estoque\x85",
                           &TWorkbench::ShowChart);
    FichaEstoque = entry("acFichaEstoque", "Ficha de estoque\x85", &TWorkbench::ShowStockCard);
    FMenu->addSeparator();
    LocalizarProduto = entry("acLocalizarProduto", "Localizar produto\x85", &TWorkbench::FindProduct);
    LocalizarProduto->setShortcut(QKeySequence(Qt::Key_F2));
    LocalizarProduto->setShortcutContext(Qt::WidgetShortcut);
    Filtrar = entry("acFiltrar", "Filtrar\x85", &TWorkbench::ShowFilter);
    Filtrar->setShortcut(QKeySequence::Find);
    Filtrar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FForm.addAction(Filtrar);
    ConferenciaGeral = entry("acConferenciaGeral", "Confer\xEAncia geral\x85", &TWorkbench::ShowTableAudit);
    // Offered in the host's own menu too (the host lists the actions that carry this property).
    ConferenciaGeral->setProperty("tesvarinHostMenu", true);
    connect(FMenu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });

    TDBGrid* grid = &FWindow.MovementGrid();
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { popup(pos); });
    grid->installEventFilter(new TCopyKeyFilter(*this, this));

    // Enter in the code box runs Consultar.
    connect(&FWindow.CodeBox(), &QLineEdit::returnPressed, this, [this] { FWindow.RunConsultar(); });
    FWindow.CodeBox().installEventFilter(new TFindKeyFilter(*this, this));

    FFilter = std::make_unique<TFilteredMovements>(FRows);
    FFilter->OnChanged = [this] { filterChanged(); };

    FSearchTransaction = std::make_unique<TLumoIBTransaction>("Tra_Localizar");
    FSearchTransaction->SetDefaultDatabase(FWindow.MovementQuery().Database);
    FSearchQuery = std::make_unique<TLumoIBQuery>("Qry_Localizar");
    FSearchQuery->Database = FWindow.MovementQuery().Database;
    FSearchQuery->Transaction = FSearchTransaction.get();

    // The list opens and closes with Consultar; the entries follow. The dataset goes before this
    // object does (it is the window's member, this its child), so the listener needs no removal.
    QPointer<TWorkbench> self(this);
    FRows.Subscribe([self](TDataEvent e) {
        if (self && (e == TDataEvent::Opened || e == TDataEvent::Closed)) self->UpdateActions();
        if (self && e == TDataEvent::Opened) self->refillFilter();
    });
    UpdateActions();
}

TWorkbench::~TWorkbench() = default;

void TWorkbench::UpdateActions() {
    const bool open = FRows.Active();
    for (QAction* a : {Copiar, CopiarTudo, ExportarExcel, ExportarCsv, ConferirEstoque, GraficoEstoque,
                       FichaEstoque, Filtrar})
        a->setEnabled(open);
}

void TWorkbench::popup(const QPoint& viewportPos) {
    TDBGrid* grid = &FWindow.MovementGrid();
    // A right click on a row makes it the current one first.
    const QModelIndex index = grid->indexAt(viewportPos);
    if (index.isValid()) grid->setCurrentIndex(index);
    QPoint at = grid->viewport()->mapToGlobal(viewportPos);
    if (!grid->viewport()->rect().contains(viewportPos)) at = grid->mapToGlobal(QPoint(0, 0));
    UpdateActions();
    FMenu->popup(at);
}

void TWorkbench::copyCurrent() {
    CopyRows(false);
}

void TWorkbench::copyAll() {
    CopyRows(true);
}

void TWorkbench::CopyRows(bool allRows) {
    if (!FRows.Active()) return;
    const TWaitCursor wait;
    std::vector<TRowsTextColumn> columns;
    TDBGrid& grid = FWindow.MovementGrid();
    columns.reserve(static_cast<size_t>(grid.ColumnCount()));
    for (int i = 0; i < grid.ColumnCount(); ++i)
        columns.push_back({grid.Column(i).FieldName, grid.Column(i).Title});
    if (!allRows) {
        WorkbenchUi().SetClipboardText(RowsAsText(Rows(), columns, false));
        return;
    }
    // A long list shows its progress; cancelled, the clipboard keeps what it held.
    QString text;
    {
        const TProgressScope progress(&FForm, toQString("Copiando as linhas\x85"),
                                      static_cast<uint64_t>(Rows().RecordCount()));
        text = RowsAsText(Rows(), columns, true, progress.Callback());
    }
    WorkbenchUi().SetClipboardText(text);
}

QString TWorkbench::ProductText() const {
    AnsiString product = movement_report::HeaderText(std::to_string(productCode(FRows)),
                                                     FWindow.ProductCaption(), FWindow.TypeCaption());
    // A title over the visible rows says so.
    if (FFilter->Active()) product += " (" + FFilter->Criteria().Description() + ")";
    return text(product);
}

std::optional<TDateTime> TWorkbench::PeriodFrom() const {
    return dateParam(FRows, "xData1");
}

std::optional<TDateTime> TWorkbench::PeriodTo() const {
    return dateParam(FRows, "xData2");
}

QString TWorkbench::FileBaseName() const {
    return QString::fromStdString(movement_report::MovementFileName(FRows));
}

void TWorkbench::saveAs(const QString& caption, const QString& extension, const QString& filter,
                        const std::function<void(const QString& path, const TProgressFn& progress)>& write) {
    const QString path = AskSavePath(&FForm, caption, FileBaseName(), extension, filter);
    if (path.isEmpty()) return;
    try {
        const TWaitCursor wait;
        const TProgressScope progress(&FForm, toQString("Gravando o arquivo\x85"),
                                      static_cast<uint64_t>(Rows().RecordCount()));
        write(path, progress.Callback());
    } catch (const ECancelled&) {
        // Nothing was written: the file is not there, or is the one it was.
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
    } catch (const std::exception& e) {
        ShowErrorBox(AnsiString("N\xE3o foi poss\xEDvel gravar o arquivo \"") + fromQString(path) +
                     "\": " + e.what());
    }
}

void TWorkbench::ExportExcel() {
    if (!FRows.Active()) return;
    saveAs(QStringLiteral("Exportar para Excel"), QStringLiteral("xlsx"),
           QStringLiteral("Pasta de trabalho do Excel (*.xlsx)"),
           [this](const QString& path, const TProgressFn& progress) {
               TXlsxOptions options;
               options.Progress = progress;
               options.Heading.Codigo = productCode(FRows);
               options.Heading.Nome = FWindow.ProductCaption();
               if (FFilter->Active()) options.Heading.Nome += " (" + FFilter->Criteria().Description() + ")";
               if (const auto from = PeriodFrom()) options.Heading.From = DateTimeToDays(*from);
               if (const auto to = PeriodTo()) options.Heading.To = DateTimeToDays(*to);
               ExportMovementsXlsx(Rows(), options, QFile::encodeName(path).toStdString());
           });
}

void TWorkbench::ExportCsv() {
    if (!FRows.Active()) return;
    saveAs(QStringLiteral("Exportar CSV"), QStringLiteral("csv"), QStringLiteral("Arquivo CSV (*.csv)"),
           [this](const QString& path, const TProgressFn& progress) {
               TCsvOptions options = TCsvOptions::Window();
               options.Progress = progress;
               ExportMovementsCsv(Rows(), options, QFile::encodeName(path).toStdString());
           });
}

void TWorkbench::GoToRow(uint32_t row) {
    const int count = FRows.RecordCount();
    // Looks for the list position that shows this physical row, since sorting can separate the
    // two. Record numbers start at 1, so position 0 is record 1. A row that is not listed leaves
    // the current record as it is.
    for (int p = 0; p < count; ++p) {
        if (FRows.PhysicalRow(p) == row) {
            FRows.SetRecNo(p + 1);
            return;
        }
    }
}

void TWorkbench::CheckStock() {
    if (!FRows.Active()) return;
    std::unique_ptr<TStockAuditDialog> dialog;
    {
        // The inner block ends the wait cursor before the dialog runs; the audit is finished by
        // then.
        const TWaitCursor wait;
        dialog = std::make_unique<TStockAuditDialog>(AuditStock(FRows), &FForm);
    }
    // Runs while the dialog is still open, so the grid behind it moves with each pick.
    dialog->OnGoToRow = [this](uint32_t row) { GoToRow(row); };
    WorkbenchUi().Exec(*dialog);
}

void TWorkbench::ShowChart() {
    if (!FRows.Active()) return;
    std::unique_ptr<TStockChartDialog> dialog;
    {
        const TWaitCursor wait;
        const TProgressScope progress(&FForm,
                                      toQString("Preparando o gr\xE1"
                                                "fico\x85"),
                                      static_cast<uint64_t>(Rows().RecordCount()));
        auto chart = std::make_unique<stock_chart::TStockChart>(
            stock_chart::ExtractStockChartData(Rows(), PeriodFrom(), PeriodTo(), progress.Callback()),
            ProductText());
        dialog = std::make_unique<TStockChartDialog>(std::move(chart), &FForm);
    }
    dialog->OnSave = [this](const QImage& image) {
        saveAs(text("Salvar gr\xE1"
                    "fico"),
               QStringLiteral("png"), QStringLiteral("Imagem PNG (*.png)"),
               [&image](const QString& path, const TProgressFn&) { stock_chart::SavePng(image, path); });
    };
    WorkbenchUi().Exec(*dialog);
}

void TWorkbench::ShowStockCard() {
    if (!FRows.Active()) return;
    stock_card_report::TStockCardReport card(Rows());
    card.Report().FileName = FileBaseName().toStdString();
    if (StockCardPreview) card.Report().SetPreview(StockCardPreview);
    bool prepared = false;
    {
        const TProgressScope progress(&FForm, toQString("Preparando a ficha de estoque\x85"),
                                      static_cast<uint64_t>(Rows().RecordCount()));
        card.Report().Progress = progress.Callback();
        // Cancelled: ECancelled ends the click quietly.
        prepared = card.Prepare({fromQString(ProductText()), PeriodFrom(), PeriodTo()});
        card.Report().Progress = {};
    }
    if (!prepared) {
        ShowErrorBox(card.Report().ErrorText());
        return;
    }
    card.Report().ShowPrepared();
}

void TWorkbench::FindProduct() {
    TProductCatalog catalog;
    {
        const TWaitCursor wait;
        catalog = LoadProductCatalog(*FSearchQuery);
    }
    TProductSearchDialog dialog(catalog, &FForm);
    WorkbenchUi().Exec(dialog);
    if (const auto code = dialog.ChosenCode()) FWindow.RunConsultar({*code, std::nullopt, std::nullopt});
}

TClientDataSet& TWorkbench::Rows() {
    return FFilter->Rows();
}

void TWorkbench::ShowFilter() {
    if (!FFilterBar) {
        FFilterBar = new TMovementFilterBar(&FForm);
        FFilterBar->OnApply = [this](const TMovementCriteria& criteria) {
            DispatchEvent([&] {
                const TWaitCursor wait;
                FFilter->Apply(criteria);
            });
        };
        // Closing the panel clears the filter: no filter is on unseen.
        connect(FFilterBar, &QDialog::finished, this, [this](int) {
            FFilterBar->Reset();
            FFilter->Clear();
        });
        refillFilter();
    }
    filterChanged();
    FFilterBar->show();
    FFilterBar->raise();
    FFilterBar->activateWindow();
}

void TWorkbench::refillFilter() {
    if (!FFilterBar || !FRows.Active()) return;
    FFilterBar->Refill(OperationCounts(FRows), MovementUsers(FRows));
    filterChanged();
}

void TWorkbench::filterChanged() {
    const bool on = FFilter->Active();
    FWindow.ShowRowsInGrid(on ? &FFilter->Rows() : nullptr);
    // Imprimir prints the visible rows, under a title that says a filter is on.
    report::TReport& report = FWindow.MovementReport();
    report::TReportDataLink* link = report.FindDataLink("frxDBDataset1");
    report::TReportMemo* title = report.FindMemo("Memo1");
    if (on && link && title) {
        if (!FReportSwapped) {
            FReportSource = link->Source;
            FReportTitle = title->Text;
            FReportSwapped = true;
        }
        if (!FFilterReportRows)
            FFilterReportRows =
                std::make_unique<TDataSetReportRows>(FFilter->Rows(), movement_report::MovementFields());
        link->Source = FFilterReportRows.get();
        title->SetPlainText(FReportTitle + u" - " + cp1252::toUtf16(FFilter->Criteria().Description()));
    } else if (!on && FReportSwapped && link && title) {
        link->Source = FReportSource;
        title->SetPlainText(FReportTitle);
        FReportSwapped = false;
    }
    if (FFilterBar) {
        if (on)
            FFilterBar->SetSummary(text(FFilter->Result().SummaryText()));
        else
            FFilterBar->SetSummary(FRows.Active() ? text(FilterMovements(FRows, {}, false).SummaryText())
                                                  : QString());
    }
}

TTableAuditDialog* TWorkbench::TableAudit() const {
    return dynamic_cast<TTableAuditDialog*>(FTableAudit);
}

void TWorkbench::ShowTableAudit() {
    if (TTableAuditDialog* open = TableAudit()) {
        open->raise();
        open->activateWindow();
        return;
    }
    TIBDatabase* database = FWindow.MovementQuery().Database;
    if (!database) return;
    TWholeTableAudit::TConnection connection{database->DatabaseName,
                                             database->Params.Values("user_name"),
                                             database->Params.Values("password"),
                                             {}};
    if (auto* lumo = dynamic_cast<TLumoIBDatabase*>(database); lumo && lumo->WebServerMode())
        connection.WebServer = lumo->LumoMultiTierProps();
    auto* dialog = new TTableAuditDialog(std::make_unique<TWholeTableAudit>(connection), &FForm);
    dialog->setWindowFlag(Qt::Window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->OnOpenProduct = [this](const TProductBreaks& p) { DispatchEvent([&] { OpenProductBreak(p); }); };
    FTableAudit = dialog;
    connect(dialog, &QObject::destroyed, this, [this] { FTableAudit = nullptr; });
    dialog->show();
}

void TWorkbench::OpenProductBreak(const TProductBreaks& product) {
    TConsultarRequest request;
    request.Code = product.Code;
    if (product.FirstDate) {
        const QDate day = QDate(1899, 12, 30).addDays(*product.FirstDate);
        request.From = day.addDays(-15);
        request.To = day.addDays(15);
    }
    FWindow.RunConsultar(request);
    if (!FRows.Active() || !product.FirstDate) return;
    // The break's movement: the first of its date and time in the list's order.
    const TMovementRows rows(FRows);
    const int count = FRows.RecordCount();
    for (int p = 0; p < count; ++p) {
        const uint32_t r = FRows.PhysicalRow(p);
        if (rows.Columns[kColData].Days(r) == product.FirstDate &&
            rows.Columns[kColHora].MsOfDay(r) == product.FirstTime) {
            FRows.SetRecNo(p + 1);
            return;
        }
    }
}

bool InstallQtTranslation(const QLocale& locale) {
    static QTranslator* installed = nullptr;
    if (!QCoreApplication::instance()) return false;
    // Parented to the application, yet held by the unique_ptr until loading succeeds, so a failed
    // load frees it.
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // The old translator goes after the new one has loaded, so a locale without a translation
    // leaves the present one in place.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

void InstallWorkbench(IMovementWindow& window) {
    static bool translated = false;
    if (!translated) {
        translated = true;
        InstallQtTranslation(QLocale());
    }
    if (WorkbenchOf(window)) return;
    new TWorkbench(window);
}

TWorkbench* WorkbenchOf(IMovementWindow& window) {
    return dynamic_cast<TWorkbench*>(window.WindowWidget().findChild<QObject*>(
        QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly));
}
