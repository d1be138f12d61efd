// How a dataset field type is named in the two packet forms: the XML form's fieldtype and
// SUBTYPE; the pieces of the binary form's 32-bit type word are in BinaryPacketFormat.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dataset/FieldType.h"
#include "platform/packet/BinaryPacketFormat.h"

namespace packet {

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
