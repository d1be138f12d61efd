// The prepared pages of a report: for every page the objects placed on it, with their final
// positions and texts, and the looks they are painted with. This is what the preview shows,
// the printer and the exports paint, and what is saved and reopened. A report prepared from
// rows keeps only where its pages break and makes a page again from the rows when it is asked
// for; a report read from a file, or built by hand, keeps its pages.
#pragma once

#include <cstdint>
#include <memory>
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

// Makes the pages of a prepared report when they are asked for.
class IPageMaker {
public:
    virtual ~IPageMaker() = default;
    virtual std::size_t PageCount() const = 0;
    // The page at index (below PageCount()); passes on what reading the rows throws.
    virtual TPreparedPage MakePage(std::size_t index) const = 0;
};

class TPreparedReport {
public:
    std::string Title;
    std::string FileName; // suggested for saving and exporting, without extension (UTF-8); not saved
    double PageWidth = 0, PageHeight = 0; // report units
    std::vector<TPreparedLook> Looks;

    std::size_t PageCount() const;
    // The objects and texts of a page: a kept one, or one made afresh (the last few made are
    // kept for the next call). Throws std::out_of_range past the last page, and passes on what
    // making the page throws.
    std::shared_ptr<const TPreparedPage> Page(std::size_t index) const;
    // Keeps a page after the others (in a report without a page maker).
    void AddPage(TPreparedPage page);
    // Has the pages made by maker, in place of kept ones.
    void SetPageMaker(std::shared_ptr<const IPageMaker> maker);

    // Index of the look of the template object named so (exact name), or -1.
    int LookIndex(std::string_view name) const;
    // The objects of a page made from the template object named so (with any of its looks), in
    // page order.
    std::vector<TPreparedObject> ObjectsNamed(std::size_t page, std::string_view name) const;

private:
    struct TMadePage {
        std::size_t Index = 0;
        std::shared_ptr<const TPreparedPage> Page;
    };
    std::vector<std::shared_ptr<const TPreparedPage>> FPages;
    std::shared_ptr<const IPageMaker> FMaker;
    mutable std::vector<TMadePage> FMade; // the last pages made, oldest first
};

} // namespace report
