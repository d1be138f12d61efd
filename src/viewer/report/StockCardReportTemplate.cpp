#include "viewer/report/StockCardReportTemplate.h"

#include <algorithm>
#include <array>
#include <map>

#include "platform/core/Exception.h"
#include "platform/core/FormatSettings.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/report/ReportExport.h"
#include "platform/report/ReportFonts.h"
#include "platform/ui/QtText.h"
#include "viewer/report/TemplateParts.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"

namespace stock_card_report {
namespace {

using namespace report;

constexpr TReportColor kMaroon = TReportColor::Rgb(0x800000);
constexpr TReportColor kGrey = TReportColor::Rgb(0x808080);
constexpr TReportColor kRed = TReportColor::Rgb(0xC00000);
constexpr TReportColor kLight = TReportColor::Rgb(0xF4F4F4);

using report_templates::Memo;
using report_templates::Rule;

TReportFont arial(double px, bool bold, TReportColor color) {
    return report_templates::Arial(px, bold, color);
}

std::u16string text(const AnsiString& ansi) {
    return report_templates::Text(ansi);
}

// A label and the value beside it, the value filled in before the pages are prepared.
struct TLabelled {
    const char* label;
    const char* name;
    double top;
};

void addLabelled(TReportBand& band, const TLabelled& l, double labelWidth, double valueWidth, THAlign align) {
    auto& label = Memo(band, (std::string("Rotulo") + l.name).c_str(), 0, l.top, labelWidth, 5.5);
    label.SetExpressionText(text(l.label));
    label.Font = arial(13, false, kMaroon);
    auto& value = Memo(band, l.name, labelWidth, l.top, valueWidth, 5.5);
    value.SetPlainText(u"");
    value.Font = arial(13, true, clBlack);
    value.HAlign = align;
    value.ShrinkToFit = true;
}

AnsiString number(const std::optional<TStockAmount>& value) {
    return value ? AnsiString(StockAmountText(*value)) : AnsiString("-");
}

struct TColumnDef {
    const char* field;
    const char* title;
    double width;
    THAlign align;
};

// The columns of a movement line, left to right over the 190 mm of the band.
const TColumnDef kColumns[] = {
    {"DATA", "Data", 18, THAlign::Left},
    {"HORA", "Hora", 15, THAlign::Left},
    {"QUANTIDADE", "Quantidade", 19, THAlign::Right},
    {"ESTOQUE_ANTERIOR", "Est. Ant.", 16, THAlign::Right},
    {"ESTOQUE_ATUAL", "Est. Atual", 17, THAlign::Right},
    {"OPERACAO", "Opera\xE7\xE3o", 16, THAlign::Left},
    {"USUARIO", "Usu\xE1rio", 19, THAlign::Left},
    {"ENDERECO", "Endere\xE7o IP", 22, THAlign::Left},
    {"PROCESSO", "Processo", 36, THAlign::Left},
    {"QUEBRA", "Quebra", 12, THAlign::Left},
};

// These short forms are explained in the legend that SetHeading writes under the totals, so a
// change here needs the same change there. The final return covers a value outside the listed
// kinds.
const char* breakFlag(TStockBreakKind kind) {
    switch (kind) {
    case TStockBreakKind::Chain:
        return "encad.";
    case TStockBreakKind::Arithmetic:
        return "arit.";
    case TStockBreakKind::Null:
        return "nulo";
    }
    return "?";
}

// Every break of a row named on it, in the audit's order: "encad., arit.".
std::map<uint32_t, AnsiString> BreakFlags(const TStockAuditSummary& audit) {
    std::map<uint32_t, AnsiString> flags;
    for (const auto& b : audit.Breaks) {
        AnsiString& flag = flags[b.Row];
        if (!flag.empty()) flag += ", ";
        flag += breakFlag(b.Kind);
    }
    return flags;
}

const TReportFont kHeadingFont = arial(11, true, kMaroon);
const TReportFont kDataFont = arial(11, false, clBlack);
const TReportFont kFlagFont = arial(11, true, kRed);

// The inner margin left and right of a column's texts: the operation keeps apart from the
// numbers before it.
double columnGap(std::string_view field) {
    return field == "OPERACAO" ? 4 : 2;
}

// The widths the loaded rows' values need, their break flags with them.
std::vector<float> widestValues(TClientDataSet& movements, const std::map<uint32_t, AnsiString>& flags) {
    TStockCardWidths widths;
    const TMovementRows rows(movements);
    if (!movements.Active() || !rows.Packet) return widths.Widest();
    widths.Add(rows);
    for (const auto& [row, text] : flags)
        widths.AddFlag(text);
    return widths.Widest();
}

} // namespace

TStockCardWidths::TStockCardWidths()
    : FWidest(std::size(kColumns), 0.0f), FLow(kMovementColumns.size()), FHigh(kMovementColumns.size()) {
    TGlyphFont& data = GlyphFontFor(kDataFont);
    for (int b = 1; b < 256; ++b)
        FAdvance[static_cast<std::size_t>(b)] =
            data.TextWidth(cp1252::toUtf16(AnsiString(1, static_cast<char>(b))));
}

void TStockCardWidths::Add(const TMovementRows& rows) {
    if (!rows.Packet) return;
    const TDataPacket& packet = *rows.Packet;
    TGlyphFont& data = GlyphFontFor(kDataFont);
    auto measure = [&](int field, uint32_t row) {
        return field < 0 ? 0.0f
                         : data.TextWidth(cp1252::toUtf16(FieldDisplayText(
                               packet.Fields[static_cast<std::size_t>(field)], packet.Column(field), row)));
    };
    for (std::size_t c = 0; c < kMovementColumns.size(); ++c) {
        const TMovementColumnReader& col = rows.Columns[c];
        const int field = packet.FindField(kMovementColumns[c].FieldName);
        if (!col.Present() || c == kColProcesso) continue;
        float& w = FWidest[c];
        if (kMovementColumns[c].Kind == TMovementColumnKind::Text) {
            const bool stored = col.Column()->Storage() == TStorage::Text;
            for (uint32_t r = 0; r < rows.RowCount; ++r) {
                if (!stored) {
                    w = std::max(w, measure(field, r));
                    continue;
                }
                float t = 0;
                for (const char ch : col.Column()->Text(r))
                    t += FAdvance[static_cast<unsigned char>(ch)];
                w = std::max(w, t);
            }
            continue;
        }
        // The smallest and largest value, each measured where it is first met.
        TExtreme& low = FLow[c];
        TExtreme& high = FHigh[c];
        std::optional<int64_t> batchLow, batchHigh;
        uint32_t lowRow = 0, highRow = 0;
        for (uint32_t r = 0; r < rows.RowCount; ++r) {
            const auto kind = kMovementColumns[c].Kind;
            const std::optional<int64_t> v = kind == TMovementColumnKind::Integer ? col.Integer(r)
                                             : kind == TMovementColumnKind::Date
                                                 ? std::optional<int64_t>(col.Days(r))
                                                 : std::optional<int64_t>(col.MsOfDay(r));
            if (!v) continue;
            if (!batchLow || *v < *batchLow) batchLow = v, lowRow = r;
            if (!batchHigh || *v > *batchHigh) batchHigh = v, highRow = r;
        }
        if (batchLow && (!low.Value || *batchLow < *low.Value)) low = {batchLow, measure(field, lowRow)};
        if (batchHigh && (!high.Value || *batchHigh > *high.Value))
            high = {batchHigh, measure(field, highRow)};
    }
}

void TStockCardWidths::AddFlag(const AnsiString& flag) {
    FWidest.back() = std::max(FWidest.back(), GlyphFontFor(kFlagFont).TextWidth(cp1252::toUtf16(flag)));
}

std::vector<float> TStockCardWidths::Widest() const {
    std::vector<float> widest = FWidest;
    for (std::size_t c = 0; c < FLow.size(); ++c)
        if (FLow[c].Value) widest[c] = std::max(FLow[c].Width, FHigh[c].Width);
    return widest;
}

const char* StockBreakFlag(TStockBreakKind kind) {
    return breakFlag(kind);
}

// The dataset's rows in date and time order, with the break flag of each.
class TStockCardReport::TRows : public IReportDataSource {
public:
    // Keeps only the dataset's address, so the dataset must outlive this object. Until Open fills
    // FOrder there are no rows and Eof is true.
    explicit TRows(TClientDataSet& movements) : FMovements(&movements) {}

    void SetAudit(const TStockAuditSummary& audit) { FFlags = BreakFlags(audit); }
    bool Open() override {
        if (!FMovements->Active()) return false;
        FOrder = StockChainOrder(*FMovements);
        findFields();
        FPos = 0;
        return true;
    }
    void First() override { FPos = 0; }
    void Next() override { ++FPos; }
    bool Eof() const override { return FPos >= FOrder.size(); }
    void MoveTo(std::size_t position) override { FPos = std::min(position, FOrder.size()); }
    // The same rows, order and flags over a snapshot of the dataset.
    std::shared_ptr<IReportDataSource> Snapshot() const override {
        auto kept = std::make_shared<TRows>(*this);
        kept->FKept = FMovements->Snapshot();
        kept->FMovements = kept->FKept.get();
        kept->findFields();
        return kept;
    }
    std::vector<AnsiString> FieldNames() const override { return StockCardFields(); }
    AnsiString DisplayText(const AnsiString& fieldName) const override {
        if (Eof()) return {};
        const uint32_t row = FOrder[FPos];
        const auto& names = StockCardFields();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] != fieldName) continue;
            if (fieldName == "QUEBRA") {
                const auto it = FFlags.find(row);
                return it == FFlags.end() ? AnsiString() : it->second;
            }
            return FFields[i] ? FFields[i]->DisplayTextAt(row) : AnsiString();
        }
        return {};
    }

private:
    // A name the dataset lacks leaves a null entry instead of being skipped, so that later fields
    // keep their index. DisplayText shows such a field as empty.
    void findFields() {
        FFields.clear();
        for (const auto& name : StockCardFields())
            FFields.push_back(FMovements->FindField(name));
    }

    std::shared_ptr<TClientDataSet> FKept; // a snapshot's own dataset
    TClientDataSet* FMovements;
    std::vector<uint32_t> FOrder;
    std::vector<TField*> FFields;
    std::map<uint32_t, AnsiString> FFlags;
    std::size_t FPos = 0;
};

const std::vector<AnsiString>& StockCardFields() {
    static const std::vector<AnsiString> fields = {
        "DATA",     "HORA",    "QUANTIDADE", "ESTOQUE_ANTERIOR", "ESTOQUE_ATUAL",
        "OPERACAO", "USUARIO", "ENDERECO",   "PROCESSO",         "QUEBRA"};
    return fields;
}

// Each end may be missing on its own: with no first date the text begins "De: -" and the last date
// is still printed.
AnsiString PeriodText(const std::optional<TDateTime>& from, const std::optional<TDateTime>& to) {
    return "De: " + (from ? DateToStr(*from) : AnsiString("-")) +
           "    At\xE9: " + (to ? DateToStr(*to) : AnsiString("-"));
}

std::unique_ptr<TReport> CreateFichaEstoque() {
    auto r = std::make_unique<TReport>("FichaEstoque");
    r->Page = TReportPageSetup{}; // A4 portrait, 10 mm margins
    auto& link = r->AddDataLink("frxStockCard", "frxStockCard", StockCardFields());

    // Title: the grey strip, the product, the period and the opening balance.
    auto& title = r->AddBand("ReportTitle1", TBandKind::ReportTitle, mmToUnits(27));
    auto& caption = Memo(title, "Titulo", 0, 0, 190, 7);
    caption.SetExpressionText(u"Ficha de estoque");
    caption.Font = arial(16, true, clWhite);
    caption.Fill = kGrey;
    caption.HAlign = THAlign::Center;
    caption.VAlign = TVAlign::Center;
    caption.Align = TBandAlign::Width;
    for (const TLabelled& l : {TLabelled{"Produto:", "Produto", 8}, TLabelled{"Per\xEDodo:", "Periodo", 13.5},
                               TLabelled{"Saldo inicial:", "SaldoInicial", 19}})
        addLabelled(title, l, 28, 162, THAlign::Left);

    // Column headings on every page, ruled above and below.
    auto& header = r->AddBand("PageHeader1", TBandKind::PageHeader, mmToUnits(6));
    auto& strip = Memo(header, "Faixa", 0, 0, 190, 6);
    strip.Frame.Top = strip.Frame.Bottom = true;
    strip.Frame.Width = 2;
    strip.Fill = kLight;
    strip.Align = TBandAlign::Width;
    double left = 0;
    for (const auto& c : kColumns) {
        auto& m = Memo(header, (std::string("Titulo") + c.field).c_str(), left, 0, c.width, 6);
        m.SetExpressionText(text(c.title));
        m.Font = kHeadingFont;
        m.HAlign = c.align == THAlign::Right ? THAlign::Right : THAlign::Left;
        m.VAlign = TVAlign::Center;
        m.GapX = columnGap(c.field);
        left += c.width;
    }

    // One line a movement; the process wraps and the line grows with it.
    auto& data = r->AddBand("MasterData1", TBandKind::MasterData, mmToUnits(4.5));
    data.DataLink = &link;
    data.Stretch = true;
    left = 0;
    for (const auto& c : kColumns) {
        auto& m = Memo(data, c.field, left, 0, c.width, 4.5);
        m.SetExpressionText(text("[frxStockCard.\"" + AnsiString(c.field) + "\"]"));
        const std::string_view field = c.field;
        m.Font = field == "QUEBRA" ? kFlagFont : kDataFont;
        m.HAlign = c.align;
        m.GapX = columnGap(field);
        // Numbers, dates and times shrink to stay whole on their line; texts wrap and the line
        // grows with them.
        const bool texts = field == "OPERACAO" || field == "USUARIO" || field == "ENDERECO" ||
                           field == "PROCESSO" || field == "QUEBRA";
        m.StretchToText = texts;
        m.ShrinkToFit = !texts;
        left += c.width;
    }

    // Totals after the last line.
    auto& summary = r->AddBand("ReportSummary1", TBandKind::ReportSummary, mmToUnits(19));
    Rule(summary, "Fechamento", 1);
    for (const TLabelled& t : {TLabelled{"Total de entradas:", "TotalEntradas", 2},
                               TLabelled{"Total de sa\xED"
                                         "das:",
                                         "TotalSaidas", 7.5},
                               TLabelled{"Saldo final:", "SaldoFinal", 13}})
        addLabelled(summary, t, 40, 40, THAlign::Right);
    auto& counts = Memo(summary, "Conferencia", 90, 2, 100, 16.5);
    counts.SetPlainText(u"");
    counts.Font = arial(11, false, clBlack);
    counts.HAlign = THAlign::Right;

    // Footer: a rule, the date and time, the page of pages.
    auto& footer = r->AddBand("PageFooter1", TBandKind::PageFooter, mmToUnits(7));
    Rule(footer, "Regua", 0);
    auto& when = Memo(footer, "DataHora", 0, 0.26, 60, 6);
    when.SetExpressionText(u"[Date] [Time]");
    auto& page = Memo(footer, "Pagina", 130, 0.26, 60, 6);
    page.SetExpressionText(text("P\xE1gina [Page#] de [TotalPages#]"));
    page.HAlign = THAlign::Right;
    page.Align = TBandAlign::Right;
    return r;
}

namespace {

// Sizes the columns to their headings and to the widest values (report units, in the order of the
// columns).
void fitColumns(TReport& ficha, const std::vector<float>& widest) {
    // Each column as wide as its heading and its widest value; the process takes the rest, at
    // least 25 mm. When that is not left, first the numbers, dates and times give way
    // alike, down to where their widest value would print at 60 % of its size (they shrink to stay
    // whole), and then every column alike, never below its heading (a text then wraps and its
    // line grows).
    constexpr double kSlack = 1; // float measures against the layout's own
    const double band = mmToUnits(190), minProcess = mmToUnits(25);
    TGlyphFont& heading = GlyphFontFor(kHeadingFont);
    const std::size_t n = std::size(kColumns);
    std::vector<double> width(n), floor(n);
    std::vector<bool> shrinks(n);
    std::size_t process = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const std::string_view field = kColumns[c].field;
        const double gaps = 2 * columnGap(field) + kSlack;
        floor[c] = heading.TextWidth(text(kColumns[c].title)) + gaps;
        width[c] = std::max<double>(floor[c], widest[c] + gaps);
        shrinks[c] = kColumns[c].align == THAlign::Right || field == "DATA" || field == "HORA";
        if (field == "PROCESSO") process = c;
    }
    auto others = [&] {
        double sum = 0;
        for (std::size_t c = 0; c < n; ++c)
            if (c != process) sum += width[c];
        return sum;
    };
    // The columns chosen give way down to the same width, each to its lowest at the most.
    auto giveWay = [&](const std::vector<bool>& chosen, const std::vector<double>& lowest) {
        const std::vector<double> before = width;
        double low = 0, high = band;
        for (int i = 0; i < 50; ++i) {
            const double cap = (low + high) / 2;
            for (std::size_t c = 0; c < n; ++c)
                if (chosen[c]) width[c] = std::min(before[c], std::max(cap, lowest[c]));
            (others() > band - minProcess ? high : low) = cap;
        }
        for (std::size_t c = 0; c < n; ++c)
            if (chosen[c]) width[c] = std::min(before[c], std::max(low, lowest[c]));
    };
    if (others() > band - minProcess) {
        std::vector<double> legible(n);
        for (std::size_t c = 0; c < n; ++c)
            legible[c] = std::max(floor[c], 0.6 * width[c]);
        giveWay(shrinks, legible);
    }
    if (others() > band - minProcess) {
        std::vector<bool> all(n, true);
        all[process] = false;
        giveWay(all, floor);
    }
    width[process] = std::max(minProcess, band - others());
    double left = 0;
    for (std::size_t c = 0; c < n; ++c) {
        const std::string field = kColumns[c].field;
        for (const std::string& name : {"Titulo" + field, field}) {
            TReportMemo* memo = ficha.FindMemo(name);
            memo->Left = left;
            memo->Width = width[c];
        }
        left += width[c];
    }
}

} // namespace

TStockCardReport::TStockCardReport(TClientDataSet& movements)
    : FMovements(movements), FRows(std::make_unique<TRows>(movements)), FReport(CreateFichaEstoque()) {
    // The name must match the one CreateFichaEstoque gives its link, as the result is used without
    // a check. The report holds a plain pointer to FRows, which this object owns.
    FReport->FindDataLink("frxStockCard")->Source = FRows.get();
}

// Defined here because TRows is complete only in this file, and deleting it through its unique_ptr
// needs the full type.
TStockCardReport::~TStockCardReport() = default;

void TStockCardReport::SetHeading(const TStockCardHeading& heading) {
    const TStockAuditSummary audit = FMovements.Active() ? AuditStock(FMovements) : TStockAuditSummary{};
    FRows->SetAudit(audit);
    SetStockCardHeading(*FReport, heading, audit, audit.Breaks.size(),
                        widestValues(FMovements, BreakFlags(audit)));
}

void SetStockCardHeading(report::TReport& ficha, const TStockCardHeading& heading,
                         const TStockAuditSummary& audit, std::size_t breaks,
                         const std::vector<float>& widest) {
    fitColumns(ficha, widest);
    auto set = [&ficha](const char* name, const AnsiString& value) {
        ficha.FindMemo(name)->SetPlainText(cp1252::toUtf16(value));
    };
    set("Produto", heading.Product);
    set("Periodo", PeriodText(heading.From, heading.To));
    set("SaldoInicial", number(audit.Opening));
    set("TotalEntradas", number(audit.Entries));
    set("TotalSaidas", number(audit.Exits));
    set("SaldoFinal", number(audit.Closing));
    AnsiString counts = std::to_string(audit.Rows) + (audit.Rows == 1 ? " movimento" : " movimentos");
    counts += breaks == 0 ? AnsiString("; nenhuma quebra no encadeamento do estoque")
                          : "; " + std::to_string(breaks) +
                                (breaks == 1 ? " quebra assinalada" : " quebras assinaladas") +
                                " na coluna Quebra (encad.: estoque anterior diferente do atual do movimento "
                                "anterior; arit.: diferen\xE7"
                                "a de estoque diferente da quantidade; nulo: valor "
                                "ausente)";
    set("Conferencia", counts);
}

// The memo texts have to be in place first, because the pages are made from them. A false result
// means that no pages are ready, and the report's ErrorText is then what ExportStockCardPdf
// throws.
bool TStockCardReport::Prepare(const TStockCardHeading& heading) {
    SetHeading(heading);
    return FReport->PrepareReport();
}

void TStockCardReport::Show(const TStockCardHeading& heading) {
    SetHeading(heading);
    FReport->ShowReport();
}

// Uses a report of its own that lasts only for this call. Failed preparation throws before the
// export starts, so PreparedPages is dereferenced only after success.
void ExportStockCardPdf(TClientDataSet& movements, const TStockCardHeading& heading, const QString& path) {
    TStockCardReport card(movements);
    if (!card.Prepare(heading)) throw Exception(card.Report().ErrorText());
    report::ExportToPdf(*card.Report().PreparedPages(), path);
}

} // namespace stock_card_report
