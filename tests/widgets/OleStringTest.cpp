/*
 * Checks the BSTR functions at the level of memory: the length stored ahead of the text, the
 * terminator behind it, and what null, empty, overlapping and oversized requests give. Each string
 * allocated here is freed by the test that made it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/ole/OleString.h"

namespace {

// Five 16-bit units and no terminator, so the length must be passed and the zero found later comes
// from the allocation.
const uint16_t kHello[] = {'H', 'e', 'l', 'l', 'o'};

TEST(OleString, LayoutIsLengthInBytesBeforeAndTwoZeroBytesAfter) {
    BSTR s = SysAllocStringLen(kHello, 5);
    ASSERT_NE(s, nullptr);
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<unsigned char*>(s) - 4, 4);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(SysStringLen(s), 5u);
    EXPECT_EQ(0, std::memcmp(s, kHello, sizeof kHello));
    EXPECT_EQ(s[5], 0);
    SysFreeString(s);
}

TEST(OleString, NullIsTheEmptyStringAndIsSafeEverywhere) {
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    EXPECT_EQ(SysReAllocStringLen(nullptr, kHello, 5), 0);
    BSTR empty = SysAllocStringLen(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    SysFreeString(empty);
}

TEST(OleString, ReallocReplacesWhateverTheSlotHeldEvenFromItsOwnText) {
    BSTR slot = nullptr;
    ASSERT_NE(SysReAllocStringLen(&slot, kHello, 5), 0);
    EXPECT_EQ(SysStringLen(slot), 5u);
    // From the slot's own text: the source is read before the old string is freed.
    ASSERT_NE(SysReAllocStringLen(&slot, slot + 1, 3), 0);
    ASSERT_EQ(SysStringLen(slot), 3u);
    EXPECT_EQ(slot[0], 'e');
    EXPECT_EQ(slot[2], 'l');
    EXPECT_EQ(slot[3], 0);
    SysFreeString(slot);
}

TEST(OleString, ImpossibleLengthFailsWithoutTouchingTheSlot) {
    BSTR slot = SysAllocStringLen(kHello, 5);
    BSTR before = slot;
    // Doubling such a length to get bytes does not fit in the 32-bit prefix.
    EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(SysReAllocStringLen(&slot, nullptr, 0xFFFFFFF0u), 0);
    // The old string stays in the slot after the failure, so it still has to be freed.
    EXPECT_EQ(slot, before);
    SysFreeString(slot);
}

} // namespace
