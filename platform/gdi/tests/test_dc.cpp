// Device contexts: what their devices report, their attributes, mapping
// modes and handles that name no DC.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>

#include "gditest.h"

namespace {

using namespace win;
using gditest::OwnedDc;

TEST(DeviceCaps, ScreenReportsItsDepthAndIsTrueColour) {
    struct Case {
        int bits, planes, numColors;
    };
    // The colour count is 2 to the power of bits times planes, so 1 bit on 4 planes gives 16 just
    // as 4 bits on 1 plane do. Above 8 bits the count is -1.
    const Case cases[] = {{1, 1, 2}, {1, 4, 16}, {4, 1, 16}, {8, 1, 256}, {24, 1, -1}, {32, 1, -1}};
    for (const Case& c : cases) {
        OwnedDc screen(CreateScreenDC(640, 480, c.bits, c.planes));
        ASSERT_TRUE(screen.h) << c.bits;
        OwnedDc mem(CreateCompatibleDC(screen));
        // The memory DC must report the figures of the screen it was made from, its size and
        // resolution included, though it has no screen surface of its own.
        for (HDC dc : {screen.h, mem.h}) {
            EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.bits);
            EXPECT_EQ(GetDeviceCaps(dc, PLANES), c.planes);
            EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), c.numColors);
            EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 640);
            EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 480);
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
            // 640 pixels at 96 to the inch are 6.67 inches, or 169.3 mm, which is cut to 169.
            EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 169);  // 640 / 96 inch
            EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
            // No palette is reported even at 8 bits, and the palette size is 0 to match.
            EXPECT_EQ(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE, 0);
            EXPECT_NE(GetDeviceCaps(dc, RASTERCAPS) & RC_STRETCHDIB, 0);
            EXPECT_EQ(GetDeviceCaps(dc, SIZEPALETTE), 0);
        }
    }
    OwnedDc mem(CreateCompatibleDC(nullptr));
    // A null DC stands for the default screen. The product is compared because a depth may be
    // split between bits and planes.
    EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL) * GetDeviceCaps(mem, PLANES), 24);
}

TEST(DeviceCaps, RefusesOtherDepthsAndSizes) {
    // In turn: a depth of 2, 24 bits on two planes, no bits, no planes, no width, and a height
    // beyond the accepted size.
    const int cases[][4] = {{640, 480, 2, 1}, {640, 480, 24, 2}, {640, 480, 0, 1},
                            {640, 480, 8, 0}, {0, 480, 8, 1},    {640, 70000, 8, 1}};
    for (const auto& c : cases) EXPECT_FALSE(CreateScreenDC(c[0], c[1], c[2], c[3]));
}

TEST(Attributes, SettersAnswerTheOldValueAndRefuseBadOnes) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    // 0 reports the refusal, and the getter that follows shows that the earlier mode was kept.
    EXPECT_EQ(SetBkMode(dc, 3), 0);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
    EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
    EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(0, 0, 0));
    EXPECT_EQ(GetTextColor(dc), RGB(4, 5, 6));
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, 0), 0);
    EXPECT_EQ(SetStretchBltMode(dc, 5), 0);
    // The answer HALFTONE proves that the refused values 0 and 5, on either side of the valid 1 to
    // 4, changed nothing.
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), HALFTONE);
    EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR);
}

TEST(Mapping, TextModeMovesByTheOrigins) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    // Starting from -1 shows that the 0 checked below was really written by the call.
    POINT old{-1, -1};
    EXPECT_TRUE(SetViewportOrgEx(dc, 10, 20, &old));
    EXPECT_EQ(old.x, 0);
    EXPECT_TRUE(SetWindowOrgEx(dc, 100, 200, nullptr));
    // Logical is device minus viewport origin plus window origin: 15 - 10 + 100 = 105 and 25 - 20
    // + 200 = 205, while (0, 0) becomes (90, 180).
    POINT p[2] = {{15, 25}, {0, 0}};
    EXPECT_TRUE(DPtoLP(dc, p, 2));
    EXPECT_EQ(p[0].x, 105);
    EXPECT_EQ(p[0].y, 205);
    EXPECT_EQ(p[1].x, 90);
    EXPECT_EQ(p[1].y, 180);
    EXPECT_TRUE(LPtoDP(dc, p, 2));
    EXPECT_EQ(p[0].x, 15);
    EXPECT_EQ(p[1].y, 0);
    EXPECT_TRUE(GetViewportOrgEx(dc, &old));
    EXPECT_EQ(old.y, 20);
    EXPECT_FALSE(DPtoLP(dc, nullptr, 1));
    // A count of 0 succeeds even with a null pointer, since there is no point to read.
    EXPECT_TRUE(DPtoLP(dc, nullptr, 0));
}

TEST(Mapping, FixedModesUseTheDeviceResolution) {
    OwnedDc screen(CreateScreenDC(100, 100, 24, 1));  // 96 dpi
    OwnedDc dc(CreateCompatibleDC(screen));
    struct Case {
        int mode, unitsPerInch;
    };
    // Each mode is paired with its logical units to the inch. MM_ISOTROPIC starts with the same
    // scale as MM_LOMETRIC, 254 tenths of a millimetre.
    const Case cases[] = {{MM_LOMETRIC, 254},   {MM_HIMETRIC, 2540}, {MM_LOENGLISH, 100},
                          {MM_HIENGLISH, 1000}, {MM_TWIPS, 1440},    {MM_ISOTROPIC, 254}};
    int previous = MM_TEXT;
    for (const Case& c : cases) {
        // SetMapMode answers the mode it replaces, so each pass also checks the one before it.
        EXPECT_EQ(SetMapMode(dc, c.mode), previous);
        previous = c.mode;
        // One inch right and down on the device: y grows upwards.
        POINT p{96, 96};
        EXPECT_TRUE(DPtoLP(dc, &p, 1));
        EXPECT_EQ(p.x, c.unitsPerInch) << c.mode;
        EXPECT_EQ(p.y, -c.unitsPerInch) << c.mode;
        EXPECT_TRUE(LPtoDP(dc, &p, 1));
        EXPECT_EQ(p.x, 96);
        EXPECT_EQ(p.y, 96);
    }
    // Anisotropic keeps the extents; rounding is to the nearest, halves away
    // from zero (1 pixel = 2.65 tenths of a millimetre).
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_ISOTROPIC);
    // One pixel is 254 / 96 = 2.65 units, which rounds to 3. The y axis points up, so (1, 1)
    // becomes (3, -3).
    POINT q[2] = {{1, 1}, {-1, -1}};
    EXPECT_TRUE(DPtoLP(dc, q, 2));
    EXPECT_EQ(q[0].x, 3);
    EXPECT_EQ(q[0].y, -3);
    EXPECT_EQ(q[1].x, -3);
    EXPECT_EQ(SetMapMode(dc, 0), 0);
    // The answer is still MM_ANISOTROPIC because the refused mode 0 left it in place. Back in
    // MM_TEXT, points map to themselves again.
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_ANISOTROPIC);
    POINT r{7, 9};
    EXPECT_TRUE(DPtoLP(dc, &r, 1));
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.y, 9);
}

TEST(Handles, StaleAndForgedDcsAreRefused) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc);
    ASSERT_TRUE(DeleteDC(dc));
    HBITMAP bm = CreateBitmap(4, 4, 1, 1, nullptr);
    // A deleted DC, the handle value after it, an arbitrary number, and a live handle of the wrong
    // kind, which must not pass for a DC.
    const HDC bad[] = {dc, HDC(dc.value + 1), HDC(0x12345678), HDC(bm.value)};
    for (HDC h : bad) {
        SetLastError(0);
        EXPECT_EQ(GetBkColor(h), CLR_INVALID);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(GetDeviceCaps(h, BITSPIXEL), 0);
        EXPECT_EQ(SetMapMode(h, MM_TEXT), 0);
        EXPECT_FALSE(DeleteDC(h));
        EXPECT_FALSE(CreateCompatibleDC(h));
        EXPECT_FALSE(CreateCompatibleBitmap(h, 4, 4));
        EXPECT_FALSE(SelectObject(h, bm));
        EXPECT_EQ(RealizePalette(h), GDI_ERROR);
    }
    // The bitmap can still be deleted, so the refused SelectObject calls did not leave it marked
    // as selected.
    EXPECT_TRUE(DeleteObject(bm));
}

}  // namespace
