#include "platform/report/PreviewWindow.h"

#include <QFileInfo>

#include <QAbstractListModel>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <new>

#include "platform/core/Exception.h"
#include "platform/report/PreparedReportFile.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/ReportPrinting.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ProgressDialog.h"
#include "platform/ui/QtText.h"

namespace report {

namespace {
constexpr int kGap = 12; // pixels around and between pages
}

// The outline: one entry a page, produced on demand.
class TPageListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // The count changes between the two reset calls, as Qt requires, so an attached view drops its
    // old indexes and asks again. The reset also clears the current entry, which has to be set
    // afresh afterwards.
    void SetCount(int count) {
        beginResetModel();
        FCount = count;
        endResetModel();
    }
    // Entries have no children, so a valid parent has no rows; only the invisible root has them.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        return toQString("P\xE1gina %1").arg(index.row() + 1);
    }

private:
    int FCount = 0;
};

// ---- TPageView ---------------------------------------------------------------------------

TPageView::TPageView(QWidget* parent) : QAbstractScrollArea(parent) {
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

TPageView::~TPageView() = default;

// The painter is built from the report, so the two are replaced together. Without a report there
// is no painter, and only the grey background is drawn.
void TPageView::SetReport(std::shared_ptr<const TPreparedReport> report) {
    FReport = std::move(report);
    FPainter = FReport ? std::make_unique<TReportPainter>(*FReport) : nullptr;
    FHighlightPage = FHighlightObject = -1;
    // Matches no page, so the next scroll reports its page even if it is page 0 again.
    FLastPage = -1;
    updateScrollBars();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

// Pixels per report unit. At zoom 1 and 96 dpi a unit is one pixel; at zoom 2 and 120 dpi it is
// 2.5.
double TPageView::scale() const {
    return FZoom * logicalDpiX() / 96.0;
}

// Without a report the size is Qt's invalid one, with negative sides, so callers test FReport
// before they compute with it.
QSizeF TPageView::pageSize() const {
    if (!FReport) return {};
    return {FReport->PageWidth * scale(), FReport->PageHeight * scale()};
}

// The page is taken before the zoom changes, since the same scroll value means another page once
// the heights differ. The scroll range must be renewed before ShowPage, because the bar cuts a
// value to its current range. The view lands at the top of the page, not at the former spot within
// it.
void TPageView::SetZoom(double zoom) {
    const int page = CurrentPage();
    FZoom = std::clamp(zoom, 0.1, 8.0);
    updateScrollBars();
    ShowPage(page);
    viewport()->update();
}

// Solves the page width plus a gap on both sides for the zoom: at 96 dpi, a page 800 units wide in
// a viewport of 1624 pixels gives (1624 - 24) / 800 = 2. The result is not limited here; SetZoom
// does that, also for a viewport too narrow for the gaps.
double TPageView::FitWidthZoom() const {
    if (!FReport) return 1.0;
    return (viewport()->width() - 2 * kGap) / (FReport->PageWidth * logicalDpiX() / 96.0);
}

// The tighter direction decides: at 96 dpi, a page of 800 by 1000 units in a viewport of 824 by
// 524 gives 1.0 across and 0.5 down, so 0.5.
double TPageView::FitPageZoom() const {
    if (!FReport) return 1.0;
    const double base = logicalDpiX() / 96.0;
    return std::min((viewport()->width() - 2 * kGap) / (FReport->PageWidth * base),
                    (viewport()->height() - 2 * kGap) / (FReport->PageHeight * base));
}

// Has to run whenever the report, the zoom or the viewport's size changes, as all three enter the
// ranges. Three pages 1000 pixels high take 3 * 1012 + 12 = 3048 pixels, so a viewport of 800
// scrolls from 0 to 2248.
void TPageView::updateScrollBars() {
    if (!FReport) {
        verticalScrollBar()->setRange(0, 0);
        horizontalScrollBar()->setRange(0, 0);
        return;
    }
    const QSizeF page = pageSize();
    const double total = static_cast<double>(FReport->PageCount()) * (page.height() + kGap) + kGap;
    // Computed in double and capped before the cast, because a very long report exceeds an int:
    // two million pages of 1012 pixels come to over 2.02e9 and are held at 2.0e9.
    const int maxV = static_cast<int>(std::min(2.0e9, std::max(0.0, total - viewport()->height())));
    verticalScrollBar()->setRange(0, maxV);
    verticalScrollBar()->setPageStep(viewport()->height());
    const int maxH = std::max(0, static_cast<int>(page.width() + 2 * kGap) - viewport()->width());
    horizontalScrollBar()->setRange(0, maxH);
    horizontalScrollBar()->setPageStep(viewport()->width());
}

// Takes a page counted from 0 and clamps it, so stepping back from the first page or on from the
// last does nothing harmful. The value leaves the gap visible above the page; near the end the
// bar's maximum may stop the page lower down.
void TPageView::ShowPage(int page) {
    if (!FReport || FReport->PageCount() == 0) return;
    page = std::clamp(page, 0, static_cast<int>(FReport->PageCount()) - 1);
    verticalScrollBar()->setValue(static_cast<int>(page * (pageSize().height() + kGap)));
    viewport()->update();
}

// The page a third of the way down the viewport counts as current, so a page takes over before it
// reaches the top. With a pitch of 1012 and a viewport 900 high, scroll value 700 gives point 1000
// and page 0, and value 800 gives point 1100 and page 1.
int TPageView::CurrentPage() const {
    if (!FReport || FReport->PageCount() == 0) return 0;
    const double pitch = pageSize().height() + kGap;
    const double middle = verticalScrollBar()->value() + viewport()->height() / 3.0;
    return std::clamp(static_cast<int>(middle / pitch), 0, static_cast<int>(FReport->PageCount()) - 1);
}

// The object is an index into the page's Objects. Scrolling there is left to the caller.
void TPageView::Highlight(int page, int object) {
    FHighlightPage = page;
    FHighlightObject = object;
    viewport()->update();
}

void TPageView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// Called for both bars. Everything is repainted rather than shifted, and the callback runs only
// when the current page differs from the last one reported. FLastPage is set before the call, so a
// scroll started by the callback that stays on the same page is not reported again.
void TPageView::scrollContentsBy(int, int) {
    viewport()->update();
    const int page = CurrentPage();
    if (page != FLastPage) {
        FLastPage = page;
        if (OnPageChanged) OnPageChanged(page);
    }
}

void TPageView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), QColor(0x80, 0x80, 0x80));
    if (!FReport || !FPainter) return;
    const QSizeF page = pageSize();
    const double pitch = page.height() + kGap;
    const double top = verticalScrollBar()->value();
    // A page narrower than the viewport is centred: 800 pixels in 1000 start at 100. A wider one
    // starts at the gap and moves left with the horizontal bar.
    const double x =
        std::max<double>(kGap, (viewport()->width() - page.width()) / 2) - horizontalScrollBar()->value();
    const int count = static_cast<int>(FReport->PageCount());
    // Skips the pages above the viewport without visiting them. With a pitch of 1012 and the bar
    // at 1030, (1030 - 12) / 1012 gives page 1, drawn at y = -6. The loop ends at the first page
    // below the viewport, so the cost depends on the pages in view and not on the report's length.
    const int first = std::max(0, static_cast<int>((top - kGap) / pitch));
    for (int i = first; i < count; ++i) {
        const double y = kGap + i * pitch - top;
        if (y > viewport()->height()) break;
        const QRectF rect(x, y, page.width(), page.height());
        // The shadow goes first, so that the white sheet covers all but its right and bottom
        // edges.
        painter.fillRect(rect.translated(3, 3), QColor(0x40, 0x40, 0x40));
        painter.fillRect(rect, Qt::white);
        // The offset and the clip belong to this page alone. The matching restore stands after the
        // catch, so it also runs when painting throws and the next page starts from the viewport's
        // own coordinates.
        painter.save();
        painter.translate(rect.topLeft());
        painter.setClipRect(QRectF(QPointF(0, 0), page));
        try {
            // An object index means something only on its own page; the others get -1.
            FPainter->PaintPage(painter, static_cast<std::size_t>(i), scale(),
                                i == FHighlightPage ? FHighlightObject : -1);
        } catch (...) {
            // A page made again from rows that failed to read stays blank: nothing escapes into
            // the event loop, and printing or exporting it reports the error.
        }
        painter.restore();
    }
}

// ---- TReportPreviewWindow ----------------------------------------------------------------

TReportPreviewWindow::TReportPreviewWindow(std::shared_ptr<const TPreparedReport> report, QWidget* parent)
    : QDialog(parent), FPrinter(QPrinter::HighResolution) {
    // Accented texts are single-byte literals and go through toQString; plain ASCII ones can be
    // QStringLiteral.
    setWindowTitle(toQString("Visualiza\xE7\xE3o"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    // The printer lives as long as the window, so what is chosen in page setup or in the print
    // dialog carries over to later prints.
    FPrinter.setPageSize(QPageSize(QPageSize::A4));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Needs the layout created above, and adds the bar to it before the splitter so that it sits
    // on top. Its actions use FView, which does not exist yet, but they run only once the user
    // triggers them.
    buildToolBar();
    auto* splitter = new QSplitter(this);
    FOutline = new QListView(splitter);
    FOutline->setObjectName(QStringLiteral("outline"));
    FOutlineModel = new TPageListModel(FOutline);
    FOutline->setModel(FOutlineModel);
    FOutline->setUniformItemSizes(true);
    FView = new TPageView(splitter);
    splitter->addWidget(FOutline);
    splitter->addWidget(FView);
    // Only the page view takes up extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({140, 1000});
    layout->addWidget(splitter, 1);
    connect(FOutline, &QListView::clicked, this, [this](const QModelIndex& i) { FView->ShowPage(i.row()); });
    FView->OnPageChanged = [this](int page) { pageChanged(page); };
    // Comes after all the widgets and the callback are in place, since it uses the outline, the
    // page box, the zoom box and the view.
    SetReport(std::move(report));
    resize(PreviewRestoredSize(*this));
}

TReportPreviewWindow::~TReportPreviewWindow() = default;

// The outline and the page box get the new count before the view gets the report, because the view
// may scroll and call pageChanged at once, which relies on both. Accepts null, which shows no
// pages.
void TReportPreviewWindow::SetReport(std::shared_ptr<const TPreparedReport> report) {
    FReport = std::move(report);
    const int count = FReport ? static_cast<int>(FReport->PageCount()) : 0;
    FOutlineModel->SetCount(count);
    // With no pages the box is fixed at 0; otherwise it counts from 1.
    FPageBox->setRange(count > 0 ? 1 : 0, std::max(count, 0));
    FPageCount->setText(QStringLiteral(" de %1 ").arg(count));
    // Makes the next search begin with the first object of the first page: the search starts one
    // past FFindObject.
    FFindPage = 0;
    FFindObject = -1;
    FView->SetReport(FReport);
    FView->SetZoom(1.0);
    FZoomBox->setCurrentText(QStringLiteral("100%"));
    // A bar that already stood at 0 sends no scroll, so the callback may not have come; the
    // outline also lost its current entry in the reset.
    pageChanged(0);
}

void TReportPreviewWindow::buildToolBar() {
    auto* bar = new QToolBar(this);
    // The cast relies on the constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
    bar->addAction(QStringLiteral("Imprimir"), this, [this] { print(); })->setShortcut(QKeySequence::Print);
    bar->addAction(toQString("Configurar p\xE1gina"), this, [this] { pageSetup(); });
    bar->addAction(QStringLiteral("Abrir"), this, [this] { openSaved(); })->setShortcut(QKeySequence::Open);
    bar->addAction(QStringLiteral("Salvar"), this, [this] { save(); })->setShortcut(QKeySequence::Save);
    auto* exportButton = new QToolButton(bar);
    exportButton->setText(QStringLiteral("Exportar"));
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(exportButton);
    menu->addAction(QStringLiteral("PDF..."), this, [this] { exportPdf(); });
    menu->addAction(QStringLiteral("Imagem PNG..."), this, [this] { exportPng(); });
    menu->addAction(QStringLiteral("CSV..."), this, [this] { exportCsv(); });
    exportButton->setMenu(menu);
    bar->addWidget(exportButton);
    bar->addSeparator();
    // Steps by the inverse of the plus button's factor, so one undoes the other within the zoom
    // limits: 100 to 125 and back to 100.
    bar->addAction(QStringLiteral("-"), this, [this] { setZoom(FView->Zoom() / 1.25); })
        ->setShortcut(QKeySequence::ZoomOut);
    FZoomBox = new QComboBox(bar);
    FZoomBox->setEditable(true);
    for (int z : {25, 50, 75, 100, 150, 200, 300, 400})
        FZoomBox->addItem(QStringLiteral("%1%").arg(z));
    bar->addWidget(FZoomBox);
    // textActivated comes only from the user, so setZoom can write the box's text without being
    // called again. Works with or without the percent sign: "150 %" becomes 1.5. Text that is not
    // a number above zero leaves the zoom as it is.
    connect(FZoomBox, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const double z = QString(text).remove(QLatin1Char('%')).trimmed().toDouble(&ok);
        if (ok && z > 0) setZoom(z / 100.0);
    });
    bar->addAction(QStringLiteral("+"), this, [this] { setZoom(FView->Zoom() * 1.25); })
        ->setShortcut(QKeySequence::ZoomIn);
    bar->addAction(QStringLiteral("Largura"), this, [this] { setZoom(FView->FitWidthZoom()); });
    bar->addAction(toQString("P\xE1gina inteira"), this, [this] { setZoom(FView->FitPageZoom()); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("|<"), this, [this] { FView->ShowPage(0); });
    bar->addAction(QStringLiteral("<"), this, [this] { FView->ShowPage(FView->CurrentPage() - 1); });
    FPageBox = new QSpinBox(bar);
    bar->addWidget(FPageBox);
    FPageCount = new QLabel(bar);
    bar->addWidget(FPageCount);
    // editingFinished comes on Enter or when the box loses focus, not when pageChanged sets the
    // value, so scrolling does not jump back to the top of the page.
    connect(FPageBox, &QSpinBox::editingFinished, this, [this] { FView->ShowPage(FPageBox->value() - 1); });
    bar->addAction(QStringLiteral(">"), this, [this] { FView->ShowPage(FView->CurrentPage() + 1); });
    bar->addAction(QStringLiteral(">|"), this, [this] {
        if (FReport) FView->ShowPage(static_cast<int>(FReport->PageCount()) - 1);
    });
    bar->addSeparator();
    FFindEdit = new QLineEdit(bar);
    FFindEdit->setPlaceholderText(QStringLiteral("Localizar"));
    FFindEdit->setMaximumWidth(200);
    bar->addWidget(FFindEdit);
    // Shared by Enter in the search field and the find-next action. Empty text also counts as not
    // found.
    auto find = [this] {
        if (!FindNext(FFindEdit->text())) ShowInformationBox("Texto n\xE3o encontrado");
    };
    connect(FFindEdit, &QLineEdit::returnPressed, this, find);
    bar->addAction(toQString("Localizar pr\xF3ximo"), this, find)->setShortcut(QKeySequence::FindNext);
    auto* findShortcut = new QShortcut(QKeySequence::Find, this);
    connect(findShortcut, &QShortcut::activated, FFindEdit, [this] { FFindEdit->setFocus(); });
    bar->addSeparator();
    bar->addAction(QStringLiteral("Fechar"), this, [this] { reject(); });
}

// Takes the page from 0, while the box shows it from 1. With an empty report the box's range cuts
// the 1 back to 0 and the row test leaves the outline alone. Neither change scrolls the view, as
// the outline moves it only on a click.
void TReportPreviewWindow::pageChanged(int page) {
    if (FPageBox->value() != page + 1) FPageBox->setValue(page + 1);
    if (FOutlineModel->rowCount({}) > page) FOutline->setCurrentIndex(FOutlineModel->index(page));
}

// The box shows the zoom the view settled on, not the one asked for: typing 1000 shows 800%.
void TReportPreviewWindow::setZoom(double zoom) {
    FView->SetZoom(zoom);
    FZoomBox->setCurrentText(QStringLiteral("%1%").arg(std::lround(FView->Zoom() * 100)));
}

// Each object's text is searched by itself, ignoring case, so a match cannot span two objects. A
// hit becomes the starting point of the next search, even for another text; a failed search leaves
// the starting point and the highlight unchanged.
bool TReportPreviewWindow::FindNext(const QString& text) {
    if (!FReport || text.isEmpty()) return false;
    const auto pages = FReport->PageCount();
    // From just after the last hit to the end, then from the start round to it.
    for (std::size_t n = 0; n <= pages; ++n) {
        // Visits the starting page twice: with three pages and the last hit on page 1 the order is
        // 1, 2, 0, 1. The first visit begins after the hit and the last covers the whole page, so
        // a sole match is found again.
        const std::size_t p = (static_cast<std::size_t>(FFindPage) + n) % std::max<std::size_t>(pages, 1);
        // Held while its objects are searched, since a page made from rows may drop out of the
        // report's short list of kept pages.
        const auto made = FReport->Page(p);
        const auto& page = *made;
        const std::size_t from = n == 0 ? static_cast<std::size_t>(FFindObject + 1) : 0;
        for (std::size_t i = from; i < page.Objects.size(); ++i) {
            const auto t = page.TextOf(page.Objects[i]);
            const auto s = QString::fromUtf16(t.data(), static_cast<qsizetype>(t.size()));
            if (s.contains(text, Qt::CaseInsensitive)) {
                FFindPage = static_cast<int>(p);
                FFindObject = static_cast<int>(i);
                FView->ShowPage(FFindPage);
                FView->Highlight(FFindPage, FFindObject);
                return true;
            }
        }
    }
    return false;
}

void RunPreviewCommand(const std::function<void()>& action) {
    try {
        action();
    } catch (const ECancelled&) {
        // The user stopped it: nothing to tell.
    } catch (const Exception& e) {
        ShowErrorBox(e.Message());
    } catch (const std::bad_alloc&) {
        ShowErrorBox("Mem\xF3ria insuficiente para concluir a opera\xE7\xE3o.");
    } catch (const std::exception& e) {
        ShowErrorBox(AnsiString("Erro: ") + e.what());
    } catch (...) {
        ShowErrorBox("Erro desconhecido.");
    }
}

// Three quarters of the screen area left free by task bars and the like: 1920 by 1040 gives 1440
// by 780. With no screen known, 1024 by 768 stands in, and neither side falls below 1.
QSize PreviewRestoredSize(const QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    return QSize(std::max(available.width() * 3 / 4, 1), std::max(available.height() * 3 / 4, 1));
}

void TReportPreviewWindow::print() {
    if (!FReport) return;
    QPrintDialog dialog(&FPrinter, this);
    dialog.setMinMax(1, static_cast<int>(FReport->PageCount()));
    if (dialog.exec() != QDialog::Accepted) return;
    int first = 0, last = 0;
    if (FPrinter.printRange() == QPrinter::PageRange) {
        first = FPrinter.fromPage();
        last = FPrinter.toPage();
    } else if (FPrinter.printRange() == QPrinter::CurrentPage) {
        first = last = FView->CurrentPage() + 1;
    }
    const uint64_t pages =
        first > 0 && last >= first ? static_cast<uint64_t>(last - first + 1) : FReport->PageCount();
    RunPreviewCommand([&] {
        const TProgressScope progress(this, QStringLiteral("Imprimindo\u2026"), pages,
                                      toQString("p\xE1ginas"));
        PrintPreparedReport(*FReport, FPrinter, first, last, progress.Callback());
    });
}

void TReportPreviewWindow::pageSetup() {
    QPageSetupDialog dialog(&FPrinter, this);
    // The result needs no check: on acceptance the dialog writes the settings into FPrinter
    // itself, where the next print finds them.
    dialog.exec();
}

QString TReportPreviewWindow::askSavePath(const QString& caption, const QString& extension,
                                          const QString& filter) {
    return AskSavePath(this, caption, QString::fromStdString(FReport->FileName), extension, filter);
}

void TReportPreviewWindow::save() {
    if (!FReport) return;
    const auto path = askSavePath(toQString("Salvar relat\xF3rio"), QStringLiteral("tvr"),
                                  toQString("Relat\xF3rio preparado (*.tvr)"));
    if (!path.isEmpty()) RunPreviewCommand([&] { SavePreparedReport(*FReport, path); });
}

void TReportPreviewWindow::openSaved() {
    const auto path = FileDialogs().OpenFileName(this, toQString("Abrir relat\xF3rio"),
                                                 toQString("Relat\xF3rio preparado (*.tvr)"));
    if (path.isEmpty()) return;
    RunPreviewCommand([&] {
        auto loaded = std::make_shared<TPreparedReport>(LoadPreparedReport(path));
        loaded->FileName = QFileInfo(path).completeBaseName().toStdString();
        SetReport(std::move(loaded));
    });
}

void TReportPreviewWindow::exportPdf() {
    if (!FReport) return;
    const auto path =
        askSavePath(QStringLiteral("Exportar PDF"), QStringLiteral("pdf"), QStringLiteral("PDF (*.pdf)"));
    if (!path.isEmpty())
        RunPreviewCommand([&] {
            const TProgressScope progress(this, QStringLiteral("Exportando PDF\u2026"), FReport->PageCount(),
                                          toQString("p\xE1ginas"));
            ExportToPdf(*FReport, path, progress.Callback());
        });
}

void TReportPreviewWindow::exportPng() {
    if (!FReport || FReport->PageCount() == 0) return;
    const auto path = askSavePath(toQString("Exportar imagem da p\xE1gina"), QStringLiteral("png"),
                                  QStringLiteral("PNG (*.png)"));
    if (!path.isEmpty())
        RunPreviewCommand(
            [&] { ExportPageToPng(*FReport, static_cast<std::size_t>(FView->CurrentPage()), path); });
}

void TReportPreviewWindow::exportCsv() {
    if (!FReport) return;
    const auto path =
        askSavePath(QStringLiteral("Exportar CSV"), QStringLiteral("csv"), QStringLiteral("CSV (*.csv)"));
    if (!path.isEmpty())
        RunPreviewCommand([&] {
            const TProgressScope progress(this, QStringLiteral("Exportando CSV\u2026"), FReport->PageCount(),
                                          toQString("p\xE1ginas"));
            ExportToCsv(*FReport, path, progress.Callback());
        });
}

} // namespace report
