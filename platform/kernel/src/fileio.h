// Opening files with share modes, whole reads and writes, and the errors and
// attributes of paths, for the kernel's file calls.
#ifndef WIN_SRC_FILEIO_H
#define WIN_SRC_FILEIO_H

#include <sys/stat.h>
#include <win/types.h>

#include <cstddef>
#include <string>

namespace win::detail {

// Opens path (native form) with the open(2) flags and takes the advisory lock
// of the share mode (SH_DENYRW ... of <win/files.h>): none for SH_DENYNO,
// shared for SH_DENYWR on a descriptor that only reads, exclusive otherwise;
// a lock held elsewhere fails with EWOULDBLOCK. O_TRUNC is applied only once
// the lock is held, so a refused open changes nothing. With regularOnly,
// anything but a regular file is refused without blocking on it (EISDIR for
// a folder, EACCES otherwise). Answers the descriptor (close-on-exec), or -1
// with errno set.
int openShared(const std::string& path, int flags, int share, bool regularOnly,
               unsigned mode = 0666) noexcept;

// Reads until count bytes have come or the file ends; *done counts them.
// False on an error (errno set).
bool readFully(int fd, void* buffer, size_t count, size_t* done) noexcept;
// Writes all count bytes; false on an error (errno set; ENOSPC for a short
// write).
bool writeFully(int fd, const void* buffer, size_t count) noexcept;
// Appends everything from the position to the end of the file; false on an
// error (errno set).
bool readWhole(int fd, std::string* text);

// Sets the last error for a call on path that failed with err: a missing
// file in a missing folder is ERROR_PATH_NOT_FOUND, everything else as
// SetLastErrorFromErrno. Answers the error.
DWORD setLastErrorForPath(int err, const std::string& path) noexcept;

// The path made absolute against the current folder (not resolved further).
std::string absolutePath(const std::string& path);

// The FILE_ATTRIBUTE_ bits of a file with that status: READONLY when the
// user may not write it (or nobody may), DIRECTORY for a folder, NORMAL when
// neither.
DWORD fileAttributes(const std::string& path, const struct stat& st) noexcept;

}  // namespace win::detail

#endif
