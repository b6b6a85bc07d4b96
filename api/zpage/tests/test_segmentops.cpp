// Segmenting a page along rectangles and merging segments back into one,
// through the exports; a page DIB of several segments merges a copy.
#include <win/dib.h>
#include <win/memory.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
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

// A white 8-bit grey image with the blocks at level 64.
ZI_Handle blockImage(ZI_Handle zi, uint32_t w, uint32_t h, uint32_t dpi,
                     std::initializer_list<win::RECT> blocks) {
    std::vector<uint8_t> lines(size_t(w) * h, 255);
    for (const win::RECT& b : blocks)
        for (int32_t y = b.top; y < b.bottom; ++y)
            for (int32_t x = b.left; x < b.right; ++x) lines[size_t(y) * w + size_t(x)] = 64;
    ZI_Handle image = 0;
    EXPECT_EQ(ZI_CreateImage(zi, w, h, dpi, dpi, 2, &image), 0);
    ZI_Handle stream = 0;
    EXPECT_EQ(ZI_PutStart(zi, image, 0, w, 0, 0, &stream), 0);
    EXPECT_EQ(ZI_Put(stream, lines.data(), 1, h), 0);
    ZI_PutFinish(stream);
    return image;
}

// Page of segments {image, offset}: the first defines the grid.
int32_t pageOf(CPageManager& m, std::initializer_list<ZI_PlacedImage> entries) {
    auto page = std::make_unique<CPage>(m, 0, 0, 300, 300);
    for (const ZI_PlacedImage& e : entries) page->AddSegment(new CSegment(m, e));
    return m.AddPage(std::move(page));
}

std::vector<win::RECT> pageRects(CPageManager& m, int32_t handle) {
    CPage& page = m.PageFromHandle(handle);
    std::vector<win::RECT> rects;
    for (int32_t i = 0; i < page.SegmentCount(); ++i) rects.push_back(page.PageRect(i));
    return rects;
}

std::string show(const win::RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// The pictures of a split land where their rectangles were, on the grid of
// the new bilevel segment 1, whatever the picture resolution; merged back
// at the first resolution the picture blocks cover their old places.
TEST_F(SegmentOpsTest, SegmentPlacesPicturesOnThePageGrid) {
    struct Case {
        int32_t text, picture;
    } cases[] = {{300, 150}, {150, 300}, {150, 150}, {300, 300}, {200, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE("text " + std::to_string(c.text) + " picture " + std::to_string(c.picture));
        TwoRects rects;
        const int32_t page =
            pageOf(*m, {{0, 0, blockImage(zi, 400, 300, 300, {rects.rects[0], rects.rects[1]})}});
        ASSERT_EQ(ZP_Segment(page, reinterpret_cast<const ZP_RECTLIST_S*>(&rects), c.text,
                             c.text, c.picture, c.picture, nullptr),
                  0);
        ASSERT_EQ(segments(page), 3);
        EXPECT_EQ(info(page, 1).xDpi, c.text);
        EXPECT_EQ(info(page, 2).xDpi, c.picture);
        const std::vector<win::RECT> got = pageRects(*m, page);
        EXPECT_EQ(got[0].left, 0);
        EXPECT_EQ(got[0].top, 0);
        EXPECT_NEAR(got[0].right, 400 * c.text / 300, 1);
        EXPECT_NEAR(got[0].bottom, 300 * c.text / 300, 1);
        // One picture pixel of slack on the far edges for sizes that round.
        const int32_t slack = c.text / c.picture + 1;
        for (int k = 0; k < 2; ++k) {
            const win::RECT& r = rects.rects[k];
            const auto on = [&](int32_t v) { return (v * c.text + 150) / 300; };
            SCOPED_TRACE("picture " + std::to_string(k + 1) + " at " + show(got[k + 1]));
            EXPECT_EQ(got[k + 1].left, on(r.left));
            EXPECT_EQ(got[k + 1].top, on(r.top));
            EXPECT_NEAR(got[k + 1].right, on(r.right), slack);
            EXPECT_NEAR(got[k + 1].bottom, on(r.bottom), slack);
        }

        int32_t out = 0;
        ASSERT_EQ(ZP_MergeSegments(page, 2, 300, 300, 0, nullptr, &out), 0);
        CPage& merged = m->PageFromHandle(out);
        ASSERT_EQ(merged.SegmentCount(), 1);
        const ZI_Handle image = merged.Segment(0).Image().Handle();
        const int32_t w = int32_t(ZI_GetWidth(zi, image)), h = int32_t(ZI_GetHeight(zi, image));
        ASSERT_NEAR(w, 400, 1);
        ASSERT_NEAR(h, 300, 1);
        const std::vector<uint8_t> px = pixelsOf(zi, image);
        // Inside each block (a margin for the edges' filtering) the picture,
        // around it the white text layer.
        const int32_t margin = 2 * (300 / std::min(c.text, c.picture)) + 1;
        size_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                bool inside = false, near = false;
                for (const win::RECT& r : rects.rects) {
                    inside |= x >= r.left + margin && x < r.right - margin &&
                              y >= r.top + margin && y < r.bottom - margin;
                    near |= x >= r.left - margin && x < r.right + margin &&
                            y >= r.top - margin && y < r.bottom + margin;
                }
                const uint8_t v = px[size_t(y) * size_t(w) + size_t(x)];
                if ((inside && v != 64) || (!near && v != 255)) ++wrong;
            }
        EXPECT_EQ(wrong, 0u);
    }
}

// A picture whose rounded size would reach one pixel past the page is kept
// inside it, so that the page merges back.
TEST_F(SegmentOpsTest, RoundingKeepsAPictureInsideThePage) {
    const int32_t page = pageOf(*m, {{0, 0, blockImage(zi, 400, 300, 300, {{1, 0, 400, 300}})}});
    struct {
        int32_t count = 1;
        win::RECT rects[1] = {{1, 0, 400, 300}};
    } one;
    ASSERT_EQ(ZP_Segment(page, reinterpret_cast<const ZP_RECTLIST_S*>(&one), 300, 300, 150, 150,
                         nullptr),
              0);
    ASSERT_EQ(segments(page), 2);
    EXPECT_EQ(show(pageRects(*m, page)[1]), "0,0,400,300");
    int32_t out = 0;
    EXPECT_EQ(ZP_MergeSegments(page, 2, 300, 300, 0, nullptr, &out), 0);
}

// A later segment of another resolution keeps its place on the page when
// segment 1 is split into a base of a new resolution; the base becomes
// segment 1.
TEST_F(SegmentOpsTest, SegmentMovesLaterSegmentsOntoTheNewGrid) {
    for (const bool intoResult : {false, true}) {
        SCOPED_TRACE(intoResult ? "into a result page" : "in place");
        const win::RECT block{40, 30, 140, 110};
        const int32_t page =
            pageOf(*m, {{0, 0, blockImage(zi, 400, 300, 300, {block})},
                        {300, 200, patternImage(zi, 2, 50, 40, 150, 150, 5)}});
        const ZI_Handle later = m->PageFromHandle(page).Segment(1).Image().Handle();
        struct {
            int32_t count = 1;
            win::RECT rects[1] = {{40, 30, 140, 110}};
        } one;
        int32_t out = 0;
        ASSERT_EQ(ZP_Segment(page, reinterpret_cast<const ZP_RECTLIST_S*>(&one), 150, 150, 150,
                             150, intoResult ? &out : nullptr),
                  0);
        const int32_t made = intoResult ? out : page;
        ASSERT_EQ(segments(made), 3);
        const ZP_SEGINFO_S base = info(made, 1);
        EXPECT_EQ(base.imageType, 0);
        EXPECT_EQ(base.width, 200);
        EXPECT_EQ(base.xDpi, 150);
        EXPECT_EQ(m->PageFromHandle(made).Segment(1).Image().Handle(), later);
        const std::vector<win::RECT> got = pageRects(*m, made);
        EXPECT_EQ(show(got[1]), show({150, 100, 200, 140}));
        EXPECT_EQ(show(got[2]), show({20, 15, 70, 55}));
        if (intoResult) {
            // The source page is whole: its later segment did not move.
            ASSERT_EQ(segments(page), 2);
            EXPECT_EQ(show(pageRects(*m, page)[1]), show({300, 200, 400, 280}));
            EXPECT_EQ(info(page, 1).xDpi, 300);
        }
    }
}

// Segments left out of a merge to another resolution keep their place on
// the page; exactly the listed segments go, whatever the list's order.
TEST_F(SegmentOpsTest, MergeKeepsUnmergedSegmentsInPlace) {
    struct Case {
        const char* what;
        std::vector<int32_t> numbers;
        bool intoResult;
        std::vector<std::string> left;  // page rectangles after segment 1
    } cases[] = {
        {"1 2 into a result page", {1, 2}, true, {"150,100,175,120", "0,140,10,150"}},
        {"1 3 2 in place", {1, 3, 2}, false, {"0,140,10,150"}},
        {"1 4 2 4 in place", {1, 4, 2, 4}, false, {"150,100,175,120"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t page = pageOf(*m, {{0, 0, patternImage(zi, 2, 400, 300, 300, 300, 3)},
                                         {40, 30, patternImage(zi, 2, 50, 40, 150, 150, 5)},
                                         {300, 200, patternImage(zi, 2, 25, 20, 150, 150, 6)},
                                         {0, 280, patternImage(zi, 2, 20, 20, 300, 300, 7)}});
        std::vector<int32_t> list{int32_t(c.numbers.size())};
        list.insert(list.end(), c.numbers.begin(), c.numbers.end());
        int32_t out = 0;
        ASSERT_EQ(ZP_MergeSegments(page, 2, 150, 150, 0,
                                   reinterpret_cast<const ZP_HANDLELIST_S*>(list.data()),
                                   c.intoResult ? &out : nullptr),
                  0);
        const int32_t made = c.intoResult ? out : page;
        const std::vector<win::RECT> got = pageRects(*m, made);
        ASSERT_EQ(got.size(), c.left.size() + 1);
        EXPECT_EQ(show(got[0]), "0,0,200,150");
        for (size_t k = 0; k < c.left.size(); ++k) EXPECT_EQ(show(got[k + 1]), c.left[k]);
        if (c.intoResult) {
            const std::vector<win::RECT> source = pageRects(*m, page);
            ASSERT_EQ(source.size(), 4u);
            EXPECT_EQ(show(source[2]), "300,200,350,240");
            EXPECT_EQ(show(source[3]), "0,280,20,300");
        }
    }
}

// Automatic segmentation leaves a live bilevel base as segment 1 (the page
// stays whole with a result page) and its pictures on the page grid, not
// at their picture-resolution positions.
TEST_F(SegmentOpsTest, AutoSegmentPlacesPicturesOnThePageGrid) {
    for (const bool intoResult : {false, true}) {
        SCOPED_TRACE(intoResult ? "into a result page" : "in place");
        const int32_t page = pageOf(*m, {{0, 0, textPage(zi, true)}});
        int32_t out = 0;
        ASSERT_EQ(ZP_AutoSegment(page, 300, 300, 150, 150, intoResult ? &out : nullptr), 0);
        const int32_t made = intoResult ? out : page;
        ASSERT_EQ(segments(made), 2);
        const ZP_SEGINFO_S base = info(made, 1);
        EXPECT_EQ(base.imageType, 0);
        EXPECT_EQ(base.width, 1400);
        EXPECT_EQ(info(made, 2).xDpi, 150);
        const win::RECT photo = pageRects(*m, made)[1];
        EXPECT_NEAR(photo.left, 150, 24);
        EXPECT_NEAR(photo.top, 450, 24);
        EXPECT_NEAR(photo.right, 1250, 48);
        EXPECT_NEAR(photo.bottom, 1090, 48);
        if (intoResult) {
            ASSERT_EQ(segments(page), 1);
            EXPECT_EQ(info(page, 1).imageType, 2);
        }
    }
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
    // Sizes beyond 32 bits are refused by the page module itself.
    for (const win::RECT& r : {win::RECT{INT32_MIN, 0, 10, 10}, win::RECT{0, -10, 10, INT32_MAX},
                               win::RECT{INT32_MAX, 0, INT32_MIN, 10}}) {
        rects.rects[1] = r;
        EXPECT_EQ(ZP_Segment(page, reinterpret_cast<const ZP_RECTLIST_S*>(&rects), 300, 300, 150,
                             150, nullptr),
                  4);
        EXPECT_EQ(ZP_GetLastError(&module), 4);
        EXPECT_EQ(module, 0);
        EXPECT_EQ(segments(page), 1);
    }
}

}  // namespace
