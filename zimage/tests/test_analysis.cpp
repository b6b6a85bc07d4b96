// Page analysis through the exports on drawn pages: skew of a turned text
// page, orientation of its quarter turns, crop rectangles, colour, what the
// image keeps between calls and when the analysis copy lives; and the
// clean-up operations.
#include <gtest/gtest.h>
#include <pixmill/clean.h>
#include <pixmill/props.h>

#include <algorithm>
#include <cstdlib>

#include "textpage.h"
#include "zianalysisops.h"
#include "ziinstance.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

constexpr uint32_t kW = 1400, kH = 1800;

class AnalysisTest : public zitest::InstanceTest {
  protected:
    // A bilevel text page (ink set) of kW x kH.
    ZI_Handle textPage(uint32_t dpi = 300, uint32_t seed = 5) {
        const ZI_Handle page = makeImage(ZI_TYPE_BILEVEL, kW, kH, dpi);
        pxmtest::drawTextPage(ZiImage::Find(page)->Library(), seed);
        return page;
    }
    ZI_Handle convert(ZI_Handle image, ZI_ImageType type) {
        ZI_Handle out = 0;
        EXPECT_EQ(ZI_ScaleAndDepthConv(inst, image, ZI_GetWidth(inst, image),
                                       ZI_GetHeight(inst, image), type, 0, &out),
                  ZI_OK);
        return out;
    }
    ZiAnalysisState& state(ZI_Handle image) { return ZiImage::Find(image)->Analysis(); }
    int32_t skew(ZI_Handle image) {
        int32_t angle = 12345;
        EXPECT_EQ(ZI_AutoSkewDetect(inst, image, &angle), ZI_OK);
        return angle;
    }
};

// The bounding box of the set pixels of a bilevel image.
ZI_Rect inkBox(ZI_Handle image) {
    const uint32_t w = ZI_GetWidth(0, image), h = ZI_GetHeight(0, image);
    uint32_t x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            if (zitest::pixelAt(image, x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Turned by 2 degrees either way (counter-clockwise positive): the answer
// is the measured angle rounded to the nearest tenth, so both senses come
// out straight within 0.05 degree.
TEST_F(AnalysisTest, TurnedTextPageGivesTheAngleThatDeskewsItThenNone) {
    for (ZI_ImageType type : {ZI_TYPE_BILEVEL, ZI_TYPE_GREY8})
        for (const int32_t turn : {20, -20}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " turn " << turn);
            ZI_Handle page = textPage();
            ASSERT_EQ(ZI_Rotate(inst, page, turn, nullptr), ZI_OK);
            if (type != ZI_TYPE_BILEVEL) page = convert(page, type);
            EXPECT_EQ(skew(page), -turn);
            EXPECT_TRUE(state(page).skewKnown);
            EXPECT_EQ(state(page).textFound, 1u);
            ASSERT_EQ(ZI_AutoDeskew(inst, page, 0, nullptr), ZI_OK);
            EXPECT_FALSE(state(page).skewKnown);
            const int32_t after = skew(page);
            EXPECT_LE(std::abs(after), 1) << after;
        }
}

TEST_F(AnalysisTest, DeskewBelowTheMinimumOrIntoANewImageLeavesThePage) {
    const ZI_Handle page = textPage();
    ASSERT_EQ(ZI_Rotate(inst, page, 20, nullptr), ZI_OK);
    const std::vector<uint32_t> before = zitest::pixelsOf(page);
    ASSERT_EQ(ZI_AutoDeskew(inst, page, 30, nullptr), ZI_OK);
    EXPECT_EQ(zitest::pixelsOf(page), before);
    ZI_Handle straight = 0;
    ASSERT_EQ(ZI_AutoDeskew(inst, page, 10, &straight), ZI_OK);
    ASSERT_NE(straight, 0u);
    EXPECT_EQ(zitest::pixelsOf(page), before);
    const int32_t after = skew(straight);
    EXPECT_TRUE(after == 0 || after == 1) << after;
}

// Known results are reused on the unchanged image and forgotten as the
// changes say; the analysis copy lives only within one export call.
TEST_F(AnalysisTest, FindingsAreKeptUntilAChangeAndTheCopyOnlyWithinACall) {
    ZI_Handle bilevel = textPage();
    ASSERT_EQ(ZI_Rotate(inst, bilevel, 20, nullptr), ZI_OK);
    const ZI_Handle page = convert(bilevel, ZI_TYPE_GREY8);
    const ZiAnalysisCalls start = gZiAnalysisCalls;
    const int32_t first = skew(page);
    EXPECT_EQ(gZiAnalysisCalls.copies - start.copies, 1);
    EXPECT_EQ(state(page).Copy(), nullptr);
    const long detections = gZiAnalysisCalls.skewDetections;
    EXPECT_EQ(skew(page), first);
    EXPECT_EQ(gZiAnalysisCalls.skewDetections, detections);
    EXPECT_EQ(gZiAnalysisCalls.copies - start.copies, 1);

    // The crop needs the copy again: one for the whole call.
    ZI_Rect rect{};
    ASSERT_EQ(ZI_AutoCropDetect(inst, page, &rect), ZI_OK);
    EXPECT_EQ(gZiAnalysisCalls.copies - start.copies, 2);
    // The skew detection already found the text: no marking of text lines.
    EXPECT_EQ(gZiAnalysisCalls.textLineMarks, start.textLineMarks);
    EXPECT_EQ(state(page).Copy(), nullptr);
    const long areas = gZiAnalysisCalls.contentAreas;
    ZI_Rect again{};
    ASSERT_EQ(ZI_AutoCropDetect(inst, page, &again), ZI_OK);
    EXPECT_EQ(gZiAnalysisCalls.contentAreas, areas);
    EXPECT_EQ(again.x, rect.x);
    EXPECT_EQ(again.width, rect.width);

    // A quarter turn keeps the skew; a turn by 2 degrees loses it.
    ASSERT_EQ(ZI_Rotate(inst, page, 900, nullptr), ZI_OK);
    EXPECT_TRUE(state(page).skewKnown);
    EXPECT_FALSE(state(page).rectKnown);
    EXPECT_EQ(skew(page), first);
    EXPECT_EQ(gZiAnalysisCalls.skewDetections, detections);
    ASSERT_EQ(ZI_Rotate(inst, page, 20, nullptr), ZI_OK);
    EXPECT_FALSE(state(page).skewKnown);
    skew(page);
    EXPECT_GT(gZiAnalysisCalls.skewDetections, detections);
    // A change of the pixels forgets everything.
    ASSERT_EQ(ZI_Invert(inst, page, nullptr), ZI_OK);
    EXPECT_FALSE(state(page).textKnown || state(page).skewKnown || state(page).rectKnown);

    // A crop into a new image keeps the rectangle; in place it goes.
    const ZI_Handle text = textPage();
    ZI_Handle cropped = 0;
    ASSERT_EQ(ZI_AutoCrop(inst, text, &cropped), ZI_OK);
    EXPECT_TRUE(state(text).rectKnown);
    ASSERT_EQ(ZI_AutoCrop(inst, text, nullptr), ZI_OK);
    EXPECT_FALSE(state(text).rectKnown);
    EXPECT_EQ(ZI_GetWidth(inst, text), ZI_GetWidth(inst, cropped));
}

TEST_F(AnalysisTest, OrientationOfEachQuarterTurnAndAutoOrientUndoesIt) {
    const ZI_Handle upright = textPage();
    const std::vector<uint32_t> original = zitest::pixelsOf(upright);
    // Turned counter-clockwise by t, the page answers the turn back.
    const struct {
        int32_t turn;
        int32_t mode1;
        int32_t mode0;
    } rows[] = {{0, 0, 0}, {900, 2700, 2700}, {1800, 1800, 0}, {2700, 900, 2700}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.turn);
        ZI_Handle page = 0;
        ASSERT_EQ(ZI_Rotate(inst, upright, row.turn, &page), ZI_OK);
        int32_t value = -1;
        ASSERT_EQ(ZI_AutoOrientDetect(inst, page, 1, &value), ZI_OK);
        EXPECT_EQ(value, row.mode1);
        value = -1;
        ASSERT_EQ(ZI_AutoOrientDetect(inst, page, 0, &value), ZI_OK);
        EXPECT_EQ(value, row.mode0);
        ASSERT_EQ(ZI_AutoOrient(inst, page, 1, nullptr), ZI_OK);
        EXPECT_EQ(zitest::pixelsOf(page), original);
        // A grey page: the analysis copy, at half size, tells the same.
        const ZI_Handle turned = ZI_Rotate(inst, upright, row.turn, &page) == ZI_OK ? page : 0;
        const ZI_Handle grey = convert(turned, ZI_TYPE_GREY8);
        value = -1;
        ASSERT_EQ(ZI_AutoOrientDetect(inst, grey, 1, &value), ZI_OK);
        EXPECT_EQ(value, row.mode1);
        EXPECT_EQ(state(grey).Copy(), nullptr);
        ZI_DestroyImage(inst, page);
        ZI_DestroyImage(inst, grey);
    }
}

TEST_F(AnalysisTest, BlankPagesFindNothingAndFallBackToThePageCorners) {
    const ZI_Handle blank = makeImage(ZI_TYPE_BILEVEL, 600, 700);
    int32_t angle = 77;
    EXPECT_EQ(ZI_AutoSkewDetect(inst, blank, &angle), ZI_BLANK_PAGE);
    EXPECT_EQ(angle, 77);
    EXPECT_TRUE(state(blank).textKnown);
    EXPECT_EQ(state(blank).textFound, 0u);
    int32_t value = 5;
    EXPECT_EQ(ZI_AutoOrientDetect(inst, blank, 1, &value), ZI_BLANK_PAGE);
    EXPECT_EQ(value, 5);
    const long corners = gZiAnalysisCalls.pageCorners;
    ZI_Rect rect{};
    EXPECT_EQ(ZI_AutoCropDetect(inst, blank, &rect), ZI_OK);
    EXPECT_EQ(gZiAnalysisCalls.pageCorners, corners + 1);
    EXPECT_LE(uint64_t{rect.x} + rect.width, 600u);
    EXPECT_LE(uint64_t{rect.y} + rect.height, 700u);
}

// A light sheet on a dark scanner lid, no text: the page corners give it.
TEST_F(AnalysisTest, CropFindsALightPageOnADarkBorder) {
    const ZI_Handle page = makeImage(ZI_TYPE_GREY8, 1200, 1500);
    const ZI_Rect sheet = {90, 130, 950, 1210};
    zitest::fill(page, [&](uint32_t x, uint32_t y, int) {
        const bool in = x >= sheet.x && x < sheet.x + sheet.width && y >= sheet.y &&
                        y < sheet.y + sheet.height;
        return in ? 225u : 25u;
    });
    const long corners = gZiAnalysisCalls.pageCorners;
    ZI_Rect rect{};
    ASSERT_EQ(ZI_AutoCropDetect(inst, page, &rect), ZI_OK);
    EXPECT_EQ(gZiAnalysisCalls.pageCorners, corners + 1);
    // The corners also gave the skew: known without another search.
    EXPECT_TRUE(state(page).skewKnown);
    int32_t angle = 99;
    ASSERT_EQ(ZI_AutoSkewDetect(inst, page, &angle), ZI_OK);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(gZiAnalysisCalls.pageCorners, corners + 1);
    EXPECT_NEAR(rect.x, sheet.x, 2);
    EXPECT_NEAR(rect.y, sheet.y, 2);
    EXPECT_NEAR(rect.width, sheet.width, 2);
    EXPECT_NEAR(rect.height, sheet.height, 2);
    ZI_Handle cropped = 0;
    ASSERT_EQ(ZI_AutoCrop(inst, page, &cropped), ZI_OK);
    EXPECT_EQ(ZI_GetWidth(inst, cropped), rect.width);
    EXPECT_EQ(ZI_GetHeight(inst, cropped), rect.height);
}

// With text: the content area grown by half an inch, clipped to the page,
// in pixels of the page also when the analysis copy is larger.
TEST_F(AnalysisTest, CropOfATextPageIsTheContentWidenedByHalfAnInch) {
    for (uint32_t dpi : {300u, 100u}) {
        SCOPED_TRACE(dpi);
        const ZI_Handle bilevel = textPage(dpi);
        const ZI_Rect ink = inkBox(bilevel);
        const int64_t half = dpi / 2;
        const ZI_Handle grey = convert(bilevel, ZI_TYPE_GREY8);
        for (ZI_Handle page : {bilevel, grey}) {
            ZI_Rect rect{};
            ASSERT_EQ(ZI_AutoCropDetect(inst, page, &rect), ZI_OK);
            const int64_t left = std::max<int64_t>(0, int64_t{ink.x} - half);
            const int64_t top = std::max<int64_t>(0, int64_t{ink.y} - half);
            const int64_t right = std::min<int64_t>(kW, int64_t{ink.x} + ink.width + half);
            const int64_t bottom = std::min<int64_t>(kH, int64_t{ink.y} + ink.height + half);
            // The content search works on a reduced map.
            EXPECT_NEAR(rect.x, left, 16);
            EXPECT_NEAR(rect.y, top, 16);
            EXPECT_NEAR(rect.x + rect.width, right, 16);
            EXPECT_NEAR(rect.y + rect.height, bottom, 16);
            EXPECT_LE(uint64_t{rect.x} + rect.width, kW);
            EXPECT_LE(uint64_t{rect.y} + rect.height, kH);
        }
    }
}

TEST_F(AnalysisTest, GreyPageBelow150DpiGetsACopyOfThreeHalvesItsSize) {
    ZiImage* grey = ZiImage::Find(convert(textPage(100), ZI_TYPE_GREY8));
    ASSERT_EQ(grey->MakeAnalysisCopy(), ZI_OK);
    const ZiImage* copy = grey->Analysis().Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Type(), ZI_TYPE_BILEVEL);
    EXPECT_EQ(copy->Width(), kW * 3 / 2);
    EXPECT_EQ(copy->Height(), kH * 3 / 2);
    EXPECT_EQ(copy->XDpi(), 150u);
    // A second copy, and one of a bilevel image, are refused.
    EXPECT_EQ(grey->MakeAnalysisCopy(), ZI_ERR_PROCESSING);
    ZiFind<ZiInstance>(inst)->ClearResult();
    EXPECT_EQ(ZiImage::Find(textPage())->MakeAnalysisCopy(), ZI_ERR_PROCESSING);
}

// An image of 0 dpi would reach the divisions of the crop's scaling.
TEST_F(AnalysisTest, ZeroDpiIsRefusedBeforeTheCropDivides) {
    const ZI_Handle page = textPage();
    ASSERT_EQ(ZI_SetResolution(inst, page, 0, 0), ZI_OK);
    // Text found, so that the content area is searched and scaled.
    state(page).textKnown = true;
    state(page).textFound = 1;
    ZI_Rect rect = {1, 2, 3, 4};
    EXPECT_EQ(ZI_AutoCropDetect(inst, page, &rect), ZI_ERR_PROCESSING);
    EXPECT_EQ(rect.x, 1u);
    EXPECT_FALSE(state(page).rectKnown);
}

// More than half a percent of the pixels coloured after the erosion.
TEST_F(AnalysisTest, ColourDetectionCountsWhatTheErosionLeaves) {
    const struct {
        uint32_t side;
        uint32_t expected;
    } rows[] = {{100, 1}, {60, 0}, {0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.side);
        const ZI_Handle page = makeImage(ZI_TYPE_RGB24, 1000, 1000);
        zitest::fill(page, [&](uint32_t x, uint32_t y, int p) {
            const bool red = x >= 300 && x < 300 + row.side && y >= 400 && y < 400 + row.side;
            return red && p != 0 ? 20u : 250u;
        });
        uint32_t flag = 9;
        ASSERT_EQ(ZI_HasColorDetect(inst, page, &flag), ZI_OK);
        EXPECT_EQ(flag, row.expected);
        ZI_DestroyImage(inst, page);
    }
}

// Specks scattered over a page taller than 1024 lines, some of them on
// window edges: the windowed removal in place gives what one library call
// on the whole page gives.
TEST_F(AnalysisTest, WindowedPepperRemovalMatchesTheWholePage) {
    for (uint32_t height : {1024u, 1025u, 1500u}) {
        SCOPED_TRACE(height);
        const ZI_Handle page = makeImage(ZI_TYPE_BILEVEL, 640, height);
        pixr* lib = ZiImage::Find(page)->Library();
        for (uint32_t y = 10; y + 12 < height; y += 37)
            for (uint32_t x = 5 + (y % 50); x + 12 < 640; x += 61) {
                if ((x + y) % 3 == 0)
                    pxmtest::fillRect(lib, int(x), int(y), 12, 9);  // a blob that stays
                else
                    pxmtest::fillRect(lib, int(x), int(y), 1 + (x % 2), 1);  // a speck
            }
        // Specks across the edges of the windows.
        for (int y : {479, 480, 511, 512, 927, 928, 1023, 1024})
            if (uint32_t(y) < height) pxmtest::fillRect(lib, 300, y, 2, 1);
        ZI_Handle whole = 0;
        ASSERT_EQ(ZI_RemovePepper(inst, page, 0, &whole), ZI_OK);
        const long windows = gZiAnalysisCalls.pepperWindows;
        ASSERT_EQ(ZI_RemovePepper(inst, page, 0, nullptr), ZI_OK);
        EXPECT_EQ(gZiAnalysisCalls.pepperWindows - windows,
                  height <= 1024 ? 0 : height == 1025 ? 3 : 4);
        EXPECT_EQ(zitest::pixelsOf(page), zitest::pixelsOf(whole));
        ZI_DestroyImage(inst, page);
        ZI_DestroyImage(inst, whole);
    }
}

TEST_F(AnalysisTest, LineRemovalTakesTheRuleAndKeepsTheText) {
    const ZI_Handle page = makeImage(ZI_TYPE_BILEVEL, 1200, 800, 200);
    pixr* lib = ZiImage::Find(page)->Library();
    pxmtest::fillRect(lib, 100, 400, 1000, 3);  // a rule
    pxmtest::fillRect(lib, 500, 100, 30, 40);   // a blob
    ZI_Handle out = 0;
    ASSERT_EQ(ZI_RemoveLines(inst, page, 0, &out), ZI_OK);
    EXPECT_EQ(zitest::pixelAt(out, 600, 401), 0u);
    EXPECT_EQ(zitest::pixelAt(out, 510, 120), 1u);
    EXPECT_EQ(zitest::pixelAt(page, 600, 401), 1u);
    EXPECT_EQ(ZI_GetXResolution(inst, out), 200u);
    ASSERT_EQ(ZI_RemoveLines(inst, page, 0, nullptr), ZI_OK);
    EXPECT_EQ(zitest::pixelsOf(page), zitest::pixelsOf(out));
}

TEST_F(AnalysisTest, ShadingRemovalRunsAtEachLevelAndKeepsTheSize) {
    for (uint32_t dpi : {150u, 299u, 300u}) {
        SCOPED_TRACE(dpi);
        const ZI_Handle page = textPage(dpi);
        ZI_Handle out = 0;
        ASSERT_EQ(ZI_RemoveShading(inst, page, 0, &out), ZI_OK);
        EXPECT_EQ(ZI_GetImageType(inst, out), ZI_TYPE_BILEVEL);
        EXPECT_EQ(ZI_GetWidth(inst, out), kW);
        EXPECT_EQ(ZI_GetYResolution(inst, out), dpi);
        // The library's call at the level of the resolution.
        pixr* expected = nullptr;
        PxmContext* ctx = ZiImage::Find(page)->Context();
        ASSERT_EQ(pxmRemoveShading(ctx, ZiImage::Find(page)->Library(),
                                   dpi < 200 ? 1 : dpi < 300 ? 2 : 4, &expected),
                  PXM_OK);
        const ZI_Handle reference = makeImage(ZI_TYPE_BILEVEL, kW, kH, dpi);
        ZiImage* ref = ZiImage::Find(reference);
        pixr* blank = ref->Library();
        ASSERT_EQ(pxmImageRasterop(ctx, 0, 0, expected, 24, 0, 0, kW, kH, blank), PXM_OK);
        pxmDestroyImage(ctx, &expected);
        EXPECT_EQ(zitest::pixelsOf(out), zitest::pixelsOf(reference));
        ZI_DestroyImage(inst, page);
        ZI_DestroyImage(inst, out);
        ZI_DestroyImage(inst, reference);
    }
}

TEST_F(AnalysisTest, EnhancementKeepsTheTypeAndHandsTheMaskOn) {
    for (ZI_ImageType type : {ZI_TYPE_GREY4, ZI_TYPE_GREY8, ZI_TYPE_RGB24}) {
        SCOPED_TRACE(type);
        const ZI_Handle page = makeImage(type, 300, 200);
        const uint32_t top = type == ZI_TYPE_GREY4 ? 15 : 255;
        // A dull ramp in the middle of the range.
        zitest::fill(page, [&](uint32_t x, uint32_t, int) { return top / 3 + x * top / 3 / 300; });
        const ZI_Handle mask = makeImage(ZI_TYPE_BILEVEL, 300, 200);
        ASSERT_EQ(ZI_AssignMask(inst, page, mask), ZI_OK);
        ZI_Handle out = 0;
        ASSERT_EQ(ZI_AutoImageEnhance(inst, page, &out), ZI_OK);
        EXPECT_EQ(ZI_GetImageType(inst, out), type);
        ZI_Handle outMask = 0;
        EXPECT_EQ(ZI_GetMask(inst, out, &outMask), ZI_OK);
        EXPECT_NE(outMask, 0u);
        EXPECT_NE(outMask, mask);
        ASSERT_EQ(ZI_AutoImageEnhance(inst, page, nullptr), ZI_OK);
        EXPECT_EQ(ZI_GetImageType(inst, page), type);
        EXPECT_EQ(zitest::pixelsOf(page), zitest::pixelsOf(out));
    }
    ZI_Handle out = 0;
    EXPECT_EQ(ZI_AutoImageEnhance(inst, textPage(), &out), ZI_ERR_TYPE_NOT_SUPPORTED);
}

}  // namespace
