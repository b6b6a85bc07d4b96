// Files: stdio streams with sharing and commit modes, moves and deletes,
// temporary files in a private per-user folder, attributes and disks.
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

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// The attributes of a file or folder (symbolic links followed):
// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_READONLY for a file
// the user may not write (or that has no write permission for anyone);
// FILE_ATTRIBUTE_NORMAL for any other file. INVALID_FILE_ATTRIBUTES for a
// missing name (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND when its folder is
// missing too) or another failure (its error).
DWORD GetFileAttributesA(LPCSTR path) noexcept;

// The drive model: "C:" is the root folder and the only drive.
inline constexpr UINT DRIVE_UNKNOWN = 0;
inline constexpr UINT DRIVE_NO_ROOT_DIR = 1;
inline constexpr UINT DRIVE_REMOVABLE = 2;
inline constexpr UINT DRIVE_FIXED = 3;
inline constexpr UINT DRIVE_REMOTE = 4;
inline constexpr UINT DRIVE_CDROM = 5;
inline constexpr UINT DRIVE_RAMDISK = 6;

// DRIVE_FIXED for the root of the drive ("C:", "C:\", "/", or null for the
// current drive); DRIVE_NO_ROOT_DIR for anything else ("D:\", a folder that
// is not the root).
UINT GetDriveTypeA(LPCSTR rootPath) noexcept;

// The free space the user may take on the file system that holds the path
// (a drive root or any existing file or folder; null means the current
// folder), and its size, as counts whose product is at most 2^31 - 1 bytes:
// clusters of one sector of one byte, free clusters the free bytes (or
// 2^31 - 1 when there are more), total clusters the size held to the same
// limit. Any pointer may be null. FALSE with the last error when the path
// cannot be asked.
BOOL GetDiskFreeSpaceA(LPCSTR rootPath, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD freeClusters, LPDWORD totalClusters) noexcept;

}  // namespace win

#endif
