// The Stamp by pixels: transparent white, tinted black, opaque; placement
// with real mouse events at a zoom; mirroring and rotating move the box and
// never the picture; a missing bitmap paints the module's own.
#include <gtest/gtest.h>
#include <win/bitblt.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <win/module.h>

#include <cmath>
#include <vector>

#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

// The page colour differs from black and white, so a single pixel tells whether the page or the
// stamp is seen.
constexpr COLORREF kWhite = 0xFFFFFF, kBlack = 0x000000, kPage = 0x3080C0;

// A colour bitmap: its left half `left`, its right half `right`.
HBITMAP halves(int w, int h, COLORREF left, COLORREF right) {
    // The bitmap is made for the screen, because one compatible with a fresh memory DC would be
    // monochrome.
    HDC screen = GetDC(HWND());
    HBITMAP b = CreateCompatibleBitmap(screen, w, h);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ held = SelectObject(dc, b);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) SetPixel(dc, x, y, x < w / 2 ? left : right);
    // The bitmap must leave this DC before the DC is deleted, as it can be selected into only one
    // at a time. The caller receives the handle.
    SelectObject(dc, held);
    DeleteDC(dc);
    ReleaseDC(HWND(), screen);
    return b;
}

std::vector<uint8_t> bitsOf(HBITMAP b) {
    BITMAP info{};
    GetObject(b, sizeof info, &info);
    // bmWidthBytes includes the padding of each row, so the buffer fits what GetBitmapBits copies.
    std::vector<uint8_t> bits(size_t(info.bmWidthBytes) * size_t(info.bmHeight));
    GetBitmapBits(b, LONG(bits.size()), bits.data());
    return bits;
}

// Each test makes a stamp from a two-coloured bitmap and judges it by pixels taken from both
// halves. Since the halves differ, the pixels also show whether the picture was turned or flipped.
class StampTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 1000, 1000), MKP_SUCCESS);
    }
    void TearDown() override { mkptest::releaseButtons(host); }
    // A stamp of the bitmap (taken by the store) in a device box.
    uint32_t make(HBITMAP bitmap, uint16_t mode, int x1, int y1, int x2, int y2) {
        EXPECT_EQ(MKP_next_bitmap_set(a.block(), bitmap), MKP_SUCCESS);
        // The mode is set before the creation, because the new object takes its attributes from
        // the next ones.
        a.block()->next_attributes->paint_mode = mode;
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_STAMP, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    // The page, then the stamp.
    mkptest::Pixels paint(uint32_t id) {
        mkptest::MemoryCanvas canvas(120, 80);
        HBRUSH page = CreateSolidBrush(kPage);
        const RECT all{0, 0, 120, 80};
        FillRect(canvas, &all, page);
        // FillRect does not keep the brush selected, so it can be deleted at once.
        DeleteObject(page);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    // The left, top, width and height are in logical units and need MKP_view_to_device before they
    // are compared with pixels.
    SizedBox box(uint32_t id) { return MKP_sized_get(MKP_store_record(a.block(), id)); }

    mkptest::Owned a;
    mkptest::Host host{300, 200};
};

TEST_F(StampTest, TransparentShowsThePageOnlyThroughPureWhiteAndKeepsTheBitmap) {
    // The right half is one step off white in each channel, so it shows that transparency needs an
    // exact match.
    HBITMAP bitmap = halves(40, 20, kWhite, 0xFEFEFE);
    const std::vector<uint8_t> before = bitsOf(bitmap);
    const uint32_t id = make(bitmap, 1, 10, 10, 50, 30);
    const mkptest::Pixels p = paint(id);
    // The box runs from x = 10 to 50 and the halves meet at 30, so 15 and 40 fall well inside
    // them.
    EXPECT_EQ(p.at(15, 20), kPage);     // pure white: the page
    EXPECT_EQ(p.at(40, 20), 0xFEFEFE);  // near white: the stamp
    EXPECT_EQ(p.at(60, 20), kPage);     // outside
    // Painting with transparency must not alter the bitmap that the stamp keeps.
    EXPECT_EQ(bitsOf(bitmap), before);
}

TEST_F(StampTest, TintedDarkensOnlyWhereBlackOpaqueCovers) {
    const uint32_t tinted = make(halves(40, 20, kBlack, kWhite), 4, 10, 10, 50, 30);
    mkptest::Pixels p = paint(tinted);
    EXPECT_EQ(p.at(15, 20), kBlack);
    // In mode 4 white leaves the page as it is, while mode 2 below paints the white itself.
    EXPECT_EQ(p.at(40, 20), kPage);
    const uint32_t opaque = make(halves(40, 20, kBlack, kWhite), 2, 10, 10, 50, 30);
    p = paint(opaque);
    EXPECT_EQ(p.at(15, 20), kBlack);
    EXPECT_EQ(p.at(40, 20), kWhite);
}

TEST_F(StampTest, ABitmapIdThatNamesNothingPaintsBitmap23) {
    const uint32_t id = make(halves(40, 20, kBlack, kBlack), 2, 10, 10, 42, 42);
    uint8_t* rec = MKP_store_record(a.block(), id);
    // The 32-bit value at offset 34 of the record is the id of the bitmap; it is overwritten with
    // one that names none.
    MKP_rec_put<uint32_t>(rec, 34, 0xFFFF);
    const mkptest::Pixels p = paint(id);

    mkptest::MemoryCanvas expected(120, 80);
    HBRUSH page = CreateSolidBrush(kPage);
    const RECT all{0, 0, 120, 80};
    FillRect(expected, &all, page);
    DeleteObject(page);
    HBITMAP own = LoadBitmapA(ThisModule(), MAKEINTRESOURCEA(23));
    ASSERT_TRUE(own);
    HDC dc = CreateCompatibleDC(expected);
    HGDIOBJ held = SelectObject(dc, own);
    const POINT c = MKP_view_to_device(a.block(), {box(id).left, box(id).top});
    const POINT e = MKP_view_to_device(a.block(), {box(id).width, box(id).height});
    // The expected picture is drawn by hand from the 32 by 32 resource into the same device box,
    // then compared as a whole.
    StretchBlt(expected, c.x, c.y, e.x, e.y, dc, 0, 0, 32, 32, SRCCOPY);
    SelectObject(dc, held);
    DeleteDC(dc);
    DeleteObject(own);
    EXPECT_EQ(p, mkptest::snapshot(expected));
    // The stamp's own bitmap was black throughout, and this makes sure that something was painted
    // over the page at all.
    EXPECT_NE(p.at(20, 20), kPage);
}

TEST_F(StampTest, PlacedAtOnceAt200PercentItIsCentredAndHalfAsBigAt100) {
    ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
    ASSERT_EQ(MKP_next_bitmap_set(a.block(), halves(100, 50, kBlack, kWhite)), MKP_SUCCESS);
    const QPoint press(150, 100);
    const MKP_error_code id =
        mkptest::drag(host, press, {[&] { usertest::mouseRelease(host, press); }},
                      [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_STAMP, p); });
    ASSERT_GE(id, 0);
    const SizedBox b = box(uint32_t(id));
    POINT corner = MKP_view_to_device(a.block(), {b.left, b.top});
    POINT extent = MKP_view_to_device(a.block(), {b.width, b.height});
    // Logical units truncate twice on the way back: two pixels at 200 %.
    EXPECT_NEAR(corner.x, 100, 2);
    EXPECT_NEAR(corner.y, 75, 2);
    EXPECT_NEAR(extent.x, 100, 2);
    EXPECT_NEAR(extent.y, 50, 2);
    ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 1000, 1000), MKP_SUCCESS);
    // The logical box has not changed, so at half the zoom it covers half the pixels, 50 by 25.
    extent = MKP_view_to_device(a.block(), {b.width, b.height});
    EXPECT_NEAR(extent.x, 50, 1);
    EXPECT_NEAR(extent.y, 25, 1);
}

TEST_F(StampTest, ARightPressCancelsThePlacement) {
    const QPoint press(150, 100);
    const MKP_error_code result =
        mkptest::drag(host, press,
                      {[&] { usertest::mouseMove(host, QPoint(160, 110)); },
                       [&] { usertest::mousePress(host, QPoint(160, 110), Qt::RightButton); }},
                      [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_STAMP, p); });
    // A cancelled placement has a result of its own, MKP_ERR_INTERRUPTED.
    EXPECT_EQ(result, MKP_ERR_INTERRUPTED);
}

TEST_F(StampTest, MirrorMovesTheBoxAndRotationSwapsItWithoutTurningThePicture) {
    const uint32_t id = make(halves(40, 20, kBlack, kWhite), 2, 10, 10, 50, 30);
    const SizedBox before = box(id);
    // The axis lies 100 logical units to the right of the box, so the reflected box falls wholly
    // beyond the old one.
    ASSERT_EQ(MKP_store_mirror(a.block(), id, before.left + before.width + 100), MKP_SUCCESS);
    const SizedBox mirrored = box(id);
    EXPECT_EQ(mirrored.width, before.width);
    EXPECT_GT(mirrored.left, before.left + before.width);
    mkptest::Pixels p = paint(id);
    const POINT m = MKP_view_to_device(a.block(), {mirrored.left, mirrored.top});
    // The stamp is 40 pixels wide, so 2 and 37 fall into its left and right halves. A flipped
    // picture would exchange the two colours.
    EXPECT_EQ(p.at(m.x + 2, m.y + 5), kBlack);  // black stays on the left
    EXPECT_EQ(p.at(m.x + 37, m.y + 5), kWhite);

    // Mirroring about the same axis again brings the box back, so the rotation starts from the
    // first position.
    ASSERT_EQ(MKP_store_mirror(a.block(), id, before.left + before.width + 100), MKP_SUCCESS);
    const double r = 90 * 3.14159265358979 / 180;
    const POINT pivot{before.left + before.width / 2, before.top + before.height / 2};
    ASSERT_EQ(MKP_store_rotate(a.block(), id, 90, std::cos(r), std::sin(r), pivot, {0, 0}),
              MKP_SUCCESS);
    const SizedBox turned = box(id);
    // Turning by 90 degrees about the centre exchanges width and height.
    EXPECT_NEAR(turned.width, before.height, 1);
    EXPECT_NEAR(turned.height, before.width, 1);
    p = paint(id);
    const POINT t = MKP_view_to_device(a.block(), {turned.left, turned.top});
    const POINT te = MKP_view_to_device(a.block(), {turned.width, turned.height});
    // Both samples are taken at half height near the side edges. A picture turned with its box
    // would be split into top and bottom instead of left and right.
    EXPECT_EQ(p.at(t.x + 1, t.y + te.y / 2), kBlack);  // still black left, white right
    EXPECT_EQ(p.at(t.x + te.x - 2, t.y + te.y / 2), kWhite);
}

}  // namespace
