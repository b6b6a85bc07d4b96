// The window port of a pane's window: its own client-area DC and the brush
// origin offset of the client origin's screen position.
#include <gtest/gtest.h>
#include <win/geometry.h>
#include <win/user.h>

#include "gdiport_fixture.h"

namespace dsq::testing {
namespace {

using namespace win;

HWND window(int x, int y) {
    static const char* cls = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "DsqPortTest";
        EXPECT_TRUE(RegisterClassA(&wc));
        return "DsqPortTest";
    }();
    return CreateWindowExA(0, cls, "Port", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, 160, 100, HWND(),
                           HMENU(), HINSTANCE(), nullptr);
}

TEST(GdiWindowPort, OwnsAClientDcAndAlignsToTheClientOrigin) {
    const HWND hwnd = window(37, 21);
    ASSERT_TRUE(hwnd);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    {
        TestPort port(hwnd);
        ASSERT_TRUE(port.ownDc);
        EXPECT_EQ(port.dc, port.ownDc.get());
        EXPECT_TRUE(port.dc->m_hDC);
        EXPECT_EQ(port.kind, DrawPortKind::Screen);
        EXPECT_EQ(port.alignBrushOrigin, 1);
        EXPECT_EQ(port.brushOriginOffsetX, origin.x);
        EXPECT_EQ(port.brushOriginOffsetY, origin.y);
        EXPECT_EQ(port.placement.scaleX, 1);
        EXPECT_GT(port.deviceClip.right, 0);
    }
    DestroyWindow(hwnd);
}

}  // namespace
}  // namespace dsq::testing
