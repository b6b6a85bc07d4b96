// Clean-up: rules removed by length and thickness with crossing strokes
// kept, pepper removal keeping solid marks and dropping isolated blobs,
// shading removal dropping fine dots and keeping thick strokes; in place
// and into given outputs; the failures.
#include <pixmill/clean.h>

#include "imagetest.h"
#include "textpage.h"

namespace {

using pxmtest::getPixel;

class Clean : public pxmtest::ImageTest {
  protected:
    int64_t inkIn(const pixr* img, int x, int y, int w, int h) {
        int64_t n = 0;
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx) n += getPixel(img, xx, yy);
        return n;
    }
    pixr* copyOf(const pixr* img) {
        pixr* c = make(img->width, img->height, 1);
        for (int y = 0; y < img->height; ++y)
            for (int x = 0; x < img->width; ++x)
                if (getPixel(img, x, y)) pxmtest::setPixel(c, x, y, 1);
        return c;
    }
};

TEST_F(Clean, LongRulesGoShortRulesAndCrossingStrokesStay) {
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace);
        pixr* img = make(1000, 800, 1);
        pxmtest::fillRect(img, 100, 200, 600, 3);   // removed
        pxmtest::fillRect(img, 100, 500, 100, 3);   // too short
        pxmtest::fillRect(img, 400, 170, 4, 50);    // a stem across the long rule
        pxmtest::fillRect(img, 60, 600, 3, 100);    // a vertical rule, too short
        pxmtest::fillRect(img, 850, 50, 3, 700);    // a vertical rule, removed
        pixr* before = copyOf(img);
        pixr* out = inPlace ? img : nullptr;
        ASSERT_EQ(pxmRemoveLines(ctx, img, 150, 3000, 1, 11, &out), PXM_OK);
        EXPECT_EQ(inkIn(out, 100, 200, 290, 3), 0);
        EXPECT_EQ(inkIn(out, 420, 200, 280, 3), 0);
        EXPECT_EQ(inkIn(out, 850, 50, 3, 700), 0);
        EXPECT_EQ(inkIn(out, 400, 170, 4, 50), 200);  // the stem, inside the rule too
        EXPECT_EQ(inkIn(out, 100, 500, 100, 3), 300);
        EXPECT_EQ(inkIn(out, 60, 600, 3, 100), 300);
        if (!inPlace) {
            EXPECT_TRUE(pxmtest::sameImage(img, before));
            destroy({out});
        }
        destroy({img, before});
    }
}

TEST_F(Clean, PagesWithoutLinesOrShadingComeBackUnchanged) {
    pixr* img = make(1200, 900, 1);
    pxmtest::TextLayout layout;
    layout.rule = false;
    layout.margin = 80;
    pxmtest::drawTextPage(img, 4, layout);
    pixr* lines = nullptr;
    ASSERT_EQ(pxmRemoveLines(ctx, img, 150, 3000, 1, 11, &lines), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(img, lines));
    for (int32_t mode : {1, 2, 4}) {
        pixr* shaded = nullptr;
        ASSERT_EQ(pxmRemoveShading(ctx, img, mode, &shaded), PXM_OK) << mode;
        EXPECT_TRUE(pxmtest::sameImage(img, shaded)) << mode;
        destroy({shaded});
    }
    destroy({img, lines});
}

TEST_F(Clean, PepperGoesSolidMarksStay) {
    pixr* img = make(800, 800, 1);
    pxmtest::fillRect(img, 100, 100, 20, 20);  // a solid square
    pxmtest::fillRect(img, 500, 500, 10, 10);  // an isolated blob
    pxmtest::fillRect(img, 300, 600, 2, 2);    // a speck
    pixr* out = nullptr;
    ASSERT_EQ(pxmRemovePepper(ctx, img, 0, &out), PXM_OK);
    EXPECT_EQ(inkIn(out, 100, 100, 20, 20), 400);
    EXPECT_EQ(inkIn(out, 490, 490, 30, 30), 0);
    EXPECT_EQ(inkIn(out, 300, 600, 2, 2), 0);
    EXPECT_EQ(inkIn(img, 500, 500, 10, 10), 100);  // the source is left alone
    ASSERT_EQ(pxmRemovePepper(ctx, img, 0, &img), PXM_OK);
    EXPECT_TRUE(pxmtest::sameImage(img, out));
    destroy({img, out});
}

// Dots of a screen close up into a shaded area at the working resolution;
// they go, the thick bar inside stays, the text beside stays.
TEST_F(Clean, ShadingDotsGoThickStrokesStay) {
    for (int32_t mode : {1, 2, 4}) {
        SCOPED_TRACE(mode);
        pixr* img = make(900, 600, 1);
        for (int y = 100; y < 400; y += 2)
            for (int x = 100; x < 500; x += 2) pxmtest::setPixel(img, x, y, 1);
        pxmtest::fillRect(img, 200, 200, 200, 12);  // a thick bar in the screen
        pxmtest::fillRect(img, 650, 250, 120, 12);  // a bar outside it
        pixr* out = nullptr;
        ASSERT_EQ(pxmRemoveShading(ctx, img, mode, &out), PXM_OK);
        EXPECT_EQ(inkIn(out, 110, 110, 80, 80), 0);
        EXPECT_EQ(inkIn(out, 410, 300, 80, 90), 0);
        EXPECT_GE(inkIn(out, 204, 204, 192, 4), 192 * 4);
        EXPECT_EQ(inkIn(out, 650, 250, 120, 12), 120 * 12);
        destroy({img, out});
    }
}

TEST_F(Clean, Failures) {
    pixr* img = make(300, 300, 1);
    pixr* grey = make(300, 300, 8);
    pixr* small = make(200, 300, 1);
    pixr* out = nullptr;
    EXPECT_EQ(pxmRemoveShading(ctx, img, 3, &out), PXM_ERR_SHADING_MODE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(pxmRemoveLines(ctx, img, 150, 3000, 1, 11, &small), PXM_ERR_BAD_ARG);
    EXPECT_EQ(pxmRemovePepper(ctx, grey, 0, &out), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmRemoveLines(ctx, img, 150, 3000, 1, 11, &grey), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmRemovePepper(ctx, img, 0, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmRemovePepper(ctx, img, 0, &out); },
                  [&] { destroy({out}); out = nullptr; }),
              "");
    EXPECT_EQ(out, nullptr);
    destroy({img, grey, small});
}

}  // namespace
