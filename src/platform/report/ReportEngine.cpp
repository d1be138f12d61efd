#include "platform/report/ReportEngine.h"

#include <map>
#include <string>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportFonts.h"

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

private:
    TCompiledBand compileBand(TBandKind kind);
    void startPage();
    void finishPage();
    void emitBand(const TCompiledBand& band, double top);
    void appendText(const TCompiledText& text, std::u16string& out);

    const TReport& FReport;
    const TPrepareContext& FContext;
    std::vector<AnsiString>& FErrors;
    std::vector<const TReportDataLink*> FLinks;
    TPreparedReport FOut;
    TCompiledBand FTitle, FHeader, FData, FFooter;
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
        }
    }
}

void TPagePreparer::emitBand(const TCompiledBand& band, double top) {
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
        page.Objects.push_back({static_cast<float>(FLeft + left), static_cast<float>(top + memo.Top),
                                static_cast<float>(width), static_cast<float>(memo.Height), cm.look,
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
        emitBand(FTitle, FY);
        FY += FTitle.band->Height;
    }
    if (FHeader.band) {
        emitBand(FHeader, FY);
        FY += FHeader.band->Height;
    }
}

void TPagePreparer::finishPage() {
    if (FFooter.band) emitBand(FFooter, FFooterTop);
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
            const double dataHeight = FData.band->Height;
            for (source->First(); !source->Eof(); source->Next()) {
                if (FY + dataHeight > FFooterTop + 1e-6 && FRowsOnPage > 0) {
                    finishPage();
                    startPage();
                }
                emitBand(FData, FY);
                FY += dataHeight;
                ++FRowsOnPage;
            }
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
    return TPagePreparer(report, context, errors).Run();
}

} // namespace report
