#include "platform/firebird/IBDirectDataSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/CNumericLocale.h"
#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ParamMarkers.h"
#include "platform/fbclient/FbClient.h"
#include "platform/fbclient/Statement.h"
#include "platform/firebird/FbTypes.h"
#include "platform/firebird/IBDatabase.h"
#include "platform/firebird/IBTransaction.h"

using namespace Firebird;
using fbclient::Ref;
using fbtypes::TDecode;

namespace {

constexpr unsigned kCharSetOctets = 1;
constexpr unsigned kCharSetWin1252 = 53;
constexpr size_t kMaxVarying = 32765;
constexpr unsigned kBlobSegment = 32768;
// About how many bytes of row messages one fetch of a batch takes.
constexpr size_t kFetchBatchBytes = size_t{64} << 10;

// Copies the bytes instead of casting the pointer, so reading is defined whatever the alignment of
// the field. T must be trivially copyable.
template <class T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T> void store(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// One column of the result: where its value and null flag sit in the message, how it is read.
struct OutColumn {
    TDecode Decode;
    // Both offsets count from the start of the output message and are good only for the metadata
    // they were read from.
    unsigned Offset;
    unsigned NullOffset;
    // Declared width in bytes. For a VARCHAR it leaves out the two-byte length that precedes the
    // characters.
    unsigned Length;
};

// How one input value travels in the message this side describes.
enum class InKind : uint8_t { Null, Int64, Double, Date, Time, Timestamp, Boolean, Text, Blob };

// Kind says which member counts: Int for integers, booleans (0 or 1) and currency (times 10000),
// Float for doubles and date values, Bytes for text and blobs.
struct InValue {
    InKind Kind = InKind::Null;
    int64_t Int = 0;
    double Float = 0;
    std::string Bytes;
};

bool isTextType(unsigned t) {
    return t == SQL_TEXT || t == SQL_VARYING;
}

void readBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, ISC_QUAD id, std::string& out) {
    out.clear();
    Ref<IBlob> blob(att->openBlob(st, tra, &id, 0, nullptr));
    char chunk[kBlobSegment];
    for (;;) {
        unsigned got = 0;
        int r = blob->getSegment(st, sizeof chunk, chunk, &got);
        if (r != IStatus::RESULT_OK && r != IStatus::RESULT_SEGMENT) break;
        out.append(chunk, got);
    }
    blob.End(st);
}

ISC_QUAD writeBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, const std::string& bytes) {
    ISC_QUAD id{};
    Ref<IBlob> blob(att->createBlob(st, tra, &id, 0, nullptr));
    for (size_t pos = 0; pos < bytes.size(); pos += kBlobSegment) {
        size_t n = std::min<size_t>(kBlobSegment, bytes.size() - pos);
        blob->putSegment(st, static_cast<unsigned>(n), bytes.data() + pos);
    }
    blob.End(st);
    return id;
}

// Distinct field names: a repeated column name gets _1, _2, ... as the packet needs one per field.
AnsiString uniqueName(const TDataPacket& packet, AnsiString name) {
    // Compares with the fields added so far, so the first column of a name keeps it: ID, ID, ID
    // become ID, ID_1, ID_2. A suffix already taken is passed over.
    if (packet.FindField(name) < 0) return name;
    for (int n = 1;; ++n) {
        AnsiString candidate = name + "_" + IntToStr(n);
        if (packet.FindField(candidate) < 0) return candidate;
    }
}

// Throws the dataset's error: its name, then the text.
struct TFail {
    AnsiString Prefix;
    // Being noreturn, it lets callers use a pointer or optional right after the check that calls
    // it.
    [[noreturn]] void operator()(const AnsiString& text) const { throw EIBError(Prefix + text); }
};

// ----- statement text

// The statement as the client library takes it: every marker becomes a positional '?'.
std::string positionalText(const AnsiString& sql, const std::vector<TParamMarker>& markers) {
    // Expects the markers in ascending order without overlap, as each copy runs from the end of
    // the last marker to the start of the next. "A = :X or B = :X" becomes "A = ? or B = ?", so a
    // repeated name yields two inputs.
    std::string text;
    text.reserve(sql.size());
    size_t pos = 0;
    for (const auto& m : markers) {
        text.append(sql, pos, m.Position - pos);
        text += '?';
        pos = m.Position + m.Length;
    }
    text.append(sql, pos, AnsiString::npos);
    return text;
}

// ----- input binding

// How a parameter's value travels, given the type the statement describes for its marker.
InValue inputValue(const TParam& p, unsigned target, const TFail& fail) {
    const TVariant& v = p.Value();
    InValue iv;
    // Integers are settled before the switch. For a BOOLEAN target any nonzero number becomes 1,
    // so 7 travels as true; for other targets the server converts the 64-bit value.
    if (v.IsIntegral()) {
        iv.Kind = target == SQL_BOOLEAN ? InKind::Boolean : InKind::Int64;
        iv.Int = v.AsInt64();
        if (iv.Kind == InKind::Boolean) iv.Int = iv.Int != 0;
        return iv;
    }
    switch (v.VarType()) {
    case TVarType::Boolean:
        iv.Kind = target == SQL_BOOLEAN ? InKind::Boolean : InKind::Int64;
        iv.Int = v.RawInt() != 0;
        break;
    case TVarType::Currency:
        iv.Kind = InKind::Int64; // scale -4, below
        // 12.34 becomes 123400, and describeInput announces scale -4 to match. Rounding matters
        // because the product can land just below the whole number, where truncation would lose
        // one unit.
        iv.Int = std::llround(v.RawFloat() * 10000.0);
        break;
    case TVarType::Single:
    case TVarType::Double:
        iv.Kind = InKind::Double;
        iv.Float = v.RawFloat();
        break;
    case TVarType::Date:
    case TVarType::SQLTimeStamp:
        iv.Float = v.RawFloat();
        // Checked before the value is converted to whole days or milliseconds in writeInput, where
        // an infinite, NaN or huge number would have no usable integer form.
        if (!std::isfinite(iv.Float) || std::fabs(iv.Float) > 3.0e6)
            fail("Parameter '" + p.Name + "' holds no valid date");
        // The parameter's own type goes first: ftDate and ftTime win over the target. With another
        // type the target decides, so a date-time value for a DATE target travels as a date, and
        // one for a text target as a timestamp.
        if (p.DataType == ftDate || (p.DataType != ftTime && target == SQL_TYPE_DATE))
            iv.Kind = InKind::Date;
        else if (p.DataType == ftTime || target == SQL_TYPE_TIME)
            iv.Kind = InKind::Time;
        else
            iv.Kind = InKind::Timestamp;
        break;
    case TVarType::String:
    case TVarType::FMTBcd:
    case TVarType::Bytes:
        // Decimal values travel as text too, leaving the conversion to the server. The length
        // limit below applies to text alone, since a blob is sent in pieces outside the message.
        iv.Kind = target == SQL_BLOB ? InKind::Blob : InKind::Text;
        iv.Bytes = v.RawText();
        if (iv.Kind == InKind::Text && iv.Bytes.size() > kMaxVarying)
            fail("The value of parameter '" + p.Name + "' is too long (" +
                 IntToStr(static_cast<int64_t>(iv.Bytes.size())) + " bytes)");
        break;
    default: // Empty, Null
        iv.Kind = InKind::Null;
        break;
    }
    return iv;
}

// Describes input i in the message this side sends; null and blob values keep the statement's own
// description.
void describeInput(ThrowStatusWrapper* st, IMessageMetadata* stmtIn, IMetadataBuilder* builder, unsigned i,
                   const InValue& iv, TVarType varType) {
    // Type, length and scale are set together, because the builder starts from the statement's
    // description and a value left unset would keep the target's, for example the scale of a
    // NUMERIC column.
    auto set = [&](unsigned type, unsigned length, int scale = 0) {
        builder->setType(st, i, type);
        builder->setLength(st, i, length);
        builder->setScale(st, i, scale);
    };
    switch (iv.Kind) {
    case InKind::Null:
    case InKind::Blob:
        break;
    case InKind::Int64:
        set(SQL_INT64, sizeof(ISC_INT64), varType == TVarType::Currency ? -4 : 0);
        break;
    case InKind::Double:
        set(SQL_DOUBLE, sizeof(double));
        break;
    case InKind::Date:
        set(SQL_TYPE_DATE, sizeof(ISC_DATE));
        break;
    case InKind::Time:
        set(SQL_TYPE_TIME, sizeof(ISC_TIME));
        break;
    case InKind::Timestamp:
        set(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
        break;
    case InKind::Boolean:
        set(SQL_BOOLEAN, sizeof(FB_BOOLEAN));
        break;
    case InKind::Text: {
        const unsigned target = stmtIn->getType(st, i);
        // Byte values are marked as octets so that they are not converted between character sets.
        // Text for a text target takes that target's set; text for another target, such as a
        // number, is announced as Windows-1252.
        const unsigned charSet = varType == TVarType::Bytes ? kCharSetOctets
                                 : isTextType(target)       ? stmtIn->getCharSet(st, i)
                                                            : kCharSetWin1252;
        set(SQL_VARYING, static_cast<unsigned>(iv.Bytes.size()));
        builder->setCharSet(st, i, charSet);
        break;
    }
    }
}

// Writes the value and null flag of input i into the message; a blob value is written to a new
// blob first.
void writeInput(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, IMessageMetadata* meta,
                std::vector<unsigned char>& buffer, unsigned i, const InValue& iv) {
    // Offsets come from the finished metadata, not from the statement's own, since describeInput
    // may have changed types and lengths and thereby moved the fields.
    unsigned char* field = buffer.data() + meta->getOffset(st, i);
    // Firebird takes -1 as null and 0 as a value. For a null the field itself keeps the zeros that
    // bindInput's resize put there.
    store<int16_t>(buffer.data() + meta->getNullOffset(st, i), iv.Kind == InKind::Null ? -1 : 0);
    switch (iv.Kind) {
    case InKind::Null:
        break;
    case InKind::Int64:
        store<ISC_INT64>(field, iv.Int);
        break;
    case InKind::Double:
        store<double>(field, iv.Float);
        break;
    case InKind::Date:
        store<ISC_DATE>(field, fbtypes::DaysToIscDate(DateTimeToDays(iv.Float)));
        break;
    case InKind::Time:
        store<ISC_TIME>(field, fbtypes::MsToIscTime(DateTimeToMsOfDay(iv.Float)));
        break;
    case InKind::Timestamp:
        store<ISC_TIMESTAMP>(field, fbtypes::DateTimeToIscTimestamp(iv.Float));
        break;
    case InKind::Boolean:
        store<FB_BOOLEAN>(field, iv.Int ? FB_TRUE : FB_FALSE);
        break;
    case InKind::Text:
        store<uint16_t>(field, static_cast<uint16_t>(iv.Bytes.size()));
        // A VARCHAR: the length, then the bytes, with no terminator.
        // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
        if (!iv.Bytes.empty()) std::memcpy(field + 2, iv.Bytes.data(), iv.Bytes.size());
        break;
    case InKind::Blob:
        // The message carries just the blob's id. The blob is created in the same transaction that
        // runs the statement, so the id is valid there.
        store<ISC_QUAD>(field, writeBlob(st, att, tra, iv.Bytes));
        break;
    }
}

// The input message of a prepared statement: its description and its bytes.
struct InputMessage {
    // Meta describes the layout of Buffer, so the two have to be passed to execute or openCursor
    // as a pair.
    Ref<IMessageMetadata> Meta;
    std::vector<unsigned char> Buffer;
};

// Binds the parameters: each marker takes the value of the first parameter of its name.
InputMessage bindInput(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, IStatement* stmt,
                       const std::vector<TParamMarker>& markers, const TParams& params, const TFail& fail) {
    // Works in two passes: the first describes each input, the second writes the values. They
    // cannot be merged, because the length of one text value shifts the offsets of the fields
    // after it, and offsets exist only once the builder has produced its metadata.
    Ref<IMessageMetadata> stmtIn(stmt->getInputMetadata(st));
    const unsigned count = stmtIn->getCount(st);
    // Markers and statement inputs are matched by position below, so a differing count would pair
    // values with the wrong inputs or run past the markers.
    if (count != markers.size())
        fail("The statement has " + IntToStr(count) + " parameter(s) but " +
             IntToStr(static_cast<int64_t>(markers.size())) +
             " named marker(s); write every parameter as :name");
    std::vector<InValue> values(count);
    Ref<IMetadataBuilder> builder(stmtIn->getBuilder(st));
    for (unsigned i = 0; i < count; ++i) {
        const TParam* p = params.FindParam(markers[i].Name);
        if (!p) fail(FormatMessage("Parametro '%s' n\xE3o encontrado", markers[i].Name));
        // The type is asked of the statement's metadata, not of the builder, so the choice rests
        // on what the server expects.
        values[i] = inputValue(*p, stmtIn->getType(st, i), fail);
        describeInput(st, stmtIn.get(), builder.get(), i, values[i], p->Value().VarType());
    }
    InputMessage in{Ref<IMessageMetadata>(builder->getMetadata(st)), {}};
    // Resizing fills the message with zeros, which defines the bytes of null fields and padding.
    in.Buffer.resize(in.Meta->getMessageLength(st));
    for (unsigned i = 0; i < count; ++i)
        writeInput(st, att, tra, in.Meta.get(), in.Buffer, i, values[i]);
    return in;
}

// ----- column description

// One field of the packet for each column of the result, and where each column's value sits.
std::vector<OutColumn> describeColumns(ThrowStatusWrapper* st, IMessageMetadata* outMeta, TDataPacket& packet,
                                       const TFail& fail) {
    const unsigned count = outMeta->getCount(st);
    std::vector<OutColumn> columns;
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        // Takes the alias, then the underlying field name, then a made-up name by position counted
        // from 1: a third column without either becomes F_3.
        AnsiString name = outMeta->getAlias(st, i);
        if (name.empty()) name = outMeta->getField(st, i);
        if (name.empty()) name = "F_" + IntToStr(i + 1);
        const unsigned type = outMeta->getType(st, i);
        // The unique name is worked out before AddField, so a column is compared only with those
        // to its left.
        auto mapped = fbtypes::MapColumn(uniqueName(packet, name), type, outMeta->getSubType(st, i),
                                         outMeta->getLength(st, i), outMeta->getScale(st, i),
                                         outMeta->getCharSet(st, i));
        if (!mapped)
            fail("Column '" + name + "' is of type " + fbtypes::SqlTypeName(type) + ", which cannot be read");
        packet.AddField(mapped->Desc);
        // Pushed in step with AddField: RowDecoder uses one index for both the column description
        // and the packet's column.
        columns.push_back(OutColumn{mapped->Decode, outMeta->getOffset(st, i), outMeta->getNullOffset(st, i),
                                    outMeta->getLength(st, i)});
    }
    return columns;
}

// ----- row decoder

// Reads each fetched row from the output message straight into the packet's columns.
class RowDecoder {
public:
    RowDecoder(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, std::vector<OutColumn> columns,
               TDataPacket& packet)
        : FSt(st), FAtt(att), FTra(tra), FColumns(std::move(columns)), FPacket(packet) {
        // Fills the targets from FColumns, as the parameter has been moved from by now. The column
        // pointers are taken once and used for each row, also after a batch was taken, so the
        // packet's columns must stay in place while the decoder lives.
        FTargets.reserve(FColumns.size());
        for (size_t i = 0; i < FColumns.size(); ++i)
            FTargets.push_back(&packet.Column(static_cast<int>(i)));
    }

    // Returns the bytes of the row's values: a null counts one, a fixed value 4, a CHAR its
    // width, a VARCHAR and a BLOB their length.
    size_t Take(const unsigned char* row) {
        // An INTEGER, a CHAR of 10 bytes, the VARCHAR 'abc' and a null give 4 + 10 + 7 + 1 = 22: a
        // VARCHAR or BLOB adds its length to the base of 4.
        size_t rowBytes = 0;
        for (size_t i = 0; i < FColumns.size(); ++i) {
            const OutColumn& c = FColumns[i];
            TColumn& col = *FTargets[i];
            if (load<int16_t>(row + c.NullOffset) != 0 || c.Decode == TDecode::Null) {
                col.AppendNull();
                ++rowBytes;
            } else {
                rowBytes += (c.Decode == TDecode::Text ? c.Length : 4) + append(col, c, row + c.Offset);
            }
        }
        // Comes after each column has received one entry, null or value, so the columns stay
        // equally long.
        FPacket.CommitRow();
        return rowBytes;
    }

private:
    // Appends the value; returns the length of a VARCHAR or BLOB value, else 0.
    size_t append(TColumn& col, const OutColumn& c, const unsigned char* v) {
        switch (c.Decode) {
        case TDecode::Short:
            col.AppendInt32(load<int16_t>(v));
            break;
        case TDecode::Boolean:
            col.AppendInt32(load<FB_BOOLEAN>(v) != 0);
            break;
        case TDecode::Long:
            col.AppendInt32(load<int32_t>(v));
            break;
        // Scaled numbers are stored as the raw integer, so 12.34 in a column with two decimals is
        // appended as 1234. The scale is not applied here.
        case TDecode::Int64:
        case TDecode::ScaledInt64:
            col.AppendInt64(load<int64_t>(v));
            break;
        case TDecode::ScaledShort:
            col.AppendInt64(load<int16_t>(v));
            break;
        case TDecode::ScaledLong:
            col.AppendInt64(load<int32_t>(v));
            break;
        case TDecode::Float:
            col.AppendFloat64(load<float>(v));
            break;
        case TDecode::Double:
            col.AppendFloat64(load<double>(v));
            break;
        case TDecode::Date:
            col.AppendInt32(fbtypes::IscDateToDays(load<ISC_DATE>(v)));
            break;
        case TDecode::Time:
            col.AppendInt32(fbtypes::IscTimeToMs(load<ISC_TIME>(v)));
            break;
        case TDecode::Timestamp:
            col.AppendFloat64(fbtypes::IscTimestampToDateTime(load<ISC_TIMESTAMP>(v)));
            break;
        // Takes the full declared width, including the blanks that pad a CHAR.
        case TDecode::Text:
            col.AppendText(std::string_view(reinterpret_cast<const char*>(v), c.Length));
            break;
        case TDecode::Varying: {
            uint16_t n = load<uint16_t>(v);
            // Keeps the view inside the field even if the length in the message exceeds the
            // declared width.
            if (n > c.Length) n = static_cast<uint16_t>(c.Length);
            col.AppendText(std::string_view(reinterpret_cast<const char*>(v) + 2, n));
            return n;
        }
        case TDecode::Blob:
            readBlob(FSt, FAtt, FTra, load<ISC_QUAD>(v), FBlobText);
            col.AppendText(FBlobText);
            return FBlobText.size();
        // Take appends the null for such a column itself and does not come here.
        case TDecode::Null:
            break;
        }
        return 0;
    }

    ThrowStatusWrapper* FSt;
    IAttachment* FAtt;
    ITransaction* FTra;
    std::vector<OutColumn> FColumns;
    TDataPacket& FPacket;
    std::vector<TColumn*> FTargets;
    // Reused from blob to blob so its memory is kept; readBlob clears it first.
    std::string FBlobText;
};

} // namespace

void TIBDirectDataSet::error(const AnsiString& text) const {
    throw EIBError(ErrorPrefix() + text);
}

void TIBDirectDataSet::Open() {
    Close();
    if (!Database) error("Database not assigned");
    if (!Transaction) error("Transaction not assigned");
    if (Transaction->DefaultDatabase() != Database)
        error("Transaction '" + Transaction->Name + "' does not belong to database '" + Database->Name + "'");
    if (!Database->HandleOpen()) Database->SetConnected(true);
    if (!Database->HandleOpen()) error("Database not connected");
    if (!Transaction->InTransaction()) Transaction->StartTransaction();
    const TFail fail{ErrorPrefix()};
    const std::vector<TParamMarker> markers = ScanParamMarkers(SQL);
    const std::string text = positionalText(SQL, markers);

    std::shared_ptr<TDataPacket> packet;
    // Whether the statement may run again on a new connection when the first one turns out to be
    // lost: a select that is the first statement of its transaction, before any of its rows were
    // handed on. A statement that may change data never runs twice.
    bool mayRepeat = !Transaction->RanStatement();
    auto run = [&] {
        // The embedded engine runs the statement on the thread that runs this and writes a float
        // cast to text with printf: in the C form there, whatever locale the host set.
        const TCNumericLocale cNumbers;
        IAttachment* att = Database->Attachment();
        ITransaction* tra = Transaction->Handle();
        Transaction->NoteStatement();
        packet = std::make_shared<TDataPacket>();
        const auto watch = Database->WatchExchange();
        fbclient::Status status;
        ThrowStatusWrapper* st = status.get();
        fbclient::TStatement stmt(st, att, tra, text, Database->StatementDialect());
        const unsigned type = stmt.Type(st);
        if (type != isc_info_sql_stmt_select) mayRepeat = false;
        if (OnPrepared) OnPrepared(type);
        InputMessage in = bindInput(st, att, tra, stmt.get(), markers, Params, fail);

        const fbclient::TRowMessage out = fbclient::TRowMessage::Output(st, stmt.get());
        const bool hasCursor = stmt.HasCursor(st);
        if (!hasCursor && out.Count() == 0)
            error("The statement returns no rows; only statements that return rows can be read");
        std::vector<OutColumn> columns = describeColumns(st, out.Meta(), *packet, fail);
        bool batched = false;
        if (OnColumns) {
            std::vector<size_t> maxValueBytes;
            maxValueBytes.reserve(columns.size());
            for (const OutColumn& c : columns)
                maxValueBytes.push_back(c.Decode == TDecode::Null                                   ? 0
                                        : c.Decode == TDecode::Text || c.Decode == TDecode::Varying ? c.Length
                                        : c.Decode == TDecode::Blob                                 ? SIZE_MAX
                                                                                                    : 8);
            batched = OnColumns(*packet, maxValueBytes) && OnBatch;
        }
        RowDecoder decoder(st, att, tra, std::move(columns), *packet);
        size_t batchBytes = 0;
        auto took = [&](size_t rowBytes) {
            Database->ExchangeProgress();
            if (OnRow) OnRow(rowBytes);
            if (!batched) return;
            batchBytes += rowBytes;
            if (batchBytes < BatchBytes) return;
            batchBytes = 0;
            mayRepeat = false;
            OnBatch(packet->TakeRows());
        };

        std::vector<unsigned char> rows;
        if (hasCursor) {
            fbclient::TCursor cursor(st, stmt.get(), tra, in.Meta.get(), in.Buffer.data(), out);
            const size_t batchRows =
                std::clamp<size_t>(kFetchBatchBytes / std::max(1u, out.Length()), 1, 256);
            while (const size_t n = cursor.Fetch(st, rows, batchRows))
                for (size_t r = 0; r < n; ++r)
                    took(decoder.Take(rows.data() + r * out.Length()));
            cursor.Close(st);
        } else {
            rows.resize(out.Length());
            stmt->execute(st, tra, in.Meta.get(), in.Buffer.data(), out.Meta(), rows.data());
            took(decoder.Take(rows.data()));
        }
        if (batched && packet->RowCount() > 0) {
            mayRepeat = false;
            OnBatch(packet->TakeRows());
        }
        stmt.End(st);
    };
    try {
        try {
            Database->Exchange(run);
        } catch (const FbException& e) {
            // The connection was lost since its last use: connected again once, quietly, and the
            // read runs in a new transaction.
            if (!mayRepeat || !Database->ReconnectAfterLoss(e.getStatus())) throw;
            Transaction->StartTransaction();
            Database->Exchange(run);
        }
    } catch (const FbException& e) {
        AnsiString message = Database->FailureText(e.getStatus());
        Database->ForgetLostConnection(e.getStatus());
        error(message);
    }
    packet->ShrinkToFit();
    FPacket = std::move(packet);
}
