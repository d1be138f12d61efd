/*
 * Builds each string as one malloc block of byte length, units and terminator, and hands out a
 * pointer past the length; freeing and measuring step back to the block's start.
 */
#include "platform/ole/OleString.h"

#include <cstdlib>
#include <cstring>

namespace {

// At most 1073741822 units, or 2147483644 bytes, so the size sums below cannot wrap in 32 bits.
constexpr uint32_t kMaxUnits = (UINT32_MAX - sizeof(uint32_t) - sizeof(uint16_t)) / sizeof(uint16_t) / 2;

unsigned char* blockOf(BSTR text) {
    return reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t);
}

} // namespace

extern "C" {

BSTR SysAllocStringLen(const uint16_t* text, uint32_t len) {
    if (len > kMaxUnits) return nullptr;
    const uint32_t bytes = len * static_cast<uint32_t>(sizeof(uint16_t));
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(uint16_t)));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    auto* units = block + sizeof(uint32_t);
    if (text && bytes) std::memcpy(units, text, bytes);
    // For 3 units bytes is 6, so the terminator fills offsets 6 and 7.
    units[bytes] = 0;
    units[bytes + 1] = 0;
    return reinterpret_cast<BSTR>(units);
}

int32_t SysReAllocStringLen(BSTR* slot, const uint16_t* text, uint32_t len) {
    if (!slot) return 0;
    // Copy before freeing: text may point into the old string.
    BSTR fresh = SysAllocStringLen(text, len);
    if (!fresh) return 0;
    SysFreeString(*slot);
    *slot = fresh;
    return 1;
}

void SysFreeString(BSTR text) {
    // free needs the pointer malloc gave, four bytes before text.
    if (text) std::free(blockOf(text));
}

uint32_t SysStringLen(BSTR text) {
    if (!text) return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, blockOf(text), sizeof bytes);
    return bytes / static_cast<uint32_t>(sizeof(uint16_t));
}
}
