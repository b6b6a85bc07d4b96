// The current folder and the per-user Windows and system folders.
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/folders.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>

#include "folders_internal.h"
#include "libnames.h"
#include "paths.h"

namespace win {

namespace detail {

namespace {

// Finds the per-user Windows and system folders, makes them on demand and answers the folder
// queries of the API. A path comes from an environment variable or else from the user's data
// folder, is created and furnished with its entries under one lock, and is remembered for the life
// of the process. An empty string stands for failure along the whole path, until folderQuery turns
// it into a last error. The current folder is handled apart from this, straight through getcwd and
// chdir.
std::string dataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') return xdg;
    std::string home = homeFolder();
    return home.empty() ? std::string() : joinPath(home, ".local/share");
}

// A variable that is set but empty counts as unset. Its value goes through nativePath, while the
// default is built from native parts already.
std::string folderFromEnvironment(const char* variable, const char* leaf) {
    const char* v = std::getenv(variable);
    if (v != nullptr && v[0] != '\0') return nativePath(v);
    std::string base = dataHome();
    return base.empty() ? std::string() : joinPath(joinPath(base, "quorvane"), leaf);
}

// A symbolic link at folder/name to our library for that name. A file or
// folder the user put there is left alone; a link of ours that points
// elsewhere or at nothing is replaced or removed.
void placeModuleEntry(const std::string& folder, const char* name) {
    std::string link = joinPath(folder, name);
    std::string target = locateMappedLibrary(name);
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return;
        char current[PATH_MAX];
        ssize_t n = readlink(link.c_str(), current, sizeof current - 1);
        // The length from readlink bounds the comparison, as the buffer has no terminator. A link
        // that is already right is not touched.
        if (n >= 0 && !target.empty() && target == std::string(current, static_cast<size_t>(n))) {
            return;
        }
        // symlink fails on a name that exists, so the old link has to go first. With no library
        // found, this alone removes the stale entry.
        unlink(link.c_str());
    }
    if (!target.empty()) symlink(target.c_str(), link.c_str());
}

// Makes the folder and furnishes it, once per path and process unless the
// folder went away.
std::string preparedFolder(std::string path, void (*furnish)(const std::string&)) {
    static std::mutex mutex;
    static auto* prepared = new std::set<std::string>;
    if (path.empty()) return {};
    // Held while the folder is made and furnished, so a second thread cannot get the path before
    // its entries are there.
    std::lock_guard<std::mutex> lock(mutex);
    struct stat st {};
    // The set alone is not enough: a folder deleted since then must be made and furnished again.
    if (prepared->count(path) != 0 && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return path;
    }
    if (!makeFolders(path, 0700)) return {};
    furnish(path);
    // Recorded last, so that a failure or an exception before this leaves the next call to try
    // again.
    prepared->insert(path);
    return path;
}

void furnishWindowsFolder(const std::string& folder) {
    placeModuleEntry(folder, "TWAIN_32.DLL");
    // When the folder is there already, mkdir fails and changes nothing.
    mkdir(joinPath(folder, "PIXTRAN").c_str(), 0700);
}

void furnishSystemFolder(const std::string& folder) {
    placeModuleEntry(folder, "pixdfltn.dll");
}

std::string platformFolder(const char* variable, const char* leaf,
                           void (*furnish)(const std::string&)) noexcept {
    try {
        // An exception becomes the same empty string as a folder that cannot be made.
        return preparedFolder(folderFromEnvironment(variable, leaf), furnish);
    } catch (...) {
        return {};
    }
}

}  // namespace

std::string windowsFolder() {
    return platformFolder("QV_WINDOWS_DIR", "windows", furnishWindowsFolder);
}

std::string systemFolder() {
    return platformFolder("QV_SYSTEM_DIR", "system", furnishSystemFolder);
}

}  // namespace detail

namespace {

UINT folderQuery(const std::string& folder, LPSTR buffer, UINT size) noexcept {
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    return detail::copyOut(folder, buffer, size);
}

}  // namespace

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) noexcept {
    return folderQuery(detail::windowsFolder(), buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) noexcept {
    return folderQuery(detail::systemFolder(), buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) noexcept {
    // With a null buffer getcwd allocates one of the needed size, which is freed below once the
    // text is copied out. Note that size comes before buffer here, unlike in the two calls above.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) {
        SetLastErrorFromErrno(errno);
        return 0;
    }
    DWORD n = detail::copyOut(cwd, buffer, size);
    std::free(cwd);
    return n;
}

BOOL SetCurrentDirectoryA(LPCSTR path) noexcept {
    // The current folder belongs to the process, so this changes how relative paths resolve on all
    // its threads.
    return detail::callOnPath(path, chdir);
}

std::string ToNativePath(LPCSTR path) {
    return path == nullptr ? std::string() : detail::nativePath(path);
}

}  // namespace win
