// Painting windows. A shown window has a surface of 32-bit pixels that covers
// only the visible part of its client area (the client area cut by its
// parents' client areas and the screen). Its device contexts draw into that
// surface in client coordinates; what they draw shows at once, whether or
// not inside WM_PAINT, since the widget only copies the surface out. When the
// visible part changes, the pixels that stay visible are kept and the part
// that became visible is invalidated. Use on the window's thread.
#ifndef WIN_PAINT_H
#define WIN_PAINT_H

#include <win/types.h>

namespace win {

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;   // TRUE when WM_ERASEBKGND did not erase
    RECT rcPaint;  // the bounds of the update region
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// A DC of the window's client area (null: the screen), with default
// attributes, until ReleaseDC. For the desktop window and null it is a DC of
// the screen: 96 dots per inch, the primary screen's size, nothing drawn on
// it shows. Null for a handle that is not a window or another thread's
// window, or when handles run out.
HDC GetDC(HWND hwnd) noexcept;
// Gives back a DC of GetDC; 1 when it was one of the window's, else 0.
int ReleaseDC(HWND hwnd, HDC dc) noexcept;

// Starts painting: sends WM_ERASEBKGND (wParam the DC) when the update region
// asked for erasing, fills ps (rcPaint = the bounds of the update region),
// validates the update region and answers a DC whose drawing is held to
// rcPaint. Null for a bad window or a null ps.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) noexcept;
// Ends painting: releases the DC of BeginPaint.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) noexcept;

// Moves the pixels of the client area (of `rect` when given) by (dx, dy),
// within `clip` when given, and invalidates the strips the move uncovered
// (with erase). Without `rect` the child windows move too. FALSE for a bad
// window.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* rect, const RECT* clip) noexcept;

// The desktop window: the screen. GetDC, ReleaseDC, GetWindowRect (the
// primary screen's rectangle), ClientToScreen and ScreenToClient take it; it
// is no window of the table, so other calls refuse it.
HWND GetDesktopWindow() noexcept;

}  // namespace win

#endif
