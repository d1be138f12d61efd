#include "platform/packet/PacketError.h"

#include "platform/core/Exception.h"

namespace packet {

void ThrowPacketError(const AnsiString& what) {
    throw EDatabaseError("Pacote de dados inv\xE1lido: " + what);
}

AnsiString Excerpt(std::string_view value) {
    constexpr size_t kMax = 40;
    AnsiString out = "'";
    for (size_t i = 0; i < value.size() && i < kMax; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        out += c < 32 || c == 127 ? '?' : static_cast<char>(c);
    }
    if (value.size() > kMax) out += "...";
    out += "'";
    return out;
}

} // namespace packet
