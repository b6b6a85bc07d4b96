// The automatic scan analysis: starts and their refusals, a grey 300 dpi
// page drawn here (text lines, a rule, a photo patch) fed through the
// intakes in the announced strips with a short last strip, strips past the
// page, the preview drawing, picture regions and the page description, and
// pages without text: cut, straightened and cut to their corners.
#include <pixmill/autoscan.h>
#include <pixmill/binarize.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/strel.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "analysis_pages.h"
#include "imagetest.h"
#include "textpage.h"

namespace {

using pxmtest::getPixel;
using pxmtest::Patch;

constexpr uint32_t dpi(uint32_t d) {
    return d << 16;
}

constexpr int32_t kW = 1200, kH = 1630;  // 25 strips of 64 rows and one of 30
constexpr Patch kPhoto{600, 760, 420, 420};

class Autoscan : public pxmtest::ImageTest {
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

    // The page at 300 dpi: ink 30 on paper 230, a rule under the first
    // line, and with `photo` a smooth dark patch instead of the text under
    // it. `ink` receives the bilevel drawing when asked for.
    pixr* drawPage(bool photo, pixr** ink = nullptr) {
        pixr* bits = make(kW, kH, 1);
        pxmtest::TextLayout layout;
        layout.margin = 100;
        pxmtest::drawTextPage(bits, 27, layout);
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
        if (ink)
            *ink = bits;
        else
            destroy({bits});
        return grey;
    }

    // Feeds the page to intake in strips of `rows` rows (the last one
    // shorter); the first failure is returned.
    PxmError feed(pixr* page, int32_t rows,
                  PxmError (*intake)(PxmContext*, PxmAutoscan*, pixr*)) {
        const int32_t h = page->planeCount > 1 ? page->planes[0]->height : page->height;
        const int32_t w = page->planeCount > 1 ? page->planes[0]->width : page->width;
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

    PxmError startOnePass(int32_t depth, uint32_t scanDpi, uint32_t textDpi, uint32_t picDpi,
                          uint32_t flags, int32_t w = kW, int32_t h = kH, int32_t planes = 1,
                          pixr* preview = nullptr) {
        rows = 0;
        return pxmAutoscanStart(ctx, w, h, dpi(scanDpi), dpi(scanDpi), depth, 3, dpi(textDpi),
                                dpi(textDpi), dpi(picDpi), dpi(picDpi), planes,
                                planes == 3 ? PXM_MODEL_RGB : PXM_MODEL_PLAIN, 0, 0, 0, 0, 0,
                                flags, preview, &state, &rows);
    }

    // Rows of an 8-bit plane whose pixels are all 0 (never written).
    int32_t blackRows(const pixr* img) {
        int32_t n = 0;
        for (int32_t y = 0; y < img->height; ++y) {
            uint32_t top = 0;
            for (int32_t x = 0; x < img->width; x += 7) top = std::max(top, getPixel(img, x, y));
            n += top == 0;
        }
        return n;
    }

    PxmAutoscan* state = nullptr;
    int32_t rows = 0;
};

// The primary plane: the image itself, the green plane of a colour image.
const pixr* greenOf(const pixr* img) {
    return img->planeCount > 1 ? img->planes[1] : img;
}

uint64_t setPixels(PxmContext* ctx, const pixr* img) {
    uint64_t n = 0;
    EXPECT_EQ(pxmCountSetPixels(ctx, img, &n), PXM_OK);
    return n;
}

// The grey page in the announced strips: every picture row written, every
// row taken, and once the run is finished (the pass end does that) the
// text layer is what binarizing the whole page gives.
TEST_F(Autoscan, OnePassGreyIntakeBuildsBothLayers) {
    pixr* page = drawPage(true);
    ASSERT_EQ(startOnePass(8, 300, 300, 100, 0), PXM_OK);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(rows, 64);
    EXPECT_EQ(state->stage, PXM_STAGE_STRIPS);
    ASSERT_NE(state->text, nullptr);
    ASSERT_NE(state->picture, nullptr);
    ASSERT_NE(state->binarizer, nullptr);
    EXPECT_EQ(state->text->width, kW);
    EXPECT_EQ(state->text->height, kH);
    EXPECT_EQ(state->picture->width, kW / 3);
    EXPECT_EQ(state->picture->height, kH / 3);
    EXPECT_EQ(state->picture->xRes, dpi(100));
    EXPECT_FLOAT_EQ(state->pictureXScale, 1.0f / 3);
    EXPECT_FLOAT_EQ(state->textYScale, 1.0f);

    ASSERT_EQ(feed(page, rows, pxmAutoscanPutStrip), PXM_OK);
    int32_t stage = -1;
    EXPECT_EQ(pxmAutoscanGetStage(ctx, state, &stage), PXM_OK);
    EXPECT_EQ(stage, PXM_STAGE_STRIPS);
    EXPECT_EQ(state->rowsReceived, kH);
    EXPECT_NEAR(state->pictureRowsExact, kH / 3.0, 0.01);
    EXPECT_EQ(state->pictureRow, kH / 3);
    EXPECT_EQ(blackRows(state->picture), 0);
    // The photo patch, a third the size, is dark; paper stays light.
    EXPECT_LT(getPixel(state->picture, (kPhoto.x + 60) / 3, (kPhoto.y + 60) / 3), 120u);
    EXPECT_GT(getPixel(state->picture, 10, kH / 3 - 2), 200u);

    ASSERT_EQ(pxmBinarizeFinish(ctx, &state->binarizer), PXM_OK);
    pixr* whole = nullptr;
    ASSERT_EQ(pxmBinarizeImage(ctx, page, 0, nullptr, 1, 0, 0, &whole), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(state->text, whole));
    EXPECT_GT(setPixels(ctx, state->text), 10000u);
    destroy({page, whole});
}

// Strip rows and layer sizes by scan and text resolution; each layer is
// written to its last row.
TEST_F(Autoscan, OnePassScalesStripsToTheLayers) {
    struct Case {
        int32_t depth, planes;
        uint32_t scan, text, picture, flags;
        int32_t rows, textW, textH, picW, picH;
    } cases[] = {
        {8, 1, 300, 300, 100, PXM_AUTOSCAN_ADAPTIVE, 128, 600, 400, 200, 133},
        {8, 1, 200, 300, 100, 0, 43, 900, 600, 300, 200},   // 3/2 text, 1/2 pictures
        {8, 1, 150, 300, 150, 0, 32, 1200, 800, 600, 400},  // doubled text, pictures as scanned
        {8, 3, 300, 300, 100, 0, 64, 600, 400, 200, 133},   // colour
        {8, 3, 200, 300, 150, 0, 43, 900, 600, 450, 300},   // colour pictures rescaled
        {4, 1, 300, 300, 120, 0, 64, 600, 400, 240, 160},   // pictures rescaled
        {1, 1, 150, 300, 100, 0, 32, 1200, 800, 0, 0},      // bilevel scaled to twice its height
        {1, 1, 300, 300, 100, PXM_AUTOSCAN_DESPECKLE, 64, 600, 400, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits x " + std::to_string(c.planes) + " at " +
                     std::to_string(c.scan));
        ASSERT_EQ(
            startOnePass(c.depth, c.scan, c.text, c.picture, c.flags, 600, 400, c.planes),
            PXM_OK);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(state->text->width, c.textW);
        EXPECT_EQ(state->text->height, c.textH);
        if (c.depth == 1) {
            EXPECT_EQ(state->picture, nullptr);
            EXPECT_EQ(state->pictureXScale, 1.0f);
        } else {
            ASSERT_NE(state->picture, nullptr);
            EXPECT_EQ(state->picture->planeCount, c.planes);
            EXPECT_EQ(greenOf(state->picture)->width, c.picW);
            EXPECT_EQ(greenOf(state->picture)->height, c.picH);
        }
        // A page of dark and light stripes, stroke-wide, so that every
        // written row has light pixels and the binarizers see text.
        pixr* page = make(600, 400, c.depth, c.planes);
        const uint32_t light = c.depth == 1 ? 0 : (1u << c.depth) - 2;
        for (int32_t p = 0; p < c.planes; ++p)
            for (int32_t y = 0; y < 400; ++y)
                for (int32_t x = 0; x < 600; ++x)
                    pxmtest::setPixel(c.planes > 1 ? page->planes[p] : page, x, y,
                                      (x / 6) % 2 ? light : 1);
        ASSERT_EQ(feed(page, c.rows, pxmAutoscanPutStrip), PXM_OK);
        EXPECT_EQ(state->rowsReceived, 400);
        if (c.depth == 1) {
            EXPECT_EQ(state->textRow, c.textH);
            // The last text row holds the bands.
            EXPECT_EQ(getPixel(state->text, 1, c.textH - 1), 1u);
            EXPECT_EQ(getPixel(state->text, c.textW * 8 / 600, c.textH - 1), 0u);
        } else {
            EXPECT_EQ(state->pictureRow, c.picH);
            EXPECT_EQ(state->textRow, 0);
            if (c.depth == 8) {
                for (int32_t p = 0; p < c.planes; ++p)
                    EXPECT_EQ(blackRows(c.planes > 1 ? state->picture->planes[p] : state->picture), 0);
            }
            if (state->binarizer) {
                ASSERT_EQ(pxmBinarizeFinish(ctx, &state->binarizer), PXM_OK);
            }
            if (state->adaptive) {
                ASSERT_EQ(pxmBinarizeAdaptiveFinish(ctx, &state->adaptive), PXM_OK);
            }
            // The plain binarizer took the stripes as ink down to the last
            // strip's rows (the adaptive one thresholds only small areas of
            // contrast, which stripes over the page are not).
            if (!(c.flags & PXM_AUTOSCAN_ADAPTIVE)) {
                EXPECT_EQ(getPixel(state->text, 1, c.textH - 8), 1u);
                EXPECT_EQ(getPixel(state->text, c.textW * 8 / 600, c.textH - 8), 0u);
            }
        }
        destroy({page});
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
        EXPECT_EQ(state, nullptr);
    }
}

// A strip of another width or one running past the page is refused by
// every intake, and the rows taken before stay.
TEST_F(Autoscan, StripsPastThePageOrOfAnotherWidthAreRefused) {
    struct Case {
        const char* what;
        std::function<void()> start;
        PxmError (*intake)(PxmContext*, PxmAutoscan*, pixr*);
        int32_t depth, width, height;
    } cases[] = {
        {"one pass, grey", [&] { ASSERT_EQ(startOnePass(8, 300, 300, 100, 0, 320, 200), PXM_OK); },
         pxmAutoscanPutStrip, 8, 320, 200},
        {"one pass, bilevel",
         [&] { ASSERT_EQ(startOnePass(1, 300, 300, 100, 0, 320, 200), PXM_OK); },
         pxmAutoscanPutStrip, 1, 320, 200},
        {"first pass",
         [&] {
             ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, 320, 200, dpi(100), dpi(100), 8, 3, dpi(300),
                                               dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN,
                                               0, 0, nullptr, &state, &rows),
                       PXM_OK);
         },
         pxmAutoscanPutPreviewStrip, 8, 320, 200},
        {"second pass, bilevel",
         [&] {
             ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, 100, 80, dpi(100), dpi(100), 8, 3, dpi(300),
                                               dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN,
                                               0, 0, nullptr, &state, &rows),
                       PXM_OK);
             // What the first pass end leaves for a bilevel second pass.
             state->secondDepth = 1;
             state->textWidth = 320;
             state->textHeight = 200;
             ASSERT_EQ(pxmCreateImage(ctx, 320, 200, 1, dpi(300), dpi(300), 32, &state->text),
                       PXM_OK);
             state->stage = PXM_STAGE_FIRST_PASS_DONE;
         },
         pxmAutoscanPutAreaStrip, 1, 320, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.start();
        ASSERT_NE(state, nullptr);
        pixr* page = random(c.width, c.height, c.depth, 0.3);
        ASSERT_EQ(feed(page, 64, c.intake), PXM_OK);
        EXPECT_EQ(state->rowsReceived, c.height);
        pixr* one = make(c.width, 1, c.depth);
        pixr* wide = make(c.width + 1, 8, c.depth);
        EXPECT_EQ(c.intake(ctx, state, one), PXM_ERR_STRIP_ROWS);
        EXPECT_EQ(state->rowsReceived, c.height);
        EXPECT_EQ(c.intake(ctx, state, wide), PXM_ERR_STRIP_WIDTH);
        EXPECT_EQ(c.intake(ctx, nullptr, one), PXM_ERR_NULL_POINTER);
        EXPECT_EQ(c.intake(ctx, state, nullptr), PXM_ERR_NULL_POINTER);
        // The rows taken are still there.
        const pixr* kept = c.intake == pxmAutoscanPutPreviewStrip ? state->picture
                           : c.depth == 1                         ? state->text
                                                                  : nullptr;
        if (kept) {
            EXPECT_TRUE(pxmtest::sameImage(kept, page));
        }
        // One row too many in a strip of several.
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
        c.start();
        pixr* tall = make(c.width, c.height + 1, c.depth);
        EXPECT_EQ(c.intake(ctx, state, tall), PXM_ERR_STRIP_ROWS);
        EXPECT_EQ(state->rowsReceived, 0);
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
        destroy({page, one, wide, tall});
    }
}

// Under the despeckle flag bilevel strips lose their specks before they
// reach the text layer, in the one-pass and the second-pass intake.
TEST_F(Autoscan, DespeckledBilevelStrips) {
    for (bool secondPass : {false, true}) {
        SCOPED_TRACE(secondPass ? "second pass" : "one pass");
        if (secondPass) {
            ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, 100, 80, dpi(100), dpi(100), 8, 3, dpi(300),
                                              dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN,
                                              0, PXM_AUTOSCAN_DESPECKLE, nullptr, &state, &rows),
                      PXM_OK);
            state->secondDepth = 1;
            state->textWidth = 256;
            state->textHeight = 64;
            ASSERT_EQ(pxmCreateImage(ctx, 256, 64, 1, dpi(300), dpi(300), 32, &state->text),
                      PXM_OK);
        } else {
            ASSERT_EQ(startOnePass(1, 300, 300, 100, PXM_AUTOSCAN_DESPECKLE, 256, 64), PXM_OK);
        }
        pixr* strip = make(256, 64, 1);
        pxmtest::fillRect(strip, 10, 10, 2, 2);    // a speck
        pxmtest::fillRect(strip, 100, 20, 40, 30);  // a block
        ASSERT_EQ((secondPass ? pxmAutoscanPutAreaStrip : pxmAutoscanPutStrip)(ctx, state, strip),
                  PXM_OK);
        EXPECT_EQ(getPixel(state->text, 10, 10), 0u);
        EXPECT_EQ(getPixel(state->text, 120, 35), 1u);
        EXPECT_EQ(setPixels(ctx, state->text), 40u * 30u);
        EXPECT_EQ(state->textRow, 64);
        EXPECT_EQ(getPixel(strip, 10, 10), 1u);  // the strip stays the caller's
        destroy({strip});
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    }
}

// The first pass is copied whole into the picture layer and drawn into the
// preview after every second strip.
TEST_F(Autoscan, FirstPassFillsThePageAndThePreview) {
    pixr* preview = make(40, 54, 8);
    ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, 400, 543, dpi(100), dpi(100), 8, 3, dpi(300),
                                      dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN, 0, 0,
                                      preview, &state, &rows),
              PXM_OK);
    pixr* page = make(400, 543, 8);
    PxmRect all{};
    all.width = 400;
    all.height = 543;
    const uint8_t paper = 230;
    ASSERT_EQ(pxmFillRect(ctx, page, &all, &paper), PXM_OK);
    std::vector<uint32_t> topOfPreview;
    for (int32_t y = 0; y < 543; y += 64) {
        PxmRect r{};
        r.y = y;
        r.width = 400;
        r.height = std::min(64, 543 - y);
        pixr* strip = nullptr;
        ASSERT_EQ(pxmCropImage(ctx, page, &r, &strip), PXM_OK);
        ASSERT_EQ(pxmAutoscanPutPreviewStrip(ctx, state, strip), PXM_OK);
        topOfPreview.push_back(getPixel(preview, 20, 2));
        destroy({strip});
    }
    EXPECT_EQ(topOfPreview[0], 0u);  // the empty page the start drew
    EXPECT_GT(topOfPreview[1], 200u);
    EXPECT_EQ(state->rowsReceived, 543);
    EXPECT_EQ(state->pictureRow, 543);
    EXPECT_TRUE(pxmtest::sameImage(state->picture, page));
    EXPECT_EQ(state->stage, PXM_STAGE_STRIPS);
    destroy({page});
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    destroy({preview});
}

// The second pass of grey strips goes through the binarization run that
// the first pass end starts, strip by strip.
TEST_F(Autoscan, SecondPassGreyStripsAreBinarized) {
    pixr* page = drawPage(false);
    ASSERT_EQ(pxmAutoscanStartTwoPass(ctx, 400, 543, dpi(100), dpi(100), 8, 3, dpi(300),
                                      dpi(300), dpi(100), dpi(100), 1, PXM_MODEL_PLAIN, 0, 0,
                                      nullptr, &state, &rows),
              PXM_OK);
    EXPECT_EQ(rows, 64);
    state->secondDepth = 8;
    state->textWidth = kW;
    state->textHeight = kH;
    ASSERT_EQ(pxmBinarizeStart(ctx, kW, kH, 8, dpi(300), 0, nullptr, 1, 0, 0, &state->text,
                               &state->binarizer),
              PXM_OK);
    ASSERT_EQ(feed(page, 64, pxmAutoscanPutAreaStrip), PXM_OK);
    EXPECT_EQ(state->rowsReceived, kH);
    ASSERT_EQ(pxmBinarizeFinish(ctx, &state->binarizer), PXM_OK);
    pixr* whole = nullptr;
    ASSERT_EQ(pxmBinarizeImage(ctx, page, 0, nullptr, 1, 0, 0, &whole), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(state->text, whole));
    // A strip of another depth does not pass the check.
    pixr* bits = make(kW, 8, 1);
    EXPECT_EQ(pxmAutoscanPutAreaStrip(ctx, state, bits), PXM_ERR_DEPTH_NOT_ALLOWED);
    destroy({page, whole, bits});
}

// A stop answered by the progress poll at any point of the intake ends it
// with the stop's result; the state is released without a block left.
TEST_F(Autoscan, StopsDuringTheIntakeLeaveNothing) {
    pixr* page = random(320, 200, 8, 0.5);
    std::vector<pixr*> strips;
    for (int32_t y = 0; y < 200; y += 64) {
        PxmRect r{};
        r.y = y;
        r.width = 320;
        r.height = std::min(64, 200 - y);
        pixr* strip = nullptr;
        ASSERT_EQ(pxmCropImage(ctx, page, &r, &strip), PXM_OK);
        strips.push_back(strip);
    }
    bool finished = false;
    for (long n = 0; n < 5000 && !finished; ++n) {
        pxmtest::progressGoOn();
        ASSERT_EQ(startOnePass(8, 300, 300, 100, 0, 320, 200), PXM_OK);
        ASSERT_EQ(rows, 64);
        pxmtest::progressStopAfter(n);
        PxmError err = PXM_OK;
        for (size_t i = 0; !err && i < strips.size(); ++i)
            err = pxmAutoscanPutStrip(ctx, state, strips[i]);
        finished = err == PXM_OK;
        if (!finished) {
            EXPECT_TRUE(err == PXM_ERR_CANCELLED || err == 1) << n << ": " << err;
        }
        pxmtest::progressGoOn();
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    }
    EXPECT_TRUE(finished);
    for (pixr* s : strips) destroy({s});
    destroy({page});
}

TEST_F(Autoscan, StartsRefuseBadArguments) {
    pixr* preview4 = make(50, 60, 4);
    pixr* preview8 = make(50, 60, 8);
    auto twoPass = [&](int32_t depth, uint32_t res, uint32_t textRes, pixr* preview) {
        return pxmAutoscanStartTwoPass(ctx, 100, 120, res, res, depth, 3, textRes, textRes,
                                       dpi(100), dpi(100), 1, PXM_MODEL_PLAIN, 0, 0, preview,
                                       &state, &rows);
    };
    auto onePass = [&](int32_t depth, uint32_t res, uint32_t picRes, pixr* preview) {
        return pxmAutoscanStart(ctx, 100, 120, res, res, depth, 3, dpi(300), dpi(300), picRes,
                                picRes, 1, PXM_MODEL_PLAIN, 0, 0, 0, 0, 0, 0, preview, &state,
                                &rows);
    };
    struct Case {
        const char* what;
        PxmError got, want;
    } cases[] = {
        {"two pass bilevel", twoPass(1, dpi(100), dpi(300), nullptr), PXM_ERR_DEPTH_NOT_ALLOWED},
        {"two pass no resolution", twoPass(8, 0, dpi(300), nullptr), PXM_ERR_RESOLUTION},
        {"two pass below 1 dpi", twoPass(8, 0xFFFF, dpi(300), nullptr), PXM_ERR_RESOLUTION},
        {"two pass no text resolution", twoPass(8, dpi(100), 0, nullptr), PXM_ERR_RESOLUTION},
        {"two pass 4-bit preview", twoPass(8, dpi(100), dpi(300), preview4),
         PXM_ERR_DEPTH_NOT_ALLOWED},
        {"one pass 2 bits", onePass(2, dpi(300), dpi(100), nullptr), PXM_ERR_DEPTH_NOT_ALLOWED},
        {"one pass no picture resolution", onePass(8, dpi(300), 0, nullptr), PXM_ERR_RESOLUTION},
        {"two pass without out", pxmAutoscanStartTwoPass(ctx, 100, 120, dpi(100), dpi(100), 8, 3,
                                                         dpi(300), dpi(300), dpi(100), dpi(100),
                                                         1, PXM_MODEL_PLAIN, 0, 0, nullptr,
                                                         nullptr, &rows),
         PXM_ERR_NULL_POINTER},
        {"one pass without strip rows",
         pxmAutoscanStart(ctx, 100, 120, dpi(300), dpi(300), 8, 3, dpi(300), dpi(300), dpi(100),
                          dpi(100), 1, PXM_MODEL_PLAIN, 0, 0, 0, 0, 0, 0, nullptr, &state,
                          nullptr),
         PXM_ERR_NULL_POINTER},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(state, nullptr);
    EXPECT_FALSE(stats.reports.empty());
    // The one-pass start does not check the preview; an out pointer that
    // already holds a state is refused.
    ASSERT_EQ(onePass(8, dpi(300), dpi(100), preview4), PXM_OK);
    PxmAutoscan* held = state;
    EXPECT_EQ(onePass(8, dpi(300), dpi(100), nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(state, held);
    EXPECT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    EXPECT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmAutoscanDestroy(ctx, nullptr), PXM_ERR_NULL_POINTER);
    int32_t stage = 0;
    EXPECT_EQ(pxmAutoscanGetStage(ctx, nullptr, &stage), PXM_ERR_NULL_POINTER);
    ASSERT_EQ(twoPass(8, dpi(100), dpi(300), preview8), PXM_OK);
    EXPECT_EQ(rows, 64);
    EXPECT_EQ(state->stage, PXM_STAGE_STRIPS);
    EXPECT_EQ(state->picture->width, 100);
    EXPECT_EQ(state->picture->xRes, dpi(100));
    EXPECT_EQ(state->finalCrop.width, 100);
    EXPECT_EQ(state->earlyCrop.height, 120);
    destroy({preview4, preview8});
}

TEST_F(Autoscan, FailedAllocationsInTheStartsLeaveNothing) {
    pixr* preview = make(40, 40, 8);
    pixr* colourPreview = make(40, 40, 8, 3);
    for (uint32_t flags : {0u, (uint32_t)PXM_AUTOSCAN_ADAPTIVE}) {
        EXPECT_EQ(pxmtest::injectFailures(
                      stats, [&] { return startOnePass(8, 300, 300, 100, flags, 200, 150, 1, preview); },
                      [&] { pxmAutoscanDestroy(ctx, &state); }),
                  "");
        EXPECT_EQ(state, nullptr);
    }
    EXPECT_EQ(pxmtest::injectFailures(
                  stats,
                  [&] {
                      return pxmAutoscanStartTwoPass(ctx, 200, 150, dpi(100), dpi(100), 8, 3,
                                                     dpi(300), dpi(300), dpi(100), dpi(100), 3,
                                                     PXM_MODEL_RGB, 0, 0, colourPreview, &state,
                                                     &rows);
                  },
                  [&] { pxmAutoscanDestroy(ctx, &state); }),
              "");
    destroy({preview, colourPreview});
}

// The preview shows the image scaled to fit; the rest of it is set.
TEST_F(Autoscan, PreviewDrawing) {
    struct Case {
        const char* what;
        int32_t imageDepth, imagePlanes, imageW, imageH;
        int32_t previewDepth, previewPlanes, previewW, previewH;
        int32_t drawnW, drawnH;  // 0: refused
    } cases[] = {
        {"same aspect", 8, 1, 200, 100, 8, 1, 80, 40, 80, 40},
        {"taller image", 8, 1, 100, 200, 8, 1, 80, 80, 40, 80},
        {"wider image", 8, 3, 200, 50, 8, 3, 80, 80, 80, 20},
        {"bilevel into 4 bits", 1, 1, 128, 64, 4, 1, 64, 32, 64, 32},
        {"4 bits into 8", 4, 1, 64, 64, 8, 1, 32, 32, 32, 32},
        {"grey into colour", 8, 1, 64, 64, 8, 3, 32, 32, 32, 32},
        {"colour into grey", 8, 3, 64, 64, 8, 1, 32, 32, 0, 0},
        {"grey into bilevel", 8, 1, 64, 64, 1, 1, 32, 32, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pixr* preview = make(c.previewW, c.previewH, c.previewDepth, c.previewPlanes);
        ASSERT_EQ(startOnePass(1, 300, 300, 300, 0, 64, 64, 1, preview), PXM_OK);
        // The image: dark (ink for bilevel) everywhere.
        pixr* img = make(c.imageW, c.imageH, c.imageDepth, c.imagePlanes);
        if (c.imageDepth == 1) {
            PxmRect all{};
            all.width = c.imageW;
            all.height = c.imageH;
            const uint8_t one[3] = {1, 1, 1};
            ASSERT_EQ(pxmFillRect(ctx, img, &all, one), PXM_OK);
        }
        const PxmError err = pxmAutoscanUpdatePreview(ctx, state, img);
        if (c.drawnW == 0) {
            EXPECT_EQ(err, PXM_ERR_PREVIEW_FORMAT);
        } else {
            ASSERT_EQ(err, PXM_OK);
            const uint32_t white = (1u << c.previewDepth) - 1;
            for (int32_t p = 0; p < c.previewPlanes; ++p) {
                const pixr* plane = c.previewPlanes > 1 ? preview->planes[p] : preview;
                for (int32_t y = 0; y < c.previewH; ++y)
                    for (int32_t x = 0; x < c.previewW; ++x) {
                        const bool drawn = x < c.drawnW && y < c.drawnH;
                        ASSERT_EQ(getPixel(plane, x, y), drawn ? 0u : white)
                            << p << " " << x << "," << y;
                    }
            }
        }
        destroy({img});
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
        destroy({preview});
    }
    // Without a preview nothing is drawn.
    ASSERT_EQ(startOnePass(1, 300, 300, 300, 0, 64, 64), PXM_OK);
    EXPECT_EQ(pxmAutoscanUpdatePreview(ctx, state, state->text), PXM_OK);
    EXPECT_EQ(pxmAutoscanUpdatePreview(ctx, nullptr, state->text), PXM_ERR_NULL_POINTER);
}

// The intake redraws the preview as the page comes in.
TEST_F(Autoscan, IntakeDrawsThePreview) {
    pixr* page = drawPage(true);
    pixr* preview = make(120, 163, 8);
    ASSERT_EQ(startOnePass(8, 300, 300, 100, 0, kW, kH, 1, preview), PXM_OK);
    ASSERT_EQ(feed(page, rows, pxmAutoscanPutStrip), PXM_OK);
    // Light paper at the top, the dark photo patch, black (not yet drawn)
    // nowhere above the last redraw.
    EXPECT_GT(getPixel(preview, 5, 5), 200u);
    EXPECT_LT(getPixel(preview, (kPhoto.x + 100) / 10, (kPhoto.y + 100) / 10), 120u);
    EXPECT_GT(getPixel(preview, 5, 150), 200u);
    destroy({page});
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    destroy({preview});
}

// After the intake: the photo is found on the picture layer and cut out,
// cleared out of the text layer, and the page description holds the text
// layer and the picture with its mask.
TEST_F(Autoscan, PicturesAndThePageDescription) {
    pixr* page = drawPage(true);
    ASSERT_EQ(startOnePass(8, 300, 300, 100, PXM_AUTOSCAN_ENHANCE), PXM_OK);
    ASSERT_EQ(feed(page, rows, pxmAutoscanPutStrip), PXM_OK);
    ASSERT_EQ(pxmBinarizeFinish(ctx, &state->binarizer), PXM_OK);
    const uint64_t inkBefore = setPixels(ctx, state->text);
    ASSERT_EQ(pxmAutoscanFindPictures(ctx, state), PXM_OK);
    EXPECT_EQ(state->picture, nullptr);  // taken by the first region
    ASSERT_EQ(state->regionCount, 1);
    const PxmPictureComponent& region = state->regions[0];
    const PxmPictureComponent& mask = state->masks[0];
    EXPECT_NEAR(region.x, kPhoto.x / 3, 6);
    EXPECT_NEAR(region.y, kPhoto.y / 3, 6);
    EXPECT_NEAR(region.image->width, kPhoto.width / 3, 12);
    EXPECT_EQ(region.image->width, mask.image->width);
    EXPECT_EQ(region.image->height, mask.image->height);
    EXPECT_EQ(region.image->xRes, dpi(100));

    ASSERT_EQ(pxmAutoscanMaskPictures(ctx, state), PXM_OK);
    EXPECT_EQ(state->stage, PXM_STAGE_CLEAR_PICTURES);
    const uint64_t inkAfter = setPixels(ctx, state->text);
    EXPECT_LT(inkAfter, inkBefore);
    // Nothing left inside the photo.
    for (int32_t y = kPhoto.y + 20; y < kPhoto.y + kPhoto.height - 20; y += 10)
        for (int32_t x = kPhoto.x + 20; x < kPhoto.x + kPhoto.width - 20; x += 10)
            ASSERT_EQ(getPixel(state->text, x, y), 0u) << x << "," << y;

    PxmPageNode* tree = nullptr;
    ASSERT_EQ(pxmAutoscanGetPage(ctx, state, &tree), PXM_OK);
    EXPECT_EQ(state->stage, PXM_STAGE_PAGE);
    EXPECT_EQ(tree->width, kW * 2540 / 300);
    EXPECT_EQ(tree->height, kH * 2540 / 300);
    int32_t count = 0;
    ASSERT_EQ(pxmPageGetRegionCount(ctx, tree, &count), PXM_OK);
    ASSERT_EQ(count, 2);
    PxmPageNode* text = tree->first.node;
    PxmPageNode* pic = text->next;
    EXPECT_EQ(text->kind, PXM_NODE_TEXT);
    EXPECT_EQ(text->first.image, state->text);
    EXPECT_EQ(text->mask, nullptr);
    EXPECT_EQ(text->width, tree->width);
    EXPECT_EQ(pic->kind, PXM_NODE_PICTURE);
    EXPECT_EQ(pic->first.image, region.image);
    EXPECT_EQ(pic->mask, mask.image);
    EXPECT_EQ(pic->x, region.x * 2540 / 100);
    EXPECT_EQ(pic->y, region.y * 2540 / 100);
    EXPECT_EQ(pic->width, region.image->width * 2540 / 100);
    // A second description over the same images; the first is released
    // with them, as a session does when handing out its regions failed.
    PxmPageNode* again = nullptr;
    ASSERT_EQ(pxmAutoscanGetPage(ctx, state, &again), PXM_OK);
    EXPECT_EQ(again->first.node->next->first.image, region.image);
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &again), PXM_OK);
    EXPECT_EQ(pxmPageDestroy(ctx, 1, &tree), PXM_OK);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    destroy({page});
}

// Positions of pictures on a page kept skewed by 0.069813 to 0.12 radians
// either way are brought in by the cosine; a layer without pictures is
// released and the description holds the text layer alone.
TEST_F(Autoscan, PicturePositionsUnderAKeptSkew) {
    pixr* page = drawPage(true);
    struct Case {
        float skew;
        bool scaled;
    } cases[] = {{0.0f, false}, {0.08f, true}, {-0.08f, true}, {0.05f, false}, {-0.13f, false}};
    int32_t x0 = 0, y0 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skew);
        ASSERT_EQ(startOnePass(8, 300, 300, 100, 0), PXM_OK);
        ASSERT_EQ(feed(page, rows, pxmAutoscanPutStrip), PXM_OK);
        state->skew = c.skew;
        ASSERT_EQ(pxmAutoscanFindPictures(ctx, state), PXM_OK);
        ASSERT_EQ(state->regionCount, 1);
        if (c.skew == 0.0f) {
            x0 = state->masks[0].x;
            y0 = state->masks[0].y;
        }
        const double k = c.scaled ? std::cos((double)c.skew) : 1.0;
        EXPECT_EQ(state->regions[0].x, (int32_t)std::trunc(x0 * k));
        EXPECT_EQ(state->regions[0].y, (int32_t)std::trunc(y0 * k));
        EXPECT_EQ(state->masks[0].x, x0);
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    }
    destroy({page});

    pixr* plain = drawPage(false);
    ASSERT_EQ(startOnePass(8, 300, 300, 100, 0), PXM_OK);
    ASSERT_EQ(feed(plain, rows, pxmAutoscanPutStrip), PXM_OK);
    ASSERT_EQ(pxmBinarizeFinish(ctx, &state->binarizer), PXM_OK);
    ASSERT_EQ(pxmAutoscanFindPictures(ctx, state), PXM_OK);
    EXPECT_EQ(state->regionCount, 0);
    EXPECT_EQ(state->picture, nullptr);
    EXPECT_EQ(pxmAutoscanMaskPictures(ctx, state), PXM_OK);
    PxmPageNode* tree = nullptr;
    ASSERT_EQ(pxmAutoscanGetPage(ctx, state, &tree), PXM_OK);
    int32_t count = 0;
    ASSERT_EQ(pxmPageGetRegionCount(ctx, tree, &count), PXM_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tree->first.node->kind, PXM_NODE_TEXT);
    // The session keeps the images: the tree goes without them, the text
    // layer is the caller's from now on.
    pixr* text = state->text;
    EXPECT_EQ(pxmPageDestroy(ctx, 0, &tree), PXM_OK);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    destroy({plain, text});
}

// ---- Pages without text ----

struct Point {
    double x, y;
};

class PicturePage : public Autoscan {
  protected:
    // A light sheet turned by `angle` radians (clockwise, y down) about its
    // centre on a dark field: depth 1 has the field set, 8 bits the field
    // at 20 and the sheet at 220.
    pixr* sheet(int32_t depth, double angle, int32_t w = 480, int32_t h = 600,
                int32_t sw = 360, int32_t sh = 460) {
        pixr* img = make(w, h, depth);
        const double c = std::cos(angle), s = std::sin(angle);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
                const double u = c * dx + s * dy, v = -s * dx + c * dy;  // turned back
                const bool inside = std::fabs(u) < sw / 2.0 && std::fabs(v) < sh / 2.0;
                pxmtest::setPixel(img, x, y,
                                  depth == 1 ? (inside ? 0 : 1) : (inside ? 220 : 20));
            }
        return img;
    }
    // A state whose page without text is `img`.
    void startWith(pixr* img, uint32_t flags) {
        const int32_t depth = img->depth;
        ASSERT_EQ(startOnePass(depth, 300, 300, 300, flags, img->width, img->height), PXM_OK);
        pixr** layer = depth == 1 ? &state->text : &state->picture;
        if (depth != 1) {
            // What the one-pass end leaves: no run, no text layer.
            ASSERT_EQ(pxmBinarizeFinish(ctx, &state->binarizer), PXM_OK);
            pxmDestroyImage(ctx, &state->text);
        }
        pxmDestroyImage(ctx, layer);
        *layer = img;
    }
    pixr* layer() { return state->depth == 1 ? state->text : state->picture; }
    // Share of pixels of the dark field.
    double darkShare(const pixr* img) {
        int64_t dark = 0;
        for (int32_t y = 0; y < img->height; ++y)
            for (int32_t x = 0; x < img->width; ++x) {
                const uint32_t v = getPixel(img, x, y);
                dark += img->depth == 1 ? v == 1 : v < 120;
            }
        return (double)dark / ((double)img->width * img->height);
    }
};

TEST_F(PicturePage, WithoutDeskewTheLayerIsCutToThePage) {
    for (int32_t depth : {1, 8})
        for (uint32_t flags : {0u, (uint32_t)PXM_AUTOSCAN_CROP}) {
            SCOPED_TRACE(std::to_string(depth) + " bits, flags " + std::to_string(flags));
            startWith(sheet(depth, 0.03), flags);
            ASSERT_EQ(pxmAutoscanProcessPicturePage(ctx, state), PXM_OK);
            EXPECT_EQ(state->stage, PXM_STAGE_PAGE_CUT);
            // The sheet's bounding box, dark only in the four wedges round
            // the turned sheet.
            const double c = std::cos(0.03), s = std::sin(0.03);
            const double boxW = 360 * c + 460 * s, boxH = 360 * s + 460 * c;
            EXPECT_NEAR(layer()->width, boxW, 4);
            EXPECT_NEAR(layer()->height, boxH, 4);
            EXPECT_NEAR(darkShare(layer()), c * s * (360 * 360 + 460 * 460) / (boxW * boxH), 0.01);
            ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
        }
}

// With deskew and crop the corners are found, the layer cut to them,
// straightened and cut inside the turned wedges; with deskew alone it is
// only turned, in place up to 0.12 radians either way and into a larger
// (bilevel) or a new (grey) image beyond.
TEST_F(PicturePage, WithDeskewTheCornersStraightenTheSheet) {
    struct Case {
        int32_t depth;
        double angle;
        uint32_t flags;
    } cases[] = {
        {1, 0.04, PXM_AUTOSCAN_DESKEW | PXM_AUTOSCAN_CROP},
        {1, -0.05, PXM_AUTOSCAN_DESKEW | PXM_AUTOSCAN_CROP},
        {8, 0.04, PXM_AUTOSCAN_DESKEW | PXM_AUTOSCAN_CROP},
        {8, -0.05, PXM_AUTOSCAN_DESKEW | PXM_AUTOSCAN_CROP},
        {1, -0.05, PXM_AUTOSCAN_DESKEW},
        {8, 0.05, PXM_AUTOSCAN_DESKEW},
        {1, -0.2, PXM_AUTOSCAN_DESKEW},
        {1, 0.2, PXM_AUTOSCAN_DESKEW},
        {8, -0.15, PXM_AUTOSCAN_DESKEW},
        {8, 0.15, PXM_AUTOSCAN_DESKEW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + " bits at " + std::to_string(c.angle) +
                     (c.flags & PXM_AUTOSCAN_CROP ? " with crop" : ""));
        pixr* img = sheet(c.depth, c.angle);
        startWith(img, c.flags);
        ASSERT_EQ(pxmAutoscanProcessPicturePage(ctx, state), PXM_OK);
        const pixr* out = layer();
        const double cs = std::cos(c.angle), sn = std::sin(std::fabs(c.angle));
        if (c.flags & PXM_AUTOSCAN_CROP) {
            EXPECT_EQ(state->stage, PXM_STAGE_PAGE_CUT);
            // The sheet's bounding box less twice the wedges.
            const double boxW = 360 * cs + 460 * sn, boxH = 360 * sn + 460 * cs;
            EXPECT_NEAR(out->width, boxW - 2 * 360 * sn * cs, 6);
            EXPECT_NEAR(out->height, boxH - 2 * 460 * sn * cs, 6);
            EXPECT_LT(darkShare(out), 0.01);
        } else {
            EXPECT_EQ(state->stage, PXM_STAGE_PAGE_ROTATE);
            const bool inPlace = std::fabs(c.angle) <= 0.12;
            EXPECT_EQ(out == img, inPlace);
            if (c.depth == 1 && !inPlace) {
                EXPECT_GT(out->width, 480);  // enlarged to hold the turned page
                EXPECT_GT(out->height, 600);
            } else {
                EXPECT_EQ(out->width, 480);
                EXPECT_EQ(out->height, 600);
            }
            // Straight: the sheet's middle rows have their edges in one
            // column, top and bottom.
            auto leftEdge = [&](int32_t y) {
                int32_t x = out->width / 2;
                while (x > 0 &&
                       (c.depth == 1 ? getPixel(out, x, y) == 0 : getPixel(out, x, y) >= 120))
                    --x;
                return x;
            };
            const int32_t mid = out->height / 2;
            EXPECT_NEAR(leftEdge(mid - 150), leftEdge(mid + 150), 3);
        }
        ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);
    }
}

// Enhancement of a page without text: a grey page is enhanced, a bilevel
// one drops the flag and the pass goes on.
TEST_F(PicturePage, EnhancementOfGreyAndBilevelPages) {
    startWith(sheet(8, 0.0), PXM_AUTOSCAN_ENHANCE);
    ASSERT_EQ(pxmAutoscanProcessPicturePage(ctx, state), PXM_OK);
    EXPECT_EQ(state->stage, PXM_STAGE_ENHANCE_APPLY);
    EXPECT_TRUE(state->flags & PXM_AUTOSCAN_ENHANCE);
    // The description holds the picture layer alone, at its resolution.
    PxmPageNode* tree = nullptr;
    ASSERT_EQ(pxmAutoscanGetPage(ctx, state, &tree), PXM_OK);
    ASSERT_NE(tree->first.node, nullptr);
    EXPECT_EQ(tree->first.node->kind, PXM_NODE_PICTURE);
    EXPECT_EQ(tree->first.node->first.image, state->picture);
    EXPECT_EQ(tree->first.node->next, nullptr);
    EXPECT_EQ(tree->width, state->picture->width * 2540 / 300);
    EXPECT_EQ(pxmPageDestroy(ctx, 1, &tree), PXM_OK);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);

    startWith(sheet(1, 0.0), PXM_AUTOSCAN_ENHANCE | PXM_AUTOSCAN_CROP);
    ASSERT_EQ(pxmAutoscanProcessPicturePage(ctx, state), PXM_OK);
    EXPECT_FALSE(state->flags & PXM_AUTOSCAN_ENHANCE);
    EXPECT_TRUE(state->flags & PXM_AUTOSCAN_CROP);
    ASSERT_EQ(pxmAutoscanDestroy(ctx, &state), PXM_OK);

    EXPECT_EQ(pxmAutoscanProcessPicturePage(ctx, nullptr), PXM_ERR_NULL_POINTER);
}

}  // namespace
