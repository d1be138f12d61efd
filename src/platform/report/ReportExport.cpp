#include "platform/report/ReportExport.h"

#include <QBuffer>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/core/Exception.h"
#include "platform/report/PdfPages.h"
#include "platform/report/ReportPainter.h"
#include "platform/report/WholeFile.h"
#include "platform/ui/QtText.h"

namespace report {
namespace {

std::string toUtf8(std::u16string_view s) {
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toStdString();
}

// Quotes a field only when it holds the separator, a quote or a line break, and doubles the quotes
// inside it: a;"b" becomes "a;""b""".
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

void ExportToPdf(const TPreparedReport& report, const QString& path, const TProgressFn& progress) {
    TPdfPages pdf(path);
    pdf.Start(report);
    for (std::size_t i = 0; i < report.PageCount(); ++i) {
        ReportProgress(progress, i, report.PageCount());
        pdf.Add(*report.Page(i));
    }
    pdf.Commit();
}

QImage RenderPage(const TPreparedReport& report, std::size_t page, double dpi) {
    const double scale = dpi / 96.0;
    QImage image(std::max(1, static_cast<int>(std::lround(report.PageWidth * scale))),
                 std::max(1, static_cast<int>(std::lround(report.PageHeight * scale))), QImage::Format_RGB32);
    // The image stores its resolution in dots per metre: 150 dpi is 150 / 0.0254, rounded to 5906.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    QPainter painter(&image);
    TReportPainter(report).PaintPage(painter, page, scale);
    painter.end();
    return image;
}

void ExportPageToPng(const TPreparedReport& report, std::size_t page, const QString& path, double dpi) {
    // Checked here because RenderPage would otherwise deliver a blank image for a page that does
    // not exist.
    if (page >= report.PageCount()) throw Exception("P\xE1gina inexistente");
    const QImage image = RenderPage(report, page, dpi);
    // Encoded in memory, then written: Qt's PNG writer loses its row buffer when a write to the
    // file fails part way (a full disk), and the file's own write reports that failure as well.
    WriteWholeFile(path, [&](QIODevice& file) {
        QByteArray png;
        QBuffer buffer(&png);
        return buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") &&
               file.write(png) == png.size();
    });
}

std::string CsvText(const TPreparedReport& report, const TProgressFn& progress) {
    std::string out = "\xEF\xBB\xBF";
    for (std::size_t p = 0; p < report.PageCount(); ++p) {
        ReportProgress(progress, p, report.PageCount());
        const auto made = report.Page(p);
        const auto& page = *made;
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

void ExportToCsv(const TPreparedReport& report, const QString& path, const TProgressFn& progress) {
    const auto text = CsvText(report, progress);
    WriteWholeFile(path, [&](QIODevice& file) {
        return file.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
    });
}

} // namespace report
