// Fonts of the report engine: maps the template's font families onto installed ones (Arial to
// the metric-compatible Liberation Sans) and keeps, for each font, the raw font with glyph and
// advance tables, so texts are measured and drawn as glyph runs without shaping.
#pragma once

#include <QRawFont>

#include <string_view>
#include <vector>

#include "platform/report/ReportTypes.h"

namespace report {

class TGlyphFont {
public:
    explicit TGlyphFont(const TReportFont& font);

    const QRawFont& Raw() const { return FRaw; }
    quint32 Glyph(char16_t c) {
        if (FGlyphs[c] == kUnset) load(c);
        return FGlyphs[c];
    }
    float Advance(char16_t c) {
        if (FGlyphs[c] == kUnset) load(c);
        return FAdvances[c];
    }
    float TextWidth(std::u16string_view text);
    float Ascent() const { return FAscent; }
    float LineHeight() const { return FLineHeight; }

private:
    static constexpr quint32 kUnset = 0xFFFFFFFFu;
    void load(char16_t c);

    QRawFont FRaw;
    std::vector<quint32> FGlyphs;
    std::vector<float> FAdvances;
    float FAscent = 0, FLineHeight = 0;
};

// Installs the family substitutions once (needs the Qt application object).
void InstallFontSubstitutions();
// The process-wide glyph font for a template font (family, height, bold, italic).
TGlyphFont& GlyphFontFor(const TReportFont& font);

} // namespace report
