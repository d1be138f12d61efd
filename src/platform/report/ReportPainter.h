// Paints prepared pages. This one path serves the screen, the printer, PDF and images: the
// page is laid out in report units and the painter's scale maps them onto the device. Texts
// are drawn as glyph runs, gathered by font and colour over the whole page.
#pragma once

#include <QPainter>

#include <vector>

#include "platform/report/PreparedReport.h"

namespace report {

class TGlyphFont;
struct TTextLine;

class TReportPainter {
public:
    explicit TReportPainter(const TPreparedReport& report);

    // Paints a page with its top left corner at the painter's origin; scale is device units
    // per report unit. The object at highlight (an index on the page), if any, is marked.
    void PaintPage(QPainter& painter, std::size_t page, double scale, int highlight = -1);
    // The same for a page made elsewhere with the report's looks.
    void PaintPage(QPainter& painter, const TPreparedPage& page, double scale, int highlight = -1);

private:
    struct TBatch {
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
    };
    void addText(TBatch& batch, TGlyphFont& font, std::u16string_view text, const TTextLine& line);
    void drawBatch(QPainter& painter, std::size_t look, TBatch& batch);

    const TPreparedReport& FReport;
    std::vector<TGlyphFont*> FFonts; // by look
    std::vector<QColor> FTextColors; // by look
    std::vector<TBatch> FBatches;    // by look
};

} // namespace report
