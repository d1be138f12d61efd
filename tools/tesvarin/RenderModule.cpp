// The module libtesvarin-render.so: the movement report and the stock card as PDF and the stock
// chart as PNG, painted by Qt on its offscreen platform.
#include "RenderModule.h"

#include <QApplication>
#include <QString>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/SysUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/files/ExportFile.h"
#include "platform/report/PdfPages.h"
#include "platform/report/Report.h"
#include "platform/ui/MessageBox.h"
#include "viewer/chart/StockChart.h"
#include "viewer/report/MovementReportTemplate.h"
#include "viewer/report/PrintMovementReport.h"
#include "viewer/report/StockCardReportTemplate.h"
#include "viewer/report/StreamedReports.h"

namespace tesvarin {

namespace {

std::unique_ptr<QApplication> gApplication;

// A box of the report engine, were it to show one, is a line on standard error: nothing waits for
// a click on the offscreen platform.
class TConsoleBoxes : public IMessageBoxes {
public:
    void Show(const AnsiString& title, const AnsiString& text, TMsgIcon) override {
        std::fprintf(stderr, "%s: %s\n", cp1252::toUtf8(title).c_str(), cp1252::toUtf8(text).c_str());
    }
};

// The product as the window's title line names it: code, name and colour, type.
AnsiString productText(const TProductInfo& p) {
    return movement_report::HeaderText(IntToStr(p.Codigo), p.Nome + "  " + p.Cor, p.Tipo);
}

std::optional<TDateTime> day(std::optional<int32_t> days) {
    if (!days) return std::nullopt;
    return static_cast<TDateTime>(*days);
}

// Makes the Qt application the report engine paints with, on the offscreen platform unless
// QT_QPA_PLATFORM names another; offscreen stays the fallback, so that a platform that cannot
// start (no display under cron, a misspelt name) does not end the program. Idempotent.
void startOffscreenPainting() {
    if (QApplication::instance()) return;
    const char* p = std::getenv("QT_QPA_PLATFORM");
    if (p == nullptr || *p == '\0')
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else if (std::string_view(p).find("offscreen") == std::string_view::npos)
        setenv("QT_QPA_PLATFORM", (std::string(p) + ";offscreen").c_str(), 1);
    static int argc = 1;
    static char name[] = "tesvarin";
    static char* argv[] = {name, nullptr};
    gApplication = std::make_unique<QApplication>(argc, argv);
    // QApplication takes the whole locale from the environment: numbers stay in the C form.
    std::setlocale(LC_NUMERIC, "C");
    static TConsoleBoxes boxes;
    SetMessageBoxes(&boxes);
}

void stopOffscreenPainting() {
    SetMessageBoxes(nullptr);
    gApplication.reset();
}

// Nothing but a fatal message, which tells why the program ends.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) std::fprintf(stderr, "tesvarin: %s\n", text.toLocal8Bit().constData());
}

void keepQuiet() {
    qInstallMessageHandler(quietMessages);
}

// The pages painted into the PDF as they are made; the file opened before the rows are read.
class TPdfSink {
public:
    explicit TPdfSink(const std::string& path) : FPdf(QString::fromStdString(path)) {}
    report::TPageSink Sink() {
        return [this](const report::TPreparedReport& r, const report::TPreparedPage& page) {
            FPdf.Start(r);
            FPdf.Add(page);
        };
    }
    void Commit() { FPdf.Commit(); }

private:
    report::TPdfPages FPdf;
};

void writeMovementReportPdf(const TListPass& rows, const TProductInfo& product, const std::string& path) {
    startOffscreenPainting();
    auto relatorio = movement_report::CreateRelatorio();
    report::TReportMemo* memo = relatorio->FindMemo("Memo28");
    if (!memo) throw Exception(relatorio->Name + ": objeto Memo28 n\xE3o encontrado");
    memo->SetPlainText(cp1252::toUtf16(productText(product)));
    TPdfSink pdf(path);
    streamed_reports::MovementReportPages(*relatorio, rows, pdf.Sink());
    pdf.Commit();
}

void writeStockCardPdf(const TListPass& rows, const TProductInfo& product, std::optional<int32_t> from,
                       std::optional<int32_t> to, const std::string& path) {
    startOffscreenPainting();
    auto ficha = stock_card_report::CreateFichaEstoque();
    TPdfSink pdf(path);
    streamed_reports::StockCardPages(*ficha, {productText(product), day(from), day(to)}, rows, pdf.Sink());
    pdf.Commit();
}

void writeStockChartPng(stock_chart::IStockChartRows& rows, const TProductInfo& product,
                        std::optional<int32_t> from, std::optional<int32_t> to, const std::string& path) {
    startOffscreenPainting();
    const QString title = QString::fromStdU16String(cp1252::toUtf16(productText(product)));
    stock_chart::SaveStreamedStockChartPng(rows, {title, day(from), day(to)}, QSize(1200, 800),
                                           QString::fromStdString(path));
}

const TRenderModule kModule{kRenderModuleVersion, writeMovementReportPdf, writeStockCardPdf,
                            writeStockChartPng,   stopOffscreenPainting,  keepQuiet};

} // namespace

} // namespace tesvarin

extern "C" const tesvarin::TRenderModule* tesvarin_render_module() {
    return &tesvarin::kModule;
}
