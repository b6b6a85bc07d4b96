// Rescaling: nearest pixel and 2 x 2 interpolation against per-pixel models
// written from the rules (positions, weights in eighths, pixel pairs).
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/rescale.h>

#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// nearest is the model for pxmRescale, and interpolated the one for pxmRescaleGreyInterpolated;
// the latter is built from split, at and value.
class Rescale : public pxmtest::ImageTest {
  protected:
    // Nearest pixel: bilevel rounds in single precision and clamps, grey
    // floors 16.16 steps.
    uint32_t nearest(const pixr* s, int W, int H, int x, int y) {
        const int w = s->width, h = s->height;
        if (s->depth == 1) {
            // Single precision is part of the rule, since double could round some positions the
            // other way. For 3 to 2, column 1 gives 1.5 + 0.5 = 2. Enlarging 3 to 6, column 5
            // gives 2.5 + 0.5 = 3, one past the end, which is why the clamp is needed.
            const float r = (float)w / W, q = (float)h / H;
            const int c = std::min((int)((float)x * r + 0.5f), w - 1);
            const int row = std::min((int)((float)y * q + 0.5f), h - 1);
            return getPixel(s, c, row);
        }
        // The steps are truncated to 1/65536 of a pixel, so the product stays below the source
        // size and needs no clamp. For 3 to 2 the step is 98304, and column 1 lands on source
        // column 1.
        const uint64_t sx = (uint64_t)(65536.0 * w / W), sy = (uint64_t)(65536.0 * h / H);
        return getPixel(s, (int)((x * sx) >> 16), (int)((y * sy) >> 16));
    }
    // Interpolation: the split of an even value for weight indices i, j.
    static void split(int v, int i, int j, int (&part)[4]) {
        // Cuts v across first and then cuts both pieces down, dropping fractions on the way. The
        // remainders go into the later parts, so the four add up to v again: v = 100 with i = 3, j
        // = 2 gives a = 62 and the parts 46, 28, 16 and 10.
        const int a = (int)(v * ((8 - i) / 8.0));
        const double fy = (8 - j) / 8.0;
        part[0] = (int)(a * fy);
        part[1] = (int)((v - a) * fy);
        part[2] = a - part[0];
        part[3] = v - a - part[1];
    }
    // 8-bit value of source pixel (x, y) with the last column and row
    // repeated beyond the image, lowest bit cleared.
    static int at(const pixr* s, int x, int y) {
        x = std::min(x, s->width - 1), y = std::min(y, s->height - 1);
        const uint32_t v = getPixel(s, x, y);
        // Multiplying by 17 spreads 4-bit values over 0 to 255, so 15 becomes 255 and then 254
        // without its lowest bit.
        return (int)((s->depth == 4 ? v * 17 : v) & ~1u);
    }
    // Takes from each of the four neighbours the part for its own corner. Fractions are dropped
    // per neighbour before the sum, so weighting and adding in one go would give other values.
    static int value(const pixr* s, int col, int row, int i, int j) {
        int tl[4], tr[4], bl[4], br[4];
        split(at(s, col, row), i, j, tl);
        split(at(s, col + 1, row), i, j, tr);
        split(at(s, col, row + 1), i, j, bl);
        split(at(s, col + 1, row + 1), i, j, br);
        return tl[0] + tr[1] + bl[2] + br[3];
    }
    // The whole output by the rules, 8-bit values (narrowed to 4 bits for a
    // 4-bit source).
    std::vector<int> interpolated(const pixr* s, int W, int H) {
        // Positions across have 14 fraction bits: p >> 14 is the column, and the next three bits
        // are the weight index. Positions down have 11. For 40 to 80 the step is 8192, so x = 3
        // stands at 24576, which is column 1, index 4.
        const uint64_t sx = (uint64_t)(16384.0 * s->width / W);
        const uint64_t sy = (uint64_t)(2048.0 * s->height / H);
        int i2of[8];
        for (int i = 0; i < 8; ++i) {
            // Weight index of the second pixel of a pair, derived from the index of the first and
            // rounded to the nearest eighth.
            i2of[i] = (int)(((2048 * (uint64_t)i + sx + 1024) >> 11) % 8);
            // Both pixels of a pair read the same column, so rounding must not carry the index
            // round to 0. With step 7168 and index 4 the position is 15360, or 7.5 eighths;
            // rounding would give 8 and hence 0, so 7 is kept.
            if (i2of[i] == 0 && ((2048 * (uint64_t)i + sx) >> 11) % 8 == 7) i2of[i] = 7;
        }
        std::vector<int> out((size_t)W * H);
        for (int y = 0; y < H; ++y) {
            const int row = (int)((y * sy) >> 11), j = (int)(((y * sy) >> 8) & 7);
            for (int g = 0; 4 * g < W; ++g) {
                // Which pixels are computed with the one before them.
                const uint64_t f0 = (4 * g * sx) % 16384;
                // A sum of 16384 or more means that this output pixel lies in a later source
                // column than the one before it. For 40 to 80, f0 = 0 gives 8192, 16384, 8192:
                // pixels 0 and 1 share a column, and so do 2 and 3.
                const uint64_t f1 = f0 + sx, f2 = f1 % 16384 + sx, f3 = f2 % 16384 + sx;
                const bool c1 = f1 >= 16384, c2 = f2 >= 16384, c3 = f3 >= 16384;
                bool paired[4] = {false, false, false, false};
                // Two pairs are made when neither pixel 1 nor pixel 3 crosses; otherwise there is
                // at most one, the first that fits. After the pair 1 and 2, pixel 3 stands alone
                // even if it shares their column.
                if (!c1 && !c3)
                    paired[1] = paired[3] = true;
                else if (!c1)
                    paired[1] = true;
                else if (!c2)
                    paired[2] = true;
                else if (!c3)
                    paired[3] = true;
                for (int k = 0; k < 4 && 4 * g + k < W; ++k) {
                    const int x = 4 * g + k;
                    // A paired pixel takes the position of its predecessor and then the index from
                    // i2of, so its value can differ from what the same pixel would get when
                    // computed alone.
                    const uint64_t p = (paired[k] ? x - 1 : x) * sx;
                    const int i = (int)((p >> 11) & 7);
                    const int v = value(s, (int)(p >> 14), row, paired[k] ? i2of[i] : i, j);
                    out[(size_t)y * W + x] = s->depth == 4 ? v >> 4 : v;
                }
            }
        }
        return out;
    }
};

TEST_F(Rescale, NearestPixelMatchesItsRules) {
    struct Case {
        int w, h, d, W, H;
    } cases[] = {{3, 3, 1, 2, 2},     {3, 3, 8, 2, 2},    {50, 20, 1, 101, 41},
                 {97, 31, 1, 40, 13}, {33, 17, 4, 70, 9}, {64, 64, 8, 23, 99},
                 {45, 7, 4, 11, 30},  {100, 3, 8, 1, 1},  {1, 1, 1, 37, 5}};
    for (const Case& c : cases) {
        pixr* src = random(c.w, c.h, c.d);
        pixr* out = nullptr;
        ASSERT_EQ(pxmRescale(ctx, src, c.W, c.H, &out), PXM_OK);
        ASSERT_EQ(out->width, c.W);
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x)
                ASSERT_EQ(getPixel(out, x, y), nearest(src, c.W, c.H, x, y))
                    << c.w << "x" << c.h << "@" << c.d << " " << x << "," << y;
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        destroy({src, out});
    }
    // The two paths round differently: 3 -> 2 takes columns 0, 2 of a
    // bilevel row and 0, 1 of a grey one; doubling a bilevel row takes
    // 0, 1, 1, 2, 2, ...
    pixr* bits = make(3, 1, 1);
    // The marked pixels sit where the other path's rounding would miss them and read a 0 instead.
    setPixel(bits, 2, 0, 1);
    pixr* grey = make(3, 1, 8);
    setPixel(grey, 1, 0, 77);
    pixr *b2 = nullptr, *g2 = nullptr, *wide = nullptr;
    ASSERT_EQ(pxmRescale(ctx, bits, 2, 1, &b2), PXM_OK);
    ASSERT_EQ(pxmRescale(ctx, grey, 2, 1, &g2), PXM_OK);
    ASSERT_EQ(pxmRescale(ctx, bits, 6, 1, &wide), PXM_OK);
    EXPECT_EQ(getPixel(b2, 1, 0), 1u);
    EXPECT_EQ(getPixel(g2, 1, 0), 77u);
    const uint32_t doubled[] = {0, 0, 0, 1, 1, 1};  // columns 0, 1, 1, 2, 2, 2
    for (int x = 0; x < 6; ++x) EXPECT_EQ(getPixel(wide, x, 0), doubled[x]) << x;
    destroy({bits, grey, b2, g2, wide});
}

TEST_F(Rescale, InterpolationMatchesItsRules) {
    struct Case {
        int w, h, d, W, H;
    } cases[] = {{40, 30, 8, 80, 60},  {40, 30, 8, 93, 121}, {101, 77, 8, 37, 28},
                 {13, 9, 8, 13, 9},    {17, 11, 4, 40, 23},  {64, 40, 4, 23, 15},
                 {9, 5, 8, 70, 41},    {200, 10, 8, 74, 3},  {5, 5, 8, 1, 1},
                 {300, 12, 8, 111, 4}, {300, 12, 4, 111, 4}, {70, 9, 8, 256, 20}};
    // The vector forms and the word form alike.
    for (bool simd : {true, false})
        for (const Case& c : cases) {
            pxm::kernelSimd = simd;
            SCOPED_TRACE(::testing::Message() << "simd " << simd);
            pixr* src = random(c.w, c.h, c.d);
            pixr* out = nullptr;
            ASSERT_EQ(pxmRescaleGreyInterpolated(ctx, src, c.W, c.H, &out), PXM_OK);
            const std::vector<int> want = interpolated(src, c.W, c.H);
            for (int y = 0; y < c.H; ++y)
                for (int x = 0; x < c.W; ++x)
                    ASSERT_EQ((int)getPixel(out, x, y), want[(size_t)y * c.W + x])
                        << c.w << "x" << c.h << "@" << c.d << " -> " << c.W << "x" << c.H << " at "
                        << x << "," << y;
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(src));
            destroy({src, out});
        }
    pxm::kernelSimd = true;
}

TEST_F(Rescale, UniformAreasAndResolution) {
    struct Case {
        int d;
        uint32_t v, want;
    } cases[] = {{8, 255, 254}, {8, 0, 0}, {4, 15, 15}, {8, 100, 100}};
    for (const Case& c : cases) {
        pixr* src = make(30, 20, c.d);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) setPixel(src, x, y, c.v);
        pixr* out = nullptr;
        ASSERT_EQ(pxmRescaleGreyInterpolated(ctx, src, 71, 9, &out), PXM_OK);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 71; ++x)
                ASSERT_EQ(getPixel(out, x, y), c.want) << c.d << " " << c.v;
        destroy({src, out});
    }
    // 300 dpi, 2550 -> 1000 pixels: 117 dpi in whole dots per inch.
    pixr* page = make(2550, 4, 1);
    pixr* out = nullptr;
    ASSERT_EQ(pxmRescale(ctx, page, 1000, 2, &out), PXM_OK);
    EXPECT_EQ(out->xRes, 117u << 16);
    EXPECT_EQ(out->yRes, 150u << 16);
    destroy({page, out});
}

TEST_F(Rescale, ColourPlanesAndGivenOutputs) {
    pixr* src = random(20, 12, 8, 0.5, 3);
    pixr* out = nullptr;
    ASSERT_EQ(pxmRescaleGreyInterpolated(ctx, src, 31, 17, &out), PXM_OK);
    ASSERT_EQ(out->planeCount, 3);
    EXPECT_EQ(out->planes[0]->colorModel, src->planes[0]->colorModel);
    for (int i = 0; i < 3; ++i) {
        pixr* single = nullptr;
        ASSERT_EQ(pxmRescaleGreyInterpolated(ctx, src->planes[i], 31, 17, &single), PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(single, out->planes[i])) << i;
        destroy({single});
    }
    // A given larger output is written and cleared beyond the size.
    pixr* big = make(40, 20, 8);
    // Inverting the cleared image makes it nonzero throughout, so the zeros read further down
    // prove that the call cleared them.
    pxmInvertImage(ctx, big, &big);
    pixr* plane = random(20, 12, 8);
    big->xRes = (300 * 31 / 20) << 16, big->yRes = (300 * 17 / 12) << 16;
    ASSERT_EQ(pxmRescale(ctx, plane, 31, 17, &big), PXM_OK);
    // Column 35 lies right of the 31 written columns, and row 18 below the 17 written rows, both
    // inside the 40 x 20 image.
    EXPECT_EQ(getPixel(big, 35, 5), 0u);
    EXPECT_EQ(getPixel(big, 5, 18), 0u);
    // Rescaling into the source itself is refused.
    pixr* same = plane;
    EXPECT_EQ(pxmRescale(ctx, plane, 20, 12, &same), PXM_ERR_BAD_ARG);
    // same is a second name for plane, so it must not be listed here as well.
    destroy({src, out, big, plane});
}

TEST_F(Rescale, FailuresLeaveTheSourceBorderClear) {
    pixr* src = random(50, 40, 8);
    pixr* out = nullptr;
    // Stopped by the progress poll (8-bit: after the rows; 4-bit: per row).
    pxmtest::progressStopAfter(0);
    EXPECT_EQ(pxmRescaleGreyInterpolated(ctx, src, 20, 30, &out), PXM_ERR_CANCELLED);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(src));
    pixr* four = random(50, 40, 4);
    pxmtest::progressStopAfter(3);
    EXPECT_EQ(pxmRescaleGreyInterpolated(ctx, four, 20, 30, &out), PXM_ERR_CANCELLED);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(four));
    pxmtest::progressStopAfter(2);
    EXPECT_EQ(pxmRescale(ctx, src, 20, 30, &out), PXM_ERR_CANCELLED);
    pxmtest::progressGoOn();
    // Out of memory at every allocation, context and C heap.
    for (pixr* s : {src, four}) {
        EXPECT_EQ(pxmtest::injectHeapFailures(
                      [&] { return pxmRescaleGreyInterpolated(ctx, s, 77, 13, &out); },
                      [&] { pxmDestroyImage(ctx, &out); }),
                  "");
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(s));
        EXPECT_EQ(pxmtest::injectFailures(
                      stats, [&] { return pxmRescale(ctx, s, 77, 13, &out); },
                      [&] { pxmDestroyImage(ctx, &out); }),
                  "");
    }
    // Resolutions that do not fit, bad depths, a wanted size below 1.
    pixr* fine = make(2, 2, 8);
    // 60000 dpi times 10 is 600000, more than the 16 whole bits of the resolution can hold.
    fine->xRes = 60000u << 16;
    EXPECT_EQ(pxmRescale(ctx, fine, 20, 2, &out), PXM_ERR_BAD_ARG);
    pixr* two = make(4, 4, 2);
    EXPECT_EQ(pxmRescale(ctx, two, 8, 8, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    pixr* bits = make(4, 4, 1);
    EXPECT_EQ(pxmRescaleGreyInterpolated(ctx, bits, 8, 8, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    // A width of 0 is not an error: the call succeeds and gives an image without columns.
    EXPECT_EQ(pxmRescale(ctx, src, 0, 5, &out), PXM_OK);
    EXPECT_EQ(out->width, 0);
    destroy({src, four, fine, two, bits, out});
}

}  // namespace
