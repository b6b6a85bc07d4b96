// The page module's transparent draw: a bitmap drawn onto a device with one
// colour left see-through, by two monochrome masks and a work bitmap in
// compatible memory DCs.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// The draw as the page module makes it, step by step.
bool drawTransparent(HDC hdc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
    HDC temp = CreateCompatibleDC(hdc);
    if (!temp) return false;
    HGDIOBJ oldTemp = SelectObject(temp, bitmap);
    BITMAP bm;
    if (GetObject(bitmap, sizeof bm, &bm) == 0) return false;
    POINT size{bm.bmWidth, bm.bmHeight};
    DPtoLP(temp, &size, 1);
    HDC back = CreateCompatibleDC(hdc), object = CreateCompatibleDC(hdc),
        work = CreateCompatibleDC(hdc);
    HBITMAP backMask = CreateBitmap(size.x, size.y, 1, 1, nullptr);
    HBITMAP objectMask = CreateBitmap(size.x, size.y, 1, 1, nullptr);
    HBITMAP workBitmap = CreateCompatibleBitmap(hdc, size.x, size.y);
    if (!back || !object || !work || !backMask || !objectMask || !workBitmap) return false;
    HGDIOBJ oldBack = SelectObject(back, backMask);
    HGDIOBJ oldObject = SelectObject(object, objectMask);
    HGDIOBJ oldWork = SelectObject(work, workBitmap);
    for (HDC dc : {hdc, temp, back, object, work}) SetBkMode(dc, OPAQUE);
    for (HDC dc : {hdc, temp, object, work}) SetBkColor(dc, RGB(255, 255, 255));
    SetMapMode(temp, GetMapMode(hdc));
    SetBkColor(object, transparent);
    // A colour to monochrome copy sets pixels equal to the source DC's background colour to 1 and
    // the others to 0, so the object mask becomes 1 where the picture is see-through.
    COLORREF oldColour = SetBkColor(temp, transparent);
    // The inverted mask is 1 on the picture. ANDing the first mask into the device copy blacks out
    // the picture's place, ANDing the second into temp blacks out the see-through pixels, and
    // ORing the two joins them. Temp's background colour must be put back before its AND, because
    // mask ones expand to that colour and only white keeps the picture. That AND also alters the
    // caller's bitmap. The chain stops at the first failing call.
    bool ok = oldColour != CLR_INVALID &&
              BitBlt(object, 0, 0, size.x, size.y, temp, 0, 0, SRCCOPY) &&
              SetBkColor(temp, oldColour) != CLR_INVALID &&
              BitBlt(back, 0, 0, size.x, size.y, object, 0, 0, NOTSRCCOPY) &&
              BitBlt(work, 0, 0, size.x, size.y, hdc, x, y, SRCCOPY) &&
              BitBlt(work, 0, 0, size.x, size.y, object, 0, 0, SRCAND) &&
              BitBlt(temp, 0, 0, size.x, size.y, back, 0, 0, SRCAND) &&
              BitBlt(work, 0, 0, size.x, size.y, temp, 0, 0, SRCPAINT) &&
              BitBlt(hdc, x, y, size.x, size.y, work, 0, 0, SRCCOPY);
    // The bitmaps must leave their DCs before the deletes below can succeed.
    SelectObject(back, oldBack);
    SelectObject(object, oldObject);
    SelectObject(work, oldWork);
    SelectObject(temp, oldTemp);
    // The delete stands left of && so that it runs even after an earlier failure.
    for (HBITMAP b : {backMask, objectMask, workBitmap}) ok = DeleteObject(b) && ok;
    for (HDC dc : {back, object, work, temp}) ok = DeleteDC(dc) && ok;
    return ok;
}

const std::vector<Legend> kLegend = {{'w', RGB(255, 255, 255)}, {'r', RGB(200, 0, 0)},
                                     {'g', RGB(0, 160, 0)},     {'b', RGB(0, 0, 120)},
                                     {'k', RGB(20, 20, 20)},    {'y', RGB(230, 230, 0)}};

// Draws a raster onto the DC pixel for pixel.
void paint(HDC dc, const std::vector<std::string>& rows) {
    // Needs at least one row; the first one sets the width for all.
    const int w = int(rows[0].size()), h = int(rows.size());
    std::vector<COLORREF> px = raster(rows, kLegend);
    DibSpec spec{w, h, 24, true, false, {}, {}};
    Dib dib = makeDib(spec, [&](int x, int y) { return px[size_t(y) * w + x]; });
    // The return value is the number of scan lines set. A failed ASSERT here leaves only paint,
    // not the calling test.
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), dib.bits(),
                                dib.info(), DIB_RGB_COLORS),
              h);
}

TEST(TransparentDraw, WhiteLeavesTheDeviceShowing) {
    const std::vector<std::string> device = {"bbbbbbbb", "bkkkkkkb", "bkyyyykb", "bkkkkkkb",
                                             "bbbbbbbb"};
    const std::vector<std::string> picture = {"wrrrw", "rgwgr", "wrrrw"};
    // The picture lands at (2, 1), so its row "wrrrw" covers columns 2 to 6 of "bkkkkkkb": both w
    // let k through, giving "bkkrrrkb". In the next row the middle w shows the device's y.
    const std::string want = "bbbbbbbb\nbkkrrrkb\nbkrgygrb\nbkkrrrkb\nbbbbbbbb\n";
    for (int bits : {24, 8, 4}) {
        SCOPED_TRACE(bits);
        OwnedDc screen(CreateScreenDC(8, 5, bits, 1));
        paint(screen, device);
        Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 5, 3));
        OwnedDc mem(CreateCompatibleDC(screen));
        HGDIOBJ old = SelectObject(mem, bm.h);
        paint(mem, picture);
        // A bitmap can be selected into only one memory DC at a time, and drawTransparent selects
        // it into its own.
        SelectObject(mem, old);
        SetTextColor(screen, RGB(1, 1, 1));  // the masks go by the work DC's colours
        ASSERT_TRUE(drawTransparent(screen, bm, 2, 1, RGB(255, 255, 255)));
        EXPECT_EQ(showRaster(readDc(screen, 8, 5), 8, kLegend), want);
    }
}

}  // namespace
