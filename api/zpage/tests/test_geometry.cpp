// Geometric page operations through their exports: segments keep their
// places on the page grid when the page is resized, changes resolution,
// rotates or is cropped to one segment; in place and into a result page.
#include <memory>

#include "zpfixture.h"

using namespace zptest;

namespace {

class GeometryTest : public PageTest {
  protected:
    CSegment* segment(int32_t type, uint32_t width, uint32_t height, uint32_t dpi, int32_t x,
                      int32_t y) {
        ZI_Handle image = 0;
        EXPECT_EQ(ZI_CreateImage(zi, width, height, dpi, dpi, type, &image), 0);
        return new CSegment(*m, ZI_PlacedImage{uint32_t(x), uint32_t(y), image});
    }

    // Segment 1 bilevel 2550 x 3300 at 300 dpi; segment 2 grey of w x h
    // at dpi, at (x, y).
    int32_t twoSegmentPage(uint32_t w, uint32_t h, uint32_t dpi, int32_t x, int32_t y) {
        auto page = std::make_unique<CPage>(*m, 0, 0, 300, 300);
        page->AddSegment(segment(0, 2550, 3300, 300, 0, 0));
        page->AddSegment(segment(2, w, h, dpi, x, y));
        return m->AddPage(std::move(page));
    }

    ZP_SEGINFO_S info(int32_t page, int32_t n) {
        ZP_SEGINFO_S s{};
        s.size = int32_t(sizeof s);
        EXPECT_EQ(ZP_GetSegmentInfo(page, n, &s), 0);
        return s;
    }
};

TEST_F(GeometryTest, RotateMovesSegmentsWithThePage) {
    struct Case {
        int32_t angle, x, y;
    } cases[] = {{900, 200, 2150}, {-2700, 200, 2150}, {1800, 2150, 2700}, {2700, 2700, 100}};
    for (const Case& c : cases) {
        for (bool intoResult : {false, true}) {
            const int32_t page = twoSegmentPage(300, 400, 300, 100, 200);
            int32_t out = 0;
            ASSERT_EQ(ZP_Rotate(page, c.angle, intoResult ? &out : nullptr), 0) << c.angle;
            const int32_t rotated = intoResult ? out : page;
            const ZP_SEGINFO_S first = info(rotated, 1), second = info(rotated, 2);
            const bool quarter = c.angle % 1800 != 0;
            EXPECT_EQ(first.width, quarter ? 3300 : 2550) << c.angle;
            EXPECT_EQ(second.x, c.x) << c.angle;
            EXPECT_EQ(second.y, c.y) << c.angle;
            if (intoResult) {
                EXPECT_NE(out, page);
                EXPECT_EQ(info(page, 2).x, 100);  // the source stays
                EXPECT_EQ(info(page, 1).width, 2550);
            }
        }
    }
    const int32_t page = twoSegmentPage(300, 400, 300, 100, 200);
    EXPECT_EQ(ZP_Rotate(page, 450, nullptr), 6);
    EXPECT_EQ(ZP_Rotate(page, 3600, nullptr), 0);
    EXPECT_EQ(ZP_Rotate(page, 4500, nullptr), 4);
    EXPECT_EQ(info(page, 2).x, 100);
}

TEST_F(GeometryTest, ResizeLowersResolutionOrKeepsIt) {
    // Method 1: the first segment halves and takes 150 dpi; a 100-dpi
    // segment keeps pixels and resolution, its offsets halved.
    int32_t page = twoSegmentPage(100, 80, 100, 400, 600);
    ASSERT_EQ(ZP_Resize(page, 1275, 1650, 1, nullptr), 0);
    ZP_SEGINFO_S first = info(page, 1), second = info(page, 2);
    EXPECT_EQ(first.width, 1275);
    EXPECT_EQ(first.height, 1650);
    EXPECT_EQ(first.xDpi, 150);
    EXPECT_EQ(first.yDpi, 150);
    EXPECT_EQ(second.width, 100);
    EXPECT_EQ(second.xDpi, 100);
    EXPECT_EQ(second.x, 200);
    EXPECT_EQ(second.y, 300);

    // Method 0: every segment scales, resolutions stay.
    page = twoSegmentPage(100, 80, 100, 400, 600);
    int32_t out = 0;
    ASSERT_EQ(ZP_Resize(page, 1275, 1650, 0, &out), 0);
    first = info(out, 1);
    second = info(out, 2);
    EXPECT_EQ(first.width, 1275);
    EXPECT_EQ(first.xDpi, 300);
    EXPECT_EQ(second.width, 50);
    EXPECT_EQ(second.height, 40);
    EXPECT_EQ(second.xDpi, 100);
    EXPECT_EQ(second.x, 200);
    EXPECT_EQ(info(page, 1).width, 2550);
    EXPECT_EQ(ZP_Resize(page, 0, 10, 0, nullptr), 4);
}

TEST_F(GeometryTest, ChangeResolutionOfTheGridOrOneSegment) {
    // Segment 1 only (n = 1): it halves, the others keep their pixels and
    // their offsets halve.
    int32_t page = twoSegmentPage(300, 400, 300, 100, 200);
    ASSERT_EQ(ZP_ChangeResolution(page, 1, 150, 150, nullptr), 0);
    ZP_SEGINFO_S first = info(page, 1), second = info(page, 2);
    EXPECT_EQ(first.width, 1275);
    EXPECT_EQ(first.xDpi, 150);
    EXPECT_EQ(second.width, 300);
    EXPECT_EQ(second.xDpi, 300);
    EXPECT_EQ(second.x, 50);
    EXPECT_EQ(second.y, 100);

    // Segment 2 alone: it takes the resolution, the grid stays.
    page = twoSegmentPage(300, 400, 300, 100, 200);
    ASSERT_EQ(ZP_ChangeResolution(page, 2, 150, 150, nullptr), 0);
    second = info(page, 2);
    EXPECT_EQ(second.width, 150);
    EXPECT_EQ(second.xDpi, 150);
    EXPECT_EQ(second.x, 100);
    EXPECT_EQ(info(page, 1).width, 2550);
    EXPECT_EQ(ZP_ChangeResolution(page, 3, 150, 150, nullptr), 4);
}

TEST_F(GeometryTest, CropToSegmentLeavesThatSegmentAtTheOrigin) {
    for (bool intoResult : {false, true}) {
        auto p = std::make_unique<CPage>(*m, 0, 0, 300, 300);
        p->AddSegment(segment(0, 200, 200, 300, 0, 0));
        p->AddSegment(segment(2, 50, 40, 300, 20, 30));
        p->AddSegment(segment(5, 10, 10, 300, 100, 100));
        const int32_t page = m->AddPage(std::move(p));
        int32_t out = 0;
        ASSERT_EQ(ZP_CropPageToSegment(page, 2, intoResult ? &out : nullptr), 0);
        const int32_t cropped = intoResult ? out : page;
        int32_t count = 0;
        ASSERT_EQ(ZP_GetNumberOfSegments(cropped, &count), 0);
        EXPECT_EQ(count, 1);
        const ZP_SEGINFO_S only = info(cropped, 1);
        EXPECT_EQ(only.width, 50);
        EXPECT_EQ(only.x, 0);
        EXPECT_EQ(only.y, 0);
        EXPECT_EQ(ZP_CropPageToSegment(page, 4, nullptr), 4);
    }
}

}  // namespace
