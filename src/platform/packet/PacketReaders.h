// The two packet readers with the bounds they hold a packet to; the public entry points of
// DataPacketCodec.h choose the form and the bounds.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/dataset/DataPacket.h"

namespace packet {

// A packet reader fed piece by piece: each Advance gets a window of the packet's bytes, reads
// what it can and says how many of the window's first bytes it is done with; the next window
// begins with the rest and adds what came since. Load errors pass out of Advance; a cut packet is
// an error only once final says that nothing more comes.
class IPacketReader {
public:
    virtual ~IPacketReader() = default;
    // offset: where the window begins in the packet; expected: the packet's size, 0 if unknown.
    virtual size_t Advance(std::string_view window, size_t offset, bool final, size_t expected) = 0;
    // The packet, after an Advance with final.
    virtual std::shared_ptr<const TDataPacket> Result() = 0;
    // The packet the rows are being read into, whose whole rows may be taken out between two
    // Advances (TDataPacket::TakeRows); null before the rows begin, or for a reader that hands its
    // rows over only whole.
    virtual TDataPacket* Rows() { return nullptr; }
};
std::unique_ptr<IPacketReader> MakeXmlReader(const TPacketLimits& limits);
std::unique_ptr<IPacketReader> MakeBinaryReader(const TPacketLimits& limits);

std::shared_ptr<const TDataPacket> ReadXmlPacket(const std::string& bytes, const TPacketLimits& limits);
std::shared_ptr<const TDataPacket> ReadBinaryPacket(const std::string& bytes, const TPacketLimits& limits);

} // namespace packet
