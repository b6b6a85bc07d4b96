// Item icons: the button's size, its raised and sunken faces, the printer
// path through the port's image drawing, and shrinking into small boxes.
#include <gtest/gtest.h>
#include <win/bitblt.h>
#include <win/metrics.h>
#include <win/recorddc.h>

#include "gdiport_fixture.h"
#include "render/raster/itemicon.h"

namespace dsq::testing {
namespace {

constexpr uint32_t kYellow = 0xFFFF00;  // the note icon's paper

using Port = DrawingPort;

// The bounds of the pixels of one colour: {left, top, right, bottom}, right
// and bottom inclusive; left -1 when there are none.
Extent colourBounds(const std::vector<uint32_t>& px, int w, uint32_t colour) {
    Extent e{-1, -1, -1, -1};
    for (int i = 0; i < static_cast<int>(px.size()); ++i) {
        if (px[static_cast<size_t>(i)] != colour) continue;
        const int x = i % w, y = i / w;
        if (e.left < 0) {
            e = {x, y, x, y};
        } else {
            e = {std::min(e.left, x), std::min(e.top, y), std::max(e.right, x),
                 std::max(e.bottom, y)};
        }
    }
    return e;
}

TEST(ItemIcon, ButtonOfThirtyTwoPixelIconsIsThirtyEightPixels) {
    ASSERT_EQ(win::GetSystemMetrics(win::SM_CXICON), 32);
    ASSERT_EQ(win::GetSystemMetrics(win::SM_CYICON), 32);
    const FixedSize size = ItemIconC::GetSize();
    const win::HDC screen = win::GetDC(win::HWND());
    const int dpi = win::GetDeviceCaps(screen, win::LOGPIXELSX);
    win::ReleaseDC(win::HWND(), screen);
    EXPECT_EQ(size.width, 38 * (72 * kFixedOne / dpi));
    if (dpi == 96) {
        EXPECT_EQ(size.width, 28 * kFixedOne + kFixedOne / 2);
        EXPECT_EQ(size.height, 28 * kFixedOne + kFixedOne / 2);
    }
}

TEST(ItemIcon, SunkenButtonShowsTheIconOnePixelLowerAndFurtherRight) {
    Extent bounds[2];
    for (int raised = 0; raised < 2; ++raised) {
        Canvas c{64, 64};
        Port port(c.dc);
        ItemIconC(400).Draw(port, B(10, 10, 38, 38), raised);
        bounds[raised] = colourBounds(c.Pixels(), c.w, kYellow);
        ASSERT_GE(bounds[raised].left, 0) << "no icon drawn";
        // The frame is black; the face light grey.
        EXPECT_EQ(c.At(10, 30), 0u);
        EXPECT_EQ(c.At(47, 30), 0u);
    }
    EXPECT_EQ(bounds[0].left, bounds[1].left + 1);
    EXPECT_EQ(bounds[0].top, bounds[1].top + 1);
    EXPECT_EQ(bounds[1].left, 10 + 3 + 5);  // the paper starts at column 5 of the icon
}

TEST(ItemIcon, PrinterGetsAnEightBitImageWithoutEdges) {
    RecordingPrinter printer(64);
    {
        Port port(printer.dc, DrawPortKind::Printer);
        ItemIconC(400).Draw(port, B(4, 4, 38, 38), 1);
        const auto stretches = printer.Stretches();
        ASSERT_EQ(stretches.size(), 1u);
        const win::RecordedStretch& r = stretches[0];
        EXPECT_EQ(r.bitCount, 8);
        EXPECT_EQ(r.dibWidth, 38);
        EXPECT_EQ(r.dibHeight, 38);
        EXPECT_EQ(r.rop, win::SRCCOPY);
        EXPECT_EQ((std::array{r.xDest, r.yDest, r.wDest, r.hDest}), (std::array{4, 4, 38, 38}));
    }
    Canvas page{64, 64};
    win::BitBlt(page.hdc, 0, 0, 64, 64, printer.hdc, 0, 0, win::SRCCOPY);
    // White inside the black frame where a raised edge would be shadow.
    EXPECT_EQ(page.At(4 + 36, 4 + 20), 0xFFFFFFu);
    EXPECT_EQ(page.At(4 + 35, 4 + 20), 0xFFFFFFu);
    EXPECT_EQ(page.At(4, 4 + 20), 0u);
}

TEST(ItemIcon, SmallBoxesShrinkTheWholeButton) {
    Canvas c{64, 64};
    Port port(c.dc);
    ItemIconC(400).Draw(port, B(0, 0, 19, 19), 1);
    // The frame's right and bottom edges are still there.
    EXPECT_EQ(c.At(18, 9), 0u);
    EXPECT_EQ(c.At(9, 18), 0u);
    EXPECT_EQ(c.At(19, 9), 0xFFFFFFu);
    const Extent paper = colourBounds(c.Pixels(), c.w, kYellow);
    ASSERT_GE(paper.left, 0);
    EXPECT_LE(paper.right - paper.left, 12);
}

}  // namespace
}  // namespace dsq::testing
