// Private profile files and the Windows profile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/profile.h>

#include <cerrno>
#include <string>

#include "folders_internal.h"
#include "paths.h"
#include "profile_text.h"

namespace win {

namespace {

// The whole file; false (with the last error set) when it cannot be read.
bool readProfile(LPCSTR fileName, std::string* text) {
    if (fileName == nullptr || fileName[0] == '\0') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::string path = detail::nativePath(fileName);
    if (path.find('/') == std::string::npos) {
        std::string folder = detail::windowsFolder();
        path = folder.empty() ? std::string() : detail::findIgnoringCase(folder, path, true);
        if (path.empty()) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        char chunk[8192];
        for (;;) {
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            text->append(chunk, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (!ok) SetLastError(ERROR_FILE_NOT_FOUND);
    return ok;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) noexcept {
    std::string text;
    try {
        if (!readProfile(fileName, &text)) text.clear();
    } catch (...) {
        text.clear();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return detail::profileString(text, section, key, defaultValue, buffer, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName) noexcept {
    if (section == nullptr || key == nullptr) return static_cast<UINT>(defaultValue);
    std::string text;
    std::string_view value;
    try {
        if (!readProfile(fileName, &text) || !detail::profileValue(text, section, key, &value)) {
            return static_cast<UINT>(defaultValue);
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return static_cast<UINT>(defaultValue);
    }
    return static_cast<UINT>(detail::profileNumber(value));
}

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                        DWORD size) noexcept {
    return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, "WIN.INI");
}

}  // namespace win
