// Path helpers shared by the kernel's sources.
#include "paths.h"

#include <dirent.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace win::detail {

std::string nativePath(std::string_view path) {
    // "C:" followed by a separator is the root folder (the one drive).
    if (path.size() >= 3 && (path[0] == 'C' || path[0] == 'c') && path[1] == ':' &&
        (path[2] == '\\' || path[2] == '/')) {
        // Just the two drive characters go, so the separator stays as the leading slash:
        // "C:\dir\a.ini" becomes "/dir/a.ini", while "C:a.ini" keeps its prefix.
        path.remove_prefix(2);
    }
    std::string out(path);
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

std::string folderOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    // Without this case "/a" would give "", which writeProfile takes for the current folder.
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string out(folder);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

DWORD copyOut(std::string_view text, LPSTR buffer, DWORD size) noexcept {
    // One byte is kept for the terminator: a text of 5 bytes fits a size of 6 and answers 5, while
    // a size of 5 answers 6.
    if (buffer == nullptr || text.size() >= size) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return static_cast<DWORD>(text.size());
}

bool makeFolders(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // The search starts past a leading slash, so "/a/b" creates "/a" and then, with pos at npos,
    // the whole path.
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        std::string part = path.substr(0, pos);
        // A part that already exists is passed over even if it is a file; a later mkdir or the
        // final stat then fails.
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit, hence the fallback size.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        pw.pw_dir == nullptr) {
        return {};
    }
    // pw_dir points into buffer, so the text is copied out before the buffer goes.
    return pw.pw_dir;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // Equal sizes come first, because strncasecmp reads up to a.size() bytes of both views and
    // neither need be terminated.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

BOOL callOnPath(LPCSTR path, int (*routine)(const char*)) noexcept {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        if (routine(nativePath(path).c_str()) == 0) return TRUE;
        SetLastErrorFromErrno(errno);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return FALSE;
}

namespace {

bool acceptable(const std::string& path, bool filesOnly) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    return !filesOnly || S_ISREG(st.st_mode);
}

}  // namespace

std::string findIgnoringCase(const std::string& folder, std::string_view name, bool filesOnly) {
    std::string exact = joinPath(folder, name);
    if (acceptable(exact, filesOnly)) return exact;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    while (dirent* e = readdir(dir)) {
        if (!equalsIgnoringCase(e->d_name, name)) continue;
        std::string candidate = joinPath(folder, e->d_name);
        // An entry that fails the test does not end the search: with filesOnly, a folder "Win.ini"
        // does not hide a file "win.INI".
        if (acceptable(candidate, filesOnly)) {
            found = std::move(candidate);
            break;
        }
    }
    closedir(dir);
    return found;
}

}  // namespace win::detail
