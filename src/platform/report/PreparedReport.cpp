#include "platform/report/PreparedReport.h"

#include <stdexcept>

namespace report {
namespace {

// Pages made and kept for the next calls: the preview paints the two or three in view again and
// again, and readers of one page ask for it once an object.
constexpr std::size_t kMadePagesKept = 4;

} // namespace

std::size_t TPreparedReport::PageCount() const {
    return FMaker ? FMaker->PageCount() : FPages.size();
}

std::shared_ptr<const TPreparedPage> TPreparedReport::Page(std::size_t index) const {
    if (index >= PageCount()) throw std::out_of_range("prepared page " + std::to_string(index));
    if (!FMaker) return FPages[index];
    for (const auto& made : FMade)
        if (made.Index == index) return made.Page;
    auto page = std::make_shared<const TPreparedPage>(FMaker->MakePage(index));
    if (FMade.size() == kMadePagesKept) FMade.erase(FMade.begin());
    FMade.push_back({index, page});
    return page;
}

void TPreparedReport::AddPage(TPreparedPage page) {
    FPages.push_back(std::make_shared<const TPreparedPage>(std::move(page)));
}

void TPreparedReport::SetPageMaker(std::shared_ptr<const IPageMaker> maker) {
    FMaker = std::move(maker);
    FPages.clear();
    FMade.clear();
}

int TPreparedReport::LookIndex(std::string_view name) const {
    for (std::size_t i = 0; i < Looks.size(); ++i)
        if (Looks[i].Name == name) return static_cast<int>(i);
    return -1;
}

std::vector<TPreparedObject> TPreparedReport::ObjectsNamed(std::size_t page, std::string_view name) const {
    std::vector<TPreparedObject> out;
    if (LookIndex(name) < 0 || page >= PageCount()) return out;
    // Every look of the object: a text that shrinks to fit has smaller ones under the same name.
    for (const auto& o : Page(page)->Objects)
        if (o.Look < Looks.size() && Looks[o.Look].Name == name) out.push_back(o);
    return out;
}

} // namespace report
