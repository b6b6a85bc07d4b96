// Combining an image with a bilevel mask at 1, 2, 4 and 8 bits.
#include <gtest/gtest.h>
#include <pixmill/grbinop.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <random>

#include "heapfail.h"
#include "imagetest.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// The tests share a per-pixel model of the operation: want() gives one expected pixel, and
// combined() applies it over a whole image and also checks that nothing was written outside the
// pixels. The tests that cannot use combined() compare against an output made earlier or against
// fixed levels.
class Mask : public pxmtest::ImageTest {
  protected:
    // 28 paints black (0; bilevel: set) under set mask pixels, 16 makes white
    // (all ones; bilevel: clear) under clear ones; mask pixels beyond its
    // size count as clear.
    static uint32_t want(uint32_t v, bool m, int code, int d) {
        const uint32_t white = (1u << d) - 1;
        // At one bit the polarity is reversed, black being 1, so the plain OR and AND of image and
        // mask already give the painted result. Deeper pixels need the two cases below: at 4 bits,
        // level 9 under a set mask pixel becomes 0 with OR and stays 9 with AND, while under a
        // clear one it stays 9 with OR and becomes 15 with AND.
        if (d == 1) return code == PXM_ROP_OR ? (v | m) : (v & m);
        if (code == PXM_ROP_OR) return m ? 0u : v;
        return m ? v : white;
    }
    ::testing::AssertionResult combined(const pixr* img, const pixr* mask, const pixr* out,
                                        int code) {
        // img must still hold the source levels, so an in-place result cannot be checked here. The
        // loop covers the image's size, not the output's.
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x) {
                // The bounds are tested before the mask is read, so a mask smaller than the image
                // is never read outside its pixels.
                const bool m = x < mask->width && y < mask->height && getPixel(mask, x, y);
                if (getPixel(out, x, y) != want(getPixel(img, x, y), m, code, img->depth))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y;
            }
        if (!pxmtest::borderAndPaddingClear(out))
            return ::testing::AssertionFailure() << "border or padding not clear";
        return ::testing::AssertionSuccess();
    }
};

// Every depth and code, widths 1-97, masks from 32 smaller to 32 larger;
// into a new output and in place.
TEST_F(Mask, EveryDepthWidthAndCode) {
    for (int d : {1, 2, 4, 8})
        for (int code : {PXM_ROP_OR, PXM_ROP_AND})
            for (int w = 1; w <= 97; ++w) {
                SCOPED_TRACE(::testing::Message() << d << "-bit code " << code << " w " << w);
                const int dm = (w % 5 - 2) * 16;  // -32 .. 32
                pixr* img = random(w, 3, d);
                // Width 1 would give 1 - 16 = -15, hence the lower limit of 1. A mask wider than
                // the image also gets a fourth row, so that surplus rows are met as well as
                // surplus columns.
                pixr* mask =
                    random(std::max(1, w + dm), 3 + (dm > 0 ? 1 : 0), 1, 0.3 + 0.1 * (w % 5));
                pixr* out = nullptr;
                ASSERT_EQ(pxmCombineWithMask(ctx, img, mask, code, &out), PXM_OK);
                EXPECT_TRUE(combined(img, mask, out, code));
                pixr* copy = nullptr;
                ASSERT_EQ(pxmDuplicateImage(ctx, img, &copy), PXM_OK);
                // Handing in the source itself as the output asks for the in-place form. The
                // source levels are gone afterwards, so the result is compared with out, which was
                // checked just before.
                pixr* same = img;
                ASSERT_EQ(pxmCombineWithMask(ctx, img, mask, code, &same), PXM_OK);
                EXPECT_TRUE(pxmtest::sameImage(img, out));
                EXPECT_TRUE(pxmtest::borderAndPaddingClear(img));
                for (pixr* p : {img, mask, out, copy}) pxmDestroyImage(ctx, &p);
            }
}

// The cases that show the widening: pixel 16 of a 2-bit row of width 17,
// and the all-set and all-clear masks at 8 bits.
TEST_F(Mask, WidthSeventeenAndUniformMasks) {
    for (int code : {PXM_ROP_OR, PXM_ROP_AND}) {
        pixr* img = make(17, 2, 2);
        pixr* mask = make(17, 2, 1);
        // Row 0 of the mask is set and row 1 stays clear, under an image of level 1 throughout.
        // Pixel 16 occupies bits 32 and 33 of its row, just past the first 32. OR must turn it to
        // 0 in row 0, and AND must turn it to 3 in row 1, so the row looked at depends on the
        // code.
        for (int x = 0; x < 17; ++x) {
            setPixel(img, x, 0, 1);
            setPixel(img, x, 1, 1);
            setPixel(mask, x, 0, 1);
        }
        pixr* out = nullptr;
        ASSERT_EQ(pxmCombineWithMask(ctx, img, mask, code, &out), PXM_OK);
        EXPECT_EQ(getPixel(out, 16, code == PXM_ROP_OR ? 0 : 1), code == PXM_ROP_OR ? 0u : 3u);
        EXPECT_TRUE(combined(img, mask, out, code));
        for (pixr* p : {img, mask, out}) pxmDestroyImage(ctx, &p);
    }
    pixr* img = random(45, 4, 8);
    pixr* set = make(45, 4, 1);
    pixr* clear = make(45, 4, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 45; ++x) setPixel(set, x, y, 1);
    struct Case {
        pixr* mask;
        int code;
        int value;  // -1: the image unchanged
    } cases[] = {{set, PXM_ROP_OR, 0},
                 {set, PXM_ROP_AND, -1},
                 {clear, PXM_ROP_OR, -1},
                 {clear, PXM_ROP_AND, 255}};
    // A negative value is tested before the cast, so -1 selects the image's own pixel and is never
    // compared as a level.
    for (const Case& c : cases) {
        pixr* out = nullptr;
        ASSERT_EQ(pxmCombineWithMask(ctx, img, c.mask, c.code, &out), PXM_OK);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 45; ++x)
                ASSERT_EQ(getPixel(out, x, y),
                          c.value < 0 ? getPixel(img, x, y) : (uint32_t)c.value);
        pxmDestroyImage(ctx, &out);
    }
    for (pixr* p : {img, set, clear}) pxmDestroyImage(ctx, &p);
}

TEST_F(Mask, ReusedOutputsAndErrors) {
    pixr* img = random(40, 30, 4);
    pixr* mask = random(40, 30, 1);
    pixr* fresh = nullptr;
    ASSERT_EQ(pxmCombineWithMask(ctx, img, mask, PXM_ROP_AND, &fresh), PXM_OK);
    // Reused outputs from 32 pixels smaller to 32 larger, also of a bilevel
    // image (whose copy must stay inside the smaller output).
    pixr* bilevel = random(40, 30, 1);
    pixr* freshBilevel = nullptr;
    ASSERT_EQ(pxmCombineWithMask(ctx, bilevel, mask, PXM_ROP_OR, &freshBilevel), PXM_OK);
    for (int d : {4, 1})
        for (int delta : {-32, -1, 9, 32}) {
            pixr* src = d == 4 ? img : bilevel;
            const pixr* want = d == 4 ? fresh : freshBilevel;
            const int code = d == 4 ? PXM_ROP_AND : PXM_ROP_OR;
            // The sizes are 8x14, 39x30, 49x34 and 72x46, since -1 / 2 is 0. Random contents make
            // any pixel left unwritten show up.
            pixr* out = random(40 + delta, 30 + delta / 2, d);
            ASSERT_EQ(pxmCombineWithMask(ctx, src, mask, code, &out), PXM_OK);
            // This loop runs over the output's size. Pixels outside the 40x30 image must be 0 even
            // with AND, which makes pixels under a clear mask white only inside the image.
            for (int y = 0; y < out->height; ++y)
                for (int x = 0; x < out->width; ++x)
                    ASSERT_EQ(getPixel(out, x, y), x < 40 && y < 30 ? getPixel(want, x, y) : 0u)
                        << d << " " << delta;
            EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
            pxmDestroyImage(ctx, &out);
        }
    destroy({bilevel, freshBilevel});
    // 33 pixels wider than the image, one more than the widest surplus the width sweep expects to
    // be accepted.
    pixr* far = make(73, 30, 1);
    pixr* grey = make(40, 30, 8);
    pixr* out = nullptr;
    struct Case {
        const char* what;
        // The calls run while the table is being built, all on the same out, so the null check
        // after the loop covers every refused call that was given it.
        PxmError got, want;
    } cases[] = {
        {"code", pxmCombineWithMask(ctx, img, mask, PXM_ROP_XOR, &out), PXM_ERR_BAD_ARG},
        {"null mask", pxmCombineWithMask(ctx, img, nullptr, PXM_ROP_OR, &out),
         PXM_ERR_NULL_POINTER},
        {"null out", pxmCombineWithMask(ctx, img, mask, PXM_ROP_OR, nullptr), PXM_ERR_NULL_POINTER},
        {"mask too wide", pxmCombineWithMask(ctx, img, far, PXM_ROP_OR, &out),
         PXM_ERR_SIZE_DIFFERS},
        {"grey mask", pxmCombineWithMask(ctx, img, grey, PXM_ROP_OR, &out), PXM_ERR_SIZE_DIFFERS},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(out, nullptr);
    // Outputs over the image's pixels (but not the image) or the mask's.
    pixr* alias = nullptr;
    ASSERT_EQ(pxmCreateSharedImage(ctx, img, &alias), PXM_OK);
    pixr* aliasOut = alias;
    EXPECT_EQ(pxmCombineWithMask(ctx, img, mask, PXM_ROP_OR, &aliasOut), PXM_ERR_BAD_ARG);
    // A bilevel image of the mask's size makes the mask a fitting output in size and depth, which
    // leaves the overlap as the reason for refusal.
    pixr* bi = random(40, 30, 1);
    pixr* maskOut = mask;
    EXPECT_EQ(pxmCombineWithMask(ctx, bi, mask, PXM_ROP_AND, &maskOut), PXM_ERR_BAD_ARG);
    destroy({alias, bi});
    EXPECT_EQ(pxmCombineWithMaskCore(img->data, 104, 94, (int32_t)img->bytesPerLine, 3, mask->data,
                                     (int32_t)mask->bytesPerLine, img->data,
                                     (int32_t)img->bytesPerLine, PXM_ROP_OR),
              PXM_ERR_DEPTH);
    // out is still null here, so the call has to create its output, and the second function
    // releases it.
    EXPECT_EQ(pxmtest::injectHeapFailures(
                  [&] { return pxmCombineWithMask(ctx, img, mask, PXM_ROP_OR, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmCombineWithMask(ctx, img, mask, PXM_ROP_OR, &out); },
                  [&] { pxmDestroyImage(ctx, &out); }),
              "");
    for (pixr* p : {img, mask, fresh, far, grey}) pxmDestroyImage(ctx, &p);
}

}  // namespace
