// Size-prefixed blocks, the scratch buffer and number text.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memblock.h"

namespace dsq {
namespace {

TEST(MemBlock, ReallocZeroedKeepsTheOldBytesAndZeroesTheGrowth) {
    void* block = AllocBlock(4);
    std::memcpy(block, "\x11\x22\x33\x44", 4);
    block = ReallocZeroedBlock(block, 10);
    ASSERT_EQ(BlockSize(block), 10u);
    EXPECT_EQ(std::memcmp(block, "\x11\x22\x33\x44\0\0\0\0\0\0", 10), 0);
    block = ReallocZeroedBlock(block, 2);
    ASSERT_EQ(BlockSize(block), 2u);
    EXPECT_EQ(std::memcmp(block, "\x11\x22", 2), 0);
    FreeZeroedBlock(block);
    FreeBlock(nullptr);
    void* fresh = ReallocBlock(nullptr, 3);
    EXPECT_EQ(BlockSize(fresh), 3u);
    FreeBlock(fresh);
}

TEST(ScratchBuffer, NestedRequestsGetTheirOwnBlockAndTheKeptOneReturns) {
    ScratchBufferC scratch;
    void* first = scratch.Acquire(100);
    void* second = scratch.Acquire(50);
    EXPECT_NE(first, second);
    scratch.Release(second);
    scratch.Release(first);
    EXPECT_EQ(scratch.Acquire(80), first);
    scratch.Release(first);
    void* larger = scratch.Acquire(200);
    EXPECT_GE(BlockSize(larger), 200u);
    scratch.Release(larger);
}

TEST(NumberText, ParseNumberTakesTheFirstNumber) {
    struct Case {
        const char* text;
        int32_t value;
    };
    const Case cases[] = {
        {"ab-42x", -42},    // letters, a minus, 4 and 2, a letter
        {"7-3", 7},         // the minus after the digit is not its sign
        {"- 5", 5},         // the minus must touch the digits
        {"none", 0},        // no digit
        {"00123", 123},     // leading zeros
        {"4294967297", 1},  // wraps modulo 2^32
        {"-2147483648", INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << c.text;
    // Only the first 255 characters are looked at.
    std::string far(255, 'x');
    EXPECT_EQ(ParseNumber((far + "9").c_str()), 0);
    EXPECT_EQ(ParseNumber((far.substr(1) + "98").c_str()), 9);
}

TEST(NumberText, FormatLongAndCopyText) {
    char buffer[12];
    FormatLong(buffer, -7);
    EXPECT_STREQ(buffer, "-7");
    FormatLong(buffer, INT32_MIN);
    EXPECT_STREQ(buffer, "-2147483648");
    char small[4] = {'z', 'z', 'z', 'z'};
    EXPECT_FALSE(CopyText(small, sizeof small, "abcd"));
    EXPECT_EQ(small[0], 'z');
    EXPECT_TRUE(CopyText(small, sizeof small, "abc"));
    EXPECT_STREQ(small, "abc");
}

}  // namespace
}  // namespace dsq
