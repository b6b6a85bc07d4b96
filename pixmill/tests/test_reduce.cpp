// Rank reduction and minimum/maximum reduction against per-pixel cascades.
#include <gtest/gtest.h>
#include <pixmill/reduce.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// A plain picture for the reference: 0/1 (or grey) values, row by row.
struct Pic {
    int w = 0, h = 0;
    std::vector<uint32_t> v;
    // Coordinates at or past the right and lower edges read as 0, which pads odd sizes in the
    // reference. Negative coordinates are not caught, so callers must pass values from 0 up.
    uint32_t at(int x, int y) const { return x < w && y < h ? v[(size_t)y * w + x] : 0u; }
};

// Halves a picture in both directions: an output pixel is 1 when at least level of its four source
// pixels are 1. Calling it once per level, in list order, gives the reference for the multi-stage
// cores.
Pic rankStage(const Pic& s, int level) {
    // A level outside 1 to 3 counts as 4, so the 0 and 9 tried in OneStageAtEveryLevel must give
    // the same result as 4.
    if (level < 1 || level > 3) level = 4;
    // Sizes round up: a width of 5 gives 3 columns, the last made from a single source column, so
    // at level 4 that column is 0.
    Pic o{(s.w + 1) / 2, (s.h + 1) / 2, {}};
    o.v.resize((size_t)o.w * o.h);
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x) {
            const uint32_t n = s.at(2 * x, 2 * y) + s.at(2 * x + 1, 2 * y) +
                               s.at(2 * x, 2 * y + 1) + s.at(2 * x + 1, 2 * y + 1);
            o.v[(size_t)y * o.w + x] = n >= (uint32_t)level;
        }
    return o;
}

class Reduce : public pxmtest::ImageTest {
  protected:
    Pic picOf(const pixr* img) {
        Pic p{img->width, img->height, {}};
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) p.v.push_back(getPixel(img, x, y));
        return p;
    }
    ::testing::AssertionResult equals(const pixr* img, const Pic& p) {
        if (img->width != p.w || img->height != p.h) return ::testing::AssertionFailure() << "size";
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                if (getPixel(img, x, y) != p.at(x, y))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        if (!pxmtest::borderAndPaddingClear(img)) return ::testing::AssertionFailure() << "padding";
        return ::testing::AssertionSuccess();
    }
    // Runs the core of levels.size() stages into a new output of ceil sizes.
    pixr* rank(const pixr* src, const std::vector<int>& l, PxmError* code = nullptr) {
        // The list must hold one to four levels, since the default branch reads l[3]. Dividing
        // once by 2 to the number of stages, rounding up, gives the same size as halving step by
        // step: 100 pixels over four stages give (100 + 15) / 16 = 7, just as 50, 25, 13, 7 do.
        const int f = 1 << l.size();
        pixr* out = make((src->width + f - 1) / f, (src->height + f - 1) / f, 1);
        const int32_t ow = out->width + 64, oh = out->height + 64, os = (int32_t)out->bytesPerLine;
        const int32_t sw = src->width + 64, sh = src->height + 64, ss = (int32_t)src->bytesPerLine;
        PxmError err = PXM_ERR_BAD_ARG;
        switch (l.size()) {
            case 1:
                err = pxmRankReduce1Core(out->data, ow, oh, os, src->data, sw, sh, ss, l[0]);
                break;
            case 2:
                err = pxmRankReduce2Core(out->data, ow, oh, os, src->data, sw, sh, ss, l[0], l[1]);
                break;
            case 3:
                err = pxmRankReduce3Core(out->data, ow, oh, os, src->data, sw, sh, ss, l[0], l[1],
                                         l[2]);
                break;
            default:
                err = pxmRankReduce4Core(out->data, ow, oh, os, src->data, sw, sh, ss, l[0], l[1],
                                         l[2], l[3]);
        }
        // A caller that passes code judges the result itself; without it a failure is reported
        // here. The output is returned in both cases, and the caller has to destroy it.
        if (code) *code = err;
        EXPECT_TRUE(code || err == PXM_OK) << err;
        return out;
    }
    // Fixes the depth at 1 bit. This name hides the overloads of the base class, so a test of this
    // fixture that wants another depth has to write ImageTest::random, as the grey test does.
    pixr* random(int w, int h, double density) { return ImageTest::random(w, h, 1, density); }
};

// The vector and the word forms of the kernels, in turn.
class ReduceForms : public Reduce, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        Reduce::SetUp();
        pxm::kernelSimd = GetParam();
    }
    void TearDown() override {
        // The switch is a global that outlives the test, so it goes back to true here; otherwise
        // the word form would stay on for later tests in the same process.
        pxm::kernelSimd = true;
        Reduce::TearDown();
    }
};
INSTANTIATE_TEST_SUITE_P(Forms, ReduceForms, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "vector" : "words"; });

// One stage at every level over widths 1-97, and rows long enough for the
// vector steps with every remainder.
TEST_P(ReduceForms, OneStageAtEveryLevel) {
    std::vector<int> widths;
    for (int w = 1; w <= 97; ++w) widths.push_back(w);
    for (int w = 250; w <= 300; w += 3) widths.push_back(w);
    widths.push_back(1001);
    for (int level : {1, 2, 3, 4, 0, 9})
        for (int w : widths) {
            SCOPED_TRACE(::testing::Message() << "level " << level << " w " << w);
            pixr* src = random(w, 1 + w % 5, 0.3 + 0.1 * (w % 4));
            pixr* out = rank(src, {level});
            EXPECT_TRUE(equals(out, rankStage(picOf(src), level)));
            pxmDestroyImage(ctx, &src);
            pxmDestroyImage(ctx, &out);
        }
}

// Every list of levels for two to four stages, through the fast passes and
// the scratch images alike, equals the stage-by-stage reference.
// The one-pass block ORs and ANDs and a stage-by-stage list at every
// source width 1-97.
TEST_P(ReduceForms, EveryWidthThroughEveryRoad) {
    for (int stages = 2; stages <= 4; ++stages)
        for (int road = 0; road < 3; ++road) {
            std::vector<int> l;
            // Road 0 is a list of 1s, road 1 a list of 4s, and road 2 counts up from 1, so four
            // stages give 1, 2, 3, 4, which no single OR or AND can replace.
            for (int s = 0; s < stages; ++s) l.push_back(road == 0 ? 1 : road == 1 ? 4 : 1 + s % 4);
            for (int w = 1; w <= 97; ++w) {
                SCOPED_TRACE(::testing::Message()
                             << "stages " << stages << " road " << road << " w " << w);
                pixr* src = random(w, (1 << stages) + w % 5, road == 1 ? 0.9 : 0.4);
                Pic want = picOf(src);
                for (int level : l) want = rankStage(want, level);
                pixr* out = rank(src, l);
                EXPECT_TRUE(equals(out, want));
                pxmDestroyImage(ctx, &src);
                pxmDestroyImage(ctx, &out);
            }
        }
}

TEST_P(ReduceForms, EveryLevelListEqualsTheCascade) {
    // Long rows for the vector steps of the 4 x 4 pass at two stages.
    const std::vector<int> narrow = {1, 17, 33, 64, 97}, wide = {1, 17, 33, 97, 530, 611};
    for (int stages = 2; stages <= 4; ++stages) {
        // Two bits of c hold one level less 1, the first stage in the lowest bits, which makes 16,
        // 64 or 256 lists. With two stages, c = 6 is binary 01 10 and gives level 3, then level 2.
        const int combos = 1 << (2 * stages);
        for (int c = 0; c < combos; ++c) {
            std::vector<int> l;
            for (int s = 0; s < stages; ++s) l.push_back(1 + ((c >> (2 * s)) & 3));
            for (int w : stages == 2 ? wide : narrow) {
                SCOPED_TRACE(::testing::Message()
                             << "stages " << stages << " combo " << c << " w " << w);
                // Two whole blocks and w % 7 further rows: width 17 at two stages gives 8 + 3 = 11
                // rows and so 3 output rows, the last made of three real rows and one of zeros.
                const int h = (1 << stages) * 2 + w % 7;
                // c % 4 is the first level less 1, so a stricter first stage starts from a denser
                // picture, from 0.55 at level 1 up to 0.85 at level 4.
                pixr* src = random(w, h, 0.55 + 0.1 * (c % 4));
                Pic want = picOf(src);
                for (int level : l) want = rankStage(want, level);
                pixr* out = rank(src, l);
                EXPECT_TRUE(equals(out, want));
                pxmDestroyImage(ctx, &src);
                pxmDestroyImage(ctx, &out);
            }
        }
    }
}

// Levels all 1 (all 4) are the OR (AND) of every 16 x 16 block; (1, 4)
// goes through a scratch image and differs from both fast passes.
TEST_F(Reduce, FastPassesAreBlockOrAndAnd) {
    // Neither side is a multiple of 16: the output is 10 x 5, and its last column and row of
    // blocks reach beyond the source. Pixels out there count as 0, so the AND of those blocks is 0
    // while their OR depends on the real pixels.
    pixr* src = random(150, 70, 0.97);
    for (int level : {1, 4}) {
        pixr* out = rank(src, {level, level, level, level});
        Pic want{out->width, out->height, {}};
        for (int y = 0; y < want.h; ++y)
            for (int x = 0; x < want.w; ++x) {
                uint32_t any = 0, all = 1;
                for (int dy = 0; dy < 16; ++dy)
                    for (int dx = 0; dx < 16; ++dx) {
                        const int sx = 16 * x + dx, sy = 16 * y + dy;
                        const uint32_t v =
                            sx < src->width && sy < src->height ? getPixel(src, sx, sy) : 0;
                        any |= v;
                        all &= v;
                    }
                want.v.push_back(level == 1 ? any : all);
            }
        EXPECT_TRUE(equals(out, want)) << level;
        pxmDestroyImage(ctx, &out);
    }
    pixr* mixed = rank(src, {1, 4});
    pixr* ors = rank(src, {1, 1});
    pixr* ands = rank(src, {4, 4});
    EXPECT_FALSE(pxmtest::sameImage(mixed, ors));
    EXPECT_FALSE(pxmtest::sameImage(mixed, ands));
    for (pixr* p : {src, mixed, ors, ands}) pxmDestroyImage(ctx, &p);
}

TEST_F(Reduce, RankFailuresWriteNothing) {
    pixr* src = random(100, 100, 0.5);
    PxmError err = PXM_OK;
    pixr* out = nullptr;
    {
        pxmtest::HeapFailure failing(1);
        // Passing err keeps rank from reporting the expected failure itself. The braces end the
        // injected failure before the checks below run.
        out = rank(src, {1, 2, 3, 4}, &err);
    }
    EXPECT_EQ(err, PXM_ERR_NO_MEMORY);
    EXPECT_EQ(pxmtest::borderAndPaddingClear(out), true);
    // The output starts out cleared, so a single 1 here would mean that something was written
    // before the core gave up for lack of memory.
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x) ASSERT_EQ(getPixel(out, x, y), 0u);
    EXPECT_EQ(pxmtest::injectHeapFailures(
                  [&] {
                      PxmError e = PXM_OK;
                      pixr* o = rank(src, {2, 3, 2}, &e);
                      pxmDestroyImage(ctx, &o);
                      return e;
                  },
                  [] {}),
              "");
    // An output larger than the source allows, a null buffer, a short frame.
    EXPECT_EQ(pxmRankReduce1Core(out->data, 51 + 64, 64, (int32_t)out->bytesPerLine, src->data,
                                 100 + 64, 164, (int32_t)src->bytesPerLine, 1),
              PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmRankReduceBy4(out->data, 1, 1, 4, nullptr, 4, 4, 4, 1, 1), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &src);
    pxmDestroyImage(ctx, &out);
}

// Minimum and maximum of 2 x 2 blocks at 4 and 8 bits, output widths 1-97,
// in the vector and the word forms.
TEST_F(Reduce, GreyMinimumAndMaximum) {
    using Core = PxmError (*)(uint32_t*, int32_t, int32_t, int32_t, const uint32_t*, int32_t);
    const struct {
        int depth;
        bool max;
        Core core;
    } cases[] = {{8, false, pxmReduceMin8},
                 {8, true, pxmReduceMax8},
                 {4, false, pxmReduceMin4},
                 {4, true, pxmReduceMax4}};
    for (bool simd : {false, true})
        for (const auto& c : cases)
            for (int ow = 1; ow <= 97; ++ow) {
                pxm::kernelSimd = simd;
                SCOPED_TRACE(::testing::Message() << "depth " << c.depth << " max " << c.max
                                                  << " w " << ow << " simd " << simd);
                const int oh = 1 + ow % 3;
                // An odd output width gets an odd source width: 5 output columns come from 9
                // source columns, while 6 come from 12. The height is even in both cases.
                pixr* src = ImageTest::random(2 * ow - ow % 2, 2 * oh, c.depth);
                pixr* out = make(ow, oh, c.depth);
                ASSERT_EQ(c.core(out->data, ow + 64, oh + 64, (int32_t)out->bytesPerLine, src->data,
                                 (int32_t)src->bytesPerLine),
                          PXM_OK);
                Pic want{ow, oh, {}};
                for (int y = 0; y < oh; ++y)
                    for (int x = 0; x < ow; ++x) {
                        auto px = [&](int sx, int sy) {
                            // The core is told the stride but not the source width, so the column
                            // missing from an odd width has to read as 0. The minimum there is
                            // then 0, and the maximum is the larger of the two real pixels.
                            return sx < src->width ? getPixel(src, sx, sy) : 0u;
                        };
                        const uint32_t v[] = {px(2 * x, 2 * y), px(2 * x + 1, 2 * y),
                                              px(2 * x, 2 * y + 1), px(2 * x + 1, 2 * y + 1)};
                        want.v.push_back(c.max ? *std::max_element(v, v + 4)
                                               : *std::min_element(v, v + 4));
                    }
                EXPECT_TRUE(equals(out, want));
                pxmDestroyImage(ctx, &src);
                pxmDestroyImage(ctx, &out);
            }
    pxm::kernelSimd = true;
    uint32_t buf[4] = {};
    EXPECT_EQ(pxmReduceMax4(nullptr, 64, 64, 4, buf, 4), PXM_ERR_BAD_ARG);
}

}  // namespace
