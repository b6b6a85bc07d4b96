// Compositing through a mask at 4 and 8 bits, one and three planes, whole
// images and rectangles at offsets, against a per-pixel model.
#include <gtest/gtest.h>
#include <pixmill/appsutil.h>
#include <pixmill/props.h>

#include <vector>

#include "imagetest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Checks pxmCompositeThroughMask, which writes source pixels into a destination rectangle where a
// bilevel mask is set, against a plain per-pixel model. The main test draws random images, copies
// them, makes the call and compares the destination plane by plane with what expected works out
// from the copies. The copies have to come first, because the call changes the destination and,
// when the rectangle is the whole source, clears source pixels outside the mask. The other tests
// cover full and empty masks, refusals and failing allocations.
class Composite : public pxmtest::ImageTest {
  protected:
    static uint32_t convert(uint32_t v, int from, int to) {
        if (from == to) return v;
        // The tests use 4 and 8 bits here: 0xAB becomes 0xA on the way down, and 0xA becomes 17 *
        // 10 = 0xAA on the way up, so 15 reaches the full 255.
        return from == 8 ? v >> 4 : 17 * v;
    }
    // Outside the image a pixel reads as 0. For the mask that means nothing is written there; for
    // the source it means 0 is written under a set mask pixel, as in the case that reads columns
    // 30 to 45 of a source 40 wide.
    static uint32_t at(const pixr* p, int x, int y) {
        return x >= 0 && y >= 0 && x < p->width && y < p->height ? getPixel(p, x, y) : 0u;
    }
    // The destination after the call, plane by plane, from copies taken
    // before it.
    std::vector<uint32_t> expected(const pixr* src, const pixr* mask, const pixr* dst, int plane,
                                   int sx, int sy, int mx, int my, int dx, int dy, int w, int h) {
        const pixr* s = src->planeCount > 1 ? src->planes[plane] : src;
        const pixr* d = dst->planeCount > 1 ? dst->planes[plane] : dst;
        std::vector<uint32_t> out((size_t)d->width * d->height);
        for (int y = 0; y < d->height; ++y)
            for (int x = 0; x < d->width; ++x) {
                uint32_t v = getPixel(d, x, y);
                // Position inside the rectangle, shared by all three images: with dx 7, sx 3 and
                // mx 5, destination column 10 is i = 3 and takes source column 6 under mask column
                // 8.
                const int i = x - dx, j = y - dy;
                if (i >= 0 && j >= 0 && i < w && j < h && at(mask, mx + i, my + j))
                    v = convert(at(s, sx + i, sy + j), s->depth, d->depth);
                out[(size_t)y * d->width + x] = v;
            }
        return out;
    }
    ::testing::AssertionResult matches(const pixr* p, const std::vector<uint32_t>& want) {
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x)
                if (getPixel(p, x, y) != want[(size_t)y * p->width + x])
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y;
        if (!pxmtest::borderAndPaddingClear(p))
            return ::testing::AssertionFailure() << "border or padding not clear";
        return ::testing::AssertionSuccess();
    }
    // Uses EXPECT because ASSERT needs a function returning void; the failure is still reported.
    pixr* copy(const pixr* p) {
        pixr* c = nullptr;
        EXPECT_EQ(pxmDuplicateImage(ctx, p, &c), PXM_OK);
        return c;
    }
};

TEST_F(Composite, RectanglesDepthsAndPlanes) {
    struct Case {
        // After the offsets and the rectangle's w and h come the sizes of the source, the mask and
        // the destination.
        int sd, dd, planes, sx, sy, mx, my, dx, dy, w, h, sw, sh, mw, mh, dw, dh;
    } cases[] = {
        // Whole images at the origin: nothing copied.
        {8, 8, 1, 0, 0, 0, 0, 0, 0, 37, 5, 37, 5, 37, 5, 37, 5},
        {4, 4, 1, 0, 0, 0, 0, 0, 0, 37, 5, 37, 5, 37, 5, 37, 5},
        {8, 8, 3, 0, 0, 0, 0, 0, 0, 21, 4, 21, 4, 21, 4, 21, 4},
        // Rectangles at offsets, odd widths, parts outside the source.
        {8, 8, 1, 3, 1, 5, 2, 7, 3, 19, 4, 40, 8, 30, 9, 33, 9},
        {4, 4, 1, 1, 0, 0, 1, 3, 2, 21, 3, 25, 6, 30, 6, 29, 7},
        {4, 4, 3, 2, 2, 1, 1, 5, 0, 13, 4, 20, 6, 20, 6, 20, 6},
        {8, 8, 1, 30, 0, 0, 0, 0, 0, 16, 4, 40, 4, 16, 4, 20, 6},
        // Other depths: 8 -> 4 keeps the high nibble, 4 -> 8 gives 17 v.
        {8, 4, 1, 0, 0, 0, 0, 0, 0, 24, 3, 24, 3, 24, 3, 24, 3},
        {8, 4, 3, 1, 1, 0, 0, 2, 1, 11, 3, 15, 5, 11, 3, 15, 5},
        {4, 8, 1, 2, 0, 3, 0, 1, 1, 17, 3, 20, 4, 20, 4, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.sd << "->" << c.dd << " planes " << c.planes << " at " << c.dx << ","
                     << c.dy << " " << c.w << "x" << c.h);
        pixr* src = random(c.sw, c.sh, c.sd, 0.5, c.planes);
        pixr* mask = random(c.mw, c.mh, 1, 0.4);
        pixr* dst = random(c.dw, c.dh, c.dd, 0.5, c.planes);
        pixr* src0 = copy(src);
        pixr* mask0 = copy(mask);
        pixr* dst0 = copy(dst);
        ASSERT_EQ(pxmCompositeThroughMask(ctx, c.sx, c.sy, src, c.mx, c.my, mask, c.dx, c.dy, c.w,
                                          c.h, dst),
                  PXM_OK);
        for (int p = 0; p < c.planes; ++p)
            EXPECT_TRUE(matches(
                dst->planeCount > 1 ? dst->planes[p] : dst,
                expected(src0, mask0, dst0, p, c.sx, c.sy, c.mx, c.my, c.dx, c.dy, c.w, c.h)))
                << "plane " << p;
        EXPECT_TRUE(pxmtest::sameImage(mask, mask0));
        // A source worked on directly keeps only its pixels under the mask.
        const bool direct = c.sx == 0 && c.sy == 0 && c.sw == c.w && c.sh == c.h;
        for (int p = 0; p < c.planes; ++p) {
            const pixr* s = src->planeCount > 1 ? src->planes[p] : src;
            const pixr* s0 = src0->planeCount > 1 ? src0->planes[p] : src0;
            for (int y = 0; y < c.sh; ++y)
                for (int x = 0; x < c.sw; ++x) {
                    // With an offset or a smaller rectangle the source must come back unchanged;
                    // otherwise its pixels where the mask is clear have become 0.
                    const bool kept = !direct || at(mask0, c.mx + x, c.my + y);
                    ASSERT_EQ(getPixel(s, x, y), kept ? getPixel(s0, x, y) : 0u) << x << "," << y;
                }
        }
        destroy({src, mask, dst, src0, mask0, dst0});
    }
}

TEST_F(Composite, AllSetAndAllClearMasks) {
    pixr* src = random(20, 4, 8);
    pixr* dst = random(30, 6, 8);
    pixr* dst0 = copy(dst);
    // A new image has no pixel set, so it serves as the empty mask and, inverted below, as the
    // full one.
    pixr* clear = make(20, 4, 1);
    ASSERT_EQ(pxmCompositeThroughMask(ctx, 0, 0, src, 0, 0, clear, 5, 1, 20, 4, dst), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(dst, dst0));
    pixr* set = nullptr;
    ASSERT_EQ(pxmInvertImage(ctx, clear, &set), PXM_OK);
    // Taken after the first call, so it holds the source as the second call finds it.
    pixr* src0 = copy(src);
    ASSERT_EQ(pxmCompositeThroughMask(ctx, 0, 0, src, 0, 0, set, 5, 1, 20, 4, dst), PXM_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 30; ++x) {
            // A 20 by 4 rectangle at 5,1 covers columns 5 to 24 and rows 1 to 4, which leaves old
            // pixels on all four sides to check.
            const bool inside = x >= 5 && x < 25 && y >= 1 && y < 5;
            ASSERT_EQ(getPixel(dst, x, y),
                      inside ? getPixel(src0, x - 5, y - 1) : getPixel(dst0, x, y));
        }
    destroy({src, dst, dst0, clear, set, src0});
}

TEST_F(Composite, Refusals) {
    pixr* colour = random(10, 4, 8, 0.5, 3);
    pixr* grey = random(10, 4, 8);
    pixr* grey0 = copy(grey);
    pixr* mask = random(10, 4, 1);
    pixr* bilevel = make(10, 4, 1);
    EXPECT_EQ(pxmCompositeThroughMask(ctx, 0, 0, colour, 0, 0, mask, 0, 0, 10, 4, grey),
              PXM_ERR_PLANES_DIFFER);
    // The planes must be compared before anything is written.
    EXPECT_TRUE(pxmtest::sameImage(grey, grey0));
    EXPECT_EQ(pxmCompositeThroughMask(ctx, 0, 0, bilevel, 0, 0, mask, 0, 0, 10, 4, grey),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    // The 8-bit image stands in the mask's place here: source and destination fit, so the mask's
    // depth is what is refused.
    EXPECT_EQ(pxmCompositeThroughMask(ctx, 0, 0, grey0, 0, 0, grey0, 0, 0, 10, 4, grey),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmCompositeThroughMask(ctx, 0, 0, nullptr, 0, 0, mask, 0, 0, 10, 4, grey),
              PXM_ERR_NULL_POINTER);
    // An empty rectangle is an error and not a call that does nothing.
    EXPECT_EQ(pxmCompositeThroughMask(ctx, 0, 0, grey0, 0, 0, mask, 0, 0, 0, 4, grey),
              PXM_ERR_BAD_ARG);
    destroy({colour, grey, grey0, mask, bilevel});
}

// Every allocation failing in turn: 1 back, nothing left, the mask and a
// destination read through a copy unchanged.
TEST_F(Composite, AllocationFailuresLeaveMaskAndDestination) {
    pixr* src = random(30, 6, 8);
    pixr* mask = random(30, 6, 1);
    // A 4-bit destination under an 8-bit source, with offsets in all three images, makes the call
    // convert as well as cut.
    pixr* dst = random(24, 5, 4);
    pixr* mask0 = copy(mask);
    pixr* dst0 = copy(dst);
    // Keeps the first fault only. The lambda has to return the call's result to the injector, so
    // faults are noted here and checked at the end.
    std::string fault;
    auto run = [&] {
        PxmError err = pxmCompositeThroughMask(ctx, 2, 1, src, 1, 1, mask, 3, 1, 20, 4, dst);
        if (fault.empty() && !pxmtest::sameImage(mask, mask0)) fault = "mask changed";
        // The destination is compared only after a failure, since a call that succeeds is meant to
        // change it.
        if (err != PXM_OK && fault.empty() && !pxmtest::sameImage(dst, dst0))
            fault = "destination changed";
        return err;
    };
    // The undo step is empty because the call hands back no new object to free.
    EXPECT_EQ(pxmtest::injectFailures(stats, run, [] {}), "");
    EXPECT_EQ(fault, "");
    destroy({src, mask, dst, mask0, dst0});
}

}  // namespace
