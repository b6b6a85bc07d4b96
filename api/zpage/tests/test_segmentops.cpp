// Segmenting a page along rectangles and merging segments back into one,
// through the exports; a page DIB of several segments merges a copy.
#include <win/dib.h>
#include <win/memory.h>

#include <functional>
#include <memory>
#include <vector>

#include "textpage.h"
#include "zpfixture.h"

using namespace zptest;

namespace {

class SegmentOpsTest : public PageTest {
  protected:
    // One 8-bit grey segment of 400 x 300 at 300 dpi.
    int32_t greyPage() {
        auto page = std::make_unique<CPage>(*m, 0, 0, 300, 300);
        const ZI_Handle image = patternImage(zi, 2, 400, 300, 300, 300, 3);
        page->AddSegment(new CSegment(*m, ZI_PlacedImage{0, 0, image}));
        return m->AddPage(std::move(page));
    }

    ZP_SEGINFO_S info(int32_t page, int32_t n) {
        ZP_SEGINFO_S s{};
        s.size = int32_t(sizeof s);
        EXPECT_EQ(ZP_GetSegmentInfo(page, n, &s), 0);
        return s;
    }

    int32_t segments(int32_t page) {
        int32_t count = 0;
        EXPECT_EQ(ZP_GetNumberOfSegments(page, &count), 0);
        return count;
    }
};

// An 8-bit grey text page of 1400 x 1800 at 300 dpi (ink 0, paper 255)
// with a grey photo at {150, 450, 1250, 1090} when asked; without text a
// white page.
ZI_Handle textPage(ZI_Handle zi, bool photo, bool text = true) {
    // The text drawn into a bilevel raster with a 32-pixel border.
    std::vector<uint32_t> bits(size_t(1800 + 64) * 46);
    pixr raster{};
    raster.width = 1400;
    raster.height = 1800;
    raster.depth = 1;
    raster.bytesPerLine = 46 * 4;
    raster.border = 32;
    raster.data = bits.data();
    if (text) pxmtest::drawTextPage(&raster, 9);
    std::vector<uint8_t> lines(size_t(1400) * 1800);
    for (uint32_t y = 0; y < 1800; ++y)
        for (uint32_t x = 0; x < 1400; ++x) {
            const uint32_t word = bits[size_t(32 + y) * 46 + 1 + (x >> 5)];
            lines[size_t(y) * 1400 + x] = (word & (0x80000000u >> (x & 31))) ? 0 : 255;
        }
    ZI_Handle grey = 0;
    EXPECT_EQ(ZI_CreateImage(zi, 1400, 1800, 300, 300, 2, &grey), 0);
    if (photo)
        for (uint32_t y = 450; y < 1090; ++y)
            for (uint32_t x = 150; x < 1250; ++x)
                lines[size_t(y) * 1400 + x] =
                    uint8_t(((x / 2 + y / 2) % 2 ? 40u : 170u) + (x - 150) * 60 / 1100);
    ZI_Handle stream = 0;
    EXPECT_EQ(ZI_PutStart(zi, grey, 0, 1400, 0, 0, &stream), 0);
    EXPECT_EQ(ZI_Put(stream, lines.data(), 1, 1800), 0);
    ZI_PutFinish(stream);
    return grey;
}

TEST_F(SegmentOpsTest, FindSegmentsKeepsTheLastListUntilFreed) {
    auto p = std::make_unique<CPage>(*m, 0, 0, 300, 300);
    p->AddSegment(new CSegment(*m, ZI_PlacedImage{0, 0, textPage(zi, true)}));
    const int32_t page = m->AddPage(std::move(p));
    CPage& kept = m->PageFromHandle(page);
    ZP_RECTLIST_S* list = nullptr;
    ASSERT_EQ(ZP_FindSegments(page, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(kept.RectList(), list);
    ASSERT_EQ(list->count, 1);
    const win::RECT found = list->rects[0];
    // The photo, give or take the coarse scale of the search.
    EXPECT_NEAR(found.left, 150, 24);
    EXPECT_NEAR(found.top, 450, 24);
    EXPECT_NEAR(found.right, 1250, 48);
    EXPECT_NEAR(found.bottom, 1090, 48);

    // A second search replaces the first list; freeing works once.
    ZP_RECTLIST_S* again = nullptr;
    ASSERT_EQ(ZP_FindSegments(page, &again), 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(kept.RectList(), again);
    EXPECT_EQ(again->rects[0].left, found.left);
    EXPECT_EQ(ZP_FreeRectList(page), 0);
    EXPECT_EQ(kept.RectList(), nullptr);

    // Refusals: no out pointer, nothing kept, no page; a blank page gives
    // the image module's refusal and keeps no list.
    auto b = std::make_unique<CPage>(*m, 0, 0, 300, 300);
    b->AddSegment(new CSegment(*m, ZI_PlacedImage{0, 0, textPage(zi, false, false)}));
    const int32_t blank = m->AddPage(std::move(b));
    ZP_RECTLIST_S* none = reinterpret_cast<ZP_RECTLIST_S*>(&list);
    struct Case {
        const char* name;
        std::function<int32_t()> call;
        int32_t code;
    } cases[] = {
        {"no out pointer", [&] { return ZP_FindSegments(page, nullptr); }, 4},
        {"free with nothing kept", [&] { return ZP_FreeRectList(page); }, 4},
        {"free page 0", [&] { return ZP_FreeRectList(0); }, 5},
        {"find page 0", [&] { return ZP_FindSegments(0, &none); }, 4},
        {"blank page", [&] { return ZP_FindSegments(blank, &none); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.code);
    }
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(m->PageFromHandle(blank).RectList(), nullptr);
}

struct TwoRects {
    int32_t count = 2;
    win::RECT rects[2] = {{40, 30, 140, 110}, {200, 150, 360, 270}};
};

TEST_F(SegmentOpsTest, SegmentAlongTwoRectanglesThenMergeAllBack) {
    const int32_t page = greyPage();
    TwoRects rects;
    ASSERT_EQ(ZP_Segment(page, reinterpret_cast<const ZP_RECTLIST_S*>(&rects), 300, 300, 150, 150,
                         nullptr),
              0);
    ASSERT_EQ(segments(page), 3);
    const ZP_SEGINFO_S base = info(page, 1), second = info(page, 2), third = info(page, 3);
    EXPECT_EQ(base.x, 0);
    EXPECT_EQ(base.y, 0);
    EXPECT_EQ(base.imageType, 0);
    EXPECT_EQ(base.width, 400);
    // The pictures at the picture resolution, one per rectangle.
    EXPECT_EQ(second.imageType, 2);
    EXPECT_EQ(second.xDpi, 150);
    EXPECT_EQ(second.width, 50);
    EXPECT_EQ(second.height, 40);
    EXPECT_EQ(third.width, 80);
    EXPECT_EQ(third.height, 60);

    // Into a result page: the segmented page keeps its three segments.
    int32_t out = 0;
    ASSERT_EQ(ZP_MergeSegments(page, 2, 150, 150, 0, nullptr, &out), 0);
    EXPECT_EQ(segments(page), 3);
    ASSERT_EQ(segments(out), 1);
    const ZP_SEGINFO_S merged = info(out, 1);
    EXPECT_EQ(merged.x, 0);
    EXPECT_EQ(merged.y, 0);
    EXPECT_EQ(merged.width, 200);
    EXPECT_EQ(merged.height, 150);
    EXPECT_EQ(merged.xDpi, 150);
    EXPECT_EQ(merged.imageType, 2);

    // A page DIB of the three segments merges a copy.
    win::HGLOBAL dib{};
    ASSERT_EQ(ZP_GetPageDIB(page, 2, 300, 300, 100, 75, nullptr, 0, nullptr, &dib), 0);
    win::PackedDib packed{};
    ASSERT_TRUE(win::LockPackedDib(dib, win::DIB_RGB_COLORS, &packed));
    EXPECT_EQ(packed.layout.width, 100);
    EXPECT_EQ(packed.layout.height, 75);
    EXPECT_EQ(packed.layout.bitCount, 8);
    win::GlobalUnlock(dib);
    win::GlobalFree(dib);
    EXPECT_EQ(segments(page), 3);

    // In place, merging segments 1 and 3 leaves the merged one and segment 2.
    struct {
        int32_t count = 2;
        int32_t handles[2] = {1, 3};
    } oneAndThree;
    ASSERT_EQ(ZP_MergeSegments(page, 0, 300, 300, 0,
                               reinterpret_cast<const ZP_HANDLELIST_S*>(&oneAndThree), nullptr),
              0);
    ASSERT_EQ(segments(page), 2);
    EXPECT_EQ(info(page, 2).width, 50);
}

TEST_F(SegmentOpsTest, RefusedArguments) {
    const int32_t page = greyPage();
    struct {
        int32_t count = 2;
        int32_t handles[3] = {2, 3};
    } notFromOne;
    TwoRects rects;
    rects.rects[1] = {200, 150, 500, 270};  // beyond the image
    struct Case {
        const char* what;
        int32_t result;
        int32_t got;
    } cases[] = {
        {"merge of one segment", 7, ZP_MergeSegments(page, 0, 300, 300, 0, nullptr, nullptr)},
        {"merge list not from 1", 4,
         ZP_MergeSegments(page, 0, 300, 300, 0,
                          reinterpret_cast<const ZP_HANDLELIST_S*>(&notFromOne), nullptr)},
        {"segment without rectangles", 4, ZP_Segment(page, nullptr, 300, 300, 150, 150, nullptr)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.result) << c.what;
    // The image module refuses a rectangle outside the image; the page keeps
    // its one segment.
    int32_t module = 0;
    EXPECT_NE(ZP_Segment(page, reinterpret_cast<const ZP_RECTLIST_S*>(&rects), 300, 300, 150, 150,
                         nullptr),
              0);
    ZP_GetLastError(&module);
    EXPECT_EQ(module, 4);
    EXPECT_EQ(segments(page), 1);
}

}  // namespace
