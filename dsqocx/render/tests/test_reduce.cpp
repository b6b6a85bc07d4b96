// Depth reduction and dithering: targets, determinism, tone and the block
// means of a gradient, and the format after each reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/memblock.h"
#include "render/raster/bitmap.h"
#include "render/testsupport/rasters.h"

using namespace dsq;
using testsupport::MakeBitmap;
using testsupport::PixelAt;

namespace {

// These tests turn small bitmaps into 1, 4 and 8 bit images in two ways and check pixels and
// format. ConvertToDepth dithers, so its results are judged by tone: shares of white, block means,
// and equal output for equal input. ReduceToDepth and ReduceToTable set each pixel to the nearest
// table colour, so their results are compared pixel by pixel. A reduction replaces the bitmap's
// own pixels and table, which is why tests that need the source colours afterwards copy the bitmap
// first.
std::unique_ptr<BitmapC> Uniform24(int32_t w, int32_t h, uint32_t rgb) {
    return MakeBitmap(24, w, h, [rgb](int32_t, int32_t) { return rgb; });
}

// The format after a reduction matches its pixels and its BITMAPINFO.
void ExpectFormat(BitmapC& b, int32_t bits, ColorTableKind kind) {
    // An ASSERT in a helper leaves only the helper, so the calling test goes on to its own checks
    // after a failure here. Works for depths with a colour table only, as it counts 1 << bits
    // entries.
    EXPECT_EQ(b.bits, bits);
    ASSERT_NE(b.colorTable, nullptr);
    EXPECT_EQ(b.colorTable->Kind(), kind);
    EXPECT_EQ(b.colours, 1 << bits);
    ASSERT_NE(b.pixels, nullptr);
    EXPECT_EQ(BlockSize(b.pixels), RowStride(uint32_t(b.width), uint32_t(bits)) * b.height);
    const win::BITMAPINFO* info = b.GetBitmapInfo();
    EXPECT_EQ(info->bmiHeader.biBitCount, bits);
    EXPECT_EQ(info->bmiHeader.biClrUsed, uint32_t(1 << bits));
    // The last table entry is compared because it is the one lost if the header's colours are
    // filled only in part.
    const RgbColor last = b.colorTable->GetColor((1 << bits) - 1);
    EXPECT_EQ(info->bmiColors[(1 << bits) - 1].rgbRed, last.red);
    // A BITMAPINFOHEADER takes 40 bytes and each colour 4, so an 8 bit image needs 40 + 4 * 256 =
    // 1064 bytes.
    EXPECT_EQ(BlockSize(info), 40u + 4u * uint32_t(1 << bits));
}

// White is index 215 of the cube and has an exact match, so no pixel may differ despite the
// dithering noise. The odd width also leaves padding at the end of each row.
TEST(Dither, UniformWhiteToTheCubeIsAllWhite) {
    auto b = Uniform24(301, 97, 0xFFFFFF);
    b->ConvertToDepth(8);
    ExpectFormat(*b, 8, ColorTableKind::ColorCube);
    for (int32_t y = 0; y < 97; ++y)
        for (int32_t x = 0; x < 301; ++x) ASSERT_EQ(PixelAt(*b, x, y), 215u) << x << ", " << y;
}

TEST(Dither, CubeImageIsLeftAsItIs) {
    // The largest value is 8 * 29 + 4 = 236, so every pixel keeps a distinct-looking index within
    // 8 bits.
    auto b = MakeBitmap(8, 9, 5, [](int32_t x, int32_t y) { return uint32_t(x * 29 + y); });
    const BitmapC before(*b);
    b->ConvertToDepth(8);
    EXPECT_EQ(std::memcmp(b->pixels, before.pixels, BlockSize(before.pixels)), 0);
    b->ReduceToDepth(8);
    EXPECT_EQ(std::memcmp(b->pixels, before.pixels, BlockSize(before.pixels)), 0);
}

// Dithering adds noise, so equal images give equal pixels only if the noise runs the same way in
// each conversion and carries nothing over from the one before.
TEST(Dither, SameImageSamePixels) {
    const auto value = [](int32_t x, int32_t y) {
        return uint32_t((x * 7) & 255) << 16 | uint32_t((y * 5) & 255) << 8 | uint32_t(x + y);
    };
    for (int32_t bits : {1, 4, 8}) {
        auto a = MakeBitmap(24, 50, 30, value);
        auto b = MakeBitmap(24, 50, 30, value);
        a->ConvertToDepth(bits);
        b->ConvertToDepth(bits);
        EXPECT_EQ(std::memcmp(a->pixels, b->pixels, BlockSize(a->pixels)), 0) << bits;
    }
}

// With one column there is no neighbour to the left or right, the narrowest case for code that
// passes an error on between pixels. Multiplying by 0x10101 copies the grey level into all three
// channels, up to 39 * 6 = 234.
TEST(Dither, OnePixelWideImages) {
    for (int32_t bits : {1, 4, 8}) {
        auto b =
            MakeBitmap(24, 1, 40, [](int32_t, int32_t y) { return uint32_t(y * 6) * 0x10101; });
        b->ConvertToDepth(bits);
        ExpectFormat(*b, bits,
                     bits == 1   ? ColorTableKind::BlackWhite
                     : bits == 4 ? ColorTableKind::SixteenColors
                                 : ColorTableKind::ColorCube);
    }
}

// Level 128 of 255 is just over half. Of the 4096 pixels between 1638 and 2457 may be white, wide
// enough for the noise and narrow enough to catch a plain threshold, which would give all or none.
TEST(Dither, MidGreyToBlackAndWhiteIsAboutHalfWhite) {
    auto b = Uniform24(64, 64, 0x808080);
    b->ConvertToDepth(1);
    ExpectFormat(*b, 1, ColorTableKind::BlackWhite);
    int white = 0;
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) white += int(PixelAt(*b, x, y));
    EXPECT_GE(white, 64 * 64 * 40 / 100);
    EXPECT_LE(white, 64 * 64 * 60 / 100);
}

// The share of white pixels in columns x0 to x1 - 1.
double WhiteShare(const BitmapBufferI& b, int32_t x0, int32_t x1) {
    // Adding up pixel values counts white only on a 1 bit image, where white is 1. x1 must be
    // greater than x0, or the division is by zero.
    int white = 0;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = x0; x < x1; ++x) white += int(PixelAt(b, x, y));
    return double(white) / (double(x1 - x0) * b.height);
}

// Black stays (nearly) black and white (nearly) white: the noise of -8 to 7
// leaves a few dots where its clamped part builds up an error.
TEST(Dither, EightAndFourBitSourcesToBlackAndWhite) {
    // In this table the index equals the grey level, so the pixel values 0 and 255 below are true
    // black and white.
    RgbColor greys[256];
    for (int i = 0; i < 256; ++i) greys[i] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    auto grey = MakeBitmap(
        8, 33, 20, [](int32_t x, int32_t) { return uint32_t(x < 16 ? 0 : 255); },
        new ColorTableC(8, greys, 256));
    grey->ConvertToDepth(1);
    ExpectFormat(*grey, 1, ColorTableKind::BlackWhite);
    // The black part has 16 * 20 = 320 pixels, so at most 16 stray white dots pass.
    EXPECT_LE(WhiteShare(*grey, 0, 16), 0.05);
    EXPECT_GE(WhiteShare(*grey, 16, 33), 0.95);
    // The border at column 15 falls inside a byte, as two 4 bit pixels share one, so both halves
    // of a byte are tested with different colours.
    auto four = MakeBitmap(4, 31, 12, [](int32_t x, int32_t) { return x < 15 ? 0u : 15u; });
    four->ConvertToDepth(1);
    ExpectFormat(*four, 1, ColorTableKind::BlackWhite);
    EXPECT_LE(WhiteShare(*four, 0, 15), 0.05);
    EXPECT_GE(WhiteShare(*four, 15, 31), 0.95);
}

// Every 16 x 16 block of a dithered gradient keeps its mean colour.
TEST(Dither, GradientKeepsItsBlockMeans) {
    const auto value = [](int32_t x, int32_t y) {
        return uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x + y) / 2);
    };
    for (int32_t bits : {8, 4}) {
        auto b = MakeBitmap(24, 256, 256, value);
        b->ConvertToDepth(bits);
        ASSERT_EQ(b->bits, bits);
        double worst = 0;
        for (int32_t by = 0; by < 256; by += 16) {
            for (int32_t bx = 0; bx < 256; bx += 16) {
                double sum[3] = {}, want[3] = {};
                for (int32_t y = by; y < by + 16; ++y) {
                    for (int32_t x = bx; x < bx + 16; ++x) {
                        // Pixels are now table indices, so they must go through the table before
                        // they can be compared with the source's channel values.
                        const RgbColor c = b->TableColor(int32_t(PixelAt(*b, x, y)));
                        const uint32_t v = value(x, y);
                        sum[0] += c.red;
                        sum[1] += c.green;
                        sum[2] += c.blue;
                        want[0] += v >> 16;
                        want[1] += v >> 8 & 255;
                        want[2] += v & 255;
                    }
                }
                // A block holds 256 pixels, so dividing the difference of the sums by 256 gives
                // the difference of the means. The worst block and channel may be off by 8 levels;
                // single pixels may be much further off.
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(sum[k] - want[k]) / 256);
            }
        }
        EXPECT_LE(worst, 8.0) << bits;
    }
}

TEST(Reduce, FourBitsToOneSetsTheNearestBlackAndWhite) {
    // x + y reaches 20 and wraps at 16, so all sixteen colours occur. The width of 19 leaves the
    // last byte of each 1 bit row partly used.
    auto b = MakeBitmap(4, 19, 3, [](int32_t x, int32_t y) { return uint32_t(x + y) & 15; });
    const BitmapC before(*b);
    const ColorTableC bw(ColorTableKind::BlackWhite);
    b->ReduceToTable(bw);
    ExpectFormat(*b, 1, ColorTableKind::BlackWhite);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 19; ++x) {
            const RgbColor c = before.TableColor(int32_t(PixelAt(before, x, y)));
            EXPECT_EQ(PixelAt(*b, x, y), uint32_t(bw.NearestIndex(c))) << x << ", " << y;
        }
}

// The expected index comes from a separately built table of the same depth, so the test follows
// the table's own idea of nearest. The colour depends on x alone, so checking one row is enough.
TEST(Reduce, TrueColourToEachStandardTable) {
    const uint32_t colours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xC0C0C0};
    for (int32_t bits : {1, 4, 8}) {
        auto b = MakeBitmap(24, 6, 2, [&](int32_t x, int32_t) { return colours[x]; });
        b->ReduceToDepth(bits);
        const ColorTableC table(bits);
        ExpectFormat(*b, bits, table.Kind());
        for (int32_t x = 0; x < 6; ++x) {
            const uint32_t v = colours[x];
            const int32_t want = table.NearestIndex(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
            EXPECT_EQ(PixelAt(*b, x, 1), uint32_t(want)) << bits << ": " << x;
        }
    }
}

// No index may be copied across: source index 0 is a red that becomes 12, and index 1 is black and
// becomes 0. The red of 250 and the off-white are not exact table colours, so a search for equal
// colours would not do.
TEST(Reduce, EightBitOwnTableToSixteenColours) {
    const RgbColor own[3] = {{250, 0, 0}, {0, 0, 0}, {255, 255, 250}};
    auto b = MakeBitmap(
        8, 5, 2, [](int32_t x, int32_t) { return uint32_t(x % 3); }, new ColorTableC(8, own, 3));
    b->ReduceToDepth(4);
    ExpectFormat(*b, 4, ColorTableKind::SixteenColors);
    EXPECT_EQ(PixelAt(*b, 0, 0), 12u);
    EXPECT_EQ(PixelAt(*b, 1, 0), 0u);
    EXPECT_EQ(PixelAt(*b, 2, 1), 15u);
    EXPECT_EQ(PixelAt(*b, 3, 1), 12u);
}

// Both calls leave a 4 bit image alone when asked for 8 bits: depth, table and pixel bytes all
// stay.
TEST(Reduce, TowardsADeeperTableChangesNothing) {
    auto b = MakeBitmap(4, 5, 2, [](int32_t x, int32_t) { return uint32_t(x); });
    const BitmapC before(*b);
    b->ReduceToDepth(8);
    b->ConvertToDepth(8);
    EXPECT_EQ(b->bits, 4);
    EXPECT_EQ(b->colorTable->Kind(), ColorTableKind::SixteenColors);
    EXPECT_EQ(std::memcmp(b->pixels, before.pixels, BlockSize(before.pixels)), 0);
}

}  // namespace
