// The fill of closed shapes by pixels: Tinted mode masks the paper with the
// fill colour (white takes the colour, black stays black, other colours
// keep only the bits both have), and a hatch is anchored at the shape's
// first corner whatever the shape's place and the DC's window origin.
#include <gtest/gtest.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/paint.h>

#include <cstdint>
#include <vector>

#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_test.h"

using namespace mkp;
using namespace win;

namespace {

constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF;
constexpr COLORREF kBlue = RGB(0, 0, 0xC0), kYellow = RGB(0xFF, 0xFF, 0);
constexpr COLORREF kPaper = RGB(0xF0, 0x80, 0xFF);

class FillRule : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_foreground_set_next(a, kBlue), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_background_set_next(a, kYellow), MKP_SUCCESS);
    }
    // A Rectangle, or a Polygon of the same square starting at its top-left
    // corner (device units).
    uint32_t square(bool polygon, int x, int y, int side) {
        MKP_error_code id;
        if (polygon) {
            const int32_t xs[4] = {x, x + side, x + side, x}, ys[4] = {y, y, y + side, y + side};
            std::vector<uint8_t> b(10 + 8 * 4);
            MKP_rec_put<uint32_t>(b.data(), 0, uint32_t(b.size()));
            MKP_rec_put<uint16_t>(b.data(), 4, MKP_OBJECT_POLYGON);
            MKP_rec_put<int32_t>(b.data(), 6, 4);
            for (size_t i = 0; i < 4; ++i) {
                MKP_rec_put<int32_t>(b.data(), 10 + 8 * i, xs[i]);
                MKP_rec_put<int32_t>(b.data(), 14 + 8 * i, ys[i]);
            }
            id = MKP_object_create_indirect(a, b.data());
        } else {
            MKP_indirect_block b = mkptest::corners(MKP_OBJECT_RECTANGLE, x, y, x + side, y + side);
            id = MKP_object_create_indirect(a, &b);
        }
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    mkptest::Owned a;
};

// Paper of three colours under a Tinted yellow fill: the left half
// coloured, a black bar across it, white on the right.
TEST_F(FillRule, TintedMasksThePaperWithTheFillColour) {
    for (bool polygon : {false, true}) {
        SCOPED_TRACE(polygon ? "Polygon" : "Rectangle");
        ASSERT_EQ(MKP_object_mode_set_next(a, MKP_PAINT_TINTED), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_pattern_set_next(a, MKP_PATTERN_SOLID), MKP_SUCCESS);
        const uint32_t id = square(polygon, 20, 20, 160);
        mkptest::MemoryCanvas canvas(200, 200);
        HBRUSH paper = CreateSolidBrush(kPaper), black = CreateSolidBrush(kBlack);
        const RECT left{0, 0, 100, 200}, bar{0, 90, 200, 100};
        FillRect(canvas, &left, paper);
        FillRect(canvas, &bar, black);
        DeleteObject(paper);
        DeleteObject(black);
        MKP_store_paint_one(a.block(), canvas, id);
        const mkptest::Pixels p = mkptest::snapshot(canvas);
        EXPECT_EQ(p.at(150, 50), kYellow);            // white paper
        EXPECT_EQ(p.at(50, 50), RGB(0xF0, 0x80, 0));  // coloured paper
        EXPECT_EQ(p.at(50, 95), kBlack);              // black stays black
        EXPECT_EQ(p.at(150, 95), kBlack);
        EXPECT_EQ(p.at(10, 50), kPaper);  // outside: untouched
        EXPECT_EQ(p.at(190, 50), kWhite);
        EXPECT_EQ(p.at(150, 20), kBlue);                    // the outline, masked: blue on white
        EXPECT_EQ(p.at(50, 20), RGB(0, 0, 0xC0) & kPaper);  // and on the coloured paper
    }
}

// HS_CROSS (rows 08 08 08 FF 08 08 08 08) counted from the first corner:
// column 4 and row 3 of every 8 x 8 cell are the foreground, the rest the
// background; the same inside pixels for every place of the shape and
// window origin of the DC.
TEST_F(FillRule, AHatchIsAnchoredAtTheFirstCorner) {
    ASSERT_EQ(MKP_object_mode_set_next(a, MKP_PAINT_OPAQUE), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_pattern_set_next(a, HS_CROSS), MKP_SUCCESS);
    struct Case {
        bool polygon;
        int x, y, orgX, orgY;
    };
    const Case cases[] = {
        {false, 20, 30, 0, 0}, {false, 23, 35, 0, 0}, {false, 41, 22, 5, 7},
        {true, 20, 30, 0, 0},  {true, 23, 35, 0, 0},  {true, 41, 22, -3, 11},
    };
    std::vector<COLORREF> first;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << (c.polygon ? "Polygon" : "Rectangle") << " at " << c.x << ", " << c.y
                     << ", origin " << c.orgX << ", " << c.orgY);
        const uint32_t id = square(c.polygon, c.x, c.y, 80);
        mkptest::MemoryCanvas canvas(200, 200);
        SetWindowOrgEx(canvas, c.orgX, c.orgY, nullptr);
        MKP_store_paint_one(a.block(), canvas, id);
        SetWindowOrgEx(canvas, 0, 0, nullptr);  // read back in device pixels
        const mkptest::Pixels p = mkptest::snapshot(canvas);
        const int left = c.x - c.orgX, top = c.y - c.orgY;
        EXPECT_EQ(p.at(left, top + 40), kBlue);  // the outline
        for (int dy = 1; dy < 16; ++dy) {
            for (int dx = 1; dx < 16; ++dx) {
                const bool line = dx % 8 == 4 || dy % 8 == 3;
                ASSERT_EQ(p.at(left + dx, top + dy), line ? kBlue : kYellow)
                    << "at " << dx << ", " << dy << " from the corner";
            }
        }
        const std::vector<COLORREF> inside = p.part(left + 2, top + 2, 70, 70);
        if (first.empty()) first = inside;
        EXPECT_EQ(inside, first);
    }
}

}  // namespace
