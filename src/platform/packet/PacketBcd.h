// The 18-byte exact decimal of the binary packet form: byte 0 the number of digits, byte 1 the
// sign (bit 7) and the number of decimals (bits 0-5), then the digits packed two to a byte,
// most significant first, high nibble first. Values are integers scaled by 10^scale.
#pragma once

#include <cstdint>

namespace packet {

enum class TBcdDecode : uint8_t { Ok, Malformed, TooManyDecimals, Overflow };

// The value of 18 bytes as an integer scaled by 10^scale (0 <= scale <= 18). Decimals beyond the
// scale are accepted only when they are zeros.
TBcdDecode DecodeBcd(const unsigned char* bytes, int32_t scale, int64_t& out);
// Writes a scaled integer with scale decimals (0 <= scale <= 18) and at least precision digits.
void EncodeBcd(int64_t scaled, int32_t scale, int32_t precision, unsigned char* bytes);

} // namespace packet
