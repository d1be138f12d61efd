#include "viewer/stockcard/XlsxExport.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/dataset/ClientDataSet.h"
#include "platform/files/ExportFile.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/XlsxWorkbook.h"

namespace {

constexpr double kMaxWidth = 255; // the widest column a spreadsheet keeps
constexpr auto kColumns = static_cast<uint16_t>(kMovementColumns.size());

// A literal character of a number format: plain when spreadsheets show it as it is.
void appendLiteral(std::string& out, char c) {
    // The backslash keeps a letter from being read as a format code: 'T' comes out as \T. It goes
    // ahead of the UTF-8 conversion, so it covers the whole character even when that takes several
    // bytes.
    if (std::strchr("$-+/():!^&'~{}<>=. ", c) == nullptr) out += '\\';
    cp1252::appendUtf8(out, std::string_view(&c, 1));
}

// Decimal digits of an integer, for the widths.
size_t digits(int64_t v) {
    size_t n = v < 0 ? 2 : 1;
    for (uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); u >= 10; u /= 10)
        ++n;
    return n;
}

// Column widths as wide as the longest value written, titles included.
struct TWidths {
    std::array<size_t, 9> Chars{};
    void See(size_t column, size_t chars) { Chars[column] = std::max(Chars[column], chars); }
    void Apply(TXlsxSheet& sheet, size_t columns) const {
        for (size_t c = 0; c < columns; ++c)
            sheet.SetColumnWidth(static_cast<uint16_t>(c),
                                 std::min(kMaxWidth, static_cast<double>(Chars[c]) + 2));
    }
};

// The name of the movements sheet of a number from 0: "Movimentos", "Movimentos (2)", ...
std::string movementsSheetName(size_t index) {
    return index == 0 ? std::string("Movimentos") : "Movimentos (" + std::to_string(index + 1) + ")";
}

// Beyond 2^53 a double would print a neighbouring number: the digits instead.
constexpr int64_t kExact = int64_t(1) << 53;

} // namespace

struct TMovementXlsxWriter::TImpl {
    TImpl(const TXlsxOptions& options, TByteSink& out, uint64_t total)
        : Options(options), Total(total),
          Book(out, SpreadsheetFormat(options.Regional.ShortDateFormat, options.Regional),
               SpreadsheetFormat(options.Regional.LongTimeFormat, options.Regional)),
          DateChars(DateToStr(EncodeDate(2000, 12, 31), options.Regional).size()),
          TimeChars(TimeToStr(EncodeTime(23, 59, 59, 0), options.Regional).size()) {
        startSheet();
    }

    void startSheet() {
        Sheet = &Book.AddSheet(movementsSheetName(Sheets++));
        Widths = TWidths();
        InSheet = 0;
        Sheet->BeginRow(0);
        for (uint16_t c = 0; c < kColumns; ++c) {
            const AnsiString title = kMovementColumns[c].Title;
            Widths.See(c, title.size() + 2); // the autofilter's button
            Sheet->AnsiText(c, title, TXlsxStyle::Bold);
        }
        Sheet->EndRow();
    }

    void endSheet() {
        Widths.Apply(*Sheet, kColumns);
        Sheet->FreezeTopRow();
        Sheet->SetAutofilter(0, InSheet, kColumns - 1);
    }

    void add(const TMovementRows& rows, uint32_t r) {
        if (InSheet == Options.RowsPerSheet) {
            endSheet();
            startSheet();
        }
        const auto& cols = rows.Columns;
        TXlsxSheet& sheet = *Sheet;
        sheet.BeginRow(++InSheet);
        for (uint16_t c = 0; c < kColumns; ++c) {
            const TMovementColumnReader& col = cols[c];
            if (col.IsNull(r)) continue;
            switch (kMovementColumns[c].Kind) {
            case TMovementColumnKind::Date:
                if (const auto days = col.Days(r)) {
                    sheet.Number(c, static_cast<int64_t>(*days), TXlsxStyle::Date);
                    Widths.See(c, DateChars);
                }
                break;
            case TMovementColumnKind::Time:
                if (const auto ms = col.MsOfDay(r)) {
                    sheet.Number(c, *ms / double(kMsPerDay), TXlsxStyle::Time);
                    Widths.See(c, TimeChars);
                }
                break;
            case TMovementColumnKind::Integer:
                if (const auto v = col.Integer(r)) {
                    if (*v > kExact || *v < -kExact) {
                        Text.clear();
                        AppendInteger(Text, *v);
                        sheet.Utf8Text(c, Text);
                    } else {
                        sheet.Number(c, *v);
                    }
                    Widths.See(c, digits(*v));
                }
                break;
            case TMovementColumnKind::Text: {
                const bool stored = col.Column()->Storage() == TStorage::Text;
                if (!stored) Ansi = col.Text(r);
                const std::string_view ansi = stored ? col.Column()->Text(r) : std::string_view(Ansi);
                if (ansi.empty()) break;
                sheet.AnsiText(c, ansi);
                Widths.See(c, ansi.size());
                break;
            }
            }
        }
        sheet.EndRow();
        if (++Rows % kProgressEvery == 0) ReportProgress(Options.Progress, Rows, Total);
    }

    void summary(const TStockAuditSummary& s, const std::function<uint64_t(uint32_t)>& positionOf);

    const TXlsxOptions& Options;
    uint64_t Total, Rows = 0;
    TXlsxWorkbook Book;
    size_t DateChars, TimeChars;
    TXlsxSheet* Sheet = nullptr;
    size_t Sheets = 0;
    uint32_t InSheet = 0; // movements in the current sheet
    TWidths Widths;
    std::string Text;
    AnsiString Ansi;
};

void TMovementXlsxWriter::TImpl::summary(const TStockAuditSummary& s,
                                         const std::function<uint64_t(uint32_t)>& positionOf) {
    TXlsxSheet& sheet = Book.AddSheet("Resumo");
    TWidths widths;
    uint32_t row = 0;
    bool open = false;
    auto at = [&](uint32_t r) {
        if (open && r == row) return;
        if (open) sheet.EndRow();
        row = r;
        sheet.BeginRow(r);
        open = true;
    };
    auto label = [&](const char* ansi) {
        at(row);
        widths.See(0, std::strlen(ansi));
        sheet.AnsiText(0, ansi, TXlsxStyle::Bold);
    };
    auto string = [&](uint16_t c, std::string_view ansi, TXlsxStyle style = TXlsxStyle::Plain) {
        at(row);
        widths.See(c, ansi.size());
        sheet.AnsiText(c, ansi, style);
    };
    auto number = [&](uint16_t c, std::optional<int64_t> v) {
        if (!v) return;
        at(row);
        widths.See(c, digits(*v));
        sheet.Number(c, *v);
    };
    // An amount a double holds exactly as a number, a wider one as its digits.
    auto amount = [&](uint16_t c, std::optional<TStockAmount> v) {
        constexpr TStockAmount kExactAmount = TStockAmount(1) << 53;
        if (v && (*v > kExactAmount || *v < -kExactAmount)) {
            at(row);
            const std::string text = StockAmountText(*v);
            widths.See(c, text.size());
            sheet.Utf8Text(c, text);
            return;
        }
        number(c, v ? std::optional<int64_t>(static_cast<int64_t>(*v)) : std::nullopt);
    };
    auto date = [&](uint16_t c, std::optional<int32_t> days) {
        if (!days) return;
        at(row);
        widths.See(c, DateChars);
        sheet.Number(c, static_cast<int64_t>(*days), TXlsxStyle::Date);
    };
    auto next = [&](uint32_t by = 1) {
        if (open) sheet.EndRow();
        open = false;
        row += by;
    };
    const TStockCardHeading& h = Options.Heading;
    if (h.Codigo) {
        label("Produto");
        number(1, *h.Codigo);
        if (!h.Nome.empty()) string(2, h.Nome);
        next();
    }
    if (h.From || h.To) {
        label("De");
        date(1, h.From);
        next();
        label("At\xE9");
        date(1, h.To);
        next();
    }
    label("Movimentos");
    number(1, static_cast<int64_t>(s.Rows));
    next();
    label("Saldo inicial");
    amount(1, s.Opening);
    next();
    label("Entradas");
    amount(1, s.Entries);
    next();
    label("Sa\xED"
          "das");
    amount(1, s.Exits);
    next();
    label("Saldo final");
    amount(1, s.Closing);
    next();
    label("Quebras");
    number(1, static_cast<int64_t>(s.Breaks.size()));
    next(2);

    // With several movements sheets, a last column names the sheet of each break's line.
    const char* const titles[] = {"Linha",    "Data",       "Hora",  "Tipo",
                                  "Esperado", "Encontrado", "Campo", "Planilha"};
    const size_t columns = std::size(titles) - (Sheets > 1 ? 0 : 1);
    for (size_t c = 0; c < columns; ++c)
        string(static_cast<uint16_t>(c), titles[c], TXlsxStyle::Bold);
    const uint32_t titleRow = row;
    for (const TStockBreak& b : s.Breaks) {
        next();
        at(row);
        // The row of the movements sheet that holds the movement.
        const uint64_t pos = positionOf ? positionOf(b.Row) : b.Row;
        if (pos < Rows) {
            number(0, static_cast<int64_t>(pos % Options.RowsPerSheet) + 2);
            if (Sheets > 1) string(7, movementsSheetName(pos / Options.RowsPerSheet));
        }
        date(1, b.Date);
        if (b.Time) {
            widths.See(2, TimeChars);
            sheet.Number(2, *b.Time / double(kMsPerDay), TXlsxStyle::Time);
        }
        string(3, StockBreakKindTitle(b.Kind));
        amount(4, b.Expected);
        amount(5, b.Found);
        if (!b.Field.empty()) string(6, b.Field);
    }
    if (open) sheet.EndRow();
    widths.Apply(sheet, columns);
    sheet.SetAutofilter(titleRow, row, static_cast<uint16_t>(columns - 1));
}

TMovementXlsxWriter::TMovementXlsxWriter(const TXlsxOptions& options, TByteSink& out, uint64_t total)
    : FImpl(std::make_unique<TImpl>(options, out, total)) {}

TMovementXlsxWriter::~TMovementXlsxWriter() = default;

void TMovementXlsxWriter::Add(const TMovementRows& rows, uint32_t row) {
    FImpl->add(rows, row);
}

void TMovementXlsxWriter::Finish(const TStockAuditSummary& summary,
                                 const std::function<uint64_t(uint32_t)>& positionOf) {
    TImpl& d = *FImpl;
    ReportProgress(d.Options.Progress, d.Rows, d.Total);
    d.endSheet();
    d.summary(summary, positionOf);
    d.Book.Close();
}

// Walks the pattern once, trying quoted text, the AM/PM mark, runs of one letter and single
// characters in that order. With '.' as the date separator, "d/m/yy" becomes "d.m.yy".
std::string SpreadsheetFormat(const AnsiString& pattern, const TFormatSettings& regional) {
    std::string out;
    size_t i = 0;
    const size_t n = pattern.size();
    while (i < n) {
        const char c = pattern[i];
        const char lc = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            size_t e = pattern.find(c, i + 1);
            // An unclosed quote takes the rest of the pattern as text.
            if (e == AnsiString::npos) e = n;
            out += '"';
            cp1252::appendUtf8(out, pattern.substr(i + 1, e - i - 1));
            out += '"';
            i = e + 1;
            continue;
        }
        // Tested ahead of the letter runs, where the 'a' would become a literal and each 'm' a
        // month or minute code.
        if (lc == 'a' && (pattern.compare(i, 4, "ampm") == 0 || pattern.compare(i, 4, "AMPM") == 0)) {
            out += "AM/PM";
            i += 4;
            continue;
        }
        size_t len = 1;
        if (lc >= 'a' && lc <= 'z')
            while (i + len < n && (pattern[i + len] | 0x20) == lc)
                ++len;
        // Runs of m, n, d, h and s longer than two are cut to two, so "dddd" gives "dd".
        const bool two = len >= 2;
        switch (lc) {
        case 'y':
            out += len <= 2 ? "yy" : "yyyy";
            break;
        case 'm':
        case 'n': // minutes: a spreadsheet takes "m" after the hour as minutes
            out += two ? "mm" : "m";
            break;
        case 'd':
            out += two ? "dd" : "d";
            break;
        case 'h':
            out += two ? "hh" : "h";
            break;
        case 's':
            out += two ? "ss" : "s";
            break;
        case 'z': // milliseconds: a spreadsheet shows them after the seconds' point
            out += len >= 3 ? ".000" : ".0";
            break;
        default:
            // Drops the run counted above: letters without a meaning are escaped one by one, so
            // "xx" gives \x\x.
            len = 1;
            appendLiteral(out, c == '/' ? regional.DateSeparator : c == ':' ? regional.TimeSeparator : c);
            break;
        }
        i += len;
    }
    return out;
}

void ExportMovementsXlsx(const TClientDataSet& movements, const TXlsxOptions& options,
                         const std::string& path) {
    const TStockAuditSummary summary = AuditStock(movements);
    const TMovementRows rows(movements);
    std::vector<uint32_t> positionOf(rows.RowCount);
    for (uint32_t pos = 0; pos < rows.RowCount; ++pos)
        positionOf[movements.PhysicalRow(static_cast<int>(pos))] = pos;

    TExportFile file(path);
    TMovementXlsxWriter writer(options, file.Sink(), rows.RowCount);
    for (uint32_t pos = 0; pos < rows.RowCount; ++pos)
        writer.Add(rows, movements.PhysicalRow(static_cast<int>(pos)));
    writer.Finish(summary, [&](uint32_t row) -> uint64_t {
        return row < positionOf.size() ? positionOf[row] : UINT64_MAX;
    });
    file.Commit();
}
