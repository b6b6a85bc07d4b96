// Orientation: a text page and its three quarter turns give the four codes
// and the correction the codes name brings each upright; the landscape
// test; the empty page; the arguments and a stop answer.
#include <pixmill/imginfo.h>
#include <pixmill/props.h>
#include <pixmill/rotatop.h>

#include "imagetest.h"
#include "pages.h"
#include "textpage.h"

namespace {

// The tests here make 1-bit pages through the ImageTest fixture, ask the two detectors for a code
// and compare it with one known beforehand. A text page goes the whole way round: turned,
// detected, turned back by the detected code and compared with the page it came from. Each test
// releases its own images through destroy.
class Orient : public pxmtest::ImageTest {};

TEST_F(Orient, FourTurnsGiveTheFourCodesAndTheirCorrections) {
    for (uint32_t dpi : {300u, 100u}) {
        SCOPED_TRACE(dpi);
        const int w = dpi == 300 ? 2550 : 850, h = dpi == 300 ? 3300 : 1100;
        pixr* page = make(w, h, 1);
        // Resolutions are 16.16 fixed point, and both sizes are the same 8.5 x 11 inch sheet: 2550
        // / 300 = 850 / 100 = 8.5.
        page->xRes = page->yRes = dpi << 16;
        pxmtest::TextLayout layout;
        if (dpi == 100) {
            layout = {50, 8, 17, 1, true};
        }
        pxmtest::drawTextPage(page, 21, layout);
        pixr* turned[4] = {nullptr, nullptr, nullptr, nullptr};
        ASSERT_EQ(pxmDuplicateImage(ctx, page, &turned[0]), PXM_OK);
        ASSERT_EQ(pxmRotate90Copy(ctx, page, &turned[1]), PXM_OK);
        ASSERT_EQ(pxmDuplicateImage(ctx, page, &turned[2]), PXM_OK);
        // pxmRotate180 works in place, so it gets a duplicate; page itself has to stay unturned as
        // the reference for the comparison below.
        ASSERT_EQ(pxmRotate180(ctx, turned[2]), PXM_OK);
        ASSERT_EQ(pxmRotate270Copy(ctx, page, &turned[3]), PXM_OK);
        for (uint32_t k = 0; k < 4; ++k) {
            SCOPED_TRACE(k);
            uint32_t code = 999, landscape = 999;
            ASSERT_EQ(pxmDetectTextOrientation(ctx, turned[k], &code), PXM_OK);
            EXPECT_EQ(code, 90 * k);
            ASSERT_EQ(pxmDetectLandscape(ctx, turned[k], &landscape), PXM_OK);
            EXPECT_EQ(landscape, k % 2 ? 90u : 0u);
            pixr* upright = nullptr;
            // The switch goes by the detected code, not by k, and completes the circle: code 90
            // gets another 270, code 270 another 90, 180 another 180. A wrong code therefore also
            // shows as a differing image.
            switch (code) {
                case 90: pxmRotate270Copy(ctx, turned[k], &upright); break;
                case 180:
                    pxmDuplicateImage(ctx, turned[k], &upright);
                    pxmRotate180(ctx, upright);
                    break;
                case 270: pxmRotate90Copy(ctx, turned[k], &upright); break;
                default: pxmDuplicateImage(ctx, turned[k], &upright); break;
            }
            ASSERT_NE(upright, nullptr);
            EXPECT_TRUE(pxmtest::sameImage(upright, page));
            destroy({upright});
        }
        destroy({page, turned[0], turned[1], turned[2], turned[3]});
    }
}

TEST_F(Orient, StandardPageIsUpright) {
    pixr* page = pxmtest::makeBilevelImage(ctx);
    uint32_t code = 999;
    ASSERT_EQ(pxmDetectTextOrientation(ctx, page, &code), PXM_OK);
    EXPECT_EQ(code, 0u);
    destroy({page});
}

// No ink: every closing count is 0, not below 1.2 x 0, so both levels are 1
// and both growths 0: vertical text, and equal rims.
TEST_F(Orient, EmptyPage) {
    pixr* page = make(400, 300, 1);
    uint32_t code = 0;
    ASSERT_EQ(pxmDetectLandscape(ctx, page, &code), PXM_OK);
    EXPECT_EQ(code, 90u);
    ASSERT_EQ(pxmDetectTextOrientation(ctx, page, &code), PXM_OK);
    // Vertical text leaves 90 or 270 to choose from, and equal rims settle on 270.
    EXPECT_EQ(code, 270u);
    destroy({page});
}

TEST_F(Orient, ArgumentsAndStop) {
    pixr* page = make(400, 300, 1);
    pixr* grey = make(40, 30, 8);
    uint32_t code = 7;
    EXPECT_EQ(pxmDetectTextOrientation(ctx, page, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmDetectTextOrientation(ctx, nullptr, &code), PXM_ERR_NULL_IMAGE);
    EXPECT_EQ(pxmDetectLandscape(ctx, grey, &code), PXM_ERR_DEPTH_NOT_ALLOWED);
    page->attribute = 1;
    EXPECT_EQ(pxmDetectLandscape(ctx, page, &code), PXM_ERR_ATTRIBUTE);
    // The attribute has to be cleared before the loop; otherwise its error would satisfy EXPECT_NE
    // without a stop.
    page->attribute = 0;
    for (long polls : {0L, 2L, 3L}) {
        pxmtest::progressStopAfter(polls);
        EXPECT_NE(pxmDetectTextOrientation(ctx, page, &code), PXM_OK) << polls;
        // 7 is no orientation code, so it shows that neither a stopped call nor the refused ones
        // above wrote a result.
        EXPECT_EQ(code, 7u);
    }
    pxmtest::progressGoOn();
    destroy({page, grey});
}

}  // namespace
