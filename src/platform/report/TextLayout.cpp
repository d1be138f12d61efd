/*
 * Turns an object's text into placed lines in two stages. BreakLines splits the text at line feeds
 * and hands each paragraph to breakParagraph, which records lines as offsets into the text with
 * their widths but no position. LayoutObject then stacks these lines from a top set by the
 * vertical alignment, drops those that do not fit and fills in X and Baseline on the rest. Widths
 * and heights come from the same TGlyphFont throughout, so both stages must be given the same
 * font.
 */
#include "platform/report/TextLayout.h"

#include "platform/report/ReportFonts.h"

namespace report {
namespace {

bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

// Appends the lines of one paragraph [begin, end) of text.
void breakParagraph(std::u16string_view text, std::uint32_t begin, std::uint32_t end, TGlyphFont& font,
                    float maxWidth, bool wordWrap, std::vector<TTextLine>& out) {
    if (!wordWrap) {
        out.push_back({begin, end - begin, font.TextWidth(text.substr(begin, end - begin))});
        return;
    }
    // Greedy wrapping: a word joins the line while line, spaces and word together stay within
    // maxWidth. With advances of 10 and maxWidth 50, "ab cd ef" keeps "ab cd" (20 + 10 + 20 = 50)
    // and moves "ef" to the next line, since 50 + 10 + 20 exceeds it.
    std::uint32_t lineStart = begin;
    float lineWidth = 0;           // up to the end of the last word on the line
    std::uint32_t lineEnd = begin; // end of the last word on the line
    float pending = 0;             // width of the spaces after that word
    std::uint32_t i = begin;
    auto flush = [&] {
        out.push_back({lineStart, lineEnd - lineStart, lineWidth});
        lineWidth = 0;
        pending = 0;
    };
    while (i < end) {
        if (isSpace(text[i])) {
            // Spaces are held back until another word follows on the same line, so spaces at a
            // break or at the paragraph's end count neither in the length nor in the width and do
            // not disturb centred or right-aligned text.
            pending += font.Advance(text[i]);
            ++i;
            continue;
        }
        std::uint32_t wordEnd = i;
        float wordWidth = 0;
        while (wordEnd < end && !isSpace(text[wordEnd]))
            wordWidth += font.Advance(text[wordEnd++]);
        if (lineEnd > lineStart && lineWidth + pending + wordWidth > maxWidth) {
            flush();
            lineStart = lineEnd = i;
        }
        if (lineEnd == lineStart && wordWidth > maxWidth) {
            // A word wider than the object: as many characters a line as fit (one at least).
            lineStart = i;
            float w = 0;
            std::uint32_t j = i;
            while (j < wordEnd) {
                const float a = font.Advance(text[j]);
                // The test on lineStart lets the first character through even when it alone is too
                // wide; without it the loop would push empty lines forever. With advances of 10
                // and maxWidth 30, "abcdefg" gives "abc" and "def", and "g" stays open for
                // following words.
                if (j > lineStart && w + a > maxWidth) {
                    out.push_back({lineStart, j - lineStart, w});
                    lineStart = j;
                    w = 0;
                }
                w += a;
                ++j;
            }
            lineEnd = wordEnd;
            lineWidth = w;
            pending = 0;
            i = wordEnd;
            continue;
        }
        // The first word on a line moves the start past any leading spaces, which also keeps their
        // width out of the sum below.
        if (lineEnd == lineStart) lineStart = i;
        lineWidth += (lineEnd > lineStart ? pending : 0) + wordWidth;
        lineEnd = wordEnd;
        pending = 0;
        i = wordEnd;
    }
    if (lineEnd == lineStart) lineEnd = lineStart; // an empty or blank paragraph
    // Runs even when no word was found, so an empty or blank paragraph still takes up one line of
    // zero length.
    out.push_back({lineStart, lineEnd - lineStart, lineWidth});
}

} // namespace

std::vector<TTextLine> BreakLines(std::u16string_view text, TGlyphFont& font, float maxWidth, bool wordWrap) {
    std::vector<TTextLine> lines;
    std::uint32_t begin = 0;
    const auto n = static_cast<std::uint32_t>(text.size());
    // Runs one step past the last character to close the final paragraph; a text ending in a line
    // feed therefore gets an empty last line.
    for (std::uint32_t i = 0; i <= n; ++i) {
        if (i < n && text[i] != u'\n') continue;
        std::uint32_t end = i;
        // Drops the CR of a CR LF pair: "ab\r\ncd" gives the paragraphs [0, 2) and [4, 6).
        if (end > begin && text[end - 1] == u'\r') --end;
        breakParagraph(text, begin, end, font, maxWidth, wordWrap, lines);
        begin = i + 1;
    }
    return lines;
}

TObjectLayout LayoutObject(const TPreparedLook& look, const TPreparedObject& o, std::u16string_view text,
                           TGlyphFont& font) {
    TObjectLayout layout;
    if (text.empty()) return layout;
    const float innerLeft = o.Left + look.GapX;
    const float innerWidth = o.Width - 2 * look.GapX;
    const float innerTop = o.Top + look.GapY;
    const float innerHeight = o.Height - 2 * look.GapY;
    auto lines = BreakLines(text, font, innerWidth, look.WordWrap);
    layout.TotalLines = lines.size();
    const float lh = font.LineHeight();
    const float blockHeight = lh * static_cast<float>(lines.size());
    float y = innerTop;
    // A block taller than the object starts above it, so the alignment decides which lines
    // survive. For three lines of 10 in a height of 20 without gaps, Top shows the first two,
    // Center starts at -5 and shows only the middle one, and Bottom shows the last two.
    if (look.VAlign == TVAlign::Center)
        y = innerTop + (innerHeight - blockHeight) / 2;
    else if (look.VAlign == TVAlign::Bottom)
        y = innerTop + innerHeight - blockHeight;
    // The limits are the object's edges, not the inner area, so a line may reach into the vertical
    // gap. The 0.01 absorbs float rounding that would otherwise drop a line that fits exactly.
    const float topLimit = o.Top - 0.01f;
    const float bottomLimit = o.Top + o.Height + 0.01f;
    auto place = [&](TTextLine line, float top) {
        if (look.HAlign == THAlign::Center)
            line.X = innerLeft + (innerWidth - line.Width) / 2;
        else if (look.HAlign == THAlign::Right)
            line.X = innerLeft + innerWidth - line.Width;
        else
            line.X = innerLeft;
        line.Baseline = top + font.Ascent();
        // Lines from the loop below have already passed the vertical test, so for them only the
        // width can ask for clipping.
        if (top < topLimit || top + lh > bottomLimit || line.X < o.Left - 0.01f ||
            line.X + line.Width > o.Left + o.Width + 0.01f)
            layout.NeedsClip = true;
        layout.Lines.push_back(line);
    };
    const float firstTop = y;
    // Only lines that fit inside the object are shown.
    for (const auto& line : lines) {
        const float top = y;
        y += lh;
        if (top >= topLimit && top + lh <= bottomLimit) place(line, top);
    }
    // An object too low for any line still shows its first line, cut at its edges.
    if (layout.Lines.empty()) place(lines.front(), firstTop);
    return layout;
}

} // namespace report
