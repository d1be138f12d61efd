/*
 * Reads XML tag by tag from a window of bytes, without building a tree, and turns attribute values
 * into Windows-1252. NextTag moves to the next start or end tag, NextAttribute then walks the
 * attributes of a start tag, and Value decodes one when asked. The stack of open element names
 * ties these together and checks the nesting. When a window that is not the last runs out, Fail
 * throws TNeedMore; Mark, Reset, Dropping and Rebase let the caller go back to an earlier point
 * and go on with more bytes.
 */
#include "platform/packet/XmlScanner.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/SysUtils.h"
#include "platform/packet/PacketError.h"

namespace packet {

namespace {

// Character classes of the bytes the scanner stops at.
enum : uint8_t {
    kSpace = 1,   // blank, tab, CR, LF
    kNameEnd = 2, // a byte that ends a name
    kDquote = 4,
    kSquote = 8,
    kLess = 16,
    kDecode = 32, // a byte that makes a value need decoding: & tab CR LF
    kHigh = 64,   // a byte above 127 (UTF-8 sequences)
};

// Computed at compile time. A byte may carry several classes, so one lookup and a mask test them
// all: a tab is white space, ends a name and calls for decoding.
constexpr std::array<uint8_t, 256> makeClasses() {
    std::array<uint8_t, 256> t{};
    for (unsigned char c : {' ', '\t', '\r', '\n'})
        t[c] |= kSpace | kNameEnd;
    for (unsigned char c : {'=', '/', '>', '<', '"', '\'', '?', '&', ';'})
        t[c] |= kNameEnd;
    t['"'] |= kDquote;
    t['\''] |= kSquote;
    t['<'] |= kLess;
    for (unsigned char c : {'&', '\t', '\r', '\n'})
        t[c] |= kDecode;
    for (int c = 128; c < 256; ++c)
        t[static_cast<size_t>(c)] |= kHigh;
    return t;
}
constexpr std::array<uint8_t, 256> kClass = makeClasses();

// The cast matters where char is signed: a byte above 127 would otherwise give a negative index.
inline uint8_t cls(char c) {
    return kClass[static_cast<unsigned char>(c)];
}

// Deeper than any packet goes; bounds the memory of hostile nesting.
constexpr size_t kMaxDepth = 256;

// Also false when fewer bytes are left than s has. In NextTag a comment opener cut off at the
// window's end thus falls through to Fail, which asks for more.
bool startsWith(const char* p, const char* end, std::string_view s) {
    return static_cast<size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// One UTF-8 sequence at p (p < e, *p >= 0x80): its code point, or -1 when it is malformed.
long decodeUtf8(const char*& p, const char* e) {
    unsigned char c = static_cast<unsigned char>(*p);
    int n;
    long cp;
    // C0 and C1 are not accepted as lead bytes because they could only start overlong forms; those
    // above F4 would pass 0x10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3;
        cp = c & 0x07;
    } else {
        return -1;
    }
    if (e - p <= n) return -1;
    for (int i = 1; i <= n; ++i) {
        unsigned char k = static_cast<unsigned char>(p[i]);
        if ((k & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (k & 0x3F);
    }
    static const long kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects code points written with more bytes than they need, such as E0 80 80 for 0, as well
    // as surrogates and values past the Unicode range.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    p += n + 1;
    return cp;
}

} // namespace

TXmlScanner::TXmlScanner(std::string_view doc, bool final)
    : FBegin(doc.data()), FPos(doc.data()), FEnd(doc.data() + doc.size()), FFinal(final) {
    if (startsWith(FPos, FEnd, "\xEF\xBB\xBF")) {
        FEncoding = TEncoding::Utf8;
        FPos += 3;
    } else if (startsWith(FPos, FEnd, "\xFF\xFE") || startsWith(FPos, FEnd, "\xFE\xFF")) {
        Fail("documentos em UTF-16 n\xE3o s\xE3o aceitos");
    }
    const char* start = FPos;
    skipSpace();
    // The byte after the five letters is checked so that an instruction such as xml-stylesheet is
    // not taken for the declaration. Without a declaration the position goes back, and NextTag
    // skips the blanks itself.
    if (startsWith(FPos, FEnd, "<?xml") && FEnd - FPos > 5 && (cls(FPos[5]) & kSpace || FPos[5] == '?'))
        readDeclaration();
    else
        FPos = start;
}

void TXmlScanner::readDeclaration() {
    const bool bom = FEncoding == TEncoding::Utf8;
    FPos += 5;
    for (;;) {
        skipSpace();
        if (startsWith(FPos, FEnd, "?>")) {
            FPos += 2;
            return;
        }
        if (atEnd()) Fail("declara\xE7\xE3o XML sem fim");
        std::string_view name = readName("pseudo-atributo da declara\xE7\xE3o XML");
        skipSpace();
        if (atEnd() || *FPos != '=') Fail("esperado '=' na declara\xE7\xE3o XML");
        ++FPos;
        skipSpace();
        if (atEnd() || (*FPos != '"' && *FPos != '\'')) Fail("esperadas aspas na declara\xE7\xE3o XML");
        const char quote = *FPos++;
        const char* v = FPos;
        // Also stops at angle brackets, so a missing quote is noticed within the declaration
        // instead of running on into the document.
        while (FPos < FEnd && *FPos != quote && *FPos != '<' && *FPos != '>')
            ++FPos;
        if (atEnd() || *FPos != quote) Fail("valor sem fim na declara\xE7\xE3o XML", v);
        std::string_view value(v, static_cast<size_t>(FPos - v));
        ++FPos;
        // Only encoding has an effect; version, standalone and other names are checked for form
        // and passed over.
        if (!SameText(name, "encoding")) continue;
        if (SameText(value, "UTF-8") || SameText(value, "UTF8")) {
            FEncoding = TEncoding::Utf8;
        } else if (SameText(value, "windows-1252") || SameText(value, "cp1252") ||
                   SameText(value, "ISO-8859-1") || SameText(value, "ISO_8859-1") ||
                   SameText(value, "latin1") || SameText(value, "US-ASCII") || SameText(value, "ASCII")) {
            // A UTF-8 byte-order mark wins over a single-byte name.
            if (!bom) FEncoding = TEncoding::Ansi;
        } else {
            Fail("codifica\xE7\xE3o " + Excerpt(value) + " n\xE3o suportada", v);
        }
    }
}

void TXmlScanner::skipSpace() {
    while (FPos < FEnd && (cls(*FPos) & kSpace))
        ++FPos;
}

// Returns a view into the window, not a copy. An empty name is an error, and the byte that ended
// the name is left for the caller.
std::string_view TXmlScanner::readName(const char* what) {
    const char* start = FPos;
    while (FPos < FEnd && !(cls(*FPos) & kNameEnd))
        ++FPos;
    if (FPos == start) Fail(AnsiString("esperado um nome de ") + what, start);
    return {start, static_cast<size_t>(FPos - start)};
}

// FPos must already be past the opening mark, or the two could overlap: the dashes of an opening
// comment mark would otherwise serve for its end as well.
void TXmlScanner::skipPast(std::string_view terminator, const char* what) {
    std::string_view rest(FPos, static_cast<size_t>(FEnd - FPos));
    size_t at = rest.find(terminator);
    if (at == std::string_view::npos) Fail(AnsiString(what) + " sem fim");
    FPos += at + terminator.size();
}

bool TXmlScanner::NextTag(TTag& tag) {
    // Attributes the caller did not read are consumed first. This also finds out whether the tag
    // closes itself, which the next step depends on.
    if (FInTag) {
        TAttribute a;
        while (NextAttribute(a)) {
        }
    }
    // A self-closing tag is reported as a start and an end. The name is swapped into FEndName
    // because tag.Name is only a view and would dangle once the stack entry is popped.
    if (FPendingEnd) {
        FPendingEnd = false;
        FEndName.swap(FStack.back());
        tag.Name = FEndName;
        tag.End = true;
        FStack.pop_back();
        return true;
    }
    for (;;) {
        // Outside the root only white space, comments and instructions may appear. The end of
        // input there, with a root seen, is the one case that returns false.
        if (FStack.empty()) {
            skipSpace();
            if (atEnd()) {
                if (!FRootSeen) Fail("o documento n\xE3o tem nenhum elemento");
                return false;
            }
            if (*FPos != '<')
                Fail(FRootSeen ? "conte\xFA"
                                 "do depois do fim do elemento raiz"
                               : "o conte\xFA"
                                 "do n\xE3o \xE9 XML");
        } else {
            // Text between tags is skipped unread, since the search goes straight to the next tag.
            const void* lt = std::memchr(FPos, '<', static_cast<size_t>(FEnd - FPos));
            if (!lt)
                Fail("fim inesperado do documento: o elemento <" + AnsiString(FStack.back()) +
                         "> n\xE3o foi fechado",
                     FEnd);
            FPos = static_cast<const char*>(lt);
        }
        const char* lt = FPos;
        if (FEnd - lt < 2) Fail("fim inesperado do documento");
        const char next = lt[1];
        if (next == '!') {
            if (startsWith(lt, FEnd, "<!--")) {
                FPos = lt + 4;
                skipPast("-->", "coment\xE1rio");
                continue;
            }
            // CDATA counts as text, so it is dropped inside an element and refused outside the
            // root.
            if (startsWith(lt, FEnd, "<![CDATA[") && !FStack.empty()) {
                FPos = lt + 9;
                skipPast("]]>", "se\xE7\xE3o CDATA");
                continue;
            }
            Fail("declara\xE7\xF5"
                 "es <!...> (DOCTYPE, entidades) n\xE3o s\xE3o aceitas");
        }
        if (next == '?') {
            FPos = lt + 2;
            skipPast("?>", "instru\xE7\xE3o de processamento");
            continue;
        }
        if (next == '/') {
            FPos = lt + 2;
            std::string_view name = readName("elemento");
            skipSpace();
            if (atEnd() || *FPos != '>') Fail("esperado '>' na marca de fim </" + AnsiString(name) + ">");
            ++FPos;
            // Names are compared byte for byte, so case matters. The position given is that of the
            // end tag.
            if (FStack.empty() || FStack.back() != name)
                Fail("a marca de fim </" + AnsiString(name) + "> n\xE3o fecha " +
                         (FStack.empty() ? AnsiString("nenhum elemento")
                                         : "<" + AnsiString(FStack.back()) + ">"),
                     lt);
            FStack.pop_back();
            tag.Name = name;
            tag.End = true;
            return true;
        }
        if (FRootSeen && FStack.empty())
            Fail("conte\xFA"
                 "do depois do fim do elemento raiz");
        FPos = lt + 1;
        std::string_view name = readName("elemento");
        if (FStack.size() >= kMaxDepth) Fail("elementos aninhados em excesso", lt);
        // The stack keeps the name for matching the end tag, while tag.Name views the window.
        // FInTag tells the next call that attributes are still to be read.
        FStack.emplace_back(name);
        FRootSeen = true;
        FInTag = true;
        tag.Name = name;
        tag.End = false;
        return true;
    }
}

// Returns false once the tag is finished. After a self-closing tag the element stays on the stack
// until NextTag delivers its end.
bool TXmlScanner::NextAttribute(TAttribute& attr) {
    if (!FInTag) return false;
    const char* before = FPos;
    skipSpace();
    if (atEnd()) Fail("fim inesperado dentro da marca <" + AnsiString(FStack.back()) + ">");
    const char c = *FPos;
    if (c == '>') {
        ++FPos;
        FInTag = false;
        return false;
    }
    if (c == '/') {
        if (FEnd - FPos < 2 || FPos[1] != '>')
            Fail("'/' fora de lugar na marca <" + AnsiString(FStack.back()) + ">");
        FPos += 2;
        FInTag = false;
        FPendingEnd = true;
        return false;
    }
    // Nothing was skipped, so the attribute touches what came before it, as in a="1"b="2".
    if (FPos == before)
        Fail("falta um espa\xE7o antes do atributo na marca <" + AnsiString(FStack.back()) + ">");
    attr.Name = readName("atributo");
    skipSpace();
    if (atEnd() || *FPos != '=') Fail("esperado '=' depois do atributo " + AnsiString(attr.Name));
    ++FPos;
    skipSpace();
    if (atEnd() || (*FPos != '"' && *FPos != '\''))
        Fail("esperadas aspas no valor do atributo " + AnsiString(attr.Name));
    const uint8_t quoteClass = *FPos == '"' ? kDquote : kSquote;
    const char* start = ++FPos;
    // In a UTF-8 document any byte above 127 forces decoding; in a single-byte one it is already
    // in the output encoding and the value can stay plain.
    uint8_t stop = quoteClass | kLess | kDecode | (FEncoding == TEncoding::Utf8 ? kHigh : 0);
    bool plain = true;
    const char* p = start;
    for (;;) {
        while (p < FEnd && !(cls(*p) & stop))
            ++p;
        if (p == FEnd)
            Fail("o valor do atributo " + AnsiString(attr.Name) + " n\xE3o tem aspas de fim", start - 1);
        const uint8_t k = cls(*p);
        if (k & quoteClass) break;
        if (k & kLess) Fail("'<' dentro do valor do atributo " + AnsiString(attr.Name), p);
        // One byte that needs decoding settles the matter, so from here on the scan stops only at
        // the closing quote or a stray opening bracket.
        plain = false;
        stop = quoteClass | kLess;
        ++p;
    }
    attr.Raw = std::string_view(start, static_cast<size_t>(p - start));
    attr.Plain = plain;
    FPos = p + 1;
    return true;
}

// To be called while the element is still open, as after NextTag returned its start. At depth 3 a
// child raises the stack to 4 and back; the loop ends when the element's own end tag brings it to
// 2.
void TXmlScanner::SkipElement() {
    const size_t depth = FStack.size();
    TTag t;
    while (FStack.size() >= depth) {
        if (!NextTag(t)) Fail("fim inesperado do documento");
    }
}

// A plain value comes back as a view into the window, any other as a view into scratch, which
// holds until scratch is next changed.
std::string_view TXmlScanner::Value(const TAttribute& attr, std::string& scratch) const {
    if (attr.Plain) return attr.Raw;
    scratch.clear();
    const char* p = attr.Raw.data();
    const char* e = p + attr.Raw.size();
    const bool utf8 = FEncoding == TEncoding::Utf8;
    while (p < e) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '&') {
            // Limits the search for the semicolon to 34 bytes, the ampersand included, so a stray
            // ampersand in a long value is not paired with a distant semicolon.
            const size_t window = std::min<size_t>(static_cast<size_t>(e - p), 34);
            const char* semi = static_cast<const char*>(std::memchr(p, ';', window));
            if (!semi) Fail("refer\xEAncia '&' sem ';' no valor do atributo " + AnsiString(attr.Name), p);
            std::string_view ref(p + 1, static_cast<size_t>(semi - p - 1));
            long cp = -1;
            if (ref == "lt")
                cp = '<';
            else if (ref == "gt")
                cp = '>';
            else if (ref == "amp")
                cp = '&';
            else if (ref == "quot")
                cp = '"';
            else if (ref == "apos")
                cp = '\'';
            else if (ref.size() >= 2 && ref[0] == '#') {
                const bool hex = ref[1] == 'x' || ref[1] == 'X';
                std::string_view d = ref.substr(hex ? 2 : 1);
                long v = 0;
                for (char ch : d) {
                    int digit;
                    if (ch >= '0' && ch <= '9')
                        digit = ch - '0';
                    else if (hex && (ch | 0x20) >= 'a' && (ch | 0x20) <= 'f')
                        digit = (ch | 0x20) - 'a' + 10;
                    else {
                        v = -1;
                        break;
                    }
                    v = v * (hex ? 16 : 10) + digit;
                    // Stopping at the first value past the Unicode range keeps a long run of
                    // digits from overflowing; the test below then rejects it.
                    if (v > 0x10FFFF) break;
                }
                if (!d.empty() && v >= 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) cp = v;
            }
            if (cp < 0)
                Fail("refer\xEAncia " + Excerpt(std::string_view(p, static_cast<size_t>(semi - p + 1))) +
                         " inv\xE1lida no valor do atributo " + AnsiString(attr.Name),
                     p);
            // What a reference yields is not normalised: &#010; gives a real line feed, while a
            // raw one becomes a blank. The control characters written by EncodeXmlPacket survive
            // the round trip this way.
            scratch.push_back(static_cast<char>(cp1252::fromCodePoint(static_cast<char32_t>(cp))));
            p = semi + 1;
        } else if (c == '\t' || c == '\n') {
            scratch.push_back(' ');
            ++p;
        } else if (c == '\r') {
            scratch.push_back(' ');
            ++p;
            // A CR LF pair counts as one line break and gives a single blank.
            if (p < e && *p == '\n') ++p;
        } else if (c >= 0x80 && utf8) {
            const char* at = p;
            long cp = decodeUtf8(p, e);
            if (cp < 0)
                Fail("sequ\xEAncia UTF-8 inv\xE1lida no valor do atributo " + AnsiString(attr.Name), at);
            scratch.push_back(static_cast<char>(cp1252::fromCodePoint(static_cast<char32_t>(cp))));
        } else {
            scratch.push_back(static_cast<char>(c));
            ++p;
        }
    }
    return scratch;
}

void TXmlScanner::Fail(const AnsiString& what, const char* at) const {
    // Until the last window is in, an error may just mean that the input was cut off, so every
    // failure asks for more. Real errors are therefore reported only once FFinal is set.
    if (!FFinal) throw TNeedMore{};
    if (at < FBegin || at > FEnd) at = FEnd;
    size_t line = 1 + FLineBase;
    const char* lineStart = nullptr;
    for (const char* p = FBegin; p < at; ++p)
        if (*p == '\n') {
            ++line;
            lineStart = p + 1;
        }
    // The dropped columns count only while no line break lies between the window's start and the
    // error. Columns are counted in bytes.
    const size_t column =
        lineStart ? static_cast<size_t>(at - lineStart) : FColumnBase + static_cast<size_t>(at - FBegin);
    ThrowPacketError(what + " (linha " + IntToStr(static_cast<int64_t>(line)) + ", coluna " +
                     IntToStr(static_cast<int64_t>(column + 1)) + ")");
}

void TXmlScanner::Rebase(std::string_view window, size_t offset, bool final) {
    // Taken before the members change, as Offset() depends on the old window. With the position at
    // 1000 and a new window starting at 900, FPos lands 100 bytes in. The position must lie within
    // the new window.
    const size_t at = Offset();
    FBegin = window.data();
    FEnd = FBegin + window.size();
    FBase = offset;
    FPos = FBegin + (at - offset);
    FFinal = final;
}

// Must be given the bytes removed from the front of the window, in document order, or the
// positions in messages go wrong.
void TXmlScanner::Dropping(std::string_view bytes) {
    const size_t lines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (lines == 0) {
        FColumnBase += bytes.size();
        return;
    }
    FLineBase += lines;
    // Bytes after the last line break: a LF followed by cd leaves 2, so the next byte is in column
    // 3.
    FColumnBase = bytes.size() - 1 - bytes.rfind('\n');
}

// The offset counts from the start of the document, so a mark stays usable after Rebase as long as
// the new window still contains it.
TXmlScanner::TMark TXmlScanner::Mark() const {
    return {Offset(), FStack.size(), FInTag, FPendingEnd};
}

void TXmlScanner::Reset(const TMark& mark) {
    FPos = FBegin + (mark.Offset - FBase);
    // Elements opened since the mark are dropped, but closed ones cannot be brought back: those
    // open at the mark must still be open.
    if (FStack.size() > mark.Depth) FStack.resize(mark.Depth);
    FInTag = mark.InTag;
    FPendingEnd = mark.PendingEnd;
}

} // namespace packet
