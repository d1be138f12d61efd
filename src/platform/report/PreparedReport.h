// The prepared pages of a report: for every page the objects placed on it, with their final
// positions and texts, and the looks they are painted with. This is what the preview shows,
// the printer and the exports paint, and what is saved and reopened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/ReportTypes.h"

namespace report {

// How an object of the template is painted; every prepared object names one of these.
struct TPreparedLook {
    std::string Name; // the template object's name
    TBandKind Band = TBandKind::MasterData;
    TReportFont Font;
    TReportColor Fill;
    TReportFrame Frame;
    THAlign HAlign = THAlign::Left;
    TVAlign VAlign = TVAlign::Top;
    float GapX = 2, GapY = 1;
    bool WordWrap = true;
    bool Clipped = true;
    friend bool operator==(const TPreparedLook&, const TPreparedLook&) = default;
};

// One object on a page: position and size in report units from the page's top left corner,
// the look, the band it was produced with (counted on the page from 0) and its text.
struct TPreparedObject {
    float Left, Top, Width, Height;
    std::uint16_t Look;
    std::uint32_t BandIndex;
    std::uint32_t TextStart, TextLength;
};

struct TPreparedPage {
    std::vector<TPreparedObject> Objects;
    std::u16string Text; // the texts of all objects, one after another

    std::u16string_view TextOf(const TPreparedObject& o) const {
        return std::u16string_view(Text).substr(o.TextStart, o.TextLength);
    }
};

struct TPreparedReport {
    std::string Title;
    double PageWidth = 0, PageHeight = 0; // report units
    std::vector<TPreparedLook> Looks;
    std::vector<TPreparedPage> Pages;

    std::size_t PageCount() const { return Pages.size(); }
    // Index of the look of the template object named so (exact name), or -1.
    int LookIndex(std::string_view name) const;
    // The objects of a page made from the template object named so, in page order.
    std::vector<const TPreparedObject*> ObjectsNamed(std::size_t page, std::string_view name) const;
};

} // namespace report
