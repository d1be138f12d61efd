// The packet writers in pieces, for a packet written while its rows are still being read (a web
// server's reply): the head, the rows batch by batch, the tail. Joined, the pieces are the bytes
// of EncodeXmlPacket and EncodeBinaryPacket for the same rows, provided that no text value is
// longer than the width the head gave its field; a longer one fails rather than be written under
// a width that does not hold it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/DataPacket.h"

namespace packet {

// The XML form: Head(), then the ROW elements of each batch, then Tail().
class TXmlPacketPieces {
public:
    // The fields and parameters of the packet; the widths of its text fields take in the rows it
    // holds (none, for a packet whose rows come later).
    explicit TXmlPacketPieces(const TDataPacket& packet);
    // The declaration, the metadata and the opening of ROWDATA.
    const std::string& Head() const { return FHead; }
    // The rows [begin, end) of a packet with the same fields; firstRow numbers the rows in errors.
    void AppendRows(std::string& out, const TDataPacket& rows, uint32_t begin, uint32_t end,
                    uint64_t firstRow = 0) const;
    static std::string_view Tail() { return "</ROWDATA></DATAPACKET>"; }

private:
    std::vector<AnsiString> FNames;
    std::vector<size_t> FWidths; // per field: the width the head gives it, 0 when none
    std::string FHead;
};

// The binary form: Head(rows) (it carries the row count), then the rows of each batch.
class TBinaryPacketPieces {
public:
    explicit TBinaryPacketPieces(const TDataPacket& packet);
    ~TBinaryPacketPieces();
    TBinaryPacketPieces(const TBinaryPacketPieces&) = delete;
    TBinaryPacketPieces& operator=(const TBinaryPacketPieces&) = delete;
    // The header and the metadata of a packet of that many rows.
    std::string Head(uint32_t rows) const;
    // The rows of a packet with the same fields; firstRow numbers the rows in errors.
    void AppendRows(std::string& out, const TDataPacket& rows, uint64_t firstRow = 0) const;
    // The bytes the rows will about take, to reserve.
    size_t RowBytesEstimate(const TDataPacket& rows) const;

    struct Impl;

private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace packet
