#include "platform/report/ReportExport.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

#include "platform/core/Exception.h"
#include "platform/report/ReportPainter.h"
#include "platform/ui/QtText.h"

namespace report {
namespace {

AnsiString ansiPath(const QString& path) {
    return fromQString(path);
}

std::string toUtf8(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

void appendCsvField(std::string& out, const std::string& field) {
    if (field.find_first_of(";\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

} // namespace

void ExportToPdf(const TPreparedReport& report, const QString& path) {
    QPdfWriter writer(path);
    writer.setResolution(96); // one device unit is one report unit
    writer.setPageSize(
        QPageSize(QSizeF(unitsToMm(report.PageWidth), unitsToMm(report.PageHeight)), QPageSize::Millimeter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QString::fromStdString(report.Title));
    writer.setCreator(QStringLiteral("Tesvarin"));
    QPainter painter;
    if (!painter.begin(&writer))
        throw Exception("N\xE3o foi poss\xEDvel criar o arquivo PDF \"" + ansiPath(path) + "\"");
    TReportPainter pages(report);
    for (std::size_t i = 0; i < report.Pages.size(); ++i) {
        if (i > 0) writer.newPage();
        pages.PaintPage(painter, i, 1.0);
    }
    if (!painter.end()) throw Exception("Falha ao gravar o arquivo PDF \"" + ansiPath(path) + "\"");
}

QImage RenderPage(const TPreparedReport& report, std::size_t page, double dpi) {
    const double scale = dpi / 96.0;
    QImage image(std::max(1, static_cast<int>(std::lround(report.PageWidth * scale))),
                 std::max(1, static_cast<int>(std::lround(report.PageHeight * scale))), QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    TReportPainter(report).PaintPage(painter, page, scale);
    painter.end();
    return image;
}

void ExportPageToPng(const TPreparedReport& report, std::size_t page, const QString& path, double dpi) {
    if (page >= report.Pages.size()) throw Exception("P\xE1gina inexistente");
    if (!RenderPage(report, page, dpi).save(path, "PNG"))
        throw Exception("N\xE3o foi poss\xEDvel gravar a imagem \"" + ansiPath(path) + "\"");
}

std::string CsvText(const TPreparedReport& report) {
    std::string out = "\xEF\xBB\xBF";
    for (const auto& page : report.Pages) {
        std::vector<const TPreparedObject*> band;
        auto flush = [&] {
            std::stable_sort(band.begin(), band.end(),
                             [](const auto* a, const auto* b) { return a->Left < b->Left; });
            bool first = true;
            for (const auto* o : band) {
                if (!first) out += ';';
                first = false;
                appendCsvField(out, toUtf8(page.TextOf(*o)));
            }
            if (!band.empty()) out += "\r\n";
            band.clear();
        };
        std::uint32_t current = 0;
        for (const auto& o : page.Objects) {
            if (o.BandIndex != current) {
                flush();
                current = o.BandIndex;
            }
            if (o.TextLength > 0) band.push_back(&o);
        }
        flush();
    }
    return out;
}

void ExportToCsv(const TPreparedReport& report, const QString& path) {
    QFile file(path);
    const auto text = CsvText(report);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        throw Exception("N\xE3o foi poss\xEDvel gravar o arquivo \"" + ansiPath(path) + "\"");
}

} // namespace report
