// A streaming pass over an XML document held in memory: start and end tags and their attributes
// one at a time, without building a tree, so a packet of a million rows costs no more than its
// rows. Checks what a well-formed packet needs (nesting, quoting, references, encoding) and
// skips comments, processing instructions, CDATA and text. Errors are packet load errors that
// give the line and column. The document may also come in pieces: the scanner then works over a
// window of it that moves on (Rebase), and, until the last piece is in, any fault may be the
// window's end cutting a tag, so it throws TNeedMore and the caller goes back to a mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Cp1252.h"

namespace packet {

class TXmlScanner {
public:
    enum class TEncoding : uint8_t { Ansi, Utf8 };

    struct TTag {
        std::string_view Name;
        bool End = false; // an end tag (an empty-element tag gives a start and then an end)
    };
    struct TAttribute {
        std::string_view Name;
        std::string_view Raw; // between the quotes, undecoded
        bool Plain = true;    // Raw is already the value: no references, line breaks or tabs
                              // (nor, in UTF-8, non-ASCII bytes)
    };

    // Thrown instead of a load error while more of the document may follow.
    struct TNeedMore {};
    // A point to come back to: the position and the open elements.
    struct TMark {
        size_t Offset = 0;
        size_t Depth = 0;
        bool InTag = false, PendingEnd = false;
    };

    // Reads the byte-order mark and the declaration: a UTF-8 mark or encoding="UTF-8" make the
    // text UTF-8, no encoding (or a single-byte one) Windows-1252. final: doc is the whole
    // document; otherwise its first piece.
    explicit TXmlScanner(std::string_view doc, bool final = true);

    // The window now holds the document from offset on (the position must lie in it).
    void Rebase(std::string_view window, size_t offset, bool final);
    // The window's first bytes are about to be dropped: their lines still count in messages.
    void Dropping(std::string_view bytes);
    TMark Mark() const;
    void Reset(const TMark& mark);

    TEncoding Encoding() const { return FEncoding; }

    // The next start or end tag; false once the root element has closed and only comments,
    // processing instructions and white space follow.
    bool NextTag(TTag& tag);
    // The next attribute of the start tag just returned; false after its last one.
    bool NextAttribute(TAttribute& attr);
    // Skips what is left of the element whose start tag was returned last: its attributes, its
    // content and its end tag.
    void SkipElement();
    // Number of elements open, the one just started included.
    size_t Depth() const { return FStack.size(); }
    // Bytes read so far, and the bytes of the document seen so far (its size once all is in).
    size_t Offset() const { return FBase + static_cast<size_t>(FPos - FBegin); }
    size_t Size() const { return FBase + static_cast<size_t>(FEnd - FBegin); }

    // The value of an attribute as Windows-1252 text: references decoded, tabs and line breaks
    // normalised to spaces, UTF-8 converted. Uses scratch when it has to rewrite the text.
    std::string_view Value(const TAttribute& attr, std::string& scratch) const;

    // Fails with the text and the line and column of a position in the document.
    [[noreturn]] void Fail(const AnsiString& what, const char* at) const;
    [[noreturn]] void Fail(const AnsiString& what) const { Fail(what, FPos); }

private:
    void readDeclaration();
    void skipSpace();
    std::string_view readName(const char* what);
    void skipPast(std::string_view terminator, const char* what);
    bool atEnd() const { return FPos == FEnd; }

    const char* FBegin;
    const char* FPos;
    const char* FEnd;
    TEncoding FEncoding = TEncoding::Ansi;
    std::vector<std::string> FStack;
    std::string FEndName;   // the name of the end tag just returned
    size_t FBase = 0;       // the document offset of FBegin
    size_t FLineBase = 0;   // lines ended before FBegin
    size_t FColumnBase = 0; // bytes between the last of them and FBegin
    bool FFinal = true;
    bool FInTag = false;      // a start tag's attributes are being read
    bool FPendingEnd = false; // the last start tag was empty: its end comes next
    bool FRootSeen = false;
};

} // namespace packet
