/*
 * Supplies raw fonts with glyph and advance tables indexed by UTF-16 unit. Fonts are created on
 * first request and then shared, and their tables fill character by character, so even measuring a
 * text may write to a shared font.
 */
#include "platform/report/ReportFonts.h"

#include <QFont>

#include <map>
#include <memory>
#include <tuple>

namespace report {

void InstallFontSubstitutions() {
    static bool done = false;
    if (done) return;
    done = true;
    // Metric-compatible replacements for the families the templates name.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
}

// Each table has 0x10000 entries, one for every char16_t value, so lookups need no bounds check.
// The substitutions must be in place before the family is resolved.
TGlyphFont::TGlyphFont(const TReportFont& font) : FGlyphs(0x10000, kUnset), FAdvances(0x10000, 0.0f) {
    InstallFontSubstitutions();
    QFont qf(QString::fromStdString(font.Name));
    qf.setPixelSize(1); // replaced below: QRawFont takes a fractional pixel size
    qf.setBold(font.Bold);
    qf.setItalic(font.Italic);
    qf.setKerning(false);
    qf.setHintingPreference(QFont::PreferNoHinting);
    FRaw = QRawFont::fromFont(qf);
    // The size is set before the metrics are read, since ascent and descent depend on it.
    FRaw.setPixelSize(font.Height);
    FAscent = static_cast<float>(FRaw.ascent());
    FLineHeight = static_cast<float>(FRaw.ascent() + FRaw.descent());
}

void TGlyphFont::load(char16_t c) {
    QChar qc(c);
    quint32 glyph = 0;
    int n = 1;
    // Glyph 0 stands in for a failed lookup; as it differs from kUnset, the lookup is not
    // repeated.
    if (!FRaw.isValid() || !FRaw.glyphIndexesForChars(&qc, 1, &glyph, &n) || n != 1) glyph = 0;
    QPointF advance;
    if (FRaw.isValid()) FRaw.advancesForGlyphIndexes(&glyph, &advance, 1);
    FGlyphs[c] = glyph;
    FAdvances[c] = static_cast<float>(advance.x());
}

float TGlyphFont::TextWidth(std::u16string_view text) {
    float w = 0;
    for (char16_t c : text)
        w += Advance(c);
    return w;
}

// Colour is not part of the key, so fonts differing only in colour share an entry. Entries are
// never removed, so returned references stay valid while the cache exists.
TGlyphFont& GlyphFontFor(const TReportFont& font) {
    using Key = std::tuple<std::string, double, bool, bool>;
    static std::map<Key, std::unique_ptr<TGlyphFont>> cache;
    auto& slot = cache[Key(font.Name, font.Height, font.Bold, font.Italic)];
    if (!slot) slot = std::make_unique<TGlyphFont>(font);
    return *slot;
}

} // namespace report
