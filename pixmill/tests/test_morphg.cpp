// Grey dilation by lines, rectangles and other shapes against a brute-force
// maximum filter.
#include <gtest/gtest.h>
#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include <random>
#include <string>
#include <vector>

#include "../src/kernel_internal.h"
#include "models.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

class GreyDilate : public pxmtest::ContextTest {
  protected:
    pixr* grey(int w, int h) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, 8, 0, 0, 32, &img), PXM_OK);
        return img;
    }
    // An element from rows of '#' hit, 'o' miss, '.' don't care.
    PxmStrel* element(const std::vector<std::string>& rows, int cx, int cy) {
        PxmStrel* s = nullptr;
        EXPECT_EQ(pxmCreateStrel(ctx, (int)rows[0].size(), (int)rows.size(), &s), PXM_OK);
        for (size_t j = 0; j < rows.size(); ++j)
            for (size_t i = 0; i < rows[0].size(); ++i)
                s->cells[j][i] = rows[j][i] == '#'   ? PXM_CELL_HIT
                                 : rows[j][i] == 'o' ? PXM_CELL_MISS
                                                     : PXM_CELL_DONT_CARE;
        s->centreX = cx;
        s->centreY = cy;
        return s;
    }
    PxmStrel* brick(int w, int h, int cx, int cy) {
        return element(std::vector<std::string>(h, std::string(w, '#')), cx, cy);
    }
    std::mt19937 rng{77};
};

// out(p) = max over members m of S(p + m); outside the image the plane's
// smallest value (the test support's model).
void expectMaxFilter(const pixr* src, const PxmStrel* s, const pixr* out) {
    const pxmmodel::Plane want = pxmmodel::greyDilate(pxmmodel::read(src), s);
    for (int y = 0; y < src->height; ++y)
        for (int x = 0; x < src->width; ++x)
            ASSERT_EQ(getPixel(out, x, y), want.at(x, y)) << x << "," << y;
}

TEST_F(GreyDilate, EqualsBruteForceMaximum) {
    struct Shape {
        std::vector<std::string> rows;
        int cx, cy;
    };
    const Shape shapes[] = {
        {{"####"}, 1, 0},                   // horizontal line, centre off middle
        {{"#", "#", "#", "#", "#"}, 0, 4},  // vertical line
        {{"###", "###", "###"}, 1, 1},      // square
        {{"#####", "#####"}, 4, 0},         // rectangle
        {{".#.", "###", ".#."}, 1, 1},      // cross
        {{"#o#", "...", "#.#"}, 1, 1},      // hits and misses are both members
        {{"##.", ".##"}, -2, 5},            // centre off the grid
        {{"#"}, 0, 0},                      // 1 x 1
        {{std::string(81, '#')}, 40, 0},    // reaches beyond the border
        {{"#.#.#"}, 2, 0},                  // line with gaps: shape road
        // Lines whose centre lies off their row or column read that row
        // (column) moved, and a lone cell anywhere reads its offset.
        {{"###"}, 1, 3},           // the row three above
        {{"####"}, 0, -2},         // two below
        {{"#", "#", "#"}, -2, 1},  // the column two right
        {{"#"}, -5, -5},           // the pixel at (5, 5) from p
        // Rectangles whose centre lies outside them: windows wholly outside
        // the image take the source's smallest value.
        {{"###", "###"}, -10, -6},
        {{"##", "##", "##"}, 3, 30},
    };
    for (int w : {1, 5, 37}) {
        for (int h : {1, 4, 23}) {
            pixr* src = grey(w, h);
            pxmtest::fillRandom(src, rng);
            for (const Shape& sh : shapes) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << " " << sh.rows[0]);
                PxmStrel* s = element(sh.rows, sh.cx, sh.cy);
                pixr* out = nullptr;
                ASSERT_EQ(pxmGreyDilate(ctx, src, s, &out), PXM_OK);
                expectMaxFilter(src, s, out);
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(src));
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
                // In place gives the same.
                pixr* copy = nullptr;
                ASSERT_EQ(pxmDuplicateImage(ctx, src, &copy), PXM_OK);
                pixr* same = copy;
                ASSERT_EQ(pxmGreyDilate(ctx, copy, s, &same), PXM_OK);
                EXPECT_TRUE(pxmtest::sameImage(copy, out));
                pxmDestroyImage(ctx, &copy);
                pxmDestroyImage(ctx, &out);
                pxmDestroyStrel(ctx, &s);
            }
            pxmDestroyImage(ctx, &src);
        }
    }
}

// Bricks and lines along every road of the row and column passes (shifted
// copies, doubled windows, prefix and suffix blocks; centres on and off the
// element, so that windows wholly outside take the smallest value), in the
// vector form the processor offers and in the baseline form, against the
// model; values from 40 up, so that the smallest value is not 0.
TEST_F(GreyDilate, EveryRoadOfLinesAndRectanglesEqualsTheModel) {
    const struct {
        int w, h, cx, cy;
    } bricks[] = {
        {3, 3, 1, 1},   {2, 1, 0, 0},   {4, 1, 3, 0},     {1, 4, 0, 2},   {5, 1, 2, 0},
        {15, 1, 7, 0},  {1, 15, 0, 7},  {31, 31, 15, 15}, {16, 2, 0, 1},  {33, 5, 32, 4},
        {64, 1, 31, 0}, {65, 1, 32, 0}, {81, 3, 40, 1},   {1, 70, 0, 35}, {6, 9, -3, 12},
        {3, 3, 5, -4},  {1, 5, -2, 2},  {7, 1, 3, 2},     {2, 2, 1, 1},
    };
    const struct { int w, h; } sizes[] = {{1, 1}, {17, 9}, {64, 40}, {97, 33}};
    for (auto z : sizes) {
        pixr* src = grey(z.w, z.h);
        std::uniform_int_distribution<int> value(40, 255);
        for (int y = 0; y < z.h; ++y)
            for (int x = 0; x < z.w; ++x) setPixel(src, x, y, (uint32_t)value(rng));
        for (auto b : bricks) {
            PxmStrel* s = brick(b.w, b.h, b.cx, b.cy);
            const pxmmodel::Plane want = pxmmodel::greyDilate(pxmmodel::read(src), s);
            for (bool simd : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << z.w << "x" << z.h << " by " << b.w << "x" << b.h << " at " << b.cx
                             << "," << b.cy << " simd " << simd);
                pxm::kernelSimd = simd;
                pixr* out = nullptr;
                ASSERT_EQ(pxmGreyDilate(ctx, src, s, &out), PXM_OK);
                EXPECT_EQ(pxmmodel::read(out).v, want.v);
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
                pxmDestroyImage(ctx, &out);
            }
            pxm::kernelSimd = true;
            pxmDestroyStrel(ctx, &s);
        }
        pxmDestroyImage(ctx, &src);
    }
}

// Random pages of text-like size classes: the elements the scanning layer
// and the benchmarks use.
TEST_F(GreyDilate, RandomPagesEqualTheModel) {
    pixr* src = grey(301, 203);
    pxmtest::fillRandom(src, rng);
    for (auto [w, h] : {std::pair{3, 3}, {15, 1}, {1, 15}, {31, 31}}) {
        PxmStrel* s = nullptr;
        ASSERT_EQ(pxmCreateCenteredRectStrel(ctx, w, h, &s), PXM_OK);
        const pxmmodel::Plane want = pxmmodel::greyDilate(pxmmodel::read(src), s);
        for (bool simd : {true, false}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " simd " << simd);
            pxm::kernelSimd = simd;
            pixr* out = nullptr;
            ASSERT_EQ(pxmGreyDilate(ctx, src, s, &out), PXM_OK);
            EXPECT_EQ(pxmmodel::read(out).v, want.v);
            pxmDestroyImage(ctx, &out);
        }
        pxm::kernelSimd = true;
        pxmDestroyStrel(ctx, &s);
    }
    pxmDestroyImage(ctx, &src);
}

// Another record over the source's pixels is not an output (it would be
// read as it is written); the source itself is (in place).
TEST_F(GreyDilate, RefusesAnOutputOverTheSourcesPixels) {
    pixr* src = grey(20, 10);
    pxmtest::fillRandom(src, rng);
    pixr* alias = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, src, &alias), PXM_OK);
    PxmStrel* line = brick(3, 1, 1, 0);
    PxmStrel* square = brick(3, 3, 1, 1);
    PxmStrel* cross = element({".#.", "###", ".#."}, 1, 1);
    std::vector<uint32_t> before;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) before.push_back(getPixel(src, x, y));
    for (PxmStrel* s : {line, square, cross}) {
        pixr* out = alias;
        EXPECT_EQ(pxmGreyDilate(ctx, src, s, &out), PXM_ERR_BAD_ARG);
        EXPECT_EQ(pxmGreyDilateByStrel(ctx, src, s, alias), PXM_ERR_BAD_ARG);
    }
    std::vector<uint32_t> after;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) after.push_back(getPixel(src, x, y));
    EXPECT_EQ(after, before);
    for (PxmStrel* s : {line, square, cross}) pxmDestroyStrel(ctx, &s);
    pxmDestroyImage(ctx, &alias);
    pxmDestroyImage(ctx, &src);
}

// The scratch follows the image and the element, not the centre's offset:
// a line whose centre lies 2^28 pixels away takes no more than a small one.
TEST_F(GreyDilate, ScratchDoesNotGrowWithTheCentreOffset) {
    pixr* src = grey(64, 8);
    pxmtest::fillRandom(src, rng);
    for (int cx : {1 << 28, -(1 << 28), 70, -70}) {
        SCOPED_TRACE(cx);
        PxmStrel* s = brick(3, 1, cx, 0);
        pixr* out = nullptr;
        stats.largestBytes = 0;
        ASSERT_EQ(pxmGreyDilate(ctx, src, s, &out), PXM_OK);
        EXPECT_LT(stats.largestBytes, (size_t)64 * 1024);
        expectMaxFilter(src, s, out);
        pxmDestroyImage(ctx, &out);
        pxmDestroyStrel(ctx, &s);
    }
    pxmDestroyImage(ctx, &src);
}

TEST_F(GreyDilate, FlatPlanesAndSinglePeaks) {
    pixr* flat = grey(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) setPixel(flat, x, y, 90);
    PxmStrel* s = brick(7, 3, 3, 1);
    pixr* out = nullptr;
    ASSERT_EQ(pxmGreyDilate(ctx, flat, s, &out), PXM_OK);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(getPixel(out, x, y), 90u);
    pxmDestroyImage(ctx, &out);
    pxmDestroyStrel(ctx, &s);

    pixr* peak = grey(9, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) setPixel(peak, x, y, 10);
    setPixel(peak, 4, 4, 200);
    PxmStrel* sq = brick(3, 3, 1, 1);
    ASSERT_EQ(pxmGreyDilate(ctx, peak, sq, &out), PXM_OK);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(getPixel(out, x, y),
                      (std::abs(x - 4) <= 1 && std::abs(y - 4) <= 1) ? 200u : 10u);
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &peak);
    pxmDestroyImage(ctx, &flat);
    pxmDestroyStrel(ctx, &sq);
}

TEST_F(GreyDilate, ColourPlanesAndReusedOutputs) {
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 30, 12, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    pxmtest::fillRandom(colour, rng);
    PxmStrel* s = element({".#.", "###", ".#."}, 1, 1);
    pixr* out = nullptr;
    ASSERT_EQ(pxmGreyDilate(ctx, colour, s, &out), PXM_OK);
    for (int p = 0; p < 3; ++p) expectMaxFilter(colour->planes[p], s, out->planes[p]);
    pxmDestroyImage(ctx, &out);
    // A reused output 3 pixels narrower and 2 pixels wider: overhang and
    // excess are cleared.
    for (int grow : {-3, 2}) {
        pixr* src = grey(40, 10);
        pxmtest::fillRandom(src, rng);
        pixr* o = grey(40 + grow, 10);
        pxmtest::fillRandom(o, rng);
        pixr* given = o;
        ASSERT_EQ(pxmGreyDilate(ctx, src, s, &o), PXM_OK);
        EXPECT_EQ(o, given);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(o));
        for (int x = 40; x < 40 + grow; ++x) EXPECT_EQ(getPixel(o, x, 3), 0u);
        pxmDestroyImage(ctx, &src);
        pxmDestroyImage(ctx, &o);
    }
    pixr* bilevel = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 4, 4, 1, 0, 0, 32, &bilevel), PXM_OK);
    EXPECT_EQ(pxmGreyDilate(ctx, bilevel, s, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmGreyDilate(ctx, colour, nullptr, &out), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmGreyDilateLine(ctx, colour->planes[0], s, colour->planes[1]), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmGreyDilateRect(ctx, colour->planes[0], s, colour->planes[1]), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmGreyDilate(ctx, colour, s, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    pxmDestroyImage(ctx, &bilevel);
    pxmDestroyImage(ctx, &colour);
    pxmDestroyStrel(ctx, &s);
}

TEST_F(GreyDilate, GreyElementsCarryMembersAndEdges) {
    PxmStrel* s = element({".#.", "###", ".#."}, 1, 1);
    PxmGreyStrel* g = nullptr;
    ASSERT_EQ(pxmGreyStrelFromStrel(ctx, s, &g), PXM_OK);
    EXPECT_EQ(g->memberCount, 5u);
    // East edge: the members with no member to their right.
    EXPECT_EQ(g->edges[PXM_DIR_EAST].count, 3u);
    EXPECT_EQ(g->edges[PXM_DIR_NORTH].count, 3u);
    const int16_t firstEast[2] = {g->edges[PXM_DIR_EAST].offsets[0],
                                  g->edges[PXM_DIR_EAST].offsets[1]};
    EXPECT_EQ(firstEast[0], 0);
    EXPECT_EQ(firstEast[1], -1);
    PxmGreyStrel* again = g;
    EXPECT_EQ(pxmGreyStrelFromStrel(ctx, s, &again), PXM_ERR_BAD_ARG);
    ASSERT_EQ(pxmDestroyGreyStrel(ctx, &g), PXM_OK);
    EXPECT_EQ(pxmDestroyGreyStrel(ctx, &g), PXM_ERR_BAD_ARG);
    pixr* cells = nullptr;
    ASSERT_EQ(pxmStrelToImage(ctx, s, &cells), PXM_OK);
    EXPECT_EQ(getPixel(cells, 1, 0), (uint32_t)PXM_CELL_HIT);
    EXPECT_EQ(pxmStrelToImage(ctx, nullptr, &cells), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &cells);
    pxmDestroyStrel(ctx, &s);
}

}  // namespace
