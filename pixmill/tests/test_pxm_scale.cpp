// The scaling driver picks the exact method its list names (checked against
// calling that method directly) and rescales otherwise; depth conversion
// over its whole pair table.
#include <gtest/gtest.h>
#include <pixmill/bctable.h>
#include <pixmill/expand.h>
#include <pixmill/floyd.h>
#include <pixmill/props.h>
#include <pixmill/pxm_scale.h>
#include <pixmill/reduce.h>
#include <pixmill/rescale.h>
#include <pixmill/resconv.h>
#include <pixmill/subsmpl.h>

#include <functional>
#include <string>

#include "imagetest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Adds nothing to ImageTest but the suite name; the context, the generator, the stats and the
// helpers make, random and destroy come from there.
class Scale : public pxmtest::ImageTest {};

using Direct = std::function<PxmError(PxmContext*, pixr*, pixr**)>;

// Each case names a scaling and the one call that should carry it out. The driver and that call
// get the same random source, and their results must agree in pixels and horizontal resolution, so
// a different method of the same output size is noticed.
TEST_F(Scale, PicksTheMethodItsListNames) {
    // Builds a cascade of one to four halvings. Stages in use get rank 2 and the others 0: rank(3)
    // passes 2, 2, 2, 0 and takes 640 x 480 to 80 x 60.
    auto rank = [](int stages) {
        return [stages](PxmContext* c, pixr* s, pixr** o) {
            return pxmReduceRankCascade(c, s, 2, stages > 1 ? 2 : 0, stages > 2 ? 2 : 0,
                                        stages > 3 ? 2 : 0, o);
        };
    };
    auto expand = [](int n) {
        return [n](PxmContext* c, pixr* s, pixr** o) { return pxmExpand(c, s, n, o); };
    };
    // The number is not always the divisor: 1 stands for two thirds, taking 90 x 60 to 60 x 40,
    // while 2, 4 and 32 keep one pixel in that many, with the remainder dropped, as in 200 to 6.
    auto subsample = [](int n) {
        return [n](PxmContext* c, pixr* s, pixr** o) { return pxmSubsample(c, s, n, o); };
    };
    // Sizes change by t / f: 3 to 1 takes 90 to 30, and 2 to 3 takes 40 to 60.
    auto resolution = [](int f, int t) {
        return [f, t](PxmContext* c, pixr* s, pixr** o) {
            return pxmConvertResolution(c, s, f, t, o);
        };
    };
    // The general fallback. The flag is settled per case in the table: mode 3 interpolates 4-bit
    // and 8-bit images, but a 1-bit image gets the plain rescale in either mode.
    auto rescale = [](int W, int H, bool interpolate) {
        return [=](PxmContext* c, pixr* s, pixr** o) {
            return interpolate ? pxmRescaleGreyInterpolated(c, s, W, H, o)
                               : pxmRescale(c, s, W, H, o);
        };
    };
    const Direct duplicate = [](PxmContext* c, pixr* s, pixr** o) {
        return pxmDuplicateImage(c, s, o);
    };
    // Neighbouring cases differ by little on purpose. 1000 to 500 columns is a halving, 499 is a
    // rescale. Halving both ways may drop an odd column, as 101 to 50, but halving rows alone
    // wants an even height: 80 rows are exact, 81 are not. A third of the size is exact for 8-bit
    // images and a rescale for 4-bit ones.
    struct Case {
        int w, h, d, W, H, mode;
        Direct direct;
        // Whether the driver should find an exact method, which is asked separately and must agree
        // with the method chosen in direct.
        bool exact;
    } cases[] = {
        {1000, 800, 1, 500, 400, 1, rank(1), true},
        {1000, 800, 1, 499, 400, 1, rescale(499, 400, false), false},
        {101, 80, 1, 50, 40, 1, rank(1), true},
        {101, 80, 1, 101, 40, 1,
         [](PxmContext* c, pixr* s, pixr** o) {
             return pxmReduceRows(c, s, 2, PXM_REDUCE_FIRST, o);
         },
         true},
        {101, 81, 1, 101, 40, 1, rescale(101, 40, false), false},
        {100, 60, 1, 101, 60, 3, rescale(101, 60, false), false},  // bilevel never interpolated
        {100, 60, 1, 200, 60, 1,
         [](PxmContext* c, pixr* s, pixr** o) { return pxmExpandColumns(c, s, 2, o); }, true},
        {100, 60, 1, 50, 60, 1,
         [](PxmContext* c, pixr* s, pixr** o) {
             return pxmReduceColumns(c, s, 2, PXM_REDUCE_FIRST, o);
         },
         true},
        {100, 60, 1, 100, 120, 1,
         [](PxmContext* c, pixr* s, pixr** o) { return pxmExpandRows(c, s, 2, o); }, true},
        {640, 480, 1, 40, 30, 1, rank(4), true},
        {640, 480, 1, 80, 60, 1, rank(3), true},
        {33, 20, 1, 132, 80, 1, expand(4), true},
        {33, 20, 1, 33, 20, 1, duplicate, true},
        {100, 60, 2, 200, 120, 1, expand(2), true},
        {90, 60, 8, 30, 20, 1, resolution(3, 1), true},
        {90, 60, 4, 30, 20, 1, rescale(30, 20, false), false},
        {90, 60, 4, 30, 20, 3, rescale(30, 20, true), false},
        {90, 60, 8, 60, 40, 1, subsample(1), true},
        {91, 61, 4, 60, 40, 1, subsample(1), true},
        {90, 60, 8, 45, 30, 1, subsample(2), true},
        {90, 60, 4, 22, 15, 1, subsample(4), true},
        {200, 100, 8, 6, 3, 1, subsample(32), true},
        {40, 30, 8, 60, 45, 1, resolution(2, 3), true},
        {40, 30, 4, 60, 45, 1, resolution(2, 3), true},
        {40, 30, 8, 40, 30, 3, duplicate, true},
        {20, 10, 8, 320, 160, 1, expand(16), true},
        {40, 30, 8, 61, 45, 3, rescale(61, 45, true), false},
        {40, 30, 8, 61, 45, 1, rescale(61, 45, false), false},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + "@" +
                                 std::to_string(c.d) + " -> " + std::to_string(c.W) + "x" +
                                 std::to_string(c.H);
        // Starts at -1, which is neither answer, so a call that returns without writing it fails
        // the comparison.
        int32_t exact = -1;
        EXPECT_EQ(pxmIsExactScale(ctx, c.w, c.h, c.d, c.W, c.H, &exact), PXM_OK);
        EXPECT_EQ(exact, c.exact ? 1 : 0) << what;
        pixr* src = random(c.w, c.h, c.d);
        pixr *got = nullptr, *want = nullptr;
        ASSERT_EQ(pxmScaleToSize(ctx, src, c.W, c.H, 0, c.mode, &got), PXM_OK) << what;
        ASSERT_EQ(c.direct(ctx, src, &want), PXM_OK) << what;
        // Checked against the case as well as the direct result, since both calls could agree on a
        // wrong size.
        EXPECT_EQ(got->width, c.W) << what;
        EXPECT_EQ(got->height, c.H) << what;
        EXPECT_TRUE(pxmtest::sameImage(got, want)) << what;
        EXPECT_EQ(got->xRes, want->xRes) << what;
        destroy({src, got, want});
    }
}

// Even in nearest mode a halving of a 1-bit image counts the set pixels of each 2 x 2 block and
// does not pick one of them. Two of four set the output pixel, one does not.
TEST_F(Scale, RankHalvingKeepsTwoOfFour) {
    pixr* src = make(1000, 800, 1);
    setPixel(src, 10, 20, 1);
    setPixel(src, 11, 21, 1);  // block (5, 10): two of four
    setPixel(src, 40, 40, 1);  // block (20, 20): one of four
    pixr* out = nullptr;
    ASSERT_EQ(pxmScaleToSize(ctx, src, 500, 400, 0, PXM_SCALE_NEAREST, &out), PXM_OK);
    EXPECT_EQ(getPixel(out, 5, 10), 1u);
    EXPECT_EQ(getPixel(out, 20, 20), 0u);
    destroy({src, out});
}

TEST_F(Scale, PlanesInversionAndFailures) {
    pixr* colour = random(40, 30, 8, 0.5, 3);
    pixr* out = nullptr;
    // 40 x 30 to 61 x 45 has no exact method, so this goes through the interpolating rescale, with
    // inversion on.
    ASSERT_EQ(pxmScaleToSize(ctx, colour, 61, 45, 1, PXM_SCALE_INTERPOLATE, &out), PXM_OK);
    ASSERT_EQ(out->planeCount, 3);
    EXPECT_EQ(out->planes[0]->colorModel, colour->planes[0]->colorModel);
    // Each plane must equal its own rescale followed by an inversion. The inversion works in
    // place, so plane is both source and output.
    for (int i = 0; i < 3; ++i) {
        pixr* plane = nullptr;
        ASSERT_EQ(pxmRescaleGreyInterpolated(ctx, colour->planes[i], 61, 45, &plane), PXM_OK);
        ASSERT_EQ(pxmInvertImage(ctx, plane, &plane), PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(plane, out->planes[i])) << i;
        destroy({plane});
    }
    // The pointer is cleared at entry: an image it held stays the caller's.
    pixr* held = out;
    EXPECT_EQ(pxmScaleToSize(ctx, colour, 0, 45, 0, 1, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(out, nullptr);
    // A 2-bit image can be enlarged by a whole factor, but 3 / 2 has no exact method and the
    // rescale does not take this depth. The driver reports the depth; the exact-only call reports
    // a bad argument.
    pixr* two = random(100, 60, 2);
    EXPECT_EQ(pxmScaleToSize(ctx, two, 150, 90, 0, 1, &out), PXM_ERR_DEPTH);
    EXPECT_EQ(pxmScaleExact(ctx, two, 150, 90, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(out, nullptr);
    // This halves three planes by an exact method, and the next run rescales and inverts them.
    // With three planes an allocation can fail when earlier planes are already finished, and those
    // must be released too.
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmScaleToSize(ctx, colour, 20, 15, 0, 1, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmScaleToSize(ctx, colour, 61, 45, 1, 3, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    destroy({colour, held, two});
}

// Every pair of target and source depth: refused, or the values it promises.
TEST_F(Scale, ConvertDepthPairTable) {
    const int sources[] = {1, 2, 4, 8, 16};
    // 0 and 3 are not depths at all, and 16 is refused as a target whatever the source.
    const int targets[] = {0, 1, 2, 3, 4, 8, 16};
    // Written out independently of the library, with the target first. Equal depths are refused,
    // as are 2 to 4, 2 to 8 and 4 to 2, and a 16-bit source converts to nothing.
    auto allowed = [](int t, int d) {
        return (t == 1 && (d == 2 || d == 4 || d == 8)) ||
               ((t == 2 || t == 4) && (d == 1 || d == 8)) || (t == 8 && (d == 1 || d == 4));
    };
    for (int d : sources)
        for (int t : targets)
            for (int invert : {0, 1})
                for (int method : {PXM_DEPTH_THRESHOLD, PXM_DEPTH_DIFFUSE}) {
                    // 37 pixels do not fill the last word at 1, 2, 4 or 8 bits, so every accepted
                    // target has padding that must come out clear.
                    pixr* src = random(37, 9, d);
                    pixr* out = nullptr;
                    const PxmError err = pxmConvertDepth(ctx, src, t, invert, method, &out);
                    const std::string what = std::to_string(d) + " -> " + std::to_string(t) +
                                             (invert ? " inverted" : "") +
                                             (method == PXM_DEPTH_DIFFUSE ? " diffused" : "");
                    // A refused pair creates no output, so only the source is left to destroy.
                    if (!allowed(t, d)) {
                        EXPECT_EQ(err, PXM_ERR_DEPTH) << what;
                        EXPECT_EQ(out, nullptr);
                        destroy({src});
                        continue;
                    }
                    ASSERT_EQ(err, PXM_OK) << what;
                    EXPECT_EQ(out->depth, t);
                    EXPECT_EQ(out->width, 37);
                    EXPECT_EQ(out->xRes, src->xRes);
                    EXPECT_TRUE(pxmtest::borderAndPaddingClear(out)) << what;
                    // The method matters only for 1-bit targets from 4 or 8 bits. A 2-bit source
                    // is thresholded even when diffusion is asked for, and 8 to 2 is diffused
                    // under either method.
                    const bool diffused = method == PXM_DEPTH_DIFFUSE && t == 1 && d >= 4;
                    if (diffused || (t == 2 && d == 8)) {
                        // The diffusion with the brightness/contrast table.
                        uint8_t* tone = nullptr;
                        // The table is sized by the source depth, 16 or 256 levels, and the
                        // inversion is built into it, so the diffusion result is not inverted
                        // afterwards.
                        ASSERT_EQ(
                            pxmMakeBrightnessContrastTable(ctx, 1.1, 0, 1 << d, 256, invert, &tone),
                            PXM_OK);
                        pixr* want = nullptr;
                        ASSERT_EQ(t == 2   ? pxmFloydGrey8To2(ctx, src, nullptr, tone, &want)
                                  : d == 4 ? pxmFloydGrey4ToBilevel(ctx, src, nullptr, tone, &want)
                                           : pxmFloydGrey8ToBilevel(ctx, src, nullptr, tone, &want),
                                  PXM_OK);
                        EXPECT_TRUE(pxmtest::sameImage(out, want)) << what;
                        pxmFreeBrightnessContrastTable(ctx, &tone);
                        destroy({want});
                    } else {
                        for (int y = 0; y < 9; ++y)
                            for (int x = 0; x < 37; ++x) {
                                const uint32_t v = getPixel(src, x, y), o = getPixel(out, x, y);
                                const uint32_t top = (1u << t) - 1;
                                uint32_t want;
                                // The order of the tests matters: once target 1 and source 1 are
                                // gone, only 8 to 4 and 4 to 8 remain. Dark becomes set: from 8
                                // bits, 127 gives 1 and 128 gives 0. A set 1-bit pixel becomes 0
                                // and a clear one the top value. Inverted, 0x9C gives 15 - 9 = 6
                                // and a 4-bit 5 gives 10 * 17 = 170.
                                if (t == 1)
                                    want = invert ? v >= (1u << d) / 2 : v < (1u << d) / 2;
                                else if (d == 1)
                                    want = (v != 0) == (invert != 0) ? top : 0;
                                else if (t == 4)  // from 8: the high nibble
                                    want = invert ? 15 - (v >> 4) : v >> 4;
                                else  // 8 from 4
                                    want = (invert ? 15 - v : v) * 17;
                                ASSERT_EQ(o, want) << what << " at " << x << "," << y;
                            }
                    }
                    destroy({src, out});
                }
    pixr* colour = make(4, 4, 8, 3);
    pixr* out = nullptr;
    // 8 to 1 is an accepted pair, so the refusal here comes from the three planes alone.
    EXPECT_EQ(pxmConvertDepth(ctx, colour, 1, 0, 1, &out), PXM_ERR_PLANES_NOT_ALLOWED);
    pixr* bits = random(20, 20, 1);
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmConvertDepth(ctx, bits, 8, 1, 1, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    // The diffused path is tried apart from the plain one above, because it works with a tone
    // table besides the output image.
    pixr* grey = random(20, 20, 8);
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmConvertDepth(ctx, grey, 1, 1, PXM_DEPTH_DIFFUSE, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    destroy({colour, bits, grey});
}

}  // namespace
