#include "viewer/stockcard/JsonExport.h"

#include <cstdio>

#include "platform/dataset/ClientDataSet.h"
#include "viewer/stockcard/MovementColumns.h"

namespace {

void appendOptional(std::string& out, std::optional<int64_t> v) {
    if (v)
        AppendInteger(out, *v);
    else
        out += "null";
}

void appendAmount(std::string& out, std::optional<TStockAmount> v) {
    if (v)
        out += StockAmountText(*v);
    else
        out += "null";
}

void appendDate(std::string& out, std::optional<int32_t> days) {
    if (!days) {
        out += "null";
        return;
    }
    out += '"';
    AppendIsoDate(out, *days);
    out += '"';
}

void appendTime(std::string& out, std::optional<int32_t> ms) {
    if (!ms) {
        out += "null";
        return;
    }
    out += '"';
    AppendIsoTime(out, *ms);
    out += '"';
}

// Missing parts become dashes as wide as the value they replace, so lines stay aligned: a break
// with a date but no time reads like "2024-03-01 --:--:--".
std::string when(const TStockBreak& b) {
    std::string out;
    if (b.Date)
        AppendIsoDate(out, *b.Date);
    else
        out += "----------";
    out += ' ';
    if (b.Time)
        AppendIsoTime(out, *b.Time);
    else
        out += "--:--:--";
    return out;
}

std::string figure(std::optional<TStockAmount> v) {
    return v ? StockAmountText(*v) : std::string("-");
}

} // namespace

void AppendJsonString(std::string& out, std::string_view ansi) {
    out += '"';
    size_t start = 0;
    // Copies the plain run up to end and moves start past the character there, which the switch
    // then writes escaped. For a"b the call with 1 writes a and sets start to 2; the closing call
    // with 3 writes b.
    auto flush = [&](size_t end) {
        cp1252::appendUtf8(out, ansi.substr(start, end - start));
        start = end + 1;
    };
    for (size_t i = 0; i < ansi.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(ansi[i]);
        // Bytes from 0x80 up stay in the run, since the conversion to UTF-8 handles them and JSON
        // needs no escape for them. Without the unsigned cast they could compare as negative and
        // pass for control characters.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        flush(i);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
    }
    flush(ansi.size());
    out += '"';
}

TMovementJsonWriter::TMovementJsonWriter(const TProductInfo& product, std::optional<int32_t> from,
                                         std::optional<int32_t> to, TByteSink& out,
                                         const TProgressFn& progress, uint64_t total)
    : FOut(out), FProgress(progress), FTotal(total) {
    std::string& text = FText;
    text = "{\"product\":{\"CODIGO\":" + std::to_string(product.Codigo) + ",\"NOME\":";
    AppendJsonString(text, product.Nome);
    text += ",\"COR\":";
    AppendJsonString(text, product.Cor);
    text += ",\"TIPO\":";
    AppendJsonString(text, product.Tipo);
    text += "},\"from\":";
    appendDate(text, from);
    text += ",\"to\":";
    appendDate(text, to);
    text += ",\"rows\":[";
    FOut.Write(text);
}

void TMovementJsonWriter::Add(const TMovementRows& rows, uint32_t r) {
    std::string& text = FText;
    text.assign(FRows ? ",\n{" : "\n{");
    for (size_t c = 0; c < kMovementColumns.size(); ++c) {
        if (c) text += ',';
        text += '"';
        text += kMovementColumns[c].FieldName;
        text += "\":";
        const TMovementColumnReader& col = rows.Columns[c];
        switch (kMovementColumns[c].Kind) {
        case TMovementColumnKind::Date:
            appendDate(text, col.Days(r));
            break;
        case TMovementColumnKind::Time:
            appendTime(text, col.MsOfDay(r));
            break;
        case TMovementColumnKind::Integer:
            appendOptional(text, col.Integer(r));
            break;
        case TMovementColumnKind::Text:
            if (col.IsNull(r))
                text += "null";
            else if (col.Column()->Storage() == TStorage::Text)
                AppendJsonString(text, col.Column()->Text(r));
            else
                AppendJsonString(text, col.Text(r));
            break;
        }
    }
    text += '}';
    FOut.Write(text);
    if (++FRows % kProgressEvery == 0) ReportProgress(FProgress, FRows, FTotal);
}

void TMovementJsonWriter::Finish() {
    ReportProgress(FProgress, FRows, FTotal);
    FOut.Write(FRows ? "\n]}\n" : "]}\n");
    FOut.Flush();
}

void WriteMovementsJson(const TClientDataSet& movements, const TProductInfo& product,
                        std::optional<int32_t> from, std::optional<int32_t> to, TByteSink& out,
                        const TProgressFn& progress) {
    const TMovementRows rows(movements);
    TMovementJsonWriter writer(product, from, to, out, progress, rows.RowCount);
    for (uint32_t pos = 0; pos < rows.RowCount; ++pos)
        writer.Add(rows, movements.PhysicalRow(static_cast<int>(pos)));
    writer.Finish();
}

void AppendBreakJson(std::string& out, const TStockBreak& b) {
    out += "{\"DATA\":";
    appendDate(out, b.Date);
    out += ",\"HORA\":";
    appendTime(out, b.Time);
    out += ",\"kind\":\"";
    out += StockBreakKindName(b.Kind);
    out += "\",\"expected\":";
    appendAmount(out, b.Expected);
    out += ",\"found\":";
    appendAmount(out, b.Found);
    if (!b.Field.empty()) {
        out += ",\"field\":";
        AppendJsonString(out, b.Field);
    }
    out += '}';
}

void AppendSummaryJsonMembers(std::string& out, const TStockAuditSummary& s) {
    out += "\"rows\":" + std::to_string(s.Rows) + ",\"opening\":";
    appendOptional(out, s.Opening);
    out += ",\"closing\":";
    appendOptional(out, s.Closing);
    out += ",\"entries\":" + StockAmountText(s.Entries) + ",\"exits\":" + StockAmountText(s.Exits);
}

void AppendAuditJson(std::string& out, const TStockAuditSummary& s, std::optional<int32_t> codigo) {
    out += '{';
    // The comma can follow directly because the summary members always come next.
    if (codigo) out += "\"CODIGO\":" + std::to_string(*codigo) + ',';
    AppendSummaryJsonMembers(out, s);
    out += ",\"breaks\":[";
    for (size_t i = 0; i < s.Breaks.size(); ++i) {
        if (i) out += ',';
        AppendBreakJson(out, s.Breaks[i]);
    }
    out += "]}";
}

std::string BreakText(const TStockBreak& b) {
    std::string line = when(b) + "  ";
    switch (b.Kind) {
    case TStockBreakKind::Chain:
        line += "quebra de encadeamento: esperado " + figure(b.Expected) + ", encontrado " + figure(b.Found);
        break;
    case TStockBreakKind::Arithmetic:
        // This label holds a Windows-1252 byte and must be converted; the chain label above is
        // plain ASCII, which is the same in UTF-8.
        line += cp1252::toUtf8("quebra aritm\xE9tica: esperado ") + figure(b.Expected) + ", encontrado " +
                figure(b.Found);
        break;
    case TStockBreakKind::Null:
        line += "valor nulo em " + std::string(b.Field);
        break;
    }
    return line;
}

std::string AuditSummaryText(const TStockAuditSummary& s) {
    std::string out;
    auto line = [&](const char* ansiLabel, const std::string& value) {
        out += cp1252::toUtf8(ansiLabel);
        out += ": ";
        out += value;
        out += '\n';
    };
    line("Movimentos", std::to_string(s.Rows));
    line("Saldo inicial", figure(s.Opening));
    line("Entradas", StockAmountText(s.Entries));
    line("Sa\xED"
         "das",
         StockAmountText(s.Exits));
    line("Saldo final", figure(s.Closing));
    line("Quebras", std::to_string(s.Breaks.size()));
    return out;
}
