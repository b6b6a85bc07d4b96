// Class longs and subclass chains.
#ifndef WIN_SUBCLASS_H
#define WIN_SUBCLASS_H

#include <win/types.h>

namespace win {

using DWORD_PTR = uintptr_t;
using ULONG_PTR = uintptr_t;

// Class longs (GetClassLongPtrA, SetClassLongPtrA).
inline constexpr int GCLP_MENUNAME = -8;
inline constexpr int GCLP_HBRBACKGROUND = -10;
inline constexpr int GCLP_HCURSOR = -12;
inline constexpr int GCLP_HICON = -14;
inline constexpr int GCLP_HMODULE = -16;
inline constexpr int GCL_CBWNDEXTRA = -18;
inline constexpr int GCL_CBCLSEXTRA = -20;
inline constexpr int GCLP_WNDPROC = -24;
inline constexpr int GCL_STYLE = -26;
inline constexpr int GCL_HCURSOR = GCLP_HCURSOR;
inline constexpr int GCL_HBRBACKGROUND = GCLP_HBRBACKGROUND;

// A long of the window's class: GCLP_HBRBACKGROUND, GCLP_HCURSOR, GCLP_HICON,
// GCLP_HMODULE, GCLP_WNDPROC, GCL_STYLE, GCL_CBWNDEXTRA, GCL_CBCLSEXTRA (read
// only) or GCLP_MENUNAME (read only, the name's address). The setter answers
// the value before. 0 with ERROR_INVALID_WINDOW_HANDLE or ERROR_INVALID_INDEX
// on failure. A changed cursor or brush is what the class's windows use from
// then on (WM_SETCURSOR, WM_ERASEBKGND).
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) noexcept;
ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) noexcept;
DWORD GetClassLongA(HWND hwnd, int index) noexcept;
DWORD SetClassLongA(HWND hwnd, int index, LONG value) noexcept;

// A procedure of a window's subclass chain: it gets every message of the
// window first, with the id and reference data it was installed with, and
// passes on what it does not take through DefSubclassProc.
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR id, DWORD_PTR refData);

// Installs (proc, id) at the head of the window's chain, or changes the
// reference data of one installed. The chain sits on the window procedure
// the window has now. FALSE for a bad window, another thread's window or a
// null procedure.
BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR refData) noexcept;
// Takes (proc, id) out of the chain, wherever it is: the rest of the chain
// stays in order, and a call running in it goes on with the next one. When
// the chain becomes empty the window procedure is put back (unless it was
// changed meanwhile). FALSE when it is not installed.
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id) noexcept;
// The reference data of an installed (proc, id); FALSE when not installed.
BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* refData) noexcept;
// Passes a message to the next procedure of the chain (the window
// procedure under the chain after the last one). Call it only from a
// subclass procedure; elsewhere it calls the window procedure.
LRESULT DefSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

}  // namespace win

#endif
