// Threshold selection from dark-run counts.
#include <gtest/gtest.h>
#include <pixmill/ccthresh.h>

#include <algorithm>
#include <random>
#include <vector>

#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::AllocStats;
using pxmtest::setPixel;

namespace {

// Checks the choice of a threshold from run counts, taken either from a grey page or from a ready
// histogram, and a routine that sums window minima. The sums are compared with worked examples and
// a slow direct computation; thresholds on pages are judged by whether they part ink from paper.
// The fixture draws its stroke pages from a generator with a fixed seed, so a test sees the same
// pixels on every run.
constexpr uint32_t kRes = 300u << 16;

class RunThresh : public pxmtest::ContextTest {
  protected:
    pixr* make(int w, int h, int d, uint32_t border = 32) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, kRes, kRes, border, &img), PXM_OK);
        return img;
    }
    // Strokes at level ink on paper at level paper, both with uniform noise
    // of +-noise: horizontal and vertical bars 2-4 pixels wide.
    pixr* strokes(int d, int ink, int paper, int noise) {
        const int w = 320, h = 200, maxv = (1 << d) - 1;
        pixr* img = make(w, h, d);
        std::vector<uint8_t> isInk(w * h);
        for (int k = 0; k < 160; ++k) {
            const int x = (int)(rng() % (w - 20)), y = (int)(rng() % (h - 20));
            // Bars fit the page without a bounds check: x is at most 299 and a bar reaches at most
            // 18 pixels further, to column 317 of 319; downwards the limit is 179 + 18 = 197 of
            // 199.
            const int len = 6 + (int)(rng() % 14), thick = 2 + (int)(rng() % 3);
            const bool across = rng() % 2;
            for (int a = 0; a < len; ++a)
                for (int b = 0; b < thick; ++b)
                    isInk[(y + (across ? b : a)) * w + x + (across ? a : b)] = 1;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The remainder runs from 0 to twice the noise, and subtracting the noise centres
                // it: with noise 12, ink at 30 spans 18 to 42.
                int v = (isInk[y * w + x] ? ink : paper) + (int)(rng() % (2 * noise + 1)) - noise;
                setPixel(img, x, y, (uint32_t)std::clamp(v, 0, maxv));
            }
        return img;
    }
    std::mt19937 rng{31};
};

// Gives for each index the sum of the minima of the windows that begin or end there. For {2, 1, 2}
// the first entry is 2 + 1 + 1 = 4 and the middle one 1 + 1 + 1 = 3.
std::vector<int64_t> bruteMinima(const std::vector<int32_t>& a) {
    const size_t n = a.size();
    std::vector<int64_t> r(n);
    for (size_t i = 0; i < n; ++i) {
        // Both loops below count the window holding a[i] alone, so one copy is taken off
        // beforehand.
        int64_t s = -a[i];
        int32_t m = a[i];
        for (size_t k = i + 1; k-- > 0;) m = std::min(m, a[k]), s += m;
        m = a[i];
        for (size_t k = i; k < n; ++k) m = std::min(m, a[k]), s += m;
        r[i] = s;
    }
    return r;
}

TEST(WindowMinima, SumsOfWindowMinima) {
    std::mt19937 rng(5);
    std::vector<std::vector<int32_t>> inputs = {{2, 1, 2}, {1, 2, 3}, {3, 3}, {0}, {5, 1, 5, 1, 5}};
    for (int k = 0; k < 60; ++k) {
        std::vector<int32_t> v(1 + rng() % 40);
        // Every third input draws from 0 to 3, which makes ties and zeros frequent. Sums are at
        // most 40 * 999, far from the 32-bit clamp, so the direct result can be compared as it is.
        for (int32_t& x : v) x = (int32_t)(rng() % (k % 3 == 0 ? 4 : 1000));
        inputs.push_back(v);
    }
    const std::vector<int64_t> examples[] = {{4, 3, 4}, {3, 5, 6}, {6, 6}, {0}};
    for (size_t c = 0; c < inputs.size(); ++c) {
        const int n = (int)inputs[c].size();
        // Room for the sentinels on both sides.
        std::vector<int32_t> values(n + 2, 77), result(n + 1, 77);
        std::copy(inputs[c].begin(), inputs[c].end(), values.begin() + 1);
        ASSERT_EQ(pxmSumWindowMinima(values.data() + 1, n, result.data() + 1), PXM_OK);
        EXPECT_EQ(values[0], 0);
        EXPECT_EQ(values[n + 1], 0);
        EXPECT_EQ(result[0], 0);
        const std::vector<int64_t> want = c < 4 ? examples[c] : bruteMinima(inputs[c]);
        EXPECT_EQ(std::vector<int64_t>(result.begin() + 1, result.end()), want) << c;
    }
    // Sums beyond 32 bits are clamped.
    std::vector<int32_t> big = {0, 2000000000, 2000000000, 2000000000, 0}, out(4);
    // Each of the first two indices has three windows with minimum 2000000000, 6000000000 in all
    // against a limit of 2147483647.
    ASSERT_EQ(pxmSumWindowMinima(big.data() + 1, 3, out.data() + 1), PXM_OK);
    EXPECT_EQ(out[1], INT32_MAX);
    EXPECT_EQ(out[2], INT32_MAX);
    EXPECT_EQ(pxmSumWindowMinima(big.data() + 1, 0, out.data() + 1), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSumWindowMinima(big.data() + 1, 3, big.data() + 1), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmSumWindowMinima(nullptr, 3, out.data() + 1), PXM_ERR_BAD_ARG);
}

TEST_F(RunThresh, UniformPagesGiveTheirLevel) {
    struct Case {
        int depth, level;
    } cases[] = {{8, 0}, {8, 1}, {8, 77}, {8, 255}, {4, 0}, {4, 7}, {4, 15}};
    for (const Case& c : cases) {
        pixr* img = make(40, 9, c.depth);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 40; ++x) setPixel(img, x, y, c.level);
        // Starts at -1 so that a call leaving the output unwritten cannot pass for level 0.
        int32_t t = -1;
        ASSERT_EQ(pxmRunCountThreshold(ctx, img, 30, &t), PXM_OK);
        EXPECT_EQ(t, c.level) << "depth " << c.depth;
        pxmDestroyImage(ctx, &img);
    }
}

TEST_F(RunThresh, StrokesOnPaper) {
    struct Case {
        int depth, ink, paper, noise;
    } cases[] = {{8, 30, 200, 12}, {8, 30, 200, 3}, {4, 2, 12, 1}};
    for (const Case& c : cases) {
        pixr* img = strokes(c.depth, c.ink, c.paper, c.noise);
        int32_t t = -1;
        ASSERT_EQ(pxmRunCountThreshold(ctx, img, 30, &t), PXM_OK);
        // The threshold may equal the lightest ink level but must lie below the darkest paper
        // level. Ink 30 and paper 200 with noise 12 allow 42 to 187.
        EXPECT_GE(t, c.ink + c.noise) << "depth " << c.depth;
        EXPECT_LT(t, c.paper - c.noise) << "depth " << c.depth;
        pxmDestroyImage(ctx, &img);
    }
}

// Scaling every count leaves the choice unchanged, also when the window
// sums no longer fit 32 bits. The counts are multiples of the smoothing
// width (12), so that smoothing scales exactly.
TEST_F(RunThresh, ChoiceDoesNotDependOnCountScale) {
    std::vector<int32_t> curve(256);
    for (int v = 0; v < 256; ++v) {
        int f = v < 20    ? 1
                : v < 60  ? 1 + (v - 20) * 5 / 2
                : v < 150 ? 101 + (v - 60) / 9
                : v < 200 ? 111 + (v - 150) * 6
                          : 411;
        curve[v] = 12 * f;
    }
    int32_t chosen[2] = {-1, -1};
    // The largest count becomes 12 * 411 * 400000 = 1972800000, which still fits a signed 32-bit
    // slot, while the sum of two such counts does not.
    const int32_t scale[2] = {1, 400000};
    for (int k = 0; k < 2; ++k) {
        PxmHist* h = nullptr;
        ASSERT_EQ(pxmCreateHistCleared(ctx, 0, 255, 1, &h), PXM_OK);
        for (int v = 0; v < 256; ++v) h->base[v] = curve[v] * scale[k];
        std::vector<int32_t> before(h->slots, h->slots + h->slotCount);
        ASSERT_EQ(pxmPickRunCountThreshold(ctx, h, 30, &chosen[k]), PXM_OK);
        EXPECT_EQ(std::vector<int32_t>(h->slots, h->slots + h->slotCount), before);
        EXPECT_EQ(h->first, 0);
        EXPECT_EQ(h->last, 255);
        pxmFreeHist(ctx, &h);
    }
    EXPECT_GT(chosen[0], 0);
    EXPECT_LT(chosen[0], 200);
    EXPECT_EQ(chosen[1], chosen[0]);
}

TEST_F(RunThresh, Refusals) {
    pixr* bits = make(10, 10, 1);
    pixr* bare = make(10, 10, 8, 0);
    pixr* grey = make(10, 10, 8);
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 10, 10, 8, kRes, kRes, 32, 3, PXM_MODEL_RGB, 0, &colour),
              PXM_OK);
    int32_t t = 0;
    EXPECT_EQ(pxmRunCountThreshold(ctx, bits, 30, &t), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmRunCountThreshold(ctx, bare, 30, &t), PXM_ERR_BORDER_NOT_ALLOWED);
    EXPECT_EQ(pxmRunCountThreshold(ctx, colour, 30, &t), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmRunCountThreshold(ctx, grey, 30, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmPickRunCountThreshold(ctx, nullptr, 30, &t), PXM_ERR_BAD_ARG);
    ASSERT_FALSE(stats.reports.empty());
    EXPECT_NE(stats.reports.back().find("File:ccthresh"), std::string::npos);
    pixr* page = strokes(8, 30, 200, 5);
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmRunCountThreshold(ctx, page, 30, &t); }, [] {});
    EXPECT_EQ(fault, "");
    // p is a copy of each pointer, so the named variables keep their old values and must not be
    // used after this loop.
    for (pixr* p : {bits, bare, grey, colour, page}) pxmDestroyImage(ctx, &p);
}

}  // namespace
