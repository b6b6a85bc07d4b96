// Page corners on a light quadrilateral over a dark field at depths 1, 4
// and 8; the page rectangle; the content area on the reduced map with its
// blank answer, margins, search areas and the frame-connected shadow;
// point lists.
#include <pixmill/crop.h>

#include <cmath>
#include <string>

#include "imagetest.h"
#include "pages.h"
#include "textpage.h"

namespace {

using pxmtest::setPixel;

// Coordinates are doubles so that edges can be compared with pixel centres, which lie at half
// positions.
struct Point {
    double x, y;
};

// Adds a point list to the image fixture. The list belongs to the fixture's context, which fixes
// the order of set-up and tear-down: the context comes first and goes last.
class Crop : public pxmtest::ImageTest {
  protected:
    // A dark field with the quadrilateral q (TL, TR, BL, BR) light: at
    // depth 1 the field is ink and the sheet clear.
    pixr* sheet(int w, int h, int d, const Point* q, uint32_t dark, uint32_t light) {
        pixr* img = make(w, h, d);
        // Inside: on the right of each edge walked TL -> TR -> BR -> BL.
        const Point ring[4] = {q[0], q[1], q[3], q[2]};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                bool inside = true;
                // The walk stops at the first edge that has the pixel on its outer side; the
                // modulo closes the ring from the bottom left corner back to the top left.
                for (int k = 0; k < 4 && inside; ++k) {
                    const Point a = ring[k], b = ring[(k + 1) % 4];
                    // The cross product is positive on the inner side, and 0.5 moves the test to
                    // the pixel centre. For the edge (61, 52) to (541, 64), pixel (100, 100) gives
                    // 480 * 48.5 - 12 * 39.5 = 22806 and is inside; pixel (100, 40) gives 480 *
                    // -11.5 - 474 = -5994 and is outside.
                    inside = (b.x - a.x) * (y + 0.5 - a.y) - (b.y - a.y) * (x + 0.5 - a.x) >= 0;
                }
                setPixel(img, x, y, inside ? light : dark);
            }
        }
        return img;
    }
    PxmPointList* list = nullptr;
    void SetUp() override {
        ImageTest::SetUp();
        // Four entries, one for each corner in the order TL, TR, BL, BR.
        ASSERT_EQ(pxmCreatePointList(ctx, 4, &list), PXM_OK);
    }
    void TearDown() override {
        // The list can be null if SetUp stopped early. It has to go before the base class tears
        // down, because freeing it needs the context.
        if (list) pxmFreePointList(ctx, &list);
        ImageTest::TearDown();
    }
};

TEST_F(Crop, CornersOfALightSheetAtEachDepth) {
    const Point q[4] = {{61, 52}, {541, 64}, {49, 741}, {529, 753}};  // about 1.4 degrees
    // At depth 1 a set pixel is ink, so dark is 1 and light 0; at the other depths the larger
    // value is the lighter one. The depth 8 pair 30 and 74 differs by 44, just above the
    // difference of 40 that the faint sheet below uses and that finds no edge.
    struct Case {
        int depth;
        uint32_t dark, light;
    } cases[] = {{1, 1, 0}, {4, 2, 5}, {4, 1, 14}, {8, 30, 74}, {8, 10, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + "/" + std::to_string(c.light - c.dark));
        pixr* img = sheet(600, 800, c.depth, q, c.dark, c.light);
        // The starting angle of 9 is far from the expected 0.025, so an angle that is never
        // written fails the check.
        double fit = -1, angle = 9;
        ASSERT_EQ(pxmFindPageCorners(ctx, img, nullptr, &fit, &angle, list), PXM_OK);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(list->x[i], q[i].x, 2.0) << i;
            EXPECT_NEAR(list->y[i], q[i].y, 2.0) << i;
        }
        EXPECT_LE(fit, 200.0);
        EXPECT_NEAR(angle, std::atan(12.0 / 480.0), 0.004);  // the top edge descends right
        PxmRect r{};
        ASSERT_EQ(pxmFindPageRect(ctx, img, nullptr, &fit, &r), PXM_OK);
        // The rectangle takes its sides from the outermost corners for this tilt: left from the
        // bottom left (49, not 61), top from the top left (52, not 64), right from the top right
        // and bottom from the bottom right. Both ends count, so columns 49 to 541 give a width of
        // 493.
        EXPECT_EQ(r.x, list->x[2]);
        EXPECT_EQ(r.y, list->y[0]);
        EXPECT_EQ(r.x + r.width - 1, list->x[1]);
        EXPECT_EQ(r.y + r.height - 1, list->y[3]);
        destroy({img});
    }
}

// A contrast below what the profile test sees finds no edge: every side
// becomes the region's border.
TEST_F(Crop, FaintSheetGivesTheSearchArea) {
    const Point q[4] = {{60, 50}, {540, 50}, {60, 740}, {540, 740}};
    pixr* img = sheet(600, 800, 8, q, 100, 140);
    PxmRect area{nullptr, nullptr, 10, 20, 500, 700, {}};
    double fit = 0, angle = 1;
    ASSERT_EQ(pxmFindPageCorners(ctx, img, &area, &fit, &angle, list), PXM_OK);
    EXPECT_EQ(angle, 0.0);
    // The call succeeds although no edge was found, so the fit is the sign of it: at least 4e6
    // here against at most 200 for a real sheet.
    EXPECT_GE(fit, 4e6);
    // The last column is 10 + 500 - 1 = 509 and the last row 20 + 700 - 1 = 719, because the
    // corners are pixels inside the area.
    const int ex[4] = {10, 509, 10, 509}, ey[4] = {20, 20, 719, 719};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->x[i], ex[i]) << i;
        EXPECT_EQ(list->y[i], ey[i]) << i;
    }
    destroy({img});
}

// Only the top edge of the sheet lies inside: the top and bottom fits find
// the same line, and the side without ink (the sheet's) loses its line.
TEST_F(Crop, OneEdgeSeenFromBothSidesStaysOnTheInkSide) {
    // The sheet reaches past the left, right and bottom borders of the 600 x 800 image, so its top
    // edge at row 300 is the only one to be seen.
    const Point below[4] = {{-10, 300}, {700, 300}, {-10, 900}, {700, 900}};
    pixr* img = sheet(600, 800, 1, below, 1, 0);
    double fit = 0, angle = 0;
    ASSERT_EQ(pxmFindPageCorners(ctx, img, nullptr, &fit, &angle, list), PXM_OK);
    EXPECT_EQ(list->y[0], 300);
    EXPECT_EQ(list->y[1], 300);
    EXPECT_EQ(list->y[2], 799);
    EXPECT_EQ(list->y[3], 799);
    destroy({img});
    const Point above[4] = {{-10, -10}, {700, -10}, {-10, 300}, {700, 300}};
    img = sheet(600, 800, 1, above, 1, 0);
    ASSERT_EQ(pxmFindPageCorners(ctx, img, nullptr, &fit, &angle, list), PXM_OK);
    EXPECT_EQ(list->y[0], 0);
    // The light rows are 0 to 299, so the boundary may be placed a pixel to either side of 300.
    EXPECT_NEAR(list->y[2], 300, 1);
    destroy({img});
}

// Pages with no sheet edge (text on white, noise, a tiny image whose
// sampling step is 0) still give corners in or near the search area.
TEST_F(Crop, PagesWithoutASheetStillGiveCorners) {
    pixr* grey = pxmtest::makeGreyImage(ctx);
    pixr* colour = pxmtest::makeColourImage(ctx);
    pixr* noise = random(300, 200, 8);
    pixr* tiny = random(20, 30, 4);
    pixr* bilevel = random(300, 200, 1, 0.3);
    for (pixr* img : {grey, colour, noise, tiny, bilevel}) {
        // A colour image is made of planes, so the size comes from its first plane.
        const pixr* p = img->planeCount > 1 ? img->planes[0] : img;
        double fit = 0, angle = 0;
        const PxmError err = pxmFindPageCorners(ctx, img, nullptr, &fit, &angle, list);
        EXPECT_TRUE(err == PXM_OK || err == PXM_ERR_NOT_FOUND) << err;
        // After a failure the list may still hold the corners of an earlier image, so it is not
        // looked at.
        if (err) continue;
        for (int i = 0; i < 4; ++i) {
            // Corners are crossings of fitted lines and may fall outside the image. One full size
            // of slack is allowed on each side: for 300 columns that is -300 to 600.
            EXPECT_GE(list->x[i], -p->width) << i;
            EXPECT_LE(list->x[i], 2 * p->width) << i;
            EXPECT_GE(list->y[i], -p->height) << i;
            EXPECT_LE(list->y[i], 2 * p->height) << i;
        }
    }
    destroy({grey, colour, noise, tiny, bilevel});
}

TEST_F(Crop, PageCornerArguments) {
    pixr* img = make(200, 200, 8);
    pixr* two = make(200, 200, 2);
    double fit = 0, angle = 0;
    PxmRect r{};
    EXPECT_EQ(pxmFindPageCorners(ctx, img, nullptr, &fit, &angle, nullptr), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmFindPageCorners(ctx, img, nullptr, nullptr, &angle, list), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmFindPageCorners(ctx, two, nullptr, &fit, &angle, list),
              PXM_ERR_DEPTH_NOT_ALLOWED);
    // 150 + 60 = 210 passes the width of 200, and a rectangle that is partly outside is refused,
    // not clipped.
    PxmRect outside{nullptr, nullptr, 150, 0, 60, 10, {}};
    EXPECT_EQ(pxmFindPageCorners(ctx, img, &outside, &fit, &angle, list), PXM_ERR_RECT_OUTSIDE);
    EXPECT_EQ(pxmFindPageRect(ctx, img, &outside, &fit, &r), PXM_ERR_RECT_OUTSIDE);
    // Four corners need a capacity of at least 4. The field is changed in place and put back
    // afterwards, before TearDown frees the list.
    for (int32_t capacity : {3, -4}) {
        list->capacity = capacity;
        EXPECT_EQ(pxmFindPageCorners(ctx, img, nullptr, &fit, &angle, list), PXM_ERR_BAD_ARG);
    }
    list->capacity = 4;
    img->attribute = 2;
    EXPECT_EQ(pxmFindPageRect(ctx, img, nullptr, &fit, &r), PXM_ERR_ATTRIBUTE);
    img->attribute = 0;
    // The core has its own error code for a depth it does not know. The repeated output addresses
    // do not matter, since the call fails and none of them is read.
    EXPECT_EQ(pxmCropDetectCorners(ctx, img->data, (int32_t)img->bytesPerLine, 2, 32, 32, 10, 10,
                                   300, &fit, &angle, &r.x, &r.y, &r.x, &r.y, &r.x, &r.y, &r.x,
                                   &r.y),
              PXM_ERR_CROP_DEPTH);
    destroy({img, two});
}

// Lines that never meet give a failure, not corners.
TEST_F(Crop, ParallelEdgesFail) {
    pixr* img = make(600, 600, 8);
    PxmCropEdges edges;
    for (auto& side : edges.side)
        for (auto& p : side) p = {-1, -1};
    for (int k = 0; k < PXM_CROP_POINTS; ++k) {
        // Top and left points lie on the same diagonal, (100, 100), (110, 110) and so on. The two
        // fitted lines share one direction, so they have no single crossing to use as the top left
        // corner.
        edges.side[PXM_CROP_TOP][k] = {100 + 10 * k, 100 + 10 * k};
        edges.side[PXM_CROP_LEFT][k] = {100 + 10 * k, 100 + 10 * k};
    }
    int32_t corners[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    double sum = 0, skew = 0;
    EXPECT_EQ(pxmCropFitCorners(ctx, img->data, (int32_t)img->bytesPerLine, 8, 32, 32, 600, 600,
                                &edges, 300, corners, &sum, &skew),
              PXM_ERR_NOT_FOUND);
    // The corners were filled with 7 beforehand, so this shows that a failed fit leaves the output
    // untouched.
    EXPECT_EQ(corners[0], 7);
    destroy({img});
}

TEST_F(Crop, FailedAllocationsGiveNoMemory) {
    const Point q[4] = {{61, 52}, {541, 64}, {49, 741}, {529, 753}};
    pixr* img = sheet(600, 800, 8, q, 30, 200);
    pixr* marks = make(640, 640, 1);
    pxmtest::fillRect(marks, 160, 160, 80, 80);
    // This mark touches the left border, which gives the removal of frame-connected parts
    // something to work on while allocations fail.
    pxmtest::fillRect(marks, 0, 300, 40, 40);
    double fit = 0, angle = 0;
    PxmRect r{};
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmFindPageCorners(ctx, img, nullptr, &fit, &angle, list); },
                  [] {}),
              "");
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmFindContentArea(ctx, marks, nullptr, 4, 1, &r); }, [] {}),
              "");
    destroy({img, marks});
}

TEST_F(Crop, PointLists) {
    PxmPointList* l = nullptr;
    EXPECT_EQ(pxmCreatePointList(ctx, 0, &l), PXM_ERR_NULL_POINTER);
    EXPECT_EQ(pxmCreatePointList(ctx, -1, &l), PXM_ERR_NULL_POINTER);
    // Both refused creations left the pointer null, and freeing a null list is an error, unlike
    // freeing null cell rows.
    EXPECT_EQ(pxmFreePointList(ctx, &l), PXM_ERR_BAD_ARG);
    ASSERT_EQ(pxmCreatePointList(ctx, 7, &l), PXM_OK);
    EXPECT_EQ(l->capacity, 7);
    // A new list is a ring of one, linked to itself in both directions.
    EXPECT_EQ(l->next, l);
    EXPECT_EQ(l->previous, l);
    // Writes the last of the 7 entries, so arrays that are too short show up under a memory
    // checker.
    l->x[6] = l->y[6] = 1;
    EXPECT_EQ(pxmFreePointList(ctx, &l), PXM_OK);
    EXPECT_EQ(l, nullptr);
    EXPECT_EQ(pxmtest::injectFailures(
                  stats, [&] { return pxmCreatePointList(ctx, 4, &l); },
                  [&] { pxmFreePointList(ctx, &l); }),
              "");
}

// Content area: the reduction needs 2 x 2 cells of the second-last stage.
TEST_F(Crop, ContentAreaOfMarks) {
    // The expected box starts 16 pixels before the mark at 300 dpi, 8 at 150 and 4 at 100, and
    // ends one pixel past it. The square gives 160 - 16 = 144 and a width of 241 - 144 = 97. A
    // margin is added on both sides: 20 gives 144 - 20 = 124 and 97 + 40 = 137. The box is not
    // clipped, so near the corner x is 0 - 16 - 3 = -19.
    struct Case {
        const char* name;
        uint32_t dpi;
        int x, y, w, h;  // one black rectangle (w = 0: none)
        int margin;
        PxmError result;
        int rx, ry, rw, rh;
    } cases[] = {
        {"square", 300, 160, 160, 80, 80, 0, PXM_OK, 144, 144, 97, 97},
        {"margin", 300, 160, 160, 80, 80, 20, PXM_OK, 124, 124, 137, 137},
        {"near the corner", 300, 0, 0, 64, 64, 3, PXM_OK, -19, -19, 87, 87},
        {"150 dpi", 150, 160, 160, 80, 80, 0, PXM_OK, 152, 152, 89, 89},
        {"100 dpi", 100, 160, 160, 80, 80, 0, PXM_OK, 156, 156, 85, 85},
        {"blank", 300, 0, 0, 0, 0, 0, PXM_ERR_BLANK_PAGE, 7, 7, 7, 7},
        {"one pixel", 300, 300, 300, 1, 1, 0, PXM_ERR_BLANK_PAGE, 7, 7, 7, 7},
        {"hairline", 300, 100, 300, 500, 1, 0, PXM_ERR_BLANK_PAGE, 7, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pixr* img = make(640, 640, 1);
        // The resolution is held with 16 fraction bits, so the whole dpi value goes in the upper
        // half: 300 becomes 19660800.
        img->xRes = img->yRes = c.dpi << 16;
        if (c.w) pxmtest::fillRect(img, c.x, c.y, c.w, c.h);
        // The sevens return as the expected values of the blank cases, which shows that a blank
        // page leaves the rectangle as it was.
        PxmRect r{nullptr, nullptr, 7, 7, 7, 7, {}};
        EXPECT_EQ(pxmFindContentArea(ctx, img, nullptr, c.margin, 0, &r), c.result);
        EXPECT_EQ(r.x, c.rx);
        EXPECT_EQ(r.y, c.ry);
        EXPECT_EQ(r.width, c.rw);
        EXPECT_EQ(r.height, c.rh);
        destroy({img});
    }
}

TEST_F(Crop, ContentAreaShadowsAndSearchAreas) {
    pixr* img = make(1280, 1600, 1);
    pxmtest::TextLayout layout;
    layout.margin = 200;
    pxmtest::drawTextPage(img, 9, layout);
    PxmRect text{};
    ASSERT_EQ(pxmFindContentArea(ctx, img, nullptr, 0, 0, &text), PXM_OK);
    EXPECT_NEAR(text.x, 200, 32);
    // The page is 1280 wide with margins of 200, so the text ends near 1280 - 200 = 1080.
    EXPECT_NEAR(text.x + text.width, 1080, 32);
    pxmtest::fillRect(img, 0, 0, 60, 1600);  // scanner shadow along the left edge
    PxmRect r{};
    ASSERT_EQ(pxmFindContentArea(ctx, img, nullptr, 0, 0, &r), PXM_OK);
    EXPECT_LT(r.x, 0);
    // With the flag set to 1, parts connected to the frame are dropped before measuring, so the
    // result must match the one taken before the shadow was drawn.
    ASSERT_EQ(pxmFindContentArea(ctx, img, nullptr, 0, 1, &r), PXM_OK);
    EXPECT_EQ(r.x, text.x);
    EXPECT_EQ(r.y, text.y);
    EXPECT_EQ(r.width, text.width);
    EXPECT_EQ(r.height, text.height);
    // A search area right of the shadow and above a mark at the bottom.
    pxmtest::fillRect(img, 600, 1500, 100, 60);
    // The area covers columns 160 to 1279 and rows 0 to 1399. That leaves out the shadow in
    // columns 0 to 59 and the mark that starts at row 1500, without using the flag.
    PxmRect area{nullptr, nullptr, 160, 0, 1120, 1400, {}};
    ASSERT_EQ(pxmFindContentArea(ctx, img, &area, 0, 0, &r), PXM_OK);
    // The result is in page coordinates, not relative to the search area, so it can be compared
    // directly with the first measurement.
    EXPECT_EQ(r.x, text.x);
    EXPECT_LT(r.y + r.height, 1400 + 32);
    PxmRect outside{nullptr, nullptr, 1200, 0, 100, 100, {}};
    EXPECT_EQ(pxmFindContentArea(ctx, img, &outside, 0, 0, &r), PXM_ERR_RECT_OUTSIDE);
    pixr* grey = make(64, 64, 8);
    EXPECT_EQ(pxmFindContentArea(ctx, grey, nullptr, 0, 0, &r), PXM_ERR_DEPTH_NOT_ALLOWED);
    EXPECT_EQ(pxmFindContentArea(ctx, img, nullptr, 0, 0, nullptr), PXM_ERR_NULL_POINTER);
    destroy({img, grey});
}

}  // namespace
