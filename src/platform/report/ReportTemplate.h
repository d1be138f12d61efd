// The template model of a banded report: the page, the bands in the order they are produced,
// the text objects on them, the named styles and the data links that feed the data bands.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Cp1252.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportTypes.h"

namespace report {

// Anything of a report that has a name.
class TReportComponent {
public:
    explicit TReportComponent(std::string name) : Name(std::move(name)) {}
    virtual ~TReportComponent() = default;
    TReportComponent(const TReportComponent&) = delete;
    TReportComponent& operator=(const TReportComponent&) = delete;

    std::string Name;
};

// A named look that objects may take: fill, font and frame.
struct TReportStyle {
    std::string Name;
    TReportColor Fill;
    TReportFont Font;
    TReportFrame Frame;
};

// A text object. Its text may hold expressions in square brackets unless it was set as plain
// text. Position and size are relative to its band, in report units.
class TReportMemo : public TReportComponent {
public:
    using TReportComponent::TReportComponent;

    // Sets the text to be printed literally: brackets in it are not read as expressions.
    void SetPlainText(std::u16string text);
    // Sets a template text whose bracketed parts are expressions.
    void SetExpressionText(std::u16string text);
    // Takes the fill, font and frame of a style and records its name.
    void ApplyStyle(const TReportStyle& style);

    double Left = 0, Top = 0, Width = 0, Height = 0;
    std::u16string Text;
    bool AllowExpressions = true;
    TReportFont Font;
    TReportColor Fill;
    TReportFrame Frame;
    THAlign HAlign = THAlign::Left;
    TVAlign VAlign = TVAlign::Top;
    double GapX = 2.0; // inner margin left and right
    double GapY = 1.0; // inner margin top and bottom
    bool WordWrap = true;
    bool Clipped = true;
    bool AutoWidth = false; // as wide as its text
    // Grows downwards to show all of its wrapped text; its band grows with it when the band
    // stretches.
    bool StretchToText = false;
    // A text wider than the object is printed whole on its line in a smaller font (in steps of
    // a tenth, down to 40 % of the font's height) instead of being wrapped and cut; a text that
    // fits is printed exactly as without it.
    bool ShrinkToFit = false;
    TBandAlign Align = TBandAlign::None;
    std::string StyleName;
};

// Connects the report to a dataset under a user name that expressions use.
class TReportDataLink : public TReportComponent {
public:
    using TReportComponent::TReportComponent;

    std::string UserName;
    std::vector<AnsiString> FieldNames;  // the fields offered to the template
    IReportDataSource* Source = nullptr; // not owned
};

class TReportBand : public TReportComponent {
public:
    TReportBand(std::string name, TBandKind kind, double height)
        : TReportComponent(std::move(name)), Kind(kind), Height(height) {}

    TReportMemo& AddMemo(std::string name);

    TBandKind Kind;
    double Height;
    TReportDataLink* DataLink = nullptr; // for a data band; not owned
    // The band grows, row by row, to its tallest object that stretches to its text.
    bool Stretch = false;
    std::vector<std::unique_ptr<TReportMemo>> Objects;
};

enum class TPageOrientation : std::uint8_t { Portrait, Landscape };

// Paper and margins in millimetres.
struct TReportPageSetup {
    double PaperWidth = 210.0;
    double PaperHeight = 297.0;
    TPageOrientation Orientation = TPageOrientation::Portrait;
    double LeftMargin = 10.0, TopMargin = 10.0, RightMargin = 10.0, BottomMargin = 10.0;

    // The page's size in report units, after orientation.
    double WidthUnits() const;
    double HeightUnits() const;
    // Width available to bands, in report units.
    double BandWidthUnits() const;
};

} // namespace report
