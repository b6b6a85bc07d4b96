// Pointer tests: whether memory at an address can be read, written or run,
// found without touching it in a way that could fault. The answer holds at
// the moment of the call only (another thread may change the mapping).
#ifndef WIN_POINTERS_H
#define WIN_POINTERS_H

#include <win/types.h>

namespace win {

// TRUE when some byte of [p, p + size) cannot be read; FALSE for size 0.
BOOL IsBadReadPtr(const void* p, UINT_PTR size) noexcept;
// TRUE when some byte of [p, p + size) cannot be written; FALSE for size 0.
// Each page is probed by writing back the byte it holds.
BOOL IsBadWritePtr(void* p, UINT_PTR size) noexcept;
// TRUE when the bytes from p up to its terminating zero, or up to max bytes
// when there is no zero among them, cannot all be read; FALSE for max 0.
BOOL IsBadStringPtrA(LPCSTR p, UINT_PTR max) noexcept;
// TRUE when p does not lie in memory mapped for running code.
BOOL IsBadCodePtr(FARPROC p) noexcept;

}  // namespace win

#endif
