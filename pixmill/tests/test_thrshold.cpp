// Thresholding against bands and against threshold images, and the pack
// tables.
#include <gtest/gtest.h>
#include <pixmill/packtables.h>
#include <pixmill/props.h>
#include <pixmill/thrshold.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::AllocStats;
using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Used for both resolutions of the test images; InPlace checks that thresholding leaves them
// unchanged.
constexpr uint32_t kRes = 300u << 16;

// The tests build a source with allLevels() or random(), threshold it through the image entry or a
// core, and pass source and result to matches() with a predicate on the level. The predicate
// states the expected answer independently of how the kernels compute it.
class Thresh : public pxmtest::ContextTest {
  protected:
    // The border of 32 is a precondition of pxmThresholdImage: RefusedArguments passes an image
    // made with border 0 and expects PXM_ERR_BORDER_NOT_ALLOWED.
    pixr* make(int w, int h, int d, uint32_t xRes = kRes, uint32_t yRes = kRes) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, xRes, yRes, 32, &img), PXM_OK);
        return img;
    }
    // Every level of the depth appears, followed by a row of random levels.
    pixr* allLevels(int w, int d) {
        const int levels = 1 << d;
        // Enough rows for all levels, rounded up, plus the random one. At depth 8 and width 100
        // that is 3 + 1 = 4 rows; the third row runs past level 255 and wraps to 0 through the
        // modulo.
        const int h = (levels + w - 1) / w + 1;
        pixr* img = make(w, h, d);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                setPixel(img, x, y, y + 1 < h ? (uint32_t)((x + y * w) % levels) : rng() % levels);
        return img;
    }
    pixr* random(int w, int h, int d) {
        pixr* img = make(w, h, d);
        pxmtest::fillRandom(img, rng);
        return img;
    }
    // Pixels of out against want(v) of the source's levels; true when all agree.
    template <typename Want>
    ::testing::AssertionResult matches(const pixr* src, const pixr* out, Want want) {
        // Size is compared first because the loops below read out at every source coordinate.
        if (out->depth != 1 || out->width != src->width || out->height != src->height)
            return ::testing::AssertionFailure() << "geometry";
        // A kernel works on whole words, so this catches bits it leaves behind the last pixel of a
        // row, which the pixel loop would not visit.
        if (!pxmtest::borderAndPaddingClear(out))
            return ::testing::AssertionFailure() << "border or padding not clear";
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x) {
                const uint32_t v = getPixel(src, x, y);
                if (getPixel(out, x, y) != (want(v) ? 1u : 0u))
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " level " << v;
            }
        return ::testing::AssertionSuccess();
    }
    // GoogleTest builds a new fixture for each test, so every test starts from the same random
    // sequence, whichever tests ran before it.
    std::mt19937 rng{2024};
};

using Tables = uint32_t* [4];
using Builder = PxmError (*)(uint32_t**, uint32_t**, uint32_t**, uint32_t**);

// Packs 32 result bits through the tables of depth d: bit p of want is
// the result of output pixel p (pixel 0 in the most significant bit).
uint32_t packThrough(const Tables t, int d, uint32_t want) {
    // A group of d source words yields 32 output pixels, per of them from each word. Bit j of each
    // d-bit field in gathered belongs to word j, so one lookup of four bytes serves the whole
    // group. At depth 8, output pixel 5 is field 1 of word 1 and lands at position 8 * 1 + 1 = 9
    // from the top, which is in the byte for table 1.
    const int per = 32 / d;
    uint32_t gathered = 0;
    for (int j = 0; j < d; ++j)
        for (int i = 0; i < per; ++i)
            if (want & (1u << (31 - (per * j + i)))) gathered |= 1u << (31 - (d * i + j));
    // OR can join the four lookups because the tables place their bits at different output pixels.
    return t[0][gathered >> 24] | t[1][(gathered >> 16) & 0xFF] | t[2][(gathered >> 8) & 0xFF] |
           t[3][gathered & 0xFF];
}

// Checks the tables in three ways: packing whole words through them, the relations between their
// entries, and each entry rebuilt from the placement rule.
TEST(PackTables, PlaceEveryPixelInOrder) {
    struct Case {
        int depth;
        Builder plain, inv;
    } cases[] = {{8, pxmBuildPackTables8To1, pxmBuildPackTablesInv8To1},
                 {4, pxmBuildPackTables4To1, pxmBuildPackTablesInv4To1},
                 {2, pxmBuildPackTables2To1, pxmBuildPackTablesInv2To1}};
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Tables p = {}, q = {};
        ASSERT_EQ(c.plain(&p[0], &p[1], &p[2], &p[3]), PXM_OK);
        ASSERT_EQ(c.inv(&q[0], &q[1], &q[2], &q[3]), PXM_OK);
        for (int k = 0; k < 2000; ++k) {
            // The first 32 rounds set one output pixel at a time, so a misplaced bit shows up
            // alone; the rest use random mixtures.
            const uint32_t want = k < 32 ? 1u << k : (uint32_t)rng();
            EXPECT_EQ(packThrough(p, c.depth, want), want);
            EXPECT_EQ(packThrough(q, c.depth, want), ~want);
        }
        for (int t = 0; t < 4; ++t)
            for (int x = 0; x < 256; ++x) {
                // A byte holds 8 / depth fields, so moving to the preceding table moves the result
                // up by that many pixels. At depth 4, table 0 is table 3 shifted left by 3 * 2 =
                // 6.
                EXPECT_EQ(p[t][x], p[3][x] << ((3 - t) * (8 / c.depth)));
                // The complement is taken on the index, not on the whole entry: entry 0 of an
                // inverse table sets just the eight output bits that its byte answers for.
                // Complementing the 32-bit entry would set the other tables' pixels as well, and
                // the OR could not clear them.
                EXPECT_EQ(q[t][x], p[t][255 - x]);
            }
        // Filled holders are refilled in place.
        for (uint32_t* t : p) std::fill(t, t + 256, 0xDEADBEEFu);
        uint32_t* before[4] = {p[0], p[1], p[2], p[3]};
        ASSERT_EQ(c.plain(&p[0], &p[1], &p[2], &p[3]), PXM_OK);
        for (int t = 0; t < 4; ++t) EXPECT_EQ(p[t], before[t]);
        EXPECT_EQ(packThrough(p, c.depth, 0x12345678u), 0x12345678u);
        // One missing holder is enough for a refusal, even though the other three are filled.
        EXPECT_EQ(c.plain(&p[0], nullptr, &p[2], &p[3]), PXM_ERR_BAD_ARG);
        // Every entry as the header's rule places its bits: the bit at
        // position s = 8q + g from the top goes to output pixel
        // (32 / d) * (s % d) + s / d.
        for (int t = 0; t < 4; ++t)
            for (int x = 0; x < 256; ++x) {
                // At depth 4, table 1 and entry 0x20 give g = 2 and s = 10, hence output pixel 8 *
                // 2 + 2 = 18 and the value 1 << 13.
                uint32_t want = 0;
                for (int g = 0; g < 8; ++g) {
                    if (!(x & (0x80 >> g))) continue;
                    const int s = 8 * t + g;
                    want |= 1u << (31 - ((32 / c.depth) * (s % c.depth) + s / c.depth));
                }
                ASSERT_EQ(p[t][x], want) << "table " << t << " entry " << x;
            }
        pxmFreePackTables(&p[0], &p[1], &p[2], &p[3]);
        pxmFreePackTables(&q[0], &q[1], &q[2], &q[3]);
        EXPECT_EQ(p[0], nullptr);
    }
}

TEST(PackTables, Size) {
    // A size of 1024 is four tables of 256 bytes. The pair 8 to 4 is accepted but needs no table,
    // so a size of 0 is not an error; callers have to go by the code.
    struct Case {
        int src, out;
        PxmError code;
        uint32_t size;
    } cases[] = {{8, 1, PXM_OK, 1024},       {4, 1, PXM_OK, 1024},
                 {2, 1, PXM_OK, 1024},       {8, 2, PXM_OK, 1024},
                 {8, 4, PXM_OK, 0},          {4, 2, PXM_OK, 1024},
                 {1, 1, PXM_ERR_BAD_ARG, 0}, {16, 1, PXM_ERR_BAD_ARG, 0},
                 {8, 8, PXM_ERR_BAD_ARG, 0}, {8, 0, PXM_ERR_BAD_ARG, 0}};
    for (const Case& c : cases) {
        for (int inv : {0, 1}) {
            // Starting at 77 shows that the 0 for 8 to 4 is really written.
            uint32_t size = 77;
            EXPECT_EQ(pxmPackTableSize(c.src, c.out, inv, &size), c.code) << c.src << "/" << c.out;
            if (c.code == PXM_OK) {
                EXPECT_EQ(size, c.size);
            }
        }
    }
    EXPECT_EQ(pxmPackTableSize(8, 1, 0, nullptr), PXM_ERR_BAD_ARG);
}

// Every band at depth 4 and a grid of bands at depth 8, widths 1-100, both
// modes: exactly the levels lo..hi are inside.
TEST_F(Thresh, BandsSelectExactlyTheirLevels) {
    // Depth 4 is small enough for all bands. At depth 8 the levels crowd around 0, 100, 128 and
    // 255, so that bands begin and end on both sides of the half split and at the ends of the
    // range.
    struct Depth {
        int d;
        std::vector<int> levels;
    } depths[] = {{4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
                  {8, {0, 1, 2, 50, 99, 100, 101, 127, 128, 129, 130, 200, 253, 254, 255}}};
    for (const Depth& dp : depths) {
        for (int w = 1; w <= 100; ++w) {
            pixr* src = allLevels(w, dp.d);
            for (int lo : dp.levels)
                for (int hi : dp.levels) {
                    // The image entry is tested with ordered bands here; reversed ones go straight
                    // to the cores in CoresAtTheirEdges.
                    if (hi < lo) continue;
                    for (int mode : {PXM_THRESH_INSIDE, PXM_THRESH_OUTSIDE}) {
                        pixr* out = nullptr;
                        ASSERT_EQ(pxmThresholdImage(ctx, src, lo, hi, mode, &out), PXM_OK);
                        const bool in = mode == PXM_THRESH_INSIDE;
                        // Comparing membership with in turns one predicate into both modes: for
                        // PXM_THRESH_OUTSIDE, in is false and the levels off the band must be set.
                        ASSERT_TRUE(matches(
                            src, out,
                            [&](uint32_t v) { return ((int)v >= lo && (int)v <= hi) == in; }))
                            << "depth " << dp.d << " width " << w << " band [" << lo << ", " << hi
                            << "] mode " << mode;
                        pxmDestroyImage(ctx, &out);
                    }
                }
            pxmDestroyImage(ctx, &src);
        }
    }
}

TEST_F(Thresh, TwoBitImagesTakeOnlyTheHalfSplits) {
    for (int w : {1, 5, 16, 17, 33, 64, 100}) {
        pixr* src = allLevels(w, 2);
        for (int lo = 0; lo < 4; ++lo)
            for (int hi = lo; hi < 4; ++hi)
                for (int mode : {PXM_THRESH_INSIDE, PXM_THRESH_OUTSIDE}) {
                    SCOPED_TRACE(testing::Message()
                                 << w << " [" << lo << "," << hi << "] " << mode);
                    // Both bands can be decided by the upper bit of the pixel. Everything else is
                    // refused, including the full range 0..3 and single levels.
                    const bool half = (lo == 2 && hi == 3) || (lo == 0 && hi == 1);
                    pixr* out = nullptr;
                    PxmError err = pxmThresholdImage(ctx, src, lo, hi, mode, &out);
                    if (!half) {
                        // A refusal must leave the holder null, so there is nothing to destroy
                        // before going on.
                        EXPECT_EQ(err, PXM_ERR_BAD_ARG);
                        EXPECT_EQ(out, nullptr);
                        continue;
                    }
                    ASSERT_EQ(err, PXM_OK);
                    const bool in = mode == PXM_THRESH_INSIDE;
                    EXPECT_TRUE(matches(src, out, [&](uint32_t v) {
                        return ((int)v >= lo && (int)v <= hi) == in;
                    }));
                    pxmDestroyImage(ctx, &out);
                }
        pxmDestroyImage(ctx, &src);
    }
}

// The cores called directly, with their own or with given tables, and with
// levels and bands the entry never passes.
TEST_F(Thresh, CoresAtTheirEdges) {
    using Core = std::function<PxmError(const pixr*, pixr*, const Tables)>;
    // Adapts the cores' argument lists. The levels go between the source stride and the output
    // pointer, and the pack may hold two levels, one, or none for the 2-bit halves. Sizes include
    // the 64 border columns and rows, as the cores expect.
    auto buf = [](const pixr* s, pixr* o, const Tables t, auto fn, auto... levels) {
        return fn(s->data, s->width + 64, s->height + 64, (int32_t)s->bytesPerLine, levels...,
                  o->data, (int32_t)o->bytesPerLine, t[0], t[1], t[2], t[3]);
    };
    // The builder has to fit the core: above, inside and upper take plain tables, below, outside
    // and lower take inverse ones. The levels go past the range on purpose: above 300 selects
    // nothing, the reversed band 90..80 is empty, so inside sets no pixel and outside sets all,
    // and -5..400 covers all levels.
    struct Case {
        const char* name;
        int depth;
        Builder tables;
        Core run;
        std::function<bool(int)> want;
    } cases[] = {
        {"above8 0", 8, pxmBuildPackTables8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdAbove8, 0); },
         [](int) { return true; }},
        {"above8 300", 8, pxmBuildPackTables8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdAbove8, 300); },
         [](int) { return false; }},
        {"above8 129", 8, pxmBuildPackTables8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdAbove8, 129); },
         [](int v) { return v >= 129; }},
        {"below8 128", 8, pxmBuildPackTablesInv8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdBelow8, 128); },
         [](int v) { return v < 128; }},
        {"below8 -3", 8, pxmBuildPackTablesInv8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdBelow8, -3); },
         [](int) { return false; }},
        {"inside8 empty", 8, pxmBuildPackTables8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdInside8, 90, 80); },
         [](int) { return false; }},
        {"outside8 empty", 8, pxmBuildPackTablesInv8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdOutside8, 90, 80); },
         [](int) { return true; }},
        {"inside8 wide", 8, pxmBuildPackTables8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdInside8, -5, 400); },
         [](int) { return true; }},
        {"inside8 span 200", 8, pxmBuildPackTables8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdInside8, 3, 203); },
         [](int v) { return v >= 3 && v <= 203; }},
        {"outside8 1..254", 8, pxmBuildPackTablesInv8To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdOutside8, 1, 254); },
         [](int v) { return v == 0 || v == 255; }},
        {"above4 16", 4, pxmBuildPackTables4To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdAbove4, 16); },
         [](int) { return false; }},
        {"below4 0", 4, pxmBuildPackTablesInv4To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdBelow4, 0); },
         [](int) { return false; }},
        {"inside4 empty", 4, pxmBuildPackTables4To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdInside4, 9, 3); },
         [](int) { return false; }},
        {"outside4 0..15", 4, pxmBuildPackTablesInv4To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdOutside4, 0, 15); },
         [](int) { return false; }},
        {"upper2", 2, pxmBuildPackTables2To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdUpperHalf2); },
         [](int v) { return v >= 2; }},
        {"lower2", 2, pxmBuildPackTablesInv2To1,
         [&](auto s, auto o, auto t) { return buf(s, o, t, pxmThresholdLowerHalf2); },
         [](int v) { return v < 2; }},
    };
    for (const Case& c : cases) {
        for (bool given : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (given ? " given tables" : ""));
            // Null tables make the core provide its own, which is the first of the two rounds.
            Tables t = {};
            if (given) {
                ASSERT_EQ(c.tables(&t[0], &t[1], &t[2], &t[3]), PXM_OK);
            }
            // 37 pixels need two output words, the second with just 5 pixels in use, so the
            // masking of the last word is tested too.
            pixr* src = allLevels(37, c.depth);
            pixr* out = make(37, src->height, 1);
            pxmtest::fillRandom(out, rng);  // every output word is written
            ASSERT_EQ(c.run(src, out, t), PXM_OK);
            EXPECT_TRUE(matches(src, out, [&](uint32_t v) { return c.want((int)v); }));
            pxmDestroyImage(ctx, &out);
            pxmDestroyImage(ctx, &src);
            // In the round without given tables the holders are still null here, because the core
            // received the pointers by value.
            pxmFreePackTables(&t[0], &t[1], &t[2], &t[3]);
        }
    }
    // An area narrower than one pixel writes nothing.
    pixr* src = make(8, 4, 8);
    pixr* out = make(8, 4, 1);
    // A width of 64 is the border alone. Level 0 would set any pixel that was processed, so the
    // marker at 0 shows that nothing was cleared and pixel 1 that nothing was set.
    setPixel(out, 0, 0, 1);
    EXPECT_EQ(pxmThresholdAbove8(src->data, 64, 68, (int32_t)src->bytesPerLine, 0, out->data,
                                 (int32_t)out->bytesPerLine, nullptr, nullptr, nullptr, nullptr),
              PXM_OK);
    EXPECT_EQ(getPixel(out, 0, 0), 1u);
    EXPECT_EQ(getPixel(out, 1, 0), 0u);
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &src);
}

// The word kernels row by row, plain and complemented tables (the 8-bit
// cores may take a vector path instead).
TEST_F(Thresh, KernelsMatchTheirComparisons) {
    using Run =
        std::function<void(const uint32_t*, uint32_t*, int32_t, int32_t, int32_t, const Tables)>;
    // The predicates describe the result through plain tables; the comparison at the end flips it
    // for inverse ones, so each case serves both sets of its depth.
    struct Case {
        int depth;
        Run run;
        std::function<bool(int)> want;
    };
    std::vector<Case> cases;
    auto add = [&](int d, Run run, std::function<bool(int)> want) {
        cases.push_back({d, std::move(run), std::move(want)});
    };
    add(
        8,
        [](auto s, auto o, int a, int b, int c, const Tables t) {
            pxmThresholdKernelHalf8(s, o, a, b, c, t[0], t[1], t[2], t[3]);
        },
        [](int v) { return v >= 128; });
    add(
        4,
        [](auto s, auto o, int a, int b, int c, const Tables t) {
            pxmThresholdKernelHalf4(s, o, a, b, c, t[0], t[1], t[2], t[3]);
        },
        [](int v) { return v >= 8; });
    add(
        2,
        [](auto s, auto o, int a, int b, int c, const Tables t) {
            pxmThresholdKernelHalf2(s, o, a, b, c, t[0], t[1], t[2], t[3]);
        },
        [](int v) { return v >= 2; });
    // The kernel compares four pixels at once, so the level is repeated in each byte: 99 becomes
    // 0x63636363.
    for (int level : {1, 2, 99, 100, 127, 128, 129, 200, 255})
        add(
            8,
            [level](auto s, auto o, int a, int b, int c, const Tables t) {
                pxmThresholdKernelLevel8(s, o, a, b, c, t[0], t[1], t[2], t[3],
                                         (uint32_t)level * 0x01010101u);
            },
            [level](int v) { return v >= level; });
    // The 4-bit kernel takes the level in two parts, the upper three bits and the lowest one, each
    // repeated in all eight fields. Level 11 goes in as 0x55555555 and 0x11111111, since 2 * 5 + 1
    // = 11.
    for (int level = 1; level < 16; ++level)
        add(
            4,
            [level](auto s, auto o, int a, int b, int c, const Tables t) {
                pxmThresholdKernelLevel4(s, o, a, b, c, t[0], t[1], t[2], t[3],
                                         (uint32_t)(level >> 1) * 0x11111111u,
                                         (uint32_t)(level & 1) * 0x11111111u);
            },
            [level](int v) { return v >= level; });
    // The kernel receives the low level and the span, not the high level. The spans here run from
    // 0 to 255 and include 127 and 129, so both sides of the byte's top bit are used.
    const std::pair<int, int> bands8[] = {{0, 0},    {0, 100}, {1, 254},   {100, 100},
                                          {99, 228}, {3, 203}, {128, 255}, {0, 255}};
    // The renaming captures are needed because lambdas cannot capture structured bindings before
    // C++20.
    for (auto [low, high] : bands8)
        add(
            8,
            [lo = low, hi = high](auto s, auto o, int a, int b, int c, const Tables t) {
                pxmThresholdKernelBand8(s, o, a, b, c, t[0], t[1], t[2], t[3],
                                        (uint32_t)lo * 0x01010101u,
                                        (uint32_t)(hi - lo) * 0x01010101u);
            },
            [lo = low, hi = high](int v) { return v >= lo && v <= hi; });
    // Low level and span are both halved, and the bits lost that way travel in the last argument
    // as a number from 0 to 3. For 3..10 the span is 7: the kernel gets 8 + 3 = 11 in each field,
    // then 3 >> 1 = 1 in each field, then 2 * 1 + 1 = 3. The largest field value is 8 + 7 = 15, so
    // nothing carries into the neighbouring pixel.
    for (int lo = 0; lo < 16; ++lo)
        for (int hi = lo; hi < 16; ++hi)
            add(
                4,
                [lo, hi](auto s, auto o, int a, int b, int c, const Tables t) {
                    pxmThresholdKernelBand4(s, o, a, b, c, t[0], t[1], t[2], t[3],
                                            (uint32_t)(8 + ((hi - lo) >> 1)) * 0x11111111u,
                                            (uint32_t)(lo >> 1) * 0x11111111u,
                                            2 * ((hi - lo) & 1) + (lo & 1));
                },
                [lo, hi](int v) { return v >= lo && v <= hi; });

    struct Set {
        int depth;
        bool inv;
        Builder build;
    } sets[] = {{8, false, pxmBuildPackTables8To1}, {8, true, pxmBuildPackTablesInv8To1},
                {4, false, pxmBuildPackTables4To1}, {4, true, pxmBuildPackTablesInv4To1},
                {2, false, pxmBuildPackTables2To1}, {2, true, pxmBuildPackTablesInv2To1}};
    for (const Set& set : sets) {
        Tables t = {};
        ASSERT_EQ(set.build(&t[0], &t[1], &t[2], &t[3]), PXM_OK);
        for (int w : {1, 5, 31, 32, 33, 63, 70}) {
            pixr* src = allLevels(w, set.depth);
            // Both counts round up separately, since the last output word may have fewer than
            // depth source words behind it.
            const int outWords = (w + 31) / 32, srcWords = (w * set.depth + 31) / 32;
            // The kernels take byte offsets of the last output word, the last source group and the
            // last source word. For width 33 at depth 8 these are 4, 32 and 32: two output words,
            // nine source words, and a second group that consists of one word. A wrong lastSrc
            // would make the kernel read past the row or drop pixels.
            const int lastOut = 4 * (outWords - 1), lastGroup = 4 * set.depth * (outWords - 1);
            const int lastSrc = 4 * (srcWords - 1);
            for (const Case& c : cases) {
                if (c.depth != set.depth) continue;
                for (int y = 0; y < src->height; ++y) {
                    const uint32_t* row = pxm::rowAt(pxm::originOf(src), y, src->bytesPerLine);
                    // Three words hold the widest row, 70 pixels.
                    uint32_t out[3] = {};
                    c.run(row, out, lastOut, lastGroup, lastSrc, t);
                    bool ok = true;
                    // Bits after pixel w are not compared, so the kernels may leave anything
                    // there; the tests on whole images check the padding.
                    for (int x = 0; x < w; ++x) {
                        const bool set1 = pxmtest::getRowPixel(out, x, 1) != 0;
                        ok = ok && set1 == (c.want((int)getPixel(src, x, y)) != set.inv);
                    }
                    ASSERT_TRUE(ok) << "depth " << set.depth << (set.inv ? " inv" : "") << " width "
                                    << w << " row " << y;
                }
            }
            pxmDestroyImage(ctx, &src);
        }
        pxmFreePackTables(&t[0], &t[1], &t[2], &t[3]);
    }
}

// The same split is asked for as a band to keep and as a band to leave out; the two requests have
// to give identical images.
TEST_F(Thresh, HalfSplitsAgreeAcrossModes) {
    pixr* src = random(77, 9, 8);
    pixr *a = nullptr, *b = nullptr;
    ASSERT_EQ(pxmThresholdImage(ctx, src, 128, 255, PXM_THRESH_INSIDE, &a), PXM_OK);
    ASSERT_EQ(pxmThresholdImage(ctx, src, 0, 127, PXM_THRESH_OUTSIDE, &b), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(a, b));
    EXPECT_TRUE(matches(src, a, [](uint32_t v) { return v >= 128; }));
    pxmDestroyImage(ctx, &a);
    pxmDestroyImage(ctx, &b);
    pxmDestroyImage(ctx, &src);
}

// With out equal to src the image record survives and its contents change depth. Anything that
// describes the pixels must change with them, also in a second record that shares them.
TEST_F(Thresh, InPlace) {
    pixr* src = random(100, 50, 8);
    pixr* copy = nullptr;
    // The grey levels are gone after the call, so the comparison needs this separate copy.
    ASSERT_EQ(pxmDuplicateImage(ctx, src, &copy), PXM_OK);
    pixr* sharer = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, src, &sharer), PXM_OK);
    pixr* out = src;
    ASSERT_EQ(pxmThresholdImage(ctx, src, 40, 170, PXM_THRESH_OUTSIDE, &out), PXM_OK);
    EXPECT_EQ(out, src);
    EXPECT_EQ(src->depth, 1);
    // 100 pixels take four words and the border one word on each side: 16 + 8 = 24 bytes.
    EXPECT_EQ(src->bytesPerLine, 4u * ((100 + 31) / 32) + 8);
    EXPECT_EQ(src->width, 100);
    EXPECT_EQ(src->height, 50);
    EXPECT_EQ(src->xRes, kRes);
    EXPECT_EQ(src->yRes, kRes);
    EXPECT_TRUE(matches(copy, src, [](uint32_t v) { return v < 40 || v > 170; }));
    // The record sharing the pixels follows.
    EXPECT_EQ(sharer->data, src->data);
    EXPECT_EQ(sharer->depth, 1);
    EXPECT_EQ(sharer->bytesPerLine, src->bytesPerLine);
    EXPECT_TRUE(pxmtest::sameImage(sharer, src));
    pxmDestroyImage(ctx, &sharer);
    pxmDestroyImage(ctx, &src);
    pxmDestroyImage(ctx, &copy);
}

// The first part thresholds in place, where a half-finished conversion would destroy the source;
// the second uses a new output, which must stay null on failure.
TEST_F(Thresh, FailuresLeaveSourceAndOutputAsTheyWere) {
    for (int d : {4, 8}) {
        SCOPED_TRACE(d);
        pixr* src = random(70, 20, d);
        pixr* copy = nullptr;
        ASSERT_EQ(pxmDuplicateImage(ctx, src, &copy), PXM_OK);
        const uint32_t stride = src->bytesPerLine;
        bool intact = true;
        std::string fault = pxmtest::injectFailures(
            stats,
            [&] {
                pixr* out = src;
                PxmError err = pxmThresholdImage(ctx, src, 3, 11, PXM_THRESH_INSIDE, &out);
                // The callback can run more than once, so src has to come out of a failed run as a
                // grey image with its old stride, or the next run would start from something else.
                if (err != PXM_OK)
                    intact = intact && src->depth == d && src->bytesPerLine == stride &&
                             pxmtest::sameImage(src, copy) && pxmtest::borderAndPaddingClear(src);
                return err;
            },
            [] {});
        EXPECT_EQ(fault, "");
        EXPECT_TRUE(intact);
        // Depth 1 proves that a run went through in the end. src is no longer grey, so the second
        // part reads from copy.
        EXPECT_EQ(src->depth, 1);
        fault = pxmtest::injectFailures(
            stats,
            [&] {
                pixr* out = nullptr;
                PxmError err = pxmThresholdImage(ctx, copy, 3, 11, PXM_THRESH_INSIDE, &out);
                if (err != PXM_OK) intact = intact && out == nullptr;
                // The output of a successful run is released inside the callback, so it does not
                // remain as a live block.
                if (err == PXM_OK) pxmDestroyImage(ctx, &out);
                return err;
            },
            [] {});
        EXPECT_EQ(fault, "");
        EXPECT_TRUE(intact);
        pxmDestroyImage(ctx, &src);
        pxmDestroyImage(ctx, &copy);
    }
}

TEST_F(Thresh, ReusedOutputs) {
    pixr* src = random(100, 50, 8);
    pixr* fresh = nullptr;
    ASSERT_EQ(pxmThresholdImage(ctx, src, 0, 99, PXM_THRESH_INSIDE, &fresh), PXM_OK);
    // An existing output may differ from the 100x50 source by up to 32 either way: 68x18 and
    // 132x82 sit on that limit.
    struct Case {
        int w, h;
    } cases[] = {{100, 50}, {68, 18}, {90, 45}, {132, 82}, {101, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        pixr* out = random(c.w, c.h, 1);
        pixr* o = out;
        ASSERT_EQ(pxmThresholdImage(ctx, src, 0, 99, PXM_THRESH_INSIDE, &o), PXM_OK);
        EXPECT_EQ(o, out);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        bool same = true;
        // A smaller output receives the top left part of the result. In a larger one the pixels
        // beyond 100x50 must be 0, so the random bits it started with have to be cleared there
        // too.
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                same =
                    same && getPixel(out, x, y) == (x < 100 && y < 50 ? getPixel(fresh, x, y) : 0u);
        EXPECT_TRUE(same);
        pxmDestroyImage(ctx, &out);
    }
    // Outputs that do not fit are refused and left alone.
    struct Bad {
        // 67 columns are 33 too few and 83 rows 33 too many, one step past the accepted limit; the
        // last entry has the right size but the wrong depth.
        int w, h, d;
    } bad[] = {{67, 50, 1}, {100, 83, 1}, {100, 50, 8}};
    for (const Bad& b : bad) {
        pixr* out = make(b.w, b.h, b.d);
        pixr* o = out;
        EXPECT_EQ(pxmThresholdImage(ctx, src, 0, 99, PXM_THRESH_INSIDE, &o),
                  PXM_ERR_OUTPUT_MISMATCH);
        EXPECT_EQ(o, out);
        pxmDestroyImage(ctx, &out);
    }
    pxmDestroyImage(ctx, &fresh);
    pxmDestroyImage(ctx, &src);
}

TEST_F(Thresh, RefusedArguments) {
    pixr* grey8 = make(20, 5, 8);
    pixr* grey4 = make(20, 5, 4);
    pixr* bits = make(20, 5, 1);
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 20, 5, 8, kRes, kRes, 32, 3, PXM_MODEL_RGB, 0, &colour),
              PXM_OK);
    pixr* bare = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 20, 5, 8, kRes, kRes, 0, &bare), PXM_OK);
    // The limit on the levels depends on the depth: 16 is too high for grey4, while grey8 is
    // refused only from 256 on. The images that fail by their kind are given valid bands, so the
    // code comes from the image.
    struct Case {
        pixr* src;
        int lo, hi, mode;
        bool nullOut;
        PxmError code;
    } cases[] = {
        {nullptr, 0, 10, PXM_THRESH_INSIDE, false, PXM_ERR_NULL_POINTER},
        {grey8, 0, 10, PXM_THRESH_INSIDE, true, PXM_ERR_NULL_POINTER},
        {bits, 0, 0, PXM_THRESH_INSIDE, false, PXM_ERR_DEPTH_NOT_ALLOWED},
        {colour, 0, 10, PXM_THRESH_INSIDE, false, PXM_ERR_PLANES_NOT_ALLOWED},
        {bare, 0, 10, PXM_THRESH_INSIDE, false, PXM_ERR_BORDER_NOT_ALLOWED},
        {grey8, 256, 256, PXM_THRESH_INSIDE, false, PXM_ERR_BAD_ARG},
        {grey8, -1, 10, PXM_THRESH_INSIDE, false, PXM_ERR_BAD_ARG},
        {grey4, 0, 16, PXM_THRESH_INSIDE, false, PXM_ERR_BAD_ARG},
        {grey8, 0, 10, 999, false, PXM_ERR_BAD_ARG},
        {grey8, 0, 10, 1002, false, PXM_ERR_BAD_ARG},
    };
    for (const Case& c : cases) {
        pixr* out = nullptr;
        // Clearing first makes sure that the last report belongs to this call.
        stats.reports.clear();
        EXPECT_EQ(pxmThresholdImage(ctx, c.src, c.lo, c.hi, c.mode, c.nullOut ? nullptr : &out),
                  c.code);
        EXPECT_EQ(out, nullptr);
        // This must be an ASSERT, as back() on an empty vector is undefined.
        ASSERT_FALSE(stats.reports.empty());
        EXPECT_NE(stats.reports.back().find("File:thrshold"), std::string::npos);
    }
    for (pixr* p : {grey8, grey4, bits, colour, bare}) pxmDestroyImage(ctx, &p);
}

// ---- thresholding by an image of thresholds ----

TEST_F(Thresh, ByImageSameSize) {
    const int sw = 75, sh = 20;
    pixr* src = random(sw, sh, 8);
    // Levels just below, at and just above 101 pin down the comparison; random pixels could miss
    // equality.
    setPixel(src, 0, 0, 99);
    setPixel(src, 1, 0, 102);
    setPixel(src, 2, 0, 100);
    setPixel(src, 3, 0, 101);
    struct Case {
        // The sizes lie on both sides of the rule for stretching. 44x20 is 31 columns narrower and
        // is used unscaled, 37x10 and 20x20 are short by 32 or more and are stretched, and 107x52
        // is larger by exactly 32.
        int tw, th;
    } cases[] = {{75, 20}, {44, 20}, {75, 1}, {107, 52}, {50, 10}, {37, 10}, {20, 20}, {75, 2}};
    for (const Case& c : cases) {
        for (int mode : {PXM_THRESH_INSIDE, PXM_THRESH_OUTSIDE}) {
            SCOPED_TRACE(testing::Message() << c.tw << "x" << c.th << " mode " << mode);
            pixr* thr = random(c.tw, c.th, 8);
            // Four columns also suffice when the map is stretched, because source columns 0 to 3
            // then read no further than column 1.
            for (int x = 0; x < 4; ++x) setPixel(thr, x, 0, 101);
            pixr* out = nullptr;
            ASSERT_EQ(pxmThresholdByImage(ctx, src, thr, mode, &out), PXM_OK);
            ASSERT_TRUE(pxmtest::borderAndPaddingClear(out));
            // Being short by 32 in one direction is enough to scale both. Below that, a coordinate
            // past the map's edge is at most 31 beyond it and still falls inside the border.
            const bool scaled = sw - c.tw >= 32 || sh - c.th >= 32;
            bool ok = true;
            for (int y = 0; y < sh; ++y)
                for (int x = 0; x < sw; ++x) {
                    int tx = x, ty = y;
                    if (scaled) {
                        // Rounding to the nearest column can step off the end, hence the clamp:
                        // for width 37 under 75, x = 74 gives 36.507 + 0.5, which floors to 37 and
                        // is cut to 36.
                        tx = std::min((int)std::floor(x * (double)c.tw / sw + 0.5), c.tw - 1);
                        ty = std::min((int)std::floor(y * (double)c.th / sh + 0.5), c.th - 1);
                    }
                    // Beyond the threshold image's edge: its border, level 0.
                    const uint32_t t = getPixel(thr, tx, ty);
                    // Equality counts as inside, so a source pixel over the map's zero border is
                    // inside only at level 0.
                    const bool set = getPixel(src, x, y) <= t;
                    ok = ok && getPixel(out, x, y) == (set == (mode == PXM_THRESH_INSIDE));
                }
            EXPECT_TRUE(ok);
            const uint32_t m = mode == PXM_THRESH_INSIDE ? 1 : 0;
            EXPECT_EQ(getPixel(out, 0, 0), m);      // 99 against 101
            EXPECT_EQ(getPixel(out, 1, 0), 1 - m);  // 102 against 101
            EXPECT_EQ(getPixel(out, 2, 0), m);      // 100 against 101
            EXPECT_EQ(getPixel(out, 3, 0), m);      // 101 against 101
            pxmDestroyImage(ctx, &out);
            pxmDestroyImage(ctx, &thr);
        }
    }
    pxmDestroyImage(ctx, &src);
}

// A threshold image smaller by 32 or more (here in height) is stretched over
// the source; the widened-row form (by shuffles for maps no wider than the
// source, byte by byte for wider ones) and the per-pixel form agree with the
// nearest-pixel model over source widths 1 to 97 (whole and part groups of
// 32) and maps of several widths, in both modes.
TEST_F(Thresh, ByImageScaledFormsAgreeOverWidths) {
    for (int sw = 1; sw <= 97; ++sw) {
        // With 40 rows and th between 1 and 7 the map is at least 33 rows short, so it is
        // stretched whatever its width.
        const int sh = 40;
        pixr* src = random(sw, sh, 8);
        for (int tw : {1, (sw + 2) / 3, sw, sw + 20}) {
            const int th = 1 + sw % 7;
            pixr* thr = random(tw, th, 8);
            for (int mode : {PXM_THRESH_INSIDE, PXM_THRESH_OUTSIDE}) {
                // Indexed by the switch below: entry 0 comes from the per-pixel form, entry 1 from
                // the widened rows.
                pixr* outs[2] = {};
                for (bool simd : {false, true}) {
                    pxm::kernelSimd = simd;
                    ASSERT_EQ(pxmThresholdByImage(ctx, src, thr, mode, &outs[simd]), PXM_OK);
                }
                // The switch is global and not part of the fixture, so it goes back to true for
                // the code that runs later.
                pxm::kernelSimd = true;
                for (pixr* out : outs) {
                    ASSERT_TRUE(pxmtest::borderAndPaddingClear(out));
                    bool ok = true;
                    for (int y = 0; y < sh; ++y)
                        for (int x = 0; x < sw; ++x) {
                            // For a map one column wide, the right half of the source rounds to
                            // column 1, and the clamp brings it back to 0. For wider maps the step
                            // exceeds one and some columns are skipped.
                            const int tx =
                                std::min((int)std::floor(x * (double)tw / sw + 0.5), tw - 1);
                            const int ty =
                                std::min((int)std::floor(y * (double)th / sh + 0.5), th - 1);
                            const bool set = getPixel(src, x, y) <= getPixel(thr, tx, ty);
                            ok = ok && getPixel(out, x, y) == (set == (mode == PXM_THRESH_INSIDE));
                        }
                    EXPECT_TRUE(ok) << sw << " over " << tw << "x" << th << " mode " << mode
                                    << (out == outs[1] ? " widened" : " per pixel");
                }
                for (pixr* out : outs) pxmDestroyImage(ctx, &out);
            }
            pxmDestroyImage(ctx, &thr);
        }
        pxmDestroyImage(ctx, &src);
    }
}

// The wide and tall maps exceed the 40x10 source by 33, one more than ByImageSameSize shows to be
// accepted.
TEST_F(Thresh, ByImageRefusals) {
    pixr* src = random(40, 10, 8);
    pixr* wide = make(73, 10, 8);
    pixr* tall = make(40, 43, 8);
    pixr* grey4 = make(40, 10, 4);
    pixr* thr = make(40, 10, 8);
    struct Case {
        pixr* src;
        pixr* thr;
        int mode;
        PxmError code;
    } cases[] = {
        {src, wide, PXM_THRESH_INSIDE, PXM_ERR_SIZE_DIFFERS},
        {src, tall, PXM_THRESH_INSIDE, PXM_ERR_SIZE_DIFFERS},
        {src, grey4, PXM_THRESH_INSIDE, PXM_ERR_DEPTH_NOT_ALLOWED},
        {grey4, thr, PXM_THRESH_INSIDE, PXM_ERR_DEPTH_NOT_ALLOWED},
        {src, nullptr, PXM_THRESH_INSIDE, PXM_ERR_NULL_POINTER},
        {src, thr, 7, PXM_ERR_BAD_ARG},
    };
    for (const Case& c : cases) {
        pixr* out = nullptr;
        EXPECT_EQ(pxmThresholdByImage(ctx, c.src, c.thr, c.mode, &out), c.code);
        EXPECT_EQ(out, nullptr);
    }
    // Never in place.
    pixr* o = src;
    EXPECT_EQ(pxmThresholdByImage(ctx, src, thr, PXM_THRESH_INSIDE, &o), PXM_ERR_OUTPUT_MISMATCH);
    EXPECT_EQ(o, src);
    // Allocation failures, same-size and scaled.
    pixr* small = make(8, 5, 8);
    for (pixr* t : {thr, small}) {
        std::string fault = pxmtest::injectFailures(
            stats,
            [&] {
                pixr* out = nullptr;
                PxmError err = pxmThresholdByImage(ctx, src, t, PXM_THRESH_INSIDE, &out);
                if (err == PXM_OK) pxmDestroyImage(ctx, &out);
                return err;
            },
            [] {});
        EXPECT_EQ(fault, "");
    }
    for (pixr* p : {src, wide, tall, grey4, thr, small}) pxmDestroyImage(ctx, &p);
}

}  // namespace
