// The load error of a data packet that cannot be read: one EDatabaseError whose text says what
// is wrong and where, in the words the user sees.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/core/Cp1252.h"

namespace packet {

// Throws "Pacote de dados inválido: <what>".
[[noreturn]] void ThrowPacketError(const AnsiString& what);
// Throws the load error of a packet too large for the memory at hand.
[[noreturn]] void ThrowOutOfMemory(size_t packetBytes);
// A short, printable excerpt of a value for an error text (at most 40 characters, quoted).
AnsiString Excerpt(std::string_view value);

} // namespace packet
