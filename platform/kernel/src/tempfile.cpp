// Temporary names in the user's private folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/files.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "paths.h"

namespace win {

namespace {

// Shared by all threads. fetch_add gives each attempt its own number, so two calls at once do not
// try the same name.
std::atomic<uint32_t> nameCounter{1};

// The user's own folder that nobody else may write to.
bool privateParent(const char* path) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder fails S_ISDIR. Mode 0755 passes,
    // while 0775 fails because the group may write.
    return lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 022) == 0;
}

// The private folder, made and checked; "" (last error set) when it is not
// safe to use.
std::string privateFolder() {
    std::string base;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/' && privateParent(runtime)) {
        base = detail::joinPath(runtime, "quorvane");
    } else {
        const char* tmp = std::getenv("TMPDIR");
        std::string parent = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
        // The user id in the name keeps users who share a parent such as /tmp in separate folders.
        base = detail::joinPath(parent, "quorvane-" + std::to_string(geteuid()));
    }
    // An existing entry is accepted for now; the owner and type checks below decide whether it may
    // be used.
    if (mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno(errno);
        return {};
    }
    // Opened without following a link, then checked through the descriptor,
    // so what is checked is what is there.
    int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    bool safe = fd >= 0 && fstat(fd, &st) == 0 && st.st_uid == geteuid();
    // Reached only for a folder the user owns. One left at 0755, for instance, is brought to 0700,
    // and if that fails the folder is refused.
    if (safe && (st.st_mode & 07777) != 0700) safe = fchmod(fd, 0700) == 0;
    if (fd >= 0) close(fd);
    if (!safe) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return base;
}

bool store(const std::string& path, LPSTR buffer) {
    // MAX_PATH includes the terminator, so the longest path stored has MAX_PATH - 1 characters. On
    // failure the buffer is left untouched.
    if (path.size() >= MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return false;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return true;
}

// Pads with zeros but never cuts: hex(0x1A, 4) is "001A" and hex(0x12345, 4) is "12345".
std::string hex(uint32_t n, int minDigits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", minDigits, n);
    return text;
}

}  // namespace

DWORD GetTempPathA(DWORD size, LPSTR buffer) noexcept {
    try {
        std::string folder = privateFolder();
        if (folder.empty()) return 0;
        return detail::copyOut(folder + "/", buffer, size);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

UINT GetTempFileNameA(LPCSTR folder, LPCSTR prefix, UINT unique, LPSTR buffer) noexcept {
    if (folder == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        std::string dir = detail::nativePath(folder);
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        std::string pre = prefix != nullptr ? std::string(prefix).substr(0, 3) : std::string();
        // A caller's own number only forms a name; no file is created or looked for. The name uses
        // the low 16 bits, so 0x12345 gives "2345", but the full value is returned.
        if (unique != 0) {
            return store(detail::joinPath(dir, pre + hex(unique & 0xFFFF, 4) + ".TMP"), buffer)
                       ? unique
                       : 0;
        }
        // Files are created relative to this descriptor, so all attempts work in the same
        // directory even if its path is renamed meanwhile.
        int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            SetLastErrorFromErrno(errno);
            return 0;
        }
        // The process id keeps processes apart, as each has its own counter: process 4660 and
        // number 1 give "1234_0001.TMP" after the prefix.
        std::string process = hex(static_cast<uint32_t>(getpid()), 1) + "_";
        UINT result = 0;
        for (int attempt = 0; attempt < 65536; ++attempt) {
            uint32_t n = nameCounter.fetch_add(1);
            // The counter can wrap to 0, which as a return value would mean failure.
            if (n == 0) continue;
            std::string name = pre + process + hex(n, 4) + ".TMP";
            std::string path = detail::joinPath(dir, name);
            // Checked before the file is created, so no file is left behind whose name cannot be
            // returned.
            if (path.size() >= MAX_PATH) {
                SetLastError(ERROR_BUFFER_OVERFLOW);
                break;
            }
            // O_EXCL also refuses a symbolic link planted at the name.
            int fd = openat(dirFd, name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) {
                // The empty file stays on disk and so reserves the name for the caller.
                close(fd);
                if (store(path, buffer)) result = n;
                break;
            }
            // Only a taken name leads to another attempt; other errors would repeat with each
            // number.
            if (errno != EEXIST) {
                SetLastErrorFromErrno(errno);
                break;
            }
        }
        close(dirFd);
        return result;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // namespace win
