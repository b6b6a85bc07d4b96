// Border fill, crop, rectangle fill and single pixels.
#include <gtest/gtest.h>
#include <pixmill/props.h>

#include <random>

#include "pxmfixture.h"
#include "pxmtest.h"

using pxmtest::getPixel;

namespace {

// Byte of a row holding 4-bit pixels 2k and 2k + 1.
uint8_t byteOf(const pixr* img, int k, int y) {
    // Steps over the 32-pixel border: 32 rows above the image, and 32 * depth / 8 bytes on the
    // left, which is 16 at depth 4.
    const auto* row = reinterpret_cast<const uint8_t*>(img->data) +
                      (size_t)(y + 32) * img->bytesPerLine + 32 * img->depth / 8;
    // Pixels run from the high byte of each 32-bit word down, and a little-endian host stores that
    // byte last. So k ^ 3 maps byte 0 of the row to address 3, and byte 3 to address 0.
    return row[k ^ 3];
}

class Edit : public pxmtest::ContextTest {
protected:
    pixr* make(int w, int h, int d) {
        pixr* img = nullptr;
        // The two resolutions differ so that a swap of x and y would be noticed, as in the Crop
        // test.
        EXPECT_EQ(pxmCreateImage(ctx, w, h, d, 200 << 16, 100 << 16, 32, &img), PXM_OK);
        return img;
    }
    std::mt19937 rng{99};
};

TEST_F(Edit, FillBorderSetsExactlyTheFrame) {
    for (int depth : {1, 2, 4, 8}) {
        pixr* img = make(37, 5, depth);
        pxmtest::fillRandom(img, rng);
        pixr* copy = nullptr;
        // The copy is taken before the fill and serves as the reference for the pixels inside.
        ASSERT_EQ(pxmDuplicateImage(ctx, img, &copy), PXM_OK);
        ASSERT_EQ(pxmFillBorder(ctx, img, 1), PXM_OK);
        uint32_t maxv = (1u << depth) - 1;
        // Walks the whole allocated frame, border included. With width 37 the image ends in the
        // middle of a word at all four depths, so the right border shares a word with the last
        // pixels, and those must survive the fill.
        for (int y = -32; y < 5 + 32; ++y)
            for (int x = -32; x < 37 + 32; ++x) {
                bool inside = x >= 0 && x < 37 && y >= 0 && y < 5;
                ASSERT_EQ(getPixel(img, x, y), inside ? getPixel(copy, x, y) : maxv)
                    << depth << ": " << x << "," << y;
            }
        // Filling with 0 must bring back the clean state, and the image pixels have to outlast
        // both fills.
        ASSERT_EQ(pxmFillBorder(ctx, img, 0), PXM_OK);
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
        EXPECT_TRUE(pxmtest::sameImage(img, copy));
        pxmDestroyImage(ctx, &img);
        pxmDestroyImage(ctx, &copy);
    }
}

TEST_F(Edit, Crop) {
    pixr* img = make(50, 40, 4);
    pxmtest::fillRandom(img, rng);
    struct Case {
        int x, y, w, h;
        // Expected size of the result, then the source position of its pixel 0, 0 after clipping
        // to the 50 by 40 image. From 40, 30 a request of 20 by 20 keeps 10 by 10.
        int ew, eh, ex, ey;
    } cases[] = {
        {10, 5, 20, 10, 20, 10, 10, 5},  // inside
        {40, 30, 20, 20, 10, 10, 40, 30},  // half outside: clipped
        {-5, -5, 10, 10, 5, 5, 0, 0},
        {60, 0, 10, 10, 0, 0, 49, 0},  // wholly outside: empty
    };
    for (const Case& c : cases) {
        PxmRect r{};
        r.x = c.x, r.y = c.y, r.width = c.w, r.height = c.h;
        pixr* out = nullptr;
        // A rectangle wholly outside still succeeds and gives an image of size 0, for which the
        // pixel loops below do nothing.
        ASSERT_EQ(pxmCropImage(ctx, img, &r, &out), PXM_OK);
        EXPECT_EQ(out->width, c.ew);
        EXPECT_EQ(out->height, c.eh);
        EXPECT_EQ(out->xRes, 200u << 16);
        EXPECT_EQ(out->yRes, 100u << 16);
        for (int y = 0; y < out->height; ++y)
            for (int x = 0; x < out->width; ++x)
                ASSERT_EQ(getPixel(out, x, y), getPixel(img, x + c.ex, y + c.ey));
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        pxmDestroyImage(ctx, &out);
    }
    pixr* whole = nullptr;
    ASSERT_EQ(pxmCropImage(ctx, img, nullptr, &whole), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(img, whole));
    // whole still holds the image from the previous call, and a crop refuses an output that is
    // already set. That is why each crop elsewhere starts from a null pointer.
    EXPECT_EQ(pxmCropImage(ctx, img, nullptr, &whole), PXM_ERR_OUTPUT_SET);
    pxmDestroyImage(ctx, &whole);
    EXPECT_EQ(pxmCropImage(ctx, img, nullptr, nullptr), PXM_ERR_NULL_POINTER);

    // A stop from the progress poll gives the cancel code, and leaves nothing.
    PxmRect r{};
    r.width = r.height = 5;
    for (long polls : {0L, 1L}) {
        pxmtest::progressStopAfter(polls);
        pixr* out = nullptr;
        EXPECT_EQ(pxmCropImage(ctx, img, &r, &out), PXM_ERR_CANCELLED);
        EXPECT_EQ(out, nullptr);
    }
    // The stop has to be lifted first, or the crops below would be cancelled instead of meeting
    // the injected failures.
    pxmtest::progressGoOn();
    pixr* out = nullptr;
    // The helper takes the call and its clean-up as two callables and reports as text; an empty
    // string means that it found nothing wrong.
    EXPECT_EQ(pxmtest::injectFailures(stats, [&] { return pxmCropImage(ctx, img, &r, &out); },
                                      [&] { pxmDestroyImage(ctx, &out); }),
              "");
    pxmDestroyImage(ctx, &img);
}

TEST_F(Edit, FillRect) {
    // Colour: planes red, green, blue.
    pixr* colour = nullptr;
    ASSERT_EQ(pxmCreateImageEx(ctx, 10, 8, 8, 0, 0, 32, 3, 1, 0, &colour), PXM_OK);
    PxmRect r{};
    r.x = 3, r.y = 2, r.width = 2, r.height = 3;
    const uint8_t red[3] = {255, 0, 7};
    // The colour argument points to one byte per plane, in plane order. The rectangle covers
    // columns 3 and 4 and rows 2 to 4.
    ASSERT_EQ(pxmFillRect(ctx, colour, &r, red), PXM_OK);
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                bool in = x >= 3 && x < 5 && y >= 2 && y < 5;
                ASSERT_EQ(getPixel(colour->planes[p], x, y), in ? red[p] : 0u);
            }
    pxmDestroyImage(ctx, &colour);

    // Every depth against a per-pixel fill, with rectangles reaching outside.
    for (int depth : {1, 2, 4, 8}) {
        // The two leading members are pointers; x, y, width and height follow. In a 70 by 16 image
        // these are a single pixel, a run across several words, an overhang at the top left, one
        // at the bottom right, and a miss.
        const PxmRect rects[] = {{nullptr, nullptr, 1, 0, 1, 1, {}},
                                 {nullptr, nullptr, 5, 3, 40, 2, {}},
                                 {nullptr, nullptr, -4, -2, 10, 5, {}},
                                 {nullptr, nullptr, 60, 10, 30, 30, {}},
                                 {nullptr, nullptr, 100, 0, 3, 3, {}}};
        for (const PxmRect& area : rects) {
            pixr* img = make(70, 16, depth);
            pxmtest::fillRandom(img, rng);
            pixr* before = nullptr;
            ASSERT_EQ(pxmDuplicateImage(ctx, img, &before), PXM_OK);
            // Gives a value that fits each depth: 1 at depth 1, 9 % 4 = 1 at depth 2, and 9 at
            // depths 4 and 8.
            uint8_t v = (uint8_t)((1u << depth) - 1 == 1 ? 1 : 9 % (1u << depth));
            ASSERT_EQ(pxmFillRect(ctx, img, &area, &v), PXM_OK);
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 70; ++x) {
                    // The rectangle can be compared unclipped because the loops visit image pixels
                    // alone. For the miss, in stays false and the image must equal the copy.
                    bool in = x >= area.x && x < area.x + area.width && y >= area.y &&
                              y < area.y + area.height;
                    ASSERT_EQ(getPixel(img, x, y), in ? v : getPixel(before, x, y))
                        << depth << " " << x << "," << y;
                }
            pxmDestroyImage(ctx, &img);
            pxmDestroyImage(ctx, &before);
        }
    }
    pixr* grey = make(4, 4, 4);
    // One above the largest 4-bit value, 15. The fill refuses it, whereas pxmSetPixel accepts
    // oversized values.
    const uint8_t wide = 16;
    EXPECT_EQ(pxmFillRect(ctx, grey, nullptr, &wide), PXM_ERR_BAD_ARG);
    pxmDestroyImage(ctx, &grey);
}

TEST_F(Edit, SinglePixels) {
    for (int depth : {1, 2, 4, 8}) {
        pixr* img = make(9, 3, depth);
        pxmtest::fillRandom(img, rng);
        uint32_t v = 0;
        for (int x = 0; x < 9; ++x) {
            ASSERT_EQ(pxmGetPixel(ctx, img, x, 2, &v), PXM_OK);
            EXPECT_EQ(v, getPixel(img, x, 2));
        }
        // The nearest positions outside on each side of the 9 by 3 image: right, left, below and
        // above.
        for (auto [x, y] : {std::pair{9, 0}, {-1, 0}, {0, 3}, {0, -1}})
            EXPECT_EQ(pxmGetPixel(ctx, img, x, y, &v), PXM_ERR_RECT_OUTSIDE);
        EXPECT_EQ(pxmGetPixel(ctx, img, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
        PxmError setCode = (depth == 1 || depth == 8) ? PXM_OK : PXM_ERR_DEPTH_NOT_ALLOWED;
        // 0x1FF is too large for either depth that allows setting. The call still succeeds, and
        // the pixel reads back as 1 at depth 1 and 0xFF at depth 8.
        EXPECT_EQ(pxmSetPixel(ctx, img, 4, 1, 0x1FF), setCode);
        if (setCode == PXM_OK) {
            ASSERT_EQ(pxmGetPixel(ctx, img, 4, 1, &v), PXM_OK);
            EXPECT_EQ(v, depth == 1 ? 1u : 0xFFu);
            EXPECT_EQ(pxmSetPixel(ctx, img, 9, 1, 0), PXM_ERR_RECT_OUTSIDE);
        }
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
        pxmDestroyImage(ctx, &img);
    }
    // 4-bit x = 1 is the low nibble of its byte.
    pixr* img = make(4, 1, 4);
    pxmtest::setPixel(img, 0, 0, 5);
    const uint8_t nine = 9;
    PxmRect r{};
    r.x = 1, r.width = 1, r.height = 1;
    ASSERT_EQ(pxmFillRect(ctx, img, &r, &nine), PXM_OK);
    // Pixel 0 keeps its 5 in the high nibble while the fill puts 9 in the low one. Reading the raw
    // byte checks the layout without relying on getPixel.
    EXPECT_EQ(byteOf(img, 0, 0), 0x59);
    pxmDestroyImage(ctx, &img);
}

}  // namespace
