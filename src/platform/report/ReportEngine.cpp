#include "platform/report/ReportEngine.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/TextLayout.h"

namespace report {
namespace {

struct TCompiledMemo {
    const TReportMemo* memo;
    std::uint16_t look;
    TCompiledText text;
};

struct TCompiledBand {
    const TReportBand* band = nullptr;
    std::vector<TCompiledMemo> memos;
};

class TPagePreparer {
public:
    TPagePreparer(const TReport& report, const TPrepareContext& context, std::vector<AnsiString>& errors)
        : FReport(report), FContext(context), FErrors(errors) {}

    TPreparedReport Run();
    bool UsesTotalPages() const { return FUsesTotalPages; }

private:
    TCompiledBand compileBand(TBandKind kind);
    void startPage();
    void finishPage();
    double bandHeight(const TCompiledBand& band);
    void emitBand(const TCompiledBand& band, double top, double height);
    void appendText(const TCompiledText& text, std::u16string& out);

    const TReport& FReport;
    const TPrepareContext& FContext;
    std::vector<AnsiString>& FErrors;
    std::vector<const TReportDataLink*> FLinks;
    TPreparedReport FOut;
    TCompiledBand FTitle, FHeader, FData, FFooter, FSummary;
    bool FUsesTotalPages = false;
    double FLeft = 0, FTop = 0, FBandWidth = 0, FFooterTop = 0;
    double FY = 0;
    std::uint32_t FBandIndex = 0;
    std::size_t FRowsOnPage = 0;
    std::u16string FDate, FTime;
};

TCompiledBand TPagePreparer::compileBand(TBandKind kind) {
    TCompiledBand out;
    for (const auto& band : FReport.Bands()) {
        if (band->Kind != kind) continue;
        out.band = band.get();
        for (const auto& memo : band->Objects) {
            TPreparedLook look;
            look.Name = memo->Name;
            look.Band = kind;
            look.Font = memo->Font;
            look.Fill = memo->Fill;
            look.Frame = memo->Frame;
            look.HAlign = memo->HAlign;
            look.VAlign = memo->VAlign;
            look.GapX = static_cast<float>(memo->GapX);
            look.GapY = static_cast<float>(memo->GapY);
            look.WordWrap = memo->WordWrap;
            look.Clipped = memo->Clipped;
            FOut.Looks.push_back(std::move(look));
            out.memos.push_back(
                {memo.get(), static_cast<std::uint16_t>(FOut.Looks.size() - 1),
                 CompileText(memo->Text, memo->AllowExpressions, FLinks, memo->Name, FErrors)});
            for (const auto& part : out.memos.back().text.parts)
                if (part.kind == TExpressionPart::Kind::TotalPages) FUsesTotalPages = true;
        }
        break; // one band of each kind
    }
    return out;
}

void TPagePreparer::appendText(const TCompiledText& text, std::u16string& out) {
    for (const auto& part : text.parts) {
        switch (part.kind) {
        case TExpressionPart::Kind::Literal:
            out += part.literal;
            break;
        case TExpressionPart::Kind::Field:
            if (part.link->Source) out += cp1252::toUtf16(part.link->Source->DisplayText(part.field));
            break;
        case TExpressionPart::Kind::Date:
            out += FDate;
            break;
        case TExpressionPart::Kind::Time:
            out += FTime;
            break;
        case TExpressionPart::Kind::PageNumber:
            out += cp1252::toUtf16(std::to_string(FOut.Pages.size()));
            break;
        case TExpressionPart::Kind::TotalPages:
            out += cp1252::toUtf16(std::to_string(FContext.TotalPages));
            break;
        }
    }
}

double TPagePreparer::bandHeight(const TCompiledBand& band) {
    if (!band.band) return 0;
    double height = band.band->Height;
    if (!band.band->Stretch) return height;
    std::u16string text;
    for (const auto& cm : band.memos) {
        const auto& memo = *cm.memo;
        if (!memo.StretchToText) continue;
        text.clear();
        appendText(cm.text, text);
        if (text.empty()) continue;
        TGlyphFont& font = GlyphFontFor(memo.Font);
        const auto lines =
            BreakLines(text, font, static_cast<float>(memo.Width - 2 * memo.GapX), memo.WordWrap);
        height = std::max(height,
                          memo.Top + static_cast<double>(lines.size()) * font.LineHeight() + 2 * memo.GapY);
    }
    return height;
}

void TPagePreparer::emitBand(const TCompiledBand& band, double top, double height) {
    if (!band.band) return;
    auto& page = FOut.Pages.back();
    for (const auto& cm : band.memos) {
        const auto& memo = *cm.memo;
        const auto start = static_cast<std::uint32_t>(page.Text.size());
        appendText(cm.text, page.Text);
        const auto length = static_cast<std::uint32_t>(page.Text.size() - start);
        double left = memo.Left, width = memo.Width;
        if (memo.AutoWidth)
            width = GlyphFontFor(memo.Font).TextWidth(std::u16string_view(page.Text).substr(start)) +
                    2 * memo.GapX;
        if (memo.Align == TBandAlign::Width)
            width = FBandWidth - left;
        else if (memo.Align == TBandAlign::Right)
            left = FBandWidth - width;
        double objectHeight = memo.Height;
        if (memo.StretchToText && height > band.band->Height) objectHeight = height - memo.Top;
        page.Objects.push_back({static_cast<float>(FLeft + left), static_cast<float>(top + memo.Top),
                                static_cast<float>(width), static_cast<float>(objectHeight), cm.look,
                                FBandIndex, start, length});
    }
    ++FBandIndex;
}

void TPagePreparer::startPage() {
    FOut.Pages.emplace_back();
    FBandIndex = 0;
    FRowsOnPage = 0;
    FDate = FContext.DateText ? cp1252::toUtf16(FContext.DateText()) : std::u16string();
    FTime = FContext.TimeText ? cp1252::toUtf16(FContext.TimeText()) : std::u16string();
    FY = FTop;
    if (FOut.Pages.size() == 1 && FTitle.band) {
        emitBand(FTitle, FY, FTitle.band->Height);
        FY += FTitle.band->Height;
    }
    if (FHeader.band) {
        emitBand(FHeader, FY, FHeader.band->Height);
        FY += FHeader.band->Height;
    }
}

void TPagePreparer::finishPage() {
    if (FFooter.band) emitBand(FFooter, FFooterTop, FFooter.band->Height);
}

TPreparedReport TPagePreparer::Run() {
    for (const auto& link : FReport.DataLinks())
        FLinks.push_back(link.get());
    const auto& setup = FReport.Page;
    FOut.Title = FReport.Name;
    FOut.PageWidth = setup.WidthUnits();
    FOut.PageHeight = setup.HeightUnits();
    FLeft = mmToUnits(setup.LeftMargin);
    FTop = mmToUnits(setup.TopMargin);
    FBandWidth = setup.BandWidthUnits();
    FTitle = compileBand(TBandKind::ReportTitle);
    FHeader = compileBand(TBandKind::PageHeader);
    FData = compileBand(TBandKind::MasterData);
    FFooter = compileBand(TBandKind::PageFooter);
    FSummary = compileBand(TBandKind::ReportSummary);
    FFooterTop =
        FOut.PageHeight - mmToUnits(setup.BottomMargin) - (FFooter.band ? FFooter.band->Height : 0.0);
    if (!FErrors.empty()) return FOut;

    IReportDataSource* source = nullptr;
    if (FData.band && FData.band->DataLink) {
        const auto& link = *FData.band->DataLink;
        if (!link.Source) {
            FErrors.push_back(link.Name + ": sem conjunto de dados");
            return FOut;
        }
        try {
            if (!link.Source->Open()) {
                FErrors.push_back(link.Name + ": o conjunto de dados n\xE3o p\xF4"
                                              "de ser aberto");
                return FOut;
            }
        } catch (const std::exception& e) {
            FErrors.push_back(e.what());
            return FOut;
        }
        source = link.Source;
    }

    // A data band taller than the room of an empty page is printed anyway, one a page.
    startPage();
    try {
        if (source) {
            const bool stretch = FData.band->Stretch;
            double dataHeight = FData.band->Height;
            for (source->First(); !source->Eof(); source->Next()) {
                if (stretch) dataHeight = bandHeight(FData);
                if (FY + dataHeight > FFooterTop + 1e-6 && FRowsOnPage > 0) {
                    finishPage();
                    startPage();
                }
                emitBand(FData, FY, dataHeight);
                FY += dataHeight;
                ++FRowsOnPage;
            }
        }
        if (FSummary.band) {
            const double height = bandHeight(FSummary);
            if (FY + height > FFooterTop + 1e-6 && FY > FTop + 1e-6) {
                finishPage();
                startPage();
            }
            emitBand(FSummary, FY, height);
            FY += height;
        }
    } catch (const std::exception& e) {
        FErrors.push_back(e.what());
    }
    finishPage();
    return FOut;
}

} // namespace

TPreparedReport PrepareReportPages(const TReport& report, const TPrepareContext& context,
                                   std::vector<AnsiString>& errors) {
    TPagePreparer first(report, context, errors);
    TPreparedReport pages = first.Run();
    if (!first.UsesTotalPages() || context.TotalPages != 0 || !errors.empty()) return pages;
    // The page count is known only at the end: the pages again, with it.
    TPrepareContext counted = context;
    counted.TotalPages = pages.Pages.size();
    return TPagePreparer(report, counted, errors).Run();
}

} // namespace report
