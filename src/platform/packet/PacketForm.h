// Which form a data packet is in, told by its first bytes: the one test behind DecodeDataPacket
// and TPacketStream.
#pragma once

#include <cstdint>
#include <string_view>

namespace packet {

enum class TPacketForm : uint8_t {
    Binary,  // the bytes begin with the binary form's magic number
    Xml,     // a '<' after an optional UTF-8 byte-order mark and white space, or a UTF-16
             // byte-order mark (which the XML reader then refuses with its own message)
    Neither, // something else: a plain-text page, an empty reply
    Unknown, // too few bytes yet to tell (only when more may follow)
};

// The form of a packet that begins with `head`; whole: nothing more follows, so the answer is
// never Unknown.
TPacketForm PacketFormOf(std::string_view head, bool whole);

} // namespace packet
