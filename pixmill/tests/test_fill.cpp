// Seed fills, spreads, the outer background fill and the nearest-value fill.
#include <gtest/gtest.h>
#include <pixmill/fill.h>
#include <pixmill/props.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "heapfail.h"
#include "kernel_internal.h"
#include "models.h"
#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

using Grid = std::vector<std::vector<int>>;

// Fixture that moves pictures between images and Grid, so results can be compared as whole grids.
// A Grid is indexed [y][x], the reverse of the (x, y) order in getPixel. Images made here belong
// to the test, which destroys them itself.
class Fill : public pxmtest::ContextTest {
  protected:
    // A failed creation is recorded with EXPECT and gives back null, because the ASSERT macros
    // need a function that returns void.
    pixr* make(int w, int h, int d = 1) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 0, 0, 32, &img), PXM_OK);
        return img;
    }
    // Takes the size from the first row, so the grid must have at least one row and all rows must
    // be equally long.
    pixr* fromGrid(const Grid& g) {
        pixr* img = make((int)g[0].size(), (int)g.size());
        for (size_t y = 0; y < g.size(); ++y)
            for (size_t x = 0; x < g[0].size(); ++x) setPixel(img, (int)x, (int)y, g[y][x]);
        return img;
    }
    static Grid toGrid(const pixr* img) {
        Grid g(img->height, std::vector<int>(img->width));
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) g[y][x] = (int)getPixel(img, x, y);
        return g;
    }
    // Parses rows of '#' (set) and '.' (clear); 'S' is set in the mask and
    // marks a seed pixel.
    pixr* parse(const std::vector<std::string>& rows, char want) {
        // One drawing serves for both images: want 'S' keeps the seed marks alone, any other value
        // keeps everything but '.', including the seeds. The width comes from the first row.
        Grid g(rows.size(), std::vector<int>(rows[0].size()));
        for (size_t y = 0; y < rows.size(); ++y)
            for (size_t x = 0; x < rows[0].size(); ++x)
                g[y][x] = want == 'S' ? rows[y][x] == 'S' : rows[y][x] != '.';
        return fromGrid(g);
    }
    // The fixed seed makes each run repeatable, and as the fixture is built anew for each test, no
    // test depends on how many numbers another one drew.
    std::mt19937 rng{2024};
};

// Breadth-first reconstruction (the test support's model).
Grid bfsFill(const Grid& seed, const Grid& mask, bool eight) {
    // The model works on its own Plane type, so both grids are copied in and the result is copied
    // back; at takes x before y.
    auto plane = [](const Grid& g) {
        pxmmodel::Plane p((int)g[0].size(), (int)g.size(), 1);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) p.at(x, y) = (uint32_t)g[y][x];
        return p;
    };
    const pxmmodel::Plane out = pxmmodel::seedFill(plane(seed), plane(mask), eight);
    Grid g(out.h, std::vector<int>(out.w));
    for (int y = 0; y < out.h; ++y)
        for (int x = 0; x < out.w; ++x) g[y][x] = (int)out.at(x, y);
    return g;
}

// One pass by the pixel-wise rule: downward then upward, each row the union
// of the mask runs holding a set pixel or one touching the previous row.
// Returns the 32-pixel words that the row steps changed.
int referencePass(Grid& out, const Grid& mask, bool eight) {
    int h = (int)mask.size(), w = (int)mask[0].size();
    int changed = 0;
    // Handles one row in three stages: find the pixels reached, widen them to whole mask runs,
    // then count what changed. The previous row has already been updated in this sweep, so a fill
    // can travel the full height of the image in one sweep.
    auto step = [&](int y, int prev) {
        // The row is rewritten in place, so the old state is kept for the count of changed words.
        const std::vector<int> before = out[y];
        std::vector<int> s(w);
        for (int x = 0; x < w; ++x) {
            int t = out[y][x];
            // The first row of each sweep has a prev of -1 or h and starts from its own pixels
            // alone. With eight set, the two diagonal neighbours count as contact as well.
            if (prev >= 0 && prev < h)
                for (int dx = eight ? -1 : 0; dx <= (eight ? 1 : 0); ++dx)
                    if (x + dx >= 0 && x + dx < w && out[prev][x + dx]) t = 1;
            s[x] = t && mask[y][x];
        }
        // Walks from run to run. If the mask holds pixels 3 to 9 and only pixel 5 was reached, any
        // becomes 1 and all seven are set; a run that was not reached is written as 0.
        for (int x = 0; x < w;) {
            if (!mask[y][x]) {
                out[y][x] = 0;
                ++x;
                continue;
            }
            int e = x, any = 0;
            while (e < w && mask[y][e]) any |= s[e++];
            for (int k = x; k < e; ++k) out[y][k] = any;
            x = e;
        }
        // Compares in blocks of 32 pixels, the last one possibly shorter: a row of 33 has the
        // blocks 0 to 31 and 32 alone. A word that changes in both sweeps counts twice.
        for (int x0 = 0; x0 < w; x0 += 32)
            changed += !std::equal(before.begin() + x0, before.begin() + std::min(w, x0 + 32),
                                   out[y].begin() + x0);
    };
    // The order matters for pass limits: a path going down and then up is filled in one pass, one
    // going up and then down again needs a second.
    for (int y = 0; y < h; ++y) step(y, y - 1);
    for (int y = h - 1; y >= 0; --y) step(y, y + 1);
    return changed;
}

// Values are drawn row by row from the caller's generator, so the order of calls decides which
// picture comes out.
Grid randomGrid(std::mt19937& rng, int w, int h, double density) {
    std::bernoulli_distribution b(density);
    Grid g(h, std::vector<int>(w));
    for (auto& row : g)
        for (int& v : row) v = b(rng);
    return g;
}

TEST_F(Fill, ReconstructionEqualsBreadthFirst) {
    // The widths lie below, on and above multiples of 32, so both partial last words and carries
    // between words are covered.
    const struct {
        int w, h;
        double density;
    } sizes[] = {{1, 1, 0.6},   {31, 7, 0.6},   {33, 40, 0.55},
                 {64, 64, 0.6}, {97, 51, 0.45}, {200, 150, 0.58}};
    for (auto s : sizes) {
        for (bool eight : {false, true}) {
            Grid mask = randomGrid(rng, s.w, s.h, s.density);
            Grid seed = randomGrid(rng, s.w, s.h, 0.01);
            // At a density of 0.01 small grids would often hold no seed, so one is forced. It has
            // an effect only where the mask is set too.
            seed[0][0] = 1;
            pixr* m = fromGrid(mask);
            pixr* sd = fromGrid(seed);
            pixr* out = nullptr;
            auto fill = eight ? pxmSeedFill8 : pxmSeedFill;
            // The limit is far above what these sizes need, so the fill ends by reaching its final
            // state and can be compared with the model.
            ASSERT_EQ(fill(ctx, sd, m, 100000, &out), PXM_OK);
            EXPECT_EQ(toGrid(out), bfsFill(seed, mask, eight)) << s.w << "x" << s.h << " " << eight;
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            // In place into the seed gives the same.
            pixr* same = sd;
            // This call overwrites the seed image, so it has to come after the separate output has
            // been made from it.
            ASSERT_EQ(fill(ctx, sd, m, 100000, &same), PXM_OK);
            EXPECT_EQ(toGrid(sd), toGrid(out));
            for (pixr** p : {&m, &sd, &out}) pxmDestroyImage(ctx, p);
        }
    }
}

TEST_F(Fill, PassLimitMatchesPixelwisePasses) {
    // A spiral corridor needs many passes; each limit gives exactly what that
    // many pixel-wise passes give.
    std::vector<std::string> spiral = {
        "###################", "#.................#", "#.###############.#", "#.#.............#.#",
        "#.#.###########.#.#", "#.#.#.........#.#.#", "#.#.#.#######.#.#.#", "#.#.#.#.....#.#.#.#",
        "#.#.#.#.###.#.#.#.#", "#.#.#.#.#S#.#.#.#.#", "#.#.#.#.#.#.#.#.#.#", "#.#.#.#...#.#.#.#.#",
        "#.#.#.#####.#.#.#.#", "#.#.#.......#.#.#.#", "#.#.#########.#.#.#", "#.#...........#.#.#",
        "#.#############.#.#", "#...............#.#", "#################.#"};
    pixr* mask = parse(spiral, '#');
    pixr* seed = parse(spiral, 'S');
    for (bool eight : {false, true}) {
        Grid ref = toGrid(seed);
        Grid m = toGrid(mask);
        // The reference starts from the seeds inside the mask, since a fill never leaves pixels
        // outside it.
        for (int y = 0; y < (int)ref.size(); ++y)
            for (int x = 0; x < (int)ref[0].size(); ++x) ref[y][x] = ref[y][x] && m[y][x];
        Grid full = bfsFill(toGrid(seed), m, eight);
        bool reachedFull = false;
        for (int passes = 1; passes <= 12; ++passes) {
            // The reference moves on by one pass per round, while each library call starts again
            // from the seed with a higher limit; both must arrive at the same grid.
            referencePass(ref, m, eight);
            pixr* out = nullptr;
            auto fill = eight ? pxmSeedFill8 : pxmSeedFill;
            ASSERT_EQ(fill(ctx, seed, mask, passes, &out), PXM_OK);
            ASSERT_EQ(toGrid(out), ref) << "passes " << passes;
            // If one pass already filled the spiral, the higher limits would prove nothing.
            if (passes == 1) {
                EXPECT_NE(toGrid(out), full);
            }
            reachedFull |= toGrid(out) == full;
            pxmDestroyImage(ctx, &out);
        }
        // Shows that the twelve limits span the whole course, from an unfinished fill to the
        // complete one.
        EXPECT_TRUE(reachedFull);
    }
    // A U shape seeded at the top of one arm fills in one pass.
    std::vector<std::string> u = {"S......#", "#......#", "#......#", "########"};
    // The downward sweep follows the left arm to the bottom row, which is one run and is set as a
    // whole; the upward sweep then climbs the right arm.
    pixr* um = parse(u, '#');
    pixr* us = parse(u, 'S');
    pixr* out = nullptr;
    ASSERT_EQ(pxmSeedFill(ctx, us, um, 1, &out), PXM_OK);
    EXPECT_EQ(toGrid(out), toGrid(um));
    for (pixr** p : {&mask, &seed, &um, &us, &out}) pxmDestroyImage(ctx, p);
}

// Random masks near the density where paths wind (many passes), widths of
// odd and even word counts: each pass of the cores gives the pixel-wise
// pass and its count of changed words, with and without their scratch
// (the C heap failing); each pass limit of the entries gives as many
// pixel-wise passes.
TEST_F(Fill, PassesOnRandomMasksEqualPixelwisePasses) {
    // The widths take 5, 4, 2, 9 and 2 words, and the last case has a single row, so neither sweep
    // has a neighbouring row to read.
    const struct {
        int w, h;
        double density;
    } cases[] = {{150, 90, 0.6}, {128, 64, 0.58}, {33, 120, 0.62}, {257, 31, 0.55}, {64, 1, 0.9}};
    for (auto c : cases) {
        for (bool eight : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " eight " << eight);
            // Diagonal contact joins regions at a lower density, so the mask is thinned for the
            // eight-way fill to keep its paths winding.
            const Grid mask = randomGrid(rng, c.w, c.h, eight ? c.density - 0.15 : c.density);
            Grid seed = randomGrid(rng, c.w, c.h, 0.002);
            // With 64 pixels and a density of 0.002 there would usually be no seed at all.
            seed[0][0] = 1;
            pixr* m = fromGrid(mask);
            pixr* sd = fromGrid(seed);
            // The cores run exactly one pass per call, which lets the test look at the picture and
            // the count between passes.
            auto core = eight ? pxmSeedFillPass8 : pxmSeedFillPass4;
            for (bool scratch : {true, false}) {
                pixr* out = make(c.w, c.h);
                Grid ref = seed;
                // Clipping comes before the first pass so that seeds outside the mask do not count
                // as changed words; the core's first count must match this.
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x) ref[y][x] &= mask[y][x];
                // Passes go on after the picture has settled, where the count must be 0 and
                // nothing may move.
                for (int pass = 0; pass < 8; ++pass) {
                    const int want = referencePass(ref, mask, eight);
                    int32_t changed = -1;
                    // The first pass reads the seed and writes out, and later ones continue in
                    // place on out. The pass == 0 argument tells the core which of the two it is.
                    pixr* from = pass == 0 ? sd : out;
                    {
                        // The braces limit the injected failure to the core call, so the grids and
                        // messages around it can still allocate.
                        pxmtest::HeapFailure failing(scratch ? 0 : 1);
                        ASSERT_EQ(core(out->data, from->data, m->data, (int32_t)out->bytesPerLine,
                                       (int32_t)from->bytesPerLine, (int32_t)m->bytesPerLine,
                                       c.w + 64, c.h + 64, pass == 0, &changed),
                                  PXM_OK);
                    }
                    ASSERT_EQ(toGrid(out), ref) << "pass " << pass;
                    // The exact count is demanded only when scratch memory was available. Without
                    // it, the count must merely agree on whether anything changed, which is what a
                    // loop needs in order to stop.
                    if (scratch) {
                        EXPECT_EQ(changed, want) << "pass " << pass;
                    }
                    EXPECT_EQ(changed == 0, want == 0);
                }
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
                pxmDestroyImage(ctx, &out);
            }
            // The reference goes back to the clipped seed, because the entries start from the seed
            // image and not from the result of the core passes.
            Grid ref = seed;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) ref[y][x] &= mask[y][x];
            auto fill = eight ? pxmSeedFill8 : pxmSeedFill;
            for (int passes = 1; passes <= 8; ++passes) {
                referencePass(ref, mask, eight);
                pixr* out = nullptr;
                ASSERT_EQ(fill(ctx, sd, m, passes, &out), PXM_OK);
                ASSERT_EQ(toGrid(out), ref) << "passes " << passes;
                pxmDestroyImage(ctx, &out);
            }
            for (pixr** p : {&m, &sd}) pxmDestroyImage(ctx, p);
        }
    }
}

// The blocks at (0..2, 0..2) and (3..5, 3..4) meet only at the corner between (2, 2) and (3, 3),
// so the eight-way fill crosses over and the four-way fill must not.
TEST_F(Fill, CornerContactAndSeedsOutsideTheMask) {
    std::vector<std::string> rows = {"S##.....", "###.....", "###.....",
                                     "...###..", "...###..", "........"};
    pixr* mask = parse(rows, '#');
    pixr* seed = parse(rows, 'S');
    setPixel(seed, 7, 5, 1);  // outside the mask: no effect
    pixr* four = nullptr;
    pixr* eight = nullptr;
    ASSERT_EQ(pxmSeedFill(ctx, seed, mask, 10, &four), PXM_OK);
    ASSERT_EQ(pxmSeedFill8(ctx, seed, mask, 10, &eight), PXM_OK);
    EXPECT_EQ(getPixel(four, 3, 3), 0u);
    EXPECT_EQ(getPixel(eight, 3, 3), 1u);
    EXPECT_EQ(toGrid(eight), toGrid(mask));
    EXPECT_EQ(getPixel(four, 7, 5), 0u);
    for (pixr** p : {&mask, &seed, &four, &eight}) pxmDestroyImage(ctx, p);
}

TEST_F(Fill, RowAndColumnSpreads) {
    // A run of 40 pixels from x = 10 crossing a word boundary, seed at 30.
    pixr* mask = make(80, 3);
    pixr* seed = make(80, 3);
    for (int x = 10; x < 50; ++x) setPixel(mask, x, 1, 1);
    // A separate run without a seed, which must stay clear in each mode: spreading does not jump
    // gaps in the mask.
    setPixel(mask, 60, 1, 1);
    setPixel(seed, 30, 1, 1);
    // Each case gives a mode and the columns expected to be set: 1 spreads right, 2 left and 3
    // both ways, while 0 and 7 leave the seed pixel as it is.
    const struct {
        int mode, first, last;
    } cases[] = {{1, 30, 49}, {2, 10, 30}, {3, 10, 49}, {7, 30, 30}, {0, 30, 30}};
    for (auto c : cases) {
        pixr* out = nullptr;
        ASSERT_EQ(pxmFillRowRuns(ctx, seed, mask, c.mode, &out), PXM_OK);
        // Rows 0 and 2 are checked as well, since a row spread must not leave its own row.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 80; ++x)
                ASSERT_EQ(getPixel(out, x, y), (y == 1 && x >= c.first && x <= c.last) ? 1u : 0u)
                    << "mode " << c.mode << " x " << x;
        pxmDestroyImage(ctx, &out);
    }
    // A vertical run from a seed in its middle.
    pixr* col = make(5, 20);
    pixr* cseed = make(5, 20);
    for (int y = 2; y < 18; ++y) setPixel(col, 3, y, 1);
    setPixel(cseed, 3, 9, 1);
    // For columns mode 1 spreads down and 2 up from row 9, 3 does both, and 5 leaves only the
    // seed.
    const struct {
        int mode, first, last;
    } colCases[] = {{1, 9, 17}, {2, 2, 9}, {3, 2, 17}, {5, 9, 9}};
    for (auto c : colCases) {
        pixr* out = nullptr;
        ASSERT_EQ(pxmFillColumnRuns(ctx, cseed, col, c.mode, &out), PXM_OK);
        for (int y = 0; y < 20; ++y)
            ASSERT_EQ(getPixel(out, 3, y), (y >= c.first && y <= c.last) ? 1u : 0u) << c.mode;
        pxmDestroyImage(ctx, &out);
    }
    for (pixr** p : {&mask, &seed, &col, &cseed}) pxmDestroyImage(ctx, p);
}

TEST_F(Fill, OuterBackground) {
    // Draws the outline of a square from (5, 5) to (25, 20) and opens it at one pixel; a negative
    // gapX leaves it closed.
    auto square = [&](int gapX, int gapY) {
        pixr* img = make(40, 30);
        for (int x = 5; x <= 25; ++x) setPixel(img, x, 5, 1), setPixel(img, x, 20, 1);
        for (int y = 5; y <= 20; ++y) setPixel(img, 5, y, 1), setPixel(img, 25, y, 1);
        if (gapX >= 0) setPixel(img, gapX, gapY, 0);
        return img;
    };
    // A gap in the top edge lets the background in. At the corner gap, (6, 6) touches (5, 5) only
    // diagonally, so the inside stays clear and the fill is shown to be four-way.
    struct Case {
        int gapX, gapY;
        bool holeFilled;
    } cases[] = {{-1, -1, false}, {15, 5, true}, {5, 5, false}};  // corner gap: diagonal only
    for (const Case& c : cases) {
        pixr* img = square(c.gapX, c.gapY);
        Grid before = toGrid(img);
        pixr* out = nullptr;
        ASSERT_EQ(pxmFillOuterBackground(ctx, img, 50, &out), PXM_OK);
        EXPECT_EQ(toGrid(img), before);  // restored
        EXPECT_EQ(getPixel(out, 0, 0), 1u);
        EXPECT_EQ(getPixel(out, 39, 29), 1u);
        // (15, 12) lies well inside the square, so it tells whether the background got in.
        EXPECT_EQ(getPixel(out, 15, 12), c.holeFilled ? 1u : 0u) << c.gapX;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                if (before[y][x]) {
                    // The output holds the outer background together with the original set pixels,
                    // so only enclosed holes remain clear.
                    ASSERT_EQ(getPixel(out, x, y), 1u);
                }
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        // In-place use comes last, because it replaces the picture that the checks above rely on.
        pixr* same = img;
        ASSERT_EQ(pxmFillOuterBackground(ctx, img, 50, &same), PXM_OK);
        EXPECT_EQ(toGrid(img), toGrid(out));
        pxmDestroyImage(ctx, &img);
        pxmDestroyImage(ctx, &out);
    }
}

TEST_F(Fill, ArgumentChecks) {
    pixr* a = make(10, 10);
    pixr* b = make(10, 10);
    pixr* small = make(9, 10);
    pixr* grey = make(10, 10, 8);
    pixr* out = nullptr;
    // A limit of 0 passes is refused rather than treated as a plain copy.
    EXPECT_EQ(pxmSeedFill(ctx, a, b, 0, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSeedFill8(ctx, a, b, 1, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmSeedFill(ctx, a, small, 1, &out), PXM_ERR_SIZE_DIFFERS);
    EXPECT_EQ(pxmSeedFill(ctx, small, a, 1, &out), PXM_ERR_SIZE_DIFFERS);
    // None of the refused calls above may have created an output.
    EXPECT_EQ(out, nullptr);
    // An output supplied by the caller must have the size of the inputs; it is not replaced by a
    // fitting one.
    pixr* o = small;
    EXPECT_EQ(pxmFillRowRuns(ctx, a, b, 3, &o), PXM_ERR_SIZE_DIFFERS);
    EXPECT_EQ(pxmFillColumnRuns(ctx, grey, b, 3, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmFillOuterBackground(ctx, a, 0, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(out, nullptr);
    // The output made by a call is handed back, or destroyed when it fails.
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmSeedFill(ctx, a, b, 3, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    // The outer fill goes through the same failure check as the seed fill, with the second
    // callback destroying an output that was made.
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmFillOuterBackground(ctx, a, 3, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    for (pixr** p : {&a, &b, &small, &grey}) pxmDestroyImage(ctx, p);
}

// An output may be the seed itself, but no other record over the seed's or
// the mask's pixels: the passes would read what they have just written.
TEST_F(Fill, RefusesOutputsOverAnInputsPixels) {
    // Sparse seeds and a dense mask leave the fills real work, so a call that wrote through an
    // alias would be likely to change the pixels compared below.
    pixr* seed = make(40, 20);
    pixr* mask = make(40, 20);
    pxmtest::fillRandom(seed, rng, 0.05);
    pxmtest::fillRandom(mask, rng, 0.6);
    pixr* overSeed = nullptr;
    pixr* overMask = nullptr;
    // A shared image is a second record over the same pixels, so comparing record pointers alone
    // would not reveal the overlap.
    ASSERT_EQ(pxmCreateSharedImage(ctx, seed, &overSeed), PXM_OK);
    ASSERT_EQ(pxmCreateSharedImage(ctx, mask, &overMask), PXM_OK);
    // The snapshots are used twice: to show that refused calls wrote nothing, and as input for the
    // model once the seed has been overwritten.
    const Grid seedBefore = toGrid(seed), maskBefore = toGrid(mask);
    using Entry = std::function<PxmError(pixr**)>;
    const Entry entries[] = {
        [&](pixr** out) { return pxmSeedFill(ctx, seed, mask, 5, out); },
        [&](pixr** out) { return pxmSeedFill8(ctx, seed, mask, 5, out); },
        [&](pixr** out) { return pxmFillRowRuns(ctx, seed, mask, PXM_SPREAD_BOTH, out); },
        [&](pixr** out) { return pxmFillColumnRuns(ctx, seed, mask, PXM_SPREAD_BOTH, out); },
    };
    for (const Entry& run : entries) {
        // The mask's own record is refused just like a shared one; only the seed's own record may
        // serve as output.
        for (pixr* alias : {overSeed, overMask, mask}) {
            pixr* out = alias;
            EXPECT_EQ(run(&out), PXM_ERR_BAD_ARG);
            // The caller's pointer must survive the refusal, since the record behind it is still
            // in use and is destroyed at the end.
            EXPECT_EQ(out, alias);
        }
    }
    // The outer fill has one input, so only a second record over that image needs checking.
    pixr* out = overSeed;
    EXPECT_EQ(pxmFillOuterBackground(ctx, seed, 3, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(toGrid(seed), seedBefore);
    EXPECT_EQ(toGrid(mask), maskBefore);
    // In place into the seed is still the reconstruction.
    out = seed;
    ASSERT_EQ(pxmSeedFill(ctx, seed, mask, 1000, &out), PXM_OK);
    EXPECT_EQ(toGrid(seed), bfsFill(seedBefore, maskBefore, false));
    for (pixr** p : {&overSeed, &overMask, &seed, &mask}) pxmDestroyImage(ctx, p);
}

// One source in the bottom right corner has to spread up and left over the image, which shows both
// the reach of the fill and the row and column it leaves alone.
TEST_F(Fill, NearestValueFromOneSeed) {
    const int w = 9, h = 7;
    pixr* img = make(w, h, 8);
    setPixel(img, w - 1, h - 1, 77);
    // Row 0 and column 0 are not filled and keep their zeros; the other pixels take the value 77.
    ASSERT_EQ(pxmFillZerosFromNearest(ctx, img), PXM_OK);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(getPixel(img, x, y), (x == 0 || y == 0) ? 0u : 77u) << x << "," << y;
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
    pxmDestroyImage(ctx, &img);

    // Distances are the city-block distances to the source.
    pixr* v = make(w, h, 8);
    // The distance plane has two bytes per pixel, so it is twice as wide. It starts cleared.
    pixr* d = make(2 * w, h, 8);
    setPixel(v, w - 1, h - 1, 5);
    ASSERT_EQ(pxmNearestFillPasses(v->data, w, h, (int32_t)v->bytesPerLine, 8, d->data,
                                   (int32_t)d->bytesPerLine),
              PXM_OK);
    for (int y = 1; y < h; ++y)
        for (int x = 1; x < w; ++x) {
            // Distances are stored with the high byte first. Pixel (1, 1) uses bytes 2 and 3 and
            // must hold 7 + 5 = 12.
            uint32_t dist = (getPixel(d, 2 * x, y) << 8) | getPixel(d, 2 * x + 1, y);
            ASSERT_EQ(dist, (uint32_t)((w - 1 - x) + (h - 1 - y))) << x << "," << y;
        }
    // The passes are asked for depth 4, which has no kernel and must be reported as such.
    EXPECT_EQ(pxmNearestFillPasses(v->data, w, h, (int32_t)v->bytesPerLine, 4, d->data,
                                   (int32_t)d->bytesPerLine),
              PXM_ERR_NO_KERNEL);
    pxmDestroyImage(ctx, &v);
    pxmDestroyImage(ctx, &d);
}

// The carried passes against the pixel-by-pixel ones: widths 1 to 97,
// sparse seeds, distance rows carried in from above (some near the
// saturation and the no-distance mark), whole buffers compared.
TEST_F(Fill, NearestValuePassesAgreeInEveryForm) {
    for (int w = 1; w <= 97; ++w) {
        // Heights run from 2 to 10; a height of 1 is left out because such an image is not filled
        // at all.
        const int h = 2 + w % 9;
        pixr* v0 = make(w, h, 8);
        pixr* d0 = make(2 * w, h, 8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rng() % 9 == 0) setPixel(v0, x, y, 1 + rng() % 255);
        // These values go into row 0 of the distance plane, which the passes read as the row above
        // the first one they fill.
        const uint32_t far[] = {0, 3, 29999, 30000, 65534, 65535};
        for (int x = 0; x < w; ++x) {
            const uint32_t e = far[rng() % 6];
            // Split into high and low byte, in the order the passes read: 30000 is stored as 0x75,
            // 0x30.
            setPixel(d0, 2 * x, 0, e >> 8);
            setPixel(d0, 2 * x + 1, 0, e & 0xFF);
        }
        // Indexed by form first, then by content: 0 for the values and 1 for the distances.
        std::vector<uint8_t> results[2][2];
        for (bool fast : {false, true}) {
            pixr* v = nullptr;
            pixr* d = nullptr;
            ASSERT_EQ(pxmDuplicateImage(ctx, v0, &v), PXM_OK);
            ASSERT_EQ(pxmDuplicateImage(ctx, d0, &d), PXM_OK);
            // Selects the pixel-by-pixel or the carried form. Both work on fresh copies, because
            // the passes change the values as well as the distances.
            pxm::kernelSimd = fast;
            ASSERT_EQ(pxmNearestFillPasses(v->data, w, h, (int32_t)v->bytesPerLine, 8, d->data,
                                           (int32_t)d->bytesPerLine),
                      PXM_OK);
            pxm::kernelSimd = true;
            const auto* vb = reinterpret_cast<const uint8_t*>(v->data);
            const auto* db = reinterpret_cast<const uint8_t*>(d->data);
            // Taking the whole buffer means that bytes between the rows are compared too, so a
            // stray write by either form is noticed.
            results[fast][0].assign(vb, vb + v->bufferBytes);
            results[fast][1].assign(db, db + d->bufferBytes);
            pxmDestroyImage(ctx, &v);
            pxmDestroyImage(ctx, &d);
        }
        EXPECT_EQ(results[0][0], results[1][0]) << "values, width " << w;
        EXPECT_EQ(results[0][1], results[1][1]) << "distances, width " << w;
        pxmDestroyImage(ctx, &v0);
        pxmDestroyImage(ctx, &d0);
    }
}

TEST_F(Fill, NearestValueTiesAndPlanes) {
    // (2, 2) is one step from a left source (1, 2) and an upper one (2, 1).
    pixr* img = make(4, 4, 8);
    setPixel(img, 1, 2, 10);
    setPixel(img, 2, 1, 20);
    ASSERT_EQ(pxmFillZerosFromNearest(ctx, img), PXM_OK);
    // Both sources are at distance 1, and the left one wins with 10. Code that changes the order
    // of comparisons must keep this tie rule.
    EXPECT_EQ(getPixel(img, 2, 2), 10u);
    pxmDestroyImage(ctx, &img);

    pixr* flat = make(6, 1, 8);
    setPixel(flat, 3, 0, 9);
    ASSERT_EQ(pxmFillZerosFromNearest(ctx, flat), PXM_OK);
    EXPECT_EQ(getPixel(flat, 4, 0), 0u);  // height 1: unchanged
    pxmDestroyImage(ctx, &flat);

    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 5, 5, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    // Each plane gets its own source place and value: 40 at (1, 1), 41 at (2, 2) and 42 at (3, 3).
    for (int p = 0; p < 3; ++p) setPixel(colour->planes[p], 1 + p, 1 + p, 40 + p);
    ASSERT_EQ(pxmFillZerosFromNearest(ctx, colour), PXM_OK);
    // (4, 4) must take the value of its own plane, so planes that were skipped or mixed up would
    // be noticed.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(getPixel(colour->planes[p], 4, 4), 40u + p);
    pxmDestroyImage(ctx, &colour);
    EXPECT_EQ(pxmFillZerosFromNearest(ctx, nullptr), PXM_ERR_NULL_POINTER);
}

}  // namespace
