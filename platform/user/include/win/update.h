// The update region of a window: what WM_PAINT is made for. Only a visible
// window has one; showing a window makes it wholly invalid, hiding it valid.
#ifndef WIN_UPDATE_H
#define WIN_UPDATE_H

#include <win/types.h>

namespace win {

// Adds a rectangle of the client area (all of it for null) to the update
// region; erase asks the painter to erase the background first. Any thread.
// FALSE for a handle that is not a window.
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) noexcept;
// Takes a rectangle (all for null) out of the update region.
BOOL ValidateRect(HWND hwnd, const RECT* rect) noexcept;
// TRUE when the update region is not empty; its bounds go to rect when one
// is given (all zero when empty). erase is accepted and has no effect yet.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) noexcept;
// Sends WM_PAINT at once when the update region is not empty (window of the
// calling thread). FALSE for a bad handle.
BOOL UpdateWindow(HWND hwnd) noexcept;

}  // namespace win

#endif
