// Automatic enhancement: the built-in settings, plans and their curves,
// applying into new outputs and in place, refusals, failures and stops,
// and the analysis cores on small fixtures.
#include <gtest/gtest.h>
#include <pixmill/aie.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"
#include "pages.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Checks automatic enhancement in three layers: the built-in numbers, whole images through
// planning and applying, and the analysis cores called directly on small buffers. Planning turns
// an image and the settings into a PxmEnhancePlan of 256-entry curves, one for a grey image and
// three for a colour one, and applying looks each pixel up in the curve of its plane. The plan
// pointer must be null before planning. Applying makes a new image when the output pointer is null
// and works in place when it is the input image, so checks against the input come before the
// in-place call.
const PxmEnhanceSettings* builtin() {
    return pxmEnhanceBuiltinSettings();
}

TEST(EnhanceSettings, BuiltinValues) {
    const PxmEnhanceSettings& s = *builtin();
    const uint8_t flags[8] = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.flags[i], flags[i]) << i;
    // The unary plus passes a promoted copy: EXPECT_EQ takes its arguments by reference, and a
    // field of a packed struct may sit at an address its type isn't aligned for.
    EXPECT_EQ(+s.toneDarkTarget1, 55);
    EXPECT_EQ(+s.toneLightTarget1, 200);
    EXPECT_EQ(+s.toneDarkTarget2, 55);
    EXPECT_EQ(+s.toneLightTarget2, 200);
    // Collecting the doubles in a local array also copies them out of the packed struct, and the
    // index printed on failure tells which entry differs.
    const double gamma[5] = {s.gamma1Min, s.gamma1Max, s.gamma2Min, s.gamma2Max, s.gammaMaxDiff};
    const double gammaWant[5] = {0.5, 2.0, 0.5, 2.0, 0.5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gamma[i], gammaWant[i]) << i;
    EXPECT_EQ(+s.balanceWhiteLimit, 100.0);
    EXPECT_EQ(+s.balanceReserved, 100.0);
    EXPECT_EQ(+s.balanceSumLimit, 100.0);
    EXPECT_EQ(+s.eqTileRows, 4);
    EXPECT_EQ(+s.eqTileCols, 4);
    EXPECT_EQ(+s.eqSmoothWindow, 10);
    EXPECT_EQ(+s.eqMinTiles, 3);
    // The order must match eqWant below entry for entry.
    const double eq[9] = {s.eqExcludeFactor, s.eqExponent,  s.eqFlatLimit,
                          s.eqFlatLevel1,    s.eqExponent1, s.eqFlatLevel2,
                          s.eqExponent2,     s.eqExponent3, s.eqFactor3};
    const double eqWant[9] = {2.0, 0.2, 50, 100, 0.2, 200, 0.1, 0, 1.0};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(eq[i], eqWant[i]) << i;
    EXPECT_EQ(+s.gainMin, 1.0);
    EXPECT_EQ(+s.gainMax, 3.0);
    EXPECT_EQ(+s.gainFactor, 1.0);
    EXPECT_EQ(+s.gainOffset, 0.0);
    EXPECT_EQ(+s.gainTableSize, 256);
    // Compares the pointer, not the contents: the settings share the very table that the next test
    // checks level by level.
    EXPECT_EQ(+s.gainTable, pxmEnhanceBuiltinGainTable());
    // Packed on 2-byte boundaries: the pointer follows the 16-bit size.
    EXPECT_EQ(offsetof(PxmEnhanceSettings, eqTileRows), 88u);
    EXPECT_EQ(offsetof(PxmEnhanceSettings, gainTable),
              2u + offsetof(PxmEnhanceSettings, gainTableSize));
}

TEST(EnhanceSettings, GainTable) {
    const double* t = pxmEnhanceBuiltinGainTable();
    for (int c = 0; c < 100; ++c) EXPECT_EQ(t[c], -1.0) << c;
    for (int c = 220; c < 256; ++c) EXPECT_EQ(t[c], 1.0) << c;
    // The ramp falls by 1/60 a level from 3 at level 100 and would reach 1 at level 220, where the
    // flat part starts, so the two join without a jump.
    EXPECT_EQ(t[100], 3.0);
    EXPECT_EQ(t[101], 2.983);
    EXPECT_EQ(t[160], 2.0);
    EXPECT_EQ(t[219], 1.017);
    for (int c = 100; c < 220; ++c) {
        const double exact = 3.0 - (c - 100) / 60.0;
        // Entries are rounded to three decimals: level 101 gives 2.98333, stored as 2.983, and
        // level 219 gives 1.01667, stored as 1.017. Dividing the rounded whole number by 1000
        // gives the same double as the literal, so an exact comparison works.
        EXPECT_EQ(t[c], std::floor(exact * 1000 + 0.5) / 1000) << c;
    }
}

// Image makers and checks shared by the planning tests and, through EnhanceCore, by the core
// tests. The checks return an AssertionResult, so a failure says which pixel or curve entry was
// wrong.
class Enhance : public pxmtest::ImageTest {
  protected:
    // Grey levels lo..hi in smooth gradients with a little noise.
    pixr* lowContrast(int w, int h, int lo, int hi, int planes = 1) {
        pixr* img = make(w, h, 8, planes);
        std::uniform_int_distribution<int> noise(-3, 3);
        for (int p = 0; p < planes; ++p) {
            // An image with one plane holds its pixels itself; one with more holds them in its
            // plane images.
            pixr* pl = planes > 1 ? img->planes[p] : img;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // The ramp repeats along the diagonals every 64 steps and reaches hi exactly
                    // at step 63. With lo 100 and hi 150 the noise gives at most 97 to 153 in the
                    // first plane; each further plane lies 4 higher, so the planes don't share one
                    // histogram.
                    int v = lo + (hi - lo) * ((x + y) % 64) / 63 + noise(rng) + 4 * p;
                    setPixel(pl, x, y, (uint32_t)std::clamp(v, 0, 255));
                }
        }
        return img;
    }
    // The extremes start inverted so that the first pixel replaces both; an image without pixels
    // would give 255 and 0.
    static void spread(const pixr* p, int* lo, int* hi) {
        *lo = 255;
        *hi = 0;
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const int v = (int)getPixel(p, x, y);
                *lo = std::min(*lo, v);
                *hi = std::max(*hi, v);
            }
    }
    static ::testing::AssertionResult curveOk(const PxmCurve* c) {
        if (!c) return ::testing::AssertionFailure() << "no curve";
        // The count is checked first because the loop below reads 256 entries.
        if (c->count != 256) return ::testing::AssertionFailure() << "count " << c->count;
        const int32_t* e = pxmCurveData(const_cast<PxmCurve*>(c));
        for (int i = 0; i < 256; ++i)
            if (e[i] < 0 || e[i] > 255) return ::testing::AssertionFailure() << i << ": " << e[i];
        return ::testing::AssertionSuccess();
    }
    // Every pixel of out is the curve's value of the image's pixel.
    static ::testing::AssertionResult mapped(const pixr* img, const pixr* out, const PxmCurve* c) {
        // img must still hold the pixels from before the mapping. After an in-place apply it no
        // longer does, so those results are compared with the separate output instead.
        const int32_t* e = pxmCurveData(const_cast<PxmCurve*>(c));
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                if (getPixel(out, x, y) != (uint32_t)(e[getPixel(img, x, y)] & 255))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        if (!pxmtest::borderAndPaddingClear(out))
            return ::testing::AssertionFailure() << "border or padding not clear";
        return ::testing::AssertionSuccess();
    }
};

// A low-contrast grey page: the plan widens the histogram; applying in
// place equals applying into a new image.
TEST_F(Enhance, GreyWidensAndInPlaceEqualsCopy) {
    // The width is no multiple of four, so rows end inside a 32-bit word and the border and
    // padding check in mapped has something to catch.
    pixr* img = lowContrast(203, 150, 100, 150);
    PxmEnhancePlan* plan = nullptr;
    ASSERT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), img, &plan), PXM_OK);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->red, nullptr);
    EXPECT_TRUE(curveOk(plan->grey));
    // The limits are gainMin and gainMax of the built-in settings.
    EXPECT_GE(plan->gain, 1.0);
    EXPECT_LE(plan->gain, 3.0);
    pixr* out = nullptr;
    ASSERT_EQ(pxmApplyEnhanceGrey(ctx, plan, img, &out), PXM_OK);
    EXPECT_TRUE(mapped(img, out, plan->grey));
    int lo0, hi0, lo1, hi1;
    spread(img, &lo0, &hi0);
    spread(out, &lo1, &hi1);
    EXPECT_GT(hi1 - lo1, hi0 - lo0 + 50);
    // The buffer address is kept to show that the in-place apply writes into the existing pixels
    // and doesn't swap in a new buffer.
    uint32_t* data = img->data;
    pixr* same = img;
    ASSERT_EQ(pxmApplyEnhanceGrey(ctx, plan, img, &same), PXM_OK);
    EXPECT_EQ(img->data, data);
    EXPECT_TRUE(pxmtest::sameImage(img, out));
    EXPECT_EQ(pxmFreeEnhancePlan(ctx, &plan), PXM_OK);
    EXPECT_EQ(plan, nullptr);
    destroy({img, out});
}

// The standard grey page squeezed into levels 100-150 comes back spread
// over most of the range.
TEST_F(Enhance, LowContrastPageWidens) {
    pixr* page = pxmtest::makeGreyImage(ctx);
    ASSERT_NE(page, nullptr);
    uint8_t squeeze[256];
    // Integer division maps 0 to 100, 128 to 125 and 255 to 150, so no pixel ends up outside 100
    // to 150.
    for (int i = 0; i < 256; ++i) squeeze[i] = (uint8_t)(100 + i * 50 / 255);
    ASSERT_EQ(pxmMapThroughTable(ctx, page, squeeze, &page), PXM_OK);
    PxmEnhancePlan* plan = nullptr;
    ASSERT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), page, &plan), PXM_OK);
    EXPECT_TRUE(curveOk(plan->grey));
    const int32_t* e = pxmCurveData(plan->grey);
    // The 50 levels the page uses must be stretched over more than 150, a mean slope above 3.
    EXPECT_GT(e[150] - e[100], 150);
    pixr* out = nullptr;
    ASSERT_EQ(pxmApplyEnhanceGrey(ctx, plan, page, &out), PXM_OK);
    uint32_t* before = nullptr;
    uint32_t* after = nullptr;
    ASSERT_EQ(pxmHistogram(ctx, page, nullptr, &before), PXM_OK);
    ASSERT_EQ(pxmHistogram(ctx, out, nullptr, &after), PXM_OK);
    // The bounds in both loops keep the index inside the table even for a histogram of zeros,
    // which would give 0 - 255 = -255.
    auto spanOf = [](const uint32_t* h) {
        int lo = 0, hi = 255;
        while (lo < 255 && h[lo] == 0) ++lo;
        while (hi > 0 && h[hi] == 0) --hi;
        return hi - lo;
    };
    EXPECT_LE(spanOf(before), 50);
    EXPECT_GT(spanOf(after), 150);
    pxmFreeHistogram(ctx, &before);
    pxmFreeHistogram(ctx, &after);
    pxmFreeEnhancePlan(ctx, &plan);
    destroy({page, out});
}

TEST_F(Enhance, ColourWidensAndInPlaceEqualsCopy) {
    pixr* img = lowContrast(120, 90, 90, 140, 3);
    PxmEnhancePlan* plan = nullptr;
    ASSERT_EQ(pxmPlanEnhanceColor(ctx, builtin(), img, &plan), PXM_OK);
    EXPECT_EQ(plan->grey, nullptr);
    // Plane k is checked against curves[k], so this order must be that of the planes.
    const PxmCurve* curves[3] = {plan->red, plan->green, plan->blue};
    for (const PxmCurve* c : curves) EXPECT_TRUE(curveOk(c));
    pixr* out = nullptr;
    // The colour apply takes the image before the plan, the grey one the plan before the image.
    ASSERT_EQ(pxmApplyEnhanceColor(ctx, img, plan, &out), PXM_OK);
    ASSERT_EQ(out->planeCount, 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(mapped(img->planes[k], out->planes[k], curves[k])) << k;
        int lo0, hi0, lo1, hi1;
        spread(img->planes[k], &lo0, &hi0);
        spread(out->planes[k], &lo1, &hi1);
        EXPECT_GT(hi1 - lo1, hi0 - lo0 + 50) << k;
    }
    // From here on img is overwritten, so the checks against its old pixels had to come first and
    // out is now the reference.
    pixr* same = img;
    ASSERT_EQ(pxmApplyEnhanceColor(ctx, img, plan, &same), PXM_OK);
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(pxmtest::sameImage(img->planes[k], out->planes[k]));
    pxmFreeEnhancePlan(ctx, &plan);
    destroy({img, out});
}

// Random images, pure black-and-white colour pages (no white point below
// 255) and a black point right of the white point: 256 entries in 0..255.
TEST_F(Enhance, CurvesStayInRange) {
    // The 3 by 2 and 1 by 1 images are smaller than the 4 by 4 grid of tiles the built-in settings
    // ask for.
    std::vector<pixr*> images = {random(64, 40, 8), random(64, 40, 8, 0.5, 3),
                                 random(3, 2, 8, 0.5, 3), random(1, 1, 8)};
    pixr* bw = make(40, 20, 8, 3);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x)
                setPixel(bw->planes[p], x, y, (x / 5 + y / 4) % 2 ? 255 : 0);
    images.push_back(bw);
    pixr* crossed = make(30, 20, 8, 3);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x) setPixel(crossed->planes[p], x, y, (x + y) % 2 ? 255 : 0);
    // Only red is crossed: its black pixel (30) lies above its white one (20), while green and
    // blue keep the usual order, 5 below 100.
    const uint32_t whitePx[3] = {20, 100, 100}, blackPx[3] = {30, 5, 5};
    for (int p = 0; p < 3; ++p) {
        setPixel(crossed->planes[p], 3, 3, whitePx[p]);
        setPixel(crossed->planes[p], 4, 3, blackPx[p]);
    }
    images.push_back(crossed);
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        pixr* img = images[i];
        PxmEnhancePlan* plan = nullptr;
        // Each planner refuses the other kind of image, so the plane count picks the call and the
        // curves to check.
        if (img->planeCount == 3) {
            ASSERT_EQ(pxmPlanEnhanceColor(ctx, builtin(), img, &plan), PXM_OK);
            EXPECT_TRUE(curveOk(plan->red));
            EXPECT_TRUE(curveOk(plan->green));
            EXPECT_TRUE(curveOk(plan->blue));
        } else {
            ASSERT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), img, &plan), PXM_OK);
            EXPECT_TRUE(curveOk(plan->grey));
        }
        pxmFreeEnhancePlan(ctx, &plan);
        // The image is destroyed through the local pointer; the one left in the vector is stale
        // afterwards and must not be used again.
        pxmDestroyImage(ctx, &img);
    }
}

TEST_F(Enhance, OnlyTheLowByteReachesTheImage) {
    pixr* img = random(37, 4, 8);
    // A plan built by hand on the stack: the braces zero its other fields, and its one curve is
    // freed directly instead of through pxmFreeEnhancePlan.
    PxmEnhancePlan plan{};
    plan.grey = pxmCurveCreate(256);
    int32_t* e = pxmCurveData(plan.grey);
    // Every entry lies above 255, and its low byte is the inverse of the level: level 10 gets
    // 0x3F5, which must reach the image as 0xF5 = 245.
    for (int i = 0; i < 256; ++i) e[i] = 0x300 + (255 - i);
    pixr* out = nullptr;
    ASSERT_EQ(pxmApplyEnhanceGrey(ctx, &plan, img, &out), PXM_OK);
    EXPECT_TRUE(mapped(img, out, plan.grey));
    // mapped masks with 255 itself, so this compares one pixel with a value worked out without the
    // curve.
    EXPECT_EQ(getPixel(out, 0, 0), 255 - getPixel(img, 0, 0));
    pxmCurveFree(plan.grey);
    destroy({img, out});
}

TEST_F(Enhance, Refusals) {
    pixr* grey = random(20, 10, 8);
    pixr* colour = random(20, 10, 8, 0.5, 3);
    pixr* four = make(20, 10, 4);
    // One pointer serves the refused calls. It has to stay null through them, or the valid
    // planning further down would be refused as already set.
    PxmEnhancePlan* plan = nullptr;
    EXPECT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), colour, &plan), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmPlanEnhanceColor(ctx, builtin(), grey, &plan), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), four, &plan), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmPlanEnhanceGrey(ctx, nullptr, grey, &plan), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), grey, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(plan, nullptr);
    ASSERT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), grey, &plan), PXM_OK);
    // Keeping the pointer shows that a refused call neither frees nor replaces the plan already
    // there.
    PxmEnhancePlan* held = plan;
    EXPECT_EQ(pxmPlanEnhanceGrey(ctx, builtin(), grey, &plan), PXM_ERR_OUTPUT_SET);
    EXPECT_EQ(pxmPlanEnhanceColor(ctx, builtin(), colour, &plan), PXM_ERR_OUTPUT_SET);
    EXPECT_EQ(plan, held);
    // A plan of the other kind.
    pixr* out = nullptr;
    // A grey plan has no red curve and a colour plan no grey one, so the wrong kind must be
    // refused before a pixel is looked up.
    EXPECT_EQ(pxmApplyEnhanceColor(ctx, colour, plan, &out), PXM_ERR_BAD_ARG);
    PxmEnhancePlan* cplan = nullptr;
    ASSERT_EQ(pxmPlanEnhanceColor(ctx, builtin(), colour, &cplan), PXM_OK);
    EXPECT_EQ(pxmApplyEnhanceGrey(ctx, cplan, grey, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmApplyEnhanceGrey(ctx, plan, colour, &out), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmApplyEnhanceGrey(ctx, plan, grey, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(out, nullptr);
    // A second image over the same pixels is neither a null output nor the input image itself, so
    // it is refused as an output.
    pixr* alias = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, grey, &alias), PXM_OK);
    EXPECT_EQ(pxmApplyEnhanceGrey(ctx, plan, grey, &alias), PXM_ERR_BAD_ARG);
    PxmEnhancePlan* none = nullptr;
    // A null plan is fine to free; a null address of the plan pointer is an error.
    EXPECT_EQ(pxmFreeEnhancePlan(ctx, &none), PXM_OK);
    EXPECT_EQ(pxmFreeEnhancePlan(ctx, nullptr), PXM_ERR_NULL_POINTER);
    pxmFreeEnhancePlan(ctx, &plan);
    pxmFreeEnhancePlan(ctx, &cplan);
    destroy({grey, colour, four, alias});
}

// Every allocation (records and C heap) failing in turn, and a stop at each
// poll: the error back, nothing made, nothing left.
TEST_F(Enhance, FailuresAndStops) {
    pixr* grey = random(40, 30, 8);
    pixr* colour = random(40, 30, 8, 0.5, 3);
    PxmEnhancePlan* plan = nullptr;
    // The lambdas capture plan by reference, so each attempt writes the same pointer. undo must
    // null it again, or the next attempt would end in PXM_ERR_OUTPUT_SET before reaching an
    // allocation.
    auto planGrey = [&] { return pxmPlanEnhanceGrey(ctx, builtin(), grey, &plan); };
    auto planColour = [&] { return pxmPlanEnhanceColor(ctx, builtin(), colour, &plan); };
    auto undo = [&] { pxmFreeEnhancePlan(ctx, &plan); };
    EXPECT_EQ(pxmtest::injectFailures(stats, planGrey, undo), "");
    EXPECT_EQ(pxmtest::injectFailures(stats, planColour, undo), "");
    EXPECT_EQ(pxmtest::injectHeapFailures(planGrey, undo), "");
    EXPECT_EQ(pxmtest::injectHeapFailures(planColour, undo), "");
    for (long n = 0; n < 4; ++n) {
        // The stop is set again before each call, so that both planners are tried at the same n.
        pxmtest::progressStopAfter(n);
        EXPECT_EQ(planGrey(), PXM_ERR_CANCELLED) << n;
        pxmtest::progressStopAfter(n);
        EXPECT_EQ(planColour(), PXM_ERR_CANCELLED) << n;
        EXPECT_EQ(plan, nullptr);
    }
    // Without this the stop still set would cancel the planning that has to succeed next.
    pxmtest::progressGoOn();
    ASSERT_EQ(planColour(), PXM_OK);
    pixr* out = nullptr;
    for (long n = 0; n < 2; ++n) {
        pxmtest::progressStopAfter(n);
        EXPECT_EQ(pxmApplyEnhanceColor(ctx, colour, plan, &out), PXM_ERR_CANCELLED) << n;
        EXPECT_EQ(out, nullptr);
    }
    pxmtest::progressGoOn();
    pxmFreeEnhancePlan(ctx, &plan);
    destroy({grey, colour});
}

// ---- cores on small fixtures ----

class EnhanceCore : public Enhance {
  protected:
    static const uint32_t* buf(const pixr* p) { return p->data; }
    // The cores take the size of the whole buffer, frame included: 64 more than the picture each
    // way, so a size of 64 by 64 means no picture at all.
    static int32_t fw(const pixr* p) { return p->width + 64; }
    static int32_t fh(const pixr* p) { return p->height + 64; }
    PxmCurve* identity() {
        PxmCurve* c = pxmCurveCreate(256);
        for (int i = 0; i < 256; ++i) pxmCurveData(c)[i] = i;
        return c;
    }
};

// The runs of columns are 0..3, 2..6, 5..9: levels 0 at column 0 and 200
// at column 4 never meet; at columns 3 and 4 they do.
TEST_F(EnhanceCore, LocalContrastRuns) {
    // The result is the largest difference within one run over a background of 100. Dark 2 and
    // bright 7 share no run, so each differs only from the background and the result is 100; 4 and
    // 5 share the run 2..6 and give 200.
    struct Case {
        int darkX, brightX, width;
        int32_t want;
    } cases[] = {{0, 4, 10, 100}, {3, 4, 10, 200}, {4, 5, 10, 200},
                 {2, 7, 10, 100}, {0, 2, 3, 200},  {0, 2, 2, 0}};
    for (const Case& c : cases) {
        pixr* img = make(c.width, 2, 8);
        for (int x = 0; x < c.width; ++x) setPixel(img, x, 0, 100), setPixel(img, x, 1, 100);
        // The dark pixel is in row 1 and the bright one in row 0, so 200 comes out only if a run
        // takes its rows together.
        setPixel(img, c.darkX, 1, 0);
        // In the last case column 2 lies past the width of 2 and isn't drawn. The dark pixel still
        // differs from the background by 100, yet a picture this narrow gives 0.
        if (c.brightX < c.width) setPixel(img, c.brightX, 0, 200);
        EXPECT_EQ(pxmEnhanceLocalContrast(buf(img), fw(img), fh(img), (int32_t)img->bytesPerLine),
                  c.want)
            << c.darkX << "," << c.brightX << " w " << c.width;
        destroy({img});
    }
}

TEST_F(EnhanceCore, ToneGamma) {
    struct Case {
        const char* name;
        int lo, hi;
        bool identity;
    } cases[] = {
        {"spans 0..255, percentiles outside 55..200", 0, 255, true},
        {"uniform", 120, 120, true},
        {"bright: percentiles above the targets", 150, 250, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pixr* img = make(256, 4, 8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 256; ++x)
                setPixel(img, x, y, (uint32_t)(c.lo + (c.hi - c.lo) * x / 255));
        // The curve goes in as the identity and is reworked in place, so its entries afterwards
        // show the whole change.
        PxmCurve* t = identity();
        PxmHistRange r{};
        ASSERT_EQ(pxmEnhanceToneGamma(builtin(), buf(img), fw(img), fh(img),
                                      (int32_t)img->bytesPerLine, t, &r),
                  PXM_OK);
        EXPECT_EQ(r.percent, 100);
        EXPECT_EQ(r.lowest, c.lo);
        EXPECT_EQ(r.highest, c.hi);
        // The span counts both ends: 150 to 250 gives 101 and the uniform image 1.
        EXPECT_EQ(r.span, c.hi - c.lo + 1);
        const int32_t* e = pxmCurveData(t);
        // Differences are gathered over the whole curve: the bright case needs at least one raised
        // entry and may have none lowered, while the other two must leave all 256 alone.
        bool same = true;
        for (int i = 0; i < 256; ++i) {
            same = same && e[i] == i;
            if (!c.identity) {
                EXPECT_GE(e[i], i) << i;
            }
        }
        EXPECT_EQ(same, c.identity);
        pxmCurveFree(t);
        destroy({img});
    }
}

// No pixels at all: the equalisation curve is the identity.
TEST_F(EnhanceCore, EqualizeEmptyAreaIsIdentity) {
    // One byte a pixel in 32-bit words: 64 * 64 / 4 = 1024 words, all of them frame.
    std::vector<uint32_t> buffer(64 * 64 / 4, 0);
    PxmCurve* t = identity();
    PxmCurve* e = pxmCurveCreate(256);
    // With no pixels the lowest level stays at 255 and the highest at 0, so the span is 0 - 255 +
    // 1 = -254.
    PxmHistRange r{100, 255, 0, -254};
    ASSERT_EQ(pxmEnhanceEqualize(builtin(), buffer.data(), 64, 64, 64, t, &r, 0, 0, 0, e), PXM_OK);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(pxmCurveData(e)[i], i);
    pxmCurveFree(t);
    pxmCurveFree(e);
}

// A bright page (highest grey above 250) gets the power 0: equal steps at
// the bins that are non-zero after smoothing, flat elsewhere.
TEST_F(EnhanceCore, BrightPageEqualizesFlat) {
    // Level 20 gets 512 pixels and level 252 gets 3584, yet with the power 0 each non-zero bin
    // weighs the same.
    pixr* img = make(64, 64, 8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) setPixel(img, x, y, x < 8 ? 20 : 252);
    PxmCurve* t = identity();
    PxmCurve* e = pxmCurveCreate(256);
    PxmHistRange r{100, 20, 252, 233};
    ASSERT_EQ(pxmEnhanceEqualize(builtin(), buf(img), fw(img), fh(img), (int32_t)img->bytesPerLine,
                                 t, &r, 0, 0, 0, e),
              PXM_OK);
    // Bins within 5 of 20 and of 252 are non-zero after smoothing: 11 + 9.
    const int32_t* c = pxmCurveData(e);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[14], 0);
    // Twenty bins make steps of 255 / 20 = 12.75. Bin 15 is the first and gives 13; after the
    // eleven bins 15 to 25 the curve rests at 140, and the nine bins 247 to 255 take it to 255.
    EXPECT_EQ(c[15], (int32_t)(1 * 255.0 / 20 + 0.5));
    EXPECT_EQ(c[100], (int32_t)(11 * 255.0 / 20 + 0.5));
    EXPECT_EQ(c[255], 255);
    pxmCurveFree(t);
    pxmCurveFree(e);
    destroy({img});
}

// The white and black points are the first pixels in row order (pixel
// order, not the byte order of the words) with the best channel values.
TEST_F(EnhanceCore, BalancePointsInPixelOrder) {
    pixr* img = make(100, 2, 8, 3);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 100; ++x) setPixel(img->planes[p], x, y, 255);
    // Both light pixels have a smallest channel of 100 and both dark ones a largest of 70, so
    // position has to decide. Each pair also shares a 32-bit word, where byte order could reverse
    // it.
    const uint32_t px[4][3] = {{100, 120, 140}, {100, 100, 100}, {50, 60, 70}, {70, 55, 60}};
    const int at[4] = {1, 2, 5, 6};
    for (int i = 0; i < 4; ++i)
        for (int p = 0; p < 3; ++p) setPixel(img->planes[p], at[i], 0, px[i][p]);
    // The vector and the plain kernels must pick the same points.
    for (bool simd : {true, false}) {
        pxm::kernelSimd = simd;
        PxmCurve* c[3] = {identity(), identity(), identity()};
        double ws = 0, ks = 0;
        ASSERT_EQ(pxmEnhanceColorBalance(builtin(), buf(img->planes[0]), buf(img->planes[1]),
                                         buf(img->planes[2]), fw(img->planes[0]),
                                         fh(img->planes[0]), (int32_t)img->planes[0]->bytesPerLine,
                                         c[0], c[1], c[2], &ws, &ks),
                  PXM_OK);
        // The first light pixel gives 140 / 100, a strength of 40; the second would give 0. For
        // black the distances from 255 count: 205 / 185 from the first dark pixel, where the
        // second would give 200 / 185.
        EXPECT_NEAR(ws, (140.0 / 100 - 1) * 100, 1e-9);
        EXPECT_NEAR(ks, (205.0 / 185 - 1) * 100, 1e-9);
        for (PxmCurve* k : c) {
            EXPECT_TRUE(curveOk(k));
            pxmCurveFree(k);
        }
    }
    // The switch is global, so it is put back for the tests that follow.
    pxm::kernelSimd = true;
    destroy({img});
}

// With the power 1, no smoothing, no damping and every tile kept, the
// equalisation curve is the scaled running sum of the histogram: the tiles
// must cover the area exactly, runs of equal bytes included.
TEST_F(EnhanceCore, EqualizeFollowsTheHistogram) {
    // Works on a copy, since the built-in settings are shared by the other tests.
    PxmEnhanceSettings s = *builtin();
    s.eqTileRows = 3;
    s.eqTileCols = 2;
    s.eqSmoothWindow = 0;
    s.eqMinTiles = 1;
    s.eqExcludeFactor = 1e30;
    s.eqExponent = 1.0;
    s.eqFlatLimit = 1e30;
    // 77 doesn't divide evenly into two tile columns, 64 does, and 5 leaves tiles only a few
    // pixels wide.
    for (int w : {77, 64, 5}) {
        pixr* img = make(w, 9, 8);
        std::uniform_int_distribution<int> len(1, 40), level(0, 200);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < w;) {
                // The loop over x has no step of its own: the inner loop moves it on, at least one
                // pixel a run, and cuts the run at the row end.
                const int n = len(rng), v = level(rng);
                for (int k = 0; k < n && x < w; ++k, ++x) setPixel(img, x, y, (uint32_t)v);
            }
        std::vector<double> run(256, 0);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < w; ++x) run[getPixel(img, x, y)] += 1;
        for (int i = 1; i < 256; ++i) run[(size_t)i] += run[(size_t)i - 1];
        PxmCurve* t = identity();
        PxmCurve* e = pxmCurveCreate(256);
        PxmHistRange r{100, 0, 200, 201};
        ASSERT_EQ(pxmEnhanceEqualize(&s, buf(img), fw(img), fh(img), (int32_t)img->bytesPerLine, t,
                                     &r, 1, 1, 0, e),
                  PXM_OK);
        // run[255] is the number of pixels. At width 5 there are 45, so a level with 9 pixels at
        // or below it maps to 9 * 255 / 45 = 51.
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(pxmCurveData(e)[i], (int32_t)(run[(size_t)i] * (255 / run[255]) + 0.5))
                << "w " << w << " level " << i;
        pxmCurveFree(t);
        pxmCurveFree(e);
        destroy({img});
    }
}

TEST_F(EnhanceCore, SelectTiles) {
    // Four tiles: two flat, one peaked, one empty.
    std::vector<PxmCurve*> tiles;
    // The code below relies on new curves being zero: the fourth tile is never written and global
    // is summed up from its first values.
    for (int i = 0; i < 4; ++i) tiles.push_back(pxmCurveCreate(256));
    PxmCurve* global = pxmCurveCreate(256);
    for (int b = 0; b < 256; ++b) {
        pxmCurveData(tiles[0])[b] = 10;
        pxmCurveData(tiles[1])[b] = 10;
    }
    // Bin 7 holds 2560, the same total as 256 bins of 10, so the tiles differ in shape and not in
    // weight.
    pxmCurveData(tiles[2])[7] = 2560;
    for (int t = 0; t < 3; ++t)
        for (int b = 0; b < 256; ++b) pxmCurveData(global)[b] += pxmCurveData(tiles[t])[b];
    PxmEnhanceTile rec[4] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}};
    double f = 0;
    const double whole = pxmEnhancePeakedness(global);
    // The mean bin is 7680 / 256 = 30, with 255 bins at 20 and bin 7 at 2580. The variance is (255
    // * 100 + 2550 * 2550) / 256 = 25500, and scaling by the total gives about 453.3.
    EXPECT_NEAR(whole, 25500.0 * 1048576 / (7680.0 * 7680), 1e-9);
    // With -1 as the first argument, f comes back as the peakedness of the whole. By the same
    // formula the peaked tile scores 4080, far above twice 453.3, and is dropped; the flat ones
    // score 0 and stay.
    ASSERT_EQ(pxmEnhanceSelectTiles(-1, 2.0, 2, 2, global, tiles.data(), rec, 2, &f), PXM_OK);
    EXPECT_EQ(f, whole);
    EXPECT_EQ(rec[0].flag, 1);
    EXPECT_EQ(rec[1].flag, 1);
    EXPECT_EQ(rec[2].flag, 0);
    EXPECT_EQ(rec[3].flag, 0);
    // An empty tile has no total to divide by, so it is marked with -1 instead of a score.
    EXPECT_EQ(rec[3].peak, -1);
    EXPECT_EQ(rec[0].peak, 0);
    // Two tiles left, at least two needed: the global histogram is their sum.
    EXPECT_EQ(pxmCurveData(global)[7], 20);
    for (PxmCurve* t : tiles) pxmCurveFree(t);
    pxmCurveFree(global);
}

}  // namespace
