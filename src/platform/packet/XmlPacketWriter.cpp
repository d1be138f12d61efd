// EncodeXmlPacket: the XML form of a data packet. The declaration <?xml version="1.0"
// standalone="yes"?> without encoding (text in Windows-1252) and two spaces, then DATAPACKET
// Version="2.0" holding METADATA (FIELDS with one FIELD per column, then PARAMS) and ROWDATA with
// one ROW per row, each value an attribute named by its field; no white space between elements,
// NULL as an absent attribute.
#include <algorithm>
#include <array>
#include <exception>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/SysUtils.h"
#include "platform/packet/DataPacketCodec.h"
#include "platform/packet/PacketFieldTypes.h"
#include "platform/packet/PacketParams.h"
#include "platform/packet/PacketPieces.h"
#include "platform/packet/PacketValueText.h"

using namespace packet;

namespace {

// Ends the encoding with an EDatabaseError under a common prefix. Callers rely on it not
// returning: after a failed check they go straight on to use the value they tested.
[[noreturn]] void cannotWrite(const AnsiString& what) {
    throw EDatabaseError("N\xE3o foi poss\xEDvel gravar o pacote de dados: " + what);
}

// The escape of each byte inside an attribute value, or null when it stands as it is.
struct TEscapes {
    std::array<const char*, 256> Text{};
    std::array<const char*, 256> Wide{}; // string.uni: non-ASCII as character references too
    std::array<std::string, 256> Storage;
    TEscapes() {
        // Control bytes become three-digit references, a line feed being &#010;. Written raw, a
        // tab or line break would come back as a blank from a reader that normalises attribute
        // values, as TXmlScanner::Value does.
        for (int c = 0; c < 32; ++c) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "&#%03d;", c);
            Storage[size_t(c)] = buf;
        }
        Storage['<'] = "&lt;";
        Storage['>'] = "&gt;";
        Storage['&'] = "&amp;";
        Storage['"'] = "&quot;";
        Storage['\''] = "&apos;";
        Storage['\\'] = "&#092;";
        // Text and Wide point into the strings of Storage, so the object has to stay where it was
        // built: a copy would still point into the old one. Only bytes below 128 have an escape at
        // this step, which leaves the rest null in Text and written raw.
        for (int c = 0; c < 256; ++c)
            if (!Storage[size_t(c)].empty()) Text[size_t(c)] = Storage[size_t(c)].c_str();
        Wide = Text;
        // Runs after Wide was copied from Text, so only Wide gets these entries: byte 0xE9 turns
        // into &#233; there and stays a single byte under Text.
        for (int c = 128; c < 256; ++c) {
            Storage[size_t(c)] =
                "&#" + std::to_string(cp1252::toCodePoint(static_cast<unsigned char>(c))) + ";";
            Wide[size_t(c)] = Storage[size_t(c)].c_str();
        }
    }
};
// Built on the first call. C++ lets one thread initialise a local static while others wait, which
// matters because rows may be written by several threads at once.
const TEscapes& escapes() {
    static const TEscapes e;
    return e;
}

// Copies unescaped stretches whole rather than byte by byte; run marks where the pending stretch
// starts. For a<b the stop at index 1 appends a, then the escape, and sets run to 2; the final
// append adds b.
void appendEscaped(std::string& out, std::string_view v, const std::array<const char*, 256>& table) {
    size_t run = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        const char* e = table[static_cast<unsigned char>(v[i])];
        if (!e) continue;
        out.append(v.data() + run, i - run);
        out.append(e);
        run = i + 1;
    }
    out.append(v.data() + run, v.size() - run);
}

// Only the value is escaped. The name goes out as it stands, so it must already be a valid
// attribute name.
void attr(std::string& out, std::string_view name, std::string_view value) {
    out.push_back(' ');
    out.append(name);
    out.append("=\"");
    appendEscaped(out, value, escapes().Text);
    out.push_back('"');
}

// Judges Windows-1252 bytes: from 0xC0 up they are accented letters, except 0xD7 and 0xF7, the
// multiplication and division signs.
bool isNameStart(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool isNameChar(unsigned char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}
bool isCleanName(std::string_view s) {
    if (s.empty() || !isNameStart(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return isNameChar(static_cast<unsigned char>(c)); });
}

// The attribute name of each field: its own name where that can stand in an attribute name,
// else a cleaned, unique one (the real name then goes in fieldname).
std::vector<AnsiString> attributeNames(const TDataPacket& packet) {
    const size_t nf = packet.Fields.size();
    std::vector<AnsiString> names(nf);
    // Holds upper-cased names, so two that differ only in ASCII case count as the same. ROWSTATE
    // is reserved from the start, which also keeps a cleaned name from turning into it.
    std::unordered_set<AnsiString> taken{"ROWSTATE"};
    std::vector<bool> clean(nf);
    // Names usable as they are get claimed first, for all fields, so that a cleaned name cannot
    // take one that belongs to a later field.
    for (size_t i = 0; i < nf; ++i) {
        const AnsiString& n = packet.Fields[i].Name;
        // The insert comes last, so a rejected name claims nothing. A repeated name fails the
        // insert and is treated as unclean: the second of two fields called Nome ends up as
        // Nome_2.
        clean[i] = isCleanName(n) && !SameText(n, "RowState") && taken.insert(UpperCaseAscii(n)).second;
        if (clean[i]) names[i] = n;
    }
    for (size_t i = 0; i < nf; ++i) {
        if (clean[i]) continue;
        AnsiString base;
        for (char c : packet.Fields[i].Name)
            base.push_back(isNameChar(static_cast<unsigned char>(c)) ? c : '_');
        // Covers an empty name, which becomes a lone underscore, and one such as 1a, whose
        // characters are allowed but not in first place.
        if (base.empty() || !isNameStart(static_cast<unsigned char>(base[0]))) base.insert(0, "_");
        AnsiString candidate = base;
        // Counts up from 2 until the insert succeeds. With fields Valor Total and Valor_Total, the
        // second keeps its name in the first pass, so the first becomes Valor_Total_2.
        for (int k = 2; !taken.insert(UpperCaseAscii(candidate)).second; ++k)
            candidate = base + "_" + std::to_string(k);
        names[i] = candidate;
    }
    return names;
}

// Extra parameters as attributes, where their names can stand as such and their values as text.
void extraParams(std::string& out, const std::vector<TPacketParam>& params, bool field) {
    for (const TPacketParam& p : params) {
        // Description parameters of a field and change log parameters of the packet are left out
        // here. So are, silently, those with an unusable name or without a text form.
        if ((field && IsDescriptionParam(p.Name)) || (!field && IsChangeLogParam(p.Name))) continue;
        if (!isCleanName(p.Name)) continue;
        if (auto text = ParamText(p)) attr(out, p.Name, *text);
    }
}

// The ROW elements of rows [begin, end). widths: per field, the most bytes a text value may take
// (0: no bound).
void appendRows(std::string& out, const TDataPacket& packet, const std::vector<AnsiString>& names,
                const std::vector<size_t>& widths, uint32_t begin, uint32_t end, uint64_t firstRow) {
    const int nf = packet.FieldCount();
    const TEscapes& esc = escapes();
    for (uint32_t r = begin; r < end; ++r) {
        out.append("<ROW");
        for (int k = 0; k < nf; ++k) {
            const TColumn& c = packet.Column(k);
            if (c.IsNull(r)) continue;
            const TFieldDesc& d = packet.Fields[size_t(k)];
            out.push_back(' ');
            out.append(names[size_t(k)]);
            out.append("=\"");
            // Reports the row counted from 1 over the whole output: firstRow is added to the index
            // within this packet, so index 0 with firstRow 500 is reported as 501.
            auto bad = [&](const AnsiString& why) {
                cannotWrite(why + " no campo " + d.Name + " do registro " +
                            IntToStr(int64_t(firstRow + r) + 1));
            };
            // The width test comes first because only columns with a bound are known to hold text.
            // The bound can be exceeded when the rows come from another packet than the one the
            // widths were measured on.
            if (widths[size_t(k)] != 0 && c.Text(r).size() > widths[size_t(k)])
                bad("valor mais longo que a largura do campo");
            switch (d.DataType) {
            case ftBoolean:
                out.append(c.Int32(r) ? "TRUE" : "FALSE");
                break;
            case ftDate:
                if (!AppendDate(out, c.Int32(r))) bad("data fora do intervalo");
                break;
            case ftTime:
                // Valid times run from 0 up to, but not including, kMsPerDay. The range is tested
                // here because the result of AppendTime is not looked at.
                if (c.Int32(r) < 0 || c.Int32(r) >= kMsPerDay) bad("hora fora do intervalo");
                AppendTime(out, c.Int32(r));
                break;
            case ftDateTime:
            case ftTimeStamp:
                if (!AppendDateTime(out, c.Float64(r))) bad("data e hora fora do intervalo");
                break;
            case ftBCD:
            case ftFMTBcd:
                AppendFixed(out, c.Int64(r), d.Scale);
                break;
            case ftWideString:
                appendEscaped(out, c.Text(r), esc.Wide);
                break;
            default:
                switch (c.Storage()) {
                case TStorage::Int32:
                    AppendInt(out, c.Int32(r));
                    break;
                case TStorage::Int64:
                    AppendInt(out, c.Int64(r));
                    break;
                case TStorage::Float64:
                    AppendDouble(out, c.Float64(r));
                    break;
                case TStorage::Text:
                    // The declared type name is bin.hex, yet the bytes are written through
                    // AppendBase64. Text blobs share that type name and go out as escaped text
                    // instead.
                    if (XmlFieldTypeOf(d.DataType) == "bin.hex" && !IsTextBlob(d.DataType))
                        AppendBase64(out, c.Text(r));
                    else
                        appendEscaped(out, c.Text(r), esc.Text);
                    break;
                }
            }
            out.push_back('"');
        }
        out.append("/>");
    }
}

} // namespace

namespace packet {

// Writes everything before the first row. It needs the packet's rows as well as its fields, since
// the declared text widths depend on the longest value.
TXmlPacketPieces::TXmlPacketPieces(const TDataPacket& packet)
    : FNames(attributeNames(packet)), FWidths(packet.Fields.size(), 0) {
    const int nf = packet.FieldCount();
    const std::vector<AnsiString>& names = FNames;
    std::string& out = FHead;
    out = "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (int i = 0; i < nf; ++i) {
        const TFieldDesc& d = packet.Fields[size_t(i)];
        const TColumn& c = packet.Column(i);
        const std::string_view type = XmlFieldTypeOf(d.DataType);
        if (type.empty())
            cannotWrite("o campo " + d.Name + " \xE9 do tipo " + FieldTypeName(d.DataType) +
                        ", que um pacote n\xE3o transporta");
        out.append("<FIELD");
        attr(out, "attrname", names[size_t(i)]);
        if (names[size_t(i)] != d.Name) attr(out, "fieldname", d.Name);
        attr(out, "fieldtype", type);
        if (d.Attributes & faReadOnly) attr(out, "readonly", "true");
        if (d.Attributes & faRequired) attr(out, "required", "true");
        if (d.Attributes & faHidden) attr(out, "hidden", "true");
        if (d.Attributes & faLink) attr(out, "linkfield", "true");
        const std::string_view sub = SubTypeOf(d.DataType);
        if (!sub.empty()) attr(out, "SUBTYPE", sub);
        std::string n;
        if (d.DataType == ftBCD || d.DataType == ftFMTBcd) {
            if (d.Scale < 0 || d.Scale > 18)
                cannotWrite("o campo " + d.Name + " tem " + IntToStr(d.Scale) +
                            " casas decimais (de 0 a 18)");
            // Without a positive precision the field is declared with 18 digits, the same limit
            // that applies to the scale.
            AppendInt(n, d.Precision > 0 ? d.Precision : 18);
            attr(out, "WIDTH", n);
            n.clear();
            AppendInt(n, d.Scale);
            attr(out, "DECIMALS", n);
        } else if (d.DataType == ftString || d.DataType == ftFixedChar || d.DataType == ftGuid ||
                   d.DataType == ftWideString || d.DataType == ftBytes || d.DataType == ftVarBytes) {
            // A negative size counts as 0. ftBytes keeps its declared size and gets no bound in
            // FWidths.
            size_t width = static_cast<size_t>(std::max(d.Size, 0));
            if (d.DataType != ftBytes) {
                size_t longest = 0;
                for (uint32_t r = 0; r < c.Count(); ++r)
                    if (!c.IsNull(r)) longest = std::max(longest, c.Text(r).size());
                // The declared width grows to fit the data and is at least 1: size 10 with a
                // longest value of 14 bytes gives 14, and size 0 without values gives 1.
                // AppendRows then enforces the same figure.
                width = std::max<size_t>({width, longest, 1});
                FWidths[size_t(i)] = width;
            }
            AppendInt(n, static_cast<int64_t>(width));
            attr(out, "WIDTH", n);
        }
        extraParams(out, d.Params, true);
        out.append("/>");
    }
    out.append("</FIELDS><PARAMS");
    extraParams(out, packet.Params, false);
    // ROWDATA is left open for the rows; the caller appends Tail() after the last one.
    out.append("/></METADATA><ROWDATA>");
}

// Reads the names and widths without changing them, so several threads may call it, each with its
// own out. The fields of rows must match, in number and order, those given to the constructor.
void TXmlPacketPieces::AppendRows(std::string& out, const TDataPacket& rows, uint32_t begin, uint32_t end,
                                  uint64_t firstRow) const {
    appendRows(out, rows, FNames, FWidths, begin, end, firstRow);
}

} // namespace packet

std::string EncodeXmlPacket(const TDataPacket& packet, unsigned threads) {
    const TXmlPacketPieces pieces(packet);
    std::string out = pieces.Head();
    const uint32_t rows = packet.RowCount();
    // Rows are independent of one another: a large packet is written in ranges at once.
    constexpr uint32_t kMinRowsPerThread = 25000;
    // Takes a thread per full 25000 rows, up to the number asked for: 60000 rows with 8 threads
    // give 2. Zero threads or few rows give 1, and the work is done in the calling thread.
    const uint32_t count = std::max(1u, std::min(threads, rows / kMinRowsPerThread));
    if (count == 1) {
        pieces.AppendRows(out, packet, 0, rows);
    } else {
        std::vector<std::string> parts(count);
        std::vector<std::exception_ptr> errors(count);
        std::vector<std::thread> workers;
        // Rounded up so that the ranges cover every row: 100001 rows over 4 threads give steps of
        // 25001, and the last range is cut off at the row count.
        const uint32_t step = (rows + count - 1) / count;
        for (uint32_t i = 0; i < count; ++i)
            workers.emplace_back([&, i] {
                try {
                    pieces.AppendRows(parts[i], packet, i * step, std::min(rows, (i + 1) * step));
                } catch (...) {
                    // An exception leaving a thread function would end the process, so it is kept
                    // and thrown again after the joins. If several ranges fail, the earliest one
                    // is reported.
                    errors[i] = std::current_exception();
                }
            });
        for (auto& w : workers)
            w.join();
        for (const auto& e : errors)
            if (e) std::rethrow_exception(e);
        size_t total = out.size();
        for (const auto& part : parts)
            total += part.size();
        out.reserve(total + 32);
        for (const auto& part : parts)
            out += part;
    }
    out.append(TXmlPacketPieces::Tail());
    return out;
}
