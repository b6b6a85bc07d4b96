// Quarter and half turns of images and the cut: where every pixel goes at
// every depth, sizes and resolutions, outputs, in place, and the cut
// against the crop.
#include <pixmill/cut.h>
#include <pixmill/props.h>
#include <pixmill/rotatop.h>

#include "imagetest.h"
#include "pxm_internal.h"

namespace {

using pxmtest::getPixel;

class TurnImage : public pxmtest::ImageTest {
  protected:
    // Whether out holds src turned: out(mx(x, y), my(x, y)) = src(x, y).
    template <typename Map>
    bool turned(const pixr* src, const pixr* out, Map map) {
        // Walks the source and not the output, so pixels of a larger output that no source pixel
        // maps to are not looked at.
        for (int y = 0; y < src->height; ++y)
            for (int x = 0; x < src->width; ++x) {
                // The map returns the output column first and then the row, as a pair.
                auto [ox, oy] = map(x, y);
                if (getPixel(out, ox, oy) != getPixel(src, x, y)) return false;
            }
        return true;
    }
};

TEST_F(TurnImage, QuarterTurnsMovePixelsAndSwapSizesAndResolutions) {
    for (int d : {1, 2, 4, 8})
        for (int planes : {1, 3}) {
            // Three planes are tried at 8 bits only, which leaves five combinations of depth and
            // planes.
            if (planes == 3 && d != 8) continue;
            SCOPED_TRACE(::testing::Message() << "depth " << d << " planes " << planes);
            // Neither size is a multiple of 32, so source and turned rows both end in a partial
            // word at depth 1. They differ, so a missing swap shows.
            const int W = 45, H = 71;
            pixr* img = random(W, H, d, 0.5, planes);
            // Unequal resolutions make the exchange of x and y visible in the outputs.
            pxmSetResolution(ctx, img, 200 << 16, 300 << 16);
            pixr* cw = nullptr;
            pixr* ccw = nullptr;
            // The output pointer is null, so the call makes a new image; a pointer to an existing
            // image would have it written into instead.
            ASSERT_EQ(pxmRotate90Copy(ctx, img, &cw), PXM_OK);
            ASSERT_EQ(pxmRotate270Copy(ctx, img, &ccw), PXM_OK);
            for (pixr* o : {cw, ccw}) {
                EXPECT_EQ(o->planeCount, planes);
                uint32_t xr = 0, yr = 0;
                pxmGetResolution(ctx, o, &xr, &yr);
                EXPECT_EQ(xr, 300u << 16);
                EXPECT_EQ(yr, 200u << 16);
                int32_t w = 0, h = 0;
                pxmGetWidth(ctx, o, &w);
                pxmGetHeight(ctx, o, &h);
                EXPECT_EQ(w, H);
                EXPECT_EQ(h, W);
                EXPECT_EQ(pxm::primaryOf(o)->colorModel, pxm::primaryOf(img)->colorModel);
            }
            for (int i = 0; i < planes; ++i) {
                // With several planes the pixels are read from the plane images, otherwise from
                // the image itself.
                const pixr* s = planes > 1 ? img->planes[i] : img;
                const pixr* a = planes > 1 ? cw->planes[i] : cw;
                const pixr* b = planes > 1 ? ccw->planes[i] : ccw;
                EXPECT_TRUE(turned(s, a, [&](int x, int y) { return std::pair{H - 1 - y, x}; }));
                EXPECT_TRUE(turned(s, b, [&](int x, int y) { return std::pair{y, W - 1 - x}; }));
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(a));
            }
            // The half turn keeps the size; an odd height mirrors the middle row.
            pixr* half = nullptr;
            ASSERT_EQ(pxmDuplicateImage(ctx, img, &half), PXM_OK);
            // The half turn works in place, so it runs on a duplicate and img stays as the
            // reference. Row 35 of the 71 maps to itself and is only mirrored.
            ASSERT_EQ(pxmRotate180(ctx, half), PXM_OK);
            for (int i = 0; i < planes; ++i)
                EXPECT_TRUE(turned(planes > 1 ? img->planes[i] : img,
                                   planes > 1 ? half->planes[i] : half,
                                   [&](int x, int y) { return std::pair{W - 1 - x, H - 1 - y}; }));
            destroy({img, cw, ccw, half});
        }
}

TEST_F(TurnImage, OutputsOfTheCopyingTurns) {
    // A quarter turn of this image is 90 wide and 50 high, the size the outputs below are measured
    // against.
    pixr* img = random(50, 90, 1);
    // 32 narrower than wanted: accepted, the overhang cleared; 33: refused.
    pixr* narrow = make(90 - 32, 50, 1);
    // The call takes the address of a pointer, so a second one is passed and narrow keeps naming
    // the image for the checks and the cleanup.
    pixr* n = narrow;
    ASSERT_EQ(pxmRotate90Copy(ctx, img, &n), PXM_OK);
    EXPECT_TRUE(pxmtest::borderAndPaddingClear(narrow));
    pixr* full = nullptr;
    ASSERT_EQ(pxmRotate90Copy(ctx, img, &full), PXM_OK);
    bool same = true;
    // The narrow output must hold the left 58 columns of the full turn, not a shifted or scaled
    // version.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 90 - 32; ++x) same &= getPixel(narrow, x, y) == getPixel(full, x, y);
    EXPECT_TRUE(same);
    pixr* tooNarrow = make(90 - 33, 50, 1);
    pixr* t = tooNarrow;
    EXPECT_EQ(pxmRotate270Copy(ctx, img, &t), PXM_ERR_OUTPUT_MISMATCH);
    // An output that is the source itself is refused; turning in place has its own calls, which
    // take a scratch image.
    pixr* self = img;
    EXPECT_EQ(pxmRotate90Copy(ctx, img, &self), PXM_ERR_BAD_ARG);
    // The two directions answer a null output pointer with different codes, and both are fixed
    // here.
    EXPECT_EQ(pxmRotate90Copy(ctx, img, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmRotate270Copy(ctx, img, nullptr), PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmRotate180(ctx, nullptr), PXM_ERR_NULL_IMAGE);
    destroy({img, narrow, full, tooNarrow});
}

TEST_F(TurnImage, InPlaceTurnsKeepTheBufferAndMatchTheCopies) {
    for (bool clockwise : {true, false}) {
        pixr* img = random(300, 1000, 1);
        pxmSetResolution(ctx, img, 200 << 16, 300 << 16);
        pixr* want = nullptr;
        // The copying turn has to run first, because the turn in place overwrites the pixels of
        // img.
        ASSERT_EQ(clockwise ? pxmRotate90Copy(ctx, img, &want) : pxmRotate270Copy(ctx, img, &want),
                  PXM_OK);
        pixr* scratch = nullptr;
        // The width is 256, a quarter of the 1000 rows rounded up to a multiple of 32. The 300
        // rows match the height of the turned image.
        ASSERT_EQ(pxmCreateImage(ctx, 256 - 64 + 64, 300, 1, 100 << 16, 100 << 16, 32, &scratch),
                  PXM_OK);
        uint32_t* buffer = img->data;
        ASSERT_EQ(clockwise ? pxmRotate90(ctx, img, scratch) : pxmRotate270(ctx, img, scratch),
                  PXM_OK);
        // The turned pixels must end up in the buffer the image already owned, so pointers to its
        // data stay valid.
        EXPECT_EQ(img->data, buffer);
        EXPECT_EQ(img->width, 1000);
        EXPECT_EQ(img->height, 300);
        EXPECT_EQ(img->xRes, 300u << 16);
        EXPECT_EQ(img->yRes, 200u << 16);
        EXPECT_TRUE(pxmtest::sameImage(img, want));
        // The image is 1000x300 by now, and a missing scratch is refused whatever its size.
        EXPECT_EQ(pxmRotate90(ctx, img, nullptr), PXM_ERR_NULL_POINTER);
        destroy({img, want, scratch});
    }
}

TEST_F(TurnImage, CutEqualsCropForRectanglesInside) {
    struct Rect {
        // The whole image, an inner part, a single pixel in column 31, which is the last bit of
        // the first word at depth 1, and a part that touches the right edge, since 10 + 67 = 77.
        int x, y, w, h;
    } rects[] = {{0, 0, 77, 41}, {5, 3, 33, 20}, {31, 17, 1, 1}, {10, 0, 67, 41}};
    for (int d : {1, 2, 4, 8})
        for (int planes : {1, 3})
            for (const Rect& r : rects) {
                if (planes == 3 && d != 8) continue;
                SCOPED_TRACE(::testing::Message() << "depth " << d << " planes " << planes << " "
                                                  << r.x << "," << r.y << " " << r.w << "x" << r.h);
                pixr* img = random(77, 41, d, 0.5, planes);
                // Noted before the cut, which may change the stride in the record.
                const uint32_t stride = pxm::primaryOf(img)->bytesPerLine;
                PxmRect rect{};
                rect.x = r.x;
                rect.y = r.y;
                rect.width = r.w;
                rect.height = r.h;
                pixr* crop = nullptr;
                // The crop makes a separate image and must come before the cut, which changes img
                // itself.
                ASSERT_EQ(pxmCropImage(ctx, img, &rect, &crop), PXM_OK);
                ASSERT_EQ(pxmCutRect(ctx, r.x, r.y, r.w, r.h, img), PXM_OK);
                for (int i = 0; i < planes; ++i) {
                    pixr* p = planes > 1 ? img->planes[i] : img;
                    EXPECT_EQ(p->width, r.w);
                    EXPECT_EQ(p->height, r.h);
                    EXPECT_TRUE(pxmtest::sameImage(p, planes > 1 ? crop->planes[i] : crop));
                    EXPECT_TRUE(pxmtest::borderAndPaddingClear(p));
                }
                // A cut over the full width has no reason to repack the rows, and the stride is
                // required to stay.
                if (r.w == 77) {
                    EXPECT_EQ(pxm::primaryOf(img)->bytesPerLine, stride);
                }
                destroy({img, crop});
            }
}

TEST_F(TurnImage, CutRefusesRectanglesOutsideAndStopsOnTheProgressAnswer) {
    pixr* img = random(60, 40, 4);
    pixr* before = nullptr;
    ASSERT_EQ(pxmDuplicateImage(ctx, img, &before), PXM_OK);
    struct Rect {
        int x, y, w, h;
    } bad[] = {{-1, 0, 10, 10}, {0, -1, 10, 10}, {51, 0, 10, 10}, {0, 31, 10, 10},
               {0, 0, 0, 10},   {0, 0, 10, 0},   {0, 0, 61, 40}};
    for (const Rect& r : bad)
        EXPECT_EQ(pxmCutRect(ctx, r.x, r.y, r.w, r.h, img), PXM_ERR_BAD_ARG)
            << r.x << "," << r.y << " " << r.w << "x" << r.h;
    // One comparison after the loop covers all the refusals, since none of them may change a
    // pixel.
    EXPECT_TRUE(pxmtest::sameImage(img, before));
    pxmtest::progressStopAfter(0);
    // The very first poll stops the cut, and the answer expected is a plain 1. The image is not
    // compared after this.
    EXPECT_EQ(pxmCutRect(ctx, 0, 0, 10, 10, img), 1);
    pxmtest::progressGoOn();
    destroy({img, before});
}

}  // namespace
