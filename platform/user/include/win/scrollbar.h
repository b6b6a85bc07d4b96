// Window scroll bars (WS_HSCROLL, WS_VSCROLL): the bars at the right and
// bottom edges of a window. A bar shows while its range is not empty
// (maximum above minimum and a page no larger than the range) or when it was
// set with SIF_DISABLENOSCROLL, and its WS_ style bit follows; the client
// area is the window less its bars. The user's actions arrive as WM_HSCROLL
// and WM_VSCROLL (low word of wParam the SB_ code, high word the position for
// SB_THUMBTRACK and SB_THUMBPOSITION); the bar's position changes only by
// the calls below.
#ifndef WIN_SCROLLBAR_H
#define WIN_SCROLLBAR_H

#include <win/types.h>

namespace win {

inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;

inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;

inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINELEFT = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_LINERIGHT = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGELEFT = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
inline constexpr WORD SB_PAGERIGHT = 3;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_THUMBTRACK = 5;
inline constexpr WORD SB_TOP = 6;
inline constexpr WORD SB_LEFT = 6;
inline constexpr WORD SB_BOTTOM = 7;
inline constexpr WORD SB_RIGHT = 7;
inline constexpr WORD SB_ENDSCROLL = 8;

inline constexpr UINT SIF_RANGE = 0x0001;
inline constexpr UINT SIF_PAGE = 0x0002;
inline constexpr UINT SIF_POS = 0x0004;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
inline constexpr UINT SIF_TRACKPOS = 0x0010;
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// EnableScrollBar states: which arrows are disabled.
inline constexpr UINT ESB_ENABLE_BOTH = 0;
inline constexpr UINT ESB_DISABLE_LTUP = 1;
inline constexpr UINT ESB_DISABLE_LEFT = 1;
inline constexpr UINT ESB_DISABLE_UP = 1;
inline constexpr UINT ESB_DISABLE_RTDN = 2;
inline constexpr UINT ESB_DISABLE_RIGHT = 2;
inline constexpr UINT ESB_DISABLE_DOWN = 2;
inline constexpr UINT ESB_DISABLE_BOTH = 3;

struct SCROLLINFO {
    UINT cbSize;  // sizeof(SCROLLINFO), 28
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

// Sets what the mask names of a bar (SB_HORZ or SB_VERT): the position is
// held within min..max - max(page - 1, 0). Answers the position. 0 for a bad
// window, bar or record.
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) noexcept;
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) noexcept;
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) noexcept;
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) noexcept;
// Answers the position before.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) noexcept;
int GetScrollPos(HWND hwnd, int bar) noexcept;
// Disables the arrows the ESB_ state names (SB_BOTH: both bars): a disabled
// arrow is drawn grey and takes no clicks. FALSE when nothing changed.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows) noexcept;

}  // namespace win

#endif
