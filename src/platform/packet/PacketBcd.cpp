/*
 * Converts between the 18-byte packed decimal and a 64-bit scaled integer. Decoding gathers the
 * digits in 128 bits, then moves the value from its own number of decimals to the caller's scale.
 * Encoding splits off digits from the right and packs them with leading zeros.
 */
#include "platform/packet/PacketBcd.h"

#include <algorithm>
#include <cstring>

namespace packet {

namespace {

unsigned __int128 pow10(int n) {
    unsigned __int128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

constexpr int kMaxDigits = 32; // 16 bytes of nibbles

} // namespace

TBcdDecode DecodeBcd(const unsigned char* b, int32_t scale, int64_t& out) {
    const int precision = b[0];
    const int places = b[1] & 0x3F;
    const bool negative = (b[1] & 0x80) != 0;
    if (precision > kMaxDigits || scale < 0 || scale > 18) return TBcdDecode::Malformed;
    unsigned __int128 v = 0; // 32 digits stay below 10^32
    for (int i = 0; i < precision; ++i) {
        const unsigned char byte = b[2 + i / 2];
        const unsigned digit = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        if (digit > 9) return TBcdDecode::Malformed;
        v = v * 10 + digit;
    }
    if (places > scale) {
        // With places 4 and scale 2, digits 123400 are divided by 100 to give 1234, while 123456
        // leaves 56 and is refused.
        const int drop = places - scale;
        if (v != 0) {
            // places can reach 63, but 10^38 is the largest power of ten that 128 bits hold.
            if (drop > 38) return TBcdDecode::TooManyDecimals;
            const unsigned __int128 d = pow10(drop);
            if (v % d != 0) return TBcdDecode::TooManyDecimals;
            v /= d;
        }
    } else if (places < scale) {
        // Tested before multiplying: 2^63 times 10^18 still fits 128 bits, whereas a 32-digit
        // value could wrap.
        if (v > (unsigned __int128)1 << 63) return TBcdDecode::Overflow;
        v *= pow10(scale - places);
    }
    const unsigned __int128 limit = negative ? (unsigned __int128)1 << 63 : uint64_t(INT64_MAX);
    if (v > limit) return TBcdDecode::Overflow;
    out = negative ? static_cast<int64_t>(0 - static_cast<uint64_t>(v)) : static_cast<int64_t>(v);
    return TBcdDecode::Ok;
}

void EncodeBcd(int64_t scaled, int32_t scale, int32_t precision, unsigned char* b) {
    std::memset(b, 0, 18);
    uint64_t u = scaled < 0 ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    unsigned char digits[20];
    int n = 0;
    do {
        digits[n++] = static_cast<unsigned char>(u % 10);
        u /= 10;
    } while (u != 0);
    const int total = std::clamp(std::max({precision, n, scale, 1}), 1, kMaxDigits);
    b[0] = static_cast<unsigned char>(total);
    b[1] = static_cast<unsigned char>((scaled < 0 ? 0x80 : 0) | (scale & 0x3F));
    for (int i = 0; i < total; ++i) {
        // digits holds the lowest digit first. For -1234 with scale 2 and precision 6, the bytes
        // are 06 82 00 12 34, then zeros.
        const int fromRight = total - 1 - i;
        const unsigned char digit = fromRight < n ? digits[fromRight] : 0;
        b[2 + i / 2] |= i % 2 == 0 ? static_cast<unsigned char>(digit << 4) : digit;
    }
}

} // namespace packet
