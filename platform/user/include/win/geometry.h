// Where windows are: rectangles, moving and sizing, the z-order, placement,
// coordinate conversion. A window's rectangle is its widget's (a top-level
// window's frame belongs to the desktop's window manager); its client area is
// the rectangle less its scroll bars. Use on the window's thread for calls
// that change something.
#ifndef WIN_GEOMETRY_H
#define WIN_GEOMETRY_H

#include <win/types.h>

namespace win {

inline constexpr UINT WM_GETMINMAXINFO = 0x0024;
inline constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;

// WM_SIZE kinds (wParam); lParam is the client width and height.
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

// What WM_GETMINMAXINFO points to (40 bytes); the minimum tracking size
// becomes the smallest size the window can be given.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// SetWindowPos: where in the z-order (the insert-after window).
inline constexpr HWND HWND_TOP{};
inline constexpr HWND HWND_BOTTOM{1u};
inline constexpr HWND HWND_TOPMOST{0xFFFFFFFFu};
inline constexpr HWND HWND_NOTOPMOST{0xFFFFFFFEu};

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOCOPYBITS = 0x0100;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

struct WINDOWPLACEMENT {
    UINT length;  // sizeof(WINDOWPLACEMENT)
    UINT flags;
    UINT showCmd;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED or SW_SHOWMAXIMIZED
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;  // the restored rectangle, in screen coordinates
};

// The window's rectangle in screen coordinates (the desktop window's is the
// screen). FALSE for a bad window or a null rect.
BOOL GetWindowRect(HWND hwnd, RECT* rect) noexcept;
// Moves and sizes a window (position in its parent's client coordinates,
// screen for top-level windows); the size is held to the minimum tracking
// size of WM_GETMINMAXINFO. Sends WM_MOVE and WM_SIZE when they change;
// repaint TRUE invalidates the window.
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) noexcept;
// Moves, sizes, orders (after `insertAfter`, or HWND_TOP, HWND_BOTTOM,
// HWND_TOPMOST, HWND_NOTOPMOST), shows or hides a window by the SWP_ flags.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) noexcept;

// A batch of SetWindowPos calls carried out together by EndDeferWindowPos.
struct DeferTag : AnyHandleTag {};
using HDWP = Handle<DeferTag>;
HDWP BeginDeferWindowPos(int count) noexcept;
// Adds a move to the batch and answers the batch (null, and the batch is
// dropped, for a bad window or batch).
HDWP DeferWindowPos(HDWP batch, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags) noexcept;
BOOL EndDeferWindowPos(HDWP batch) noexcept;

// Client to screen coordinates and back (the desktop window: unchanged).
BOOL ClientToScreen(HWND hwnd, POINT* point) noexcept;
BOOL ScreenToClient(HWND hwnd, POINT* point) noexcept;

// The window's show state and restored rectangle; FALSE for a bad window,
// a null record or a length other than sizeof(WINDOWPLACEMENT).
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) noexcept;
BOOL IsIconic(HWND hwnd) noexcept;
BOOL IsZoomed(HWND hwnd) noexcept;

}  // namespace win

#endif
