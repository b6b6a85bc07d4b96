// Handle files: OpenFile and the _l calls on HFILE values.
//
// An HFILE names an entry of the kernel's table of open files (a positive
// 32-bit value, never a descriptor); a closed, stale or forged value is
// refused with HFILE_ERROR and ERROR_INVALID_HANDLE. Share modes are the
// advisory locks that fsopen takes (<win/files.h>), so handle files, fsopen
// streams and the framework's files keep each other out alike.
#ifndef WIN_HANDLEFILE_H
#define WIN_HANDLEFILE_H

#include <win/types.h>

namespace win {

using HFILE = INT;
inline constexpr HFILE HFILE_ERROR = -1;

inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_READWRITE = 0x0002;
inline constexpr UINT OF_SHARE_COMPAT = 0x0000;
inline constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr UINT OF_SHARE_DENY_READ = 0x0030;
inline constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
inline constexpr UINT OF_DELETE = 0x0200;
inline constexpr UINT OF_CREATE = 0x1000;
inline constexpr UINT OF_EXIST = 0x4000;

inline constexpr UINT OFS_MAXPATHNAME = 128;

// What OpenFile reports about the file it opened.
struct OFSTRUCT {
    BYTE cBytes;      // sizeof(OFSTRUCT)
    BYTE fFixedDisk;  // 1: the file is on the fixed drive
    WORD nErrCode;    // the error of a failed call, else 0
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];  // the file's full path, cut to fit
};
static_assert(sizeof(OFSTRUCT) == 136);

// Opens, creates, tests or deletes a file. style: the access (OF_READ,
// OF_WRITE, OF_READWRITE), a share mode, and OF_CREATE (create, or empty an
// existing file once its lock is held, opening it for writing too), OF_EXIST
// (open and close again: answers 1) or OF_DELETE (delete: answers 1); other
// bits have no effect. Only regular files open: a folder gives
// ERROR_ACCESS_DENIED. Answers the new HFILE, or HFILE_ERROR with the error
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_SHARING_VIOLATION for a lock held elsewhere, ...) set as the last
// error and in nErrCode. of is filled in either way and must not be null.
// Share modes as locks: OF_SHARE_DENY_WRITE on an open that only reads takes
// a shared lock, so such readers share the file; OF_SHARE_EXCLUSIVE,
// OF_SHARE_DENY_READ, and OF_SHARE_DENY_WRITE on an open that writes take an
// exclusive one; OF_SHARE_COMPAT and OF_SHARE_DENY_NONE take none, so
// nothing keeps them out.
HFILE OpenFile(LPCSTR fileName, OFSTRUCT* of, UINT style) noexcept;
// Creates a file, or empties an existing one, and opens it for reading and
// writing without a share mode. attribute 1 makes a new file read-only
// (the handle still writes); other bits have no effect.
HFILE _lcreat(LPCSTR pathName, int attribute) noexcept;
// Reads up to count bytes at the file position and answers how many came (0
// at the end), or HFILE_ERROR (as UINT) on failure.
UINT _lread(HFILE file, LPVOID buffer, UINT count) noexcept;
// Writes count bytes at the file position (extending the file, with a zero
// gap when the position lies past its end) and answers count, or
// HFILE_ERROR (as UINT) when they could not all be written (ERROR_DISK_FULL
// for a full disk).
UINT _lwrite(HFILE file, LPCSTR buffer, UINT count) noexcept;
// Moves the file position by offset from the start (origin 0), the current
// position (1) or the end (2) and answers the new position; HFILE_ERROR for a
// position before the start (ERROR_NEGATIVE_SEEK) or past 2^31 - 1
// (ERROR_INVALID_PARAMETER), where the position stays.
LONG _llseek(HFILE file, LONG offset, int origin) noexcept;
// Closes the file: 0, or HFILE_ERROR for a bad handle.
HFILE _lclose(HFILE file) noexcept;

}  // namespace win

#endif
