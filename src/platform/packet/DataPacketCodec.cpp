#include "platform/packet/DataPacketCodec.h"

#include "platform/packet/PacketError.h"
#include "platform/packet/PacketForm.h"
#include "platform/packet/PacketReaders.h"

std::shared_ptr<const TDataPacket> DecodeDataPacket(const std::string& bytes) {
    return DecodeDataPacketWithin(bytes, TPacketLimits::ForReplies());
}

std::shared_ptr<const TDataPacket> DecodeDataPacketWithin(const std::string& bytes,
                                                          const TPacketLimits& limits) {
    switch (packet::PacketFormOf(bytes, true)) {
    case packet::TPacketForm::Binary:
        return packet::ReadBinaryPacket(bytes, limits);
    case packet::TPacketForm::Xml:
        return packet::ReadXmlPacket(bytes, limits);
    default:
        // Say so rather than report the first XML fault of, say, a plain-text page.
        packet::ThrowPacketError("o conte\xFA"
                                 "do n\xE3o \xE9 um pacote de dados (nem XML nem bin\xE1rio)");
    }
}
