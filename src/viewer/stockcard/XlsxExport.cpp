#include "viewer/stockcard/XlsxExport.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "platform/dataset/ClientDataSet.h"
#include "platform/files/ExportFile.h"
#include "viewer/stockcard/MovementColumns.h"
#include "viewer/stockcard/StockAudit.h"

namespace {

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

// The name of the movements sheet of a number from 0: "Movimentos", "Movimentos (2)", ...
std::string movementsSheetName(size_t index) {
    return index == 0 ? std::string("Movimentos") : "Movimentos (" + std::to_string(index + 1) + ")";
}

// The sheets the list's rows take, at least one.
size_t movementsSheetCount(uint32_t rows, uint32_t rowsPerSheet) {
    return rows == 0 ? 1 : (size_t{rows} + rowsPerSheet - 1) / rowsPerSheet;
}

// The sheet and the row in it (from 0, under the title row) that hold a position of the list.
struct TSheetRow {
    size_t Sheet;
    uint32_t Row;
};
TSheetRow sheetRowOf(uint32_t pos, uint32_t rowsPerSheet) {
    return {pos / rowsPerSheet, pos % rowsPerSheet};
}

void writeTitles(TWorkbook& book, lxw_worksheet* sheet, const TFormats& f, TWidths& widths) {
    std::string text;
    for (size_t c = 0; c < kMovementColumns.size(); ++c) {
        text = cp1252::toUtf8(kMovementColumns[c].Title);
        widths.See(c, displayLength(text) + 2); // the autofilter's button
        book.Check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), text.c_str(), f.Bold));
    }
}

// Every row of the list in its order, sheet after sheet, each sheet with its titles, widths, frozen
// title row and autofilter.
void writeMovements(TWorkbook& book, const std::vector<lxw_worksheet*>& sheets, const TFormats& f,
                    const TClientDataSet& movements, const TXlsxOptions& options) {
    const size_t dateChars = DateToStr(EncodeDate(2000, 12, 31), options.Regional).size();
    const size_t timeChars = TimeToStr(EncodeTime(23, 59, 59, 0), options.Regional).size();
    std::string text;
    const TMovementRows rows(movements);
    const auto& cols = rows.Columns;
    TWidths widths;
    lxw_worksheet* sheet = sheets[0];
    writeTitles(book, sheet, f, widths);
    // Ends the sheet that holds rows movements under its titles.
    auto endSheet = [&](lxw_row_t rowsWritten) {
        widths.Apply(book, sheet, kMovementColumns.size());
        worksheet_freeze_panes(sheet, 1, 0);
        book.Check(worksheet_autofilter(sheet, 0, 0, rowsWritten,
                                        static_cast<lxw_col_t>(kMovementColumns.size() - 1)));
    };
    for (uint32_t pos = 0; pos < rows.RowCount; ++pos) {
        const TSheetRow at = sheetRowOf(pos, options.RowsPerSheet);
        if (at.Row == 0 && at.Sheet > 0) {
            endSheet(options.RowsPerSheet);
            sheet = sheets[at.Sheet];
            widths = TWidths();
            writeTitles(book, sheet, f, widths);
        }
        const uint32_t r = movements.PhysicalRow(static_cast<int>(pos));
        const lxw_row_t row = at.Row + 1;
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
        if ((pos + 1) % kProgressEvery == 0) ReportProgress(options.Progress, pos + 1, rows.RowCount);
    }
    ReportProgress(options.Progress, rows.RowCount, rows.RowCount);
    endSheet(rows.RowCount == 0 ? 0 : sheetRowOf(rows.RowCount - 1, options.RowsPerSheet).Row + 1);
}

void writeSummary(TWorkbook& book, lxw_worksheet* sheet, const TFormats& f, const TStockAuditSummary& s,
                  const std::vector<uint32_t>& positionOf, size_t movementSheets,
                  const TXlsxOptions& options) {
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

    // With several movements sheets, a last column names the sheet of each break's line.
    const char* const titles[] = {"Linha",    "Data",       "Hora",  "Tipo",
                                  "Esperado", "Encontrado", "Campo", "Planilha"};
    const size_t columns = std::size(titles) - (movementSheets > 1 ? 0 : 1);
    for (std::size_t c = 0; c < columns; ++c)
        string(static_cast<lxw_col_t>(c), titles[c], f.Bold);
    const lxw_row_t titleRow = row;
    for (const TStockBreak& b : s.Breaks) {
        ++row;
        // The row of the movements sheet that holds the movement.
        if (b.Row < positionOf.size()) {
            const TSheetRow at = sheetRowOf(positionOf[b.Row], options.RowsPerSheet);
            number(0, int64_t{at.Row} + 2);
            if (movementSheets > 1) string(7, AnsiString(movementsSheetName(at.Sheet)));
        }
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
    widths.Apply(book, sheet, columns);
    book.Check(worksheet_autofilter(sheet, titleRow, 0, row, static_cast<lxw_col_t>(columns - 1)));
}

// Packing the workbook (its zip) takes seconds at size: it runs on a thread of its own while the
// caller keeps being told the rows (so a window goes on repainting); a cancel is taken when it ends.
void closeTelling(TWorkbook& book, const TProgressFn& progress, uint64_t rows) {
    if (!progress) {
        book.Close();
        return;
    }
    auto closing = std::async(std::launch::async, [&book] { book.Close(); });
    bool cancelled = false;
    while (closing.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (!cancelled && !progress(rows, rows)) cancelled = true;
    closing.get();
    if (cancelled) throw ECancelled();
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
        std::vector<lxw_worksheet*> sheets;
        const size_t count =
            movementsSheetCount(static_cast<uint32_t>(positionOf.size()), options.RowsPerSheet);
        for (size_t i = 0; i < count; ++i)
            sheets.push_back(book.Sheet(movementsSheetName(i).c_str()));
        lxw_worksheet* summarySheet = book.Sheet("Resumo");
        TFormats f{book.Format(), book.Format(), book.Format()};
        format_set_bold(f.Bold);
        format_set_num_format(f.Date,
                              SpreadsheetFormat(options.Regional.ShortDateFormat, options.Regional).c_str());
        format_set_num_format(f.Time,
                              SpreadsheetFormat(options.Regional.LongTimeFormat, options.Regional).c_str());
        writeMovements(book, sheets, f, movements, options);
        writeSummary(book, summarySheet, f, summary, positionOf, sheets.size(), options);
        closeTelling(book, options.Progress, positionOf.size());
    }
    file.Commit();
}
