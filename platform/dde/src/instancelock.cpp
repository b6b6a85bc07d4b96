// The single-instance lock: an flock on a lock file in the private folder,
// which the kernel releases with the process.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/dde.h>
#include <win/error.h>

#include <mutex>
#include <new>
#include <set>
#include <string>

#include "ddenames.h"

namespace win {

// Lets one process at a time hold a name through an exclusive flock on a file ending in ".lock".
// The handle keeps the descriptor open for as long as the lock is wanted, and
// AnotherInstanceRunning tests the same file with a shared lock. The set held, guarded by
// heldMutex, lists this process's own locks, because flock also conflicts between two opens within
// one process.
struct InstanceLockHandle {
    int fd = -1;
    std::string path;
};

namespace {

std::mutex heldMutex;
std::set<std::string> held;  // lock paths this process holds

std::string lockPath(LPCSTR name) {
    std::string path = dde::entryPath(name, nullptr);
    if (!path.empty()) path += ".lock";
    return path;
}

int openLockFile(const std::string& path) {
    // O_NOFOLLOW makes a link at this name an error, and O_CLOEXEC keeps the descriptor, and the
    // lock with it, out of programs started later.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

}  // namespace

InstanceLockHandle* InstanceLock(LPCSTR name) noexcept {
    try {
        const std::string path = lockPath(name);
        if (path.empty()) return nullptr;
        {
            std::lock_guard guard(heldMutex);
            if (held.count(path)) {
                SetLastError(ERROR_ALREADY_EXISTS);
                return nullptr;
            }
        }
        const int fd = openLockFile(path);
        if (fd < 0) {
            SetLastErrorFromErrno(errno);
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            SetLastError(ERROR_ALREADY_EXISTS);
            return nullptr;
        }
        auto* lock = new InstanceLockHandle{fd, path};
        std::lock_guard guard(heldMutex);
        held.insert(path);
        return lock;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

// Closing the descriptor gives up the flock; the file itself stays for the next holder to open.
void ReleaseInstanceLock(InstanceLockHandle* lock) noexcept {
    if (!lock) return;
    {
        std::lock_guard guard(heldMutex);
        held.erase(lock->path);
    }
    ::close(lock->fd);
    delete lock;
}

BOOL AnotherInstanceRunning(LPCSTR name) noexcept {
    try {
        const std::string path = lockPath(name);
        if (path.empty()) return FALSE;
        {
            std::lock_guard guard(heldMutex);
            if (held.count(path)) return FALSE;  // this process holds it
        }
        const int fd = openLockFile(path);
        if (fd < 0) return FALSE;
        // A shared lock is blocked only by an exclusive one, so two processes asking at once do
        // not take each other for an instance. Other flock errors count as not taken.
        const bool taken = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return taken ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

}  // namespace win
