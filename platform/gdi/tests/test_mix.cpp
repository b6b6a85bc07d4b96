// Mix modes and pattern raster operations against a per-pixel model: the
// function of the pen's or brush's colour and the destination's on every
// bit.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include "gditest.h"

namespace {

using namespace win;
using namespace gditest;

// The destination colours across a row, and their model results.
const COLORREF kBack[] = {RGB(0, 0, 0),          RGB(255, 255, 255),    RGB(0x12, 0x34, 0x56),
                          RGB(0xF0, 0x0F, 0xA5), RGB(0x80, 0x7F, 0x01), RGB(0x5A, 0xC3, 0x3C)};
constexpr int kN = int(std::size(kBack));

// The 3-bit truth table bit for pattern bit p, source bit s, destination d.
COLORREF model(uint8_t table, COLORREF p, COLORREF d) {
    COLORREF out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        const unsigned pb = (p >> bit) & 1, db = (d >> bit) & 1;
        out |= COLORREF((table >> (4 * pb + db)) & 1) << bit;  // source bit 0
    }
    return out;
}

// The ROP3 truth table of a mix mode: result bit of (pen, destination).
uint8_t tableOfMix(int mode) {
    const unsigned t = unsigned(mode - 1);
    uint8_t f = 0;
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned d = 0; d < 2; ++d)
            if ((t >> (2 * p + d)) & 1) f |= uint8_t(1u << (4 * p + d));
    return f;
}

Canvas background() {
    Canvas c(kN, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < kN; ++x) SetPixel(c, x, y, kBack[x]);
    return c;
}

TEST(MixModes, AllSixteenEqualTheModelForPensAndBrushes) {
    const COLORREF colour = RGB(0x3C, 0x96, 0xE1);
    for (int mode = R2_BLACK; mode <= R2_WHITE; ++mode) {
        SCOPED_TRACE(mode);
        Canvas c = background();
        Owned<HPEN> pen(CreatePen(PS_SOLID, 0, colour));
        Owned<HBRUSH> brush(CreateSolidBrush(colour));
        Selected p(c, pen.h), b(c, brush.h);
        EXPECT_EQ(SetROP2(c, mode), R2_COPYPEN);
        EXPECT_EQ(GetROP2(c), mode);
        MoveToEx(c, 0, 0, nullptr);
        LineTo(c, kN, 0);  // row 0 by the pen
        SelectObject(c, GetStockObject(NULL_PEN));
        Rectangle(c, 0, 1, kN + 1, 3);  // row 1 by the brush
        SetROP2(c, R2_COPYPEN);
        const std::vector<COLORREF> px = c.pixels();
        for (int x = 0; x < kN; ++x) {
            const COLORREF want = model(tableOfMix(mode), colour, kBack[x]);
            EXPECT_EQ(px[size_t(x)], want) << "pen " << x;
            EXPECT_EQ(px[size_t(kN + x)], want) << "brush " << x;
            EXPECT_EQ(px[size_t(2 * kN + x)], kBack[x]);  // row 2 untouched
        }
        SelectObject(c, pen.h);
    }
    EXPECT_EQ(SetROP2(background(), 0), 0);
    EXPECT_EQ(SetROP2(background(), 17), 0);
}

TEST(MixModes, MaskPenOverWhiteLeavesTheColour) {
    Canvas c(4, 4);
    Owned<HBRUSH> shadow(CreateSolidBrush(RGB(0x7F, 0x7F, 0x7F)));
    Selected b(c, shadow.h), p(c, GetStockObject(NULL_PEN));
    SetROP2(c, R2_MASKPEN);
    Rectangle(c, 0, 0, 5, 5);
    for (COLORREF px : c.pixels()) EXPECT_EQ(px, RGB(0x7F, 0x7F, 0x7F));
}

TEST(PatBlt, EveryPatternOperationEqualsTheModel) {
    const COLORREF colour = RGB(0xA5, 0x5A, 0x0F);
    for (int code = 0; code < 256; ++code) {
        const uint8_t f = uint8_t(code);
        if (((f >> 2) ^ f) & 0x33) continue;  // uses the source
        SCOPED_TRACE(code);
        Canvas c = background();
        Owned<HBRUSH> brush(CreateSolidBrush(colour));
        Selected b(c, brush.h);
        ASSERT_TRUE(PatBlt(c, 0, 0, kN, 1, DWORD(code) << 16));
        const std::vector<COLORREF> px = c.pixels();
        for (int x = 0; x < kN; ++x) EXPECT_EQ(px[size_t(x)], model(f, colour, kBack[x])) << x;
    }
    // The colour highlights: destination AND brush, destination OR brush.
    for (DWORD rop : {DWORD(0xA000C9), DWORD(0xFA0089)}) {
        Canvas c = background();
        Owned<HBRUSH> brush(CreateSolidBrush(colour));
        Selected b(c, brush.h);
        PatBlt(c, kN, 3, -kN, -3, rop);  // negative extents: the same box
        const std::vector<COLORREF> px = c.pixels();
        for (int x = 0; x < kN; ++x) {
            const COLORREF d = kBack[x];
            EXPECT_EQ(px[size_t(kN + x)], rop == 0xA000C9 ? (d & colour) : (d | colour));
        }
    }
    Canvas c = background();
    EXPECT_FALSE(PatBlt(c, 0, 0, 1, 1, SRCCOPY));  // needs a source
}

}  // namespace
