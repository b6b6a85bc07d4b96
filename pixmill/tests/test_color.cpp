// Colour to grey (new output, in place), the colour-classification table and
// marking, palette to colour.
#include <gtest/gtest.h>
#include <pixmill/color.h>
#include <pixmill/props.h>

#include <cmath>
#include <vector>

#include "heapfail.h"
#include "imagetest.h"
#include "kernel_internal.h"

using pxmtest::getPixel;
using pxmtest::setPixel;

namespace {

// Checks the conversion of three-plane colour to grey, the table that tells coloured cells from
// grey ones, the mask marked from that table, and the expansion of palette images to three planes.
// Expected grey comes from a floating-point reference, compared pixel by pixel with the vector and
// the word code; a global switch selects between them, and tests that change it set it back at
// their end. The mask is compared with the table's own bits, and expanded pixels with a palette
// whose entries can be computed.
uint32_t refGrey(uint32_t r, uint32_t g, uint32_t b) {
    // Each share is rounded to the nearest integer on its own before adding, which can differ from
    // rounding the sum: grey 10 gives 3 + 7 + 1 = 11, while white gives 64 + 175 + 16 = 255.
    const uint32_t v = (uint32_t)std::floor(r * 0.252939 + 0.5) +
                       (uint32_t)std::floor(g * 0.684458 + 0.5) +
                       (uint32_t)std::floor(b * 0.062603 + 0.5);
    return v > 255 ? 255 : v;
}

class Color : public pxmtest::ImageTest {
  protected:
    pixr* colour(int w, int h) { return random(w, h, 8, 0.5, 3); }
    void put(pixr* img, int x, int y, uint32_t r, uint32_t g, uint32_t b) {
        setPixel(img->planes[0], x, y, r);
        setPixel(img->planes[1], x, y, g);
        setPixel(img->planes[2], x, y, b);
    }
    ::testing::AssertionResult isGreyOf(const pixr* grey, const pixr* img) {
        for (int y = 0; y < grey->height; ++y)
            for (int x = 0; x < grey->width; ++x) {
                const uint32_t want =
                    refGrey(getPixel(img->planes[0], x, y), getPixel(img->planes[1], x, y),
                            getPixel(img->planes[2], x, y));
                if (getPixel(grey, x, y) != want)
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y;
            }
        if (!pxmtest::borderAndPaddingClear(grey))
            return ::testing::AssertionFailure() << "border or padding not clear";
        return ::testing::AssertionSuccess();
    }
};

TEST_F(Color, GreyOfNamedColours) {
    struct Case {
        uint32_t r, g, b, grey;
    } cases[] = {
        {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 0, 0, 64}, {0, 255, 0, 175}, {0, 0, 255, 16}};
    pixr* img = make(5, 1, 8, 3);
    for (int i = 0; i < 5; ++i) put(img, i, 0, cases[i].r, cases[i].g, cases[i].b);
    pixr* grey = nullptr;
    ASSERT_EQ(pxmColorToGrey(ctx, img, &grey), PXM_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(getPixel(grey, i, 0), cases[i].grey) << i;
    destroy({img, grey});
}

// Every level v, v, v lands within one of v; random images of widths 1-97
// against the formula, on the vector and the word roads; reused outputs.
TEST_F(Color, GreyMatchesFormula) {
    pixr* img = make(256, 1, 8, 3);
    for (int v = 0; v < 256; ++v) put(img, v, 0, v, v, v);
    pixr* grey = nullptr;
    ASSERT_EQ(pxmColorToGrey(ctx, img, &grey), PXM_OK);
    // Three separate roundings can move a neutral level by one, as 10 becomes 11, so a test for
    // equality would be too strict here.
    for (int v = 0; v < 256; ++v) EXPECT_LE(std::abs((int)getPixel(grey, v, 0) - v), 1) << v;
    destroy({img, grey});
    for (bool simd : {true, false}) {
        pxm::kernelSimd = simd;
        // At four 8-bit pixels to a 32-bit word, widths 1 and 3 leave a word partly filled and 4
        // fills it; 33, 65 and 97 end one pixel past a multiple of 32.
        for (int w : {1, 3, 4, 33, 64, 65, 97, 200}) {
            SCOPED_TRACE(::testing::Message() << "simd " << simd << " w " << w);
            pixr* c = colour(w, 3);
            pixr* out = nullptr;
            ASSERT_EQ(pxmColorToGrey(ctx, c, &out), PXM_OK);
            EXPECT_TRUE(isGreyOf(out, c));
            // A reused output 20 pixels wider: the excess is cleared.
            pixr* wide = random(w + 20, 5, 8);
            ASSERT_EQ(pxmColorToGrey(ctx, c, &wide), PXM_OK);
            EXPECT_TRUE(isGreyOf(out, c));
            // The output began as random pixels, so zeros in the 20 columns to the right and the
            // two rows below show that the call cleared them.
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < w + 20; ++x)
                    if (x >= w || y >= 3) {
                        ASSERT_EQ(getPixel(wide, x, y), 0u) << x << "," << y;
                    }
            destroy({c, out, wide});
        }
    }
    pxm::kernelSimd = true;
}

// Every level of each plane alone and with the others at the top, on the
// vector and the word roads: each plane's share and the cap at 255.
TEST_F(Color, GreyOfEveryLevelOfEachPlane) {
    pixr* img = make(256, 6, 8, 3);
    for (int x = 0; x < 256; ++x)
        for (int k = 0; k < 3; ++k) {
            // Rows 0 to 2 hold plane k at x with the others at 0; rows 3 to 5 hold it at x with
            // the others at 255. For x = 100 and k = 1, row 1 is 0, 100, 0 with grey 68, and row 4
            // is 255, 100, 255 with grey 64 + 68 + 16 = 148.
            const uint32_t v[3] = {k == 0 ? (uint32_t)x : 0u, k == 1 ? (uint32_t)x : 0u,
                                   k == 2 ? (uint32_t)x : 0u};
            put(img, x, k, v[0], v[1], v[2]);
            put(img, x, 3 + k, v[0] | (k == 0 ? 0 : 255), v[1] | (k == 1 ? 0 : 255),
                v[2] | (k == 2 ? 0 : 255));
        }
    for (bool simd : {true, false}) {
        pxm::kernelSimd = simd;
        pixr* grey = nullptr;
        ASSERT_EQ(pxmColorToGrey(ctx, img, &grey), PXM_OK);
        EXPECT_TRUE(isGreyOf(grey, img)) << "simd " << simd;
        destroy({grey});
    }
    pxm::kernelSimd = true;
    destroy({img});
}

TEST_F(Color, GreyInPlaceKeepsRecordAndGreenBuffer) {
    pixr* img = colour(37, 5);
    pixr* want = nullptr;
    ASSERT_EQ(pxmColorToGrey(ctx, img, &want), PXM_OK);
    // Taken before the call, since the image has a single plane afterwards: the grey result must
    // sit in the green plane's buffer, inside the record the caller already holds.
    uint32_t* greenData = img->planes[1]->data;
    pixr* before = img;
    ASSERT_EQ(pxmColorToGreyInPlace(ctx, img), PXM_OK);
    EXPECT_EQ(img, before);
    EXPECT_EQ(img->planeCount, 1);
    EXPECT_EQ(img->depth, 8);
    EXPECT_EQ(img->data, greenData);
    EXPECT_EQ(img->next, img);
    EXPECT_TRUE(pxmtest::sameImage(img, want));
    EXPECT_EQ(pxmValidateImage(ctx, img, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32),
              PXM_OK);
    destroy({img, want});
}

TEST_F(Color, Refusals) {
    pixr* one = make(8, 2, 8);
    pixr* four = make(8, 2, 4, 3);
    pixr* c = colour(8, 2);
    EXPECT_EQ(pxmColorToGreyInPlace(ctx, one), PXM_ERR_BAD_ARG);
    // In place, a wrong depth gives PXM_ERR_DEPTH where the call with a separate output gives
    // PXM_ERR_DEPTH_NOT_ALLOWED, and the refused image keeps its three planes.
    EXPECT_EQ(pxmColorToGreyInPlace(ctx, four), PXM_ERR_DEPTH);
    EXPECT_EQ(four->planeCount, 3);
    EXPECT_EQ(pxmColorToGreyInPlace(ctx, nullptr), PXM_ERR_NULL_POINTER);
    pixr* out = nullptr;
    EXPECT_EQ(pxmColorToGrey(ctx, one, &out), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmColorToGrey(ctx, four, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmColorToGrey(ctx, c, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(out, nullptr);
    // An output over one of the source's planes.
    pixr* alias = nullptr;
    // The shared image stands on the pixels of the first plane, so writing grey into it would
    // overwrite input that is still to be read.
    ASSERT_EQ(pxmCreateSharedImage(ctx, c->planes[0], &alias), PXM_OK);
    EXPECT_EQ(pxmColorToGrey(ctx, c, &alias), PXM_ERR_BAD_ARG);
    destroy({one, four, c, alias});
}

// The image module's thresholds: 3934 of the 4096 cells carry colour.
TEST_F(Color, TableOfDefaultThresholds) {
    PxmColorTable* t = nullptr;
    ASSERT_EQ(pxmCreateColorTable(ctx, PXM_COLOR_CHROMA_LIMIT, PXM_COLOR_LIGHTNESS_SHARE, &t),
              PXM_OK);
    auto cell = [&](int r, int g, int b) {
        // A cell is picked by the top four bits of each component, and bits count from the lowest
        // in each word. The colour 32, 32, 48 gives 2 * 256 + 2 * 16 + 3 = 547, which is bit 3 of
        // word 17.
        const int i = (r >> 4) * 256 + (g >> 4) * 16 + (b >> 4);
        return (t->bits[i / 32] >> (i % 32)) & 1u;
    };
    int count = 0;
    for (auto w : t->bits) count += __builtin_popcount(w);
    EXPECT_EQ(count, 3934);
    EXPECT_EQ(cell(240, 0, 0), 1u);
    EXPECT_EQ(cell(16, 0, 0), 1u);
    // The same step of 16 in blue counts as colour on a dark grey but not on the middle grey of
    // the next check, so the limit depends on lightness.
    EXPECT_EQ(cell(32, 32, 48), 1u);
    EXPECT_EQ(cell(128, 128, 144), 0u);
    EXPECT_EQ(cell(240, 240, 224), 0u);
    for (int v = 0; v < 256; v += 16) EXPECT_EQ(cell(v, v, v), 0u) << v;
    PxmColorTable* again = t;
    // A pointer that is already set is refused, which keeps the existing table from being
    // overwritten and lost.
    EXPECT_EQ(pxmCreateColorTable(ctx, 150.0, 0.1, &again), PXM_ERR_OUTPUT_SET);
    EXPECT_EQ(pxmCreateColorTable(ctx, 150.0, 0.1, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmFreeColorTable(ctx, &t), PXM_OK);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(pxmFreeColorTable(ctx, &t), PXM_OK);
    EXPECT_EQ(pxmFreeColorTable(ctx, nullptr), PXM_ERR_NULL_POINTER);
}

TEST_F(Color, TableAllocationFailures) {
    PxmColorTable* t = nullptr;
    auto run = [&] { return pxmCreateColorTable(ctx, 150.0, 0.1, &t); };
    // Has to leave t null between attempts, because creating into a set pointer returns
    // PXM_ERR_OUTPUT_SET.
    auto undo = [&] { pxmFreeColorTable(ctx, &t); };
    EXPECT_EQ(pxmtest::injectFailures(stats, run, undo), "");
    EXPECT_EQ(pxmtest::injectHeapFailures(run, undo), "");
}

// Widths around a word: the mask's bits in pixel order, first pixel of each
// word in its most significant bit, padding clear.
TEST_F(Color, MarkFollowsTable) {
    PxmColorTable* t = nullptr;
    ASSERT_EQ(pxmCreateColorTable(ctx, 150.0, 0.1, &t), PXM_OK);
    for (int w : {1, 31, 32, 33, 70}) {
        SCOPED_TRACE(w);
        pixr* c = colour(w, 4);
        // Pixel 32 of row 0 coloured, of row 1 grey.
        if (w == 33) {
            // At width 33, pixel 32 is the sole pixel in the row's second mask word, so that word
            // can be predicted exactly: 0x80000000 for the coloured pixel and 0 for the grey one.
            put(c, 32, 0, 240, 0, 0);
            put(c, 32, 1, 128, 128, 128);
        }
        pixr* mask = nullptr;
        ASSERT_EQ(pxmMarkColorPixels(ctx, t, c, &mask), PXM_OK);
        ASSERT_EQ(mask->depth, 1);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < w; ++x) {
                const int i = (int)(getPixel(c->planes[0], x, y) >> 4) * 256 +
                              (int)(getPixel(c->planes[1], x, y) >> 4) * 16 +
                              (int)(getPixel(c->planes[2], x, y) >> 4);
                ASSERT_EQ(getPixel(mask, x, y), (t->bits[i / 32] >> (i % 32)) & 1u)
                    << x << "," << y;
            }
        if (w == 33) {
            const uint32_t* o = pxm::originOf(mask);
            EXPECT_EQ(o[1], 0x80000000u);
            EXPECT_EQ(pxm::rowAt(o, 1, mask->bytesPerLine)[1], 0u);
        }
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(mask));
        destroy({c, mask});
    }
    pixr* grey = make(4, 4, 8);
    pixr* mask = nullptr;
    EXPECT_EQ(pxmMarkColorPixels(ctx, t, grey, &mask), PXM_ERR_PLANES_NOT_ALLOWED);
    EXPECT_EQ(pxmMarkColorPixels(ctx, nullptr, grey, &mask), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(mask, nullptr);
    destroy({grey});
    pxmFreeColorTable(ctx, &t);
}

class Palette : public Color {
  protected:
    void SetUp() override {
        Color::SetUp();
        for (int i = 0; i < 12; ++i) {
            // Entry i holds 10i + 1, 10i + 2 and 10i + 3, so an output value tells both its entry
            // and its component: 73 is the third component of entry 7. The largest is 113, so the
            // fourth byte, 0xEE, would stand out if it reached a plane.
            entries[4 * i] = (uint8_t)(10 * i + 1);
            entries[4 * i + 1] = (uint8_t)(10 * i + 2);
            entries[4 * i + 2] = (uint8_t)(10 * i + 3);
            entries[4 * i + 3] = 0xEE;
        }
        pal.count = 12;
        pal.flags = 0;
        pal.entries = entries;
    }
    // The entry a value selects: the last for values at or past the count.
    uint32_t comp(uint32_t v, int k) const { return 10 * (v < 12 ? v : 11) + 1 + k; }
    uint8_t entries[48] = {};
    PxmPalette pal{};
};

// 4- and 8-bit sources, rectangles starting on odd pixels with odd widths,
// values past the count.
TEST_F(Palette, ExpandsRectangles) {
    // In 4-bit images two pixels share a byte, so an odd x begins in the middle of one.
    struct Case {
        int depth, x, y, w, h;
    } cases[] = {{8, 0, 0, 29, 3}, {8, 3, 1, 17, 2}, {4, 0, 0, 29, 3},
                 {4, 1, 0, 1, 1},  {4, 1, 1, 27, 2}, {4, 2, 0, 9, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message()
                     << k.depth << "-bit " << k.x << "," << k.y << " " << k.w << "x" << k.h);
        pixr* img = random(29, 3, k.depth);
        // Row 0 gets the levels 0, 9, 18 and so on up to 252: two of them lie within the 12
        // entries, and the other 27 must take the last entry.
        if (k.depth == 8)
            for (int x = 0; x < 29; ++x) setPixel(img, x, 0, (uint32_t)(x * 9) % 256);
        PxmRect r{};
        r.x = k.x;
        r.y = k.y;
        r.width = k.w;
        r.height = k.h;
        pixr* out = nullptr;
        ASSERT_EQ(pxmPaletteToColor(ctx, img, &r, &pal, &out), PXM_OK);
        ASSERT_EQ(out->planeCount, 3);
        EXPECT_EQ(out->planes[0]->width, k.w);
        EXPECT_EQ(out->planes[0]->colorModel, (uint32_t)PXM_MODEL_RGB);
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x)
                for (int p = 0; p < 3; ++p)
                    ASSERT_EQ(getPixel(out->planes[p], x, y),
                              comp(getPixel(img, k.x + x, k.y + y), p))
                        << x << "," << y << " plane " << p;
        EXPECT_TRUE(pxmtest::borderAndPaddingClear(out));
        destroy({img, out});
    }
}

TEST_F(Palette, RectangleRefusals) {
    pixr* img = make(10, 6, 8);
    // A rectangle that starts inside and runs over, such as x = 9 with width 2 on 10 columns,
    // counts as outside, and so do empty sizes and a negative origin. An origin at the width or
    // height itself gives PXM_ERR_BAD_ARG instead.
    struct Case {
        int x, y, w, h;
        PxmError err;
    } cases[] = {{-1, 0, 2, 2, PXM_ERR_RECT_OUTSIDE}, {0, 0, 0, 2, PXM_ERR_RECT_OUTSIDE},
                 {0, 0, 2, 0, PXM_ERR_RECT_OUTSIDE},  {9, 0, 2, 2, PXM_ERR_RECT_OUTSIDE},
                 {0, 5, 2, 2, PXM_ERR_RECT_OUTSIDE},  {10, 0, 1, 1, PXM_ERR_BAD_ARG},
                 {0, 6, 1, 1, PXM_ERR_BAD_ARG}};
    for (const Case& k : cases) {
        PxmRect r{};
        r.x = k.x;
        r.y = k.y;
        r.width = k.w;
        r.height = k.h;
        pixr* out = nullptr;
        EXPECT_EQ(pxmPaletteToColor(ctx, img, &r, &pal, &out), k.err) << k.x << "," << k.y;
        EXPECT_EQ(out, nullptr);
    }
    pixr* out = nullptr;
    EXPECT_EQ(pxmPaletteToColor(ctx, img, nullptr, nullptr, &out), PXM_ERR_NULL_POINTER);
    pixr* bilevel = make(10, 6, 1);
    EXPECT_EQ(pxmPaletteToColor(ctx, bilevel, nullptr, &pal, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    destroy({img, bilevel});
}

}  // namespace
