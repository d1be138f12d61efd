// Places the text of an object: breaks it into lines at word boundaries (a word wider than the
// object is broken between characters), aligns the lines and keeps those that fit inside the
// object. Layout is in report units, so it is the same on every device.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/report/PreparedReport.h"

namespace report {

class TGlyphFont;

struct TTextLine {
    std::uint32_t Start = 0, Length = 0; // in the object's text
    float Width = 0;
    float X = 0, Baseline = 0; // page position of the line's start on its baseline
};

struct TObjectLayout {
    std::vector<TTextLine> Lines; // the lines that are shown
    std::size_t TotalLines = 0;   // all lines, shown or not
    bool NeedsClip = false;       // a shown line reaches past the object's edges
};

// Breaks a text into lines no wider than maxWidth (one line a paragraph without wrapping).
std::vector<TTextLine> BreakLines(std::u16string_view text, TGlyphFont& font, float maxWidth, bool wordWrap);

// Lays out the text of a prepared object with its look.
TObjectLayout LayoutObject(const TPreparedLook& look, const TPreparedObject& object, std::u16string_view text,
                           TGlyphFont& font);

} // namespace report
