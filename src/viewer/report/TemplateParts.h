// Small helpers the built-in report templates share: an Arial font, a text object placed in
// millimetres on its band, a rule across the band, and a Windows-1252 text for a template.
#pragma once

#include <string>

#include "platform/report/Report.h"

namespace report_templates {

inline report::TReportFont Arial(double px, bool bold, report::TReportColor color) {
    report::TReportFont f;
    f.Name = "Arial";
    f.Height = px;
    f.Bold = bold;
    f.Color = color;
    return f;
}

// A text object at a position in millimetres from its band's top left corner.
inline report::TReportMemo& Memo(report::TReportBand& band, const char* name, double left, double top,
                                 double width, double height) {
    auto& m = band.AddMemo(name);
    m.Left = report::mmToUnits(left);
    m.Top = report::mmToUnits(top);
    m.Width = report::mmToUnits(width);
    m.Height = report::mmToUnits(height);
    return m;
}

// A rule across the band at a height in millimetres: an empty text object ruled on top, two
// units thick, as wide as the band.
inline report::TReportMemo& Rule(report::TReportBand& band, const char* name, double top) {
    auto& m = Memo(band, name, 0, top, 190, 0);
    m.Frame.Top = true;
    m.Frame.Width = 2;
    m.Align = report::TBandAlign::Width;
    return m;
}

inline std::u16string Text(const AnsiString& ansi) {
    return cp1252::toUtf16(ansi);
}

} // namespace report_templates
