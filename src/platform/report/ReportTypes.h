// Value types of the report engine: units, colours, fonts, frames and alignments shared by the
// template, the prepared pages and the painter. Lengths are in report units of 1/96 inch.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace report {

// Report units (1/96 inch) in one millimetre.
inline constexpr double kUnitsPerMm = 96.0 / 25.4;
inline constexpr double mmToUnits(double mm) {
    return mm * kUnitsPerMm;
}
inline constexpr double unitsToMm(double units) {
    return units / kUnitsPerMm;
}

// A colour as the template records it: none (transparent), an #RRGGBB value, or a Windows
// system colour by its COLOR_ index.
struct TReportColor {
    enum class Kind : std::uint8_t { None, Rgb, System };
    Kind kind = Kind::None;
    std::uint32_t value = 0;

    static constexpr TReportColor None() { return {}; }
    static constexpr TReportColor Rgb(std::uint32_t rrggbb) { return {Kind::Rgb, rrggbb & 0xFFFFFFu}; }
    static constexpr TReportColor System(std::uint32_t index) { return {Kind::System, index}; }
    bool IsNone() const { return kind == Kind::None; }
    // The #RRGGBB value; system colours take the classic Windows defaults.
    std::uint32_t ToRgb() const;
    friend bool operator==(const TReportColor&, const TReportColor&) = default;
};

inline constexpr std::uint32_t COLOR_WINDOW = 5;
inline constexpr std::uint32_t COLOR_WINDOWTEXT = 8;
inline constexpr TReportColor clBlack = TReportColor::Rgb(0x000000);
inline constexpr TReportColor clWhite = TReportColor::Rgb(0xFFFFFF);
inline constexpr TReportColor clWindowText = TReportColor::System(COLOR_WINDOWTEXT);

// A font: the family as named by the template (substituted when it is not installed), the
// height in pixels at 96 dpi (which is report units) and the style.
struct TReportFont {
    std::string Name = "Arial";
    double Height = 13.0;
    bool Bold = false;
    bool Italic = false;
    TReportColor Color = clBlack;

    // The size in points, as the template's designer shows it.
    int Size() const { return static_cast<int>(std::lround(Height * 72.0 / 96.0)); }
    friend bool operator==(const TReportFont&, const TReportFont&) = default;
};

// Lines drawn along the edges of an object, each centred on its edge.
struct TReportFrame {
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
    double Width = 1.0;
    TReportColor Color = clBlack;

    bool Any() const { return Left || Top || Right || Bottom; }
    friend bool operator==(const TReportFrame&, const TReportFrame&) = default;
};

enum class THAlign : std::uint8_t { Left, Center, Right };
enum class TVAlign : std::uint8_t { Top, Center, Bottom };
// How an object follows its band: not at all, stretched to the band's width, or kept at the
// band's right edge.
enum class TBandAlign : std::uint8_t { None, Width, Right };
// ReportSummary follows the last data band once, on the last page.
enum class TBandKind : std::uint8_t { ReportTitle, PageHeader, MasterData, PageFooter, ReportSummary };

} // namespace report
