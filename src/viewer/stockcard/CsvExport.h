// The movement list as CSV: every row in the list's current order, the nine columns in the
// grid's order. One writer with two sets of conventions: the window's (the user's regional
// formats, ';' where the decimal separator is ',', grid titles, UTF-8 with a BOM, CRLF) and the
// command line's (RFC 4180: ',' or a chosen delimiter, field names, YYYY-MM-DD and HH:MM:SS,
// UTF-8 without a BOM, LF). Every field holding the delimiter, a quote or a line break is quoted,
// numbers and dates included; NULL is an empty field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/FormatSettings.h"
#include "platform/core/Progress.h"
#include "platform/files/ExportFile.h"

class TClientDataSet;

struct TCsvOptions {
    char Delimiter = ',';
    bool ByteOrderMark = false;
    bool CrLf = false;
    bool Titles = false;        // the grid's titles in the header row, else the field names
    bool RegionalDates = false; // dates and times in Regional's formats, else ISO
    TFormatSettings Regional;
    // Called now and then with the rows written and the total; false cancels (ECancelled).
    TProgressFn Progress;

    // The window's conventions under the given regional settings.
    static TCsvOptions Window(const TFormatSettings& regional = FormatSettings());
    static TCsvOptions Rfc4180(char delimiter = ',');
};

struct TMovementRows;

// The writer row by row, for rows that come in batches (a cursor's): the header row goes out when
// it is made, each Add writes one row of a packet, Finish flushes. Progress hears the rows
// written and the total given (0: not known).
class TMovementCsvWriter {
public:
    TMovementCsvWriter(const TCsvOptions& options, TByteSink& out, uint64_t total = 0);
    void Add(const TMovementRows& rows, uint32_t row);
    void Finish();
    uint64_t Rows() const { return FRows; }

private:
    const TCsvOptions& FOptions;
    TByteSink& FOut;
    uint64_t FTotal, FRows = 0;
    const char* FEol;
    bool FCheckPlain;
    std::string FLine, FPlain;
};

void WriteMovementsCsv(const TClientDataSet& movements, const TCsvOptions& options, TByteSink& out);
// Into a file, complete or not at all; EExportError when it cannot be written.
void ExportMovementsCsv(const TClientDataSet& movements, const TCsvOptions& options, const std::string& path);
