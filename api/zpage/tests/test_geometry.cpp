// Geometric page operations through their exports: segments keep their
// places on the page grid when the page is resized, changes resolution,
// rotates, is cropped to one segment or has a region cleared; in place and
// into a result page.
#include <memory>
#include <vector>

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

// Grey of w x h at 300 dpi at (x, y), patterned.
CSegment* greySegment(CPageManager& m, ZI_Handle zi, uint32_t w, uint32_t h, int32_t x, int32_t y,
                      uint32_t seed) {
    return new CSegment(m, ZI_PlacedImage{uint32_t(x), uint32_t(y),
                                          patternImage(zi, 2, w, h, 300, 300, seed)});
}

TEST_F(GeometryTest, ClearRegionWhitesItAndCutsSegmentsStickingOut) {
    // Region {10, 10, 150, 180} over: segment 1 200 x 200; segment 2 inside
    // it (removed); segment 3 sticking out on the right only (cut to its
    // right part); segment 4 out on the right and below (its part cleared).
    const win::RECT region{10, 10, 150, 180};
    for (bool intoResult : {false, true}) {
        SCOPED_TRACE(intoResult);
        auto p = std::make_unique<CPage>(*m, 0, 0, 300, 300);
        p->AddSegment(greySegment(*m, zi, 200, 200, 0, 0, 1));
        p->AddSegment(greySegment(*m, zi, 60, 40, 20, 20, 2));
        p->AddSegment(greySegment(*m, zi, 100, 50, 100, 120, 3));
        p->AddSegment(greySegment(*m, zi, 40, 40, 130, 160, 4));
        CPage& source = *p;
        const int32_t page = m->AddPage(std::move(p));
        const std::vector<uint8_t> first = pixelsOf(zi, source.Segment(0).Image().Handle());
        const std::vector<uint8_t> third = pixelsOf(zi, source.Segment(2).Image().Handle());
        const std::vector<uint8_t> fourth = pixelsOf(zi, source.Segment(3).Image().Handle());
        int32_t out = 0;
        ASSERT_EQ(ZP_ClearPageRegion(page, &region, intoResult ? &out : nullptr), 0);
        const int32_t cleared = intoResult ? out : page;
        int32_t count = 0;
        ASSERT_EQ(ZP_GetNumberOfSegments(cleared, &count), 0);
        ASSERT_EQ(count, 3);
        CPage& done = m->PageFromHandle(cleared);

        const std::vector<uint8_t> one = pixelsOf(zi, done.Segment(0).Image().Handle());
        ASSERT_EQ(one.size(), first.size());
        for (int32_t y = 0; y < 200; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                const size_t at = size_t(y) * 200 + size_t(x);
                const bool in = x >= 10 && x < 150 && y >= 10 && y < 180;
                ASSERT_EQ(one[at], in ? 255 : first[at]) << x << "," << y;
            }

        // The right half of segment 3, now at the region's right edge.
        const ZP_SEGINFO_S cut = info(cleared, 2);
        EXPECT_EQ(cut.x, 150);
        EXPECT_EQ(cut.y, 120);
        ASSERT_EQ(cut.width, 50);
        ASSERT_EQ(cut.height, 50);
        const std::vector<uint8_t> two = pixelsOf(zi, done.Segment(1).Image().Handle());
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 0; x < 50; ++x)
                ASSERT_EQ(two[size_t(y) * 50 + x], third[size_t(y) * 100 + 50 + x]);

        // Segment 4 keeps its place; its top-left 20 x 20 is white.
        const ZP_SEGINFO_S corner = info(cleared, 3);
        EXPECT_EQ(corner.x, 130);
        EXPECT_EQ(corner.y, 160);
        const std::vector<uint8_t> three = pixelsOf(zi, done.Segment(2).Image().Handle());
        ASSERT_EQ(three.size(), fourth.size());
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                const size_t at = size_t(y) * 40 + size_t(x);
                ASSERT_EQ(three[at], x < 20 && y < 20 ? 255 : fourth[at]) << x << "," << y;
            }

        if (intoResult) {
            // The source page is untouched.
            ASSERT_EQ(ZP_GetNumberOfSegments(page, &count), 0);
            EXPECT_EQ(count, 4);
            EXPECT_EQ(pixelsOf(zi, source.Segment(0).Image().Handle()), first);
            EXPECT_EQ(pixelsOf(zi, source.Segment(2).Image().Handle()), third);
        }
    }
    const int32_t page = twoSegmentPage(100, 100, 300, 10, 10);
    EXPECT_EQ(ZP_ClearPageRegion(page, nullptr, nullptr), 4);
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
