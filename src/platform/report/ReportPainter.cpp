#include "platform/report/ReportPainter.h"

#include <QGlyphRun>

#include "platform/report/ReportFonts.h"
#include "platform/report/TextLayout.h"

namespace report {
namespace {

QColor toQColor(const TReportColor& c) {
    const auto rgb = c.ToRgb();
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

} // namespace

TReportPainter::TReportPainter(const TPreparedReport& report) : FReport(report) {
    for (const auto& look : report.Looks) {
        FFonts.push_back(&GlyphFontFor(look.Font));
        FTextColors.push_back(toQColor(look.Font.Color));
    }
    FBatches.resize(report.Looks.size());
}

// Positions are absolute page coordinates, which is why the run is later drawn at the origin. Each
// glyph starts where the previous advance ended: from X = 10, an advance of 6 puts the second
// glyph at 16.
void TReportPainter::addText(TBatch& batch, TGlyphFont& font, std::u16string_view text,
                             const TTextLine& line) {
    float x = line.X;
    for (char16_t c : text.substr(line.Start, line.Length)) {
        batch.glyphs.push_back(font.Glyph(c));
        batch.positions.emplace_back(x, line.Baseline);
        x += font.Advance(c);
    }
}

void TReportPainter::drawBatch(QPainter& painter, std::size_t look, TBatch& batch) {
    if (batch.glyphs.empty()) return;
    QGlyphRun run;
    run.setRawFont(FFonts[look]->Raw());
    run.setGlyphIndexes(QList<quint32>(batch.glyphs.begin(), batch.glyphs.end()));
    run.setPositions(QList<QPointF>(batch.positions.begin(), batch.positions.end()));
    painter.setPen(FTextColors[look]);
    painter.drawGlyphRun(QPointF(0, 0), run);
    // The batches are reused for the next page, so they must be left empty or this page's text
    // would appear there again.
    batch.glyphs.clear();
    batch.positions.clear();
}

void TReportPainter::PaintPage(QPainter& painter, std::size_t pageIndex, double scale, int highlight) {
    if (pageIndex >= FReport.PageCount()) return;
    const auto made = FReport.Page(pageIndex);
    PaintPage(painter, *made, scale, highlight);
}

void TReportPainter::PaintPage(QPainter& painter, const TPreparedPage& page, double scale, int highlight) {
    painter.save();
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Fills first, then the texts, then the frame lines over them.
    for (const auto& o : page.Objects) {
        const auto& look = FReport.Looks[o.Look];
        if (!look.Fill.IsNone())
            painter.fillRect(QRectF(o.Left, o.Top, o.Width, o.Height), toQColor(look.Fill));
    }
    if (highlight >= 0 && static_cast<std::size_t>(highlight) < page.Objects.size()) {
        const auto& o = page.Objects[static_cast<std::size_t>(highlight)];
        painter.fillRect(QRectF(o.Left, o.Top, o.Width, o.Height), QColor(255, 255, 0, 128));
    }

    for (const auto& o : page.Objects) {
        if (o.TextLength == 0) continue;
        const auto& look = FReport.Looks[o.Look];
        auto& font = *FFonts[o.Look];
        const auto text = page.TextOf(o);
        const auto layout = LayoutObject(look, o, text, font);
        if (layout.NeedsClip && look.Clipped) {
            // Cut at the object's edges: drawn on its own under a clip.
            TBatch own;
            for (const auto& line : layout.Lines)
                addText(own, font, text, line);
            painter.save();
            painter.setClipRect(QRectF(o.Left, o.Top, o.Width, o.Height), Qt::IntersectClip);
            drawBatch(painter, o.Look, own);
            painter.restore();
            continue;
        }
        for (const auto& line : layout.Lines)
            addText(FBatches[o.Look], font, text, line);
    }
    for (std::size_t i = 0; i < FBatches.size(); ++i)
        drawBatch(painter, i, FBatches[i]);

    for (const auto& o : page.Objects) {
        const auto& frame = FReport.Looks[o.Look].Frame;
        if (!frame.Any()) continue;
        QPen pen(toQColor(frame.Color), frame.Width, Qt::SolidLine, Qt::FlatCap);
        painter.setPen(pen);
        const double l = o.Left, t = o.Top, r = o.Left + o.Width, b = o.Top + o.Height;
        if (frame.Top) painter.drawLine(QPointF(l, t), QPointF(r, t));
        if (frame.Bottom) painter.drawLine(QPointF(l, b), QPointF(r, b));
        if (frame.Left) painter.drawLine(QPointF(l, t), QPointF(l, b));
        if (frame.Right) painter.drawLine(QPointF(r, t), QPointF(r, b));
    }
    painter.restore();
}

} // namespace report
