// The message queue: one per thread, made at the thread's first window,
// timer or queue call and ended with the thread (its windows are then
// destroyed without messages). Posted messages wait in the queue in the
// order they were posted; WM_PAINT, WM_QUIT of PostQuitMessage and WM_TIMER
// are made when no posted message matches, in that order. Messages sent from
// another thread are delivered while the receiving thread is inside
// GetMessageA, PeekMessageA or a SendMessageA of its own. On the Qt
// application's thread the calls also run Qt's event loop: GetMessageA
// waits in it, PeekMessageA lets it process what is pending.
#ifndef WIN_MESSAGE_H
#define WIN_MESSAGE_H

#include <win/types.h>

// The record is also declared for C (as in <win/types.h>); the calls are C++.
#ifdef __cplusplus
namespace win {
#endif

typedef struct MSG {
    HWND hwnd;  // null for a message of the thread
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;  // the timer clock's milliseconds when it was posted or made
    POINT pt;
} MSG;

#ifdef __cplusplus

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_DEADCHAR = 0x0103;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSELAST = 0x0209;
inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_SYSCOMMAND commands.
inline constexpr WPARAM SC_CLOSE = 0xF060;

// Virtual keys that TranslateMessage turns into characters ('0'-'9' and
// 'A'-'Z' are their own codes).
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;

// PeekMessageA options.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;  // accepted; nothing to yield to

// The window filter that takes only the thread's own messages (hwnd null).
inline constexpr HWND HWND_THREAD_ONLY{0xFFFFFFFFu};

// Filters of GetMessageA and PeekMessageA: a null window takes messages of
// every window of the thread and of the thread itself; a window takes only
// its own; HWND_THREAD_ONLY only the thread's. First and last message both
// 0 take every message, otherwise the messages from first to last. WM_QUIT
// of PostQuitMessage passes every filter. Messages sent from other threads
// are delivered whatever the filter.

// Waits for the next message that passes the filter and takes it out of the
// queue. Answers 0 for WM_QUIT, -1 for a null record
// (ERROR_INVALID_PARAMETER) or a filter window that is not a window of the
// calling thread (ERROR_INVALID_WINDOW_HANDLE), else non-zero.
BOOL GetMessageA(MSG* msg, HWND hwnd, UINT first, UINT last) noexcept;
// Looks for a message that passes the filter without waiting; PM_REMOVE
// takes it out. TRUE when one was found (also WM_QUIT).
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT first, UINT last, UINT options) noexcept;
// For WM_KEYDOWN and WM_SYSKEYDOWN of a key with a character, puts WM_CHAR
// (WM_SYSCHAR) with that character at the head of the queue, by the shift,
// caps-lock and control state of the key messages taken so far. TRUE for
// every key message (WM_KEYDOWN to WM_SYSKEYUP), FALSE for other messages.
BOOL TranslateMessage(const MSG* msg) noexcept;
// Calls the procedure of the message's window and answers its result; a
// WM_TIMER whose lParam names the procedure of one of the thread's timers
// calls that procedure instead. 0 without a call for a window that no longer
// exists (ERROR_INVALID_WINDOW_HANDLE), another thread's window
// (ERROR_WINDOW_OF_OTHER_THREAD), a thread message, or a WM_TIMER whose
// lParam names no timer procedure of the thread.
LRESULT DispatchMessageA(const MSG* msg) noexcept;

// What PostMessageA sets when the queue holds its most messages (10000).
inline constexpr DWORD ERROR_NOT_ENOUGH_QUOTA = 1816;

// Puts a message at the end of the queue of the window's thread (of the
// calling thread for a null window). FALSE for a handle that is not a window
// (ERROR_INVALID_WINDOW_HANDLE), for messages that carry pointers into the
// caller's memory (WM_CREATE, WM_NCCREATE, WM_SETTEXT, WM_GETTEXT:
// ERROR_MESSAGE_SYNC_ONLY), when 10000 posted messages wait in that queue
// (ERROR_NOT_ENOUGH_QUOTA) and when memory runs out.
BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Calls the window's procedure and answers its result: directly on the
// window's own thread; from another thread the message is delivered by the
// window's thread and the caller waits, delivering messages sent to itself
// meanwhile. 0 for a handle that is not a window
// (ERROR_INVALID_WINDOW_HANDLE) or when the window's thread ends first.
LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
// Makes the calling thread's queue answer WM_QUIT (wParam exitCode) once no
// posted message waits.
void PostQuitMessage(int exitCode) noexcept;

inline constexpr auto& GetMessage = GetMessageA;
inline constexpr auto& PeekMessage = PeekMessageA;
inline constexpr auto& DispatchMessage = DispatchMessageA;
inline constexpr auto& PostMessage = PostMessageA;
inline constexpr auto& SendMessage = SendMessageA;

}  // namespace win
#endif

#endif
