#include "platform/packet/DataPacketCodec.h"

#include "platform/packet/PacketError.h"
#include "platform/packet/PacketReaders.h"

std::shared_ptr<const TDataPacket> DecodeDataPacket(const std::string& bytes) {
    return DecodeDataPacketWithin(bytes, TPacketLimits::ForReplies());
}

std::shared_ptr<const TDataPacket> DecodeDataPacketWithin(const std::string& bytes,
                                                          const TPacketLimits& limits) {
    if (IsBinaryPacket(bytes)) return packet::ReadBinaryPacket(bytes, limits);
    if (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)
        return packet::ReadXmlPacket(bytes, limits); // which says that UTF-16 is not read
    // Neither form: say so rather than report the first XML fault of, say, a plain-text page.
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    if (i == bytes.size() || bytes[i] != '<')
        packet::ThrowPacketError("o conte\xFA"
                                 "do n\xE3o \xE9 um pacote de dados (nem XML nem bin\xE1rio)");
    return packet::ReadXmlPacket(bytes, limits);
}
