// Image entries of subsampling, replication, one-axis reduction and
// enlargement, rank and grey reduction and the AND to a reference, against
// per-pixel models.
#include <gtest/gtest.h>
#include <pixmill/expand.h>
#include <pixmill/props.h>
#include <pixmill/reduce.h>
#include <pixmill/subsmpl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imagetest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Fixture shared by the tests below. It adds one whole-image check to the base fixture, so each
// test only has to state what a single output pixel should be.
class Entries : public pxmtest::ImageTest {
  protected:
    // Every pixel of out against want(x, y); border and padding clear.
    template <typename Want>
    ::testing::AssertionResult all(const pixr* out, Want want) {
        // Stops at the first mismatch in row order. On a mismatch want runs a second time for the
        // message, so a model must return the same value on every call. An image with no pixels
        // passes this loop, which is one reason the tests assert sizes separately.
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x)
                if (getPixel(out, x, y) != want(x, y))
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << getPixel(out, x, y) << " not "
                           << want(x, y);
        if (!pxmtest::borderAndPaddingClear(out)) return ::testing::AssertionFailure() << "padding";
        return ::testing::AssertionSuccess();
    }
};

// Phase of subsampling output pixel x (W the output width).
int phase(int d, int f, int x, int W) {
    // Rounds W down to a multiple of 8; the outputs from there on are the tail. A width of 18 has
    // its tail at 16 and 17, and a width below 8 is all tail.
    const bool tail = x >= W / 8 * 8;
    // The phase moves one column per output and starts again every eight. By 16, output 7 reads
    // 112 + 15 = 127, while tail output 8 reads 128 + 0. The phase stays below f, so the column
    // read never leaves its own block of f.
    if (d == 1) return f == 16 ? (tail ? 0 : 8) + x % 8 : f == 32 ? (tail ? 0 : 24) + x % 8 : 0;
    // At 4 bits only the tail is shifted: by 4, outputs 8 and 9 of a width of 10 read 32 + 3 = 35
    // and 36 + 3 = 39.
    if (d == 4 && tail) return f == 4 ? 3 : f >= 8 ? 7 : 0;
    return 0;
}

TEST_F(Entries, SubsamplePhasesAndTwoThirds) {
    for (int d : {1, 4, 8})
        for (int f : {2, 4, 8, 16, 32})
            for (int w : {40, 77, 160, 301}) {
                // The widths mix the two regions: 160 by 2 gives 80 outputs with no tail, 160 by
                // 32 gives 5 that are all tail, and 301 by 32 gives 9, eight of them body and one
                // tail.
                pixr* src = random(w, 70, d);
                pixr* out = nullptr;
                ASSERT_EQ(pxmSubsample(ctx, src, f, &out), PXM_OK);
                ASSERT_EQ(out->width, w / f);
                EXPECT_EQ(out->xRes, src->xRes / (uint32_t)f);
                EXPECT_TRUE(all(out,
                                [&](int x, int y) {
                                    return getPixel(src, f * x + phase(d, f, x, out->width), f * y);
                                }))
                    << d << "-bit by " << f << " width " << w;
                destroy({src, out});
            }
    // The stated columns: 4-bit width 40 by 4 reads 0, 4, .., 28, 35, 39;
    // bilevel width 160 by 16 reads 8, 25, 42, .., 127, 128, 145. Only those
    // columns are marked, so every output pixel must be marked.
    struct Picked {
        // Both cases give ten outputs, so each list holds eight body columns followed by two tail
        // columns.
        int d, w, f;
        std::vector<int> cols;
    } picked[] = {{4, 40, 4, {0, 4, 8, 12, 16, 20, 24, 28, 35, 39}},
                  {1, 160, 16, {8, 25, 42, 59, 76, 93, 110, 127, 128, 145}}};
    for (const Picked& p : picked) {
        pixr* src = make(p.w, 1, p.d);
        for (int c : p.cols) setPixel(src, c, 0, p.d == 1 ? 1 : 15);
        pixr* out = nullptr;
        ASSERT_EQ(pxmSubsample(ctx, src, p.f, &out), PXM_OK);
        ASSERT_EQ(out->width, 10);
        EXPECT_TRUE(all(out, [&](int, int) { return p.d == 1 ? 1u : 15u; })) << p.d;
        destroy({src, out});
    }
    // Two thirds: (2c + h + v) / 4 at 4 bits, c/2 + h/4 + v/4 at 8 bits.
    for (int d : {4, 8})
        for (int w : {7, 9, 20, 41}) {
            pixr* src = random(w, w - 2, d);
            pixr* out = nullptr;
            // A factor of 1 selects the two-thirds reduction, not a copy.
            ASSERT_EQ(pxmSubsample(ctx, src, 1, &out), PXM_OK);
            // Multiplying before dividing matters: width 20 gives 40 / 3 = 13, where 2 * (20 / 3)
            // would give 12.
            ASSERT_EQ(out->width, 2 * w / 3);
            ASSERT_EQ(out->height, 2 * (w - 2) / 3);
            EXPECT_TRUE(all(out,
                            [&](int x, int y) {
                                // Each 3x3 source block yields 2x2 outputs, one per corner. Even
                                // outputs take the block's first row or column and odd ones its
                                // third. Output (5,5) has k = m = 2, so its corner is (8,8).
                                const int k = y / 2, m = x / 2;
                                const int cr = y % 2 ? 3 * k + 2 : 3 * k,
                                          cc = x % 2 ? 3 * m + 2 : 3 * m;
                                // c is the corner, h the middle column in the corner's row and v
                                // the middle row in the corner's column. The centre pixel of the
                                // block is not used.
                                const uint32_t c = getPixel(src, cc, cr),
                                               h = getPixel(src, 3 * m + 1, cr),
                                               v = getPixel(src, cc, 3 * k + 1);
                                // The rounding differs by depth. At 4 bits the sum is divided
                                // once, so white stays (30 + 15 + 15) / 4 = 15; at 8 bits each
                                // term is truncated before adding.
                                return d == 4 ? (2 * c + h + v) / 4 : c / 2 + h / 4 + v / 4;
                            }))
                << d << "-bit width " << w;
            destroy({src, out});
        }
    pixr* white = make(9, 9, 8);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) setPixel(white, x, y, 255);
    pixr* out = nullptr;
    ASSERT_EQ(pxmSubsample(ctx, white, 1, &out), PXM_OK);
    // White darkens slightly because each term loses its remainder: 127 + 63 + 63 = 253.
    EXPECT_EQ(getPixel(out, 5, 5), 253u);
    pixr* bits = make(9, 9, 1);
    // Two thirds is refused for bilevel input although factor 1 is accepted at 4 and 8 bits;
    // factor 3 is refused as well.
    EXPECT_EQ(pxmSubsample(ctx, bits, 1, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSubsample(ctx, bits, 3, &out), PXM_ERR_BAD_ARG);
    destroy({white, out, bits});
}

TEST_F(Entries, ReplicationAtEveryDepthAndFactor) {
    for (int d : {1, 2, 4, 8})
        for (int f : {2, 4, 8, 16, 32}) {
            // The 8-bit by 4 case asks for three planes, which is why the comparison below goes
            // plane by plane.
            pixr* src = random(f == 32 ? 5 : 13, 3, d, 0.5, d == 8 && f == 4 ? 3 : 1);
            pixr* out = nullptr;
            ASSERT_EQ(pxmExpand(ctx, src, f, &out), PXM_OK);
            for (int p = 0; p < src->planeCount; ++p) {
                // With a single plane the image itself holds the pixels; only a multi-plane image
                // is read through planes.
                const pixr* s = src->planeCount > 1 ? src->planes[p] : src;
                const pixr* o = out->planeCount > 1 ? out->planes[p] : out;
                EXPECT_TRUE(all(o, [&](int x, int y) { return getPixel(s, x / f, y / f); }))
                    << d << "-bit by " << f;
            }
            destroy({src, out});
        }
    pixr* dot = make(1, 1, 1);
    setPixel(dot, 0, 0, 1);
    pixr* out = nullptr;
    ASSERT_EQ(pxmExpand(ctx, dot, 32, &out), PXM_OK);
    EXPECT_EQ(out->width, 32);
    // Enlargement multiplies the resolution by the factor, the inverse of the division checked for
    // subsampling.
    EXPECT_EQ(out->xRes, 32 * dot->xRes);
    EXPECT_TRUE(all(out, [](int, int) { return 1u; }));
    pxmDestroyImage(ctx, &out);
    EXPECT_EQ(pxmExpand(ctx, dot, 3, &out), PXM_ERR_BAD_ARG);
    // Enlarging rows alone refuses 32, although pxmExpand has just accepted it for both axes.
    EXPECT_EQ(pxmExpandRows(ctx, dot, 32, &out), PXM_ERR_BAD_ARG);
    // The call and its cleanup are separate lambdas that capture out by reference, so the cleanup
    // sees whatever image the call stored.
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmExpand(ctx, dot, 32, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    destroy({dot});
}

TEST_F(Entries, OneAxisReductionAndEnlargement) {
    for (int f : {2, 4, 8, 16, 32})
        for (int mode : {PXM_REDUCE_ANY, PXM_REDUCE_ALL, PXM_REDUCE_FIRST}) {
            // ALL needs a dense source: at f = 8 a result pixel is set with chance 0.9^8, about
            // 0.43, whereas a fill of 0.2 would leave the result practically blank and prove
            // little.
            pixr* src = random(100, 70, 1, mode == PXM_REDUCE_ALL ? 0.9 : 0.2);
            // Folds the f pixels supplied by an accessor, so one model serves both rows and
            // columns. The starting values 0 and 1 are neutral for OR and AND.
            auto combine = [&](auto pixel) {
                uint32_t any = 0, every = 1;
                for (int k = 0; k < f; ++k) any |= pixel(k), every &= pixel(k);
                return mode == PXM_REDUCE_ANY ? any : mode == PXM_REDUCE_ALL ? every : pixel(0);
            };
            pixr *rows = nullptr, *cols = nullptr;
            ASSERT_EQ(pxmReduceRows(ctx, src, f, mode, &rows), PXM_OK);
            ASSERT_EQ(pxmReduceColumns(ctx, src, f, mode, &cols), PXM_OK);
            // Leftover rows and columns are dropped: by 32, 70 rows give 2 and 100 columns give 3.
            EXPECT_EQ(rows->height, 70 / f);
            EXPECT_EQ(cols->width, 100 / f);
            EXPECT_EQ(rows->yRes, src->yRes / (uint32_t)f);
            EXPECT_TRUE(all(rows,
                            [&](int x, int y) {
                                return combine([&](int k) { return getPixel(src, x, f * y + k); });
                            }))
                << "rows by " << f << " mode " << mode;
            // The first pixel is pixel f x, at 16 and 32 too.
            EXPECT_TRUE(all(cols,
                            [&](int x, int y) {
                                return combine([&](int k) { return getPixel(src, f * x + k, y); });
                            }))
                << "columns by " << f << " mode " << mode;
            destroy({src, rows, cols});
        }
    // Even rows set, odd rows clear.
    pixr* stripes = make(40, 10, 1);
    for (int y = 0; y < 10; y += 2)
        for (int x = 0; x < 40; ++x) setPixel(stripes, x, y, 1);
    for (int mode : {PXM_REDUCE_ANY, PXM_REDUCE_ALL, PXM_REDUCE_FIRST}) {
        pixr* out = nullptr;
        ASSERT_EQ(pxmReduceRows(ctx, stripes, 2, mode, &out), PXM_OK);
        // Each pair holds a set row above a clear one, so ANY and FIRST give 1 and only ALL gives
        // 0.
        EXPECT_TRUE(all(out, [&](int, int) { return mode == PXM_REDUCE_ALL ? 0u : 1u; }));
        pxmDestroyImage(ctx, &out);
    }
    pixr* out = nullptr;
    const size_t reports = stats.reports.size();
    EXPECT_EQ(pxmReduceRows(ctx, stripes, 2, 4, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(stats.reports.size(), reports);  // another mode is not reported
    EXPECT_EQ(out, nullptr);
    for (int f : {2, 4, 8, 16}) {
        // 37 times any of these factors is never a multiple of 32, so the widened rows end inside
        // a 32-bit word and the padding check has bits to look at.
        pixr* src = random(37, 11, 1);
        pixr *rows = nullptr, *cols = nullptr;
        ASSERT_EQ(pxmExpandRows(ctx, src, f, &rows), PXM_OK);
        ASSERT_EQ(pxmExpandColumns(ctx, src, f, &cols), PXM_OK);
        EXPECT_EQ(cols->xRes, src->xRes * (uint32_t)f);
        EXPECT_TRUE(all(rows, [&](int x, int y) { return getPixel(src, x, y / f); }));
        EXPECT_TRUE(all(cols, [&](int x, int y) { return getPixel(src, x / f, y); }));
        destroy({src, rows, cols});
    }
    destroy({stripes});
}

TEST_F(Entries, RankAndGreyReductionEntries) {
    pixr* src = random(33, 17, 1);
    pixr *two = nullptr, *core = nullptr;
    ASSERT_EQ(pxmReduceRank2(ctx, src, 1, 4, &two), PXM_OK);
    // Two halvings, each rounding down: 33 to 16 to 8, and 17 to 8 to 4.
    EXPECT_EQ(two->width, 8);
    EXPECT_EQ(two->height, 4);
    // Levels after a 0 are ignored by the cascade; a level out of range or a
    // first level 0 is refused.
    ASSERT_EQ(pxmReduceRankCascade(ctx, src, 1, 0, 4, 4, &core), PXM_OK);
    pixr* one = nullptr;
    ASSERT_EQ(pxmReduceRank1(ctx, src, 1, &one), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(core, one));
    pixr* none = nullptr;
    EXPECT_EQ(pxmReduceRankCascade(ctx, src, 1, 5, 0, 0, &none), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmReduceRankCascade(ctx, src, 0, 1, 1, 1, &none), PXM_ERR_BAD_ARG);
    EXPECT_EQ(none, nullptr);
    // Levels of a pair: two set pixels of four survive levels 1 and 2.
    pixr* pair = make(2, 2, 1);
    setPixel(pair, 0, 0, 1), setPixel(pair, 1, 1, 1);
    for (int level = 1; level <= 4; ++level) {
        ASSERT_EQ(pxmReduceRank1(ctx, pair, level, &none), PXM_OK);
        // The level is the least number of set pixels among the four that sets the result, so two
        // set pixels give 1, 1, 0, 0 for levels 1 to 4.
        EXPECT_EQ(getPixel(none, 0, 0), level <= 2 ? 1u : 0u) << level;
        pxmDestroyImage(ctx, &none);
    }
    pixr* page = make(64, 64, 1);
    ASSERT_EQ(pxmReduceRank4(ctx, page, 2, 2, 2, 2, &none), PXM_OK);
    // Four halvings divide by 16: 300 * 65536 / 16 = 1228800.
    EXPECT_EQ(none->xRes, 1228800u);  // 300 dpi / 16 as 16.16
    destroy({src, two, core, one, pair, page, none});

    pixr* block = make(2, 2, 8);
    setPixel(block, 0, 0, 10), setPixel(block, 1, 0, 200), setPixel(block, 0, 1, 30),
        setPixel(block, 1, 1, 40);
    pixr *lo = nullptr, *hi = nullptr;
    ASSERT_EQ(pxmReduceGrey(ctx, block, PXM_GREY_MIN, &lo), PXM_OK);
    ASSERT_EQ(pxmReduceGrey(ctx, block, PXM_GREY_MAX, &hi), PXM_OK);
    EXPECT_EQ(getPixel(lo, 0, 0), 10u);
    EXPECT_EQ(getPixel(hi, 0, 0), 200u);
    pixr* grey = random(100, 60, 4, 0.5, 3);
    pixr* cascade = nullptr;
    ASSERT_EQ(pxmReduceGreyCascade(ctx, grey, 3, 0, 1, 0, 1, &cascade), PXM_OK);
    // Three steps run, so the fourth mode is not needed: 100 goes to 50, 25, 12 and 60 to 30, 15,
    // 7.
    EXPECT_EQ(cascade->planes[0]->width, 12);
    EXPECT_EQ(cascade->planes[0]->height, 7);
    pixr* bad = nullptr;
    EXPECT_EQ(pxmReduceGrey(ctx, block, 2, &bad), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmReduceGreyCascade(ctx, grey, 5, 0, 0, 0, 0, &bad), PXM_ERR_BAD_ARG);
    // Has the right 1x1 size for the reduced block but 4 bits instead of 8, so a depth mismatch
    // alone brings the size error.
    pixr* wrongDepth = make(1, 1, 4);
    EXPECT_EQ(pxmReduceGrey(ctx, block, 0, &wrongDepth), PXM_ERR_SIZE_DIFFERS);
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmReduceGreyCascade(ctx, grey, 4, 0, 0, 1, 1, &bad); },
                  [&] { pxmDestroyImage(ctx, &bad); }),
              "");
    destroy({block, lo, hi, grey, cascade, wrongDepth});
}

TEST_F(Entries, ExpandToMatchFindsEachAxisFactor) {
    // fx and fy are the expected factors, found per axis and rounded down: 66 / 16 gives 4 and 90
    // / 11 gives 8, leaving a strip of the reference uncovered.
    struct Case {
        int rw, rh, sw, sh, fx, fy;
    } cases[] = {{64, 40, 32, 20, 2, 2}, {66, 40, 16, 20, 4, 2},   {40, 66, 20, 16, 2, 4},
                 {33, 17, 33, 17, 1, 1}, {160, 64, 10, 4, 16, 16}, {128, 96, 4, 3, 32, 32},
                 {90, 40, 11, 20, 8, 2}};
    for (const Case& c : cases) {
        pixr* ref = random(c.rw, c.rh, 1, 0.7);
        pixr* red = random(c.sw, c.sh, 1, 0.5);
        pixr* out = nullptr;
        ASSERT_EQ(pxmExpandToMatch(ctx, ref, red, &out), PXM_OK) << c.rw << "x" << c.rh;
        // Inside the enlarged area: R AND S; whole words beyond it meet S's
        // clear padding; rows below keep R.
        const int ew = c.fx * c.sw, eh = c.fy * c.sh;
        // Rounds the enlarged width up to whole 32-bit words. For 90 from 11 by 8, ew is 88 and
        // wordEnd 96, so columns 88 and 89 are cleared. For 66 from 16 by 4 both are 64, so
        // columns 64 and 65 keep the reference.
        const int wordEnd = (ew + 31) / 32 * 32;
        EXPECT_TRUE(all(out,
                        [&](int x, int y) {
                            const uint32_t r = getPixel(ref, x, y);
                            if (y >= eh || x >= wordEnd) return r;
                            return x < ew ? r & getPixel(red, x / c.fx, y / c.fy) : 0u;
                        }))
            << c.rw << "x" << c.rh << " from " << c.sw << "x" << c.sh;
        // In place on the reference.
        pixr* copy = nullptr;
        ASSERT_EQ(pxmDuplicateImage(ctx, ref, &copy), PXM_OK);
        // Passing the reference as the output too requests the in-place form. same and copy name
        // one image, so only copy is destroyed.
        pixr* same = copy;
        ASSERT_EQ(pxmExpandToMatch(ctx, copy, red, &same), PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(copy, out));
        destroy({ref, red, out, copy});
    }
    pixr* ref = make(100, 40, 1);
    pixr* red = make(30, 20, 1);
    pixr* out = nullptr;
    // The heights fit at 2, but 100 / 30 rounds down to 3, which is not a supported factor, so one
    // unmatched axis is enough to refuse the pair.
    EXPECT_EQ(pxmExpandToMatch(ctx, ref, red, &out), PXM_ERR_OUTPUT_MISMATCH);
    EXPECT_EQ(out, nullptr);
    destroy({ref, red});
}

}  // namespace
