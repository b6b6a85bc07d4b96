// Unique names of new files.
#include "tempname.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zpage/zpage.h>

#include <cerrno>
#include <cstdint>

namespace imgctl {

namespace {

// Draws random file names until one is free, and creates files under such names. uniqueFileName
// only looks, so its name can be taken before it is used; reserveFile builds on it and creates the
// file exclusively, drawing again if the name was taken in between. The number of draws is bounded
// in both.
constexpr char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kRandomLength = 8;
constexpr int kAttempts = 1000;

std::string randomPart() {
    uint8_t bytes[kRandomLength * 2];
    size_t got = 0;
    while (got < sizeof bytes) {
        // May give fewer bytes than asked, hence the loop; a call interrupted by a signal is
        // repeated.
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            break;
        }
    }
    std::string text(kRandomLength, '0');
    for (int i = 0; i < kRandomLength; ++i) {
        // Two bytes per character keep the draw near uniform over 36.
        const unsigned v = unsigned(bytes[2 * i]) << 8 | bytes[2 * i + 1];
        // Bytes 0x01 and 0x0A make v = 266, and 266 % 36 = 14 picks E.
        text[i] = kAlphabet[v % 36];
    }
    return text;
}

// lstat does not follow links, so a dangling link counts as taken. So does a path that cannot be
// examined: only ENOENT shows a name to be free.
bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// A NUL left in the folder would end the c_str() path there and lose the name joined after it.
std::string trimmedFolder(const std::string& folder) {
    return folder.substr(0, folder.find('\0'));
}

std::string nameOf(const std::string& prefix, const std::string& extension) {
    std::string name = prefix + randomPart();
    if (!extension.empty()) {
        if (extension[0] != '.') name += '.';
        name += extension;
    }
    return name;
}

bool plainPart(const std::string& part) {
    return part.find('/') == std::string::npos && part.find('\0') == std::string::npos;
}

}  // namespace

// An empty folder gives the bare name, relative to the current directory, rather than a path at
// the root.
std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// A folder that does not exist still gets a name, as lstat answers ENOENT there; reserveFile then
// fails when it creates the file.
Status uniqueFileName(const std::string& folder, const std::string& prefix,
                      const std::string& extension, std::string* name) {
    name->clear();
    if (!plainPart(prefix) || !plainPart(extension)) {
        return failure(ZP_ERR_BAD_VALUE,
                       "Cannot make a file name: the template or the "
                       "extension holds a folder separator");
    }
    const std::string dir = trimmedFolder(folder);
    for (int i = 0; i < kAttempts; ++i) {
        std::string candidate = nameOf(prefix, extension);
        if (!exists(joinPath(dir, candidate))) {
            *name = std::move(candidate);
            return {};
        }
    }
    return failure(ZP_ERR_CANNOT_OPEN, "Cannot make a file name in \"" + dir + "\"");
}

Status reserveFile(const std::string& folder, const std::string& prefix,
                   const std::string& extension, std::string* path) {
    path->clear();
    const std::string dir = trimmedFolder(folder);
    for (int i = 0; i < kAttempts; ++i) {
        std::string name;
        Status s = uniqueFileName(dir, prefix, extension, &name);
        if (!s.ok()) return s;
        const std::string candidate = joinPath(dir, name);
        // O_EXCL makes the check and the creation one step, so an existing file is never opened
        // here.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            *path = candidate;
            return {};
        }
        // Only a name taken meanwhile is worth another draw; other errors, such as a missing
        // folder, end the loop.
        if (errno != EEXIST) break;
    }
    return failure(ZP_ERR_CANNOT_OPEN,
                   "Cannot write in \"" + (dir.empty() ? std::string(".") : dir) + "\"");
}

}  // namespace imgctl
