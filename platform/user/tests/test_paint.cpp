// Painting and geometry of windows with widgets (offscreen): surfaces of the
// visible part only, window DCs, BeginPaint with the background erase,
// ScrollWindow, the screen DC, sizes held by WM_GETMINMAXINFO, styles applied
// to the Qt window, the z-order, placement and broadcasts.
#include <win/gdi.h>
#include <win/user_qt.h>

#include <QImage>
#include <QWidget>

#include "qt_input.h"
#include "user_test.h"

using namespace win;
using usertest::log;
using usertest::setReaction;

namespace {

// Checks painting and geometry by comparing what the Windows-style calls report with what the Qt
// widget shows. The helpers make windows of the recorder class, draw on them through a DC and read
// pixels back by grabbing the widget. Most checks then compare a clip box, an update rectangle, a
// pixel or the shared message log with exact numbers. The log is cleared just before the call
// under test, so that creation messages don't count. Where old update areas would disturb the
// result, usertest::pump() runs first to let the window paint.
class Paint : public usertest::UserTest {
  protected:
    HWND topLevel(int width = 300, int height = 200, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                  const char* cls = nullptr) {
        // A null cls falls back to the recorder class; a test with its own class, such as one with
        // a background brush, passes the name. The fixed position 40, 30 matters to tests that
        // resize without moving.
        return keep(CreateWindowExA(0, cls ? cls : usertest::recorderClass(), "Top", style, 40, 30,
                                    width, height, HWND(), HMENU(), HINSTANCE(), nullptr));
    }
    HWND child(HWND parent, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE,
               UINT id = 1) {
        // For a child window the menu argument carries the control id, which is why id is wrapped
        // in HMENU; GetDlgItem finds the child by it.
        return CreateWindowExA(0, usertest::recorderClass(), "", style, x, y, w, h, parent,
                               HMENU(id), HINSTANCE(), nullptr);
    }
    static QImage shown(HWND hwnd) { return WindowWidget(hwnd)->grab().toImage(); }
    // Fills a rectangle of the window through a DC of its own.
    static void fill(HWND hwnd, const RECT& r, COLORREF colour) {
        // The size is right - left by bottom - top, so right and bottom are exclusive: {150, 100,
        // 151, 101} fills the single pixel 150, 100.
        HDC dc = GetDC(hwnd);
        HBRUSH brush = CreateSolidBrush(colour);
        HGDIOBJ old = SelectObject(dc, brush);
        // PATCOPY uses only the selected brush, so no source DC is needed.
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, HDC(), 0, 0, PATCOPY);
        // The old brush goes back first, because a brush must not be deleted while it is selected
        // into a DC.
        SelectObject(dc, old);
        DeleteObject(brush);
        EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
    }
    static RECT clipBox(HWND hwnd) {
        HDC dc = GetDC(hwnd);
        // Zeroed at the start, so the result is an empty rectangle if GetClipBox writes nothing.
        RECT box{};
        GetClipBox(dc, &box);
        ReleaseDC(hwnd, dc);
        return box;
    }
};

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A macro rather than a function, so that a failure is reported at the line of the test. The
// commas of RECT{...} do no harm because they stand inside the parentheses of sameRect.
#define EXPECT_RECT(r, l, t, rt, b) EXPECT_TRUE(sameRect(r, RECT{l, t, rt, b}))

TEST_F(Paint, ASurfaceCoversTheVisiblePartOnlyAndKeepsItsPixelsWhenThatMoves) {
    HWND top = topLevel(300, 200);
    // Far larger than its parent, so that the child's own size and its visible part can't be
    // confused.
    HWND big = child(top, 0, 0, 1000, 1000);
    usertest::pump();
    EXPECT_RECT(clipBox(big), 0, 0, 300, 200);  // the 300 x 200 opening
    fill(big, RECT{150, 100, 151, 101}, RGB(255, 0, 0));
    EXPECT_EQ(shown(big).pixel(150, 100), qRgb(255, 0, 0));

    // Moved up and left: the marker stays, the newly shown part is invalid.
    ASSERT_TRUE(MoveWindow(big, -100, -50, 1000, 1000, TRUE));
    // With the child at -100, -50 the parent's 300 x 200 opening starts at 100, 50 in child
    // coordinates and ends at 400, 250. The marker at 150, 100 is still inside it, now at 50, 50
    // of the parent.
    EXPECT_RECT(clipBox(big), 100, 50, 400, 250);
    EXPECT_EQ(shown(big).pixel(150, 100), qRgb(255, 0, 0));
    RECT update;
    // The new strips are x 300 to 400 on the right and y 200 to 250 at the bottom. Together they
    // form an L, and its bounding box is the whole visible part, although the old pixels inside it
    // are kept.
    ASSERT_TRUE(GetUpdateRect(big, &update, FALSE));
    EXPECT_RECT(update, 100, 50, 400, 250);  // the new strips at the right and bottom...
    ValidateRect(big, nullptr);
    // ...and a hidden window has no surface to draw on.
    ShowWindow(big, SW_HIDE);
    EXPECT_RECT(clipBox(big), 0, 0, 0, 0);
}

TEST_F(Paint, DrawingThroughAHeldDcShowsBeforeTheNextPaint) {
    HWND top = topLevel(120, 80);
    usertest::pump();
    HDC dc = GetDC(top);
    // A stock object, so there is nothing to delete afterwards.
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    BitBlt(dc, 10, 10, 20, 1, HDC(), 0, 0, PATCOPY);
    // The DC is still held here: the drawing must show without waiting for ReleaseDC. The line is
    // one pixel high, so row 10 is black and row 11 keeps the white background.
    EXPECT_EQ(shown(top).pixel(15, 10), qRgb(0, 0, 0));
    EXPECT_EQ(shown(top).pixel(15, 11), qRgb(255, 255, 255));
    EXPECT_EQ(ReleaseDC(top, dc), 1);
    EXPECT_EQ(ReleaseDC(top, dc), 0);  // given back once
}

TEST_F(Paint, BeginPaintErasesWithTheClassBrushFirstAndCoversTheUpdateBox) {
    // The class refers to this brush for as long as it is registered, so the brush must outlive
    // the test body. The atom is static too: a repeated run in the same process would otherwise
    // register the same name twice.
    static HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    WNDCLASSA wc{};
    wc.lpfnWndProc = usertest::recordingProc;
    wc.hbrBackground = blue;
    wc.lpszClassName = "QvPaintBlue";
    static ATOM atom = RegisterClassA(&wc);
    ASSERT_NE(atom, 0);
    HWND top = topLevel(100, 60, WS_OVERLAPPEDWINDOW | WS_VISIBLE, "QvPaintBlue");
    usertest::pump();  // painted and erased once
    EXPECT_EQ(shown(top).pixel(50, 30), qRgb(0, 0, 255));
    // White over everything, so that drawing outside the update box would show up later as a
    // changed pixel.
    fill(top, RECT{0, 0, 100, 60}, RGB(255, 255, 255));

    RECT part{10, 20, 30, 40};
    InvalidateRect(top, &part, TRUE);
    log().clear();
    PAINTSTRUCT ps;
    // Called directly rather than from a WM_PAINT handler, so the log holds just what BeginPaint
    // itself sends.
    HDC dc = BeginPaint(top, &ps);
    ASSERT_TRUE(dc);
    EXPECT_EQ(log().messages(top), std::vector<UINT>{WM_ERASEBKGND});
    EXPECT_RECT(ps.rcPaint, 10, 20, 30, 40);
    // The erase was asked for by the TRUE of InvalidateRect and is already done by WM_ERASEBKGND,
    // so nothing is left for the caller to erase.
    EXPECT_FALSE(ps.fErase);
    // BeginPaint itself validates the window; the update area is gone before EndPaint.
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
    // Drawing is held to rcPaint.
    BitBlt(dc, 0, 0, 100, 60, HDC(), 0, 0, BLACKNESS);
    EndPaint(top, &ps);
    QImage image = shown(top);
    // The box runs from 10, 20 up to but not including 30, 40. Column 10 is therefore painted,
    // while column 9 and column 30, just outside either edge, stay white.
    EXPECT_EQ(image.pixel(10, 20), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(9, 20), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(30, 39), qRgb(255, 255, 255));

    // Without erase no WM_ERASEBKGND.
    InvalidateRect(top, &part, FALSE);
    log().clear();
    dc = BeginPaint(top, &ps);
    EndPaint(top, &ps);
    EXPECT_TRUE(log().messages(top, WM_ERASEBKGND, WM_ERASEBKGND).empty());
}

TEST_F(Paint, ScrollWindowMovesPixelsAndChildrenAndInvalidatesTheUncoveredStrip) {
    HWND host = topLevel(300, 200);
    HWND origin = child(host, 0, 0, 0, 0, WS_CHILD, 29713);  // hidden, as the toolkit's
    usertest::pump();
    // A one-pixel line at y 100 serves as the marker: scrolled by -40 it must turn up at y 60 and
    // leave y 100 white.
    fill(host, RECT{0, 100, 300, 101}, RGB(0, 0, 0));
    ASSERT_TRUE(ScrollWindow(host, 0, -40, nullptr, nullptr));
    RECT update;
    ASSERT_TRUE(GetUpdateRect(host, &update, FALSE));
    // The contents moved up by 40, so the bottom 40 rows, 160 to 200, have nothing to show yet.
    EXPECT_RECT(update, 0, 160, 300, 200);
    QImage image = shown(host);
    EXPECT_EQ(image.pixel(5, 60), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 100), qRgb(255, 255, 255));
    PAINTSTRUCT ps;
    // This pair also validates the strip. Without it the later GetUpdateRect would join this strip
    // with the one from the second scroll.
    BeginPaint(host, &ps);
    EXPECT_RECT(ps.rcPaint, 0, 160, 300, 200);
    EndPaint(host, &ps);

    // The origin child moved with the contents.
    RECT childRect, hostRect;
    GetWindowRect(origin, &childRect);
    POINT hostOrigin{0, 0};
    ClientToScreen(host, &hostOrigin);
    // Measured from the host's client origin in screen coordinates: the child began at 0 and moved
    // with the pixels to -40, though it is hidden and has no size.
    EXPECT_EQ(childRect.top - hostOrigin.y, -40);
    EXPECT_EQ(GetDlgItem(host, 29713), origin);
    GetWindowRect(host, &hostRect);
    EXPECT_EQ(hostRect.right - hostRect.left, 300);

    // With a rectangle only its pixels move; the children stay.
    RECT band{0, 0, 100, 200};
    ScrollWindow(host, 20, 0, &band, nullptr);
    GetWindowRect(origin, &childRect);
    EXPECT_EQ(childRect.top - hostOrigin.y, -40);
    ASSERT_TRUE(GetUpdateRect(host, &update, FALSE));
    // Moving the band right by 20 uncovers its first 20 columns over its full height of 200.
    EXPECT_RECT(update, 0, 0, 20, 200);
}

TEST_F(Paint, TheScreenDcIsOfTheScreenAndTheDesktopWindowIsTheScreen) {
    HDC screen = GetDC(HWND());
    ASSERT_TRUE(screen);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
    EXPECT_EQ(GetDeviceCaps(screen, HORZRES), GetSystemMetrics(SM_CXSCREEN));
    // The DC is given back with the same null window it was taken with.
    EXPECT_EQ(ReleaseDC(HWND(), screen), 1);
    HWND desktop = GetDesktopWindow();
    ASSERT_TRUE(desktop);
    RECT r;
    ASSERT_TRUE(GetWindowRect(desktop, &r));
    EXPECT_RECT(r, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    HDC dc = GetDC(desktop);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(ReleaseDC(desktop, dc), 1);
    EXPECT_EQ(ReleaseDC(desktop, dc), 0);
}

TEST_F(Paint, TheMinimumTrackingSizeHoldsMovesAndTheQtWindow) {
    // Set before the window is created, so that the limit is answered from the first
    // WM_GETMINMAXINFO on.
    setReaction([](HWND, UINT m, WPARAM, LPARAM lParam, LRESULT* r) {
        if (m != WM_GETMINMAXINFO) return false;
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {400, 400};
        *r = 0;
        return true;
    });
    // Five POINTs of two 4-byte LONGs make 40 bytes. A LONG of 8 bytes would double that and break
    // the layout.
    static_assert(sizeof(MINMAXINFO) == 40);
    HWND top = topLevel(500, 500);
    log().clear();
    // The position is the one topLevel() used, so only the size changes. The 300 asked for is
    // raised to 400, and the single WM_SIZE that ends the log must carry the raised size, not the
    // requested one.
    ASSERT_TRUE(MoveWindow(top, 40, 30, 300, 300, TRUE));
    RECT r;
    GetWindowRect(top, &r);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 400);
    auto sizes = log().messages(top, WM_SIZE, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(log().entries().back().message, WM_SIZE);
    EXPECT_EQ(log().entries().back().wParam, SIZE_RESTORED);
    EXPECT_EQ(log().entries().back().lParam, MAKELPARAM(400, 400));
    // The desktop's resizing stops there too.
    WindowWidget(top)->resize(300, 300);
    EXPECT_EQ(WindowWidget(top)->size(), QSize(400, 400));
}

TEST_F(Paint, StyleWordsChangeTheQtWindowAndAreKeptAsSet) {
    HWND top = topLevel(200, 100);
    QWidget* w = WindowWidget(top);
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
    LONG saved = GetWindowLongA(top, GWL_STYLE);
    RECT before;
    GetWindowRect(top, &before);
    // Without a caption the Qt window becomes frameless. Changing a widget's window flags hides it
    // in Qt, so the check below that it is still visible matters: WS_VISIBLE is still set in the
    // word.
    SetWindowLongA(top, GWL_STYLE, LONG(WS_VISIBLE | WS_BORDER));
    EXPECT_EQ(GetWindowLongA(top, GWL_STYLE), LONG(WS_VISIBLE | WS_BORDER));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->isVisible());
    SetWindowLongA(top, GWL_STYLE, saved);
    EXPECT_EQ(GetWindowLongA(top, GWL_STYLE), saved);
    EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);

    // Topmost and back without a move or a size.
    ASSERT_TRUE(SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    RECT after;
    GetWindowRect(top, &after);
    EXPECT_TRUE(sameRect(before, after));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(GetWindowLongA(top, GWL_EXSTYLE) & LONG(WS_EX_TOPMOST));
    SetWindowPos(top, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    GetWindowRect(top, &after);
    EXPECT_TRUE(sameRect(before, after));

    // Hidden and shown through the style word.
    SetWindowLongA(top, GWL_STYLE, saved & ~LONG(WS_VISIBLE));
    EXPECT_FALSE(w->isVisible());
}

TEST_F(Paint, MovesSizesPlacementAndCoordinates) {
    HWND top = topLevel(200, 100);
    HWND kid = child(top, 10, 20, 50, 40);
    log().clear();
    HDWP batch = BeginDeferWindowPos(2);
    // Each call returns the handle to use for the next one, so batch is assigned again every time.
    batch = DeferWindowPos(batch, kid, HWND(), 15, 25, 60, 45, SWP_NOZORDER);
    // SWP_NOSIZE makes the 0, 0 size meaningless: the window keeps its 200 x 100.
    batch = DeferWindowPos(batch, top, HWND(), 70, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(EndDeferWindowPos(batch));
    EXPECT_FALSE(EndDeferWindowPos(batch));  // used up
    // The two bounds select a range of message numbers, here WM_MOVE to WM_SIZE. The child changed
    // both size and place and gets both messages; the top window only moved and gets one.
    EXPECT_EQ(log().messages(kid, WM_MOVE, WM_SIZE), (std::vector<UINT>{WM_SIZE, WM_MOVE}));
    EXPECT_EQ(log().messages(top, WM_MOVE, WM_SIZE), std::vector<UINT>{WM_MOVE});
    RECT r;
    GetWindowRect(kid, &r);
    // The parent's new corner 70, 80 plus the child's 15, 25 gives 85, 105; adding the size 60 x
    // 45 gives 145, 150.
    EXPECT_RECT(r, 85, 105, 145, 150);
    POINT p{1, 2};
    ClientToScreen(kid, &p);
    EXPECT_EQ(p.x, 86);
    EXPECT_EQ(p.y, 107);
    // Back through the parent instead of the child: 86 - 70 is 16 and 107 - 80 is 27, the child's
    // offset plus the original point 1, 2.
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 16);
    EXPECT_EQ(p.y, 27);
    EXPECT_EQ(WindowWidget(kid)->geometry(), QRect(15, 25, 60, 45));

    WINDOWPLACEMENT wp{};
    EXPECT_FALSE(GetWindowPlacement(top, &wp));  // no length
    wp.length = sizeof wp;
    ASSERT_TRUE(GetWindowPlacement(top, &wp));
    EXPECT_EQ(wp.showCmd, UINT(SW_SHOWNORMAL));
    // The normal rectangle is the moved corner 70, 80 plus the unchanged size 200 x 100.
    EXPECT_RECT(wp.rcNormalPosition, 70, 80, 270, 180);
    EXPECT_FALSE(IsIconic(top));
    EXPECT_FALSE(IsZoomed(top));
    ShowWindow(top, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(top));
    ShowWindow(top, SW_SHOWMINIMIZED);
    EXPECT_TRUE(IsIconic(top));
}

TEST_F(Paint, ABroadcastReachesEveryTopLevelWindowOnce) {
    // The third window has no WS_VISIBLE: a broadcast must reach hidden top-level windows as well,
    // but neither children nor message windows.
    HWND a = topLevel(50, 50), b = topLevel(50, 50), c = topLevel(50, 50, WS_POPUP);
    HWND kid = child(a, 0, 0, 10, 10);
    HWND message = keep(usertest::messageWindow());
    log().clear();
    EXPECT_EQ(SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0), 1);
    for (HWND h : {a, b, c}) EXPECT_EQ(log().messages(h), std::vector<UINT>{WM_FONTCHANGE});
    EXPECT_TRUE(log().messages(kid).empty());
    EXPECT_TRUE(log().messages(message).empty());
    log().clear();
    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0));
    usertest::pump();
    for (HWND h : {a, b, c}) {
        // Filtered to the one message, because pumping may deliver others to these windows too.
        EXPECT_EQ(log().messages(h, WM_FONTCHANGE, WM_FONTCHANGE),
                  std::vector<UINT>{WM_FONTCHANGE});
    }
}

}  // namespace
