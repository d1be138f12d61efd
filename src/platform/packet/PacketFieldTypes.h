// How a dataset field type is named in the two packet forms: the XML form's fieldtype and
// SUBTYPE, and the pieces of the binary form's 32-bit type word.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dataset/FieldType.h"

namespace packet {

// ----- binary type words: low 16 bits the size, bits 16-21 the type code, flags above.
constexpr uint32_t kSizeMask = 0xFFFF;
constexpr uint32_t kVarying = 0x00400000;
constexpr uint32_t kArray = 0x00800000;
constexpr uint32_t kComposite = 0x01000000;
constexpr uint32_t kEmbeddedTable = 0x04000000;
constexpr uint32_t kIncludeInDelta = 0x80000000;

enum TTypeCode : uint8_t {
    tcInt = 1,
    tcUInt = 2,
    tcBool = 3,
    tcFloat = 4,
    tcBcd = 5,
    tcDate = 6,
    tcTime = 7,
    tcDateTime = 8,
    tcText = 9,
    tcWideText = 10,
    tcBytes = 11,
    tcTimeStamp = 17,
    tcFmtBcd = 18,
};

constexpr uint32_t TypeWord(uint8_t code, uint32_t size, uint32_t flags = 0) {
    return (size & kSizeMask) | (uint32_t(code & 0x3F) << 16) | flags;
}
constexpr uint32_t SizeOf(uint32_t typeWord) {
    return typeWord & kSizeMask;
}
constexpr uint8_t CodeOf(uint32_t typeWord) {
    return static_cast<uint8_t>((typeWord >> 16) & 0x3F);
}

// Every exact decimal value takes 18 bytes in the binary form.
constexpr uint32_t kBcdBytes = 18;

// ----- SUBTYPE values
// The SUBTYPE that a field type carries in either form ("Autoinc", "Money", "FixedChar", "Text",
// ...), or empty.
std::string_view SubTypeOf(TFieldType t);
// A blob-like field type from its SUBTYPE (ignoring case): Text, Formatted, Graphics, TypedBinary;
// Binary and every other value give ftBlob.
TFieldType BlobTypeOfSubType(std::string_view subType);
// Whether a blob-like field holds text (memos) rather than bytes.
bool IsTextBlob(TFieldType t);
// Whether the writers can carry a field type, and under which XML fieldtype ("" when not).
std::string_view XmlFieldTypeOf(TFieldType t);
// The field type of an XML fieldtype and SUBTYPE, both compared ignoring case; ftUnknown for a
// fieldtype that is not known.
TFieldType FieldTypeOfXml(std::string_view fieldType, std::string_view subType);

} // namespace packet
