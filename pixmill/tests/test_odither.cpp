// Ordered dithering of colour images to colour-cube palette images.
#include <gtest/gtest.h>
#include <pixmill/dither.h>
#include <pixmill/props.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pxm_internal.h"
#include "pxmtest.h"

using pxmtest::getPixel;

namespace {

// Dithers three-plane colour images to palette indices and compares the pixels with values worked
// out in the tests. A table built from three level counts and three level tables gives each plane
// a share for its value and the cell's threshold; the shares add up to a cube index, which the
// 8-bit call writes as it is and the 4-bit call sends through a remap table. The threshold matrix
// is not read directly: recoveredThresholds derives it from dithered output. Each test has to free
// its own images and tables, since TearDown expects no live block.
class ODither : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = pxmtest::makeContext(stats);
        // With identity level tables a plane's value reaches the quantiser unchanged, so expected
        // shares follow from the pixel values alone.
        for (int i = 0; i < 256; ++i) identity[i] = (uint8_t)i;
    }
    void TearDown() override {
        pxmtest::destroyContext(ctx);
        // Counted after the context is gone, so its own blocks must be freed as well and the
        // expected count is 0, not a base value.
        EXPECT_EQ(stats.liveBlocks, 0);
    }
    PxmDitherTable* table(uint32_t n0, uint32_t n1, uint32_t n2) {
        PxmDitherTable* t = nullptr;
        // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
        // returns void. On failure the helper goes on and returns what it has, possibly null.
        EXPECT_EQ(pxmCreateDitherTable(ctx, n0, n1, n2, identity, identity, identity, &t), PXM_OK);
        return t;
    }
    pixr* colour(int w, int h) {
        pixr* img = nullptr;
        EXPECT_EQ(
            pxmCreateImageEx(ctx, w, h, 8, 300u << 16, 300u << 16, 32, 3, PXM_MODEL_RGB, 0, &img),
            PXM_OK);
        return img;
    }
    pixr* uniform(int w, int h, uint32_t r, uint32_t g, uint32_t b) {
        pixr* img = colour(w, h);
        const uint32_t v[3] = {r, g, b};
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) pxmtest::setPixel(img->planes[p], x, y, v[p]);
        return img;
    }
    // The resolution differs from the 300 of the colour sources, so that a resolution copied from
    // source to output can be noticed.
    pixr* grey(int w, int h, int depth) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, depth, 72u << 16, 72u << 16, 32, &img), PXM_OK);
        return img;
    }
    void destroy(std::initializer_list<pixr*> images) {
        // The loop variable is a copy, so the caller's pointers keep their old addresses and must
        // not be used afterwards.
        for (pixr* p : images) pxmDestroyImage(ctx, &p);
    }
    std::vector<int> recoveredThresholds();
    pxmtest::AllocStats stats;
    PxmContext* ctx = nullptr;
    uint8_t identity[256];
    std::mt19937 rng{41};
};

// With one plane of two levels, a value of 4 * (63 - 2k) is level 1
// exactly where the threshold m is k or more: 31 uniform images recover m
// for every cell of the 16 x 16 matrix (row by row).
std::vector<int> ODither::recoveredThresholds() {
    // Planes 0 and 1 have a single level and add nothing, so an output pixel is simply plane 2's
    // level, 0 or 1.
    PxmDitherTable* t = table(1, 1, 2);
    pixr* out = grey(16, 16, 8);
    std::vector<int> m(256, 0);
    for (int k = 1; k < 32; ++k) {
        // The value falls from 244 at k = 1 to 4 at k = 31, so it takes a higher threshold to
        // light a cell at each step.
        pixr* src = uniform(16, 16, 0, 0, (uint32_t)(4 * (63 - 2 * k)));
        EXPECT_EQ(pxmDitherColorTo8(ctx, src, nullptr, 0, 0, t, out), PXM_OK);
        // A cell with threshold m is lit for k = 1 to m, so the sum is m itself: threshold 5 is
        // lit in the first five images and dark in the other 26.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) m[y * 16 + x] += (int)getPixel(out, x, y);
        destroy({src});
    }
    destroy({out});
    pxmDestroyDitherTable(ctx, &t);
    return m;
}

// An ordered-dither matrix: every threshold 0-31 held by 8 cells, spread so
// that at any level every aligned 2 x 2, 4 x 4 and 8 x 8 block lights as
// many cells as any other (within one); the smallest thresholds start the
// four 8 x 8 quarters and the largest lies at row 6, column 7.
TEST_F(ODither, MatrixThresholds) {
    const std::vector<int> m = recoveredThresholds();
    std::vector<int> perValue(32, 0);
    for (int v : m) ++perValue[v];
    // 32 thresholds with 8 cells each account for all 256 cells.
    for (int v = 0; v < 32; ++v) EXPECT_EQ(perValue[v], 8) << v;
    for (int size : {2, 4, 8})
        for (int k = 1; k < 32; ++k) {
            // Start values outside or at the ends of the possible counts, as a block has at most
            // 64 cells; the first block replaces least.
            int least = 256, most = 0;
            for (int by = 0; by < 16; by += size)
                for (int bx = 0; bx < 16; bx += size) {
                    int lit = 0;
                    for (int y = by; y < by + size; ++y)
                        for (int x = bx; x < bx + size; ++x) lit += m[y * 16 + x] >= k;
                    least = std::min(least, lit);
                    most = std::max(most, lit);
                }
            // At level 16 half of the 256 cells are lit, an average of 2 in a 2 x 2 block. With a
            // spread of at most one, each such block must then hold exactly 2.
            EXPECT_LE(most - least, 1) << size << " x " << size << " blocks at level " << k;
        }
    for (int at : {0, 8, 8 * 16, 8 * 16 + 8}) EXPECT_EQ(m[at], 0) << at;
    EXPECT_EQ(m[6 * 16 + 7], 31);
}

TEST_F(ODither, TableEntries) {
    // Level counts 2 x 3 x 4: multipliers 12, 4, 1.
    PxmDitherTable* t = table(2, 3, 4);
    // A share is the plane's level times the product of the later planes' level counts. The top
    // shares 12, 8 and 3 add up to 23, the last index of a cube of 24 colours.
    struct Entry {
        int plane, value, m, share;
    } entries[] = {
        {0, 255, 0, 12}, {0, 252, 17, 12}, {0, 3, 31, 0},   {0, 0, 0, 0},
        {1, 255, 0, 8},  {1, 128, 0, 4},   {1, 120, 0, 0},  {1, 120, 1, 4},
        {2, 255, 5, 3},  {2, 124, 0, 1},   {2, 124, 31, 2},
    };
    // A plane's table has 64 rows, one for each group of four values, with 32 thresholds in a row.
    // Value 120 at threshold 1 is entry 30 * 32 + 1 = 961, and there plane 1 moves from level 0 to
    // level 1.
    for (const Entry& e : entries)
        EXPECT_EQ(t->share[e.plane][(e.value / 4) * 32 + e.m], e.share)
            << "plane " << e.plane << " value " << e.value << " m " << e.m;
    // Two levels: 252-255 always give level 1, 0-3 always level 0.
    for (int m = 0; m < 32; ++m) {
        EXPECT_EQ(t->share[0][63 * 32 + m], 12);
        EXPECT_EQ(t->share[0][0 * 32 + m], 0);
    }
    pxmDestroyDitherTable(ctx, &t);
    // Level tables are read at multiples of 4.
    uint8_t odd[256];
    // Only the entries at multiples of 4 are 255, so a read at another index would bring in a 0
    // and lower a share.
    for (int i = 0; i < 256; ++i) odd[i] = i % 4 == 0 ? 255 : 0;
    // Creation refuses a result pointer that is not null, so it is reset before being used again.
    t = nullptr;
    ASSERT_EQ(pxmCreateDitherTable(ctx, 2, 2, 2, odd, identity, identity, &t), PXM_OK);
    // All 2048 entries are at the top level 1, and the multiplier of plane 0 is 2 * 2 = 4.
    for (int i = 0; i < 2048; ++i) ASSERT_EQ(t->share[0][i], 4) << i;
    pxmDestroyDitherTable(ctx, &t);
}

// Black lights the top-level share only where the threshold is 30 or 31.
TEST_F(ODither, WhiteAndBlackThroughTheCube) {
    const std::vector<int> m = recoveredThresholds();
    PxmDitherTable* t = table(6, 6, 6);
    pixr* out = grey(16, 16, 8);
    pixr* white = uniform(16, 16, 255, 255, 255);
    ASSERT_EQ(pxmDitherColorTo8(ctx, white, nullptr, 0, 0, t, out), PXM_OK);
    // Level 5 in all three planes gives 5 * 36 + 5 * 6 + 5 = 215, the last of the 216 cube
    // colours, whatever the threshold.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(getPixel(out, x, y), 215u);
    pixr* black = uniform(16, 16, 0, 0, 0);
    ASSERT_EQ(pxmDitherColorTo8(ctx, black, nullptr, 0, 0, t, out), PXM_OK);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(getPixel(out, x, y), m[y * 16 + x] >= 30 ? 43u : 0u) << x << "," << y;
    EXPECT_EQ(out->xRes, 72u << 16);  // the output's resolution stays
    destroy({out, white, black});
    pxmDestroyDitherTable(ctx, &t);
}

// Black and white sources through a 1 x 1 x 2 cube give 0 or 1 whatever the
// matrix says, so the output shows which source pixel each one took.
TEST_F(ODither, NearestSampling) {
    PxmDitherTable* t = table(1, 1, 2);
    // Planes 0 and 1 stay unwritten, as their single level adds nothing to the index.
    pixr* src = colour(37, 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) pxmtest::setPixel(src->planes[2], x, y, (rng() & 1) * 255);
    // The cases cover enlarging, shrinking, both at once, equal size and a rectangle of just the
    // bottom right pixel.
    struct Case {
        int x, y, w, h;  // rectangle
        int W, H;        // output
    } cases[] = {
        {0, 0, 37, 23, 74, 46},  // twice: every pixel twice in each direction
        {0, 0, 36, 22, 18, 11},  // half: every second pixel from the first
        // 2 onto 12 and 28: a sum of w / W steps would fall short at 6 and 14.
        {10, 4, 2, 2, 12, 28},
        {3, 2, 30, 20, 47, 13},
        {5, 7, 7, 9, 100, 3},
        {0, 0, 37, 23, 37, 23},
        {36, 22, 1, 1, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " to "
                                        << c.W << "x" << c.H);
        PxmRect r{};
        r.x = c.x, r.y = c.y, r.width = c.w, r.height = c.h;
        pixr* out = grey(c.W, c.H, 8);
        // Phases other than 0 show that they move the matrix only and not the choice of source
        // pixels.
        ASSERT_EQ(pxmDitherColorTo8(ctx, src, &r, 3, 9, t, out), PXM_OK);
        for (int i = 0; i < c.H; ++i)
            for (int j = 0; j < c.W; ++j) {
                // Multiplying before the integer division rounds down once and keeps the index
                // inside the rectangle. For 30 columns onto 47, the last one takes 46 * 30 / 47 =
                // 29, source column 3 + 29 = 32.
                uint32_t want = getPixel(src->planes[2], c.x + j * c.w / c.W, c.y + i * c.h / c.H);
                ASSERT_EQ(getPixel(out, j, i), want / 255) << j << "," << i;
            }
        destroy({out});
    }
    destroy({src});
    pxmDestroyDitherTable(ctx, &t);
}

TEST_F(ODither, PhasesAndBands) {
    PxmDitherTable* t = table(6, 6, 6);
    pixr* src = colour(40, 48);
    pxmtest::fillRandom(src, rng);
    pixr* base = grey(40, 48, 8);
    ASSERT_EQ(pxmDitherColorTo8(ctx, src, nullptr, 0, 0, t, base), PXM_OK);
    // Phases are taken modulo 16.
    pixr* out = grey(40, 48, 8);
    // 16 and 32 are whole turns of the matrix, so the result must equal the one with phases 0, 0.
    ASSERT_EQ(pxmDitherColorTo8(ctx, src, nullptr, 16, 32, t, out), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(base, out));
    // Bands at their own size, each with its first row as the phase.
    for (int y = 0; y < 48; y += 12) {
        // 12 rows is not a multiple of 16, so the bands start at matrix rows 0, 12, 8 and 4;
        // without the phase each would restart at row 0 and seams would show.
        PxmRect r{};
        r.x = 0, r.y = y, r.width = 40, r.height = 12;
        pixr* band = grey(40, 12, 8);
        ASSERT_EQ(pxmDitherColorTo8(ctx, src, &r, 0, y, t, band), PXM_OK);
        for (int i = 0; i < 12; ++i)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(getPixel(band, x, i), getPixel(base, x, y + i)) << x << "," << y + i;
        destroy({band});
    }
    // A uniform mid colour shows the matrix shift directly.
    pixr* mid = uniform(40, 48, 100, 150, 200);
    // This overwrites the random picture in base, which the band checks above still needed.
    ASSERT_EQ(pxmDitherColorTo8(ctx, mid, nullptr, 0, 0, t, base), PXM_OK);
    ASSERT_EQ(pxmDitherColorTo8(ctx, mid, nullptr, 3, 5, t, out), PXM_OK);
    // The limits keep the shifted read inside base: x + 3 reaches column 39 of 40 and y + 5 row 44
    // of 48.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(getPixel(out, x, y), getPixel(base, x + 3, y + 5)) << x << "," << y;
    destroy({src, base, out, mid});
    pxmDestroyDitherTable(ctx, &t);
}

TEST_F(ODither, FourBitThroughRemap) {
    // Indexed by the cube index 4 * red + 2 * green + blue: red alone is index 4 and gives 9, red
    // with green is index 6 and gives 11.
    const uint8_t remap[8] = {0, 12, 10, 14, 9, 13, 11, 15};
    PxmDitherTable* t = table(2, 2, 2);
    struct Case {
        uint32_t r, g, b, pixel;
    } cases[] = {{255, 255, 255, 15}, {0, 0, 0, 0},      {255, 0, 0, 9},    {0, 255, 0, 10},
                 {0, 0, 255, 12},     {255, 255, 0, 11}, {0, 255, 255, 14}, {255, 0, 255, 13}};
    for (const Case& c : cases) {
        pixr* src = uniform(13, 5, c.r, c.g, c.b);
        pixr* out = grey(13, 5, 4);
        // Random contents beforehand, so that pixels the call fails to write are likely to show.
        pxmtest::fillRandom(out, rng);
        ASSERT_EQ(pxmDitherColorTo4(ctx, src, nullptr, 0, 0, t, remap, 8, out), PXM_OK);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) ASSERT_EQ(getPixel(out, x, y), c.pixel) << x << "," << y;
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));  // rest of each last word 0
        destroy({src, out});
    }
    // Pixel order within the words: a red/blue column pattern.
    pixr* src = colour(11, 2);
    // Columns 0, 3, 6 and 9 are red and the rest blue. Just one plane is set in each column, so
    // the expected values rely on a new image starting at 0.
    for (int x = 0; x < 11; ++x)
        for (int y = 0; y < 2; ++y) pxmtest::setPixel(src->planes[x % 3 == 0 ? 0 : 2], x, y, 255);
    pixr* out4 = grey(11, 2, 4);
    pixr* out8 = grey(11, 2, 8);
    pxmtest::fillRandom(out8, rng);
    // Both calls get the same source and table, so the 8-bit output holds the bare cube index, 4
    // or 1, and the 4-bit output the remapped one, 9 or 12.
    ASSERT_EQ(pxmDitherColorTo4(ctx, src, nullptr, 0, 0, t, remap, 8, out4), PXM_OK);
    ASSERT_EQ(pxmDitherColorTo8(ctx, src, nullptr, 0, 0, t, out8), PXM_OK);
    for (int x = 0; x < 11; ++x) {
        EXPECT_EQ(getPixel(out4, x, 1), x % 3 == 0 ? 9u : 12u) << x;
        EXPECT_EQ(getPixel(out8, x, 1), x % 3 == 0 ? 4u : 1u) << x;
    }
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(out8));
    destroy({src, out4, out8});
    pxmDestroyDitherTable(ctx, &t);
}

TEST_F(ODither, CreateTableErrors) {
    PxmDitherTable* t = nullptr;
    // The cube must fit an 8-bit index: 16 * 16 * 1 = 256 is just allowed, while 257 and 7 * 7 * 7
    // = 343 are not. 65536 * 65536 would wrap to 0 in 32 bits, so a check on the wrapped product
    // alone would miss it.
    struct Case {
        uint32_t n0, n1, n2;
        bool nullTable;
        PxmError code;
    } cases[] = {
        {16, 16, 1, false, PXM_OK},  {257, 1, 1, false, 2}, {0, 6, 6, false, 2},
        {6, 0, 6, false, 2},         {6, 6, 0, false, 2},   {7, 7, 7, false, 2},
        {65536, 65536, 1, false, 2}, {6, 6, 6, true, 118},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n0 << "x" << c.n1 << "x" << c.n2);
        EXPECT_EQ(pxmCreateDitherTable(ctx, c.n0, c.n1, c.n2, identity,
                                       c.nullTable ? nullptr : identity, identity, &t),
                  c.code);
        // A table comes back exactly when the call succeeds; after an error the pointer is still
        // null.
        EXPECT_EQ(t != nullptr, c.code == PXM_OK);
        pxmDestroyDitherTable(ctx, &t);
        t = nullptr;
    }
    EXPECT_EQ(pxmCreateDitherTable(ctx, 2, 2, 2, identity, identity, identity, nullptr), 118);
    PxmDitherTable* held = table(2, 2, 2);
    // A result pointer that already holds a table is refused and left as it was, so the live table
    // is not lost and can still be freed through held.
    t = held;
    EXPECT_EQ(pxmCreateDitherTable(ctx, 2, 2, 2, identity, identity, identity, &t), 120);
    EXPECT_EQ(t, held);
    pxmDestroyDitherTable(ctx, &held);
    t = nullptr;
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmCreateDitherTable(ctx, 6, 6, 6, identity, identity, identity, &t); },
        [&] {
            pxmDestroyDitherTable(ctx, &t);
            // Each repeated attempt needs a null result pointer, or it would be refused for that
            // reason and not for the injected failure.
            t = nullptr;
        });
    EXPECT_EQ(fault, "");
}

TEST_F(ODither, DitherErrorsLeaveTheOutputAlone) {
    PxmDitherTable* cube6 = table(6, 6, 6);
    PxmDitherTable* cube2 = table(2, 2, 2);
    const uint8_t remap[8] = {0, 12, 10, 14, 9, 13, 11, 15};
    // Entry 6 is 16, one more than a 4-bit pixel can hold.
    const uint8_t badRemap[8] = {0, 12, 10, 14, 9, 13, 16, 15};
    pixr* src = colour(20, 10);
    pixr* single = grey(20, 10, 8);
    pixr* out8 = grey(30, 10, 8);
    pixr* out4 = grey(30, 10, 4);
    pixr* out3 = colour(30, 10);
    // Planes of different sizes: a record edited field by field.
    pixr* odd = colour(20, 10);
    // Only the size field changes; the plane's pixels stay as allocated.
    odd->planes[2]->height = 9;
    pxmtest::fillRandom(out8, rng);
    pxmtest::fillRandom(out4, rng);
    // Copies taken before the failing calls, to compare the outputs with at the end.
    pixr* keep8 = nullptr;
    pixr* keep4 = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, out8, &keep8), PXM_OK);
    ASSERT_EQ(pxmDuplicateImage(ctx, out4, &keep4), PXM_OK);
    struct Rect {
        int x, y, w, h;
    };
    // Each row spoils one thing in an otherwise valid call and names the code expected. A phase of
    // -16 is refused although it is a multiple of 16, and the rectangles past the edge overshoot
    // by a single pixel: 16 + 5 = 21 of 20 columns, 6 + 5 = 11 of 10 rows.
    struct Case {
        const char* what;
        const pixr* source;
        bool hasRect;
        Rect rect;
        int px, py;
        const PxmDitherTable* table;
        int depth;  // 4: the 4-bit call
        const uint8_t* remap;
        // The remap table must cover the whole cube: 2 x 2 x 2 needs 8 entries, so 7 is too few,
        // and 6 x 6 x 6 would need 216.
        uint32_t remapCount;
        pixr* out;
        PxmError code;
    } cases[] = {
        {"null source", nullptr, false, {}, 0, 0, cube6, 8, nullptr, 0, out8, 118},
        {"null table", src, false, {}, 0, 0, nullptr, 8, nullptr, 0, out8, 118},
        {"null output", src, false, {}, 0, 0, cube6, 8, nullptr, 0, nullptr, 118},
        {"null remap", src, false, {}, 0, 0, cube2, 4, nullptr, 8, out4, 118},
        {"negative phase x", src, false, {}, -1, 0, cube6, 8, nullptr, 0, out8, 2},
        {"negative phase y", src, false, {}, 0, -16, cube2, 4, remap, 8, out4, 2},
        {"single-plane source", single, false, {}, 0, 0, cube6, 8, nullptr, 0, out8, 1002},
        {"planes of different sizes", odd, false, {}, 0, 0, cube6, 8, nullptr, 0, out8, 113},
        {"4-bit output to 8-bit call", src, false, {}, 0, 0, cube6, 8, nullptr, 0, out4, 1001},
        {"8-bit output to 4-bit call", src, false, {}, 0, 0, cube2, 4, remap, 8, out8, 1001},
        {"colour output", src, false, {}, 0, 0, cube6, 8, nullptr, 0, out3, 1002},
        {"negative x", src, true, {-1, 0, 5, 5}, 0, 0, cube6, 8, nullptr, 0, out8, 100},
        {"zero height", src, true, {0, 0, 5, 0}, 0, 0, cube6, 8, nullptr, 0, out8, 100},
        {"past the right", src, true, {16, 0, 5, 5}, 0, 0, cube2, 4, remap, 8, out4, 100},
        {"past the bottom", src, true, {0, 6, 5, 5}, 0, 0, cube6, 8, nullptr, 0, out8, 100},
        {"cube larger than the remap table", src, false, {}, 0, 0, cube6, 4, remap, 8, out4, 2},
        {"remap table one short", src, false, {}, 0, 0, cube2, 4, remap, 7, out4, 2},
        {"remap value beyond 4 bits", src, false, {}, 0, 0, cube2, 4, badRemap, 8, out4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PxmRect r{};
        r.x = c.rect.x, r.y = c.rect.y, r.width = c.rect.w, r.height = c.rect.h;
        // A null rectangle stands for the whole source, so rows without one pass null rather than
        // the zero-sized r.
        const PxmRect* rect = c.hasRect ? &r : nullptr;
        PxmError err = c.depth == 4
                           ? pxmDitherColorTo4(ctx, c.source, rect, c.px, c.py, c.table, c.remap,
                                               c.remapCount, c.out)
                           : pxmDitherColorTo8(ctx, c.source, rect, c.px, c.py, c.table, c.out);
        EXPECT_EQ(err, c.code);
    }
    // Checked once after all the cases, so a write by any one of the refused calls to these two
    // outputs would show here.
    EXPECT_TRUE(pxmtest::sameImage(out8, keep8));
    EXPECT_TRUE(pxmtest::sameImage(out4, keep4));
    destroy({src, single, out8, out4, out3, odd, keep8, keep4});
    pxmDestroyDitherTable(ctx, &cube6);
    pxmDestroyDitherTable(ctx, &cube2);
}

}  // namespace
