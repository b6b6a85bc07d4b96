// Page operations: in place or into a result page, copy-on-write of shared
// segments, the per-segment filters, the crop to a region and automatic
// enhancement stepping over the failures it may meet.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zpfixture.h"
#include "zpoperations.h"

using namespace zptest;

namespace {

class OperationTest : public PageTest {
  protected:
    struct Seg {
        int32_t type;
        uint32_t width, height, dpi;
        int32_t x, y;
    };
    int32_t pageOf(const std::vector<Seg>& segments) {
        auto page = std::make_unique<CPage>(*m, 0, 0, 200, 200);
        CPage& p = *page;
        const int32_t handle = m->AddPage(std::move(page));
        uint32_t seed = 1;
        for (const Seg& s : segments) {
            ZI_PlacedImage entry{uint32_t(s.x), uint32_t(s.y),
                                 patternImage(zi, s.type, s.width, s.height, s.dpi, s.dpi, seed++)};
            p.AddSegment(new CSegment(*m, entry));
        }
        return handle;
    }
    CPage& page(int32_t handle) { return m->PageFromHandle(handle); }
    std::vector<uint8_t> pixels(int32_t handle, int32_t index = 0) {
        return pixelsOf(zi, page(handle).Segment(index).Image().Handle());
    }
    int32_t typeOf(int32_t handle, int32_t index) { return page(handle).Segment(index).Type(); }
};

TEST_F(OperationTest, ResultPagesLeaveTheSourceAndCopiesAreWrittenOnChange) {
    const int32_t p = pageOf({{ZI_TYPE_GREY8, 30, 20, 100, 0, 0}});
    const std::vector<uint8_t> original = pixels(p);

    int32_t out = 0;
    ASSERT_EQ(ZP_Invert(p, &out), 0);
    ASSERT_NE(out, 0);
    EXPECT_NE(out, p);
    EXPECT_TRUE(pixels(p) == original);
    EXPECT_FALSE(pixels(out) == original);

    // A copy shares its segments: changing it in place changes only the copy.
    int32_t copy = 0;
    ASSERT_EQ(ZP_CopyPage(p, &copy), 0);
    ASSERT_EQ(ZP_Invert(copy, nullptr), 0);
    EXPECT_TRUE(pixels(p) == original);
    EXPECT_TRUE(pixels(copy) == pixels(out));
    EXPECT_NE(&page(copy).Segment(0), &page(p).Segment(0));

    // Alone, the page changes in place under its handle.
    CSegment* before = &page(p).Segment(0);
    ASSERT_EQ(ZP_Invert(p, nullptr), 0);
    EXPECT_EQ(&page(p).Segment(0), before);
    EXPECT_TRUE(pixels(p) == pixels(out));
}

// The filters of the per-segment family, and the segments each one changes.
TEST_F(OperationTest, PerSegmentFiltersChooseTheirSegments) {
    const int32_t bilevel = pageOf({{ZI_TYPE_BILEVEL, 40, 40, 200, 0, 0}});
    const int32_t grey = pageOf({{ZI_TYPE_GREY8, 40, 40, 200, 0, 0}});
    const int32_t three = pageOf({{ZI_TYPE_BILEVEL, 64, 64, 200, 0, 0},
                                  {ZI_TYPE_GREY8, 10, 10, 100, 4, 4},
                                  {ZI_TYPE_BILEVEL, 8, 8, 200, 30, 30}});
    const int32_t two =
        pageOf({{ZI_TYPE_GREY8, 40, 40, 200, 0, 0}, {ZI_TYPE_GREY8, 10, 10, 200, 4, 4}});
    const int32_t palette = pageOf({{ZI_TYPE_PALETTE8, 40, 40, 200, 0, 0}});
    ZP_PROFILE_S profile{int32_t(sizeof(ZP_PROFILE_S)), ZP_PROFILE_FILE, nullptr, 0};
    ZP_ENHANCE_S segmentation{28, 300, 300, 150, 150, 0, 16};
    int32_t out = 0;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t result;
    } cases[] = {
        {"sharpen a bilevel page", [&] { return ZP_Sharpen(bilevel, 0, nullptr); }, 6},
        {"moire of a bilevel page", [&] { return ZP_CorrectMoire(bilevel, 1, nullptr); }, 6},
        {"brightness of a named bilevel segment",
         [&] { return ZP_AdjustBrightnessContrast(bilevel, 1, 10, 10, nullptr); }, 6},
        {"segment beyond the count", [&] { return ZP_Blur(bilevel, 2, nullptr); }, 4},
        {"remove lines of a grey page", [&] { return ZP_RemoveLines(grey, nullptr); }, 6},
        {"remove pepper of a grey page", [&] { return ZP_RemovePepper(grey, nullptr); }, 6},
        {"colour correction", [&] { return ZP_ColorCorrect(grey, 0, &profile, nullptr); }, 12},
        {"deskew of two segments", [&] { return ZP_AutoDeskew(two, nullptr); }, 7},
        {"segment a two-segment page",
         [&] { return ZP_AutoSegment(two, 300, 300, 150, 150, nullptr); }, 7},
        {"segment a palette page",
         [&] { return ZP_AutoSegment(palette, 300, 300, 150, 150, nullptr); }, 6},
        {"enhance a segment by segmentation",
         [&] { return ZP_AutoEnhanceSegment(&segmentation, grey, 1, &out); }, 12},
        {"enhance segment 0", [&] { return ZP_AutoEnhanceSegment(&segmentation, grey, 0, &out); },
         4},
        {"crop to an empty region",
         [&] {
             const win::RECT empty{5, 5, 5, 9};
             return ZP_CropPageToRegion(grey, &empty, nullptr);
         },
         4},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.result) << c.what;

    // Blur passes bilevel segments over and succeeds.
    const std::vector<uint8_t> before = pixels(bilevel);
    EXPECT_EQ(ZP_Blur(bilevel, 0, nullptr), 0);
    EXPECT_TRUE(pixels(bilevel) == before);

    // Converting "every" segment of a page of three converts 2 and 3.
    const std::vector<uint8_t> base = pixels(three);
    ASSERT_EQ(ZP_ConvertType(three, 0, 2, 0, nullptr), 0);
    EXPECT_EQ(typeOf(three, 0), 0);
    EXPECT_TRUE(pixels(three) == base);
    EXPECT_EQ(typeOf(three, 1), 2);
    EXPECT_EQ(typeOf(three, 2), 2);
    // A one-segment page converts its segment.
    ASSERT_EQ(ZP_ConvertType(bilevel, 0, 5, 0, nullptr), 0);
    EXPECT_EQ(typeOf(bilevel, 0), 5);
}

TEST_F(OperationTest, CropToARegionKeepsMovesCutsAndDropsSegments) {
    // Grid 100 x 80 at 200 dpi; a 100-dpi picture of 20 x 10 (40 x 20 on
    // the grid) at (10, 10); a bilevel 10 x 10 at (70, 60).
    const int32_t p = pageOf({{ZI_TYPE_BILEVEL, 100, 80, 200, 0, 0},
                              {ZI_TYPE_GREY8, 20, 10, 100, 10, 10},
                              {ZI_TYPE_BILEVEL, 10, 10, 200, 70, 60}});
    const std::vector<uint8_t> picture = pixels(p, 1);
    const win::RECT whole{0, 0, 100, 80};
    int32_t out = 0;
    ASSERT_EQ(ZP_CropPageToRegion(p, &whole, &out), 0);
    EXPECT_EQ(page(out).SegmentCount(), 3);

    // Keeps the picture whole (moved), cuts the first, drops the third.
    const win::RECT region{5, 5, 60, 50};
    ASSERT_EQ(ZP_CropPageToRegion(p, &region, &out), 0);
    CPage& r = page(out);
    ASSERT_EQ(r.SegmentCount(), 2);
    EXPECT_EQ(r.Segment(0).Width(), 55);
    EXPECT_EQ(r.Segment(0).Height(), 45);
    EXPECT_EQ(r.Segment(1).X(), 5);
    EXPECT_EQ(r.Segment(1).Y(), 5);
    EXPECT_TRUE(pixels(out, 1) == picture);
    EXPECT_EQ(page(p).SegmentCount(), 3);
    EXPECT_EQ(page(p).Segment(0).Width(), 100);

    // A region through the picture cuts it in its own pixels.
    const win::RECT half{0, 0, 30, 80};
    ASSERT_EQ(ZP_CropPageToRegion(p, &half, nullptr), 0);
    ASSERT_EQ(page(p).SegmentCount(), 2);
    EXPECT_EQ(page(p).Segment(1).Width(), 10);
    EXPECT_EQ(page(p).Segment(1).Height(), 10);
    EXPECT_EQ(page(p).Segment(1).X(), 10);
}

// A region is clipped to the page first: one that misses it (also one
// starting just past its last pixel) is refused and changes nothing; one
// reaching left of or above it keeps segment 1 at the origin.
TEST_F(OperationTest, CropToARegionIsClippedToThePage) {
    const int32_t p =
        pageOf({{ZI_TYPE_BILEVEL, 100, 80, 200, 0, 0}, {ZI_TYPE_GREY8, 20, 10, 100, 10, 10}});
    const win::RECT outside[] = {{100, 0, 150, 80},
                                 {0, 80, 100, 90},
                                 {-50, -40, 0, 80},
                                 {200, 200, 300, 300},
                                 {INT32_MIN, INT32_MIN, INT32_MIN + 10, INT32_MIN + 10},
                                 {INT32_MAX - 10, 0, INT32_MAX, 80}};
    for (const win::RECT& g : outside) {
        SCOPED_TRACE(testing::Message()
                     << g.left << "," << g.top << "," << g.right << "," << g.bottom);
        for (bool intoResult : {false, true}) {
            int32_t out = 0;
            EXPECT_EQ(ZP_CropPageToRegion(p, &g, intoResult ? &out : nullptr), 4);
            EXPECT_EQ(out, 0);
            ASSERT_EQ(page(p).SegmentCount(), 2);
            EXPECT_EQ(page(p).Segment(0).Width(), 100);
            EXPECT_EQ(page(p).Segment(0).Height(), 80);
            EXPECT_EQ(page(p).Segment(1).X(), 10);
        }
    }
    const struct {
        win::RECT region;
        int32_t width, height, x, y;  // segment 1's size, segment 2's offsets
    } clipped[] = {{{-50, 10, 30, 60}, 30, 50, 10, 0},
                   {{5, -20, 60, 50}, 55, 50, 5, 10},
                   {{INT32_MIN, INT32_MIN, 60, 50}, 60, 50, 10, 10},
                   {{5, 5, INT32_MAX, INT32_MAX}, 95, 75, 5, 5},
                   {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 100, 80, 10, 10}};
    for (const auto& c : clipped) {
        const win::RECT& g = c.region;
        SCOPED_TRACE(testing::Message()
                     << g.left << "," << g.top << "," << g.right << "," << g.bottom);
        int32_t out = 0;
        ASSERT_EQ(ZP_CropPageToRegion(p, &g, &out), 0);
        CPage& r = page(out);
        ASSERT_EQ(r.SegmentCount(), 2);
        EXPECT_EQ(r.Segment(0).X(), 0);
        EXPECT_EQ(r.Segment(0).Y(), 0);
        EXPECT_EQ(r.Segment(0).Width(), c.width);
        EXPECT_EQ(r.Segment(0).Height(), c.height);
        EXPECT_EQ(r.Segment(1).X(), c.x);
        EXPECT_EQ(r.Segment(1).Y(), c.y);
    }
}

// Steps that meet a wrong segment count or nothing to process are stepped
// over and the later steps run.
TEST_F(OperationTest, AutomaticEnhancementStepsOverItsListedFailures) {
    const int32_t p =
        pageOf({{ZI_TYPE_GREY8, 64, 64, 200, 0, 0}, {ZI_TYPE_GREY8, 16, 16, 200, 8, 8}});
    const std::vector<uint8_t> original = pixels(p);
    // Deskew (7: two segments), moire correction, line and shading removal
    // (6: not bilevel).
    ZP_ENHANCE_S settings{28, 300, 300, 150, 150, 0, 8 | 64 | 128 | 256};
    int32_t out = 0;
    ASSERT_EQ(ZP_AutoEnhancePage(&settings, p, 0, &out), 0) << ZP_GetLastError(nullptr);
    EXPECT_TRUE(pixels(p) == original);
    EXPECT_FALSE(pixels(out) == original);

    // A crop the image module refuses for the type is stepped over.
    const int32_t palette = pageOf({{ZI_TYPE_PALETTE8, 32, 32, 200, 0, 0}});
    EXPECT_EQ(ZP_AutoCrop(palette, nullptr), 4);
    int32_t module = 0;
    EXPECT_EQ(ZP_GetLastError(&module), -996);
    ZP_ENHANCE_S crop{28, 300, 300, 150, 150, 0, 2};
    EXPECT_EQ(ZP_AutoEnhancePage(&crop, palette, 0, nullptr), 0);

    // A preview follows the steps in its own type, the page's segments
    // shared but its first converted.
    const int32_t preview = pageOf({{ZI_TYPE_BILEVEL, 64, 64, 200, 0, 0}});
    ASSERT_EQ(ZP_AutoEnhancePage(&settings, p, preview, nullptr), 0) << ZP_GetLastError(nullptr);
    EXPECT_EQ(typeOf(preview, 0), 0);
    EXPECT_EQ(typeOf(p, 0), 2);
    ASSERT_EQ(page(preview).SegmentCount(), 2);
    EXPECT_EQ(&page(preview).Segment(1), &page(p).Segment(1));
}

// A blank page's crop is stepped over too (once the image module analyses
// pages).
TEST_F(OperationTest, AutomaticEnhancementStepsOverABlankPage) {
    const int32_t blank = m->AddPage(std::make_unique<CPage>(*m, 64, 64, 200, 200));
    ZI_Handle probe = 0;
    if (ZI_AutoCrop(zi, page(blank).Segment(0).Image().Handle(), &probe) == -993)
        GTEST_SKIP() << "the image module's crop is not available";
    if (probe) ZI_DestroyImage(zi, probe);
    ZP_ENHANCE_S crop{28, 300, 300, 150, 150, 0, 2};
    EXPECT_EQ(ZP_AutoEnhancePage(&crop, blank, 0, nullptr), 0);
}

}  // namespace
