// The state of windows: the tree (dialog items, GetWindow), class names and
// longs, texts, enabling, keyboard focus, activation, and broadcasts.
#ifndef WIN_WINSTATE_H
#define WIN_WINSTATE_H

#include <win/types.h>

namespace win {

inline constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;

inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_FONTCHANGE = 0x001D;

// WM_ACTIVATE kinds (low word of wParam); lParam is the other window.
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

// SendMessageA and PostMessageA with this window deliver the message to
// every top-level window of the process (not to message-only windows);
// SendMessageA answers 1, PostMessageA TRUE.
inline constexpr HWND HWND_BROADCAST{0xFFFFu};

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_OWNER = 4;
inline constexpr UINT GW_CHILD = 5;

// The child of `dialog` with that id (the first one made), or null.
HWND GetDlgItem(HWND dialog, int id) noexcept;
// A child window's id; 0 for a bad window.
int GetDlgCtrlID(HWND hwnd) noexcept;
// A related window: the first child (GW_CHILD), the next or previous sibling
// in creation order (GW_HWNDNEXT, GW_HWNDPREV; siblings of a top-level
// window are the other top-level windows), the first or last sibling, the
// owner (GW_OWNER). Null when there is none.
HWND GetWindow(HWND hwnd, UINT relation) noexcept;
// TRUE when hwnd is a child (or a child's child ...) of parent.
BOOL IsChild(HWND parent, HWND hwnd) noexcept;
// Copies the class name (cut to the buffer, with a terminator) and answers
// the characters copied; 0 for a bad window.
int GetClassNameA(HWND hwnd, LPSTR buffer, int size) noexcept;

// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH sent to the window.
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) noexcept;
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) noexcept;
int GetWindowTextLengthA(HWND hwnd) noexcept;

// Enables or disables input to a window and its children (WS_DISABLED);
// sends WM_ENABLE when that changes. Answers TRUE when the window was
// disabled before.
BOOL EnableWindow(HWND hwnd, BOOL enable) noexcept;
BOOL IsWindowEnabled(HWND hwnd) noexcept;

// Gives a window of the calling thread the keyboard focus: WM_KILLFOCUS to the
// window that had it, WM_SETFOCUS to the new one. Answers the window that had
// it; null (nothing changes) for a bad or disabled window.
HWND SetFocus(HWND hwnd) noexcept;
HWND GetFocus() noexcept;
// The active top-level window of the program, or null.
HWND GetActiveWindow() noexcept;
HWND GetForegroundWindow() noexcept;
// Activates a top-level window (WM_ACTIVATE to the one that loses and the
// one that gains activation; WM_ACTIVATEAPP when the program gains the
// desktop's focus) and brings it to the top of the z-order.
BOOL SetForegroundWindow(HWND hwnd) noexcept;
BOOL BringWindowToTop(HWND hwnd) noexcept;

}  // namespace win

#endif
