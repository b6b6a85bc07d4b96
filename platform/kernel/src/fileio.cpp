// Opening files with share modes, whole reads and writes, and the errors and
// attributes of paths.
#include "fileio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>

#include <cerrno>
#include <cstdlib>

#include "paths.h"

namespace win::detail {

namespace {

// Opens files under flock share locks, moves whole buffers despite short reads and writes, and
// derives errors and attributes from paths. The descriptor functions report failure through errno,
// so failWith restores the first error after close, which may change it.
int failWith(int fd, int err) {
    close(fd);
    errno = err;
    return -1;
}

}  // namespace

int openShared(const std::string& path, int flags, int share, bool regularOnly,
               unsigned mode) noexcept {
    // Truncation waits until the lock is granted; otherwise a refused open would already have
    // emptied a file in use elsewhere.
    bool truncate = (flags & O_TRUNC) != 0;
    // O_NONBLOCK keeps open from waiting on a FIFO before the type check can reject it. It is
    // cleared again below unless the caller asked for it.
    int openFlags = (flags & ~O_TRUNC) | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0);
    int fd = open(path.c_str(), openFlags, mode);
    if (fd < 0) return -1;
    if (regularOnly) {
        struct stat st {};
        if (fstat(fd, &st) != 0) return failWith(fd, errno);
        if (!S_ISREG(st.st_mode)) return failWith(fd, S_ISDIR(st.st_mode) ? EISDIR : EACCES);
        int status = fcntl(fd, F_GETFL);
        if ((flags & O_NONBLOCK) == 0 &&
            (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) {
            return failWith(fd, errno);
        }
    }
    if (share != SH_DENYNO) {
        bool readOnly = (flags & O_ACCMODE) == O_RDONLY;
        // Readers that deny writing can share the file; every other denying mode needs it alone.
        // SH_DENYNO takes no lock and so conflicts with none.
        int lock = share == SH_DENYWR && readOnly ? LOCK_SH : LOCK_EX;
        if (flock(fd, lock | LOCK_NB) != 0) return failWith(fd, errno);
    }
    if (truncate && ftruncate(fd, 0) != 0) return failWith(fd, errno);
    return fd;
}

// End of file is a success with *done below count. On false, *done still tells how much arrived
// before the error.
bool readFully(int fd, void* buffer, size_t count, size_t* done) noexcept {
    auto* out = static_cast<char*>(buffer);
    *done = 0;
    while (*done < count) {
        ssize_t n = read(fd, out + *done, count - *done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        *done += static_cast<size_t>(n);
    }
    return true;
}

bool writeFully(int fd, const void* buffer, size_t count) noexcept {
    const auto* in = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write that makes no progress would repeat forever, so it is reported as a full disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readWhole(int fd, std::string* text) {
    char chunk[8192];
    for (;;) {
        size_t n = 0;
        if (!readFully(fd, chunk, sizeof chunk, &n)) return false;
        text->append(chunk, n);
        // A short chunk means end of file: 10000 bytes arrive as 8192 and 1808. At exactly 8192, a
        // second, empty round ends the loop.
        if (n < sizeof chunk) return true;
    }
}

DWORD setLastErrorForPath(int err, const std::string& path) noexcept {
    // ENOENT does not tell a missing file from a missing folder, so the folder is looked up to
    // choose the error.
    if (err == ENOENT) {
        try {
            std::string folder = folderOf(path);
            struct stat st {};
            if (!folder.empty() && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                return ERROR_PATH_NOT_FOUND;
            }
        } catch (...) {
        }
    }
    return SetLastErrorFromErrno(err);
}

std::string absolutePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    // getcwd allocates the buffer here, hence the free below. If it fails, the path is returned
    // still relative.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return path;
    std::string full = joinPath(cwd, path);
    std::free(cwd);
    return full;
}

DWORD fileAttributes(const std::string& path, const struct stat& st) noexcept {
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    // The mode bits are tested too, because the access check alone succeeds for root even on a
    // file without write bits.
    bool writable =
        (st.st_mode & 0222) != 0 && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
    return writable ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

}  // namespace win::detail
