// Type conversion through ZI_ScaleAndDepthConv at the image's own size:
// every ordered pair of distinct types, in place and into a new image,
// with the mask rules, and the rows with their own rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "zicall.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

using zitest::colourAt;
using zitest::fill;
using zitest::pixelAt;
using zitest::pixelsOf;
using zitest::Rgb;

using ConvertTest = zitest::InstanceTest;

// Half the width, 32 columns, is black and the other half white. The 64 x 16 size gives 1024
// pixels, which is the base for the tolerance on diffused results further down.
constexpr uint32_t kW = 64, kH = 16;
constexpr Rgb kBlack = {0, 0, 0}, kWhite = {255, 255, 255};

// The stored value of black and of white in each type (default palettes).
uint32_t blackOf(ZI_ImageType type) {
    // Bilevel stores a set bit for black, so it is the one type whose black is not 0. Callers fill
    // with stored values, so passing 0 for bilevel would give white.
    return type == ZI_TYPE_BILEVEL ? 1 : 0;
}
// The plane is accepted so that the fill callback can pass it on, but white is 255 in each RGB
// plane, so the answer depends on the type alone. The 4-bit types hold at most 15, and PALETTE4
// white is its last entry.
uint32_t whiteOf(ZI_ImageType type, int plane) {
    (void)plane;
    switch (type) {
        case ZI_TYPE_BILEVEL:
            return 0;
        case ZI_TYPE_GREY4:
        case ZI_TYPE_PALETTE4:
            return 15;
        default:
            return 255;
    }
}

// Each round makes a half black, half white image with a mask, converts it once into a new image
// and once in place, then puts both results through the same checks and compares them with each
// other.
TEST_F(ConvertTest, EveryPairOfTypesKeepsBlackAndWhiteInPlaceAndIntoANewImage) {
    // Three option values over 30 ordered pairs give 90 rounds. The checks below treat the low two
    // bits equal to 3 as diffusion, and hold 0 and 1 to the same limits as each other.
    for (uint32_t options : {0u, 1u, 3u}) {
        for (ZI_ImageType from = 0; from <= 5; ++from) {
            for (ZI_ImageType to = 0; to <= 5; ++to) {
                // Equal types convert nothing and have their own test below.
                if (from == to) continue;
                SCOPED_TRACE(testing::Message()
                             << from << " -> " << to << " options " << options);
                const ZI_Handle image = makeImage(from, kW, kH), mask = makeImage(0, kW, kH);
                fill(image, [&](uint32_t x, uint32_t, int p) {
                    return x < kW / 2 ? blackOf(from) : whiteOf(from, p);
                });
                // A one-pixel checkerboard makes the mask comparison strict: a shift by one column
                // or one row would invert every value.
                fill(mask, [](uint32_t x, uint32_t y, int) { return (x + y) & 1; });
                ASSERT_EQ(ZI_AssignMask(inst, image, mask), ZI_OK);
                // Taken before the first conversion, so it can show that converting into a new
                // image leaves the source's pixels alone.
                const std::vector<uint32_t> original = pixelsOf(image);

                ZI_Handle made = 0;
                // The call with an output handle has to come first, because the in-place call
                // further down replaces the type and pixels of the source that both need.
                ASSERT_EQ(ZI_ScaleAndDepthConv(inst, image, kW, kH, to, options, &made), ZI_OK);
                ASSERT_NE(made, 0u);
                EXPECT_EQ(pixelsOf(image), original);
                EXPECT_EQ(ZI_GetImageType(inst, image), from);
                // A null output pointer asks for the conversion in place, so the image handle
                // itself carries the result from here on.
                ASSERT_EQ(ZI_ScaleAndDepthConv(inst, image, kW, kH, to, options, nullptr), ZI_OK);

                for (ZI_Handle h : {made, image}) {
                    EXPECT_EQ(ZI_GetImageType(inst, h), to);
                    EXPECT_EQ(ZI_GetWidth(inst, h), kW);
                    EXPECT_EQ(ZI_GetHeight(inst, h), kH);
                    // The size does not change, so the resolution must not be rescaled either.
                    EXPECT_EQ(ZI_GetXResolution(inst, h), 300u);
                    // Into the 256 colours, the six-level ordered dither
                    // lifts a few black pixels to its first grey (51), and
                    // diffusion finds white's cell nearest to grey 240.
                    const bool toCube = from == ZI_TYPE_RGB24 && to == ZI_TYPE_PALETTE8;
                    // The limit is per channel. With options 0 or 1 a black pixel may come out as
                    // 51, and with 3 a white one may come out as 240, which is 255 - 15. Every
                    // other pair must match exactly.
                    const int slack = !toCube ? 0 : (options & 3) != 3 ? 51 : 15;
                    // Diffusion into bilevel may scatter a few dots.
                    const bool diffused = to == ZI_TYPE_BILEVEL && (options & 3) == 3;
                    uint32_t wrong = 0, seen = 0;
                    for (uint32_t y = 0; y < kH; ++y)
                        for (uint32_t x = 0; x < kW; ++x, ++seen) {
                            // Reading colours and not stored values lets one comparison serve
                            // every target type, whatever its palette or depth.
                            const Rgb got = colourAt(inst, h, x, y);
                            const Rgb want = x < kW / 2 ? kBlack : kWhite;
                            for (int c = 0; c < 3; ++c)
                                if (std::abs(got[c] - want[c]) > slack) {
                                    ++wrong;
                                    // Leaving the channel loop counts a pixel once even if all
                                    // three channels are off, so wrong can be set against the
                                    // pixel count in seen.
                                    break;
                                }
                        }
                    // For 1024 pixels a diffused result may have up to 102 wrong ones; in the
                    // other cases a single wrong pixel fails.
                    EXPECT_LE(wrong, diffused ? seen / 10 : 0);
                    // A bilevel result has no mask; any other keeps one.
                    ZI_Handle m = 0;
                    ASSERT_EQ(ZI_GetMask(inst, h, &m), ZI_OK);
                    EXPECT_EQ(m != 0, to != ZI_TYPE_BILEVEL);
                    if (m) {
                        EXPECT_EQ(pixelsOf(m), pixelsOf(mask));
                    }
                }
                // Both ways must agree pixel for pixel, dithered and diffused results included, so
                // the outcome may not depend on where it is written.
                EXPECT_EQ(pixelsOf(made), pixelsOf(image));
                if (ZiHasPalette(to)) {
                    // Both buffers start as zeros, so comparing the full 768 bytes stays valid
                    // even if a 4-bit palette fills only the front part. Equal indices mean equal
                    // colours only if the palettes match too.
                    uint8_t a[768] = {}, b[768] = {};
                    ASSERT_EQ(ZI_GetPalette(inst, made, a), ZI_OK);
                    ASSERT_EQ(ZI_GetPalette(inst, image, b), ZI_OK);
                    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
                }
                ZI_DestroyImage(inst, made);
                ZI_DestroyImage(inst, image);
            }
        }
    }
}

// Options 3 would ask for diffusion between different types; here it must have no effect, either
// in the new image or in place.
TEST_F(ConvertTest, TheSameTypeIsACopyAndNoConversion) {
    const ZI_Handle image = makeImage(ZI_TYPE_GREY4, 5, 3);
    // The largest value is 4 + 2 = 6, which fits into four bits.
    fill(image, [](uint32_t x, uint32_t y, int) { return x + y; });
    ZI_Handle made = 0;
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, image, 5, 3, ZI_TYPE_GREY4, 3, &made), ZI_OK);
    EXPECT_EQ(pixelsOf(made), pixelsOf(image));
    EXPECT_NE(made, image);
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, image, 5, 3, ZI_TYPE_GREY4, 3, nullptr), ZI_OK);
    EXPECT_EQ(pixelsOf(made), pixelsOf(image));
}

TEST_F(ConvertTest, PaletteRowsMapToTheNearestEntries) {
    // A stored grey ramp converts to 4-bit grey without a change.
    const ZI_Handle ramp = makeImage(ZI_TYPE_PALETTE4, 16, 1);
    uint8_t palette[768] = {};
    // Entry i is the grey 16 * i, for example 48 for entry 3, but the last one is 255 instead of
    // 240 so that the ramp ends in full white.
    for (int i = 0; i < 16; ++i) std::memset(palette + 3 * i, i == 15 ? 255 : 16 * i, 3);
    ASSERT_EQ(ZI_SetPalette(inst, ramp, palette), ZI_OK);
    fill(ramp, [](uint32_t x, uint32_t, int) { return x; });
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, ramp, 16, 1, ZI_TYPE_GREY4, 0, nullptr), ZI_OK);
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(pixelAt(ramp, x, 0), x);

    // An 8-bit palette to 4 bits: the nearest of the 16 default colours,
    // directly (options 0) or through colour and diffusion (options 3).
    std::memset(palette, 0, sizeof palette);
    const uint8_t reddish[3] = {250, 10, 10}, bluish[3] = {5, 5, 140};
    // Only entries 5 and 6 get a colour; the others stay black. The image uses just these two
    // indices, 5 in the left eight columns and 6 in the right eight.
    std::memcpy(palette + 3 * 5, reddish, 3);
    std::memcpy(palette + 3 * 6, bluish, 3);
    for (uint32_t options : {0u, 3u}) {
        SCOPED_TRACE(options);
        const ZI_Handle image = makeImage(ZI_TYPE_PALETTE8, 16, 4);
        ASSERT_EQ(ZI_SetPalette(inst, image, palette), ZI_OK);
        fill(image, [](uint32_t x, uint32_t, int) { return x < 8 ? 5 : 6; });
        ASSERT_EQ(ZI_ScaleAndDepthConv(inst, image, 16, 4, ZI_TYPE_PALETTE4, options, nullptr),
                  ZI_OK);
        EXPECT_EQ(colourAt(inst, image, 2, 1), (Rgb{255, 0, 0}));
        // Indices are checked only for the direct mapping. There (5, 5, 140) is at a squared
        // distance of 25 + 25 + 144 = 194 from (0, 0, 128), far nearer than black. Diffusion may
        // mix entries, so for it only the red sample is checked.
        if (options == 0) {
            EXPECT_EQ(pixelAt(image, 2, 1), 9u);
            EXPECT_EQ(pixelAt(image, 12, 1), 4u);  // (0, 0, 128)
        }
    }

    // 8-bit grey to the default palette's greys: 0 -> 216, 255 -> 215.
    const ZI_Handle grey = makeImage(ZI_TYPE_GREY8, 4, 1);
    fill(grey, [](uint32_t x, uint32_t, int) { return x == 0 ? 0 : x == 1 ? 255 : 128; });
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, grey, 4, 1, ZI_TYPE_PALETTE8, ZI_CONV_DEFAULT_PALETTE,
                                   nullptr),
              ZI_OK);
    EXPECT_EQ(pixelAt(grey, 0, 0), 216u);
    EXPECT_EQ(pixelAt(grey, 1, 0), 215u);
    // The middle grey is checked by its colour and not by its index, so the test does not fix
    // which palette entry holds it.
    EXPECT_EQ(colourAt(inst, grey, 2, 0), (Rgb{128, 128, 128}));
    uint8_t stored[768] = {}, standard[768] = {};
    ASSERT_EQ(ZI_GetPalette(inst, grey, stored), ZI_OK);
    ASSERT_EQ(ZI_GetDefaultPalette(inst, 8, standard), ZI_OK);
    EXPECT_EQ(std::memcmp(stored, standard, sizeof stored), 0);
    // Without the option the pixels stay under a grey ramp.
    const ZI_Handle plain = makeImage(ZI_TYPE_GREY8, 4, 1);
    fill(plain, [](uint32_t x, uint32_t, int) { return 60 * x; });
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, plain, 4, 1, ZI_TYPE_PALETTE8, 0, nullptr), ZI_OK);
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(pixelAt(plain, x, 0), 60 * x);
}

TEST_F(ConvertTest, GreyToBilevelByThresholdDiffusionOrBinarizer) {
    // Dark strokes on the left, a ramp on the right: every way keeps the
    // strokes; the threshold cuts the ramp at the middle, and diffusion
    // darkens a share that falls with the level.
    for (ZI_ImageType from : {ZI_TYPE_GREY4, ZI_TYPE_GREY8}) {
        // The low two bits stay at 3 while the bits of value 4 and 8 are tried alone and together.
        for (uint32_t options : {0u, 1u, 3u, 3u | 4u, 3u | 8u, 3u | 12u}) {
            SCOPED_TRACE(testing::Message() << from << " options " << options);
            const ZI_Handle image = makeImage(from, 512, 128);
            const uint32_t ones = from == ZI_TYPE_GREY4 ? 15 : 255;
            fill(image, [&](uint32_t x, uint32_t, int) {
                if (x < 256) return x % 16 < 3 ? 0u : ones;
                // Scales 256 columns to the full range. In GREY8 each column is one level, in
                // GREY4 each level spans 16 columns, so column 376 holds 120 or 7.
                return (x - 256) * (ones + 1) / 256;
            });
            ASSERT_EQ(ZI_ScaleAndDepthConv(inst, image, 512, 128, ZI_TYPE_BILEVEL, options, nullptr),
                      ZI_OK);
            EXPECT_EQ(ZI_GetImageType(inst, image), ZI_TYPE_BILEVEL);
            // Returns the share of dark pixels between two columns, optionally counting stroke
            // columns only. Black is stored as 1, so summing pixels counts them. The top and
            // bottom 16 rows are left out to keep edge effects away.
            auto darkShare = [&](uint32_t x0, uint32_t x1, bool strokes) {
                uint32_t dark = 0, all = 0;
                for (uint32_t y = 16; y < 112; ++y)
                    for (uint32_t x = x0; x < x1; ++x)
                        if (!strokes || x % 16 < 3) {
                            dark += pixelAt(image, x, y);
                            ++all;
                        }
                return double(dark) / all;
            };
            EXPECT_GT(darkShare(16, 240, true), 0.9);
            // Strokes cover 3 of every 16 columns, and 16 to 240 holds 14 whole periods. Taking
            // off 3/16 of the stroke share leaves the dark background: with solid strokes and a
            // clean background, 0.1875 - 0.1875 = 0.
            EXPECT_LT(darkShare(16, 240, false) - darkShare(16, 240, true) * 3 / 16, 0.05);
            if ((options & 12) == 4 || (options & 12) == 12) continue;  // binarizers
            EXPECT_GT(darkShare(256, 288, false), 0.75);
            EXPECT_LT(darkShare(480, 512, false), 0.25);
            if ((options & 3) != 3) {
                // Columns 376 to 391, around the middle at 384, are left out so the test does not
                // fix the exact threshold. Outside them the result must be exact, and a ratio of
                // equal counts is exactly 1.0.
                EXPECT_EQ(darkShare(256, 376, false), 1.0);
                EXPECT_EQ(darkShare(392, 512, false), 0.0);
            }
        }
    }
}

TEST_F(ConvertTest, ColourToGreyAndBack) {
    const ZI_Handle image = makeImage(ZI_TYPE_RGB24, 3, 1);
    const uint32_t rgb[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    fill(image, [&](uint32_t x, uint32_t, int p) { return rgb[x][p]; });
    ZI_Handle grey = 0;
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, image, 3, 1, ZI_TYPE_GREY8, 0, &grey), ZI_OK);
    // Weights 0.252939, 0.684458, 0.062603.
    EXPECT_EQ(pixelAt(grey, 0, 0), 64u);
    // 0.684458 * 255 is 174.54, which rounds to 175; red gives 64.499 and so 64, and blue 15.96
    // and so 16.
    EXPECT_EQ(pixelAt(grey, 1, 0), 175u);
    EXPECT_EQ(pixelAt(grey, 2, 0), 16u);
    // This replaces the grey image in place, so the grey values had to be checked before it. Back
    // in colour, each plane must hold the grey level, since the hue is gone.
    ASSERT_EQ(ZI_ScaleAndDepthConv(inst, grey, 3, 1, ZI_TYPE_RGB24, 0, nullptr), ZI_OK);
    for (int p = 0; p < 3; ++p) EXPECT_EQ(pixelAt(grey, 1, 0, p), 175u);
}

}  // namespace
