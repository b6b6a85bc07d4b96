// A live page manager with its image instance, and images of known pixels.
#ifndef ZPAGE_TESTS_ZPFIXTURE_H
#define ZPAGE_TESTS_ZPFIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <cstdint>
#include <vector>

#include "zpentry.h"
#include "zpmanager.h"
#include "zppage.h"

namespace zptest {

// The type indexes the table directly with no range check, so it must be 0 to 5; pixelsOf turns
// negative types away before it gets here.
inline int32_t bitsOf(int32_t type) {
    static const int32_t bits[] = {1, 4, 8, 4, 8, 24};
    return bits[type];
}

// Adding 7 before the division rounds a part-filled last byte up: 10 pixels of type 0 give 17 / 8
// = 2 bytes. The product is taken in 64 bits because width times 24 can pass 32 bits.
inline uint32_t packedBytes(int32_t type, uint32_t width) {
    return uint32_t((uint64_t(width) * uint64_t(bitsOf(type)) + 7) / 8);
}

// Rounds the packed size up to a multiple of 4: 5 pixels of type 5 take 15 bytes and are spaced 16
// apart.
inline uint32_t paddedBytes(int32_t type, uint32_t width) {
    return (packedBytes(type, width) + 3) & ~3u;
}

// Every line of the image (or mask), packed, padding bits cleared.
inline std::vector<uint8_t> pixelsOf(ZI_Handle instance, ZI_Handle image) {
    const int32_t type = ZI_GetImageType(instance, image);
    const uint32_t width = ZI_GetWidth(instance, image);
    const uint32_t height = ZI_GetHeight(instance, image);
    // A negative type would index before the table in bitsOf, and a zero width would leave
    // out.back() below without a byte to mask.
    if (type < 0 || width == 0) return {};
    const uint32_t packed = packedBytes(type, width);
    const uint32_t spacing = paddedBytes(type, width);
    std::vector<uint8_t> lines(size_t(spacing) * height);
    ZI_Handle stream = 0;
    EXPECT_EQ(ZI_GetStart(instance, image, 0, spacing, 0, nullptr, &stream), 0);
    EXPECT_EQ(ZI_Get(stream, lines.data(), 1, height), 0);
    ZI_GetFinish(stream);
    const uint32_t usedBits = uint32_t((uint64_t(width) * uint64_t(bitsOf(type))) % 8);
    // Keeps the used high bits of the last byte: 10 bilevel pixels use 2 bits there, so the mask
    // is 0xC0.
    const uint8_t lastMask = usedBits == 0 ? 0xFF : uint8_t(0xFF << (8 - usedBits));
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* line = lines.data() + size_t(y) * spacing;
        out.insert(out.end(), line, line + packed);
        out.back() &= lastMask;
    }
    return out;
}

// An image whose bytes follow a pattern of the seed (palette types also get
// a palette of distinct colours).
inline ZI_Handle patternImage(ZI_Handle instance, int32_t type, uint32_t width, uint32_t height,
                              uint32_t xDpi, uint32_t yDpi, uint32_t seed) {
    ZI_Handle image = 0;
    EXPECT_EQ(ZI_CreateImage(instance, width, height, xDpi, yDpi, type, &image), 0);
    if (type == ZI_TYPE_PALETTE4 || type == ZI_TYPE_PALETTE8) {
        uint8_t palette[768];
        // Neighbouring entries differ by 111 in each component modulo 256; 111 is odd, so no two
        // of the 256 entries match.
        for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 37 + seed);
        EXPECT_EQ(ZI_SetPalette(instance, image, palette), 0);
    }
    const uint32_t spacing = paddedBytes(type, width);
    std::vector<uint8_t> lines(size_t(spacing) * height);
    // The padding bytes get the pattern too, so comparisons need the trimming and masking in
    // pixelsOf.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < spacing; ++x)
            lines[size_t(y) * spacing + x] = uint8_t(y * 31 + x * 7 + seed + (x * y >> 3));
    ZI_Handle stream = 0;
    EXPECT_EQ(ZI_PutStart(instance, image, 0, spacing, 0, 0, &stream), 0);
    EXPECT_EQ(ZI_Put(stream, lines.data(), 1, height), 0);
    ZI_PutFinish(stream);
    return image;
}

// Gives the image a patterned mask and applies it.
inline void maskImage(ZI_Handle instance, ZI_Handle image, uint32_t seed) {
    const ZI_Handle mask = patternImage(
        instance, ZI_TYPE_BILEVEL, ZI_GetWidth(instance, image), ZI_GetHeight(instance, image),
        ZI_GetXResolution(instance, image), ZI_GetYResolution(instance, image), seed);
    // A failed ASSERT only leaves this helper; the calling test runs on.
    ASSERT_EQ(ZI_AssignMask(instance, image, mask), 0);
    ASSERT_EQ(ZI_ApplyMask(instance, image), 0);
}

inline bool fileExists(const char* path) {
    struct stat st;
    // Directories count as existing too, since only the success of stat is checked.
    return path[0] != '\0' && stat(path, &st) == 0;
}

// Each test gets its own instance between SetUp and TearDown. If SetUp fails fatally, googletest
// skips the test body but still runs TearDown.
class PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(ZP_InitInstance(), 0);
        m = ZpManager();
        ASSERT_NE(m, nullptr);
        zi = m->EnsureImageInstance();
    }
    void TearDown() override { EXPECT_EQ(ZP_EndInstance(), 0); }

    // The page code (module 0) a call raises; 0 when it raises nothing.
    template <class Call>
    static int32_t raised(Call&& call, int32_t* module = nullptr) {
        // Other exception types pass through to the caller, and module is written only when a
        // CZPageException is caught.
        try {
            call();
        } catch (const CZPageException& e) {
            if (module) *module = e.module;
            return e.code;
        }
        return 0;
    }

    CPageManager* m = nullptr;
    ZI_Handle zi = 0;
};

}  // namespace zptest

#endif
