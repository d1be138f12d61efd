// A streaming XLSX workbook of inline cells: sheets are written one after the other, row by row,
// the rows' XML deflated as it comes, in chunks on two threads of the sheet's own, into an unnamed spool file
// (so memory holds neither the rows nor the sheet, and making the XML and deflating it overlap),
// and put into the ZIP under its head (dimension, frozen title row, column widths)
// when the sheet ends. Styles are fixed: plain, bold, a date format and a time format. Numbers are
// printed with std::to_chars. The workbook part, the relationships and the content types are
// written last, when every sheet is known.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files/ByteSink.h"
#include "viewer/stockcard/XlsxZip.h"

enum class TXlsxStyle : uint8_t { Plain, Bold, Date, Time };

class TXlsxWorkbook;

// One sheet being written. Rows go in ascending order, cells of a row in ascending columns.
class TXlsxSheet {
public:
    ~TXlsxSheet();
    TXlsxSheet(const TXlsxSheet&) = delete;
    TXlsxSheet& operator=(const TXlsxSheet&) = delete;

    // Rows and columns count from 0.
    void BeginRow(uint32_t row);
    void EndRow();
    void Number(uint16_t col, int64_t v, TXlsxStyle style = TXlsxStyle::Plain);
    void Number(uint16_t col, double v, TXlsxStyle style = TXlsxStyle::Plain);
    // Text given as Windows-1252 (written as UTF-8) or as UTF-8.
    void AnsiText(uint16_t col, std::string_view ansi, TXlsxStyle style = TXlsxStyle::Plain);
    void Utf8Text(uint16_t col, std::string_view utf8, TXlsxStyle style = TXlsxStyle::Plain);

    // Sheet settings, taken when it ends.
    void SetColumnWidth(uint16_t col, double width);
    void FreezeTopRow() { FFrozen = true; }
    // An autofilter over rows first..last (from 0) and columns 0..lastCol.
    void SetAutofilter(uint32_t first, uint32_t last, uint16_t lastCol);

private:
    friend class TXlsxWorkbook;
    // target: what messages call the workbook's file.
    TXlsxSheet(std::string name, size_t index, std::string target);
    void cellStart(uint16_t col, TXlsxStyle style, const char* type);
    // Hands the XML gathered to the deflating threads (waiting while they are behind) and spools
    // the parts made, in order.
    void spill();
    void deflateChunks();
    void spoolReady(std::unique_lock<std::mutex>& hold);
    void finish(TZipWriter& zip);

    std::string FName;
    size_t FIndex;
    std::string FTarget;
    std::string FXml;
    // The deflating threads and what they share: chunks to deflate, by number; the parts made
    // from them (each deflated on its own and ended by a sync flush, so that they join in order
    // into one stream); buffers to reuse; the first failure.
    struct TPart {
        std::string Deflated;
        uint32_t Crc = 0;
        uint64_t Length = 0;
    };
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::pair<uint64_t, std::string>> FChunks;
    std::map<uint64_t, TPart> FParts;
    std::deque<std::string> FFree;
    uint64_t FNextChunk = 0, FNextPart = 0; // the next chunk's number, the next part to spool
    bool FClosing = false;
    std::exception_ptr FFailure;
    std::vector<std::thread> FWorkers;
    uint32_t FRowsCrc = 0; // of the rows' XML spooled so far
    uint64_t FRowsLength = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> FSpool{nullptr, &std::fclose};
    uint32_t FRow = 0;
    std::string FRowRef; // the row's number as text
    bool FAnyRow = false;
    uint32_t FMaxRow = 0;
    uint16_t FMaxCol = 0;
    bool FFrozen = false;
    std::vector<std::optional<double>> FWidths;
    struct TFilter {
        uint32_t First, Last;
        uint16_t LastCol;
    };
    std::optional<TFilter> FFilter;
};

class TXlsxWorkbook {
public:
    // dateFormat and timeFormat: spreadsheet number formats (UTF-8).
    TXlsxWorkbook(TByteSink& out, std::string dateFormat, std::string timeFormat);
    ~TXlsxWorkbook();
    TXlsxWorkbook(const TXlsxWorkbook&) = delete;
    TXlsxWorkbook& operator=(const TXlsxWorkbook&) = delete;

    // Ends the sheet being written, if any, and starts the next.
    TXlsxSheet& AddSheet(const std::string& name);
    // Ends the last sheet and writes the rest of the package.
    void Close();

private:
    void endSheet();
    TZipWriter FZip;
    std::string FTarget;
    std::string FDateFormat, FTimeFormat;
    std::unique_ptr<TXlsxSheet> FSheet;
    struct TSheetInfo {
        std::string Name;
        std::optional<std::string> FilterRange; // 'Name'!$A$1:$I$9
    };
    std::vector<TSheetInfo> FSheets;
};

// "A".."XFD" for a column from 0, and a cell or a range reference.
std::string XlsxColumnName(uint16_t col);
