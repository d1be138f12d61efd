#include "viewer/stockcard/XlsxExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/dataset/ClientDataSet.h"
#include "platform/files/ExportFile.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"

namespace {

constexpr uint32_t kProgressEvery = 65536;
constexpr double kMaxWidth = 255; // the widest column a spreadsheet keeps

// A literal character of a number format: plain when spreadsheets show it as it is.
void appendLiteral(std::string& out, char c) {
    if (std::strchr("$-+/():!^&'~{}<>=. ", c) == nullptr) out += '\\';
    cp1252::appendUtf8(out, std::string_view(&c, 1));
}

// Characters of a text value as a spreadsheet counts them (UTF-8 continuation bytes aside).
size_t displayLength(std::string_view utf8) {
    size_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The workbook and what goes wrong while writing it.
class TWorkbook {
public:
    TWorkbook(const std::string& path, const std::string& target) : FTarget(target) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        FBook = workbook_new_opt(path.c_str(), &options);
        if (!FBook) ThrowFileError("criar", target, errno ? errno : EIO);
    }
    ~TWorkbook() {
        if (FBook) workbook_close(FBook); // after a failure: frees it; the temporary file goes
    }
    lxw_workbook* Book() const { return FBook; }
    lxw_worksheet* Sheet(const char* name) {
        lxw_worksheet* s = workbook_add_worksheet(FBook, name);
        if (!s) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return s;
    }
    lxw_format* Format() {
        lxw_format* f = workbook_add_format(FBook);
        if (!f) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
        return f;
    }
    void Check(lxw_error e) {
        if (e != LXW_NO_ERROR) fail(e);
    }
    void Close() {
        lxw_workbook* book = FBook;
        FBook = nullptr;
        errno = 0;
        const lxw_error e = workbook_close(book);
        if (e != LXW_NO_ERROR) {
            if (errno != 0) ThrowFileError("gravar", FTarget, errno);
            fail(e);
        }
    }

private:
    [[noreturn]] void fail(lxw_error e) {
        throw EExportError(AnsiString("N\xE3o foi poss\xEDvel gravar o arquivo \"") +
                           cp1252::fromUtf8(FTarget) + "\": " + cp1252::fromUtf8(lxw_strerror(e)));
    }
    std::string FTarget;
    lxw_workbook* FBook = nullptr;
};

// Column widths as wide as the longest value written, titles included.
struct TWidths {
    std::array<size_t, 9> Chars{};
    void See(size_t column, size_t chars) { Chars[column] = std::max(Chars[column], chars); }
    void Apply(TWorkbook& book, lxw_worksheet* sheet, size_t columns) const {
        for (size_t c = 0; c < columns; ++c)
            book.Check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                            std::min(kMaxWidth, static_cast<double>(Chars[c]) + 2), nullptr));
    }
};

struct TFormats {
    lxw_format* Bold;
    lxw_format* Date;
    lxw_format* Time;
};

void writeMovements(TWorkbook& book, lxw_worksheet* sheet, const TFormats& f, const TClientDataSet& movements,
                    const TXlsxOptions& options) {
    TWidths widths;
    const size_t dateChars = DateToStr(EncodeDate(2000, 12, 31), options.Regional).size();
    const size_t timeChars = TimeToStr(EncodeTime(23, 59, 59, 0), options.Regional).size();
    std::string text;
    for (size_t c = 0; c < kMovementColumns.size(); ++c) {
        text = cp1252::toUtf8(kMovementColumns[c].Title);
        widths.See(c, displayLength(text) + 2); // the autofilter's button
        book.Check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), text.c_str(), f.Bold));
    }
    const TMovementRows rows(movements);
    const auto& cols = rows.Columns;
    for (uint32_t pos = 0; pos < rows.RowCount; ++pos) {
        const uint32_t r = movements.PhysicalRow(static_cast<int>(pos));
        const lxw_row_t row = pos + 1;
        for (size_t c = 0; c < kMovementColumns.size(); ++c) {
            const TMovementColumnReader& col = cols[c];
            if (col.IsNull(r)) continue;
            const auto cc = static_cast<lxw_col_t>(c);
            switch (kMovementColumns[c].Kind) {
            case TMovementColumnKind::Date:
                if (const auto days = col.Days(r)) {
                    book.Check(worksheet_write_number(sheet, row, cc, *days, f.Date));
                    widths.See(c, dateChars);
                }
                break;
            case TMovementColumnKind::Time:
                if (const auto ms = col.MsOfDay(r)) {
                    book.Check(worksheet_write_number(sheet, row, cc, *ms / double(kMsPerDay), f.Time));
                    widths.See(c, timeChars);
                }
                break;
            case TMovementColumnKind::Integer:
                if (const auto v = col.Integer(r)) {
                    // Beyond 2^53 a double would print a neighbouring number: the digits instead.
                    constexpr int64_t kExact = int64_t(1) << 53;
                    if (*v > kExact || *v < -kExact) {
                        text = std::to_string(*v);
                        book.Check(worksheet_write_string(sheet, row, cc, text.c_str(), nullptr));
                    } else {
                        book.Check(worksheet_write_number(sheet, row, cc, static_cast<double>(*v), nullptr));
                    }
                    widths.See(c, std::to_string(*v).size());
                }
                break;
            case TMovementColumnKind::Text: {
                text.clear();
                if (col.Column()->Storage() == TStorage::Text)
                    cp1252::appendUtf8(text, col.Column()->Text(r));
                else
                    cp1252::appendUtf8(text, col.Text(r));
                if (text.empty()) break;
                book.Check(worksheet_write_string(sheet, row, cc, text.c_str(), nullptr));
                widths.See(c, displayLength(text));
                break;
            }
            }
        }
        if (options.Progress && row % kProgressEvery == 0) options.Progress(row);
    }
    if (options.Progress) options.Progress(rows.RowCount);
    widths.Apply(book, sheet, kMovementColumns.size());
    worksheet_freeze_panes(sheet, 1, 0);
    book.Check(worksheet_autofilter(sheet, 0, 0, rows.RowCount,
                                    static_cast<lxw_col_t>(kMovementColumns.size() - 1)));
}

void writeSummary(TWorkbook& book, lxw_worksheet* sheet, const TFormats& f, const TStockAuditSummary& s,
                  const std::vector<uint32_t>& positionOf, const TXlsxOptions& options) {
    TWidths widths;
    lxw_row_t row = 0;
    std::string text;
    auto label = [&](const char* ansi) {
        text = cp1252::toUtf8(ansi);
        widths.See(0, displayLength(text));
        book.Check(worksheet_write_string(sheet, row, 0, text.c_str(), f.Bold));
    };
    auto string = [&](lxw_col_t c, const AnsiString& ansi, lxw_format* format = nullptr) {
        text = cp1252::toUtf8(ansi);
        widths.See(c, displayLength(text));
        book.Check(worksheet_write_string(sheet, row, c, text.c_str(), format));
    };
    auto number = [&](lxw_col_t c, std::optional<int64_t> v) {
        if (!v) return;
        widths.See(c, std::to_string(*v).size());
        book.Check(worksheet_write_number(sheet, row, c, static_cast<double>(*v), nullptr));
    };
    // An amount a double holds exactly as a number, a wider one as its digits.
    auto amount = [&](lxw_col_t c, std::optional<TStockAmount> v) {
        constexpr TStockAmount kExact = TStockAmount(1) << 53;
        if (v && (*v > kExact || *v < -kExact)) {
            text = StockAmountText(*v);
            widths.See(c, text.size());
            book.Check(worksheet_write_string(sheet, row, c, text.c_str(), nullptr));
            return;
        }
        number(c, v ? std::optional<int64_t>(static_cast<int64_t>(*v)) : std::nullopt);
    };
    auto date = [&](lxw_col_t c, std::optional<int32_t> days) {
        if (!days) return;
        widths.See(c, DateToStr(EncodeDate(2000, 12, 31), options.Regional).size());
        book.Check(worksheet_write_number(sheet, row, c, *days, f.Date));
    };
    const TStockCardHeading& h = options.Heading;
    if (h.Codigo) {
        label("Produto");
        number(1, *h.Codigo);
        if (!h.Nome.empty()) string(2, h.Nome);
        ++row;
    }
    if (h.From || h.To) {
        label("De");
        date(1, h.From);
        ++row;
        label("At\xE9");
        date(1, h.To);
        ++row;
    }
    label("Movimentos");
    number(1, s.Rows);
    ++row;
    label("Saldo inicial");
    amount(1, s.Opening);
    ++row;
    label("Entradas");
    amount(1, s.Entries);
    ++row;
    label("Sa\xED"
          "das");
    amount(1, s.Exits);
    ++row;
    label("Saldo final");
    amount(1, s.Closing);
    ++row;
    label("Quebras");
    number(1, static_cast<int64_t>(s.Breaks.size()));
    row += 2;

    const char* const titles[] = {"Linha", "Data", "Hora", "Tipo", "Esperado", "Encontrado", "Campo"};
    for (std::size_t c = 0; c < std::size(titles); ++c)
        string(static_cast<lxw_col_t>(c), titles[c], f.Bold);
    const lxw_row_t titleRow = row;
    for (const TStockBreak& b : s.Breaks) {
        ++row;
        // The row of the movements sheet that holds the movement.
        if (b.Row < positionOf.size()) number(0, int64_t(positionOf[b.Row]) + 2);
        date(1, b.Date);
        if (b.Time) {
            widths.See(2, TimeToStr(EncodeTime(23, 59, 59, 0), options.Regional).size());
            book.Check(worksheet_write_number(sheet, row, 2, *b.Time / double(kMsPerDay), f.Time));
        }
        string(3, StockBreakKindTitle(b.Kind));
        amount(4, b.Expected);
        amount(5, b.Found);
        if (!b.Field.empty()) string(6, AnsiString(b.Field));
    }
    widths.Apply(book, sheet, std::size(titles));
    book.Check(worksheet_autofilter(sheet, titleRow, 0, row, static_cast<lxw_col_t>(std::size(titles) - 1)));
}

} // namespace

std::string SpreadsheetFormat(const AnsiString& pattern, const TFormatSettings& regional) {
    std::string out;
    size_t i = 0;
    const size_t n = pattern.size();
    while (i < n) {
        const char c = pattern[i];
        const char lc = static_cast<char>(c | 0x20);
        if (c == '"' || c == '\'') {
            size_t e = pattern.find(c, i + 1);
            if (e == AnsiString::npos) e = n;
            out += '"';
            cp1252::appendUtf8(out, pattern.substr(i + 1, e - i - 1));
            out += '"';
            i = e + 1;
            continue;
        }
        if (lc == 'a' && (pattern.compare(i, 4, "ampm") == 0 || pattern.compare(i, 4, "AMPM") == 0)) {
            out += "AM/PM";
            i += 4;
            continue;
        }
        size_t len = 1;
        if (lc >= 'a' && lc <= 'z')
            while (i + len < n && (pattern[i + len] | 0x20) == lc)
                ++len;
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
    std::vector<uint32_t> positionOf(
        static_cast<size_t>(movements.HasData() && movements.Packet() ? movements.Packet()->RowCount() : 0));
    for (uint32_t pos = 0; pos < positionOf.size(); ++pos)
        positionOf[movements.PhysicalRow(static_cast<int>(pos))] = pos;

    TExportFile file(path);
    {
        TWorkbook book(file.TempPath(), path);
        lxw_worksheet* sheet = book.Sheet("Movimentos");
        lxw_worksheet* summarySheet = book.Sheet("Resumo");
        TFormats f{book.Format(), book.Format(), book.Format()};
        format_set_bold(f.Bold);
        format_set_num_format(f.Date,
                              SpreadsheetFormat(options.Regional.ShortDateFormat, options.Regional).c_str());
        format_set_num_format(f.Time,
                              SpreadsheetFormat(options.Regional.LongTimeFormat, options.Regional).c_str());
        writeMovements(book, sheet, f, movements, options);
        writeSummary(book, summarySheet, f, summary, positionOf, options);
        book.Close();
    }
    file.Commit();
}
