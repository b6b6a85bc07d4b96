// Segments on drawn pages: the picture of a text page with one grey photo
// found, the page split along the list into a bilevel layer and the
// picture, and the pieces merged back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "textpage.h"
#include "ziinstance.h"
#include "zipixels.h"
#include "zitest.h"

namespace {

constexpr uint32_t kW = 1400, kH = 1800;
constexpr ZI_Rect kPhoto = {150, 450, 1100, 640};

template <typename R>
bool inside(const R& r, uint32_t x, uint32_t y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// A grey photo of 3.7 x 2.1 inches (the search at 300 dpi keeps regions
// of about 3.2 x 1.6 inches and more): a fine texture of dark and light greys over a ramp, dense
// at a coarse scale as a photo's tones are.
uint32_t photoLevel(uint32_t x, uint32_t y) {
    const uint32_t ramp = x * 60 / kPhoto.width;
    return ((x / 2 + y / 2) % 2 ? 40u : 170u) + ramp;
}

class SegmentTest : public zitest::InstanceTest {
  protected:
    void TearDown() override {
        if (segments) ZI_MemFree(inst, segments);
        if (placed) ZI_MemFree(inst, placed);
        zitest::InstanceTest::TearDown();
    }
    // An 8-bit grey text page (ink 0, paper 255), with a photo of dark to
    // mid greys when asked.
    ZI_Handle page(bool photo, bool text = true) {
        const ZI_Handle bilevel = makeImage(ZI_TYPE_BILEVEL, kW, kH);
        if (text) pxmtest::drawTextPage(ZiImage::Find(bilevel)->Library(), 9);
        ZI_Handle grey = 0;
        EXPECT_EQ(ZI_ScaleAndDepthConv(inst, bilevel, kW, kH, ZI_TYPE_GREY8, 0, &grey), ZI_OK);
        ZI_DestroyImage(inst, bilevel);
        if (photo)
            for (uint32_t y = kPhoto.y; y < kPhoto.y + kPhoto.height; ++y)
                for (uint32_t x = kPhoto.x; x < kPhoto.x + kPhoto.width; ++x)
                    zitest::setPixel(grey, x, y, photoLevel(x - kPhoto.x, y - kPhoto.y));
        return grey;
    }

    ZI_SegmentList* segments = nullptr;
    ZI_PlacedImageList* placed = nullptr;
};

TEST_F(SegmentTest, PhotoPageSplitsIntoTextAndOnePictureAndMergesBack) {
    const ZI_Handle grey = page(true);
    const std::vector<uint32_t> original = zitest::pixelsOf(grey);
    ASSERT_EQ(ZI_AutoSegmentsFind(inst, grey, &segments), ZI_OK);
    ASSERT_NE(segments, nullptr);
    ASSERT_EQ(segments->count, 1u);
    EXPECT_EQ(segments->entrySize, 24u);
    const ZI_Segment found = segments->entries[0];
    // The photo, give or take the coarse scale of the search.
    EXPECT_NEAR(found.x, kPhoto.x, 24);
    EXPECT_NEAR(found.y, kPhoto.y, 24);
    EXPECT_NEAR(found.width, kPhoto.width, 48);
    EXPECT_NEAR(found.height, kPhoto.height, 48);
    EXPECT_GE(found.greyLevel, 2u);
    ASSERT_NE(found.mask, 0u);
    EXPECT_EQ(ZI_GetWidth(inst, found.mask), found.width);
    EXPECT_EQ(ZI_GetHeight(inst, found.mask), found.height);
    EXPECT_EQ(zitest::pixelsOf(grey), original);

    ASSERT_EQ(ZI_SegmentImage(inst, grey, segments, 300, 300, 300, 300, &placed), ZI_OK);
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->count, 2u);
    EXPECT_EQ(placed->entrySize, 12u);
    EXPECT_EQ(placed->entries[0].image, grey);
    EXPECT_EQ(ZI_GetImageType(inst, grey), ZI_TYPE_BILEVEL);
    const ZI_Handle picture = placed->entries[1].image;
    EXPECT_EQ(placed->entries[1].x, found.x);
    EXPECT_EQ(placed->entries[1].y, found.y);
    ZI_Handle mask = 0;
    ASSERT_EQ(ZI_GetMask(inst, picture, &mask), ZI_OK);
    EXPECT_EQ(mask, found.mask);  // the list's mask now belongs to the picture
    // Inside the mask: the photo stretched so that the level is black to
    // white, and nothing of it in the text layer; outside it white.
    const uint32_t level = found.greyLevel;
    uint32_t checked = 0;
    for (uint32_t y = 0; y < found.height; y += 7)
        for (uint32_t x = 0; x < found.width; x += 7) {
            const uint32_t px = found.x + x, py = found.y + y;
            if (zitest::pixelAt(mask, x, y)) {
                EXPECT_EQ(zitest::pixelAt(grey, px, py), 0u) << px << "," << py;
                const uint32_t v = original[size_t{py} * kW + px];
                const uint32_t stretched = std::min(255u, v * 255 / level);
                EXPECT_NEAR(zitest::pixelAt(picture, x, y), stretched, 2) << px << "," << py;
                ++checked;
            } else {
                EXPECT_EQ(zitest::pixelAt(picture, x, y), 255u);
            }
        }
    EXPECT_GT(checked, 3000u);
    // Text outside the picture stays in the text layer.
    uint32_t ink = 0;
    for (uint32_t y = 0; y < kH; y += 3)
        for (uint32_t x = 0; x < kW; x += 3)
            if (original[size_t{y} * kW + x] == 0 && !inside(found, x, y)) {
                EXPECT_EQ(zitest::pixelAt(grey, x, y), 1u);
                ++ink;
            }
    EXPECT_GT(ink, 1000u);

    // Back together in an 8-bit page: the picture inside its mask, the
    // bilevel layer elsewhere.
    const ZI_Handle target = makeImage(ZI_TYPE_GREY8, kW, kH);
    ASSERT_EQ(ZI_MergeSegments(inst, placed, 0, target, 0), ZI_OK);
    for (uint32_t y = 0; y < kH; y += 5)
        for (uint32_t x = 0; x < kW; x += 5) {
            const bool inPicture = inside(found, x, y) &&
                                   zitest::pixelAt(mask, x - found.x, y - found.y);
            const uint32_t expected = inPicture
                                          ? zitest::pixelAt(picture, x - found.x, y - found.y)
                                          : (zitest::pixelAt(grey, x, y) ? 0u : 255u);
            ASSERT_EQ(zitest::pixelAt(target, x, y), expected) << x << "," << y;
        }
}

TEST_F(SegmentTest, PictureResolutionHalvesThePictureAndItsPosition) {
    const ZI_Handle grey = page(true);
    ASSERT_EQ(ZI_AutoSegment(inst, grey, 300, 300, 150, 150, &placed), ZI_OK);
    ASSERT_NE(placed, nullptr);
    ASSERT_EQ(placed->count, 2u);
    const ZI_Handle picture = placed->entries[1].image;
    EXPECT_EQ(ZI_GetXResolution(inst, picture), 150u);
    EXPECT_NEAR(placed->entries[1].x, kPhoto.x / 2, 12);
    EXPECT_NEAR(ZI_GetWidth(inst, picture), kPhoto.width / 2, 24);
    ZI_Handle mask = 0;
    ASSERT_EQ(ZI_GetMask(inst, picture, &mask), ZI_OK);
    EXPECT_EQ(ZI_GetWidth(inst, mask), ZI_GetWidth(inst, picture));
    EXPECT_EQ(ZI_GetImageType(inst, grey), ZI_TYPE_BILEVEL);
    EXPECT_EQ(ZI_GetWidth(inst, grey), kW);
}

// A bilevel page with a dithered photo: the halftone search; no grey level
// is known.
TEST_F(SegmentTest, BilevelPageGivesItsHalftoneRegion) {
    for (uint32_t dpi : {300u, 200u}) {
        SCOPED_TRACE(dpi);
        const ZI_Handle bilevel = makeImage(ZI_TYPE_BILEVEL, kW, kH, dpi);
        pxmtest::drawTextPage(ZiImage::Find(bilevel)->Library(), 9);
        for (uint32_t y = kPhoto.y; y < kPhoto.y + kPhoto.height; ++y)
            for (uint32_t x = kPhoto.x; x < kPhoto.x + kPhoto.width; ++x)
                zitest::setPixel(bilevel, x, y, photoLevel(x - kPhoto.x, y - kPhoto.y) < 128);
        ZI_SegmentList* list = nullptr;
        ASSERT_EQ(ZI_AutoSegmentsFind(inst, bilevel, &list), ZI_OK);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count, 1u);
        if (list->count == 1) {
            EXPECT_NEAR(list->entries[0].x, kPhoto.x, 24);
            EXPECT_NEAR(list->entries[0].width, kPhoto.width, 48);
            EXPECT_EQ(list->entries[0].greyLevel, 0u);
            EXPECT_NE(list->entries[0].mask, 0u);
        }
        ZI_MemFree(inst, list);
    }
}

TEST_F(SegmentTest, TextOnlyAndBlankPages) {
    const ZI_Handle text = page(false);
    ASSERT_EQ(ZI_AutoSegmentsFind(inst, text, &segments), ZI_OK);
    ASSERT_NE(segments, nullptr);
    EXPECT_EQ(segments->count, 0u);
    ASSERT_EQ(ZI_AutoSegment(inst, text, 300, 300, 300, 300, &placed), ZI_OK);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->count, 1u);
    EXPECT_EQ(placed->entries[0].image, text);
    EXPECT_EQ(ZI_GetImageType(inst, text), ZI_TYPE_BILEVEL);

    const ZI_Handle blank = page(false, false);
    ZI_SegmentList* none = nullptr;
    EXPECT_EQ(ZI_AutoSegmentsFind(inst, blank, &none), ZI_BLANK_PAGE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ZI_GetImageType(inst, blank), ZI_TYPE_GREY8);
}

// A plain rectangle (mask 0) leaves the text layer white there and keeps
// its whole area in the picture; merging into the first image with
// destroy set leaves only that image.
TEST_F(SegmentTest, PlainRectangleAndMergeWithDestroy) {
    const ZI_Handle grey = page(false);
    const ZI_Rect area = {200, 300, 400, 250};
    std::vector<uint32_t> cut;
    for (uint32_t y = area.y; y < area.y + area.height; ++y)
        for (uint32_t x = area.x; x < area.x + area.width; ++x)
            cut.push_back(zitest::pixelAt(grey, x, y));
    const ZI_SegmentList list = {1, 24, {{area.x, area.y, area.width, area.height, 0, 0}}};
    ASSERT_EQ(ZI_SegmentImage(inst, grey, &list, 300, 300, 300, 300, &placed), ZI_OK);
    ASSERT_EQ(placed->count, 2u);
    const ZI_Handle picture = placed->entries[1].image;
    EXPECT_EQ(zitest::pixelsOf(picture), cut);
    for (uint32_t y = area.y; y < area.y + area.height; y += 4)
        for (uint32_t x = area.x; x < area.x + area.width; x += 4)
            ASSERT_EQ(zitest::pixelAt(grey, x, y), 0u);

    ASSERT_EQ(ZI_MergeSegments(inst, placed, 1, 0, 0), ZI_OK);
    EXPECT_EQ(placed->entries[0].image, grey);
    EXPECT_EQ(placed->entries[1].image, 0u);
    EXPECT_EQ(ZI_GetWidth(inst, picture), 0u);  // destroyed
    // The bilevel page took the picture back: black wins.
    uint32_t black = 0;
    for (uint32_t i = 0; i < cut.size(); ++i)
        if (cut[i] < 128) {
            const uint32_t x = area.x + i % area.width, y = area.y + i / area.width;
            black += zitest::pixelAt(grey, x, y);
        }
    EXPECT_GT(black, 100u);
}

// A mask handle that names no image, found while splitting: no list is
// handed out, the picture made so far goes, and the caller's other mask
// stays alive and free.
TEST_F(SegmentTest, FailedSplitKeepsTheCallersMasks) {
    const ZI_Handle grey = page(false);
    const ZI_Handle kept = makeImage(ZI_TYPE_BILEVEL, 100, 80);
    const ZI_Handle gone = makeImage(ZI_TYPE_BILEVEL, 100, 80);
    ZI_SegmentList* list = static_cast<ZI_SegmentList*>(std::malloc(8 + 2 * 24));
    ASSERT_NE(list, nullptr);
    list->count = 2;
    list->entrySize = 24;
    list->entries[0] = {10, 20, 100, 80, kept, 0};
    list->entries[1] = {300, 20, 100, 80, gone, 0};
    ASSERT_EQ(ZI_DestroyImage(inst, gone), ZI_OK);
    ZiImage* pageImage = ZiImage::Find(grey);
    ZiObject* newest = ZiObject::Newest();
    ZI_PlacedImageList* out = nullptr;
    EXPECT_EQ(pageImage->SegmentImage(list, 300, 300, 300, 300, &out), ZI_ERR_BAD_IMAGE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(ZiObject::Newest(), newest);
    ZiImage* mask = ZiImage::Find(kept);
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->IsHeld());
    std::free(list);
}

// Sizes times resolutions beyond 32 bits (4960 x 4960 x 600), and a
// resolution of 0 below a division.
TEST_F(SegmentTest, MergeSizesIn64BitsAndZeroDpiRefused) {
    const ZI_Handle target = makeImage(ZI_TYPE_BILEVEL, 4960, 16, 600);
    const ZI_Handle base = makeImage(ZI_TYPE_BILEVEL, 4960, 16, 600);
    const ZI_Handle piece = makeImage(ZI_TYPE_BILEVEL, 4960, 16, 600);
    zitest::fill(piece, [](uint32_t x, uint32_t, int) { return x >= 4900 ? 1u : 0u; });
    ZI_PlacedImageList list = {2, 12, {{0, 0, base}}};
    auto* two = static_cast<ZI_PlacedImageList*>(std::malloc(8 + 2 * 12));
    ASSERT_NE(two, nullptr);
    *two = list;
    two->entries[1] = {0, 0, piece};
    EXPECT_EQ(ZI_MergeSegments(inst, two, 0, target, 0), ZI_OK);
    EXPECT_EQ(zitest::pixelAt(target, 4950, 8), 1u);
    EXPECT_EQ(zitest::pixelAt(target, 100, 8), 0u);
    ASSERT_EQ(ZI_SetResolution(inst, piece, 0, 0), ZI_OK);
    EXPECT_EQ(ZI_MergeSegments(inst, two, 0, target, 0), ZI_ERR_PROCESSING);
    std::free(two);
}

}  // namespace
