// The preview window of prepared pages: pages shown one under another and painted only when
// they come into view, an outline of the pages, zoom and fit, page navigation, find, print
// and page setup, saving and opening prepared reports, and export to PDF, PNG and CSV.
#pragma once

#include <QAbstractScrollArea>
#include <QDialog>
#include <QPrinter>

#include <functional>
#include <memory>

#include "platform/report/PreparedReport.h"

class QLabel;
class QLineEdit;
class QListView;
class QSpinBox;
class QComboBox;

namespace report {

class TReportPainter;
class TPageListModel;

// The scrolling view of the pages.
class TPageView : public QAbstractScrollArea {
public:
    explicit TPageView(QWidget* parent = nullptr);
    ~TPageView() override;

    void SetReport(std::shared_ptr<const TPreparedReport> report);
    // Zoom 1.0 is 100 %: the page at its real size on the screen.
    void SetZoom(double zoom);
    double Zoom() const { return FZoom; }
    double FitWidthZoom() const;
    double FitPageZoom() const;
    void ShowPage(int page); // 0-based
    int CurrentPage() const;
    void Highlight(int page, int object);
    std::function<void(int)> OnPageChanged;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    double scale() const;
    QSizeF pageSize() const;
    void updateScrollBars();

    std::shared_ptr<const TPreparedReport> FReport;
    std::unique_ptr<TReportPainter> FPainter;
    double FZoom = 1.0;
    int FHighlightPage = -1, FHighlightObject = -1;
    int FLastPage = -1;
};

// Runs one command of the preview (print, save, open, export): any error it raises, ours or the
// standard library's (out of memory among them), is shown in the error box and the preview stays
// open. Nothing escapes into the event loop.
void RunPreviewCommand(const std::function<void()>& action);

// The size the preview takes when it is not maximised: three quarters of the available area of
// the screen it opens on, so that restoring it from maximised leaves a window to work in.
QSize PreviewRestoredSize(const QWidget& window);

class TReportPreviewWindow : public QDialog {
public:
    explicit TReportPreviewWindow(std::shared_ptr<const TPreparedReport> report, QWidget* parent = nullptr);
    ~TReportPreviewWindow() override;

    TPageView* PageView() const { return FView; }
    void SetReport(std::shared_ptr<const TPreparedReport> report);
    // Finds the next object whose text holds the text, after the current find position.
    bool FindNext(const QString& text);

private:
    void buildToolBar();
    void pageChanged(int page);
    void setZoom(double zoom);
    void print();
    void pageSetup();
    // A save dialog suggesting the report's file name with the extension; the path, or empty.
    QString askSavePath(const QString& caption, const QString& extension, const QString& filter);
    void save();
    void openSaved();
    void exportPdf();
    void exportPng();
    void exportCsv();

    std::shared_ptr<const TPreparedReport> FReport;
    TPageView* FView = nullptr;
    QListView* FOutline = nullptr;
    TPageListModel* FOutlineModel = nullptr;
    QSpinBox* FPageBox = nullptr;
    QLabel* FPageCount = nullptr;
    QComboBox* FZoomBox = nullptr;
    QLineEdit* FFindEdit = nullptr;
    QPrinter FPrinter;
    int FFindPage = 0, FFindObject = -1;
};

} // namespace report
