// Files: stdio streams with sharing and commit modes, moves and deletes, and
// temporary files in a private per-user folder.
#ifndef WIN_FILES_H
#define WIN_FILES_H

#include <win/types.h>

#include <cstdio>

namespace win {

// Sharing modes of fsopen: what other opens through fsopen may do meanwhile.
inline constexpr int SH_DENYRW = 0x10;  // nothing
inline constexpr int SH_DENYWR = 0x20;  // read
inline constexpr int SH_DENYRD = 0x30;  // nothing
inline constexpr int SH_DENYNO = 0x40;  // anything

// Opens a stdio stream (fopen with a sharing mode). The mode is "r", "w" or "a", optionally "+",
// then any of "b" and "t" (no effect), "c" (commit: every write of the stream's buffer, at fflush
// or when it fills, and the close go through to the disk with fsync) and "n" (no commit, the
// default). A deny mode other than SH_DENYNO takes an advisory lock on the file for as long as the
// stream is open (exclusive, or shared for SH_DENYWR on a stream that only reads); an open whose
// lock is held elsewhere fails with errno EWOULDBLOCK. Null on failure, with errno set.
FILE* fsopen(LPCSTR path, LPCSTR mode, int shareFlag) noexcept;

// Renames a file or folder; the target must not exist. A file moves across
// file systems by copy and delete. FALSE with the last error on failure.
BOOL MoveFileA(LPCSTR existing, LPCSTR target) noexcept;
// Deletes a file (a symbolic link itself, never what it points at).
BOOL DeleteFileA(LPCSTR path) noexcept;

// The private temporary folder of the user, with a trailing slash: the
// folder "quorvane" in $XDG_RUNTIME_DIR when that is set, is the user's own
// and nobody else may write to it, else "quorvane-<uid>" in $TMPDIR (default /tmp). It is made with
// mode 0700 and refused (answer 0, ERROR_ACCESS_DENIED) when it is a symbolic link, not a folder,
// or not the user's own; a folder of the user with a wider mode is set back to 0700. Answers the
// length without the terminator, or the size needed with it when the buffer is too small.
DWORD GetTempPathA(DWORD size, LPSTR buffer) noexcept;
// Makes a name in folder from the first three characters of prefix and
// writes it to buffer (MAX_PATH characters). With unique 0 the name carries
// this process's id and a counter, the file is created empty with O_EXCL
// (never through a symbolic link) and the counter is answered; names of one
// process are never reused, and a taken name is skipped. With another
// unique the name is prefix + four hexadecimal digits + ".TMP" and nothing
// is created. 0 on failure (ERROR_BUFFER_OVERFLOW when the name would not
// fit MAX_PATH).
UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer) noexcept;

}  // namespace win

#endif
