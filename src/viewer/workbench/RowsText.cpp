#include "viewer/workbench/RowsText.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/ui/QtText.h"

namespace {

void appendValue(AnsiString& line, const AnsiString& value) {
    // A CR LF pair inside a value becomes two spaces.
    for (char c : value)
        line += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
}

} // namespace

QString RowsAsText(TClientDataSet& rows, const std::vector<TRowsTextColumn>& columns, bool allRows,
                   const TProgressFn& progress) {
    AnsiString out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += '\t';
        appendValue(out, columns[i].Title);
    }
    out += "\r\n";
    if (!rows.Active() || rows.RecordCount() == 0) return toQString(out);
    std::vector<TField*> fields;
    fields.reserve(columns.size());
    for (const auto& c : columns)
        fields.push_back(rows.FindField(c.FieldName));
    auto appendRow = [&](uint32_t row) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) out += '\t';
            if (fields[i]) appendValue(out, fields[i]->DisplayTextAt(row));
        }
        out += "\r\n";
    };
    if (allRows) {
        const int count = rows.RecordCount();
        for (int p = 0; p < count; ++p) {
            appendRow(rows.PhysicalRow(p));
            if ((p + 1) % kProgressEvery == 0)
                ReportProgress(progress, static_cast<uint64_t>(p) + 1, static_cast<uint64_t>(count));
        }
    } else {
        appendRow(rows.CurrentPhysicalRow());
    }
    return toQString(out);
}
