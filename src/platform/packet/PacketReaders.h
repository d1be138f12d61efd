// The two packet readers with the bounds they hold a packet to; the public entry points of
// DataPacketCodec.h choose the form and the bounds.
#pragma once

#include <memory>
#include <string>

#include "platform/dataset/DataPacket.h"

namespace packet {

std::shared_ptr<const TDataPacket> ReadXmlPacket(const std::string& bytes, const TPacketLimits& limits);
std::shared_ptr<const TDataPacket> ReadBinaryPacket(const std::string& bytes, const TPacketLimits& limits);

} // namespace packet
