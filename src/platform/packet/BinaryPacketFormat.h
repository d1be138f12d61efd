// The binary form of the data packet, byte for byte: the magic number, the header's fields and
// where they lie, the type words of the fields, and the layout of a row. Every reader and writer
// of the form takes these from here; docs/formats.md ("Binary form") describes the same form in
// words, and a change to one is a change to the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace packet {

// ----- header: 24 bytes, little-endian, no padding
inline constexpr std::string_view kBinaryMagic("\x96\x19\xE0\xBD", 4);
constexpr size_t kBinaryHeaderSize = 24;
// Where each field of the header lies (its size in bytes after it).
constexpr size_t kHeadVersionAt = 4;     // 2: the major version; 2 more bytes, the minor, are 0
constexpr size_t kHeadSizeAt = 8;        // 4: the header's size, 24 or more
constexpr size_t kHeadColumnsAt = 12;    // 2: the column count
constexpr size_t kHeadRowsAt = 14;       // 4: the row count
constexpr size_t kHeadPropertiesAt = 18; // 4: the properties below
constexpr size_t kHeadDataOffsetAt = 22; // 2: where the first row begins, with kPropDataOffset
// Version 1, unless a type code above tcBytes is used (tcTimeStamp, tcFmtBcd): then 2.
constexpr uint32_t kBinaryVersion1 = 1, kBinaryVersion2 = 2;
constexpr uint32_t kPropMetadata = 1;   // the metadata follows the header
constexpr uint32_t kPropDataOffset = 2; // the header's data offset is valid

// ----- type words: low 16 bits the size, bits 16-21 the type code, flags above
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

// ----- values: dates are day numbers, 0001-01-01 being day 1
constexpr int32_t kFirstDay = 1;      // 0001-01-01
constexpr int32_t kLastDay = 3652059; // 9999-12-31

// ----- rows: a status byte, then two bits for each column (the first says NULL), then the
// values of the columns that are not NULL
constexpr size_t NullBitBytes(size_t columns) {
    return (columns + 3) / 4;
}
constexpr size_t RowHeadBytes(size_t columns) {
    return 1 + NullBitBytes(columns);
}
constexpr uint8_t kNullBit = 1; // of a column's two bits, shifted by 2 * (column % 4)

} // namespace packet
