#include "platform/firebird/IBDirectDataSet.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/dataset/ParamMarkers.h"
#include "platform/firebird/FbClient.h"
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
    unsigned Offset;
    unsigned NullOffset;
    unsigned Length;
};

// How one input value travels in the message this side describes.
enum class InKind : uint8_t { Null, Int64, Double, Date, Time, Timestamp, Boolean, Text, Blob };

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
    blob->close(st);
    blob.release(); // close released it
}

ISC_QUAD writeBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, const std::string& bytes) {
    ISC_QUAD id{};
    Ref<IBlob> blob(att->createBlob(st, tra, &id, 0, nullptr));
    for (size_t pos = 0; pos < bytes.size(); pos += kBlobSegment) {
        size_t n = std::min<size_t>(kBlobSegment, bytes.size() - pos);
        blob->putSegment(st, static_cast<unsigned>(n), bytes.data() + pos);
    }
    blob->close(st);
    blob.release();
    return id;
}

// Distinct field names: a repeated column name gets _1, _2, ... as the packet needs one per field.
AnsiString uniqueName(const TDataPacket& packet, AnsiString name) {
    if (packet.FindField(name) < 0) return name;
    for (int n = 1;; ++n) {
        AnsiString candidate = name + "_" + IntToStr(n);
        if (packet.FindField(candidate) < 0) return candidate;
    }
}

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

    IAttachment* att = Database->Attachment();
    ITransaction* tra = Transaction->Handle();

    // The statement as the client library takes it: every marker becomes a positional '?'.
    std::vector<TParamMarker> markers = ScanParamMarkers(SQL);
    std::string text;
    text.reserve(SQL.size());
    size_t pos = 0;
    for (const auto& m : markers) {
        text.append(SQL, pos, m.Position - pos);
        text += '?';
        pos = m.Position + m.Length;
    }
    text.append(SQL, pos, AnsiString::npos);

    auto packet = std::make_shared<TDataPacket>();
    try {
        fbclient::Status status;
        ThrowStatusWrapper* st = status.get();
        Ref<IStatement> stmt(att->prepare(st, tra, static_cast<unsigned>(text.size()), text.c_str(),
                                          static_cast<unsigned>(Database->SQLDialect),
                                          IStatement::PREPARE_PREFETCH_METADATA));

        // ----- input: each marker takes the value of the first parameter of its name
        Ref<IMessageMetadata> stmtIn(stmt->getInputMetadata(st));
        unsigned inCount = stmtIn->getCount(st);
        if (inCount != markers.size())
            error("The statement has " + IntToStr(inCount) + " parameter(s) but " + IntToStr(markers.size()) +
                  " named marker(s); write every parameter as :name");
        std::vector<InValue> values(inCount);
        Ref<IMetadataBuilder> builder(stmtIn->getBuilder(st));
        for (unsigned i = 0; i < inCount; ++i) {
            const TParam* p = Params.FindParam(markers[i].Name);
            if (!p) error(FormatMessage("Parametro '%s' n\xE3o encontrado", markers[i].Name));
            const TVariant& v = p->Value();
            unsigned target = stmtIn->getType(st, i);
            InValue& iv = values[i];
            switch (v.VarType()) {
            case TVarType::Empty:
            case TVarType::Null:
                iv.Kind = InKind::Null;
                break;
            case TVarType::Boolean:
                iv.Kind = target == SQL_BOOLEAN ? InKind::Boolean : InKind::Int64;
                iv.Int = v.RawInt() != 0;
                break;
            case TVarType::SmallInt:
            case TVarType::ShortInt:
            case TVarType::Byte:
            case TVarType::Word:
            case TVarType::Integer:
            case TVarType::LongWord:
            case TVarType::Int64:
                iv.Kind = target == SQL_BOOLEAN ? InKind::Boolean : InKind::Int64;
                iv.Int = v.AsInt64();
                if (iv.Kind == InKind::Boolean) iv.Int = iv.Int != 0;
                break;
            case TVarType::Currency:
                iv.Kind = InKind::Int64; // scale -4, below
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
                if (!std::isfinite(iv.Float) || std::fabs(iv.Float) > 3.0e6)
                    error("Parameter '" + p->Name + "' holds no valid date");
                if (p->DataType == ftDate || (p->DataType != ftTime && target == SQL_TYPE_DATE))
                    iv.Kind = InKind::Date;
                else if (p->DataType == ftTime || target == SQL_TYPE_TIME)
                    iv.Kind = InKind::Time;
                else
                    iv.Kind = InKind::Timestamp;
                break;
            case TVarType::String:
            case TVarType::FMTBcd:
            case TVarType::Bytes:
                iv.Kind = target == SQL_BLOB ? InKind::Blob : InKind::Text;
                iv.Bytes = v.RawText();
                if (iv.Kind == InKind::Text && iv.Bytes.size() > kMaxVarying)
                    error("The value of parameter '" + p->Name + "' is too long (" +
                          IntToStr(iv.Bytes.size()) + " bytes)");
                break;
            }
            switch (iv.Kind) {
            case InKind::Null:
            case InKind::Blob:
                break; // the statement's own description
            case InKind::Int64:
                builder->setType(st, i, SQL_INT64);
                builder->setLength(st, i, sizeof(ISC_INT64));
                builder->setScale(st, i, v.VarType() == TVarType::Currency ? -4 : 0);
                break;
            case InKind::Double:
                builder->setType(st, i, SQL_DOUBLE);
                builder->setLength(st, i, sizeof(double));
                builder->setScale(st, i, 0);
                break;
            case InKind::Date:
                builder->setType(st, i, SQL_TYPE_DATE);
                builder->setLength(st, i, sizeof(ISC_DATE));
                builder->setScale(st, i, 0);
                break;
            case InKind::Time:
                builder->setType(st, i, SQL_TYPE_TIME);
                builder->setLength(st, i, sizeof(ISC_TIME));
                builder->setScale(st, i, 0);
                break;
            case InKind::Timestamp:
                builder->setType(st, i, SQL_TIMESTAMP);
                builder->setLength(st, i, sizeof(ISC_TIMESTAMP));
                builder->setScale(st, i, 0);
                break;
            case InKind::Boolean:
                builder->setType(st, i, SQL_BOOLEAN);
                builder->setLength(st, i, sizeof(FB_BOOLEAN));
                builder->setScale(st, i, 0);
                break;
            case InKind::Text: {
                unsigned charSet = v.VarType() == TVarType::Bytes ? kCharSetOctets
                                   : isTextType(target)           ? stmtIn->getCharSet(st, i)
                                                                  : kCharSetWin1252;
                builder->setType(st, i, SQL_VARYING);
                builder->setLength(st, i, static_cast<unsigned>(iv.Bytes.size()));
                builder->setCharSet(st, i, charSet);
                builder->setScale(st, i, 0);
                break;
            }
            }
        }
        Ref<IMessageMetadata> inMeta(builder->getMetadata(st));
        std::vector<unsigned char> inBuffer(inMeta->getMessageLength(st));
        for (unsigned i = 0; i < inCount; ++i) {
            const InValue& iv = values[i];
            unsigned char* field = inBuffer.data() + inMeta->getOffset(st, i);
            store<int16_t>(inBuffer.data() + inMeta->getNullOffset(st, i), iv.Kind == InKind::Null ? -1 : 0);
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
                if (!iv.Bytes.empty()) std::memcpy(field + 2, iv.Bytes.data(), iv.Bytes.size());
                break;
            case InKind::Blob:
                store<ISC_QUAD>(field, writeBlob(st, att, tra, iv.Bytes));
                break;
            }
        }

        // ----- output: one field per column, read straight from the message buffer
        Ref<IMessageMetadata> outMeta(stmt->getOutputMetadata(st));
        unsigned outCount = outMeta->getCount(st);
        bool hasCursor = (stmt->getFlags(st) & IStatement::FLAG_HAS_CURSOR) != 0;
        if (!hasCursor && outCount == 0)
            error("The statement returns no rows; only statements that return rows can be read");
        std::vector<OutColumn> columns;
        columns.reserve(outCount);
        for (unsigned i = 0; i < outCount; ++i) {
            AnsiString name = outMeta->getAlias(st, i);
            if (name.empty()) name = outMeta->getField(st, i);
            if (name.empty()) name = "F_" + IntToStr(i + 1);
            unsigned type = outMeta->getType(st, i);
            auto mapped = fbtypes::MapColumn(uniqueName(*packet, name), type, outMeta->getSubType(st, i),
                                             outMeta->getLength(st, i), outMeta->getScale(st, i),
                                             outMeta->getCharSet(st, i));
            if (!mapped)
                error("Column '" + name + "' is of type " + fbtypes::SqlTypeName(type) +
                      ", which cannot be read");
            packet->AddField(mapped->Desc);
            columns.push_back(OutColumn{mapped->Decode, outMeta->getOffset(st, i),
                                        outMeta->getNullOffset(st, i), outMeta->getLength(st, i)});
        }
        std::vector<TColumn*> target(outCount);
        for (unsigned i = 0; i < outCount; ++i)
            target[i] = &packet->Column(static_cast<int>(i));
        std::vector<unsigned char> row(outMeta->getMessageLength(st));
        std::string blobText;

        auto takeRow = [&]() {
            const unsigned char* buf = row.data();
            size_t rowBytes = 0;
            for (unsigned i = 0; i < outCount; ++i) {
                const OutColumn& c = columns[i];
                TColumn& col = *target[i];
                if (load<int16_t>(buf + c.NullOffset) != 0 || c.Decode == TDecode::Null) {
                    col.AppendNull();
                    ++rowBytes;
                    continue;
                }
                // A fixed value counts 4 bytes, a CHAR its width; VARCHAR and BLOB add their length below.
                rowBytes += c.Decode == TDecode::Text ? c.Length : 4;
                const unsigned char* v = buf + c.Offset;
                switch (c.Decode) {
                case TDecode::Short:
                case TDecode::Boolean:
                    if (c.Decode == TDecode::Boolean)
                        col.AppendInt32(load<FB_BOOLEAN>(v) != 0);
                    else
                        col.AppendInt32(load<int16_t>(v));
                    break;
                case TDecode::Long:
                    col.AppendInt32(load<int32_t>(v));
                    break;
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
                case TDecode::Text:
                    col.AppendText(std::string_view(reinterpret_cast<const char*>(v), c.Length));
                    break;
                case TDecode::Varying: {
                    uint16_t n = load<uint16_t>(v);
                    if (n > c.Length) n = static_cast<uint16_t>(c.Length);
                    rowBytes += n;
                    col.AppendText(std::string_view(reinterpret_cast<const char*>(v) + 2, n));
                    break;
                }
                case TDecode::Blob:
                    readBlob(st, att, tra, load<ISC_QUAD>(v), blobText);
                    col.AppendText(blobText);
                    rowBytes += blobText.size();
                    break;
                case TDecode::Null:
                    break;
                }
            }
            packet->CommitRow();
            if (OnRow) OnRow(rowBytes);
        };

        if (hasCursor) {
            Ref<IResultSet> cursor(
                stmt->openCursor(st, tra, inMeta.get(), inBuffer.data(), outMeta.get(), 0));
            while (cursor->fetchNext(st, row.data()) == IStatus::RESULT_OK)
                takeRow();
            cursor->close(st);
            cursor.release(); // close released it
        } else {
            stmt->execute(st, tra, inMeta.get(), inBuffer.data(), outMeta.get(), row.data());
            takeRow();
        }
        stmt->free(st);
        stmt.release(); // free released it
    } catch (const FbException& e) {
        AnsiString text = fbclient::StatusText(e.getStatus());
        Database->ForgetLostConnection(e.getStatus());
        error(text);
    }
    packet->ShrinkToFit();
    FPacket = std::move(packet);
}
