// Cursors and icons. HCURSOR and HICON values name entries of their handle
// tables. System cursors are Qt's cursor shapes; a module's cursors and
// icons are its RT_CURSOR and RT_ICON resources:
// - RT_CURSOR: the hot spot (two little-endian WORDs, x then y) followed by
//   a DIB whose height is twice the cursor's: the colour (XOR) rows, then the
//   1-bit AND mask rows, both bottom-up;
// - RT_ICON: the same DIB without the hot spot.
// Where the mask is 0 the colour shows; where it is 1 the pixel is clear
// (colour black) or inverted (any other colour).
#ifndef WIN_CURSOR_H
#define WIN_CURSOR_H

#include <win/types.h>

namespace win {

// System cursors (LoadCursorA with a null instance).
inline LPCSTR const IDC_ARROW = reinterpret_cast<LPCSTR>(uintptr_t(32512));
inline LPCSTR const IDC_IBEAM = reinterpret_cast<LPCSTR>(uintptr_t(32513));
inline LPCSTR const IDC_WAIT = reinterpret_cast<LPCSTR>(uintptr_t(32514));
inline LPCSTR const IDC_CROSS = reinterpret_cast<LPCSTR>(uintptr_t(32515));
inline LPCSTR const IDC_UPARROW = reinterpret_cast<LPCSTR>(uintptr_t(32516));
inline LPCSTR const IDC_SIZENWSE = reinterpret_cast<LPCSTR>(uintptr_t(32642));
inline LPCSTR const IDC_SIZENESW = reinterpret_cast<LPCSTR>(uintptr_t(32643));
inline LPCSTR const IDC_SIZEWE = reinterpret_cast<LPCSTR>(uintptr_t(32644));
inline LPCSTR const IDC_SIZENS = reinterpret_cast<LPCSTR>(uintptr_t(32645));
inline LPCSTR const IDC_SIZEALL = reinterpret_cast<LPCSTR>(uintptr_t(32646));
inline LPCSTR const IDC_NO = reinterpret_cast<LPCSTR>(uintptr_t(32648));

// System icons (LoadIconA with a null instance).
inline LPCSTR const IDI_APPLICATION = reinterpret_cast<LPCSTR>(uintptr_t(32512));
inline LPCSTR const IDI_HAND = reinterpret_cast<LPCSTR>(uintptr_t(32513));
inline LPCSTR const IDI_QUESTION = reinterpret_cast<LPCSTR>(uintptr_t(32514));
inline LPCSTR const IDI_EXCLAMATION = reinterpret_cast<LPCSTR>(uintptr_t(32515));
inline LPCSTR const IDI_ASTERISK = reinterpret_cast<LPCSTR>(uintptr_t(32516));

// A system cursor (null instance) or a module's RT_CURSOR resource (by id
// or name). The same handle for every load of a cursor; null for one there
// is none of (ERROR_RESOURCE_NAME_NOT_FOUND), a resource that does not hold
// a cursor (ERROR_RESOURCE_DATA_NOT_FOUND) or a bad module.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) noexcept;
// Makes a cursor current: the widget under the pointer (or of the capture
// window) shows it; null hides the cursor. Answers the cursor before.
HCURSOR SetCursor(HCURSOR cursor) noexcept;
HCURSOR GetCursor() noexcept;
// Nothing to free: loaded cursors stay until the process ends. TRUE for a
// cursor handle, FALSE for anything else.
BOOL DestroyCursor(HCURSOR cursor) noexcept;

// A system icon (null instance) or a module's RT_ICON resource, as
// LoadCursorA.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) noexcept;
// Draws an icon with its top-left corner at (x, y) in logical units: its
// mask (AND), then its colours (XOR). FALSE for a bad DC or icon.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) noexcept;
// As DestroyCursor, for icons.
BOOL DestroyIcon(HICON icon) noexcept;

inline constexpr auto& LoadCursor = LoadCursorA;
inline constexpr auto& LoadIcon = LoadIconA;

}  // namespace win

#endif
