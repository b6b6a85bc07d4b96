// stdio streams with sharing and commit modes; file moves and deletes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "fileio.h"
#include "paths.h"

namespace win {

namespace {

// Opens stdio streams under a share mode and moves or deletes files by path. A stream's mode
// string is parsed into open(2) flags, the descriptor is opened and locked by openShared, and then
// either fdopen or, in commit mode, a set of cookie callbacks wraps it. A move is tried as a
// rename that refuses a taken name, and becomes a copy and delete when the two paths lie on
// different file systems. The stream side reports through errno, the move through the last error.
struct OpenMode {
    int flags = 0;  // open(2) flags
    bool commit = false;
    char stdioMode[3] = {};  // "r", "r+", "w", ... for fdopen
};

// The first letter picks the base and the rest may come in any order; an unknown letter refuses
// the whole string. Of several c and n letters the last one wins, so "wcn" is not in commit mode.
// "a+b" gives O_RDWR | O_CREAT | O_APPEND and the stdio mode "a+".
bool parseMode(const char* mode, OpenMode* out) {
    if (mode == nullptr) return false;
    char base = mode[0];
    if (base != 'r' && base != 'w' && base != 'a') return false;
    bool plus = false;
    for (const char* p = mode + 1; *p != '\0'; ++p) {
        switch (*p) {
            case '+':
                plus = true;
                break;
            case 'b':
            case 't':
                break;
            case 'c':
                out->commit = true;
                break;
            case 'n':
                out->commit = false;
                break;
            default:
                return false;
        }
    }
    int access = plus ? O_RDWR : (base == 'r' ? O_RDONLY : O_WRONLY);
    out->flags = access | (base == 'r' ? 0 : O_CREAT) | (base == 'a' ? O_APPEND : 0) |
                 (base == 'w' ? O_TRUNC : 0);
    out->stdioMode[0] = base;
    // The b, t, c and n letters are left out here, since fdopen and fopencookie need only the base
    // and the plus.
    out->stdioMode[1] = plus ? '+' : '\0';
    return true;
}

// Streams in commit mode: each buffer written is synced to the disk.
ssize_t commitRead(void* cookie, char* buffer, size_t size) {
    // The cookie is the descriptor number itself, not a pointer to anything, so it must never be
    // dereferenced; descriptor 0 is a null cookie.
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    ssize_t n;
    do n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t commitWrite(void* cookie, const char* buffer, size_t size) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    size_t done = 0;
    // write may take only part of the buffer, so the loop goes on from the first byte not yet
    // written.
    while (done < size) {
        ssize_t n = write(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
        done += static_cast<size_t>(n);
    }
    // Files that cannot be synced (pipes, some devices) have nothing to commit.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return -1;
    return static_cast<ssize_t>(done);
}

int commitSeek(void* cookie, off64_t* offset, int whence) {
    int fd = static_cast<int>(reinterpret_cast<intptr_t>(cookie));
    // stdio reads the new position back through offset, so it is stored only when the seek worked.
    off64_t at = lseek64(fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
}

int commitClose(void* cookie) {
    return close(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
}

bool copyFile(int in, int out) {
    char chunk[65536];
    for (;;) {
        ssize_t n = read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The sync comes before success is reported because moveAcross deletes the original next;
        // without it a crash could lose both copies.
        if (n == 0) return fsync(out) == 0;
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, chunk + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            done += w;
        }
    }
}

// Always false, so that a caller can set the last error and return in one statement.
bool failed(int err) {
    SetLastErrorFromErrno(err);
    return false;
}

// A move to another file system: copy the file (or re-make the link), then
// delete the original. Folders do not move that way.
bool moveAcross(const std::string& from, const std::string& to) {
    struct stat st {};
    // lstat looks at the link itself, so a link is made anew at the target and not replaced by a
    // copy of what it points to.
    if (lstat(from.c_str(), &st) != 0) return failed(errno);
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        ssize_t n = readlink(from.c_str(), target, sizeof target - 1);
        if (n < 0) return failed(errno);
        // readlink adds no terminator; the buffer size passed to it keeps one byte free for this.
        target[n] = '\0';
        if (symlink(target, to.c_str()) != 0) return failed(errno);
    } else if (S_ISREG(st.st_mode)) {
        int in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) return failed(errno);
        // O_EXCL makes a taken name fail with EEXIST, so the move never overwrites a file, as with
        // the rename in MoveFileA.
        int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       st.st_mode & 07777);
        if (out < 0) {
            // errno is kept first, as close may change it.
            int err = errno;
            close(in);
            return failed(err);
        }
        bool copied = copyFile(in, out);
        int err = errno;
        close(in);
        if (close(out) != 0) copied = false;
        if (!copied) {
            // A partial copy is removed and the original stays as it was.
            unlink(to.c_str());
            return failed(err);
        }
    } else {
        SetLastError(ERROR_NOT_SAME_DEVICE);
        return false;
    }
    // When the original cannot be deleted, the new copy goes again, so that a failed move does not
    // leave the file under both names.
    if (unlink(from.c_str()) != 0) {
        int err = errno;
        unlink(to.c_str());
        return failed(err);
    }
    return true;
}

}  // namespace

FILE* fsopen(LPCSTR path, LPCSTR mode, int shareFlag) noexcept {
    OpenMode m;
    if (path == nullptr || !parseMode(mode, &m) ||
        (shareFlag != SH_DENYRW && shareFlag != SH_DENYWR && shareFlag != SH_DENYRD &&
         shareFlag != SH_DENYNO)) {
        errno = EINVAL;
        return nullptr;
    }
    int fd;
    try {
        fd = detail::openShared(detail::nativePath(path), m.flags, shareFlag, false);
    } catch (...) {
        // Exceptions must not leave a noexcept function; building the native path can run out of
        // memory.
        errno = ENOMEM;
        return nullptr;
    }
    if (fd < 0) return nullptr;
    FILE* f;
    if (m.commit) {
        cookie_io_functions_t io{commitRead, commitWrite, commitSeek, commitClose};
        f = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), m.stdioMode, io);
    } else {
        f = fdopen(fd, m.stdioMode);
    }
    if (f == nullptr) {
        // Without a stream nobody else owns the descriptor, so it is closed here, with the errno
        // of the failed call kept for the caller.
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

BOOL MoveFileA(LPCSTR existing, LPCSTR target) noexcept {
    if (existing == nullptr || target == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        std::string from = detail::nativePath(existing), to = detail::nativePath(target);
        // The kernel checks for a taken name and renames in one step.
        if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
            return TRUE;
        }
        if (errno == EXDEV) return moveAcross(from, to) ? TRUE : FALSE;
        if (errno == EINVAL || errno == ENOSYS) {
            // No RENAME_NOREPLACE on this file system: refuse a taken name first.
            struct stat st {};
            // lstat also finds a link that points at nothing, which counts as a taken name too.
            if (lstat(to.c_str(), &st) == 0) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return FALSE;
            }
            if (rename(from.c_str(), to.c_str()) == 0) return TRUE;
            if (errno == EXDEV) return moveAcross(from, to) ? TRUE : FALSE;
        }
        SetLastErrorFromErrno(errno);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return FALSE;
}

BOOL DeleteFileA(LPCSTR path) noexcept {
    return detail::callOnPath(path, unlink);
}

}  // namespace win
