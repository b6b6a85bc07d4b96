// Files dropped on a window from the desktop (drag and drop of local file
// URLs).
#ifndef WIN_DROP_H
#define WIN_DROP_H

#include <win/message.h>
#include <win/types.h>

namespace win {

struct DropTag : AnyHandleTag {};
using HDROP = Handle<DropTag>;

inline constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;

// Lets a window of the calling thread take dropped files (or no longer):
// a drop of local files on it, or on a child of it that takes none itself,
// posts WM_DROPFILES to it with an HDROP in wParam. Non-local URLs are left
// out; a drop of none is refused.
void DragAcceptFiles(HWND hwnd, BOOL accept) noexcept;
// With index 0xFFFFFFFF the number of files dropped. Otherwise the name of
// file `index` (its bytes as the file system has them): with a null buffer
// its length; else copied cut to size - 1 characters and terminated, and the
// characters copied answered. 0 for a bad handle or index (or size 0).
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) noexcept;
// Releases the handle; it is stale afterwards.
void DragFinish(HDROP drop) noexcept;

inline constexpr auto& DragQueryFile = DragQueryFileA;

}  // namespace win

#endif
