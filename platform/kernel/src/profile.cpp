// Private profile files and the Windows profile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/profile.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "fileio.h"
#include "folders_internal.h"
#include "paths.h"
#include "profile_edit.h"
#include "profile_text.h"

namespace win {

namespace {

// The whole file; false (with the last error set) when it cannot be read.
bool readProfile(LPCSTR fileName, std::string* text) {
    // With forWriting false, a bare name that is not in the Windows folder gives "", reported
    // below as a missing file.
    std::string path = detail::profileFilePath(fileName, false);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    // A folder can be opened for reading too, so the type is checked on the descriptor before any
    // bytes are read.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && detail::readWhole(fd, text);
    close(fd);
    if (!ok) SetLastError(ERROR_FILE_NOT_FOUND);
    return ok;
}

struct ProvidedSection {
    std::string name;
    ProfileSectionProvider provider;
    bool replace;
};

// Never destroyed, like the list it guards, so that calls made from static destructors still find
// both.
std::mutex& providersMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<ProvidedSection>& providers() {
    static auto* p = new std::vector<ProvidedSection>;
    return *p;
}

// The copy lets windowsProfile call a provider with the mutex released. A provider may therefore
// register sections or read the profile itself without deadlock, and a registration made meanwhile
// does not disturb the entries in use.
std::vector<ProvidedSection> providersNow() {
    std::lock_guard<std::mutex> lock(providersMutex());
    return providers();
}

// The Windows profile as the text to read: WIN.INI, or for a provided
// section that section alone, made of the provider's entries (and the file's
// after them unless they replace it); for the list of sections, WIN.INI's
// with the provided ones added.
std::string windowsProfile(LPCSTR section) {
    const std::vector<ProvidedSection> all = providersNow();
    const ProvidedSection* provided = nullptr;
    for (const ProvidedSection& p : all) {
        // At most one entry matches, since SetProfileSectionProvider removes entries of the same
        // name before it adds one.
        if (section != nullptr && detail::equalsIgnoringCase(p.name, section)) provided = &p;
    }
    std::string file;
    if ((provided == nullptr || !provided->replace) && !readProfile("WIN.INI", &file)) file.clear();
    if (provided == nullptr) {
        for (const ProvidedSection& p : all) {
            // The line break in front keeps the header on a line of its own when WIN.INI does not
            // end with one. A section that is also in the file is listed once, as profileString
            // drops repeated names.
            if (section == nullptr) file += "\n[" + p.name + "]\n";
        }
        return file;
    }
    std::string entries;
    // A provider that fails leaves an empty section, to which the file's entries are still added
    // unless it replaces them.
    if (!provided->provider(&entries)) entries.clear();
    std::string text = "[" + provided->name + "]\n" + entries + "\n";
    // The order decides who wins, because the reader takes the first entry of a key: with "a=1"
    // from the provider and "a=2" in the file, the answer is 1.
    if (!provided->replace) text += detail::sectionLines(file, section);
    return text;
}

}  // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                               DWORD size, LPCSTR fileName) noexcept {
    std::string text;
    try {
        // An unreadable file counts as an empty text, so the default value or an empty list is
        // answered, with the last error left set.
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
    // The view points into text, which must stay alive and unchanged until the number is read.
    std::string_view value;
    try {
        if (!readProfile(fileName, &text) || !detail::profileValue(text, section, key, &value)) {
            return static_cast<UINT>(defaultValue);
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return static_cast<UINT>(defaultValue);
    }
    // A key that is present but has no leading digits gives 0, not the default; "-5" comes back as
    // 4294967291.
    return static_cast<UINT>(detail::profileNumber(value));
}

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                        DWORD size) noexcept {
    std::string text;
    try {
        text = windowsProfile(section);
    } catch (...) {
        text.clear();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return detail::profileString(text, section, key, defaultValue, buffer, size);
}

BOOL SetProfileSectionProvider(LPCSTR section, ProfileSectionProvider provider,
                               BOOL replace) noexcept {
    if (section == nullptr || section[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        std::lock_guard<std::mutex> lock(providersMutex());
        std::vector<ProvidedSection>& all = providers();
        // Removing first makes a new registration replace the old one, and a null provider simply
        // unregister the section.
        std::erase_if(all, [&](const ProvidedSection& p) {
            return detail::equalsIgnoringCase(p.name, section);
        });
        if (provider != nullptr) all.push_back({section, provider, replace != FALSE});
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // namespace win
