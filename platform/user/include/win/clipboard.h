// The clipboard, over the desktop's clipboard (QClipboard).
//
// One window (or the thread, with a null window) at a time has the
// clipboard open. EmptyClipboard makes the process the clipboard's owner;
// what SetClipboardData puts there is offered to other programs once the
// clipboard is closed:
// - CF_TEXT: a block of ANSI text ending at its first zero byte (or the
//   block's end), as text/plain;
// - CF_DIB: a block holding a packed DIB (<win/dib.h>), as image/png and
//   image/bmp (a BMP file: a 14-byte file header and the block's bytes);
// - a registered format: the block's bytes exactly, under the MIME type
//   "application/x-quorvane-" followed by the format's name;
// - CF_METAFILEPICT and CF_ENHMETAFILE: as the format's converter
//   (<win/clipconvert.h>) offers them; without a converter they cannot be
//   set.
// A handle given to SetClipboardData belongs to the clipboard until the next
// EmptyClipboard (or until another program's data replaces ours): the
// clipboard frees it then, and GlobalFree of it is refused meanwhile.
//
// Data of other programs is read when GetClipboardData asks for it: text as
// CF_TEXT (in the ANSI code page where it fits, else UTF-8), image/bmp,
// image/png or an image as CF_DIB (a BMP's DIB as it is, after the checks
// of GetDibLayout; other images as 24-bit DIBs), registered formats by
// their MIME type (letter case ignored). Such a block belongs to the
// clipboard and is freed when the clipboard is closed.
//
// Without a Qt application on the calling thread the clipboard is the
// process's own: the same calls, nothing offered to or read from others.
#ifndef WIN_CLIPBOARD_H
#define WIN_CLIPBOARD_H

#include <win/types.h>

namespace win {

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_METAFILEPICT = 3;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_ENHMETAFILE = 14;

inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Opens the clipboard for a window (or, null, for the calling thread).
// TRUE also when the same window (thread) has it open already; FALSE while
// another has it open (ERROR_ACCESS_DENIED), for a handle that is not a
// window (ERROR_INVALID_WINDOW_HANDLE).
BOOL OpenClipboard(HWND owner) noexcept;
// Closes it, offering what was set to other programs. FALSE when the
// calling thread has not opened it (ERROR_CLIPBOARD_NOT_OPEN).
BOOL CloseClipboard() noexcept;
// Frees what the clipboard holds and makes the process its owner, with
// nothing on it. FALSE when not open (ERROR_CLIPBOARD_NOT_OPEN).
BOOL EmptyClipboard() noexcept;
// Puts data of a format on the open clipboard, replacing (and freeing) data
// of that format set before; answers the handle. Null when not open
// (ERROR_CLIPBOARD_NOT_OPEN), for a format that cannot be set or a handle
// that is not of the format's kind (a global memory block, or what the
// converter accepts) (ERROR_INVALID_PARAMETER), when memory runs out.
HANDLE SetClipboardData(UINT format, HANDLE data) noexcept;
// The data of a format on the open clipboard; null when there is none, when
// another program's data does not pass the checks, or when not open
// (ERROR_CLIPBOARD_NOT_OPEN). The handle belongs to the clipboard.
HANDLE GetClipboardData(UINT format) noexcept;
// TRUE when the clipboard holds data of the format (open or not).
BOOL IsClipboardFormatAvailable(UINT format) noexcept;
// The number of a format of that name (letter case ignored), 0xC000 and up,
// the same for every call with the name in this process; 0 for a null or
// empty name (ERROR_INVALID_PARAMETER).
UINT RegisterClipboardFormatA(LPCSTR name) noexcept;

inline constexpr auto& RegisterClipboardFormat = RegisterClipboardFormatA;

}  // namespace win

#endif
