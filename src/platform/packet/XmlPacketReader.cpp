// DecodeXmlPacket: the XML form of the data packet, read in one streaming pass that fills the
// packet's columns row by row.
#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <unordered_map>

#include "platform/core/SysUtils.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketError.h"
#include "platform/packet/PacketFieldTypes.h"
#include "platform/packet/PacketReaders.h"
#include "platform/packet/PacketValueText.h"
#include "platform/packet/XmlScanner.h"

using packet::TXmlScanner;

namespace {

// Finer than the column storage, because several text forms share one: Int32, Boolean, Date and
// Time fill Int32 columns, Int64 and Fixed fill Int64, Float and DateTime fill Float64, Text and
// Bytes fill text columns.
enum class TXmlKind : uint8_t { Int32, Int64, Float, Boolean, Fixed, Date, Time, DateTime, Text, Bytes };

// How the values of one field are read.
struct TXmlField {
    std::string Key;     // the attribute name of its values, as the ROW tags spell it
    AnsiString TypeName; // its fieldtype, for messages
    TXmlKind Kind = TXmlKind::Text;
    // Both bounds are inclusive. They stay 0 for the other kinds, where readValue does not look at
    // them.
    int64_t Min = 0, Max = 0; // integer kinds
    int32_t Scale = 0;        // exact decimals
};

// Takes the bounds from the type name in the document, since a column can be wider than the
// declared type: a "ui1" field refuses 256. A name not in the table keeps the whole int64_t range.
void setIntegerRange(TXmlField& f, std::string_view typeName) {
    struct R {
        const char* name;
        int64_t min, max;
    };
    static const R kRanges[] = {
        {"i1", -128, 127},
        {"i2", -32768, 32767},
        {"i4", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
        {"ui1", 0, 255},
        {"ui2", 0, 65535},
        {"ui4", 0, 4294967295LL}};
    f.Min = std::numeric_limits<int64_t>::min();
    f.Max = std::numeric_limits<int64_t>::max();
    for (const R& r : kRanges)
        if (SameText(typeName, r.name)) {
            f.Min = r.min;
            f.Max = r.max;
        }
}

// Goes by storage first and tells apart by field type the kinds that share it. The result must
// match the storage, because readValue picks the Append call by kind.
TXmlKind kindOf(TFieldType t) {
    switch (StorageOf(t)) {
    case TStorage::Int32:
        if (t == ftBoolean) return TXmlKind::Boolean;
        if (t == ftDate) return TXmlKind::Date;
        if (t == ftTime) return TXmlKind::Time;
        return TXmlKind::Int32;
    case TStorage::Int64:
        return t == ftLargeint ? TXmlKind::Int64 : TXmlKind::Fixed;
    case TStorage::Float64:
        return t == ftDateTime || t == ftTimeStamp ? TXmlKind::DateTime : TXmlKind::Float;
    case TStorage::Text:
        break;
    }
    // Although the type is called bin.hex, values of the kind Bytes are read as Base64. Text blobs
    // stay text.
    if (packet::XmlFieldTypeOf(t) == "bin.hex" && !packet::IsTextBlob(t)) return TXmlKind::Bytes;
    return TXmlKind::Text;
}

class TXmlPacketReader : public packet::IPacketReader {
public:
    explicit TXmlPacketReader(const TPacketLimits& limits) : FLimits(limits) {}
    size_t Advance(std::string_view window, size_t offset, bool final, size_t expected) override;
    std::shared_ptr<const TDataPacket> Result() override { return p; }
    TDataPacket* Rows() override { return FState == TState::Head ? nullptr : p.get(); }

private:
    // Moves forward only. Head goes to Rows at ROWDATA, or straight to Done when the document has
    // none; AfterRows waits for the final window.
    enum class TState : uint8_t { Head, Rows, AfterRows, Done };
    // From the start of the document to the start of ROWDATA (or to its end, without rows).
    void readHead();
    void readMetadata();
    void readField();
    void startRows();
    // The rows that the window holds whole; the offset up to which the window is done with.
    size_t readSomeRows();
    void readRow();
    void readTail();
    void reserve(size_t rowsStart, uint32_t sampleRows);
    void readValue(int field, const TXmlScanner::TAttribute& a, uint32_t row);
    int findField(std::string_view name, int expected) const;
    [[noreturn]] void badValue(int field, const TXmlScanner::TAttribute& a, uint32_t row,
                               const AnsiString& why);

    TPacketLimits FLimits;
    TState FState = TState::Head;
    size_t FExpected = 0; // the document's size when known, else 0
    bool FFinal = true;
    std::unique_ptr<TXmlScanner> x;
    std::shared_ptr<TDataPacket> p;
    // Runs parallel to the packet's columns: the index here is the column number.
    std::vector<TXmlField> fields;
    // The keys are views into the Key strings of "fields", so that vector must not change once
    // startRows has filled this map.
    std::unordered_map<std::string_view, int> exact;
    std::unordered_map<std::string, int> folded; // upper-cased keys
    // Working buffers kept between values to save allocations; "bytes" takes the decoded Base64.
    std::string scratch, bytes;
    bool haveMeta = false;
    std::vector<uint32_t> seen; // the reading of a row in which a field last got its value
    // Zero is never the mark of a row, as "seen" uses it for a field without a value so far.
    uint32_t stamp = 0;
    // The offset in the document, not in the window, from which reserve measures the bytes per
    // row.
    size_t rowsStart = 0;
    // The rows committed so far, which is also the zero-based number of the row being read.
    uint32_t row = 0;
};

// One call can pass through several states: with the whole document in the window it reads head,
// rows and tail in turn. "done" counts from the start of the document and the result from the
// start of the window.
size_t TXmlPacketReader::Advance(std::string_view window, size_t offset, bool final, size_t expected) {
    FExpected = expected;
    FFinal = final;
    if (FState == TState::Head) {
        // Until the rows begin nothing is dropped: on a cut the head is read again from its start.
        try {
            x = std::make_unique<TXmlScanner>(window, final);
            // An earlier try may have added fields and parameters before it was cut, so packet and
            // tables start afresh; otherwise they would be there twice.
            p = std::make_shared<TDataPacket>();
            p->SetLimits(FLimits);
            fields.clear();
            exact.clear();
            folded.clear();
            haveMeta = false;
            readHead();
        } catch (const TXmlScanner::TNeedMore&) {
            // The scanner refers to a window that the caller will replace. Returning 0 makes the
            // caller keep the bytes and present them again.
            x.reset();
            return 0;
        }
    } else {
        // Has to come before any reading: the caller has since moved its buffer, and the scanner
        // would look at the old place.
        x->Rebase(window, offset, final);
    }
    size_t done = offset;
    if (FState == TState::Rows) done = readSomeRows();
    // Tested after the rows, so a final window that also holds the end of ROWDATA is finished in
    // this call. Before the final window nothing behind the rows is consumed.
    if (FState == TState::AfterRows && final) readTail();
    if (done > offset) x->Dropping(window.substr(0, done - offset));
    return done - offset;
}

// Requires METADATA before ROWDATA, because the columns must exist before the first value. It
// returns just inside ROWDATA, leaving the rows to readSomeRows. A document with fields but no
// ROWDATA is valid and gives a packet without rows.
void TXmlPacketReader::readHead() {
    TXmlScanner::TTag t;
    x->NextTag(t);
    if (!SameText(t.Name, "DATAPACKET"))
        x->Fail("o elemento raiz \xE9 <" + AnsiString(t.Name) + ">, esperado <DATAPACKET>");
    while (x->NextTag(t) && !t.End) {
        if (SameText(t.Name, "METADATA")) {
            if (haveMeta) x->Fail("<METADATA> repetido");
            readMetadata();
            haveMeta = true;
        } else if (SameText(t.Name, "ROWDATA")) {
            if (!haveMeta) x->Fail("<ROWDATA> antes de <METADATA>");
            startRows();
            FState = TState::Rows;
            return;
        } else {
            x->SkipElement();
        }
    }
    if (!haveMeta) x->Fail("falta o elemento <METADATA>");
    if (x->NextTag(t))
        x->Fail("conte\xFA"
                "do depois do fim do elemento raiz");
    // Advance catches this and reads the head again with the next window; the state stays Head
    // until then.
    if (!FFinal) throw TXmlScanner::TNeedMore{}; // what follows is known only at the end
    FState = TState::Done;
}

// What follows ROWDATA, once the whole document is in.
void TXmlPacketReader::readTail() {
    TXmlScanner::TTag t;
    // Ends at the closing tag of the root. A METADATA here would come too late, as the rows have
    // been read with the fields of the first one.
    while (x->NextTag(t) && !t.End) {
        if (SameText(t.Name, "METADATA")) x->Fail("<METADATA> repetido");
        if (SameText(t.Name, "ROWDATA")) x->Fail("<ROWDATA> repetido");
        x->SkipElement();
    }
    if (x->NextTag(t))
        x->Fail("conte\xFA"
                "do depois do fim do elemento raiz");
    FState = TState::Done;
}

// Reads up to the closing tag of METADATA. The inner loop uses up the end of FIELDS, so the outer
// one goes on with the element after it.
void TXmlPacketReader::readMetadata() {
    TXmlScanner::TTag t;
    while (x->NextTag(t) && !t.End) {
        if (SameText(t.Name, "FIELDS")) {
            while (x->NextTag(t) && !t.End) {
                if (SameText(t.Name, "FIELD"))
                    readField();
                else
                    x->SkipElement();
            }
        } else if (SameText(t.Name, "PARAMS")) {
            TXmlScanner::TAttribute a;
            while (x->NextAttribute(a))
                p->Params.push_back({AnsiString(a.Name), 0, AnsiString(x->Value(a, scratch))});
            x->SkipElement();
        } else {
            x->SkipElement();
        }
    }
}

// Gathers the attributes as text first and interprets them at the end, because their order is
// free: WIDTH may come before the fieldtype that decides what it means. Field and column are added
// last, after the checks have passed.
void TXmlPacketReader::readField() {
    if (fields.size() >= 65535) x->Fail("campos demais no pacote");
    const int number = static_cast<int>(fields.size()) + 1;
    AnsiString attrName, fieldName, fieldType, subType, width, decimals;
    bool haveAttrName = false, haveFieldName = false, haveType = false, haveWidth = false,
         haveDecimals = false;
    TFieldDesc desc;
    // Serves both the attributes of FIELD and its PARAM children, so a WIDTH may be given either
    // way; when it comes twice, the later one counts. Names without a meaning here are kept as
    // parameters of the field.
    auto apply = [&](std::string_view name, std::string_view value) {
        auto flag = [&](uint16_t bit) {
            // Any other value leaves the bit as it is, so "false" does not clear one set before.
            if (SameText(value, "true")) desc.Attributes |= bit;
        };
        if (SameText(name, "attrname")) {
            attrName = value;
            haveAttrName = true;
        } else if (SameText(name, "fieldname")) {
            fieldName = value;
            haveFieldName = true;
        } else if (SameText(name, "fieldtype")) {
            fieldType = value;
            haveType = true;
        } else if (SameText(name, "SUBTYPE")) {
            subType = value;
        } else if (SameText(name, "WIDTH")) {
            width = value;
            haveWidth = true;
        } else if (SameText(name, "DECIMALS")) {
            decimals = value;
            haveDecimals = true;
        } else if (SameText(name, "readonly")) {
            flag(faReadOnly);
        } else if (SameText(name, "required")) {
            flag(faRequired);
        } else if (SameText(name, "hidden")) {
            flag(faHidden);
        } else if (SameText(name, "linkfield")) {
            flag(faLink);
        } else {
            desc.Params.push_back({AnsiString(name), 0, AnsiString(value)});
        }
    };
    TXmlScanner::TAttribute a;
    while (x->NextAttribute(a))
        apply(a.Name, x->Value(a, scratch));
    // Further parameters as <PARAM Name=".." Value=".." Type=".."/> children.
    TXmlScanner::TTag t;
    while (x->NextTag(t) && !t.End) {
        if (SameText(t.Name, "PARAM")) {
            AnsiString name, value;
            while (x->NextAttribute(a)) {
                if (SameText(a.Name, "Name")) name = x->Value(a, scratch);
                if (SameText(a.Name, "Value")) value = x->Value(a, scratch);
            }
            // Called after the loop since Value may stand before Name. A PARAM without a name is
            // passed over.
            if (!name.empty()) apply(name, value);
            x->SkipElement();
        } else if (SameText(t.Name, "FIELDS")) {
            x->Fail("campos aninhados (ADT, tabelas) n\xE3o s\xE3o suportados");
        } else {
            x->SkipElement();
        }
    }
    // Counts from 1, for the message where the field has no name to show.
    const AnsiString where = " no campo " + IntToStr(number);
    if (!haveAttrName || attrName.empty()) x->Fail("falta o atributo attrname" + where);
    if (!haveType) x->Fail("falta o atributo fieldtype no campo " + attrName);
    if (SameText(fieldType, "nested") || SameText(fieldType, "ADT") || SameText(fieldType, "array"))
        x->Fail("o campo " + attrName + " \xE9 do tipo " + fieldType + ", que n\xE3o \xE9 suportado");

    TXmlField f;
    f.TypeName = fieldType;
    // The name shown can differ from the one the rows use: values are matched by attrname, through
    // Key.
    desc.Name = haveFieldName ? fieldName : attrName;
    desc.DataType = packet::FieldTypeOfXml(fieldType, subType);
    if (desc.DataType == ftUnknown) desc.DataType = ftString; // an unknown kind keeps its text
    f.Kind = kindOf(desc.DataType);
    int64_t n = 0;
    // The upper bound keeps the cast below exact. Without a WIDTH the value stays 0.
    if (haveWidth && (!packet::ParseInt64(width, n) || n < 0 || n > std::numeric_limits<int32_t>::max()))
        x->Fail("WIDTH " + packet::Excerpt(width) + " inv\xE1lido no campo " + attrName);
    const int32_t widthValue = static_cast<int32_t>(n);
    // For exact decimals WIDTH is the number of digits, for other kinds the size. DECIMALS is
    // looked at only here, and its limit of 18 is the one ParseFixed accepts.
    if (f.Kind == TXmlKind::Fixed) {
        desc.Precision = widthValue;
        n = 0;
        if (haveDecimals && (!packet::ParseInt64(decimals, n) || n < 0 || n > 18))
            x->Fail("DECIMALS " + packet::Excerpt(decimals) + " inv\xE1lido no campo " + attrName +
                    " (de 0 a 18)");
        desc.Scale = f.Scale = static_cast<int32_t>(n);
    } else {
        desc.Size = widthValue;
    }
    if (f.Kind == TXmlKind::Int32 || f.Kind == TXmlKind::Int64) setIntegerRange(f, fieldType);
    // Names in the ROW tags are compared as the document's own bytes, so in UTF-8 the key is
    // converted back: an e with acute accent is the one byte E9 in code page 1252 but C3 A9 in
    // UTF-8.
    f.Key = x->Encoding() == TXmlScanner::TEncoding::Utf8 ? cp1252::toUtf8(attrName) : attrName;
    // Both lists must grow together, or the indexes of fields and columns would part.
    p->AddField(std::move(desc));
    fields.push_back(std::move(f));
}

// Gives the field's index, -2 for RowState and -1 for an unknown name. The guess can be one past
// the last field, hence the bound test.
int TXmlPacketReader::findField(std::string_view name, int expected) const {
    // Attributes come in field order as a rule: try the next field first.
    if (static_cast<size_t>(expected) < fields.size() && fields[static_cast<size_t>(expected)].Key == name)
        return expected;
    auto e = exact.find(name);
    if (e != exact.end()) return e->second;
    // Comes after the exact match, so a field whose key is spelled just like the attribute still
    // gets its value.
    if (SameText(name, "RowState")) return -2;
    // The last resort is a match that ignores the case of ASCII letters.
    auto f = folded.find(UpperCaseAscii(name));
    return f != folded.end() ? f->second : -1;
}

void TXmlPacketReader::badValue(int field, const TXmlScanner::TAttribute& a, uint32_t row,
                                const AnsiString& why) {
    // Reads the value again from the attribute for the message. Rows count from 0 here and from 1
    // in the text; the sum is made in 64 bits.
    const TXmlField& f = fields[static_cast<size_t>(field)];
    x->Fail(why + " " + packet::Excerpt(x->Value(a, scratch)) + " no campo " +
                p->Fields[static_cast<size_t>(field)].Name + " (" + f.TypeName + ") do registro " +
                IntToStr(int64_t(row) + 1),
            a.Raw.data());
}

// Appends exactly one value to the field's column or leaves through badValue with none. readRow
// relies on this to keep the columns equally long.
void TXmlPacketReader::readValue(int field, const TXmlScanner::TAttribute& a, uint32_t row) {
    const TXmlField& f = fields[static_cast<size_t>(field)];
    TColumn& c = p->Column(field);
    const std::string_view v = x->Value(a, scratch);
    const char* invalid = "valor inv\xE1lido";
    switch (f.Kind) {
    case TXmlKind::Int32:
    case TXmlKind::Int64: {
        int64_t n;
        if (!packet::ParseInt64(v, n)) badValue(field, a, row, invalid);
        // Must precede the cast to int32_t, which would cut off the higher bits.
        if (n < f.Min || n > f.Max) badValue(field, a, row, "valor fora do intervalo");
        if (f.Kind == TXmlKind::Int32)
            c.AppendInt32(static_cast<int32_t>(n));
        else
            c.AppendInt64(n);
        return;
    }
    case TXmlKind::Float: {
        double d;
        if (!packet::ParseDouble(v, d)) badValue(field, a, row, invalid);
        c.AppendFloat64(d);
        return;
    }
    case TXmlKind::Boolean: {
        bool b;
        if (!packet::ParseBoolean(v, b)) badValue(field, a, row, invalid);
        c.AppendInt32(b ? 1 : 0);
        return;
    }
    case TXmlKind::Fixed: {
        int64_t n = 0;
        switch (packet::ParseFixed(v, f.Scale, n)) {
        case packet::TFixedParse::Ok:
            break;
        case packet::TFixedParse::Syntax:
            // No break is needed after badValue, which does not return.
            badValue(field, a, row, invalid);
        case packet::TFixedParse::TooManyDecimals:
            badValue(field, a, row, "mais de " + IntToStr(f.Scale) + " casas decimais no valor");
        case packet::TFixedParse::Overflow:
            badValue(field, a, row, "valor fora do intervalo");
        }
        c.AppendInt64(n);
        return;
    }
    case TXmlKind::Date: {
        int32_t days;
        if (!packet::ParseDate(v, days)) badValue(field, a, row, "data inv\xE1lida");
        c.AppendInt32(days);
        return;
    }
    case TXmlKind::Time: {
        int32_t ms;
        if (!packet::ParseTime(v, ms)) badValue(field, a, row, "hora inv\xE1lida");
        c.AppendInt32(ms);
        return;
    }
    case TXmlKind::DateTime: {
        TDateTime d;
        if (!packet::ParseDateTime(v, d)) badValue(field, a, row, "data e hora inv\xE1lidas");
        c.AppendFloat64(d);
        return;
    }
    case TXmlKind::Text:
        c.AppendText(v);
        return;
    case TXmlKind::Bytes:
        // The decoded bytes, not the Base64 text, go into the column.
        if (!packet::DecodeBase64(v, bytes)) badValue(field, a, row, "Base64 inv\xE1lido");
        c.AppendText(bytes);
        return;
    }
}

// Sizes the columns once for the whole packet from what the first rows took. The estimate is
// held to twice the document's size, so a document whose first rows mislead cannot make it
// claim more than the bytes could fill.
void TXmlPacketReader::reserve(size_t rowsStart, uint32_t sampleRows) {
    const double perRow = std::max(1.0, double(x->Offset() - rowsStart) / sampleRows);
    if (FExpected <= x->Offset()) return;   // the size is not known
    if (p->RowCount() < sampleRows) return; // rows were taken out as they came
    const double rest = double(FExpected - x->Offset());
    double rows = sampleRows + rest / perRow * 1.02;
    double storage = 0; // bytes a row takes in the columns, text aside
    for (int i = 0; i < p->FieldCount(); ++i)
        storage += p->Column(i).Storage() == TStorage::Int32 ? 4.125 : 8.125;
    rows = std::min(rows, 2.0 * double(FExpected) / std::max(storage, 1.0));
    rows = std::min(rows, double(p->RowsWithinLimits(std::numeric_limits<uint32_t>::max() - 1)));
    if (rows <= sampleRows || rows >= std::numeric_limits<uint32_t>::max()) return;
    const double factor = rows / sampleRows;
    for (int i = 0; i < p->FieldCount(); ++i) {
        TColumn& c = p->Column(i);
        size_t text = 0;
        if (c.Storage() == TStorage::Text)
            for (uint32_t r = 0; r < sampleRows; ++r)
                text += c.Text(r).size();
        c.Reserve(static_cast<uint32_t>(rows),
                  std::min(static_cast<size_t>(double(text) * factor), FExpected));
    }
}

void TXmlPacketReader::startRows() {
    TXmlScanner::TAttribute a;
    // The attributes of ROWDATA are read past and not used.
    while (x->NextAttribute(a)) {
    }
    for (size_t i = 0; i < fields.size(); ++i) {
        // emplace keeps the entry already there, so among fields with equal keys the first one is
        // found.
        exact.emplace(fields[i].Key, static_cast<int>(i));
        folded.emplace(UpperCaseAscii(fields[i].Key), static_cast<int>(i));
    }
    seen.assign(fields.size(), 0);
    rowsStart = x->Offset();
    row = 0;
}

// Reads rows until ROWDATA ends or the window does. Load errors pass through; only the signal for
// more bytes is caught here.
size_t TXmlPacketReader::readSomeRows() {
    constexpr uint32_t kSampleRows = 256;
    TXmlScanner::TTag t;
    for (;;) {
        // Taken before the tag, so that a cut anywhere in the element leads back to its beginning.
        const TXmlScanner::TMark mark = x->Mark();
        try {
            if (!x->NextTag(t) || t.End) {
                FState = TState::AfterRows;
                return x->Offset();
            }
            if (!SameText(t.Name, "ROW")) {
                x->SkipElement();
                continue;
            }
            readRow();
        } catch (const TXmlScanner::TNeedMore&) {
            // The window ends inside this row: it is read again when more has come.
            p->DropPartialRow();
            // Columns and scanner go back together. "row" needs no correction, since it is raised
            // only after a commit.
            x->Reset(mark);
            return mark.Offset;
        }
        // By now each column has got one value or a null for this row.
        p->CommitRow();
        ++row;
        // Equality makes this happen once. Packets of fewer than 256 rows grow without it.
        if (row == kSampleRows) reserve(rowsStart, kSampleRows);
    }
}

// Appends one value or null to each column. For fields A, B and C, the tag <ROW A="1" C="3"/>
// matches A by position, finds C through the map and leaves B to be filled with a null.
void TXmlPacketReader::readRow() {
    if (row == std::numeric_limits<uint32_t>::max() - 1) x->Fail("registros demais no pacote");
    // A new mark for each reading of a row, which is read again when the window cut it.
    if (++stamp == 0) {
        // The counter has wrapped, so marks from long ago could look current; clear them and start
        // again at 1.
        seen.assign(seen.size(), 0);
        stamp = 1;
    }
    const size_t nf = fields.size();
    int expected = 0;
    TXmlScanner::TAttribute a;
    while (x->NextAttribute(a)) {
        const int i = findField(a.Name, expected);
        if (i == -2) continue; // RowState: a plain result is read whatever its rows' states
        if (i < 0)
            x->Fail("o atributo " + AnsiString(a.Name) + " do registro " + IntToStr(int64_t(row) + 1) +
                        " n\xE3o corresponde a nenhum campo",
                    a.Name.data());
        // A second value would make this column longer than the others.
        if (seen[static_cast<size_t>(i)] == stamp)
            x->Fail("o atributo " + AnsiString(a.Name) + " aparece duas vezes no registro " +
                        IntToStr(int64_t(row) + 1),
                    a.Name.data());
        seen[static_cast<size_t>(i)] = stamp;
        readValue(i, a, row);
        // Follows the field actually found, so after a gap the next attribute is again matched by
        // position.
        expected = i + 1;
    }
    for (size_t i = 0; i < nf; ++i)
        if (seen[i] != stamp) p->Column(static_cast<int>(i)).AppendNull();
    x->SkipElement(); // the end of the ROW, and anything nested in it
}

} // namespace

std::unique_ptr<packet::IPacketReader> packet::MakeXmlReader(const TPacketLimits& limits) {
    return std::make_unique<TXmlPacketReader>(limits);
}

// Reads a whole document with a single final Advance, the same path as for one that comes in
// pieces. Running out of memory is reported with the size of the document.
std::shared_ptr<const TDataPacket> packet::ReadXmlPacket(const std::string& bytes,
                                                         const TPacketLimits& limits) {
    try {
        TXmlPacketReader reader(limits);
        reader.Advance(bytes, 0, true, bytes.size());
        return reader.Result();
    } catch (const std::bad_alloc&) {
        packet::ThrowOutOfMemory(bytes.size());
    }
}

// Applies the bounds meant for replies; ReadXmlPacket takes others.
std::shared_ptr<const TDataPacket> DecodeXmlPacket(const std::string& bytes) {
    return packet::ReadXmlPacket(bytes, TPacketLimits::ForReplies());
}
