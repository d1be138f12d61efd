// The shared body of the two data-packet targets: a packet that a reader accepts must write in
// both forms, when its values can be written at all, and what was written must read back with
// its field names and rows and settle on the same bytes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/Exception.h"
#include "platform/packet/DataPacketCodec.h"

inline void CheckPacketRoundTrip(const TDataPacket& packet) {
    auto check = [](bool ok, const char* what) {
        if (ok) return;
        std::fprintf(stderr, "round trip broken: %s\n", what);
        std::abort();
    };
    std::string xml, binary;
    try {
        xml = EncodeXmlPacket(packet);
        binary = EncodeBinaryPacket(packet);
    } catch (const EDatabaseError&) {
        return; // a value with no written form (a date outside the years 1 to 9999, ...)
    }
    // Reading what was written must never fail; any exception escapes and ends the run. Field
    // names and the rows survive; unset sizes and kinds that the XML form names alike (fixed and
    // varying bytes) may be settled by the first writing, so each form must be stable from its
    // second writing on.
    auto stable = [&](auto decode, auto encode, const std::string& first, const char* what) {
        const auto again = decode(first);
        check(again->Fields.size() == packet.Fields.size(), what);
        for (size_t i = 0; i < packet.Fields.size(); ++i)
            check(again->Fields[i].Name == packet.Fields[i].Name, what);
        check(again->RowCount() == packet.RowCount(), what);
        const std::string second = encode(*again);
        check(encode(*decode(second)) == second, what);
    };
    stable(DecodeBinaryPacket, EncodeBinaryPacket, binary, "binary form");
    // The writer takes a defaulted thread count, so it is called rather than passed.
    stable(
        DecodeXmlPacket, [](const TDataPacket& p) { return EncodeXmlPacket(p); }, xml, "XML form");
}

// Reads the input with the given reader; a refusal must be the packet error, nothing else.
template <typename Reader> void FuzzPacketReader(Reader read, const uint8_t* data, size_t size) {
    std::shared_ptr<const TDataPacket> packet;
    try {
        packet = read(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EDatabaseError&) {
        return;
    }
    CheckPacketRoundTrip(*packet);
}
