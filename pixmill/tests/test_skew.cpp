// Skew detection: synthetic text pages turned by known angles with the
// library's shear rotation, measured and turned back; blank and narrow
// pages; the arguments; the refinement's confidence and its failures.
#include <pixmill/gsrot.h>
#include <pixmill/shear.h>
#include <pixmill/skew.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "heapfail.h"
#include "skew_internal.h"
#include "imagetest.h"
#include "pages.h"
#include "textpage.h"

namespace {

constexpr double kDegree = M_PI / 180.0;
// One shear unit (1/1024 row per pixel) as an angle.
const double kShearUnit = std::atan(1.0 / 1024.0);

// The turn the shear rotation makes of an angle: whole 1/32768 turns,
// truncated.
double appliedTurn(double radians) {
    return (int32_t)(radians / (2 * M_PI) * 32768.0) * (2 * M_PI / 32768.0);
}

class Skew : public pxmtest::ImageTest {
  protected:
    pixr* textPage(uint32_t seed = 7) {
        pixr* img = make(2550, 3300, 1);
        pxmtest::drawTextPage(img, seed);
        return img;
    }
    pixr* turned(const pixr* page, double radians) {
        pixr* out = nullptr;
        EXPECT_EQ(pxmShearRotate(ctx, const_cast<pixr*>(page), (float)radians, 1, 0, &out),
                  PXM_OK);
        return out;
    }
    double detect(const pixr* img, uint32_t* confidence = nullptr, int32_t rowStep = 1) {
        uint32_t c = 0;
        float a = 1.0f;
        EXPECT_EQ(pxmDetectSkew(ctx, img, rowStep, &c, &a), PXM_OK);
        if (confidence) *confidence = c;
        return a;
    }
};

// The detected angle is the turn that straightens: the negated turn given.
// The search ends on a whole shear unit (0.056 degree) where the projection
// score peaks; on these pages that is within 0.033 degree of the turn made
// (the score's peak lies up to 0.6 unit towards 0 at turns below a degree),
// and a page turned back measures at most one unit.
TEST_F(Skew, TurnedTextPagesAreMeasuredAndStraightenedBack) {
    const double degrees[] = {-5.0, -4.2, -3.1, -2.0, -1.3, -0.6, -0.2, 0.0,
                              0.15, 0.45, 0.9,  1.7,  2.5,  3.6,  4.4,  5.0};
    pixr* page = textPage();
    double worst = 0, worstBack = 0;
    for (double deg : degrees) {
        SCOPED_TRACE(deg);
        pixr* t = deg == 0 ? nullptr : turned(page, deg * kDegree);
        const pixr* measured = t ? t : page;
        uint32_t confidence = 0;
        const double skew = detect(measured, &confidence);
        const double error = std::fabs(-skew - appliedTurn(deg * kDegree));
        worst = std::max(worst, error);
        EXPECT_LE(error, 0.034 * kDegree) << "detected " << -skew / kDegree;
        EXPECT_GT(confidence, 50u);
        if (t) {
            pixr* back = turned(t, skew);
            const double rest = std::fabs(detect(back));
            worstBack = std::max(worstBack, rest);
            EXPECT_LE(rest, kShearUnit * 1.01);
            destroy({back, t});
        }
    }
    std::printf("largest error %.4f degree, after turning back %.4f degree\n", worst / kDegree,
                worstBack / kDegree);
    destroy({page});
}

// The standard page (typed text, margins, stray dots) turned by 182/32768
// turn, as the benchmark measures it.
TEST_F(Skew, StandardPageTurnedByTwoDegrees) {
    const pxmtest::RawPage& page = pxmtest::bilevelPage();
    const int32_t fw = page.width + 64, fh = page.height + 64;
    std::vector<uint32_t> turned(page.data.size());
    ASSERT_EQ(pxmShearBufferCopy(page.data.data(), fw, fh, page.bytesPerLine, 182, turned.data(),
                                 page.bytesPerLine, 1, 0, 300, 300),
              PXM_OK);
    double skew = 0;
    int32_t confidence = 0;
    ASSERT_EQ(pxmSkewDetectCore(turned.data(), fw, fh, page.bytesPerLine, 1, &skew, &confidence,
                                300, 300),
              PXM_OK);
    EXPECT_NEAR(-skew, 182 * 2 * M_PI / 32768, 0.034 * kDegree);
    EXPECT_GT(confidence, 0);
}

TEST_F(Skew, CoarserRowStepsStillFindTheAngle) {
    pixr* page = textPage(11);
    pixr* t = turned(page, 1.2 * kDegree);
    for (int32_t step : {2, 4, 8, 16, 32}) {
        SCOPED_TRACE(step);
        EXPECT_NEAR(-detect(t, nullptr, step), 1.2 * kDegree, 0.06 * kDegree);
    }
    destroy({page, t});
}

// Nothing to measure: confidence 0, angle 0, result 0.
TEST_F(Skew, BlankNarrowAndLowPagesGiveNoSkew) {
    struct Case {
        int w, h;
        bool text;
    } cases[] = {{2550, 3300, false}, {255, 3300, true}, {2550, 95, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w * 10000 + c.h);
        pixr* img = make(c.w, c.h, 1);
        if (c.text) {
            pxmtest::TextLayout layout;
            layout.margin = 10;
            pxmtest::drawTextPage(img, 3, layout);
        }
        uint32_t confidence = 9;
        float angle = 1;
        EXPECT_EQ(pxmDetectSkew(ctx, img, 1, &confidence, &angle), PXM_OK);
        EXPECT_EQ(confidence, 0u);
        EXPECT_EQ(angle, 0.0f);
        destroy({img});
    }
}

// Noise has no text lines: the tracer still finds edges to estimate from,
// but the scores are flat over the search, so the confidence is 0 while the
// angle is where the search ended.
TEST_F(Skew, FlatScoresGiveConfidence0WithTheSearchsEnd) {
    pixr* page = make(1200, 1500, 1);
    uint32_t state = 12345;
    for (int y = 0; y < 1500; ++y)
        for (int x = 0; x < 1200; ++x) {
            state = state * 1103515245u + 12345u;
            if ((state >> 16) % 40 == 0) pxmtest::setPixel(page, x, y, 1);
        }
    uint32_t confidence = 9;
    const double angle = detect(page, &confidence);
    EXPECT_EQ(confidence, 0u);
    EXPECT_NE(angle, 0.0);
    destroy({page});
}

TEST_F(Skew, ArgumentsAreChecked) {
    pixr* img = make(300, 300, 1);
    pixr* grey = make(300, 300, 8);
    uint32_t c = 0;
    float a = 0;
    EXPECT_EQ(pxmDetectSkew(ctx, nullptr, 1, &c, &a), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmDetectSkew(ctx, img, 1, nullptr, &a), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmDetectSkew(ctx, img, 1, &c, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmDetectSkew(ctx, grey, 1, &c, &a), PXM_ERR_DEPTH_NOT_ALLOWED);
    for (int32_t step : {0, 3, 64, -1}) {
        a = 5;
        EXPECT_EQ(pxmDetectSkew(ctx, img, step, &c, &a), PXM_ERR_BAD_ARG) << step;
        EXPECT_EQ(a, 0.0f);
    }
    img->yRes = 0;
    EXPECT_EQ(pxmDetectSkew(ctx, img, 1, &c, &a), PXM_ERR_BAD_ARG);
    img->yRes = 300 << 16;
    img->attribute = 1;
    EXPECT_EQ(pxmDetectSkew(ctx, img, 1, &c, &a), PXM_ERR_ATTRIBUTE);
    img->attribute = 0;
    destroy({img, grey});
}

TEST_F(Skew, StopAnswerCancels) {
    pixr* page = textPage();
    for (long polls : {0L, 1L}) {
        pxmtest::progressStopAfter(polls);
        uint32_t c = 5;
        float a = 5;
        EXPECT_EQ(pxmDetectSkew(ctx, page, 1, &c, &a), PXM_ERR_CANCELLED) << polls;
        EXPECT_EQ(a, 0.0f);
    }
    pxmtest::progressGoOn();
    destroy({page});
}

// The refinement on its own: a blank strip scores 0 everywhere, so the
// narrowing ends at the upper end and the confidence is 0; a strip too low
// for the window gives its own answer; a failed allocation gives 1.
TEST_F(Skew, RefinementEndsAndFailures) {
    pixr* blank = make(1024, 600, 1);
    const int32_t fw = blank->width + 64, fh = blank->height + 64;
    const int32_t S = (int32_t)blank->bytesPerLine;
    int32_t units = 7, conf = 7, expected = 0;
    EXPECT_EQ(pxmSkewRefine(blank->data, fw - 64, fh - 64, S, 1, -10, 10, &units, &conf, 300, 300),
              PXM_OK);
    pxmFixedAtan2(1024, -10, &expected);
    EXPECT_EQ(units, expected);
    EXPECT_EQ(conf, 0);
    EXPECT_EQ(pxmSkewRefine(blank->data, fw - 64, fh - 64, S, 32, 560, 624, &units, &conf, 300,
                            300),
              PXM_SKEW_TOO_FEW_ROWS);
    EXPECT_EQ(units, 0);
    EXPECT_EQ(conf, 0);
    EXPECT_EQ(pxmtest::injectHeapFailures(
                  [&] {
                      return pxmSkewRefine(blank->data, fw - 64, fh - 64, S, 1, -10, 10, &units,
                                           &conf, 300, 300);
                  },
                  [] {}),
              "");
    double skew = 1;
    EXPECT_EQ(pxmSkewDetectCore(blank->data, fw, fh, S, 1, &skew, &conf, 300, 0), PXM_ERR_BAD_ARG);
    EXPECT_EQ(skew, 0.0);
    destroy({blank});
}

// The score compares each word with the one two lines below along the
// shear, counting bytes whose occupancy (their seven low bits) differs.
TEST(SkewScore, CountsOccupancyChangesAlongTheShear) {
    std::vector<uint32_t> buf(4 * 8, 0);
    const int32_t stride = 16;  // four words a row
    auto* rows = reinterpret_cast<uint8_t*>(buf.data());
    // Row 0: words with ink; row 2: the same, except one byte moved.
    buf[0] = 0x01000000u;  // a pixel in the top byte's low bits
    buf[1] = 0x80000000u;  // only the top byte's leftmost pixel: not looked at
    buf[8] = 0x00000000u;
    buf[9] = 0x00000000u;
    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(pxmSkewShearScore(rows, 1, 2, stride, 4, stride, 0, &lo, &hi), PXM_OK);
    EXPECT_EQ(lo, 1u);  // one byte: 1 << (1 / 16)
    EXPECT_EQ(hi, 0u);
    // With the pattern's top bit set the second word is read one row lower.
    buf[1] = 0;
    buf[5] = 0x00020000u;  // row 1, word 1: compared with row 3, word 1 (empty)
    EXPECT_EQ(pxmSkewShearScore(rows, 1, 2, stride, 4, stride, 0x80000000u, &lo, &hi), PXM_OK);
    EXPECT_EQ(lo, 2u);
}

// The search scores through per-column tables; they must give the kernel's
// sums for every shear, both signs, whole-row shifts and halved word counts.
TEST_F(Skew, ColumnTableScoresEqualTheKernel) {
    for (int width : {2550, 4200}) {
        pixr* page = make(width, 1200, 1);
        pxmtest::drawTextPage(page, 5);
        pixr* t = turned(page, -1.7 * kDegree);
        const int32_t S = (int32_t)t->bytesPerLine;
        int32_t words = ((width - 64) >> 5) - 1, halvings = 0;
        while (words > 127) {
            words >>= 1;
            ++halvings;
        }
        pxm::SkewScoreTable table;
        ASSERT_TRUE(table.build(t->data, t->height + 64, S, words, halvings));
        const int32_t firstRow = 32 + 320, rows = 500;  // room for 70 units either way
        for (int32_t step : {1, 4}) {
            for (int32_t a : {-70, -47, -31, -5, 0, 3, 32, 33, 69}) {
                SCOPED_TRACE(width * 1000 + a);
                const int32_t v = std::abs(a) << halvings;
                const int32_t R = (v / 32) * S * (a < 0 ? -1 : 1);
                const auto* first = reinterpret_cast<const uint8_t*>(t->data) +
                                    (size_t)firstRow * S + 4;
                uint32_t lo = 0, hi = 0;
                pxmSkewShearScore(first, rows / step, words, step * S, (4 << halvings) + R,
                                  a < 0 ? -S : S, pxmSkewPattern(v % 32), &lo, &hi);
                EXPECT_EQ(table.score(a, firstRow, rows / step, step),
                          ((uint64_t)hi << 31) | lo);
            }
        }
        destroy({page, t});
    }
}

}  // namespace
