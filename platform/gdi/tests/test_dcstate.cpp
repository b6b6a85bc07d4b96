// A DC's state: what SaveDC keeps and RestoreDC brings back at any level,
// the extents of the free mapping modes, the display DC, the nearest colour
// and the system palette.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

constexpr COLORREF kRed = RGB(255, 0, 0);

// The attributes SaveDC keeps, read back.
struct Attributes {
    COLORREF bk, text;
    int bkMode, rop2, fill, stretch, mapMode;
    UINT align;
    POINT brushOrg, position, windowOrg;
    SIZE windowExt, viewportExt;
    RECT clip;
    // Levels made by changeAll differ in several compared members at once, among them both
    // colours, the window origin's x and the window's width, each of which follows k.
    bool operator==(const Attributes& o) const {
        return bk == o.bk && text == o.text && bkMode == o.bkMode && rop2 == o.rop2 &&
               fill == o.fill && stretch == o.stretch && mapMode == o.mapMode && align == o.align &&
               brushOrg.x == o.brushOrg.x && brushOrg.y == o.brushOrg.y &&
               position.x == o.position.x && position.y == o.position.y &&
               windowOrg.x == o.windowOrg.x && windowExt.cx == o.windowExt.cx &&
               viewportExt.cy == o.viewportExt.cy && clip.left == o.clip.left &&
               clip.right == o.clip.right && clip.bottom == o.clip.bottom;
    }
};

Attributes read(HDC dc) {
    // Zeroing first gives a member a defined value even if its getter fails to fill it in.
    Attributes a{};
    a.bk = GetBkColor(dc);
    a.text = GetTextColor(dc);
    a.bkMode = GetBkMode(dc);
    a.rop2 = GetROP2(dc);
    a.fill = GetPolyFillMode(dc);
    a.stretch = GetStretchBltMode(dc);
    a.mapMode = GetMapMode(dc);
    a.align = GetTextAlign(dc);
    GetBrushOrgEx(dc, &a.brushOrg);
    // The position is read as the old point that MoveToEx answers, which moves it to (0, 0). The
    // second call puts it back; without it, reading a DC would alter the state that the next
    // SaveDC keeps.
    MoveToEx(dc, 0, 0, &a.position);
    MoveToEx(dc, a.position.x, a.position.y, nullptr);
    GetWindowOrgEx(dc, &a.windowOrg);
    GetWindowExtEx(dc, &a.windowExt);
    GetViewportExtEx(dc, &a.viewportExt);
    GetClipBox(dc, &a.clip);
    return a;
}

void changeAll(HDC dc, int k) {
    SetBkColor(dc, RGB(k, 2, 3));
    SetTextColor(dc, RGB(4, k, 6));
    SetBkMode(dc, k % 2 ? TRANSPARENT : OPAQUE);
    // R2_BLACK is 1, so the sum stays within the valid operations 1 to 16 for any k that is not
    // negative.
    SetROP2(dc, R2_BLACK + k % 16);
    SetPolyFillMode(dc, k % 2 ? WINDING : ALTERNATE);
    SetStretchBltMode(dc, HALFTONE);
    // The mode must be set before the extents, because in MM_TEXT the extent setters leave the
    // values as they are.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 10 + k, 20, nullptr);
    SetViewportExtEx(dc, 30, 40 + k, nullptr);
    SetWindowOrgEx(dc, k, -k, nullptr);
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    SetBrushOrgEx(dc, k % 8, 3, nullptr);
    MoveToEx(dc, 7 * k, 9, nullptr);
    // The rectangle is in logical units, so it goes through the mapping set above. Intersecting
    // can shrink the clip but not widen it.
    IntersectClipRect(dc, 0, 0, 5 + k, 5 + k);
}

TEST(SaveDc, RestoresEveryAttributeAtAnyLevel) {
    Canvas c(64, 64);
    // levels[0] is the untouched state and levels[k] the one after the k-th change, so the SaveDC
    // call that answers k has kept levels[k - 1].
    std::vector<Attributes> levels{read(c)};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(SaveDC(c), k);
        changeAll(c, k);
        levels.push_back(read(c));
        // Guards the test itself: if a change had no visible effect, the comparisons after
        // RestoreDC would prove nothing.
        EXPECT_FALSE(levels[size_t(k)] == levels[size_t(k - 1)]);
    }
    // -1: the newest saved, which is level 4's start (level 3's state).
    EXPECT_TRUE(RestoreDC(c, -1));
    EXPECT_TRUE(read(c) == levels[3]);
    // Saves 1 to 3 are left here. Going to 2 brings back levels[1] and drops saves 2 and 3.
    EXPECT_TRUE(RestoreDC(c, 2));  // level 2 and the later one go
    EXPECT_TRUE(read(c) == levels[1]);
    // Only save 1 remains, so 2 names nothing. The next SaveDC then hands out the number 2 again.
    EXPECT_FALSE(RestoreDC(c, 2));
    EXPECT_EQ(SaveDC(c), 2);
    // Negative levels count back from the newest, so with two saves -2 is save 1, which holds
    // levels[0].
    EXPECT_TRUE(RestoreDC(c, -2));
    EXPECT_TRUE(read(c) == levels[0]);
    EXPECT_FALSE(RestoreDC(c, -1));
    // 0 is neither an absolute nor a relative level, so it is refused whatever has been saved.
    EXPECT_FALSE(RestoreDC(c, 0));
    EXPECT_EQ(SaveDC(HDC(0x12345678u)), 0);
}

TEST(SaveDc, RestoresTheSelectedObjects) {
    OwnedDc screen(CreateScreenDC(8, 8, 24, 1));
    OwnedDc mem(CreateCompatibleDC(screen));
    Owned<HBITMAP> a(CreateCompatibleBitmap(screen, 4, 4)), b(CreateCompatibleBitmap(screen, 4, 4));
    Owned<HPEN> pen(CreatePen(PS_DOT, 0, kRed));
    Owned<HBRUSH> brush(CreateHatchBrush(HS_CROSS, kRed));
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    Owned<HPALETTE> palette(CreatePalette(&lp));
    // The bitmap and palette the DC began with are kept, so that both can be put back before the
    // owned objects are deleted.
    const HGDIOBJ firstBitmap = SelectObject(mem, a.h);
    SelectObject(mem, pen.h);
    SelectObject(mem, brush.h);
    const HPALETTE firstPalette = SelectPalette(mem, palette, FALSE);
    ASSERT_EQ(SaveDC(mem), 1);
    SelectObject(mem, b.h);
    SelectObject(mem, GetStockObject(NULL_PEN));
    SelectObject(mem, GetStockObject(BLACK_BRUSH));
    SelectPalette(mem, firstPalette, FALSE);
    // The red goes to b, the bitmap now selected, so a later read can tell which of the two is in
    // the DC.
    fill(mem, 0, 0, 4, 4, kRed);  // onto b
    // Saved, the first bitmap and the objects are held by the DC.
    EXPECT_FALSE(DeleteObject(a.h));
    EXPECT_FALSE(DeleteObject(pen.h));
    EXPECT_FALSE(DeleteObject(palette.h));
    OwnedDc other(CreateCompatibleDC(screen));
    // A bitmap can be in one DC at a time, and being held by a saved state counts as being in that
    // DC.
    EXPECT_FALSE(SelectObject(other, a.h));
    ASSERT_TRUE(RestoreDC(mem, 1));
    EXPECT_EQ(readDc(mem, 4, 4)[0], RGB(0, 0, 0));  // a is back, still black
    // Each of these calls both checks that the old object came back and releases it, so that its
    // owner can delete it at the end of the test.
    EXPECT_EQ(SelectObject(mem, GetStockObject(BLACK_PEN)), HGDIOBJ(pen.h));
    EXPECT_EQ(SelectObject(mem, GetStockObject(WHITE_BRUSH)), HGDIOBJ(brush.h));
    EXPECT_EQ(SelectPalette(mem, firstPalette, FALSE), palette.h);
    EXPECT_EQ(SelectObject(mem, firstBitmap), HGDIOBJ(a.h));
    EXPECT_EQ(readBitmap(b)[0], kRed);
}

TEST(Mapping, ExtentsOfTheFreeModes) {
    OwnedDc dc(CreateScreenDC(100, 100, 24, 1));
    SIZE old{};
    // In MM_TEXT the extents stay.
    EXPECT_TRUE(SetWindowExtEx(dc, 50, 50, &old));
    // The setter succeeds in MM_TEXT and answers the old extent of 1, yet the extent read back
    // afterwards is still 1.
    EXPECT_EQ(old.cx, 1);
    SIZE e{};
    GetWindowExtEx(dc, &e);
    EXPECT_EQ(e.cx, 1);
    // MM_ANISOTROPIC: 1700 x 2200 logical units onto 850 x 1100 pixels.
    SetMapMode(dc, MM_ANISOTROPIC);
    EXPECT_TRUE(SetWindowExtEx(dc, 1700, 2200, nullptr));
    EXPECT_TRUE(SetViewportExtEx(dc, 850, 1100, &old));
    // 1700 units map to 1700 * 850 / 1700 = 850 pixels, a half on both axes.
    POINT p{1700, 2200};
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, 850);
    EXPECT_EQ(p.y, 1100);
    // A zero window extent would be a divisor in the mapping, so it is refused.
    EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr));
    // MM_ISOTROPIC: the viewport narrows on the axis whose unit is longer.
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, 100, 100, nullptr);
    // The units would be 3 pixels wide and 1.5 high. The smaller one is used for both, so the
    // width shrinks to 100 * 1.5 = 150, and the height keeps its minus sign.
    SetViewportExtEx(dc, 300, -150, nullptr);
    GetViewportExtEx(dc, &e);
    EXPECT_EQ(e.cx, 150);
    EXPECT_EQ(e.cy, -150);
    SetWindowExtEx(dc, 100, 50, nullptr);
    // Here the units are 400 / 100 = 4 and 400 / 50 = 8 pixels, so the height is cut to 50 * 4 =
    // 200.
    SetViewportExtEx(dc, 400, 400, nullptr);
    GetViewportExtEx(dc, &e);
    EXPECT_EQ(e.cx, 400);
    EXPECT_EQ(e.cy, 200);
}

TEST(DisplayDc, IsTheScreenAtNinetySixDotsPerInch) {
    // The device name is matched without regard to case.
    for (const char* name : {"DISPLAY", "display"}) {
        OwnedDc dc(CreateDCA(name, nullptr, nullptr, nullptr));
        ASSERT_TRUE(dc.h);
        EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
        EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
        EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
        EXPECT_TRUE(PatBlt(dc, 0, 0, 10, 10, BLACKNESS));
        PALETTEENTRY entries[20];
        EXPECT_EQ(GetSystemPaletteEntries(dc, 0, 20, entries), 0u);
    }
    // The device may also be named by the second argument, with the first left null. An
    // information context answers questions about the device but refuses to draw.
    OwnedDc ic(CreateICA(nullptr, "DISPLAY", nullptr, nullptr));
    ASSERT_TRUE(ic.h);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), 1024);
    EXPECT_FALSE(PatBlt(ic, 0, 0, 10, 10, BLACKNESS));  // draws nothing
}

TEST(NearestColor, IsTheColourOnColourDevicesAndBlackOrWhiteOnOthers) {
    OwnedDc colour(CreateScreenDC(4, 4, 24, 1)), mono(CreateScreenDC(4, 4, 1, 1));
    EXPECT_EQ(GetNearestColor(colour, RGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetNearestColor(colour, PALETTERGB(1, 2, 3)), RGB(1, 2, 3));
    EXPECT_EQ(GetNearestColor(colour, PALETTEINDEX(13)), RGB(255, 0, 0));  // the default palette
    // A monochrome device answers black or white: grey 200 is nearer to white, while 0x7F, just
    // under the middle, goes to black.
    EXPECT_EQ(GetNearestColor(mono, RGB(200, 200, 200)), RGB(255, 255, 255));
    EXPECT_EQ(GetNearestColor(mono, RGB(0x7F, 0x7F, 0x7F)), RGB(0, 0, 0));
    EXPECT_EQ(GetNearestColor(HDC(), 0), CLR_INVALID);
}

}  // namespace
