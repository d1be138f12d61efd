#include "platform/report/Report.h"

#include "platform/core/FormatSettings.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportPreview.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WaitCursor.h"

namespace report {
namespace {

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only a to z are folded ('a' 97 becomes 'A' 65), so accented letters must match exactly.
        auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

} // namespace

TReport::TReport(std::string name) : TReportComponent(std::move(name)) {
    // Runs anew as each page starts, so pages of one report can carry different times.
    FDateText = [] { return DateToStr(Now()); };
    FTimeText = [] { return TimeToStr(Now()); };
}

TReport::~TReport() = default;

TReportBand& TReport::AddBand(std::string name, TBandKind kind, double height) {
    FBands.push_back(std::make_unique<TReportBand>(std::move(name), kind, height));
    return *FBands.back();
}

TReportDataLink& TReport::AddDataLink(std::string name, std::string userName,
                                      std::vector<AnsiString> fields) {
    FLinks.push_back(std::make_unique<TReportDataLink>(std::move(name)));
    FLinks.back()->UserName = std::move(userName);
    FLinks.back()->FieldNames = std::move(fields);
    return *FLinks.back();
}

void TReport::AddStyle(TReportStyle style) {
    // May move the stored styles, so pointers from an earlier FindStyle must not be kept across
    // this call.
    FStyles.push_back(std::move(style));
}

const TReportStyle* TReport::FindStyle(std::string_view name) const {
    for (const auto& s : FStyles)
        if (sameName(s.Name, name)) return &s;
    return nullptr;
}

// The first match wins: a band, then its memos, then the next band, and links last. A link named
// like a memo is therefore hidden, and FindDataLink returns null for it.
TReportComponent* TReport::FindObject(std::string_view name) const {
    for (const auto& band : FBands) {
        if (sameName(band->Name, name)) return band.get();
        for (const auto& memo : band->Objects)
            if (sameName(memo->Name, name)) return memo.get();
    }
    for (const auto& link : FLinks)
        if (sameName(link->Name, name)) return link.get();
    return nullptr;
}

TReportMemo* TReport::FindMemo(std::string_view name) const {
    return dynamic_cast<TReportMemo*>(FindObject(name));
}

TReportDataLink* TReport::FindDataLink(std::string_view name) const {
    return dynamic_cast<TReportDataLink*>(FindObject(name));
}

void TReport::SetClock(TClockText date, TClockText time) {
    FDateText = std::move(date);
    FTimeText = std::move(time);
}

bool TReport::PrepareReport() {
    FPrepared.reset();
    FErrors.clear();
    const TWaitCursor wait;
    auto pages = std::make_shared<TPreparedReport>(
        PrepareReportPages(*this, {FDateText, FTimeText, 0, Progress}, FErrors));
    pages->FileName = FileName;
    FPrepared = std::move(pages);
    return FErrors.empty();
}

AnsiString TReport::ErrorText() const {
    AnsiString text = "Erro(s) encontrado(s):";
    for (const auto& e : FErrors)
        text += "\n" + e;
    return text;
}

void TReport::ShowReport() {
    if (!PrepareReport()) {
        ShowErrorBox(ErrorText());
        return;
    }
    ShowPrepared();
}

void TReport::ShowPrepared() {
    if (!FPrepared) return;
    if (FPreview) {
        FPreview->ShowModal(FPrepared);
    } else {
        auto preview = CreateQtReportPreview();
        preview->ShowModal(FPrepared);
    }
}

} // namespace report
