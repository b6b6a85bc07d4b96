// Automatic threshold selection: the steepest-edge estimate against a
// per-pixel reference, the stroke-mask threshold on blank, dense and text
// pages, its mask and area handling, cancellation and failures.
#include <pixmill/ccthresh.h>
#include <pixmill/fthresh.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>

#include <cstdio>
#include <cstdlib>

#include "analysis_pages.h"
#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"

namespace {

using pxmtest::getPixel;
using pxmtest::setPixel;

// Per-pixel reference: pairs with both pixels in the area, right,
// lower-left, lower and lower-right neighbours, for all rows but the last.
int32_t edgeReference(const pixr* img, int x0, int y0, int w, int h, int minContrast) {
    int D = 0;
    long long S = 0, N = 0;
    for (int y = y0; y + 1 < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const int a = (int)getPixel(img, x, y);
            const int nb[4][2] = {{x + 1, y}, {x - 1, y + 1}, {x, y + 1}, {x + 1, y + 1}};
            for (const auto& q : nb) {
                if (q[0] < x0 || q[0] >= x0 + w) continue;
                const int b = (int)getPixel(img, q[0], q[1]);
                const int d = std::abs(a - b);
                if (d == 0) continue;
                if (d > D) {
                    D = d;
                    S = N = 0;
                }
                if (d == D) {
                    S += a + b;
                    ++N;
                }
            }
        }
    if (N == 0 || D < minContrast) return -1;
    return (int32_t)(S / (2 * N));
}

class EdgeThreshold : public pxmtest::ImageTest {};

TEST_F(EdgeThreshold, TwoLevelImagesGiveTheMidpointOrNone) {
    struct Case {
        int depth, dark, light, minContrast;
        int x, y, w, h;  // area
        int32_t expected;
    } cases[] = {
        {8, 40, 200, 28, 5, 5, 20, 20, 120},
        {8, 40, 200, 200, 5, 5, 20, 20, -1},
        {8, 40, 200, 28, 5, 5, 20, 1, -1},  // one row
        {4, 2, 13, 1, 5, 5, 20, 20, 7},
        {8, 40, 200, 28, 0, 0, 40, 40, 120},  // the whole image
        {4, 2, 13, 1, 0, 0, 33, 40, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " min " << c.minContrast);
        pixr* img = make(40, 40, c.depth);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                setPixel(img, x, y, ((x / 3 + y / 4) & 1) ? c.light : c.dark);
        PxmRect r{};
        r.x = c.x;
        r.y = c.y;
        r.width = c.w;
        r.height = c.h;
        int32_t t = 99;
        EXPECT_EQ(pxmEdgeThreshold(ctx, img, &r, c.minContrast, &t), PXM_OK);
        EXPECT_EQ(t, c.expected);
        destroy({img});
    }
}

// Without any pair of different levels there is nothing to average, even
// with a minimum contrast of 0 or below.
TEST_F(EdgeThreshold, NoPairIsNoEdgeWhateverTheMinimum) {
    for (int depth : {4, 8}) {
        pixr* img = make(17, 9, depth);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 17; ++x) setPixel(img, x, y, 3);
        for (int minContrast : {0, -5, 1}) {
            int32_t t = 99;
            EXPECT_EQ(pxmEdgeThreshold(ctx, img, nullptr, minContrast, &t), PXM_OK);
            EXPECT_EQ(t, -1) << "depth " << depth << " min " << minContrast;
        }
        destroy({img});
    }
}

// Neighbours left, right and below the area do not take part: the area
// holds 100 and 110 only, its surroundings 0.
TEST_F(EdgeThreshold, PairsLeavingTheAreaDoNotCount) {
    for (int depth : {8, 4}) {
        const int lo = depth == 8 ? 100 : 6, hi = depth == 8 ? 110 : 7;
        pixr* img = make(24, 12, depth);
        for (int y = 2; y < 8; ++y)
            for (int x = 3; x < 13; ++x) setPixel(img, x, y, (x + y) & 1 ? hi : lo);
        PxmRect r{};
        r.x = 3;
        r.y = 2;
        r.width = 10;
        r.height = 6;
        int32_t t = 0;
        EXPECT_EQ(pxmEdgeThreshold(ctx, img, &r, 1, &t), PXM_OK);
        EXPECT_EQ(t, (lo + hi) / 2) << "depth " << depth;
        destroy({img});
    }
}

TEST_F(EdgeThreshold, MatchesThePerPixelReferenceOnRandomAreas) {
    for (int depth : {4, 8}) {
        for (int trial = 0; trial < 40; ++trial) {
            const int w = 1 + (int)(rng() % 70), h = 1 + (int)(rng() % 20);
            pixr* img = random(w, h, depth);
            // Few levels, so that several pairs share the steepest difference.
            const int levels = depth == 8 ? 256 : 16;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    setPixel(img, x, y, getPixel(img, x, y) % 7 * (levels / 8));
            PxmRect r{};
            r.x = (int)(rng() % w);
            r.y = (int)(rng() % h);
            r.width = 1 + (int)(rng() % (w - r.x));
            r.height = 1 + (int)(rng() % (h - r.y));
            for (int minContrast : {1, levels / 2}) {
                int32_t t = 0;
                ASSERT_EQ(pxmEdgeThreshold(ctx, img, &r, minContrast, &t), PXM_OK);
                ASSERT_EQ(t, edgeReference(img, r.x, r.y, r.width, r.height, minContrast))
                    << "depth " << depth << " " << w << "x" << h << " area " << r.x << "," << r.y
                    << " " << r.width << "x" << r.height;
            }
            destroy({img});
        }
    }
}

// The vector and word forms of the estimate against the reference: areas
// 1 to 97 wide starting at odd columns, minimum contrasts below and above
// the steepest difference. Random steps on a slope: many pairs, in every
// direction, tie for the steepest difference with different midpoints, so
// a pair counted twice or missed moves the answer. Tall areas as well.
TEST_F(EdgeThreshold, VectorAndWordFormsAgreeOverWidthsAndColumns) {
    for (int depth : {4, 8}) {
        const int levels = depth == 8 ? 256 : 16;
        const int slope = depth == 8 ? 40 : 4, step = depth == 8 ? 150 : 8;
        pixr* img = random(110, 11, depth);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 110; ++x)
                setPixel(img, x, y, (7 * y + x % 3) % slope + step * (getPixel(img, x, y) & 1));
        for (int w = 1; w <= 97; ++w)
            for (int x0 : {0, 1, 3, 6, 13}) {
                PxmRect r{};
                r.x = x0, r.y = w % 3, r.width = w, r.height = 2 + w % 7;
                for (int minContrast : {1, slope + step, levels}) {
                    const int32_t want =
                        edgeReference(img, r.x, r.y, r.width, r.height, minContrast);
                    for (bool simd : {false, true}) {
                        pxm::kernelSimd = simd;
                        int32_t t = 0;
                        ASSERT_EQ(pxmEdgeThreshold(ctx, img, &r, minContrast, &t), PXM_OK);
                        ASSERT_EQ(t, want) << "depth " << depth << " width " << w << " at " << x0
                                           << " simd " << simd << " min " << minContrast;
                    }
                    pxm::kernelSimd = true;
                }
            }
        destroy({img});
        if (depth != 8) continue;
        // A tall area, whose rows the estimate takes a few at a time: a slope
        // down the rows with one bright pixel in every row, brighter in rows
        // 2 and 179, so that a row pair missed or taken twice moves the
        // answer.
        pixr* tall = make(100, 180, 8);
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 100; ++x) {
                const int bright = x == (7 * y) % 90 + 4 ? (y == 179 ? 160 : y == 2 ? 150 : 100) : 0;
                setPixel(tall, x, y, (uint32_t)(y / 2 + bright));
            }
        PxmRect r{};
        r.x = 1, r.y = 0, r.width = 97, r.height = 180;
        const int32_t want = edgeReference(tall, r.x, r.y, r.width, r.height, 1);
        for (bool simd : {false, true}) {
            pxm::kernelSimd = simd;
            int32_t t = 0;
            ASSERT_EQ(pxmEdgeThreshold(ctx, tall, &r, 1, &t), PXM_OK);
            ASSERT_EQ(t, want) << "tall area, simd " << simd;
        }
        pxm::kernelSimd = true;
        destroy({tall});
    }
}

// Rows wider than the estimator's own row storage take the heap, or the
// per-pixel form when the heap fails: the same answers.
TEST_F(EdgeThreshold, WideRowsGiveTheSameAnswerWithAndWithoutHeap) {
    for (int depth : {4, 8}) {
        pixr* img = random(4300, 4, depth);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4300; ++x) setPixel(img, x, y, getPixel(img, x, y) % 5 * 3);
        const int32_t expected = edgeReference(img, 1, 0, 4299, 4, 1);
        ASSERT_NE(expected, -1);
        PxmRect r{};
        r.x = 1;
        r.width = 4299;
        r.height = 4;
        int32_t t = 0;
        EXPECT_EQ(pxmEdgeThreshold(ctx, img, &r, 1, &t), PXM_OK);
        EXPECT_EQ(t, expected) << depth;
        {
            pxmtest::HeapFailure failing(1);
            EXPECT_EQ(pxmEdgeThreshold(ctx, img, &r, 1, &t), PXM_OK);
        }
        EXPECT_EQ(t, expected) << depth;
        destroy({img});
    }
}

TEST_F(EdgeThreshold, RefusesBadInput) {
    pixr* bilevel = make(8, 8, 1);
    pixr* grey = make(8, 8, 8);
    int32_t t = 0;
    EXPECT_EQ(pxmEdgeThreshold(ctx, bilevel, nullptr, 1, &t), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmEdgeThreshold(ctx, grey, nullptr, 1, nullptr), PXM_ERR_NULL_POINTER);
    PxmRect r{};
    r.x = 4;
    r.y = 0;
    r.width = 5;
    r.height = 8;
    EXPECT_EQ(pxmEdgeThreshold(ctx, grey, &r, 1, &t), PXM_ERR_RECT_OUTSIDE);
    EXPECT_EQ(pxmEdgeThresholdCore(nullptr, 8, 64, 32, 32, 4, 4, 1, &t), PXM_ERR_BAD_ARG);
    destroy({bilevel, grey});
}

class StrokeThreshold : public pxmtest::ImageTest {
  protected:
    pixr* filled(int w, int h, int depth, uint32_t dpi, int level) {
        pixr* img = nullptr;
        EXPECT_EQ(pxmCreateImage(ctx, w, h, depth, dpi << 16, dpi << 16, 32, &img), PXM_OK);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) setPixel(img, x, y, (uint32_t)level);
        return img;
    }
    // Horizontal bars of `level`, barHeight tall every period rows, inside
    // the columns x0..x1 - 1 and rows y0..y1 - 1.
    static void bars(pixr* img, int x0, int x1, int y0, int y1, int barHeight, int period,
                     int level) {
        for (int y = y0; y < y1; ++y)
            if ((y - y0) % period < barHeight)
                for (int x = x0; x < x1; ++x) setPixel(img, x, y, (uint32_t)level);
    }
};

// A blank white page: four passes, no strokes, the peak at level 0 and the
// threshold half the levels; three polls a pass and two after.
TEST_F(StrokeThreshold, BlankPageEndsAfterFourPassesAtHalfTheLevels) {
    for (int depth : {8, 4}) {
        pixr* img = filled(400, 300, depth, 300, depth == 8 ? 255 : 15);
        int32_t t = 0, peak = -1, dense = -1;
        pxmtest::progressGoOn();
        EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 0, &t, &peak, &dense, nullptr), PXM_OK);
        EXPECT_EQ(pxmtest::progressPolls(), 4 * 3 + 2);
        EXPECT_EQ(t, depth == 8 ? 128 : 8);
        EXPECT_EQ(peak, 0);
        EXPECT_EQ(dense, 0);
        destroy({img});
    }
}

// Text-like bars over the whole page make a dense stroke mask in the
// first pass.
TEST_F(StrokeThreshold, DenseStrokesEndTheSearchInTheFirstPass) {
    pixr* img = filled(800, 800, 8, 100, 230);
    bars(img, 0, 800, 0, 800, 10, 24, 30);
    int32_t t = 0, peak = 0, dense = 0;
    pxmtest::progressGoOn();
    EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 0, &t, &peak, &dense, nullptr), PXM_OK);
    EXPECT_EQ(dense, 1);
    EXPECT_EQ(pxmtest::progressPolls(), 3 + 2);
    EXPECT_EQ(peak, 230);
    EXPECT_GT(t, 30);
    EXPECT_LT(t, 230);
    destroy({img});
}

// A 4-bit page whose strokes (level 3) outnumber the paper under the mask:
// the peak lies below a quarter of the levels and the threshold is 8.
TEST_F(StrokeThreshold, FourBitPeakBelowTheQuarterGivesEight) {
    pixr* img = filled(800, 800, 4, 100, 12);
    bars(img, 0, 800, 0, 800, 14, 20, 3);
    int32_t t = 0, peak = 0, dense = 0;
    EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 0, &t, &peak, &dense, nullptr), PXM_OK);
    EXPECT_EQ(peak, 3);
    EXPECT_EQ(t, 8);
    destroy({img});
}

// The standard text page in ink 30 on paper 230: both thresholds separate
// ink from paper (ink <= t < paper: the binarizers set the levels up to t).
TEST_F(StrokeThreshold, TextPageThresholdsFallBetweenInkAndPaper) {
    pixr* page = pxmtest::makeTextPage(ctx, 30, 230, {0, 0, 0, 0});
    ASSERT_NE(page, nullptr);
    int32_t stroke = 0, run = 0, valid = 0, dense = -1;
    EXPECT_EQ(pxmAutoThreshold(ctx, page, nullptr, 0, &stroke, &run, &valid, &dense, nullptr),
              PXM_OK);
    EXPECT_EQ(valid, 1);
    EXPECT_GE(stroke, 30);
    EXPECT_LT(stroke, 230);
    EXPECT_GE(run, 30);
    EXPECT_LT(run, 230);
    int32_t direct = 0;
    EXPECT_EQ(pxmRunCountThreshold(ctx, page, 30, &direct), PXM_OK);
    EXPECT_EQ(run, direct);
    destroy({page});
}

// The mask: a new one of the page's size, or copied into the caller's.
TEST_F(StrokeThreshold, HandsOutTheMaskNewOrIntoTheCallersImage) {
    pixr* img = filled(800, 700, 8, 100, 230);
    bars(img, 100, 700, 100, 500, 10, 24, 30);
    int32_t t = 0, peak = 0, dense = 0;
    pixr* fresh = nullptr;
    ASSERT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 1, &t, &peak, &dense, &fresh), PXM_OK);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->width, 800);
    EXPECT_EQ(fresh->height, 700);
    EXPECT_EQ(fresh->depth, 1);
    // Set around the bars, clear far from them.
    EXPECT_EQ(getPixel(fresh, 400, 300), 1u);
    EXPECT_EQ(getPixel(fresh, 400, 650), 0u);
    EXPECT_EQ(getPixel(fresh, 20, 20), 0u);

    pixr* given = random(800, 700, 1);
    pixr* kept = given;
    ASSERT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 1, &t, &peak, &dense, &given), PXM_OK);
    EXPECT_EQ(given, kept);
    EXPECT_TRUE(pxmtest::sameImage(given, fresh));

    pixr* wrongDepth = make(800, 700, 8);
    pixr* wrongPlanes = make(800, 700, 1, 3);
    EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 1, &t, &peak, &dense, &wrongDepth),
              PXM_ERR_SIZE_DIFFERS);
    pixr* planesHolder = wrongPlanes;
    EXPECT_NE(pxmStrokeMaskThreshold(ctx, img, nullptr, 1, &t, &peak, &dense, &planesHolder),
              PXM_OK);
    EXPECT_EQ(planesHolder, wrongPlanes);
    destroy({img, fresh, given, wrongDepth, wrongPlanes});
}

// An area counts only its own pixels under the mask.
TEST_F(StrokeThreshold, AreaCountsOnlyItsPixels) {
    pixr* img = filled(800, 800, 8, 100, 230);
    bars(img, 0, 400, 0, 800, 10, 24, 30);
    int32_t t = 0, peak = 0, dense = 0;
    EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 0, &t, &peak, &dense, nullptr), PXM_OK);
    EXPECT_EQ(peak, 230);
    PxmRect blank{};
    blank.x = 600;
    blank.y = 0;
    blank.width = 200;
    blank.height = 800;
    EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, &blank, 0, &t, &peak, &dense, nullptr), PXM_OK);
    EXPECT_EQ(peak, 0);
    EXPECT_EQ(t, 128);
    blank.x = 700;
    EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, &blank, 0, &t, &peak, &dense, nullptr),
              PXM_ERR_RECT_OUTSIDE);
    destroy({img});
}

// Every poll may stop the search: its answer comes back, nothing is left.
TEST_F(StrokeThreshold, StopsAtEveryPollAndFreesEverything) {
    pixr* img = filled(400, 300, 8, 300, 255);
    for (long n = 0; n < 14; ++n) {
        pxmtest::progressStopAfter(n);
        int32_t s = 0, r = 0, v = 0, d = 0;
        pixr* mask = nullptr;
        EXPECT_EQ(pxmAutoThreshold(ctx, img, nullptr, 1, &s, &r, &v, &d, &mask), 1) << n;
        EXPECT_EQ(mask, nullptr);
    }
    pxmtest::progressGoOn();
    destroy({img});
}

TEST_F(StrokeThreshold, AllocationFailuresLeaveNothing) {
    pixr* img = filled(300, 200, 8, 100, 230);
    bars(img, 50, 250, 50, 150, 8, 16, 30);
    pixr* mask = nullptr;
    int32_t s = 0, r = 0, v = 0, d = 0;
    std::string fault = pxmtest::injectFailures(
        stats, [&] { return pxmAutoThreshold(ctx, img, nullptr, 1, &s, &r, &v, &d, &mask); },
        [&] { pxmDestroyImage(ctx, &mask); });
    EXPECT_EQ(fault, "");
    fault = pxmtest::injectHeapFailures(
        [&] { return pxmAutoThreshold(ctx, img, nullptr, 1, &s, &r, &v, &d, &mask); },
        [&] { pxmDestroyImage(ctx, &mask); });
    EXPECT_EQ(fault, "");
    destroy({img});
}

TEST_F(StrokeThreshold, RefusesBadInput) {
    pixr* bilevel = make(64, 64, 1);
    pixr* grey = make(64, 64, 8);
    int32_t s = 0, r = 0, v = 0, d = 0;
    EXPECT_EQ(pxmAutoThreshold(ctx, bilevel, nullptr, 0, &s, &r, &v, &d, nullptr),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmAutoThreshold(ctx, grey, nullptr, 0, nullptr, &r, &v, &d, nullptr),
              PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmAutoThreshold(ctx, grey, nullptr, 1, &s, &r, &v, &d, nullptr),
              PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmDefaultRunCountThreshold(ctx, bilevel, &s, &v), PXM_ERR_DEPTH_NOT_ALLOWED);
    destroy({bilevel, grey});
}

// Tiny pages reduce to nothing: still a threshold, never a crash.
TEST_F(StrokeThreshold, PagesSmallerThanTheReductionStillAnswer) {
    for (int size : {1, 7, 15, 40}) {
        pixr* img = filled(size, size, 8, 300, 60);
        int32_t t = 0, peak = 0, dense = 0;
        pixr* mask = nullptr;
        EXPECT_EQ(pxmStrokeMaskThreshold(ctx, img, nullptr, 1, &t, &peak, &dense, &mask), PXM_OK)
            << size;
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->width, size);
        destroy({img, mask});
    }
}

}  // namespace
