#include "platform/report/ReportEngine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/report/Report.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportFonts.h"
#include "platform/report/TextLayout.h"

namespace report {
namespace {

// A part of a text, its field bound to the rows it reads.
struct TTextPart {
    TExpressionPart::Kind kind = TExpressionPart::Kind::Literal;
    std::u16string literal;
    IReportDataSource* source = nullptr;
    AnsiString field;
};

// What placing a text object needs of the template, copied so that the pages can be made again
// after the template has gone.
struct TMemoPlan {
    double left = 0, top = 0, width = 0, height = 0, gapX = 0, gapY = 0;
    bool wordWrap = true, autoWidth = false, stretchToText = false, shrinkToFit = false;
    TBandAlign align = TBandAlign::None;
    TVAlign vAlign = TVAlign::Top;
    TReportFont font;
    std::uint16_t look = 0;
    std::vector<TTextPart> text;
    // With shrinkToFit: the looks of the same object in smaller fonts, largest first.
    std::vector<std::pair<std::uint16_t, TReportFont>> smaller;

    // The look that shows the text whole within width: the object's own when the text fits,
    // otherwise the largest smaller one it fits (the smallest when none does).
    std::uint16_t lookFor(std::u16string_view shown, double width) const {
        if (smaller.empty()) return look;
        // Measured as the text layout measures it, so that what fits here fits there.
        const float inner = static_cast<float>(width) - 2 * static_cast<float>(gapX);
        if (GlyphFontFor(font).TextWidth(shown) <= inner) return look;
        for (const auto& [index, f] : smaller)
            if (GlyphFontFor(f).TextWidth(shown) <= inner) return index;
        return smaller.back().first;
    }
};

// The heights, relative to the object's font, of the smaller looks of a text that shrinks to fit.
constexpr double kShrinkSteps[] = {0.9, 0.8, 0.7, 0.6, 0.5, 0.4};

struct TBandPlan {
    bool present = false;
    double height = 0;
    bool stretch = false;
    std::vector<TMemoPlan> memos;
};

// What the texts of a page read besides the rows.
struct TPageTexts {
    std::size_t page = 0, totalPages = 0;
    const std::u16string* date = nullptr;
    const std::u16string* time = nullptr;
};

// The bands and how they are placed: shared by the preparation and the pages made afterwards.
struct TBandLayout {
    TBandPlan title, header, data, footer, summary;
    double left = 0, bandWidth = 0;

    void appendText(const std::vector<TTextPart>& parts, const TPageTexts& texts, std::u16string& out) const {
        for (const auto& part : parts) {
            switch (part.kind) {
            case TExpressionPart::Kind::Literal:
                out += part.literal;
                break;
            case TExpressionPart::Kind::Field:
                if (part.source) out += cp1252::toUtf16(part.source->DisplayText(part.field));
                break;
            case TExpressionPart::Kind::Date:
                out += *texts.date;
                break;
            case TExpressionPart::Kind::Time:
                out += *texts.time;
                break;
            case TExpressionPart::Kind::PageNumber:
                out += cp1252::toUtf16(std::to_string(texts.page));
                break;
            case TExpressionPart::Kind::TotalPages:
                out += cp1252::toUtf16(std::to_string(texts.totalPages));
                break;
            }
        }
    }

    // Reads the fields of the band's texts from the current row, as placing the band would.
    static void readFields(const TBandPlan& band) {
        for (const auto& memo : band.memos)
            for (const auto& part : memo.text)
                if (part.kind == TExpressionPart::Kind::Field && part.source)
                    static_cast<void>(part.source->DisplayText(part.field));
    }

    double bandHeight(const TBandPlan& band, const TPageTexts& texts) const {
        if (!band.present) return 0;
        double height = band.height;
        if (!band.stretch) return height;
        std::u16string text;
        for (const auto& memo : band.memos) {
            if (!memo.stretchToText) continue;
            text.clear();
            appendText(memo.text, texts, text);
            if (text.empty()) continue;
            TGlyphFont& font = GlyphFontFor(memo.font);
            const auto lines =
                BreakLines(text, font, static_cast<float>(memo.width - 2 * memo.gapX), memo.wordWrap);
            height = std::max(height, memo.top + static_cast<double>(lines.size()) * font.LineHeight() +
                                          2 * memo.gapY);
        }
        return height;
    }

    void place(const TBandPlan& band, TPreparedPage& page, double top, double height, std::uint32_t bandIndex,
               const TPageTexts& texts) const {
        for (const auto& memo : band.memos) {
            const auto start = static_cast<std::uint32_t>(page.Text.size());
            appendText(memo.text, texts, page.Text);
            const auto length = static_cast<std::uint32_t>(page.Text.size() - start);
            double x = memo.left, width = memo.width;
            if (memo.autoWidth)
                width = GlyphFontFor(memo.font).TextWidth(std::u16string_view(page.Text).substr(start)) +
                        2 * memo.gapX;
            if (memo.align == TBandAlign::Width)
                width = bandWidth - x;
            else if (memo.align == TBandAlign::Right)
                x = bandWidth - width;
            double objectHeight = memo.height;
            if (memo.stretchToText && height > band.height) objectHeight = height - memo.top;
            const std::uint16_t look = memo.lookFor(std::u16string_view(page.Text).substr(start), width);
            double objectTop = top + memo.top;
            if (look != memo.look && memo.vAlign == TVAlign::Top) {
                // A smaller font on the line of the others: its baseline where the object's own
                // font would have it.
                const auto& smaller =
                    std::find_if(memo.smaller.begin(), memo.smaller.end(), [&](const auto& s) {
                        return s.first == look;
                    })->second;
                const double drop = GlyphFontFor(memo.font).Ascent() - GlyphFontFor(smaller).Ascent();
                objectTop += drop;
                objectHeight -= drop;
            }
            page.Objects.push_back({static_cast<float>(left + x), static_cast<float>(objectTop),
                                    static_cast<float>(width), static_cast<float>(objectHeight), look,
                                    bandIndex, start, length});
        }
    }
};

// Where a page breaks, and its bands other than the data bands as they were placed.
struct TPageRecord {
    TPreparedPage before; // the report title (first page) and the page header
    TPreparedPage after;  // the report summary (last page) and the page footer; texts from 0
    std::uint32_t bandsBefore = 0;
    std::size_t firstRow = 0, rowCount = 0;
    double rowsTop = 0;     // where the first data band is placed
    double firstHeight = 0; // its height, measured with the texts of the page before
    std::uint32_t clock = 0;
};

// The pages of a report prepared from rows: made again, when asked for, from a snapshot of the
// rows taken when they were prepared.
class TPageMaker : public IPageMaker {
public:
    TBandLayout Layout;                      // its data band reads Rows
    std::shared_ptr<IReportDataSource> Rows; // of the data band
    std::size_t TotalPages = 0;
    std::vector<std::pair<std::u16string, std::u16string>> Clocks; // [Date], [Time] as the pages had them
    std::vector<TPageRecord> Pages;

    std::size_t PageCount() const override { return Pages.size(); }
    TPreparedPage MakePage(std::size_t index) const override;
};

TPreparedPage TPageMaker::MakePage(std::size_t index) const {
    const TPageRecord& record = Pages.at(index);
    TPreparedPage page = record.before;
    if (record.rowCount > 0 && Rows) {
        const auto& clock = Clocks[record.clock];
        const TPageTexts texts{index + 1, TotalPages, &clock.first, &clock.second};
        const TBandPlan& data = Layout.data;
        page.Objects.reserve(page.Objects.size() + record.rowCount * data.memos.size() +
                             record.after.Objects.size());
        Rows->MoveTo(record.firstRow);
        double y = record.rowsTop;
        for (std::size_t i = 0; i < record.rowCount && !Rows->Eof(); ++i, Rows->Next()) {
            const double height = i == 0 ? record.firstHeight : Layout.bandHeight(data, texts);
            Layout.place(data, page, y, height, record.bandsBefore + static_cast<std::uint32_t>(i), texts);
            y += height;
        }
    }
    const auto shift = static_cast<std::uint32_t>(page.Text.size());
    page.Text += record.after.Text;
    for (auto o : record.after.Objects) {
        o.TextStart += shift;
        page.Objects.push_back(o);
    }
    return page;
}

// One pass over the rows: where the pages break, with the bands other than the data bands placed
// (or, when only counting, the pages alone); or, streaming, every page made whole and handed on
// as soon as it is complete.
class TPagePreparer {
public:
    TPagePreparer(const TReport& report, const TPrepareContext& context, std::vector<AnsiString>& errors);

    bool UsesTotalPages() const { return FUsesTotalPages; }
    // A report without pages, as preparing gives it when the template has errors.
    TPreparedReport NoPages() const { return FOut; }
    // Breaks the pages with totalPages as the text of [TotalPages#]. With makePages false the
    // pages are only counted; with readFields false the data bands' fields are not read (they
    // were read by a pass before).
    TPreparedReport Run(std::size_t totalPages, bool makePages, bool readFields);

    // The same pass over rows handed in: Begin (false: errors, nothing to do), Row at every row
    // with the data band's source standing on it, End. With a sink, each page is handed to it
    // complete, its data bands placed from the rows as they come, and only the count is kept.
    // With keepPages false only the page being made is kept, and End gives no pages (PagesDone
    // counts them).
    bool Begin(std::size_t totalPages, bool makePages, bool readFields, TPageSink sink,
               bool keepPages = true);
    void Row();
    TPreparedReport End(bool summary);
    std::size_t PagesDone() const { return FPagesDone; }

private:
    TBandPlan compileBand(TBandKind kind);
    TPageTexts texts() const;
    void placeBand(const TBandPlan& band, TPreparedPage& page, double top, double height);
    void startPage();
    void finishPage();

    const TReport& FReport;
    const TPrepareContext& FContext;
    std::vector<AnsiString>& FErrors;
    std::vector<const TReportDataLink*> FLinks;
    const TReportBand* FDataBand = nullptr;
    TPreparedReport FOut;
    TBandLayout FLayout;
    bool FUsesTotalPages = false;
    double FTop = 0, FFooterTop = 0;

    // The pass under way.
    std::shared_ptr<TPageMaker> FMaker;
    bool FMakePages = true, FReadFields = true;
    IReportDataSource* FSource = nullptr;
    std::size_t FRow = 0;
    double FY = 0;
    std::uint32_t FBandIndex = 0;
    std::size_t FRowsOnPage = 0;
    std::u16string FDate, FTime;
    // Streaming: where the pages go, the page being made and the pages handed on.
    TPageSink FSink;
    bool FKeepPages = true;
    TPreparedPage FPage;
    std::size_t FPagesDone = 0;
};

TPagePreparer::TPagePreparer(const TReport& report, const TPrepareContext& context,
                             std::vector<AnsiString>& errors)
    : FReport(report), FContext(context), FErrors(errors) {
    for (const auto& link : FReport.DataLinks())
        FLinks.push_back(link.get());
    const auto& setup = FReport.Page;
    FOut.Title = FReport.Name;
    FOut.PageWidth = setup.WidthUnits();
    FOut.PageHeight = setup.HeightUnits();
    FLayout.left = mmToUnits(setup.LeftMargin);
    FTop = mmToUnits(setup.TopMargin);
    FLayout.bandWidth = setup.BandWidthUnits();
    FLayout.title = compileBand(TBandKind::ReportTitle);
    FLayout.header = compileBand(TBandKind::PageHeader);
    FLayout.data = compileBand(TBandKind::MasterData);
    FLayout.footer = compileBand(TBandKind::PageFooter);
    FLayout.summary = compileBand(TBandKind::ReportSummary);
    FFooterTop = FOut.PageHeight - mmToUnits(setup.BottomMargin) - FLayout.footer.height;
    // The smaller looks go after all the template's own, which keep their places.
    for (TBandPlan* band :
         {&FLayout.title, &FLayout.header, &FLayout.data, &FLayout.footer, &FLayout.summary})
        for (TMemoPlan& memo : band->memos) {
            if (!memo.shrinkToFit) continue;
            for (const double step : kShrinkSteps) {
                TPreparedLook look = FOut.Looks[memo.look];
                look.Font.Height *= step;
                memo.smaller.emplace_back(static_cast<std::uint16_t>(FOut.Looks.size()), look.Font);
                FOut.Looks.push_back(std::move(look));
            }
        }
}

TBandPlan TPagePreparer::compileBand(TBandKind kind) {
    TBandPlan out;
    for (const auto& band : FReport.Bands()) {
        if (band->Kind != kind) continue;
        if (kind == TBandKind::MasterData) FDataBand = band.get();
        out.present = true;
        out.height = band->Height;
        out.stretch = band->Stretch;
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
            TMemoPlan plan;
            plan.left = memo->Left;
            plan.top = memo->Top;
            plan.width = memo->Width;
            plan.height = memo->Height;
            plan.gapX = memo->GapX;
            plan.gapY = memo->GapY;
            plan.wordWrap = memo->WordWrap;
            plan.autoWidth = memo->AutoWidth;
            plan.stretchToText = memo->StretchToText;
            plan.shrinkToFit = memo->ShrinkToFit;
            plan.vAlign = memo->VAlign;
            plan.align = memo->Align;
            plan.font = memo->Font;
            plan.look = static_cast<std::uint16_t>(FOut.Looks.size() - 1);
            auto compiled = CompileText(memo->Text, memo->AllowExpressions, FLinks, memo->Name, FErrors);
            for (auto& part : compiled.parts) {
                if (part.kind == TExpressionPart::Kind::TotalPages) FUsesTotalPages = true;
                plan.text.push_back({part.kind, std::move(part.literal),
                                     part.link ? part.link->Source : nullptr, std::move(part.field)});
            }
            out.memos.push_back(std::move(plan));
        }
        break; // one band of each kind
    }
    return out;
}

TPageTexts TPagePreparer::texts() const {
    return {FKeepPages ? FMaker->Pages.size() : FPagesDone + 1, FMaker->TotalPages, &FDate, &FTime};
}

void TPagePreparer::placeBand(const TBandPlan& band, TPreparedPage& page, double top, double height) {
    if (!band.present) return;
    if (FMakePages) FLayout.place(band, page, top, height, FBandIndex, texts());
    ++FBandIndex;
}

void TPagePreparer::startPage() {
    // Not kept, the one record is the page being made.
    if (!FKeepPages) FMaker->Pages.clear();
    FMaker->Pages.emplace_back();
    FBandIndex = 0;
    FRowsOnPage = 0;
    FDate = FContext.DateText ? cp1252::toUtf16(FContext.DateText()) : std::u16string();
    FTime = FContext.TimeText ? cp1252::toUtf16(FContext.TimeText()) : std::u16string();
    auto& clocks = FMaker->Clocks;
    if (clocks.empty() || clocks.back().first != FDate || clocks.back().second != FTime)
        clocks.emplace_back(FDate, FTime);
    auto& record = FMaker->Pages.back();
    record.clock = static_cast<std::uint32_t>(clocks.size() - 1);
    FY = FTop;
    if (texts().page == 1 && FLayout.title.present) {
        placeBand(FLayout.title, record.before, FY, FLayout.title.height);
        FY += FLayout.title.height;
    }
    if (FLayout.header.present) {
        placeBand(FLayout.header, record.before, FY, FLayout.header.height);
        FY += FLayout.header.height;
    }
    record.bandsBefore = FBandIndex;
    record.rowsTop = FY;
    if (FSink) FPage = record.before;
}

void TPagePreparer::finishPage() {
    auto& record = FMaker->Pages.back();
    placeBand(FLayout.footer, record.after, FFooterTop, FLayout.footer.height);
    ++FPagesDone;
    if (!FSink) return;
    // The page as TPageMaker makes it again: the bands before, the data bands, the bands after.
    const auto shift = static_cast<std::uint32_t>(FPage.Text.size());
    FPage.Text += record.after.Text;
    for (auto o : record.after.Objects) {
        o.TextStart += shift;
        FPage.Objects.push_back(o);
    }
    FSink(FOut, FPage);
    FPage = {};
}

TPreparedReport TPagePreparer::Run(std::size_t totalPages, bool makePages, bool readFields) {
    if (!Begin(totalPages, makePages, readFields, {})) return FOut;
    try {
        if (FSource)
            for (FSource->First(); !FSource->Eof(); FSource->Next())
                Row();
    } catch (const ECancelled&) {
        throw;
    } catch (const std::exception& e) {
        // The pages end where the rows failed, without the summary.
        FErrors.push_back(e.what());
        return End(false);
    }
    return End(true);
}

bool TPagePreparer::Begin(std::size_t totalPages, bool makePages, bool readFields, TPageSink sink,
                          bool keepPages) {
    FMaker = std::make_shared<TPageMaker>();
    FMaker->Layout = FLayout;
    FMaker->TotalPages = totalPages;
    FMakePages = makePages || sink;
    FReadFields = readFields;
    FSink = std::move(sink);
    FKeepPages = keepPages && !FSink;
    FPage = {};
    FPagesDone = 0;
    FRow = 0;
    FSource = nullptr;

    if (FDataBand && FDataBand->DataLink) {
        const auto& link = *FDataBand->DataLink;
        if (!link.Source) {
            FErrors.push_back(link.Name + ": sem conjunto de dados");
            return false;
        }
        try {
            if (!link.Source->Open()) {
                FErrors.push_back(link.Name + ": o conjunto de dados n\xE3o p\xF4"
                                              "de ser aberto");
                return false;
            }
            // The pages read the rows again later, from a snapshot of them; streamed, they are
            // placed from the rows as they come.
            if (FMakePages && !FSink) FMaker->Rows = link.Source->Snapshot();
        } catch (const std::exception& e) {
            FErrors.push_back(e.what());
            return false;
        }
        FSource = link.Source;
        if (!FSink)
            for (auto& memo : FMaker->Layout.data.memos)
                for (auto& part : memo.text)
                    if (part.source == FSource) part.source = FMaker->Rows.get();
    }

    // A data band taller than the room of an empty page is printed anyway, one a page.
    startPage();
    return true;
}

void TPagePreparer::Row() {
    const TBandPlan& data = FLayout.data;
    const double dataHeight = data.stretch ? FLayout.bandHeight(data, texts()) : data.height;
    if (FY + dataHeight > FFooterTop + 1e-6 && FRowsOnPage > 0) {
        finishPage();
        startPage();
    }
    auto& record = FMaker->Pages.back();
    if (FRowsOnPage == 0) {
        record.firstRow = FRow;
        record.firstHeight = dataHeight;
    }
    if (FSink)
        FLayout.place(data, FPage, FY, dataHeight, FBandIndex, texts());
    else if (FReadFields)
        FLayout.readFields(data);
    record.rowCount = ++FRowsOnPage;
    ++FBandIndex;
    FY += dataHeight;
    ++FRow;
    if (FRow % kProgressEvery == 0) ReportProgress(FContext.Progress, FRow, 0);
}

TPreparedReport TPagePreparer::End(bool summary) {
    TPreparedReport out = FOut;
    try {
        if (summary && FLayout.summary.present) {
            const double height = FLayout.bandHeight(FLayout.summary, texts());
            if (FY + height > FFooterTop + 1e-6 && FY > FTop + 1e-6) {
                finishPage();
                startPage();
            }
            placeBand(FLayout.summary, FMaker->Pages.back().after, FY, height);
            FY += height;
        }
    } catch (const ECancelled&) {
        throw;
    } catch (const std::exception& e) {
        FErrors.push_back(e.what());
    }
    finishPage();
    if (!FKeepPages) {
        // The pages were handed on, or only counted: none is kept.
        FSink = {};
        FMaker.reset();
        return out;
    }
    out.SetPageMaker(std::move(FMaker));
    return out;
}

} // namespace

TPreparedReport PrepareReportPages(const TReport& report, const TPrepareContext& context,
                                   std::vector<AnsiString>& errors) {
    TPagePreparer preparer(report, context, errors);
    if (!errors.empty()) return preparer.NoPages();
    if (!preparer.UsesTotalPages() || context.TotalPages != 0)
        return preparer.Run(context.TotalPages, true, true);
    // The page count is known only at the end: the pages are counted first, then broken again
    // with it (a text that grows with the count may move the breaks).
    TPreparedReport counted = preparer.Run(0, false, true);
    if (!errors.empty()) return counted;
    return preparer.Run(counted.PageCount(), true, false);
}

struct TPageFeed::TState {
    TState(const TReport& report, const TPrepareContext& context)
        : Context(context), Preparer(report, Context, Errors) {}
    void check() const {
        if (Errors.empty()) return;
        AnsiString text = "Erro(s) encontrado(s):";
        for (const auto& e : Errors)
            text += "\n" + e;
        throw Exception(text);
    }
    // The first page is begun at the first row (or at the end): asking what the report uses
    // reads no clock.
    void begin() {
        if (Begun) return;
        Begun = true;
        Preparer.Begin(Context.TotalPages, false, false, std::move(Sink), false);
        check();
    }
    TPrepareContext Context;
    std::vector<AnsiString> Errors;
    TPagePreparer Preparer;
    TPageSink Sink;
    bool Begun = false;
};

TPageFeed::TPageFeed(const TReport& report, const TPrepareContext& context, TPageSink sink)
    : F(std::make_unique<TState>(report, context)) {
    F->check();
    F->Sink = std::move(sink);
}

TPageFeed::~TPageFeed() = default;

bool TPageFeed::UsesTotalPages() const {
    return F->Preparer.UsesTotalPages();
}

void TPageFeed::Row() {
    F->begin();
    F->Preparer.Row();
}

std::size_t TPageFeed::Finish() {
    F->begin();
    F->Preparer.End(true);
    F->check();
    return F->Preparer.PagesDone();
}

} // namespace report
