#include "viewer/stockcard/CsvExport.h"

#include "platform/dataset/ClientDataSet.h"
#include "viewer/stockcard/MovementColumns.h"

namespace {

// Appends a text field (Windows-1252 in, UTF-8 out), quoted when it must be.
void appendField(std::string& out, std::string_view ansi, char delimiter) {
    bool quote = false;
    for (const char c : ansi)
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    if (!quote) {
        cp1252::appendUtf8(out, ansi);
        return;
    }
    // Each inner quote is doubled by copying up to and including it, then adding one more. For a"b
    // the loop writes a" and a second quote and moves start to 2; the tail adds b, giving "a""b".
    out += '"';
    size_t start = 0;
    for (size_t i = 0; i < ansi.size(); ++i)
        if (ansi[i] == '"') {
            cp1252::appendUtf8(out, ansi.substr(start, i + 1 - start));
            out += '"';
            start = i + 1;
        }
    cp1252::appendUtf8(out, ansi.substr(start));
    out += '"';
}

} // namespace

TCsvOptions TCsvOptions::Window(const TFormatSettings& regional) {
    TCsvOptions o;
    // Numbers written with a decimal ',' would clash with ',' between fields, so ';' takes over
    // there; with a decimal '.' the delimiter stays ','.
    o.Delimiter = regional.DecimalSeparator == ',' ? ';' : ',';
    o.ByteOrderMark = true;
    o.CrLf = true;
    o.Titles = true;
    o.RegionalDates = true;
    o.Regional = regional;
    return o;
}

TCsvOptions TCsvOptions::Rfc4180(char delimiter) {
    TCsvOptions o;
    o.Delimiter = delimiter;
    return o;
}

TMovementCsvWriter::TMovementCsvWriter(const TCsvOptions& options, TByteSink& out, uint64_t total)
    : FOptions(options), FOut(out), FTotal(total), FEol(options.CrLf ? "\r\n" : "\n") {
    const char d = options.Delimiter;
    // Numbers, ISO dates and times are digits, '-' and ':': with such a delimiter they are
    // checked and quoted like text.
    FCheckPlain = (d >= '0' && d <= '9') || d == '-' || d == ':';
    if (options.ByteOrderMark) FLine += "\xEF\xBB\xBF";
    for (size_t c = 0; c < kMovementColumns.size(); ++c) {
        if (c) FLine += d;
        appendField(FLine, options.Titles ? kMovementColumns[c].Title : kMovementColumns[c].FieldName, d);
    }
    FLine += FEol;
    FOut.Write(FLine);
}

void TMovementCsvWriter::Add(const TMovementRows& rows, uint32_t r) {
    const char d = FOptions.Delimiter;
    std::string& line = FLine;
    auto appendPlain = [&](auto&& append) {
        if (!FCheckPlain) {
            append(line);
            return;
        }
        FPlain.clear();
        append(FPlain);
        appendField(line, FPlain, d);
    };
    const auto& cols = rows.Columns;
    line.clear();
    for (size_t c = 0; c < kMovementColumns.size(); ++c) {
        if (c) line += d;
        const TMovementColumnReader& col = cols[c];
        if (col.IsNull(r)) continue;
        switch (kMovementColumns[c].Kind) {
        case TMovementColumnKind::Date:
            if (const auto days = col.Days(r)) {
                if (FOptions.RegionalDates)
                    appendField(line, DateToStr(static_cast<TDateTime>(*days), FOptions.Regional), d);
                else
                    appendPlain([&](std::string& to) { AppendIsoDate(to, *days); });
            }
            break;
        case TMovementColumnKind::Time:
            if (const auto ms = col.MsOfDay(r)) {
                if (FOptions.RegionalDates)
                    appendField(line, TimeToStr(DaysMsToDateTime(0, *ms), FOptions.Regional), d);
                else
                    appendPlain([&](std::string& to) { AppendIsoTime(to, *ms); });
            }
            break;
        case TMovementColumnKind::Integer:
            if (const auto v = col.Integer(r)) appendPlain([&](std::string& to) { AppendInteger(to, *v); });
            break;
        case TMovementColumnKind::Text:
            if (col.Column()->Storage() == TStorage::Text)
                appendField(line, col.Column()->Text(r), d);
            else
                appendField(line, col.Text(r), d);
            break;
        }
    }
    line += FEol;
    FOut.Write(line);
    if (++FRows % kProgressEvery == 0) ReportProgress(FOptions.Progress, FRows, FTotal);
}

void TMovementCsvWriter::Finish() {
    ReportProgress(FOptions.Progress, FRows, FTotal);
    FOut.Flush();
}

void WriteMovementsCsv(const TClientDataSet& movements, const TCsvOptions& options, TByteSink& out) {
    const TMovementRows rows(movements);
    TMovementCsvWriter writer(options, out, rows.RowCount);
    for (uint32_t pos = 0; pos < rows.RowCount; ++pos)
        writer.Add(rows, movements.PhysicalRow(static_cast<int>(pos)));
    writer.Finish();
}

void ExportMovementsCsv(const TClientDataSet& movements, const TCsvOptions& options,
                        const std::string& path) {
    TExportFile file(path);
    WriteMovementsCsv(movements, options, file.Sink());
    file.Commit();
}
