// Halftone and picture regions: the detector on bilevel pages, line pieces
// between crossings, the solidity test, and the grey entries on the
// standard text page with a halftone patch.
#include <pixmill/ccs.h>
#include <pixmill/fthresh.h>
#include <pixmill/halftone.h>
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis_pages.h"
#include "heapfail.h"
#include "imagetest.h"

namespace {

using pxmtest::getPixel;
using pxmtest::Patch;
using pxmtest::setPixel;

// Writes v into w x h pixels from (x0, y0) and checks no image limits, so callers keep the
// rectangle inside. A width or height of 0 draws nothing, which the solidity test relies on when a
// case needs no extra side rows.
void fillRect(pixr* img, int x0, int y0, int w, int h, uint32_t v = 1) {
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) setPixel(img, x, y, v);
}

// Bilevel halftone dots: period 4, radius 1.6 (dense at a coarse scale).
void dots(pixr* img, const Patch& p) {
    // Positions are taken relative to the patch corner, so the pattern starts with a whole cell
    // wherever the patch lies.
    for (int y = p.y; y < p.y + p.height; ++y)
        for (int x = p.x; x < p.x + p.width; ++x) {
            const double dx = (x - p.x) % 4 - 1.5, dy = (y - p.y) % 4 - 1.5;
            // Both offsets are one of -1.5, -0.5, 0.5 and 1.5. A cell corner gives 2.25 + 2.25 =
            // 4.5 and stays clear, an edge pixel gives 2.25 + 0.25 = 2.5 and is set, so 12 of the
            // 16 pixels of a cell are black.
            if (dx * dx + dy * dy <= 2.6) setPixel(img, x, y, 1);
        }
}

// Text-like rows of small letters: 3-pixel strokes, lines 12 apart.
void textRows(pixr* img, int x0, int y0, int w, int h) {
    // The loops test the far edge of the next letter, so one that would cross the end of the block
    // is left out, not clipped.
    for (int y = y0; y + 8 <= y0 + h; y += 12)
        for (int x = x0; x + 6 <= x0 + w; x += 7) {
            // A letter is an L: a stem 8 high and a foot 5 wide that share the corner pixel. That
            // is 12 pixels in a 7 x 12 cell, one in seven, sparse beside the three in four of the
            // dots.
            fillRect(img, x, y, 1, 8);
            fillRect(img, x, y + 7, 5, 1);
        }
}

// Intersection over union: 1 for equal boxes, 0 for separate ones. It punishes a box that is too
// large as well as one that is too small: 202 x 162 round a 200 x 160 patch gives 32000 / 32724,
// about 0.98. At least one box must have an area, or the division is 0 / 0.
double overlap(const PxmRect& r, const Patch& p) {
    // Clamped at 0, since boxes apart in both directions would otherwise give two negative lengths
    // and a positive product.
    const int ix = std::max(0, std::min(r.x + r.width, p.x + p.width) - std::max(r.x, p.x));
    const int iy = std::max(0, std::min(r.y + r.height, p.y + p.height) - std::max(r.y, p.y));
    const double inter = (double)ix * iy;
    return inter / ((double)r.width * r.height + (double)p.width * p.height - inter);
}

// A null list counts as 0, which is how the tests see that nothing was found.
int countRects(const PxmRect* r) {
    int n = 0;
    for (; r; r = r->next) ++n;
    return n;
}

class Halftone : public pxmtest::ImageTest {};

TEST_F(Halftone, FindsADotPatchAtEveryReduction) {
    // The patch is 50 x 40 whole dot cells. The text block starts at x = 320, clear of the patch's
    // right edge at 296, so a single rectangle is expected.
    const Patch patch{96, 80, 200, 160};
    for (int r : {1, 2, 4}) {
        SCOPED_TRACE(r);
        pixr* page = make(403, 357, 1);
        dots(page, patch);
        textRows(page, 320, 20, 70, 300);
        PxmRect* rects = nullptr;
        pixr* mask = nullptr;
        // The last two limits shrink with the reduction by integer division: 20 and 10 at r = 1,
        // 10 and 5 at r = 2, 5 and 2 at r = 4.
        ASSERT_EQ(pxmFindHalftoneRegions(ctx, page, r, 2, 1, 20 / r, 10 / r, &rects, &mask),
                  PXM_OK);
        // Must stop the test on failure, because the next line dereferences the first rectangle.
        ASSERT_EQ(countRects(rects), 1);
        EXPECT_GE(overlap(*rects, patch), 0.9);
        ASSERT_NE(mask, nullptr);
        // 4r floor(W / 4r) x 4r floor(H / 4r).
        EXPECT_EQ(mask->width, 4 * r * (403 / (4 * r)));
        // The page sides are no multiples of 4r, so the rounding down shows: the height 357 gives
        // 356 at r = 1 and 352 at r = 2 and r = 4, while the width 403 gives 400 each time.
        EXPECT_EQ(mask->height, 4 * r * (357 / (4 * r)));
        // The middle of the patch. This pixel is the corner of a dot cell and clear on the page,
        // so finding it set shows that the mask covers the area and does not just copy the dots.
        EXPECT_EQ(getPixel(mask, 196, 160), 1u);
        // A point inside the text block, which must stay out of the mask.
        EXPECT_EQ(getPixel(mask, 350, 100), 0u);
        pxmDestroyRectList(ctx, &rects);
        destroy({page, mask});
    }
}

TEST_F(Halftone, NothingDenseGivesNullOutputs) {
    pixr* page = make(300, 300, 1);
    textRows(page, 10, 10, 280, 280);
    // A non-null start value: reading null afterwards proves that the call wrote the output. The
    // call must not free or follow the old pointer, which is a local here.
    PxmRect dummy{};
    PxmRect* rects = &dummy;
    pixr* mask = nullptr;
    EXPECT_EQ(pxmFindHalftoneRegions(ctx, page, 2, 3, 1, 20, 10, &rects, &mask), PXM_OK);
    EXPECT_EQ(rects, nullptr);
    EXPECT_EQ(mask, nullptr);
    // Pages smaller than the coarse seed's scale.
    for (int size : {1, 3, 15}) {
        pixr* tiny = make(size, size, 1);
        // The page is solid black, so the empty result comes from its size: at r = 4 the mask side
        // would be 16 * floor(15 / 16) = 0.
        fillRect(tiny, 0, 0, size, size);
        rects = &dummy;
        EXPECT_EQ(pxmFindHalftoneRegions(ctx, tiny, 4, 2, 1, 1, 1, &rects, &mask), PXM_OK);
        EXPECT_EQ(rects, nullptr);
        EXPECT_EQ(mask, nullptr);
        destroy({tiny});
    }
    destroy({page});
}

// One-pixel rules on every other row, joined by a one-pixel bar: dense, but
// only thin lines; lineSize 0 keeps them.
TEST_F(Halftone, ThinLineRemovalDropsRulesUnlessLineSizeIsZero) {
    // The rules lie on rows 40 to 198, 80 of them, so about half of the 160 x 160 block is set.
    // The bar in column 40 connects them into one component.
    pixr* page = make(256, 256, 1);
    for (int y = 40; y < 200; y += 2) fillRect(page, 40, y, 160, 1);
    fillRect(page, 40, 40, 1, 160);
    struct Case {
        int lineSize;
        int found;
    } cases[] = {{0, 1}, {1, 0}};
    for (const Case& c : cases) {
        PxmRect* rects = nullptr;
        pixr* mask = nullptr;
        EXPECT_EQ(pxmFindHalftoneRegions(ctx, page, 1, c.lineSize, 1, 20, 10, &rects, &mask),
                  PXM_OK);
        EXPECT_EQ(countRects(rects), c.found) << c.lineSize;
        // Mask and rectangles go together: both are given or both are null.
        EXPECT_EQ(mask != nullptr, c.found == 1);
        pxmDestroyRectList(ctx, &rects);
        destroy({mask});
    }
    destroy({page});
}

TEST_F(Halftone, RefusesBadInputBeforeMakingAnything) {
    pixr* page = make(64, 64, 1);
    pixr* grey = make(64, 64, 8);
    PxmRect dummy{};
    PxmRect* rects = &dummy;
    pixr* mask = nullptr;
    // Taken after the two pages are made, so an equal count after the refused call means it left
    // no block behind.
    const long live = stats.liveBlocks;
    EXPECT_EQ(pxmFindHalftoneRegions(ctx, page, 3, 2, 1, 5, 5, &rects, &mask), PXM_ERR_MODE);
    // The output is cleared even when the call is refused.
    EXPECT_EQ(rects, nullptr);
    EXPECT_EQ(stats.liveBlocks, live);
    EXPECT_EQ(pxmFindHalftoneRegions(ctx, grey, 1, 2, 1, 5, 5, &rects, &mask),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    page->attribute = 3;
    EXPECT_EQ(pxmFindHalftoneRegions(ctx, page, 1, 2, 1, 5, 5, &rects, &mask),
              PXM_ERR_SOURCE_ATTRIBUTE);
    // Restored so that the next refusal comes from the negative line size and not from the
    // attribute.
    page->attribute = 0;
    EXPECT_EQ(pxmFindHalftoneRegions(ctx, page, 1, -1, 1, 5, 5, &rects, &mask), PXM_ERR_BAD_ARG);
    EXPECT_EQ(mask, nullptr);
    destroy({page, grey});
}

// Each of the eleven polls may stop the detector; its answer comes back,
// the rectangles are cleared and nothing is left.
TEST_F(Halftone, StopsAtEveryPoll) {
    // One undisturbed run counts the polls, then the run is repeated with a stop at each of them
    // in turn. A change to the number of polls in the detector has to be matched by the 11 below.
    pixr* page = make(256, 256, 1);
    dots(page, {40, 40, 160, 160});
    pxmtest::progressGoOn();
    PxmRect* rects = nullptr;
    pixr* mask = nullptr;
    ASSERT_EQ(pxmFindHalftoneRegions(ctx, page, 1, 2, 1, 20, 10, &rects, &mask), PXM_OK);
    const long polls = pxmtest::progressPolls();
    EXPECT_EQ(polls, 11);
    pxmDestroyRectList(ctx, &rects);
    destroy({mask});
    for (long n = 0; n < polls; ++n) {
        pxmtest::progressStopAfter(n);
        PxmRect dummy{};
        rects = &dummy;
        mask = nullptr;
        EXPECT_EQ(pxmFindHalftoneRegions(ctx, page, 1, 2, 1, 20, 10, &rects, &mask), 1) << n;
        EXPECT_EQ(rects, nullptr);
        EXPECT_EQ(mask, nullptr);
    }
    // The stop setting outlives this test, so it is lifted here or later tests would be stopped
    // too.
    pxmtest::progressGoOn();
    destroy({page});
}

TEST_F(Halftone, AllocationFailuresLeaveNothing) {
    pixr* page = make(200, 160, 1);
    dots(page, {40, 40, 120, 80});
    PxmRect* rects = nullptr;
    pixr* mask = nullptr;
    // The same call is swept twice, once failing the allocations counted in stats and once those
    // of the C heap. The undo step returns both outputs to null for the next run.
    auto run = [&] { return pxmFindHalftoneRegions(ctx, page, 2, 2, 1, 10, 5, &rects, &mask); };
    auto undo = [&] {
        pxmDestroyRectList(ctx, &rects);
        pxmDestroyImage(ctx, &mask);
    };
    EXPECT_EQ(pxmtest::injectFailures(stats, run, undo), "");
    EXPECT_EQ(pxmtest::injectHeapFailures(run, undo), "");
    destroy({page});
}

class BoundedSegments : public pxmtest::ImageTest {};

TEST_F(BoundedSegments, KeepsLinePiecesBetweenCrossings) {
    // Crossings lie at x = 5 and 20 on rows 5 and 15. The rules end at x = 34 and 29, short of the
    // line at x = 38, and the line at x = 30 stops at row 3, above both rules.
    pixr* A = make(40, 20, 1);
    pixr* B = make(40, 20, 1);
    fillRect(A, 0, 5, 35, 1);  // a rule crossing two verticals
    fillRect(A, 0, 15, 30, 1);
    fillRect(B, 5, 0, 1, 20);
    fillRect(B, 20, 0, 1, 18);
    fillRect(B, 30, 0, 1, 4);   // misses both rules
    fillRect(B, 38, 0, 1, 20);  // crosses neither
    pixr* expected = make(40, 20, 1);
    // Pieces include the crossing pixels at both ends: 20 - 5 + 1 = 16 wide, and 15 - 5 + 1 = 11
    // high for the columns. The ends that stick out past the outer crossings are dropped.
    fillRect(expected, 5, 5, 16, 1);  // rows 5 and 15 between x = 5 and 20
    fillRect(expected, 5, 15, 16, 1);
    fillRect(expected, 5, 5, 1, 11);  // columns 5 and 20 between rows 5 and 15
    fillRect(expected, 20, 5, 1, 11);
    pixr* out = nullptr;
    ASSERT_EQ(pxmFindBoundedSegments(ctx, A, B, &out), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(out, expected));
    // Written over the first input.
    pixr* inPlace = A;
    // The output already holds an image, which is reused: the pointer must stay the same while the
    // pixels of A are replaced. From here on A is the result and no longer the two rules.
    ASSERT_EQ(pxmFindBoundedSegments(ctx, A, B, &inPlace), PXM_OK);
    EXPECT_EQ(inPlace, A);
    EXPECT_TRUE(pxmtest::sameImage(A, expected));
    pixr* small = make(39, 20, 1);
    pixr* none = nullptr;
    EXPECT_EQ(pxmFindBoundedSegments(ctx, A, small, &none), PXM_ERR_SIZE_DIFFERS);
    EXPECT_EQ(none, nullptr);
    destroy({A, B, expected, out, small});
}

class RegionSolid : public pxmtest::ImageTest {};

// A 100 x 100 region with full top and bottom bands and left and right
// bands covering `sideRows` rows each: (200 + 2 sideRows) / 400 covered.
TEST_F(RegionSolid, StrictlyMoreThanThePercentIsSolid) {
    struct Case {
        int sideRows, percent, solid;
    } cases[] = {
        {70, 85, 0},   // exactly 85 %
        {72, 85, 1},   // 86 %
        {100, 99, 1},  // a filled box
        {20, 60, 0},   // the top and bottom bands: 60 %
    };
    for (const Case& c : cases) {
        pixr* mask = make(140, 120, 1);
        fillRect(mask, 20, 10, 100, 10);
        fillRect(mask, 20, 100, 100, 10);
        // The top and bottom bands already set 20 rows of each side band, 10 at either end. A case
        // with 70 side rows therefore adds 50, and the one with 20 adds none. With 100 rows the
        // middle 80 x 80 pixels are still clear, so the answer depends on the bands alone.
        const int extra = c.sideRows - 20;
        fillRect(mask, 20, 20, 10, extra);
        fillRect(mask, 110, 20, 10, extra);
        PxmRect r{};
        r.x = 20;
        r.y = 10;
        r.width = 100;
        r.height = 100;
        // Neither valid answer, so a flag that was never written fails the comparison.
        int32_t flag = -1;
        EXPECT_EQ(pxmIsRegionSolid(ctx, mask, &r, c.percent, &flag), PXM_OK);
        EXPECT_EQ(flag, c.solid) << c.sideRows << " rows, " << c.percent << " %";
        destroy({mask});
    }
}

// Below 10 pixels wide the side bands are one column and the element one
// pixel: alternate rows of the sides count as half.
TEST_F(RegionSolid, NarrowRegionsUseOnePixelBands) {
    pixr* mask = make(5, 40, 1);
    fillRect(mask, 0, 0, 5, 4);
    fillRect(mask, 0, 36, 5, 4);
    // Rows 4, 6, ... 34 make 16 set rows per side. An element that closed these gaps would count
    // 40 on each side, 90 / 90 in all, and both limits below would be passed.
    for (int y = 4; y < 36; y += 2) {
        setPixel(mask, 0, y, 1);
        setPixel(mask, 4, y, 1);
    }
    // top 5, bottom 5, sides 4 + 16 + 4 = 24 each: 58 / 90 = 64 %.
    for (auto [percent, solid] : {std::pair{63, 1}, std::pair{64, 0}}) {
        int32_t flag = -1;
        // The null rectangle stands for the whole mask. 58 / 90 is 64.4 %, yet a limit of 64 is
        // not exceeded, which fits a share cut to whole percent before the comparison.
        EXPECT_EQ(pxmIsRegionSolid(ctx, mask, nullptr, percent, &flag), PXM_OK);
        EXPECT_EQ(flag, solid) << percent;
    }
    destroy({mask});
}

TEST_F(RegionSolid, RefusesBandsOutsideAndBadDivisors) {
    pixr* mask = make(20, 20, 1);
    PxmRect r{};
    r.x = 10;
    r.y = 0;
    // 10 + 11 = 21 reaches one column past the 20-pixel mask.
    r.width = 11;
    r.height = 5;
    int32_t flag = 0;
    EXPECT_EQ(pxmIsRegionSolid(ctx, mask, &r, 85, &flag), PXM_ERR_RECT_OUTSIDE);
    PxmStrel* el = nullptr;
    ASSERT_EQ(pxmCreateRectStrel(ctx, 3, 1, 1, 0, &el), PXM_OK);
    int32_t v = 0;
    // A divisor of 0 is refused before it can be used. The call after it has a good divisor but a
    // band from 16 to 21, one column too far.
    EXPECT_EQ(pxmMeasureBandCoverage(ctx, mask, 0, 0, 5, 5, 0, el, &v), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmMeasureBandCoverage(ctx, mask, 16, 0, 5, 5, 1, el, &v), PXM_ERR_RECT_OUTSIDE);
    // Five pixels in column 2 become columns 1 to 3 under the element, 3 x 5 = 15, all within the
    // 5 x 5 band. The divisor 1 leaves the count as it is.
    fillRect(mask, 2, 0, 1, 5);
    EXPECT_EQ(pxmMeasureBandCoverage(ctx, mask, 0, 0, 5, 5, 1, el, &v), PXM_OK);
    EXPECT_EQ(v, 15);  // one column dilated to three
    pxmDestroyStrel(ctx, &el);
    destroy({mask});
}

class PictureRegions : public pxmtest::ImageTest {};

// Fails the 1st, 2nd, ... allocation of run() in turn (heap: the C-heap
// ones) until it succeeds. Text-line marking answers a record it cannot
// make with PXM_ERR_CALLBACK_STOP, which the grey entries pass on.
template <typename Run, typename Undo>
std::string sweepFailures(pxmtest::AllocStats& stats, bool heap, Run run, Undo undo) {
    // The upper bound ends the sweep with a message if run() keeps failing even without an
    // injected failure.
    for (long n = 1; n < 100000; ++n) {
        const long live = stats.liveBlocks;
        PxmError err;
        if (heap) {
            pxmtest::HeapFailure failing(n);
            err = run();
        } else {
            // The failing call is given as an absolute number, so n is added to the calls made so
            // far. It is set back to 0 right after run(), or a later allocation could fail
            // instead.
            stats.failAt = stats.calls + n;
            err = run();
            stats.failAt = 0;
        }
        // The first success ends the sweep. undo() runs only here, so a failing run() has to leave
        // its outputs clear by itself.
        if (err == PXM_OK) {
            undo();
            return "";
        }
        if (err != PXM_ERR_NO_MEMORY && err != PXM_ERR_CALLBACK_STOP)
            return "allocation " + std::to_string(n) + ": got " + std::to_string(err);
        if (stats.liveBlocks != live) return "allocation " + std::to_string(n) + ": blocks left";
    }
    return "never succeeded";
}

// The standard page's text with a 600 x 400 halftone patch: the automatic
// thresholds, then one picture rectangle over the patch and one solid
// picture component.
TEST_F(PictureRegions, FindsThePatchOnTheTextPage) {
    const Patch patch{975, 1450, 600, 400};
    pixr* page = pxmtest::makeTextPage(ctx, 30, 230, patch);
    ASSERT_NE(page, nullptr);
    int32_t stroke = 0, run = 0, valid = 0, dense = 0;
    ASSERT_EQ(pxmAutoThreshold(ctx, page, nullptr, 0, &stroke, &run, &valid, &dense, nullptr),
              PXM_OK);
    // A limit from 30 to 229 parts the page's two levels, 30 and 230, when pixels at or below it
    // count as dark. Both limits are then passed on to the two finders.
    EXPECT_GE(stroke, 30);
    EXPECT_LT(stroke, 230);
    EXPECT_GE(run, 30);
    EXPECT_LT(run, 230);

    PxmRect* rects = nullptr;
    pixr* mask = nullptr;
    ASSERT_EQ(pxmFindPictureRects(ctx, page, stroke, run, 4, 6, 1, 90, 15, 2, &rects, &mask),
              PXM_OK);
    ASSERT_EQ(countRects(rects), 1);
    EXPECT_GE(overlap(*rects, patch), 0.9);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->width, page->width);
    EXPECT_EQ(mask->height, page->height);
    // A solid region is filled to its whole box.
    uint64_t inBox = 0;
    EXPECT_EQ(pxmCountSetPixelsInRect(ctx, mask, rects, &inBox), PXM_OK);
    // Equal to the box area, so the light gaps between the halftone dots are filled as well.
    EXPECT_EQ(inBox, (uint64_t)rects->width * rects->height);
    pxmDestroyRectList(ctx, &rects);

    PxmPictureComponent* comps = nullptr;
    int32_t count = 0;
    ASSERT_EQ(pxmFindPictureComponents(ctx, page, stroke, run, 4, 8, 1, 99, 15, 1, &comps, &count),
              PXM_OK);
    ASSERT_EQ(count, 1);
    // A component carries its position and its own image, not a rectangle; the box is put together
    // so that overlap() can judge it.
    PxmRect box{};
    box.x = comps[0].x;
    box.y = comps[0].y;
    box.width = comps[0].image->width;
    box.height = comps[0].image->height;
    EXPECT_GE(overlap(box, patch), 0.9);
    uint64_t set = 0;
    EXPECT_EQ(pxmCountSetPixels(ctx, comps[0].image, &set), PXM_OK);
    EXPECT_EQ(set, (uint64_t)box.width * box.height);  // solid: filled whole
    EXPECT_EQ(comps[0].image->xRes, page->xRes);
    // The components form one array that is freed with its count, and the pointer is cleared.
    EXPECT_EQ(pxmFreePictureComponents(ctx, &comps, count), PXM_OK);
    EXPECT_EQ(comps, nullptr);
    destroy({page, mask});
}

TEST_F(PictureRegions, BlankAndTextOnlyPagesFindNothing) {
    pixr* blank = make(600, 500, 8);
    fillRect(blank, 0, 0, 600, 500, 255);
    pixr* text = make(600, 500, 8);
    fillRect(text, 0, 0, 600, 500, 230);
    // The letters of textRows drawn by hand, because that helper writes the value 1 and this page
    // needs dark text of level 30 on 230.
    for (int y = 20; y + 8 <= 480; y += 12)
        for (int x = 20; x + 6 <= 580; x += 7) {
            fillRect(text, x, y, 1, 8, 30);
            fillRect(text, x, y + 7, 5, 1, 30);
        }
    for (pixr* page : {blank, text}) {
        // Starts at the page itself: the call must replace the pointer with null and leave the
        // page alone, since the loop goes on using it.
        pixr* mask = page;
        EXPECT_EQ(pxmBuildPictureMask(ctx, page, 128, 128, 4, 6, 1, 90, 15, 0, &mask), PXM_OK);
        EXPECT_EQ(mask, nullptr);
        PxmRect dummy{};
        PxmRect* rects = &dummy;
        mask = page;
        EXPECT_EQ(pxmFindPictureRects(ctx, page, 128, 128, 2, 3, 1, 45, 8, 2, &rects, &mask),
                  PXM_OK);
        EXPECT_EQ(rects, nullptr);
        EXPECT_EQ(mask, nullptr);
        PxmPictureComponent* comps = nullptr;
        int32_t count = -1;
        EXPECT_EQ(pxmFindPictureComponents(ctx, page, 128, 128, 1, 2, 1, 33, 5, 1, &comps, &count),
                  PXM_OK);
        EXPECT_EQ(comps, nullptr);
        EXPECT_EQ(count, 0);
    }
    destroy({blank, text});
}

// A 100 dpi page holding a frame of halftone dots round a white middle.
// Holes covering less than two thirds of the page are filled; larger ones
// stay open and the mask is cut by two one-pixel columns instead.
TEST_F(PictureRegions, LargeHolesStayOpenAndCutTheMask) {
    // With a frame of 200 the hole is 600 x 600, 36 % of the page, and is filled. With 70 it is
    // 860 x 860, about 74 %, more than two thirds, and stays open.
    struct Case {
        int frame;  // thickness of the dotted frame
        bool filled;
    } cases[] = {{200, true}, {70, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        pixr* page = nullptr;
        ASSERT_EQ(pxmCreateImage(ctx, 1000, 1000, 8, 100 << 16, 100 << 16, 32, &page), PXM_OK);
        fillRect(page, 0, 0, 1000, 1000, 230);
        const int f = c.frame;
        // The left and right sides run only between the top and bottom ones, so no dots are drawn
        // twice.
        for (const Patch& side :
             {Patch{0, 0, 1000, f}, Patch{0, 1000 - f, 1000, f}, Patch{0, f, f, 1000 - 2 * f},
              Patch{1000 - f, f, f, 1000 - 2 * f}})
            pxmtest::drawHalftone(page, side, 30, 230);
        pixr* mask = nullptr;
        ASSERT_EQ(pxmBuildPictureMask(ctx, page, 128, 128, 1, 2, 1, 33, 5, 0, &mask), PXM_OK);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(getPixel(mask, f / 2, 500), 1u);
        EXPECT_EQ(getPixel(mask, 500, 500), c.filled ? 1u : 0u);
        if (!c.filled) {
            // Two full-height columns, 1/64 of the hole's width inside its
            // box on either side.
            std::vector<int> cuts;
            // The search runs along a row in the middle of the top bar, where the mask is set
            // except at the cuts. With a hole 860 wide, 1/64 is about 13, so they lie near x = 83
            // and x = 916.
            for (int x = 0; x < 1000; ++x)
                if (getPixel(mask, x, f / 2) == 0) cuts.push_back(x);
            ASSERT_EQ(cuts.size(), 2u);
            EXPECT_LT(cuts[0], 500);
            EXPECT_GT(cuts[1], 500);
            // The cuts mirror each other about the page's middle, give or take rounding.
            EXPECT_LT(std::abs(cuts[0] + cuts[1] - 1000), 4);
            for (int x : cuts) {
                EXPECT_EQ(getPixel(mask, x, 1000 - f / 2), 0u) << x;
                // The next column is set again, so a cut is one pixel wide.
                EXPECT_EQ(getPixel(mask, x + 1, f / 2), 1u) << x;
            }
        }
        destroy({page, mask});
    }
}

TEST_F(PictureRegions, AllocationFailuresLeaveNothing) {
    pixr* page = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 400, 300, 8, 100 << 16, 100 << 16, 32, &page), PXM_OK);
    fillRect(page, 0, 0, 400, 300, 230);
    pxmtest::drawHalftone(page, {100, 80, 200, 150}, 30, 230);
    PxmPictureComponent* comps = nullptr;
    int32_t count = 0;
    // A plain run first: an empty result also returns PXM_OK, so the count of 1 shows that the
    // sweeps below pass through the whole path.
    ASSERT_EQ(pxmFindPictureComponents(ctx, page, 128, 128, 1, 2, 1, 33, 5, 1, &comps, &count),
              PXM_OK);
    ASSERT_EQ(count, 1);
    pxmFreePictureComponents(ctx, &comps, count);
    // The same page at 4 bits, limits in its levels.
    pixr* four = nullptr;
    ASSERT_EQ(pxmConvertGrey8To4(ctx, page, &four), PXM_OK);
    // The limit 128 of 256 levels becomes 8 of 16.
    ASSERT_EQ(pxmFindPictureComponents(ctx, four, 8, 8, 1, 2, 1, 33, 5, 1, &comps, &count), PXM_OK);
    EXPECT_EQ(count, 1);
    pxmFreePictureComponents(ctx, &comps, count);
    destroy({four});
    auto components = [&] {
        return pxmFindPictureComponents(ctx, page, 128, 128, 1, 2, 1, 33, 5, 1, &comps, &count);
    };
    auto freeComponents = [&] { pxmFreePictureComponents(ctx, &comps, count); };
    EXPECT_EQ(sweepFailures(stats, false, components, freeComponents), "");
    EXPECT_EQ(sweepFailures(stats, true, components, freeComponents), "");
    PxmRect* rects = nullptr;
    pixr* mask = nullptr;
    auto rectangles = [&] {
        return pxmFindPictureRects(ctx, page, 128, 128, 1, 2, 1, 33, 5, 2, &rects, &mask);
    };
    auto freeRects = [&] {
        pxmDestroyRectList(ctx, &rects);
        pxmDestroyImage(ctx, &mask);
    };
    EXPECT_EQ(sweepFailures(stats, false, rectangles, freeRects), "");
    destroy({page});
}

// Growth levels 1-4 widen the mask by lines of 3, 5, 7 and 9 pixels: its
// box grows by the level on every side.
TEST_F(PictureRegions, GrowthLevelsWidenTheMask) {
    pixr* page = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 400, 300, 8, 100 << 16, 100 << 16, 32, &page), PXM_OK);
    fillRect(page, 0, 0, 400, 300, 230);
    // The patch keeps at least 70 pixels from each page edge, so growth by up to 4 is not clipped.
    pxmtest::drawHalftone(page, {100, 80, 200, 150}, 30, 230);
    PxmRect box0{};
    for (int level = 0; level <= 4; ++level) {
        pixr* mask = nullptr;
        ASSERT_EQ(pxmBuildPictureMask(ctx, page, 128, 128, 1, 2, 1, 33, 5, level, &mask), PXM_OK);
        ASSERT_NE(mask, nullptr);
        PxmRect* rects = nullptr;
        ASSERT_EQ(pxmFindComponentRects(ctx, mask, 1, 1, &rects), PXM_OK);
        ASSERT_EQ(countRects(rects), 1) << level;
        // Level 0 is the unwidened box the other levels are compared with, so the loop has to
        // start there. At level 4 a 9-pixel line reaches 4 to each side: x drops by 4 and the
        // width grows by 8.
        if (level == 0) box0 = *rects;
        EXPECT_EQ(rects->x, box0.x - level);
        EXPECT_EQ(rects->y, box0.y - level);
        EXPECT_EQ(rects->width, box0.width + 2 * level);
        EXPECT_EQ(rects->height, box0.height + 2 * level);
        pxmDestroyRectList(ctx, &rects);
        destroy({mask});
    }
    destroy({page});
}

TEST_F(PictureRegions, RefusesBadSettings) {
    pixr* grey = make(200, 200, 8);
    pixr* mask = nullptr;
    // Growth levels run from 0 to 4; one step beyond either end is refused with the rectangle
    // error.
    EXPECT_EQ(pxmBuildPictureMask(ctx, grey, 100, 100, 1, 2, 1, 33, 5, 5, &mask),
              PXM_ERR_RECT_OUTSIDE);
    EXPECT_EQ(pxmBuildPictureMask(ctx, grey, 100, 100, 1, 2, 1, 33, 5, -1, &mask),
              PXM_ERR_RECT_OUTSIDE);
    EXPECT_EQ(pxmBuildPictureMask(ctx, grey, 100, 100, 3, 2, 1, 33, 5, 0, &mask), PXM_ERR_MODE);
    // A limit of 300 is above 255, the highest level of an 8-bit page.
    EXPECT_EQ(pxmBuildPictureMask(ctx, grey, 300, 100, 1, 2, 1, 33, 5, 0, &mask), PXM_ERR_BAD_ARG);
    EXPECT_EQ(mask, nullptr);
    destroy({grey});
}

}  // namespace
