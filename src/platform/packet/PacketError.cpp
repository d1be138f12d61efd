/*
 * Builds the texts of packet load errors and throws them as EDatabaseError.
 */
#include "platform/packet/PacketError.h"

#include <string>

#include "platform/core/Exception.h"

namespace packet {

void ThrowPacketError(const AnsiString& what) {
    throw EDatabaseError("Pacote de dados inv\xE1lido: " + what);
}

void ThrowOutOfMemory(size_t packetBytes) {
    // The division truncates, so a packet under 1000000 bytes is reported as 0 MB.
    throw EDatabaseError("Mem\xF3ria insuficiente para carregar o pacote de dados de " +
                         std::to_string(packetBytes / 1000000) + " MB");
}

AnsiString Excerpt(std::string_view value) {
    constexpr size_t kMax = 40;
    AnsiString out = "'";
    for (size_t i = 0; i < value.size() && i < kMax; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        // c is unsigned so that accented letters, 128 and up, are kept rather than compared as
        // negative and replaced.
        out += c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    if (value.size() > kMax) out += "...";
    out += "'";
    return out;
}

} // namespace packet
