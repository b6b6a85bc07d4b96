// Global memory handles and the out-of-memory handler of operator new.
#ifndef WIN_MEMORY_H
#define WIN_MEMORY_H

#include <win/types.h>

#include <cstddef>

namespace win {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of bytes named by a handle (fixed and moveable blocks alike: a
// handle is never the block's address). GMEM_ZEROINIT fills it with zeros;
// other flag bits are accepted and have no effect. Null when memory or
// handles run out (last error ERROR_NOT_ENOUGH_MEMORY).
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) noexcept;
// Raises the block's lock count and answers its address (never null for a
// live block, also of 0 bytes); null and ERROR_INVALID_HANDLE for a handle
// that names no block.
LPVOID GlobalLock(HGLOBAL mem) noexcept;
// Lowers the lock count: TRUE while it stays above 0; FALSE when it reaches 0
// (last error NO_ERROR), when the block was not locked (ERROR_NOT_LOCKED) or
// for a bad handle (ERROR_INVALID_HANDLE).
BOOL GlobalUnlock(HGLOBAL mem) noexcept;
// Releases the block, locked or not, and answers null; answers the handle
// itself when it names no block (ERROR_INVALID_HANDLE) or the block is held
// (ERROR_ACCESS_DENIED, below). The handle is stale afterwards.
HGLOBAL GlobalFree(HGLOBAL mem) noexcept;
// Marks a block as held by its new owner (the clipboard, from
// SetClipboardData until it lets the block go) or no longer: GlobalFree
// refuses a held block. FALSE for a bad handle (ERROR_INVALID_HANDLE).
BOOL SetGlobalBlockHeld(HGLOBAL mem, BOOL held) noexcept;
// The size the block was allocated or last reallocated with; 0 for a bad
// handle.
SIZE_T GlobalSize(HGLOBAL mem) noexcept;
// Gives the block a new size and answers its handle, which stays the same;
// the bytes up to the smaller size are kept, and with GMEM_ZEROINIT the
// growth is zero. A locked block keeps its address unless flags hold
// GMEM_MOVEABLE, so it cannot grow then past the room it has; an unlocked
// block may move. The lock count is kept. Null when memory runs out (the block stays as
// it was, ERROR_NOT_ENOUGH_MEMORY) or for a bad handle (ERROR_INVALID_HANDLE).
HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) noexcept;
// The handle of the live block whose address (as GlobalLock answers it) is
// given; null with ERROR_INVALID_HANDLE for any other address, also one
// inside a block or that of a freed block.
HGLOBAL GlobalHandle(LPCVOID address) noexcept;

// The out-of-memory handler: called when operator new finds no memory, with
// the requested size when known (else 0). Answering non-zero retries the
// allocation, 0 makes it fail with std::bad_alloc; the handler may also throw
// an exception of its own, which then leaves operator new. Installing one
// replaces the process's std::new_handler; null removes it. Answers the
// handler installed before (null when none was installed through here).
using _PNH = int (*)(size_t);
_PNH _set_new_handler(_PNH handler) noexcept;

}  // namespace win

#endif
