// Windows: classes with their window procedures, creation and destruction,
// the owning thread, procedure chains, window longs, properties, showing.
//
// A window is named by a 32-bit handle of the platform's handle table; a
// destroyed or forged handle is not a window, and no call uses one. Every
// window belongs to the thread that created it: its procedure runs on that
// thread only, and only that thread may destroy it. Windows come in three
// kinds:
// - message-only (parent HWND_MESSAGE, or a child of one): no surface; made
//   on any thread, also in a process without a Qt application object;
// - top-level (no parent, or an owner window): a Qt window;
// - child (WS_CHILD and a parent): a Qt widget inside its parent's.
// Top-level and child windows need the Qt application object (QApplication)
// and are made on its thread only. The client area is the whole window: its
// size is what CreateWindowExA was given (the frame of a top-level window
// belongs to the desktop's window manager).
#ifndef WIN_WINDOW_H
#define WIN_WINDOW_H

#include <win/message.h>
#include <win/types.h>

namespace win {

using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Class styles (kept with the class; none changes what this layer does yet).
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_CLASSDC = 0x0040;
inline constexpr UINT CS_PARENTDC = 0x0080;
inline constexpr UINT CS_NOCLOSE = 0x0200;
inline constexpr UINT CS_SAVEBITS = 0x0800;
inline constexpr UINT CS_GLOBALCLASS = 0x4000;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
struct WNDCLASSEXA {
    UINT cbSize;  // sizeof(WNDCLASSEXA)
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// What WM_NCCREATE and WM_CREATE carry in lParam (valid during the call).
struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_CAPTION = WS_BORDER | WS_DLGFRAME;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// For child windows (dialog controls) the same bits: the first control of
// a group, and a control that Tab stops at.
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;

// A position or size that the platform chooses.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
// The parent of a message-only window.
inline constexpr HWND HWND_MESSAGE{0xFFFFFFFDu};

// Indices of GetWindowLong / GetWindowLongPtr; 0 and up address the extra
// bytes the class asked for (cbWndExtra).
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_HWNDPARENT = -8;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_ID = GWLP_ID;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int GWL_USERDATA = GWLP_USERDATA;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

// Last-error codes of the window calls.
inline constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;
inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_WINDOW_OF_OTHER_THREAD = 1408;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_INVALID_INDEX = 1413;
inline constexpr DWORD ERROR_INVALID_THREAD_ID = 1444;

// A class or property name given by its atom rather than a text.
inline LPCSTR MAKEINTATOM(ATOM atom) {
    return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom));
}
inline bool IS_INTRESOURCE(LPCSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

// Registers a window class for the whole process; names are compared without
// regard to letter case. Answers the class atom (0xC000 and up), or 0 when
// the record, its procedure or its name is missing (ERROR_INVALID_PARAMETER),
// when a class of that name exists (ERROR_CLASS_ALREADY_EXISTS) or when the
// extra-byte counts are negative or above 4096 (ERROR_INVALID_PARAMETER).
ATOM RegisterClassA(const WNDCLASSA* wc) noexcept;
// The same; cbSize must be sizeof(WNDCLASSEXA).
ATOM RegisterClassExA(const WNDCLASSEXA* wc) noexcept;
// Removes a class (by name or atom); FALSE when there is none
// (ERROR_CLASS_DOES_NOT_EXIST) or while windows of it exist
// (ERROR_CLASS_HAS_WINDOWS). The module handle is not compared.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) noexcept;

// Makes a window of a registered class (name or atom) on the calling thread:
// sends WM_NCCREATE and WM_CREATE with a CREATESTRUCTA, then shows the window
// when WS_VISIBLE is given. Answers its handle, or null: no such class
// (ERROR_CANNOT_FIND_WND_CLASS); WS_CHILD without a parent
// (ERROR_TLW_WITH_WSCHILD); a parent or owner that is not a window
// (ERROR_INVALID_WINDOW_HANDLE) or is another thread's
// (ERROR_WINDOW_OF_OTHER_THREAD); a window with a surface off the Qt
// application's thread or without a QApplication (ERROR_INVALID_THREAD_ID);
// no memory or handles (ERROR_NOT_ENOUGH_MEMORY); WM_NCCREATE answering
// FALSE or WM_CREATE answering -1 (the window is then destroyed again).
// For a child window hMenu is its id; for a top-level window a parent given
// without WS_CHILD is its owner.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) noexcept;
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param) noexcept {
    return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu,
                           instance, param);
}

// Destroys a window of the calling thread, its owned windows and its
// children: hides it, sends WM_DESTROY (the window before its children) and
// WM_NCDESTROY (the children before the window), kills its timers and drops
// the messages still queued for it; the handle is stale afterwards. FALSE for
// a handle that names no window (ERROR_INVALID_WINDOW_HANDLE) or another
// thread's window (ERROR_ACCESS_DENIED).
BOOL DestroyWindow(HWND hwnd) noexcept;
// TRUE exactly when the handle names a window that exists (any thread's).
BOOL IsWindow(HWND hwnd) noexcept;

// The id of the thread that created the window (0 when it is not a window)
// and, when processId is given, the process id.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) noexcept;
// The calling thread's id: 1 and up, never reused within the process.
DWORD GetCurrentThreadId() noexcept;

// The parent of a child window, the owner of an owned WS_POPUP window, else
// null (also for message-only windows).
HWND GetParent(HWND hwnd) noexcept;
// Shows, hides, minimises or maximises a window of the calling thread; sends
// WM_SHOWWINDOW when its visibility changes; a window that becomes visible
// is wholly invalid. Answers whether it was visible before. Message-only
// windows are never shown.
BOOL ShowWindow(HWND hwnd, int command) noexcept;
// TRUE when the window and all its parents have WS_VISIBLE.
BOOL IsWindowVisible(HWND hwnd) noexcept;
// The client area: {0, 0, width, height}. FALSE for a bad handle or a null
// rectangle.
BOOL GetClientRect(HWND hwnd, RECT* rect) noexcept;

// The window procedure's default handling: WM_NCCREATE keeps the window
// name and answers TRUE; WM_CLOSE destroys the window; WM_SYSCOMMAND with
// SC_CLOSE sends WM_CLOSE, SC_MOVE moves the window (<win/input.h>),
// SC_MINIMIZE, SC_MAXIMIZE and SC_RESTORE show it so; WM_PAINT runs
// BeginPaint and EndPaint (erasing when asked); WM_ERASEBKGND fills the
// DC's clip box with the class background brush (a COLOR_ index + 1 names
// that system colour's brush) and answers 1, or 0 without a brush;
// WM_NCHITTEST answers HTCLIENT over the client area (HTVSCROLL, HTHSCROLL
// over the scroll bars, HTNOWHERE outside); WM_SETCURSOR lets a child's
// parent decide first, then sets the class cursor over the client area
// (TRUE) or the arrow elsewhere; WM_NCLBUTTONDOWN on HTCAPTION sends
// WM_SYSCOMMAND SC_MOVE; WM_ACTIVATE gives an activated window the focus
// unless it holds it; WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH set and
// read the window text; anything else answers 0.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Calls a procedure of a chain (what SetWindowLongPtrA(GWLP_WNDPROC) gave
// back); 0 for a null procedure.
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam,
                        LPARAM lParam) noexcept;

// Window longs: GWLP_WNDPROC (pointer form only), GWLP_HINSTANCE,
// GWLP_HWNDPARENT (read only), GWLP_ID, GWL_STYLE, GWL_EXSTYLE,
// GWLP_USERDATA, or the extra bytes at index 0 and up (4 bytes for the
// 32-bit form, 8 for the pointer form, within cbWndExtra). A setter answers
// the value before. Failures answer 0 with ERROR_INVALID_WINDOW_HANDLE or
// ERROR_INVALID_INDEX (ERROR_INVALID_PARAMETER for a null procedure);
// success leaves the last error as it was, so clear it first to tell a
// stored 0 from a failure. Setting the style only stores the bits.
LONG GetWindowLongA(HWND hwnd, int index) noexcept;
LONG SetWindowLongA(HWND hwnd, int index, LONG value) noexcept;
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) noexcept;
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) noexcept;

// Window properties: handle values under names (texts without regard to
// letter case, or atoms), removed with the window. SetPropA replaces a
// value; FALSE for a bad window, a null name or no memory. GetPropA answers
// null when there is none; RemovePropA takes the entry out and answers it.
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) noexcept;
HANDLE GetPropA(HWND hwnd, LPCSTR name) noexcept;
HANDLE RemovePropA(HWND hwnd, LPCSTR name) noexcept;

using WNDCLASS = WNDCLASSA;
using WNDCLASSEX = WNDCLASSEXA;
using CREATESTRUCT = CREATESTRUCTA;
inline constexpr auto& RegisterClass = RegisterClassA;
inline constexpr auto& RegisterClassEx = RegisterClassExA;
inline constexpr auto& UnregisterClass = UnregisterClassA;
inline constexpr auto& CreateWindowEx = CreateWindowExA;
inline constexpr auto& CreateWindow = CreateWindowA;
inline constexpr auto& DefWindowProc = DefWindowProcA;
inline constexpr auto& CallWindowProc = CallWindowProcA;
inline constexpr auto& GetWindowLong = GetWindowLongA;
inline constexpr auto& SetWindowLong = SetWindowLongA;
inline constexpr auto& GetWindowLongPtr = GetWindowLongPtrA;
inline constexpr auto& SetWindowLongPtr = SetWindowLongPtrA;
inline constexpr auto& SetProp = SetPropA;
inline constexpr auto& GetProp = GetPropA;
inline constexpr auto& RemoveProp = RemovePropA;

}  // namespace win

#endif
