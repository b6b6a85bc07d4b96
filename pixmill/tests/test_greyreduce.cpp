// Scale to grey against a box-filter reference: every output pixel counts
// the clear pixels of its window, placed the way the filter and plan say.
#include <gtest/gtest.h>
#include <pixmill/props.h>
#include <pixmill/reduce.h>

#include <cmath>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"
#include "pages.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

class GreyReduce : public pxmtest::ImageTest {
  protected:
    void TearDown() override {
        pxmFreeGreyReducePlan(ctx, &plan);
        pxmFreeGreyReduceFilter(ctx, &filter);
        ImageTest::TearDown();
    }
    // Filter for d / s and a plan for count columns from c0 of width F.
    void prepare(int d, int s, const pixr* src, int c0, int count, int F) {
        pxmFreeGreyReducePlan(ctx, &plan);
        pxmFreeGreyReduceFilter(ctx, &filter);
        ASSERT_EQ(pxmCreateGreyReduceFilter(ctx, d, s, 4, 8, 3, &filter), PXM_OK);
        ASSERT_EQ(pxmCreateGreyReducePlan(ctx, filter, c0, count, F, src, &plan), PXM_OK);
    }
    // The reference: window positions by the same repeated additions, clear
    // pixels counted one by one (border pixels are clear).
    ::testing::AssertionResult matches(const pixr* src, const pixr* out, int d, int s, int c0,
                                       int F, int r0) {
        const int P = std::min((int)std::ceil((double)s / d), 8);
        const int T = std::min((int)std::ceil((double)s / d), 3);
        std::vector<int> cols;
        double pos = c0 * ((double)src->width / F) + 32.0;
        for (int x = 0; x < out->width; ++x, pos += (double)src->width / F)
            cols.push_back((int)(pos - P / 2 + 0.01) - 32);
        double ypos = r0 * ((double)s / d) + 32.0;
        for (int y = 0; y < out->height; ++y, ypos += (double)s / d) {
            const int row = (int)(ypos - P / 2 + 0.00001) - 32;
            for (int x = 0; x < out->width; ++x) {
                int clear = 0;
                for (int k = 0; k < T; ++k)
                    for (int i = 0; i < P; ++i) clear += getPixel(src, cols[x] + i, row + k) == 0;
                const uint32_t want = (uint32_t)(15 * clear / (T * P));
                if (getPixel(out, x, y) != want)
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " is " << getPixel(out, x, y)
                           << ", box gives " << want << " (" << d << "/" << s << ")";
            }
        }
        if (!pxmtest::borderAndPaddingClear(out)) return ::testing::AssertionFailure() << "padding";
        return ::testing::AssertionSuccess();
    }
    PxmGreyReduceFilter* filter = nullptr;
    PxmGreyReducePlan* plan = nullptr;
};

TEST_F(GreyReduce, MatchesTheBoxFilterOverRatiosAndBands) {
    struct Case {
        int d, s, w, h, c0, r0, density100;
    } cases[] = {
        {1, 1, 37, 5, 0, 0, 50},    {1, 2, 101, 40, 0, 0, 50},  {1, 2, 64, 9, 0, 0, 90},
        {1, 3, 97, 31, 0, 0, 30},   {1, 4, 130, 41, 0, 0, 50},  {2, 7, 200, 50, 0, 0, 50},
        {3, 8, 333, 40, 5, 2, 50},  {1, 8, 257, 70, 0, 0, 20},  {1, 11, 300, 60, 3, 1, 60},
        {5, 9, 150, 45, 0, 0, 50},  {1, 16, 513, 80, 0, 0, 50}, {7, 10, 95, 33, 4, 3, 50},
        {1, 2, 200, 30, 7, 1, 50},  {1, 4, 256, 40, 3, 0, 50},  {1, 2, 2550, 6, 0, 0, 50},
        {1, 4, 2550, 12, 0, 0, 50}, {637, 2550, 2550, 20, 0, 0, 50}, {5, 17, 300, 40, 2, 1, 40},
        {1, 5, 250, 40, 1, 0, 50},  {1, 6, 300, 48, 0, 0, 50},  {2, 11, 300, 50, 0, 0, 50},
        {1, 7, 290, 45, 2, 1, 30},
    };
    // Word forms and, where the processor has them, the faster forms.
    for (bool simd : {false, true})
        for (const Case& c : cases) {
            pxm::kernelSimd = simd;
            pixr* src = random(c.w, c.h, 1, c.density100 / 100.0);
            const int F = (int)((int64_t)c.w * c.d / c.s);
            const int rows = (int)((int64_t)c.h * c.d / c.s) - c.r0;
            const int count = F - c.c0;
            prepare(c.d, c.s, src, c.c0, count, F);
            pixr* out = make(count, rows, 4);
            ASSERT_EQ(pxmReduceToGrey(ctx, src, c.r0, filter, plan, out), PXM_OK);
            EXPECT_TRUE(matches(src, out, c.d, c.s, c.c0, F, c.r0));
            destroy({src, out});
        }
    pxm::kernelSimd = true;
}

// Bands of the standard bilevel page, full width, at the display's ratios.
TEST_F(GreyReduce, MatchesTheBoxFilterOnThePage) {
    pixr* page = pxmtest::makeBilevelImage(ctx);
    ASSERT_NE(page, nullptr);
    const int ratios[][2] = {{1, 2}, {1, 3}, {1, 4}, {3, 7}, {1, 8}, {2, 5}, {637, 2550}};
    for (bool simd : {false, true})
        for (const auto& r : ratios) {
            pxm::kernelSimd = simd;
            const int F = (int)((int64_t)page->width * r[0] / r[1]);
            const int r0 = 900 * r[0] / r[1];
            prepare(r[0], r[1], page, 0, F, F);
            pixr* out = make(F, 12, 4);
            ASSERT_EQ(pxmReduceToGrey(ctx, page, r0, filter, plan, out), PXM_OK);
            EXPECT_TRUE(matches(page, out, r[0], r[1], 0, F, r0));
            destroy({out});
        }
    pxm::kernelSimd = true;
    destroy({page});
}

// At a ratio of 2 the window is 2 x 2 and holds 0 to 4 clear pixels.
TEST_F(GreyReduce, TwoByTwoWindowsGiveFiveLevels) {
    // Windows start one pixel left and one row above: output row r0 = 1
    // reads columns 2x - 1, 2x of rows 1 and 2. Pixel n gets n clear ones.
    pixr* src = make(10, 4, 1);
    const int setCounts[] = {4, 3, 2, 1, 0};
    for (int n = 1; n < 5; ++n) {
        const int pix[4][2] = {{2 * n - 1, 1}, {2 * n, 1}, {2 * n - 1, 2}, {2 * n, 2}};
        for (int k = 0; k < setCounts[n - 1]; ++k) setPixel(src, pix[k][0], pix[k][1], 1);
    }
    prepare(1, 2, src, 0, 5, 5);
    pixr* out = make(6, 1, 4);
    ASSERT_EQ(pxmReduceToGrey(ctx, src, 1, filter, plan, out), PXM_ERR_BAD_ARG);  // wider than plan
    destroy({out});
    out = make(5, 1, 4);
    ASSERT_EQ(pxmReduceToGrey(ctx, src, 1, filter, plan, out), PXM_OK);
    const uint32_t want[] = {15, 0, 3, 7, 11};  // pixel 0 reads border column -1
    for (int x = 1; x < 5; ++x) EXPECT_EQ(getPixel(out, x, 0), want[x]) << x;
    destroy({src, out});
}

TEST_F(GreyReduce, UniformSourcesAndTheWindowShape) {
    pixr* white = make(90, 40, 1);
    pixr* black = make(90, 40, 1);
    pxmInvertImage(ctx, black, &black);
    for (int s : {2, 3, 4, 8, 9}) {
        prepare(1, s, white, 0, 90 / s, 90 / s);
        EXPECT_EQ(filter->windowWidth, (uint32_t)std::min(s, 8));
        EXPECT_EQ(filter->windowRows, (uint32_t)std::min(s, 3));
        pixr* out = make(90 / s, 40 / s, 4);
        ASSERT_EQ(pxmReduceToGrey(ctx, white, 0, filter, plan, out), PXM_OK);
        for (int y = 0; y < out->height; ++y) {
            for (int x = 0; x < out->width; ++x) ASSERT_EQ(getPixel(out, x, y), 15u);
        }
        ASSERT_EQ(pxmReduceToGrey(ctx, black, 0, filter, plan, out), PXM_OK);
        // Windows inside the image are black; the first ones reach into the
        // top and left border.
        for (int y = 1; y < out->height; ++y) {
            for (int x = 1; x < out->width; ++x) ASSERT_EQ(getPixel(out, x, y), 0u) << s;
        }
        EXPECT_GT(getPixel(out, 0, 0), 0u);
        destroy({out});
    }
    destroy({white, black});
}

// The display repaints with one filter and plan: the same output every
// time, and the plan serves other sources of the same width.
TEST_F(GreyReduce, ReusedFilterAndPlanGiveTheSameOutput) {
    pixr* a = random(301, 120, 1);
    pixr* b = random(301, 120, 1, 0.2);
    prepare(3, 8, a, 0, 112, 112);
    pixr* first = make(112, 45, 4);
    pixr* again = make(112, 45, 4);
    ASSERT_EQ(pxmReduceToGrey(ctx, a, 0, filter, plan, first), PXM_OK);
    ASSERT_EQ(pxmReduceToGrey(ctx, b, 0, filter, plan, again), PXM_OK);
    EXPECT_TRUE(matches(b, again, 3, 8, 0, 112, 0));
    for (int n = 0; n < 3; ++n) {
        ASSERT_EQ(pxmReduceToGrey(ctx, a, 0, filter, plan, again), PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(first, again));
    }
    destroy({a, b, first, again});
}

TEST_F(GreyReduce, RefusesWhatItCannotDo) {
    pixr* src = make(40, 40, 1);
    // Enlargement, depths other than 4, maxima beyond the tables.
    EXPECT_EQ(pxmCreateGreyReduceFilter(ctx, 5, 4, 4, 8, 3, &filter), PXM_ERR_BAD_ARG);
    EXPECT_EQ(filter, nullptr);
    EXPECT_EQ(pxmCreateGreyReduceFilter(ctx, 1, 2, 8, 8, 3, &filter), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateGreyReduceFilter(ctx, 1, 2, 4, 9, 3, &filter), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateGreyReduceFilter(ctx, 0, 2, 4, 8, 3, &filter), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateGreyReduceFilter(ctx, 1, 2, 4, 8, 3, nullptr), PXM_ERR_BAD_ARG);
    prepare(1, 2, src, 0, 20, 20);
    // Pointers that already hold an object are left alone.
    PxmGreyReduceFilter* keptFilter = filter;
    PxmGreyReducePlan* keptPlan = plan;
    EXPECT_EQ(pxmCreateGreyReduceFilter(ctx, 1, 2, 4, 8, 3, &filter), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateGreyReducePlan(ctx, filter, 0, 20, 20, src, &plan), PXM_ERR_BAD_ARG);
    EXPECT_EQ(filter, keptFilter);
    EXPECT_EQ(plan, keptPlan);
    PxmGreyReducePlan* other = nullptr;
    EXPECT_EQ(pxmCreateGreyReducePlan(ctx, nullptr, 0, 20, 20, src, &other), PXM_ERR_BAD_ARG);
    pixr* grey = make(40, 40, 8);
    EXPECT_EQ(pxmCreateGreyReducePlan(ctx, filter, 0, 20, 20, grey, &other),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    // Outputs of another depth, sources of another width than the plan's,
    // rows beyond the buffer.
    pixr* out = make(20, 20, 4);
    EXPECT_EQ(pxmReduceToGrey(ctx, src, 0, filter, plan, grey), PXM_ERR_DEPTH_NOT_ALLOWED);
    pixr* narrow = make(39, 40, 1);
    EXPECT_EQ(pxmReduceToGrey(ctx, narrow, 0, filter, plan, out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmReduceToGrey(ctx, src, 40, filter, plan, out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmReduceToGrey(ctx, src, 0, nullptr, plan, out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmReduceToGrey(ctx, src, 0, filter, plan, out), PXM_OK);
    // Freeing empty pointers.
    PxmGreyReduceFilter* none = nullptr;
    EXPECT_EQ(pxmFreeGreyReduceFilter(ctx, &none), PXM_OK);
    EXPECT_EQ(pxmFreeGreyReducePlan(ctx, &other), PXM_OK);
    destroy({src, grey, out, narrow});
}

TEST_F(GreyReduce, FailedAllocationsLeaveNothing) {
    pixr* src = make(64, 8, 1);
    EXPECT_EQ(pxmtest::injectFailures(
                  stats,
                  [&] {
                      PxmError e = pxmCreateGreyReduceFilter(ctx, 1, 3, 4, 8, 3, &filter);
                      if (e == PXM_OK)
                          e = pxmCreateGreyReducePlan(ctx, filter, 0, 21, 21, src, &plan);
                      if (e != PXM_OK) pxmFreeGreyReduceFilter(ctx, &filter);
                      return e;
                  },
                  [&] {
                      pxmFreeGreyReducePlan(ctx, &plan);
                      pxmFreeGreyReduceFilter(ctx, &filter);
                  }),
              "");
    EXPECT_EQ(pxmtest::injectHeapFailures(
                  [&] { return pxmCreateGreyReduceFilter(ctx, 1, 3, 4, 8, 3, &filter); },
                  [&] { pxmFreeGreyReduceFilter(ctx, &filter); }),
              "");
    destroy({src});
}

}  // namespace
