// The ends of an automatic scan's passes on pages drawn here: a single
// grey pass with a photo (text layer, picture found and cleared, the page
// description), a skewed page straightened, a quarter-turned page turned
// back, a page without text, line removal, the two passes of a grey first
// pass cut to its content and a bilevel second pass over that area; the
// refusals, and stops at every poll leaving no block.
#include <pixmill/autoscan.h>
#include <pixmill/imginfo.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/rescale.h>
#include <pixmill/rotatop.h>
#include <pixmill/shear.h>
#include <pixmill/skew.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "analysis_pages.h"
#include "imagetest.h"
#include "textpage.h"

namespace {

using pxmtest::getPixel;
using pxmtest::Patch;

constexpr uint32_t dpi(uint32_t d) {
    return d << 16;
}

constexpr int32_t kW = 1200, kH = 1630;
constexpr int32_t kMargin = 100;
constexpr Patch kPhoto{600, 760, 420, 420};

class AutoscanPass : public pxmtest::ImageTest {
  protected:
    void SetUp() override {
        ImageTest::SetUp();
        ASSERT_EQ(pxmLoadBaseStrels(ctx), PXM_OK);
        ASSERT_EQ(pxmLoadExtraStrels(ctx), PXM_OK);
    }
    void TearDown() override {
        if (state) pxmAutoscanDestroy(ctx, &state);
        ImageTest::TearDown();
    }

    // The bilevel text of a w x h page at 300 dpi.
    pixr* drawText(int32_t w = kW, int32_t h = kH, int32_t margin = kMargin) {
        pixr* bits = make(w, h, 1);
        pxmtest::TextLayout layout;
        layout.margin = margin;
        pxmtest::drawTextPage(bits, 27, layout);
        return bits;
    }
    // Ink 30 on paper 230; with photo a smooth dark patch over the text.
    pixr* toGrey(pixr* bits, bool photo) {
        pixr* grey = nullptr;
        EXPECT_EQ(pxmConvertBilevelTo8(ctx, bits, PXM_BILEVEL_SET_BLACK, &grey), PXM_OK);
        uint8_t levels[256];
        for (int i = 0; i < 256; ++i) levels[i] = i < 128 ? 30 : 230;
        EXPECT_EQ(pxmMapThroughTable(ctx, grey, levels, &grey), PXM_OK);
        if (photo)
            for (int32_t y = kPhoto.y; y < kPhoto.y + kPhoto.height; ++y)
                for (int32_t x = kPhoto.x; x < kPhoto.x + kPhoto.width; ++x) {
                    const double u = (x - kPhoto.x) / 420.0, v = (y - kPhoto.y) / 420.0;
                    pxmtest::putLevel(grey, x, y, (uint8_t)(40 + 60 * u + 30 * std::sin(9 * v)));
                }
        return grey;
    }

    PxmError feed(pixr* page, int32_t rows, PxmError (*intake)(PxmContext*, PxmAutoscan*, pixr*)) {
        const int32_t h = page->height, w = page->width;
        for (int32_t y = 0; y < h; y += rows) {
            PxmRect r{};
            r.y = y;
            r.width = w;
            r.height = std::min(rows, h - y);
            pixr* strip = nullptr;
            EXPECT_EQ(pxmCropImage(ctx, page, &r, &strip), PXM_OK);
            const PxmError err = intake(ctx, state, strip);
            destroy({strip});
            if (err) return err;
        }
        return PXM_OK;
    }

    // A one-pass scan of the page at 300 dpi (text 300, pictures 100).
    PxmError scanOnePass(pixr* page, uint32_t flags) {
        int32_t rows = 0;
        const int32_t depth = page->depth;
        PxmError err = pxmAutoscanStart(ctx, page->width, page->height, dpi(300), dpi(300), depth,
                                        3, dpi(300), dpi(300), dpi(100), dpi(100), 1,
                                        PXM_MODEL_PLAIN, 0, 0, 0, 0, 0, flags, nullptr, &state,
                                        &rows);
        if (!err) err = feed(page, rows, pxmAutoscanPutStrip);
        return err;
    }

    float skewOf(const pixr* bits) {
        uint32_t confidence = 0;
        float angle = 0;
        EXPECT_EQ(pxmDetectSkew(ctx, bits, 4, &confidence, &angle), PXM_OK);
        return angle;
    }

    uint64_t setPixels(const pixr* img) {
        uint64_t n = 0;
        EXPECT_EQ(pxmCountSetPixels(ctx, img, &n), PXM_OK);
        return n;
    }

    PxmAutoscan* state = nullptr;
};

// A single grey pass: the text layer stays, the photo is found on the
// picture layer, cleared out of the text layer, and both are described.
// Released without a description, the state leaves no block either.
TEST_F(AutoscanPass, OnePassGreyPageWithAPhoto) {
    pixr* bits = drawText();
    pixr* page = toGrey(bits, true);
    for (bool describe : {true, false}) {
        SCOPED_TRACE(describe);
        ASSERT_EQ(scanOnePass(page, 0), PXM_OK);
        ASSERT_EQ(pxmAutoscanEndPass(ctx, state), PXM_OK);
        EXPECT_EQ(state->binarizer, nullptr);
        ASSERT_NE(state->text, nullptr);
        EXPECT_EQ(state->picture, nullptr);
        ASSERT_EQ(state->regionCount, 1);
        EXPECT_NEAR(state->regions[0].x, kPhoto.x / 3, 6);
        EXPECT_NEAR(state->regions[0].y, kPhoto.y / 3, 6);
        EXPECT_EQ(state->text->width, kW);
        EXPECT_EQ(getPixel(state->text, kPhoto.x + 200, kPhoto.y + 200), 0u);
        EXPECT_GT(setPixels(state->text), 10000u);
        if (describe) {
            PxmPageNode* tree = nullptr;
            ASSERT_EQ(pxmAutoscanGetPage(ctx, state, &tree), PXM_OK);
            int32_t count = 0;
            ASSERT_EQ(pxmPageGetRegionCount(ctx, tree, &count), PXM_OK);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(tree->first.node->kind, PXM_NODE_TEXT);
            EXPECT_EQ(tree->first.node->next->kind, PXM_NODE_PICTURE);
            ASSERT_EQ(pxmPageDestroy(ctx, 1, &tree), PXM_OK);
        }
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    }
    destroy({bits, page});
}

// Straightening, turning back, cropping and cleaning up, each on a page
// that needs it: the flag's step runs and leaves the page as asked.
TEST_F(AutoscanPass, OnePassSteps) {
    pixr* bits = drawText(1000, 1200);
    // Skewed by 0.05 radians.
    pixr* skewed = nullptr;
    ASSERT_EQ(pxmShearRotate(ctx, bits, 0.05f, 1, 0, &skewed), PXM_OK);
    ASSERT_GT(std::fabs(skewOf(skewed)), 0.04f);
    ASSERT_EQ(scanOnePass(skewed, PXM_AUTOSCAN_DESKEW), PXM_OK);
    ASSERT_EQ(pxmAutoscanEndPass(ctx, state), PXM_OK);
    EXPECT_NEAR(std::fabs(state->skew), 0.05f, 0.01f);
    EXPECT_LT(std::fabs(skewOf(state->text)), 0.01f);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);

    // Turned by a quarter: the text runs down the page.
    pixr* turned = nullptr;
    ASSERT_EQ(pxmRotate90Copy(ctx, bits, &turned), PXM_OK);
    ASSERT_EQ(scanOnePass(turned, PXM_AUTOSCAN_ORIENT), PXM_OK);
    ASSERT_EQ(pxmAutoscanEndPass(ctx, state), PXM_OK);
    EXPECT_EQ(state->orientation, 90);
    EXPECT_EQ(state->text->width, 1000);
    EXPECT_EQ(state->text->height, 1200);
    uint32_t angle = 1;
    EXPECT_EQ(pxmDetectLandscape(ctx, state->text, &angle), PXM_OK);
    EXPECT_EQ(angle, 0u);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);

    // Cut to the content: the margins go, all the ink stays.
    ASSERT_EQ(scanOnePass(bits, PXM_AUTOSCAN_CROP), PXM_OK);
    ASSERT_EQ(pxmAutoscanEndPass(ctx, state), PXM_OK);
    EXPECT_LT(state->text->width, 1000 - 2 * kMargin + 30);
    EXPECT_LT(state->text->height, 1200 - kMargin);
    EXPECT_GT(setPixels(state->text), setPixels(bits) * 99 / 100);
    EXPECT_EQ(state->finalCrop.width, state->text->width);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);

    // Line removal takes the rule under the first line and keeps text.
    const int32_t ruleY = kMargin + 22 + 12 + 16 + 1;
    ASSERT_EQ(getPixel(bits, 500, ruleY), 1u);
    ASSERT_EQ(scanOnePass(bits, PXM_AUTOSCAN_REMOVE_LINES), PXM_OK);
    ASSERT_EQ(pxmAutoscanEndPass(ctx, state), PXM_OK);
    EXPECT_EQ(state->stage, PXM_STAGE_LINES);
    EXPECT_EQ(getPixel(state->text, 500, ruleY), 0u);
    EXPECT_GT(setPixels(state->text), setPixels(bits) / 2);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    destroy({bits, skewed, turned});
}

// A grey page without text lines: the text layer goes and the page
// description holds the picture layer alone.
TEST_F(AutoscanPass, OnePassPageWithoutText) {
    pixr* page = make(600, 800, 8);
    for (int32_t y = 0; y < 800; ++y)
        for (int32_t x = 0; x < 600; ++x)
            pxmtest::putLevel(page, x, y, (uint8_t)(x > 100 && x < 500 && y > 100 && y < 700
                                                         ? 60 + (x + y) % 90
                                                         : 230));
    ASSERT_EQ(scanOnePass(page, 0), PXM_OK);
    ASSERT_EQ(pxmAutoscanEndPass(ctx, state), PXM_OK);
    EXPECT_EQ(state->text, nullptr);
    ASSERT_NE(state->picture, nullptr);
    PxmPageNode* tree = nullptr;
    ASSERT_EQ(pxmAutoscanGetPage(ctx, state, &tree), PXM_OK);
    EXPECT_EQ(tree->first.node->kind, PXM_NODE_PICTURE);
    EXPECT_EQ(tree->first.node->next, nullptr);
    ASSERT_EQ(pxmPageDestroy(ctx, 1, &tree), PXM_OK);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    destroy({page});
}

// Two passes: a grey first pass at 100 dpi, cut to its content, gives the
// area of a bilevel second pass at 300 dpi; the second pass over that area
// fills the text layer, from which the photo is cleared.
TEST_F(AutoscanPass, TwoPassesCutToTheContent) {
    pixr* bits = drawText();
    pixr* grey = toGrey(bits, true);
    pixr* first = nullptr;
    ASSERT_EQ(pxmRescale(ctx, grey, kW / 3, kH / 3, &first), PXM_OK);
    first->xRes = first->yRes = dpi(100);
    int32_t rows = 0;
    ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, kW / 3, kH / 3, dpi(100), dpi(100), 8, 3, dpi(300),
                                      dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN, 0,
                                      PXM_AUTOSCAN_CROP, nullptr, &state, &rows),
              PXM_OK);
    ASSERT_EQ(feed(first, rows, pxmAutoscanPutPreviewStrip), PXM_OK);
    PxmRect* area = nullptr;
    EXPECT_EQ(pxmAutoscanEndPreviewPass(ctx, state, dpi(300), dpi(300), 2, &area, &rows),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    ASSERT_EQ(pxmAutoscanEndPreviewPass(ctx, state, dpi(300), dpi(300), 1, &area, &rows), PXM_OK);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(rows, 64);
    EXPECT_EQ(state->stage, PXM_STAGE_FIRST_PASS_DONE);
    // The content lies inside the margins, within the search's reduction.
    EXPECT_NEAR(area->x, kMargin, 30);
    EXPECT_NEAR(area->y, kMargin, 30);
    EXPECT_GT(area->width, kW - 2 * kMargin - 60);
    EXPECT_LE(area->x + area->width, kW);
    EXPECT_EQ(state->secondDepth, 1);
    EXPECT_EQ(state->textWidth, area->width);
    EXPECT_EQ(state->textHeight, area->height);
    ASSERT_NE(state->text, nullptr);
    EXPECT_EQ(state->regionCount, 1);
    PxmRect* again = area;
    EXPECT_EQ(pxmAutoscanEndPreviewPass(ctx, state, dpi(300), dpi(300), 1, &again, &rows),
              PXM_ERR_OUTPUT_SET);

    pixr* second = nullptr;
    ASSERT_EQ(pxmCropImage(ctx, bits, area, &second), PXM_OK);
    ASSERT_EQ(feed(second, rows, pxmAutoscanPutAreaStrip), PXM_OK);
    EXPECT_EQ(state->stage, PXM_STAGE_FIRST_PASS_DONE);
    ASSERT_EQ(pxmAutoscanEndAreaPass(ctx, state), PXM_OK);
    EXPECT_EQ(state->stage, PXM_STAGE_CLEAR_PICTURES);
    // The photo's text is cleared, the text outside it stays.
    EXPECT_LT(setPixels(state->text), setPixels(second));
    EXPECT_GT(setPixels(state->text), setPixels(second) / 2);
    PxmPageNode* tree = nullptr;
    ASSERT_EQ(pxmAutoscanGetPage(ctx, state, &tree), PXM_OK);
    ASSERT_EQ(pxmPageDestroy(ctx, 1, &tree), PXM_OK);
    ASSERT_EQ(pxmDestroyRect(ctx, &area), PXM_OK);
    destroy({bits, grey, first, second});
}

// Orientation and crop without deskew: the area of the second pass is the
// content as the scanner sees it (found before the page was cut and
// turned), not a rectangle of the page already cut to it.
TEST_F(AutoscanPass, SecondPassAreaIsInTheScannersFrame) {
    constexpr int32_t kWide = 250;  // margins wider than the half inch searched around
    pixr* bits = drawText(kW, kH, kWide);
    pixr* grey = toGrey(bits, false);
    pixr* first = nullptr;
    ASSERT_EQ(pxmRescale(ctx, grey, kW / 3, kH / 3, &first), PXM_OK);
    first->xRes = first->yRes = dpi(100);
    for (uint32_t flags : {uint32_t{PXM_AUTOSCAN_CROP}, uint32_t{PXM_AUTOSCAN_CROP | PXM_AUTOSCAN_ORIENT}}) {
        SCOPED_TRACE(flags);
        int32_t rows = 0;
        ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, kW / 3, kH / 3, dpi(100), dpi(100), 8, 3, dpi(300),
                                          dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN, 0,
                                          flags, nullptr, &state, &rows),
                  PXM_OK);
        ASSERT_EQ(feed(first, rows, pxmAutoscanPutPreviewStrip), PXM_OK);
        PxmRect* area = nullptr;
        ASSERT_EQ(pxmAutoscanEndPreviewPass(ctx, state, dpi(300), dpi(300), 1, &area, &rows),
                  PXM_OK);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(state->orientation, 0);
        // The content (with the half-inch margin of the early search when
        // it ran) lies where the scan holds it.
        const int32_t margin = flags & PXM_AUTOSCAN_ORIENT ? 150 : 0;
        EXPECT_NEAR(area->x, kWide - margin, 30);
        EXPECT_NEAR(area->y, kWide - margin, 30);
        EXPECT_NEAR(area->width, kW - 2 * kWide + 2 * margin, 60);
        EXPECT_EQ(state->textWidth, area->width);
        ASSERT_EQ(pxmDestroyRect(ctx, &area), PXM_OK);
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    }
    destroy({bits, grey, first});
}

// The resolution of a first pass sets its binarization enlargement; a
// first pass without text hands out no area.
TEST_F(AutoscanPass, FirstPassWithoutText) {
    for (uint32_t d : {75u, 100u, 150u}) {
        SCOPED_TRACE(d);
        pixr* page = make(300, 400, 8);
        PxmRect all{};
        all.width = 300;
        all.height = 400;
        const uint8_t paper = 230;
        ASSERT_EQ(pxmFillRect(ctx, page, &all, &paper), PXM_OK);
        int32_t rows = 0;
        ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, 300, 400, dpi(d), dpi(d), 8, 3, dpi(300), dpi(300),
                                          dpi(d), dpi(d), 1, PXM_MODEL_PLAIN, 0, 0, nullptr,
                                          &state, &rows),
                  PXM_OK);
        ASSERT_EQ(feed(page, rows, pxmAutoscanPutPreviewStrip), PXM_OK);
        PxmRect* area = nullptr;
        rows = -1;
        ASSERT_EQ(pxmAutoscanEndPreviewPass(ctx, state, dpi(300), dpi(300), 1, &area, &rows),
                  PXM_OK);
        EXPECT_EQ(area, nullptr);
        EXPECT_EQ(rows, 0);
        EXPECT_EQ(state->text, nullptr);
        EXPECT_EQ(state->stage, PXM_STAGE_FIRST_PASS_DONE);
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
        destroy({page});
    }
}

TEST_F(AutoscanPass, Refusals) {
    PxmRect* area = nullptr;
    int32_t rows = 0;
    EXPECT_EQ(pxmAutoscanEndPass(ctx, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmAutoscanEndAreaPass(ctx, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmAutoscanEndPreviewPass(ctx, nullptr, dpi(300), dpi(300), 1, &area, &rows),
              PXM_ERR_NULL_POINTER);
    ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, 100, 100, dpi(100), dpi(100), 8, 3, dpi(300),
                                      dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN, 0, 0,
                                      nullptr, &state, &rows),
              PXM_OK);
    EXPECT_EQ(pxmAutoscanEndPreviewPass(ctx, state, dpi(300), dpi(300), 1, nullptr, &rows),
              PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmAutoscanEndPreviewPass(ctx, state, dpi(300), dpi(300), 24, &area, &rows),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    // The second pass has no text layer yet.
    EXPECT_EQ(pxmAutoscanEndAreaPass(ctx, state), PXM_ERR_NULL_POINTER);
    pixr* image = nullptr;
    EXPECT_EQ(pxmAutoscanTurn(ctx, 90, 1, &image), PXM_OK);
    EXPECT_EQ(pxmAutoscanRotate(ctx, 0.1f, 1, &image), PXM_OK);
    EXPECT_EQ(pxmAutoscanCutScaled(ctx, nullptr, 1, 1, nullptr), PXM_ERR_NULL_POINTER);
}

// The quarter turn in place (more than 256 rows) and into a new image
// agree; a grey turn beyond 0.12 replaces the image.
TEST_F(AutoscanPass, TurnAndRotateHelpers) {
    for (int32_t h : {200, 300}) {
        pixr* a = random(120, h, 8);
        pixr* expect = nullptr;
        ASSERT_EQ(pxmRotate270Copy(ctx, a, &expect), PXM_OK);
        ASSERT_EQ(pxmAutoscanTurn(ctx, 90, 1, &a), PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(a, expect)) << h;
        ASSERT_EQ(pxmAutoscanTurn(ctx, 0, 1, &a), PXM_OK);
        EXPECT_TRUE(pxmtest::sameImage(a, expect)) << h;
        destroy({a, expect});
    }
    pixr* g = random(200, 150, 8);
    pixr* before = g;
    ASSERT_EQ(pxmAutoscanRotate(ctx, 0.05f, 1, &g), PXM_OK);
    EXPECT_EQ(g, before);
    ASSERT_EQ(pxmAutoscanRotate(ctx, 0.15f, 1, &g), PXM_OK);
    EXPECT_NE(g, before);
    EXPECT_EQ(g->width, 200);
    destroy({g});
    // Cut at a scale: a third of the rectangle, clipped to the image.
    pixr* c = random(100, 100, 8);
    PxmRect r{};
    r.x = 30;
    r.y = 60;
    r.width = 300;
    r.height = 300;
    ASSERT_EQ(pxmAutoscanCutScaled(ctx, &r, 1.0f / 3, 1.0f / 3, c), PXM_OK);
    EXPECT_EQ(c->width, 90);
    EXPECT_EQ(c->height, 80);
    destroy({c});
}

// A stop answered at any poll of a single pass's end leaves the state
// releasable without a block left.
TEST_F(AutoscanPass, StopsDuringThePassEndLeaveNothing) {
    pixr* bits = drawText(400, 500);
    pixr* page = toGrey(bits, false);
    bool finished = false;
    long stopped = 0;
    for (long n = 0; n < 20000 && !finished; ++n) {
        pxmtest::progressGoOn();
        ASSERT_EQ(scanOnePass(page, PXM_AUTOSCAN_DESKEW | PXM_AUTOSCAN_CROP), PXM_OK);
        pxmtest::progressStopAfter(n);
        const PxmError err = pxmAutoscanEndPass(ctx, state);
        finished = err == PXM_OK;
        if (!finished) {
            ++stopped;
            EXPECT_TRUE(err == PXM_ERR_CANCELLED || err == 1) << n << ": " << err;
        }
        pxmtest::progressGoOn();
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(stopped, 3);
    destroy({bits, page});
}

}  // namespace
