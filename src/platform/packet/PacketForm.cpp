#include "platform/packet/PacketForm.h"

#include "platform/packet/BinaryPacketFormat.h"
#include "platform/packet/DataPacketCodec.h"

namespace {

constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);

// Whether `have` is a beginning of `of` that stops short of its end.
bool beginsButShort(std::string_view have, std::string_view of) {
    return have.size() < of.size() && of.compare(0, have.size(), have) == 0;
}

} // namespace

packet::TPacketForm packet::PacketFormOf(std::string_view b, bool whole) {
    if (b.substr(0, kBinaryMagic.size()) == kBinaryMagic) return TPacketForm::Binary;
    if (!whole && (beginsButShort(b, kBinaryMagic) || beginsButShort(b, kUtf8Mark) || b.size() < 2))
        return TPacketForm::Unknown;
    if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF") return TPacketForm::Xml;
    size_t i = b.substr(0, kUtf8Mark.size()) == kUtf8Mark ? kUtf8Mark.size() : 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
        ++i;
    if (i == b.size()) return whole ? TPacketForm::Neither : TPacketForm::Unknown;
    return b[i] == '<' ? TPacketForm::Xml : TPacketForm::Neither;
}

bool IsBinaryPacket(const std::string& bytes) {
    return packet::PacketFormOf(bytes, true) == packet::TPacketForm::Binary;
}
