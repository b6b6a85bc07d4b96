// Bitmaps, brushes and palettes as objects: what GetObject reports, what
// SelectObject answers, deleting objects that are selected, stock objects,
// and handles that name nothing.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/gdi.h>
#include <win/memory.h>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

BITMAP describe(HBITMAP bm) {
    BITMAP b{};
    EXPECT_EQ(GetObject(bm, sizeof b, &b), int(sizeof b));
    return b;
}

TEST(Bitmaps, TakeTheFormatOfTheirDevice) {
    struct Case {
        int bits, planes;
        WORD wantBits, wantPlanes;
    };
    for (const Case& c : {Case{24, 1, 24, 1}, Case{8, 1, 8, 1}, Case{4, 1, 4, 1}, Case{1, 4, 1, 4},
                          Case{1, 1, 1, 1}}) {
        OwnedDc screen(CreateScreenDC(16, 16, c.bits, c.planes));
        Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 33, 5));
        BITMAP b = describe(bm);
        EXPECT_EQ(b.bmWidth, 33);
        EXPECT_EQ(b.bmHeight, 5);
        EXPECT_EQ(b.bmBitsPixel, c.wantBits);
        EXPECT_EQ(b.bmPlanes, c.wantPlanes);
        EXPECT_EQ(b.bmWidthBytes, (33 * c.wantBits + 15) / 16 * 2);
        EXPECT_EQ(b.bmBits, nullptr);
        // A memory DC makes bitmaps like the one it holds: monochrome while it
        // holds its default bitmap.
        OwnedDc mem(CreateCompatibleDC(screen));
        Owned<HBITMAP> first(CreateCompatibleBitmap(mem, 8, 8));
        EXPECT_EQ(describe(first).bmBitsPixel, 1);
        SelectObject(mem, bm.h);
        Owned<HBITMAP> second(CreateCompatibleBitmap(mem, 8, 8));
        EXPECT_EQ(describe(second).bmBitsPixel, c.wantBits);
        SelectObject(mem, first.h);
    }
}

TEST(Bitmaps, SizesAndFormatsThatAreRefused) {
    OwnedDc screen(CreateScreenDC(16, 16, 24, 1));
    Owned<HBITMAP> empty(CreateCompatibleBitmap(screen, 0, 7));
    BITMAP b = describe(empty);
    EXPECT_EQ(b.bmWidth * b.bmHeight * b.bmBitsPixel, 1);
    EXPECT_FALSE(CreateCompatibleBitmap(screen, -1, 4));
    EXPECT_FALSE(CreateBitmap(4, 4, 1, 3, nullptr));
    EXPECT_FALSE(CreateBitmap(4, 4, 2, 1, nullptr));
    EXPECT_FALSE(CreateBitmap(4, 4, 3, 8, nullptr));
    EXPECT_FALSE(CreateBitmap(4, -4, 1, 1, nullptr));
    SetLastError(0);
    EXPECT_FALSE(CreateCompatibleBitmap(screen, 1 << 16, 1 << 14));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // GetObject: the size without a buffer; nothing into one too small.
    EXPECT_EQ(GetObject(empty, 0, nullptr), int(sizeof(BITMAP)));
    char small[8];
    EXPECT_EQ(GetObject(empty, sizeof small, small), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Selection, AnswersThePreviousObjectAndKeepsBitmapsToOneDc) {
    OwnedDc screen(CreateScreenDC(16, 16, 24, 1));
    OwnedDc a(CreateCompatibleDC(screen)), b(CreateCompatibleDC(screen));
    Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 4, 4));
    HGDIOBJ original = SelectObject(a, bm.h);
    ASSERT_TRUE(original);
    EXPECT_EQ(describe(HBITMAP(original.value)).bmWidth, 1);  // the default 1 x 1 bitmap
    EXPECT_EQ(SelectObject(a, bm.h), HGDIOBJ(bm.h));          // selecting again is fine
    EXPECT_FALSE(SelectObject(b, bm.h));                      // but not into a second DC
    EXPECT_FALSE(SelectObject(screen, bm.h));                 // nor into a non-memory DC
    EXPECT_TRUE(SelectObject(b, original));                   // the default goes anywhere
    Owned<HBRUSH> brush(CreateSolidBrush(RGB(1, 2, 3)));
    EXPECT_EQ(SelectObject(a, brush.h), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(SelectObject(b, brush.h), GetStockObject(WHITE_BRUSH));
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    Owned<HPALETTE> pal(CreatePalette(&lp));
    EXPECT_FALSE(SelectObject(a, pal.h));  // palettes go through SelectPalette
    SelectObject(a, original);
    SelectObject(a, GetStockObject(WHITE_BRUSH));
    SelectObject(b, GetStockObject(WHITE_BRUSH));
}

// An object selected into a DC is not deleted (DeleteObject answers FALSE and
// it keeps working); once no DC holds it, it is. Deleting the DC lets go.
TEST(Deletion, SelectedObjectsStayUntilReleased) {
    OwnedDc screen(CreateScreenDC(16, 16, 24, 1));
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, 4, 4);
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    LOGPALETTE lp{0x300, 1, {{1, 2, 3, 0}}};
    HPALETTE pal = CreatePalette(&lp);
    HGDIOBJ oldBitmap = SelectObject(dc, bm);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HPALETTE oldPal = SelectPalette(dc, pal, FALSE);
    HPALETTE stillHeld = SelectPalette(screen, pal, FALSE);
    for (HGDIOBJ o : {HGDIOBJ(bm), HGDIOBJ(brush), HGDIOBJ(pal)}) EXPECT_FALSE(DeleteObject(o));
    EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, nullptr, 0, 0, PATCOPY));
    EXPECT_EQ(readDc(dc, 4, 4)[5], RGB(0, 0, 255));
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldBrush);
    SelectPalette(dc, oldPal, FALSE);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(pal));  // still in the screen DC
    SelectPalette(screen, stillHeld, FALSE);
    EXPECT_TRUE(DeleteObject(pal));
    // Deleted: every later use is refused.
    EXPECT_FALSE(DeleteObject(bm));
    EXPECT_EQ(GetObject(bm, sizeof(BITMAP), nullptr), 0);
    EXPECT_FALSE(SelectObject(dc, bm));
    EXPECT_FALSE(SelectObject(dc, brush));
    EXPECT_FALSE(SelectPalette(dc, pal, FALSE));
    // Deleting a DC releases what it holds.
    HBITMAP other = CreateCompatibleBitmap(screen, 2, 2);
    SelectObject(dc, other);
    EXPECT_FALSE(DeleteObject(other));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_TRUE(DeleteObject(other));
}

TEST(Stock, ObjectsAreNeverDeleted) {
    for (int i :
         {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
          BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEVICE_DEFAULT_FONT, DEFAULT_PALETTE}) {
        HGDIOBJ o = GetStockObject(i);
        ASSERT_TRUE(o);
        EXPECT_TRUE(DeleteObject(o));
        EXPECT_EQ(GetStockObject(i), o);
    }
    EXPECT_FALSE(GetStockObject(9));
    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    OwnedDc dc(CreateCompatibleDC(screen));
    SelectObject(dc, GetStockObject(GRAY_BRUSH));
    Owned<HBITMAP> bm(CreateCompatibleBitmap(screen, 2, 2));
    HGDIOBJ old = SelectObject(dc, bm.h);
    EXPECT_TRUE(BitBlt(dc, 0, 0, 2, 2, nullptr, 0, 0, PATCOPY));
    EXPECT_EQ(readDc(dc, 2, 2)[3], RGB(128, 128, 128));
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, old);
}

// Values of another kind, never issued or stale are refused everywhere.
TEST(Handles, ForgedAndStaleObjectsAreRefused) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    HBITMAP stale = CreateBitmap(2, 2, 1, 1, nullptr);
    DeleteObject(stale);
    HGLOBAL mem = GlobalAlloc(GHND, 16);
    const uint32_t values[] = {stale.value, stale.value + 1, dc.h.value,
                               mem.value,   0x12345678u,     0xFFFFFFFFu};
    for (uint32_t v : values) {
        SetLastError(0);
        EXPECT_FALSE(SelectObject(dc, HGDIOBJ(v))) << std::hex << v;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(DeleteObject(HGDIOBJ(v)));
        EXPECT_EQ(GetObject(HGDIOBJ(v), 64, nullptr), 0);
        EXPECT_FALSE(CreatePatternBrush(HBITMAP(v)));
        EXPECT_EQ(SetDIBits(dc, HBITMAP(v), 0, 0, nullptr, nullptr, DIB_RGB_COLORS), 0);
        EXPECT_FALSE(SelectPalette(dc, HPALETTE(v), FALSE));
        EXPECT_EQ(GetPaletteEntries(HPALETTE(v), 0, 0, nullptr), 0u);
    }
    GlobalFree(mem);
}

}  // namespace
