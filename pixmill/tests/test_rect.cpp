// Rectangles: construction, transforms, clipping, chains.
#include <gtest/gtest.h>
#include <pixmill/rect.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "pxmfixture.h"
#include "pxmtest.h"

namespace {

// Supplies the ctx that the tests pass to the library; it comes from the base fixture.
class Rects : public pxmtest::ContextTest {
  protected:
};

TEST_F(Rects, CreateAndDestroy) {
    PxmRect* r = nullptr;
    ASSERT_EQ(pxmCreateRect(ctx, 1, 2, 3, 4, &r), PXM_OK);
    EXPECT_EQ(r->next, nullptr);
    EXPECT_EQ(r->user[0], 0u);
    // The output pointer has to be null on entry. The refused call must leave r alone, since the
    // rectangle it holds is destroyed further down.
    EXPECT_EQ(pxmCreateRect(ctx, 1, 2, 3, 4, &r), PXM_ERR_OUTPUT_SET);
    PxmRect* other = nullptr;
    EXPECT_EQ(pxmCreateRect(ctx, 0, 0, -1, 4, &other), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmCreateRect(ctx, 0, 0, 1, 1, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmCreateRect(nullptr, 0, 0, 1, 1, &other), PXM_ERR_NO_MEMORY);
    EXPECT_EQ(pxmDestroyRect(nullptr, &r), PXM_OK);  // nothing freed without a context
    EXPECT_NE(r, nullptr);
    EXPECT_EQ(pxmDestroyRect(ctx, &r), PXM_OK);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(pxmDestroyRect(ctx, nullptr), PXM_ERR_NULL_POINTER);

    // A chain of three, freed from its head.
    PxmRect* head = nullptr;
    PxmRect** tail = &head;
    // tail points at the link to fill next, first head and then the next field of the newest
    // rectangle. A new rectangle has a null next, so it can serve as an output right away.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pxmCreateRect(ctx, i, i, 1, 1, tail), PXM_OK);
        tail = &(*tail)->next;
    }
    EXPECT_EQ(pxmDestroyRectList(ctx, &head), PXM_OK);
    EXPECT_EQ(head, nullptr);
    // An empty chain is accepted, so destroying the list twice does no harm.
    EXPECT_EQ(pxmDestroyRectList(ctx, &head), PXM_OK);
}

// The offset is added before scaling and applies only to the position: x 10 with offset -2 and
// scale 2 gives 16, while width 4 gives 8. A size never drops below 1, as the zero scales show,
// and negative zero counts as zero, not as a negative scale.
TEST_F(Rects, TransformRoundsHalfAwayFromZero) {
    struct Case {
        int x, y, w, h, dx, dy;
        float sx, sy;
        int ex, ey, ew, eh;
    } cases[] = {
        {3, 5, 3, 1, 0, 0, 0.5f, 0.5f, 2, 3, 2, 1},
        {-3, 0, 1, 1, 0, 0, 0.5f, 1.0f, -2, 0, 1, 1},
        {10, 10, 4, 4, -2, 3, 2.0f, 0.25f, 16, 3, 8, 1},
        {7, 7, 5, 5, 0, 0, -0.0f, 0.0f, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        PxmRect r{};
        r.x = c.x, r.y = c.y, r.width = c.w, r.height = c.h;
        ASSERT_EQ(pxmTransformRect(ctx, c.dx, c.dy, c.sx, c.sy, &r), PXM_OK);
        EXPECT_EQ(r.x, c.ex);
        EXPECT_EQ(r.y, c.ey);
        EXPECT_EQ(r.width, c.ew);
        EXPECT_EQ(r.height, c.eh);
    }
    PxmRect r{};
    EXPECT_EQ(pxmTransformRect(ctx, 0, 0, -0.5f, 1.0f, &r), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmTransformRectList(ctx, 0, 0, 1.0f, -1.0f, &r), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmTransformRectList(ctx, 0, 0, 1.0f, 1.0f, nullptr), PXM_ERR_NULL_POINTER);
    PxmRect a{}, b{};
    a.next = &b;
    b.x = 4;
    ASSERT_EQ(pxmTransformRectList(ctx, 1, 0, 0.5f, 1.0f, &a), PXM_OK);
    EXPECT_EQ(b.x, 3);  // 2.5 -> 3
}

// Scales that are not numbers, and results beyond 32 bits, are refused and
// change nothing (converting them would be undefined).
TEST_F(Rects, TransformRefusesWhatDoesNotFit) {
    // The excess of 200 below INT32_MIN matters, because floats just beyond -2^31 are 256 apart.
    // An excess of 1 would round back to INT32_MIN, but 200 rounds to 256 and stays out of range.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int x, dx;
        float sx, sy;
    } cases[] = {
        {0, 0, nan, 1.0f},        {0, 0, 1.0f, -nan},         {0, 0, inf, 1.0f},
        {0, 0, 1.0f, inf},        {INT32_MAX, 1, 1.0f, 1.0f}, {INT32_MIN, -200, 1.0f, 1.0f},
        {1 << 30, 0, 4.0f, 1.0f}, {5, 0, 1e38f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "+" << c.dx << " x" << c.sx << " y" << c.sy);
        PxmRect r{};
        r.x = c.x, r.y = 2, r.width = 3, r.height = 4;
        const PxmRect before = r;
        EXPECT_EQ(pxmTransformRect(ctx, c.dx, 0, c.sx, c.sy, &r), PXM_ERR_BAD_ARG);
        // Compares the whole structure, so a width or height stored before the refusal would also
        // be noticed.
        EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    }
    // The largest moves that fit are taken.
    PxmRect r{};
    // The exact sum is 2147483546. Floats of this size are 128 apart, and 2147483520 is the
    // nearest.
    r.x = INT32_MAX - 1;
    ASSERT_EQ(pxmTransformRect(ctx, -100, 0, 1.0f, 1.0f, &r), PXM_OK);
    EXPECT_EQ(r.x, 2147483520);  // INT32_MAX - 101 in single precision
}

// A rectangle wholly outside keeps a position within the image and loses its size: x 120 becomes
// 99 with width 0, and x -20 with width 10 becomes 0 with width 0. An empty rectangle is valid
// input, but an image of zero width is not.
TEST_F(Rects, Clip) {
    struct Case {
        int x, y, w, h;
        int ex, ey, ew, eh;
    } cases[] = {
        {-5, -5, 10, 10, 0, 0, 5, 5},   {120, 0, 10, 10, 99, 0, 0, 0},
        {95, 95, 10, 10, 95, 95, 5, 5}, {0, 0, 100, 100, 0, 0, 100, 100},
        {-20, 10, 10, 5, 0, 10, 0, 0},  {10, 10, 0, 0, 10, 10, 0, 0},
    };
    for (const Case& c : cases) {
        PxmRect in{};
        in.x = c.x, in.y = c.y, in.width = c.w, in.height = c.h;
        PxmRect* out = nullptr;
        ASSERT_EQ(pxmClipRect(ctx, &in, 100, 100, &out), PXM_OK);
        EXPECT_EQ(out->x, c.ex);
        EXPECT_EQ(out->y, c.ey);
        EXPECT_EQ(out->width, c.ew);
        EXPECT_EQ(out->height, c.eh);
        // Each clip returns a new rectangle that the caller has to free.
        pxmDestroyRect(ctx, &out);
    }
    PxmRect in{};
    PxmRect* out = nullptr;
    EXPECT_EQ(pxmClipRect(ctx, &in, 0, 10, &out), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmClipRect(ctx, nullptr, 10, 10, &out), PXM_ERR_NULL_POINTER);
}

TEST_F(Rects, InsideImage) {
    pixr* img = nullptr;
    ASSERT_EQ(pxmCreateImage(ctx, 30, 20, 1, 0, 0, 32, &img), PXM_OK);
    PxmRect r{};
    r.width = 30, r.height = 20;
    // Starts as neither 0 nor 1, so a call that never stores its answer is caught.
    uint8_t inside = 9;
    ASSERT_EQ(pxmIsRectInImage(ctx, img, &r, &inside), PXM_OK);
    EXPECT_EQ(inside, 1);
    // Columns 1-30 now reach one past the last column, 29, whereas the full 30 by 20 rectangle
    // still counted as inside.
    r.x = 1;
    ASSERT_EQ(pxmIsRectInImage(ctx, img, &r, &inside), PXM_OK);
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(pxmIsRectInImage(ctx, nullptr, &r, &inside), PXM_ERR_NULL_IMAGE);
    PxmRect* clipped = nullptr;
    ASSERT_EQ(pxmClipRectToImage(ctx, img, &r, &clipped), PXM_OK);
    // Of the 30 columns starting at 1, those up to 29 remain.
    EXPECT_EQ(clipped->width, 29);
    pxmDestroyRect(ctx, &clipped);
    pxmDestroyImage(ctx, &img);
}

}  // namespace
