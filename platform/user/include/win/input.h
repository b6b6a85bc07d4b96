// Input: Qt's mouse and key events become messages of the window under the
// pointer (of the capture window while one has the mouse) or of the window
// with the keyboard focus. Mouse messages carry client coordinates as signed
// 16-bit halves of lParam and MK_ flags in wParam; each is preceded by
// WM_NCHITTEST and WM_SETCURSOR sent to its window when the queue takes it,
// and a press on anything but the client area becomes the non-client
// message of the hit-test code (HTCAPTION: a press moves the window). Key
// messages carry VK_ codes. Times are the timer clock's; double clicks are
// made for classes with CS_DBLCLKS from two presses within
// GetDoubleClickTime() and SM_CXDOUBLECLK x SM_CYDOUBLECLK pixels.
//
// While a GetMessageA or PeekMessageA filtered on a window runs, input to
// windows outside that window and its descendants is dropped; while a
// window holds the capture, mouse input goes to it.
#ifndef WIN_INPUT_H
#define WIN_INPUT_H

#include <win/types.h>

namespace win {

inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_NCLBUTTONUP = 0x00A2;
inline constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
inline constexpr UINT WM_NCRBUTTONUP = 0x00A5;
inline constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
inline constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
inline constexpr UINT WM_NCMBUTTONUP = 0x00A8;
inline constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;

// Hit-test codes (WM_NCHITTEST answers, low word of WM_SETCURSOR's lParam).
inline constexpr LRESULT HTERROR = -2;
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;
inline constexpr LRESULT HTCAPTION = 2;
inline constexpr LRESULT HTSYSMENU = 3;
inline constexpr LRESULT HTHSCROLL = 6;
inline constexpr LRESULT HTVSCROLL = 7;
inline constexpr LRESULT HTBORDER = 18;

// WM_SYSCOMMAND commands.
inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// Mouse message key flags.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys (the letters and digits are their upper-case characters).
inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_CLEAR = 0x0C;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_HELP = 0x2F;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_NUMPAD0 = 0x60;  // to VK_NUMPAD9 0x69
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SEPARATOR = 0x6C;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
inline constexpr UINT VK_F1 = 0x70;  // to VK_F12 0x7B
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;

// lParam of a mouse message from client coordinates, and back (signed).
inline constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(static_cast<DWORD>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
inline constexpr int GET_X_LPARAM(LPARAM lParam) {
    return static_cast<SHORT>(static_cast<WORD>(lParam & 0xFFFF));
}
inline constexpr int GET_Y_LPARAM(LPARAM lParam) {
    return static_cast<SHORT>(static_cast<WORD>((lParam >> 16) & 0xFFFF));
}

// The state of a key by the key messages the thread has taken: below 0
// while it is down, bit 0 toggled by each press (caps lock on).
SHORT GetKeyState(int virtualKey) noexcept;
// 500 milliseconds.
UINT GetDoubleClickTime() noexcept;

// Gives the mouse to a window of the calling thread: every mouse message goes
// to it, in its client coordinates, wherever the pointer is. Answers the
// window that had it (it gets WM_CAPTURECHANGED).
HWND SetCapture(HWND hwnd) noexcept;
BOOL ReleaseCapture() noexcept;
HWND GetCapture() noexcept;

// Confines the pointer to a screen rectangle (right and bottom outside), null
// for none: the positions this layer reports (mouse messages, GetCursorPos)
// are held inside it, and where the platform lets a program move the pointer
// it is moved back inside.
BOOL ClipCursor(const RECT* rect) noexcept;
BOOL GetClipCursor(RECT* rect) noexcept;
// The pointer's screen position, as the last input left it or SetCursorPos
// put it.
BOOL GetCursorPos(POINT* point) noexcept;
// Puts the pointer at a screen point (held in the ClipCursor rectangle); the
// window under it gets WM_SETCURSOR and WM_MOUSEMOVE.
BOOL SetCursorPos(int x, int y) noexcept;

}  // namespace win

#endif
