// Binary morphology: both roads (plans and per-cell rasterops) against the
// definitions, the output rules, the compile rules and the failures.
#include <gtest/gtest.h>
#include <pixmill/morph.h>
#include <pixmill/props.h>
#include <pixmill/strel.h>

#include <random>
#include <string>
#include <vector>

#include "morph_ref.h"
#include "pxmtest.h"

using morphref::Bits;
using morphref::Element;
using pxmtest::AllocStats;

namespace {

// Runs erosion, dilation, opening and closing on packed images and compares them with the same
// operations worked out cell by cell in morphref. A source starts as Bits, is packed into an
// image, goes through the library and is unpacked again for the comparison. An element whose
// compile flag is set may get a plan on first use, while a copy with the flag cleared stays on the
// rasterop road, so both can be held against one reference. The fixture keeps lists of its images
// and elements, destroys them after the test and then expects no live block. The later tests cover
// refusals, failing allocations, ownership of plans and the plan generator itself.
enum class Op { dilate, erode, open, close };
// checkRoads applies these in this order to one element, so opening and closing run after erosion
// and dilation have had their chance to compile.
constexpr Op kOps[] = {Op::erode, Op::dilate, Op::open, Op::close};
const char* name(Op op) {
    switch (op) {
        case Op::dilate:
            return "dilate";
        case Op::erode:
            return "erode";
        case Op::open:
            return "open";
        default:
            return "close";
    }
}

PxmError apply(PxmContext* ctx, Op op, pixr* src, PxmStrel* s, pixr** out) {
    switch (op) {
        case Op::dilate:
            return pxmDilate(ctx, src, s, out);
        case Op::erode:
            return pxmErode(ctx, src, s, out);
        case Op::open:
            return pxmOpen(ctx, src, s, out);
        default:
            return pxmClose(ctx, src, s, out);
    }
}

// Must pair the operations just as apply does, since the tests take this result as the truth for
// the library call.
Bits reference(Op op, const Bits& src, const Element& e) {
    switch (op) {
        case Op::dilate:
            return morphref::dilate(src, e);
        case Op::erode:
            return morphref::erode(src, e);
        case Op::open:
            return morphref::open(src, e);
        default:
            return morphref::close(src, e);
    }
}

// Whether an element can have a plan for the operation.
bool compiles(const Element& e, bool erode) {
    if (e.cx < 0 || e.cy < 0 || e.cx >= e.w || e.cy >= e.h) return false;
    if (e.cx > 31 || e.cy > 31 || e.w - e.cx - 1 > 31 || e.h - e.cy - 1 > 31) return false;
    for (uint8_t c : e.cells)
        if (c == 1 || (erode && c == 2)) return true;
    return false;
}

class Morph : public ::testing::Test {
  protected:
    void SetUp() override {
        ctx = pxmtest::makeContext(stats);
        ASSERT_NE(ctx, nullptr);
    }
    // Elements and images go first because destroying them needs the context. The final count then
    // catches a block left behind by any test, including a plan that wasn't released with its
    // element.
    void TearDown() override {
        for (PxmStrel*& s : owned) pxmDestroyStrel(ctx, &s);
        for (pixr*& img : images) pxmDestroyImage(ctx, &img);
        pxmtest::destroyContext(ctx);
        EXPECT_EQ(stats.liveBlocks, 0);
    }
    // The image goes on the fixture's list, so a test must not destroy it as well.
    pixr* make(int w, int h) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, 1, 300u << 16, 300u << 16, 32, &img), PXM_OK);
        images.push_back(img);
        return img;
    }
    pixr* fromBits(const Bits& b) {
        pixr* img = make(b.w, b.h);
        morphref::pack(b, img);
        return img;
    }
    // Random noise, or blocks of many sizes on sparse noise (so that large
    // elements find something to keep).
    Bits randomBits(int w, int h, bool blocks) {
        Bits b(w, h);
        // Blocks are laid over 4 percent noise; without them half of the pixels are set.
        std::bernoulli_distribution noise(blocks ? 0.04 : 0.5);
        for (auto& p : b.px) p = noise(rng) ? 1 : 0;
        if (blocks) {
            // Corners start up to 20 pixels left of or above the image, so blocks also cross those
            // edges. The bounds test below cuts off what lies outside.
            std::uniform_int_distribution<int> side(1, 45), px(-20, w), py(-20, h);
            // One block per 600 pixels: 50 for 200x150, 4 for 70x40, and none for an image with
            // fewer than 600 pixels.
            for (int n = w * h / 600; n > 0; --n) {
                int x0 = px(rng), y0 = py(rng), bw = side(rng), bh = side(rng);
                // A clearing block comes when n is a multiple of 5, so 50 blocks include 10 of
                // them. Counting down means the last block drawn, n = 1, sets pixels.
                uint8_t v = n % 5 ? 1 : 0;  // some blocks punch holes
                for (int y = y0; y < y0 + bh; ++y)
                    for (int x = x0; x < x0 + bw; ++x)
                        if (x >= 0 && y >= 0 && x < w && y < h) b.set(x, y, v);
            }
        }
        return b;
    }
    // Builds a library element from a test element and puts it on the list that TearDown destroys.
    // The cells are indexed by row, then column.
    PxmStrel* custom(const Element& e, bool compile = true) {
        PxmStrel* s = nullptr;
        EXPECT_EQ(pxmCreateStrel(ctx, e.w, e.h, &s), PXM_OK);
        // The centre is written straight into the fields, which lets tests place it outside the
        // grid, as in the cases with centre -1 or 300.
        s->centreX = e.cx;
        s->centreY = e.cy;
        for (int j = 0; j < e.h; ++j)
            for (int i = 0; i < e.w; ++i) s->cells[j][i] = e.at(i, j);
        // With the flag at 0 the element isn't compiled on use, which is how the tests force the
        // rasterop road.
        s->compileFlag = compile ? 1 : 0;
        owned.push_back(s);
        return s;
    }
    // The operation into a new image and in place; both must agree and keep
    // the border and padding clear. Returns the result.
    Bits run(Op op, const Bits& src, PxmStrel* s) {
        pixr* in = fromBits(src);
        // Null asks the operation to create its output.
        pixr* fresh = nullptr;
        EXPECT_EQ(apply(ctx, op, in, s, &fresh), PXM_OK);
        // Without an output there is nothing to unpack; the empty result also makes the caller's
        // comparison fail for a non-empty image.
        if (!fresh) return Bits();
        images.push_back(fresh);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(fresh));
        // This has to come before the in-place run, which overwrites the source.
        EXPECT_EQ(morphref::unpack(in), src) << "source changed";
        pixr* same = in;
        EXPECT_EQ(apply(ctx, op, in, s, &same), PXM_OK);
        EXPECT_EQ(same, in);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(in));
        Bits got = morphref::unpack(fresh);
        EXPECT_TRUE(morphref::unpack(in) == got) << "in place differs";
        return got;
    }
    // Plan road (the element as given, compiled on first use), rasterop road
    // (a copy that never compiles) and the definition.
    void checkRoads(PxmStrel* s, const Bits& src, const std::string& label) {
        Element e = morphref::elementOf(s);
        // Copied from the element as read back, so both roads are given the same cells and centre.
        PxmStrel* raster = custom(e, false);
        for (Op op : kOps) {
            SCOPED_TRACE(label + " " + name(op));
            Bits want = reference(op, src, e);
            Bits planned = run(op, src, s);
            Bits rastered = run(op, src, raster);
            EXPECT_TRUE(planned == want) << "plan road differs from the definition";
            EXPECT_TRUE(rastered == want) << "rasterop road differs from the definition";
        }
        // Shows that the copy really stayed on the rasterop road: a plan attached to it would mean
        // that one road had been tested twice.
        EXPECT_EQ(raster->erosionCode, nullptr);
        EXPECT_EQ(raster->dilationCode, nullptr);
    }
    // One draw per cell decides its kind. With hit 0.3 and miss 0.2, values below 0.3 give a hit
    // (1), those from 0.3 up to 0.5 a miss (2), and the rest don't care (0).
    Element randomElement(int w, int h, int cx, int cy, double hit, double miss) {
        Element e{w, h, cx, cy, {}};
        std::uniform_real_distribution<double> u(0, 1);
        for (int k = 0; k < w * h; ++k) {
            double r = u(rng);
            e.cells.push_back(r < hit ? 1 : r < hit + miss ? 2 : 0);
        }
        return e;
    }

    AllocStats stats;
    PxmContext* ctx = nullptr;
    // Serves images and elements alike, so an extra draw early in a test changes everything random
    // after it.
    std::mt19937 rng{2024};
    std::vector<pixr*> images;
    std::vector<PxmStrel*> owned;
};

// Loads the element before asking for it. The pointer isn't added to the owned list, so TearDown
// doesn't destroy it as an element of the test.
PxmStrel* standard(PxmContext* ctx, int id) {
    EXPECT_EQ(pxmLoadStdStrel(ctx, id), PXM_OK);
    PxmStrel* s = nullptr;
    EXPECT_EQ(pxmGetStdStrel(ctx, id, &s), PXM_OK);
    return s;
}

TEST_F(Morph, SmallCasesFollowTheDefinitions) {
    // Expected images are drawn by hand, independent of morphref. In the line of 4 centred at 1,
    // offsets run from -1 to 2, so a pixel in column 3 spreads to columns 2 to 5. The full 5x4
    // image loses its outer ring under 3x3 erosion because pixels outside the image count as
    // clear.
    struct Case {
        const char* what;
        int id;
        Op op;
        std::vector<std::string> src, want;  // rows of '#' (set) and '.'
    } cases[] = {
        {"no hit dilates to nothing", 64, Op::dilate, {"##.", ".#."}, {"...", "..."}},
        {"no cell erodes to everything", 64, Op::erode, {"...", ".#."}, {"###", "###"}},
        {"3x3 erosion takes the outer ring",
         41,
         Op::erode,
         {"#####", "#####", "#####", "#####"},
         {".....", ".###.", ".###.", "....."}},
        {"3x3 dilation of a full image", 41, Op::dilate, {"###", "###"}, {"###", "###"}},
        {"line of 4 centred at 1",
         5,
         Op::dilate,
         {"........", "...#....", "........"},
         {"........", "..####..", "........"}},
        {"line of 4 erodes a pixel away",
         5,
         Op::erode,
         {"......", "..#...", "......"},
         {"......", "......", "......"}},
        {"isolated pixel, not the pair",
         46,
         Op::erode,
         {".......", ".#..##.", "......."},
         {".......", ".#.....", "......."}},
        {"opening drops 2x2, keeps 3x3",
         41,
         Op::open,
         {"........", ".##.###.", ".##.###.", "....###.", "........"},
         {"........", "....###.", "....###.", "....###.", "........"}},
        {"closing fills a hole",
         41,
         Op::close,
         {".......", ".#####.", ".#####.", ".##.##.", ".#####.", ".#####.", "......."},
         {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."}},
    };
    // The width comes from the first row, so the rows of one drawing must have equal length.
    auto bits = [](const std::vector<std::string>& rows) {
        Bits b((int)rows[0].size(), (int)rows.size());
        for (int y = 0; y < b.h; ++y)
            for (int x = 0; x < b.w; ++x) b.set(x, y, rows[y][x] == '#');
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PxmStrel* s = standard(ctx, c.id);
        EXPECT_TRUE(run(c.op, bits(c.src), s) == bits(c.want));
        // The same case on a copy that doesn't compile, so the drawing is checked on the rasterop
        // road too.
        EXPECT_TRUE(run(c.op, bits(c.src), custom(morphref::elementOf(s), false)) == bits(c.want));
    }
}

TEST_F(Morph, StandardElementsAgreeOnEveryRoad) {
    // Both images are made once and shared by all elements. In plain noise a large element rarely
    // matches anywhere, hence the second image with solid blocks.
    const Bits noise = randomBits(200, 150, false), blocks = randomBits(200, 150, true);
    for (int id = PXM_STD_STREL_FIRST; id <= PXM_STD_STREL_LAST; ++id) {
        PxmStrel* s = standard(ctx, id);
        checkRoads(s, noise, "id " + std::to_string(id) + " noise");
        checkRoads(s, blocks, "id " + std::to_string(id) + " blocks");
        Element e = morphref::elementOf(s);
        // By now all four operations have run, so both plans had their chance to be compiled and
        // can be compared with the rule in compiles.
        EXPECT_EQ(s->erosionCode != nullptr, compiles(e, true)) << id;
        EXPECT_EQ(s->dilationCode != nullptr, compiles(e, false)) << id;
        // An element that can have a dilation plan can also have an erosion plan, so the erosion
        // rule alone decides whether the step is 4 or still 0.
        EXPECT_EQ(s->step, compiles(morphref::elementOf(s), true) ? 4u : 0u);
    }
}

TEST_F(Morph, BuiltElementsAgreeOnEveryRoad) {
    struct Case {
        const char* what;
        Element e;
        bool erosionPlan;  // expected after the first erosion
    } cases[] = {
        {"reach 31 left and right", morphref::drawn(std::string(63, 'X'), 31, 0), true},
        {"reach 31 up and down",
         morphref::drawn(
             [] {
                 // One X followed by 62 further rows makes a column 63 high. With its centre at
                 // row 31 it reaches 31 rows both up and down, the furthest a plan allows.
                 std::string s = "X";
                 for (int k = 1; k < 63; ++k) s += "/X";
                 return s;
             }(),
             0, 31),
         true},
        {"reach 35 to the left", morphref::drawn(std::string(40, 'X'), 35, 0), false},
        {"centre off the grid", morphref::drawn("X.o/.XX/o.X", -1, 4), false},
        {"centre far off the grid", morphref::drawn("XoX/.X./o.X", 300, -200), false},
        {"lone far hit", morphref::drawn("X", -250, 3), false},
        {"lone far miss", morphref::drawn("o", 10, 400), false},
        {"centre in a corner", randomElement(9, 7, 8, 0, 0.3, 0.2), true},
        {"sparse 20x20", randomElement(20, 20, 3, 17, 0.05, 0.05), true},
        {"only the last row counts", morphref::drawn(".../.../XoX", 1, 0), true},
        {"all don't care", morphref::drawn("..../..../....", 1, 1), false},
        {"misses only", morphref::drawn("o.o/.../o.o", 1, 1), true},
        {"too many patterns for a plan", randomElement(40, 40, 20, 20, 0.02, 0.6), false},
    };
    const Bits noise = randomBits(200, 150, false), blocks = randomBits(200, 150, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PxmStrel* s = custom(c.e);
        // The 40x40 element has 1600 cells and is the one case above the bound. It gets a separate
        // noise image here and skips the blocks pass below.
        checkRoads(s, c.e.w * c.e.h > 1000 ? randomBits(200, 150, false) : noise, "noise");
        EXPECT_EQ(s->erosionCode != nullptr, c.erosionPlan);
        if (!c.erosionPlan) {
            // A refused compilation clears the flag, so later operations don't try again.
            EXPECT_EQ(s->compileFlag, 0u);
        }
        // A newly built element, so that it goes through its own first compilation on the second
        // image.
        if (c.e.w * c.e.h <= 1000) checkRoads(custom(c.e), blocks, "blocks");
    }
}

TEST_F(Morph, LargeImagesAgree) {
    // 1275 is 39 x 32 + 27, so each row ends inside a word.
    const Bits src = randomBits(1275, 1650, true);
    Element far = randomElement(13, 11, 12, 2, 0.3, 0.3);
    std::vector<std::pair<std::string, PxmStrel*>> elements = {
        {"3x3", standard(ctx, 41)},        {"15x1", standard(ctx, 21)},
        {"pattern 54", standard(ctx, 54)}, {"hit-miss 63", standard(ctx, 63)},
        {"corner centre", custom(far)},
    };
    for (auto& [label, s] : elements) {
        Element e = morphref::elementOf(s);
        PxmStrel* raster = custom(e, false);
        for (Op op : kOps) {
            SCOPED_TRACE(label + " " + name(op));
            Bits want = reference(op, src, e);
            // Packed anew for each operation, because the in-place run at the end overwrites it.
            pixr* in = fromBits(src);
            pixr* planned = nullptr;
            pixr* rastered = nullptr;
            // ASSERT, since the output is unpacked below and would be null after a failure.
            ASSERT_EQ(apply(ctx, op, in, s, &planned), PXM_OK);
            images.push_back(planned);
            ASSERT_EQ(apply(ctx, op, in, raster, &rastered), PXM_OK);
            images.push_back(rastered);
            EXPECT_TRUE(morphref::unpack(planned) == want);
            EXPECT_TRUE(morphref::unpack(rastered) == want);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(planned));
            pixr* same = in;
            ASSERT_EQ(apply(ctx, op, in, s, &same), PXM_OK);
            EXPECT_TRUE(morphref::unpack(in) == want) << "in place";
        }
        // The plan on the element shows that the first result didn't come from the rasterop road
        // as well.
        EXPECT_NE(s->dilationCode, nullptr);
    }
}

// Elements that reach far beyond images smaller than themselves: every read
// stays inside the buffers (the sanitizers watch) and the results follow the
// definitions on both roads.
TEST_F(Morph, TinyImagesAndLongReach) {
    std::string column = "X";
    // Every seventh cell below the top is a miss, k = 7, 14 and so on up to 56, which puts 8
    // misses among the 55 hits.
    for (int k = 1; k < 63; ++k) column += k % 7 ? "/X" : "/o";
    const std::pair<Element, bool> elements[] = {
        {morphref::drawn(std::string(63, 'X'), 31, 0), true},
        {morphref::drawn(column, 0, 31), true},
        {randomElement(63, 63, 31, 31, 0.01, 0.005), true},
        {randomElement(7, 5, 40, -35, 0.4, 0.3), false},
    };
    // All sizes have at least one side far shorter than the reach of 31, so most cells of a long
    // element look outside the image.
    const int sizes[][2] = {{1, 1}, {1, 40}, {40, 1}, {33, 2}, {5, 5}};
    for (const auto& [e, planned] : elements) {
        for (auto wh : sizes) {
            SCOPED_TRACE(testing::Message()
                         << e.w << "x" << e.h << " on " << wh[0] << "x" << wh[1]);
            PxmStrel* s = custom(e);
            checkRoads(s, randomBits(wh[0], wh[1], false), "");
            // The last element has its centre outside the grid and must have neither plan; the
            // others must have both after the four operations.
            EXPECT_EQ(s->erosionCode != nullptr, planned);
            EXPECT_EQ(s->dilationCode != nullptr, planned);
        }
    }
}

// A reused output holds the top-left part of the full result (pixels beyond
// it are still read from the source), and nothing else.
TEST_F(Morph, ReusedOutputsHoldTheResultCropped) {
    const Bits src = randomBits(90, 70, true);
    Element e = randomElement(5, 4, 2, 1, 0.4, 0.2);
    PxmStrel* planned = custom(e);
    PxmStrel* raster = custom(e, false);
    // Differences of up to 32 columns or rows, in either direction, are accepted for a reused
    // output. The failure test uses one that is 40 too wide.
    const int growth[][2] = {{-32, 0}, {0, -32}, {-5, -7}, {-1, 3}, {7, -1}, {31, 32}, {32, 32}};
    for (Op op : kOps) {
        Bits want = reference(op, src, e);
        for (PxmStrel* s : {planned, raster}) {
            for (auto g : growth) {
                SCOPED_TRACE(testing::Message() << name(op) << " out " << g[0] << "," << g[1]
                                                << (s == raster ? " rasterop" : " plan"));
                pixr* in = fromBits(src);
                // The output starts full of noise, so a pixel the operation forgets to write or
                // clear shows up.
                Bits stale = randomBits(90 + g[0], 70 + g[1], false);
                pixr* out = fromBits(stale);
                // A second variable is passed in, so that a replaced image could be told from the
                // given one.
                pixr* o = out;
                ASSERT_EQ(apply(ctx, op, in, s, &o), PXM_OK);
                EXPECT_EQ(o, out);
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
                Bits got = morphref::unpack(out), expect(got.w, got.h);
                // The result is computed at the source size and then cut. For a larger output the
                // columns and rows beyond 90x70 are expected to be clear.
                for (int y = 0; y < got.h; ++y)
                    for (int x = 0; x < got.w; ++x) expect.set(x, y, want.at(x, y));
                EXPECT_TRUE(got == expect);
            }
        }
    }
}

TEST_F(Morph, FailuresLeaveTheOutputAlone) {
    pixr* src = make(40, 30);
    PxmStrel* s = standard(ctx, 41);
    pixr* grey = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 40, 30, 8, 0, 0, 32, &grey), PXM_OK);
    images.push_back(grey);
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 40, 30, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    images.push_back(colour);
    // 40 columns wider than the source, which is more than the accepted difference.
    pixr* wrongSize = make(80, 30);
    for (Op op : kOps) {
        SCOPED_TRACE(name(op));
        pixr* out = nullptr;
        EXPECT_EQ(apply(ctx, op, nullptr, s, &out), PXM_ERR_NULL_POINTER);
        EXPECT_EQ(apply(ctx, op, src, nullptr, &out), PXM_ERR_NULL_POINTER);
        EXPECT_EQ(apply(ctx, op, src, s, nullptr), PXM_ERR_NULL_POINTER);
        EXPECT_EQ(apply(ctx, op, grey, s, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
        EXPECT_EQ(apply(ctx, op, colour, s, &out), PXM_ERR_PLANES_NOT_ALLOWED);
        // One check for all five refusals above, since they share this variable.
        EXPECT_EQ(out, nullptr);
        pixr* o = wrongSize;
        stats.reports.clear();
        EXPECT_EQ(apply(ctx, op, src, s, &o), PXM_ERR_OUTPUT_MISMATCH);
        EXPECT_EQ(o, wrongSize);
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // reported.
        ASSERT_FALSE(stats.reports.empty());
        EXPECT_NE(stats.reports.back().find("File:morph1"), std::string::npos);
        EXPECT_NE(stats.reports.back().find("Error: 112"), std::string::npos);
        // The size fits this time, but the depth is 8, which alone makes the output unfit.
        o = grey;
        EXPECT_EQ(apply(ctx, op, src, s, &o), PXM_ERR_OUTPUT_MISMATCH);
        EXPECT_EQ(o, grey);
    }
    // Cores and strip cores.
    pixr* dst = make(40, 30);
    // The core refuses a destination that is also the source, although the public operations
    // accept this, as run shows.
    EXPECT_EQ(pxmDilateCore(ctx, src, s, src), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmErodeCore(ctx, src, nullptr, dst), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmErodeCore(ctx, grey, s, dst), PXM_ERR_DEPTH_NOT_ALLOWED);
    const uint8_t cells[1] = {PXM_CELL_HIT};
    int32_t st = (int32_t)src->bytesPerLine;
    // The sizes passed include the border of 32 on both sides: 40 + 64 = 104 and 30 + 64 = 94. The
    // element here has width 0, the next one height 0.
    EXPECT_EQ(pxmDilateStrips(dst->data, src->data, nullptr, 104, 94, st, st, 4, 0, 1, 0, 0, cells),
              PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmErodeStrips(dst->data, src->data, nullptr, 104, 94, st, st, 4, 1, 0, 0, 0, cells),
              PXM_ERR_BAD_ARG);
    EXPECT_EQ(
        pxmErodeStrips(dst->data, src->data, nullptr, 104, 94, st, st, 4, 1, 1, 0, 0, nullptr),
        PXM_ERR_BAD_ARG);
    // A width of 64 is all border and leaves no image columns, which is a valid call with nothing
    // to compute.
    EXPECT_EQ(pxmDilateStrips(dst->data, src->data, nullptr, 64, 94, st, st, 4, 1, 1, 0, 0, cells),
              PXM_OK);
}

TEST_F(Morph, AllocationFailuresLeaveNothingBehind) {
    pixr* src = fromBits(randomBits(70, 40, true));
    PxmStrel* planned = custom(morphref::drawn("XX./.oX", 1, 0));
    // Both plans are made beforehand, so the injected failures below hit the allocations of the
    // operation and not those of a first compilation.
    ASSERT_EQ(pxmCompileDilation(ctx, planned, nullptr), PXM_OK);
    ASSERT_EQ(pxmCompileErosion(ctx, planned, nullptr), PXM_OK);
    PxmStrel* raster = custom(morphref::drawn("XX./.oX", 1, 0), false);
    for (PxmStrel* s : {planned, raster}) {
        for (Op op : kOps) {
            SCOPED_TRACE(name(op));
            pixr* made = nullptr;
            EXPECT_EQ(pxmtest::injectFailures(
                          stats, [&] { return apply(ctx, op, src, s, &made); },
                          [&] { pxmDestroyImage(ctx, &made); }),
                      "");
            // Whatever the runs created has been released again by the cleanup function.
            EXPECT_EQ(made, nullptr);
            // In place the output is the source, which the fixture owns, so the cleanup function
            // must do nothing.
            pixr* same = src;
            EXPECT_EQ(pxmtest::injectFailures(
                          stats, [&] { return apply(ctx, op, src, s, &same); }, [] {}),
                      "");
            EXPECT_EQ(same, src);
        }
    }
    // Compiling: a failure leaves no plan.
    PxmStrel* fresh = custom(morphref::drawn("XoX/XXX", 1, 1));
    for (auto compile : {pxmCompileDilation, pxmCompileErosion}) {
        EXPECT_EQ(pxmtest::injectFailures(
                      stats,
                      [&] {
                          PxmError err = compile(ctx, fresh, nullptr);
                          if (err != PXM_OK) {
                              // Neither plan may be present, not just the one being compiled. This
                              // holds for the second function as well because the cleanup frees
                              // the plan of a successful run.
                              EXPECT_EQ(fresh->dilationCode, nullptr);
                              EXPECT_EQ(fresh->erosionCode, nullptr);
                          }
                          return err;
                      },
                      [&] { pxmFreeStrelCode(ctx, fresh); }),
                  "");
    }
}

TEST_F(Morph, CompilingKeepsPlansWithTheirOwners) {
    // A built element's plan comes from the context and goes with the element.
    PxmStrel* s = nullptr;
    // Not on the owned list, so the test destroys it itself; the zero block count in TearDown then
    // shows that the plan went with it.
    ASSERT_EQ(pxmCreateCenteredRectStrel(ctx, 3, 3, &s), PXM_OK);
    long before = stats.liveBlocks;
    int32_t length = -1;
    ASSERT_EQ(pxmCompileDilation(ctx, s, &length), PXM_OK);
    EXPECT_GT(length, 0);
    EXPECT_NE(s->dilationCode, nullptr);
    EXPECT_EQ(s->step, 4u);
    // Exactly one more block from the context: the plan itself.
    EXPECT_EQ(stats.liveBlocks, before + 1);
    ASSERT_EQ(pxmDestroyStrel(ctx, &s), PXM_OK);

    // A standard element's plan lives on the C heap with the element.
    PxmStrel* std41 = standard(ctx, 41);
    before = stats.liveBlocks;
    ASSERT_EQ(pxmCompileErosion(ctx, std41, &length), PXM_OK);
    EXPECT_NE(std41->erosionCode, nullptr);
    // The count is unchanged because the plan was not allocated through the context's counted
    // functions.
    EXPECT_EQ(stats.liveBlocks, before);

    // Refused elements: no plan, no failure.
    PxmStrel* none = custom(morphref::drawn("o", 0, 0));
    // A lone miss can't be dilated by a plan. The call still succeeds, and the length 0 is what
    // tells the caller that there is none.
    ASSERT_EQ(pxmCompileDilation(ctx, none, &length), PXM_OK);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(none->dilationCode, nullptr);
    EXPECT_EQ(pxmCompileDilation(ctx, nullptr, &length), PXM_ERR_NULL_POINTER);
}

TEST_F(Morph, GeneratorAnswers) {
    // Dilation and erosion have separate expectations because an element with misses only has a
    // plan for erosion alone. The 50x50 element stays within the reach, so it fails for its number
    // of cells and not for its shape.
    struct Case {
        const char* what;
        Element e;
        PxmError dilation, erosion;
    } cases[] = {
        {"plain", morphref::drawn("XoX", 1, 0), PXM_OK, PXM_OK},
        {"centre outside", morphref::drawn("XoX", 3, 0), PXM_ERR_NO_CODE, PXM_ERR_NO_CODE},
        {"reach 32 right", morphref::drawn(std::string(33, 'X'), 0, 0), PXM_ERR_NO_CODE,
         PXM_ERR_NO_CODE},
        {"reach 32 up",
         morphref::drawn(
             [] {
                 // The hit is in row 0 and the centre in row 32, one row beyond the reach of 31.
                 std::string s = "X";
                 for (int k = 0; k < 32; ++k) s += "/.";
                 return s;
             }(),
             0, 32),
         PXM_ERR_NO_CODE, PXM_ERR_NO_CODE},
        {"misses only", morphref::drawn("o.o", 1, 0), PXM_ERR_NO_CODE, PXM_OK},
        {"nothing", morphref::drawn("...", 1, 0), PXM_ERR_NO_CODE, PXM_ERR_NO_CODE},
        {"plan too big", randomElement(50, 50, 25, 25, 0.5, 0.4), PXM_ERR_LIST_FULL,
         PXM_ERR_LIST_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool erode : {false, true}) {
            // A null routine makes the generator allocate the block; after a refusal it must still
            // be null.
            void* routine = nullptr;
            uint32_t step = 0;
            int32_t length = -1;
            auto gen = erode ? pxmGenerateErosion : pxmGenerateDilation;
            PxmError err =
                gen(c.e.w, c.e.h, c.e.cx, c.e.cy, c.e.cells.data(), &step, &routine, &length);
            EXPECT_EQ(err, erode ? c.erosion : c.dilation);
            EXPECT_EQ(routine != nullptr, err == PXM_OK);
            EXPECT_EQ(length > 0, err == PXM_OK);
            if (err == PXM_OK) {
                EXPECT_EQ(step, 4u);
            }
            // The generator's block doesn't come from a context, so it is released directly, and
            // this runs for the refused cases with null too.
            pxmDefaultFree(routine, 0, 0);
        }
    }
    // A block that is too small for a later element: 7, and it holds no plan.
    Element small = morphref::drawn("X", 0, 0), big = randomElement(9, 9, 4, 4, 0.5, 0.4);
    void* routine = nullptr;
    // Leaves a block sized for a single cell, which the next call is given for a 9x9 element. Null
    // pointers for step and length are accepted.
    ASSERT_EQ(pxmGenerateDilation(1, 1, 0, 0, small.cells.data(), nullptr, &routine, nullptr),
              PXM_OK);
    EXPECT_EQ(pxmGenerateErosion(9, 9, 4, 4, big.cells.data(), nullptr, &routine, nullptr),
              PXM_ERR_LIST_FULL);
    // The old block remains the caller's after the refusal and must still be freed at the end.
    ASSERT_NE(routine, nullptr);
    // The strip core takes the rasterop road for a block without a plan.
    pixr* src = fromBits(randomBits(50, 20, false));
    pixr* dst = make(50, 20);
    int32_t st = (int32_t)src->bytesPerLine;
    // The bordered sizes are 50 + 64 = 114 and 20 + 64 = 84. The cells are passed along with the
    // block, so the core can work without a plan.
    ASSERT_EQ(pxmErodeStrips(dst->data, src->data, routine, 114, 84, st, st, 4, 9, 9, 4, 4,
                             big.cells.data()),
              PXM_OK);
    EXPECT_TRUE(morphref::unpack(dst) == morphref::erode(morphref::unpack(src), big));
    pxmDefaultFree(routine, 0, 0);
    // The routine pointer is required, unlike step and length, because there would be nowhere to
    // return the block.
    EXPECT_EQ(pxmGenerateDilation(1, 1, 0, 0, small.cells.data(), nullptr, nullptr, nullptr),
              PXM_ERR_BAD_ARG);
}

}  // namespace
