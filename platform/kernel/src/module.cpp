// Modules by platform name over dlopen, their exports and their files.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>
#include <win/error.h>
#include <win/handles.h>
#include <win/module.h>
#include <win/system.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "folders_internal.h"
#include "libnames.h"
#include "modules_internal.h"
#include "paths.h"
#include "resources_internal.h"

namespace win {

namespace {

struct ModuleEntry {
    const link_map* record = nullptr;  // a key only: freed when the module unloads
    bool program = false;
    std::string path;
    void* dl = nullptr;  // our dlopen handle while loads > 0
    uint32_t loads = 0;  // LoadLibraryA calls not yet freed
    const detail::LibraryName* name = nullptr;
};

// Lookups by handle and by loader record, under one mutex that is never held
// across a call into the loader (library constructors may call back).
struct Modules {
    std::mutex mutex;
    HandleTable<ModuleEntry, HMODULE> table{HandleKind::Module};
    std::map<const link_map*, HMODULE> byRecord;
};

Modules& modules() {
    static auto* m = new Modules;
    return *m;
}

std::atomic<UINT> errorMode{0};

bool isProgram(const link_map* record) {
    return record->l_name == nullptr || record->l_name[0] == '\0';
}

std::string fullPath(const link_map* record) {
    const char* name = isProgram(record) ? "/proc/self/exe" : record->l_name;
    if (char* real = realpath(name, nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    return name;
}

// The entry for a loader record, made when missing; null when the table is
// full. With a dlopen handle, the entry counts one more load. The platform
// name the module was asked for (or else its file's) gives its ordinals.
HMODULE entryFor(const link_map* record, void* dl, const detail::LibraryName* asked) {
    std::string path = fullPath(record);
    const detail::LibraryName* name =
        asked != nullptr ? asked : detail::libraryByFileName(path.substr(path.rfind('/') + 1));
    Modules& m = modules();
    void* extra = nullptr;  // a second dlopen count of a module we hold already
    HMODULE h;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        auto it = m.byRecord.find(record);
        if (it != m.byRecord.end()) {
            h = it->second;
            ModuleEntry* e = m.table.find(h);
            if (e->name == nullptr) e->name = name;
            if (dl != nullptr) {
                if (e->dl != nullptr)
                    extra = dl;
                else
                    e->dl = dl;
                ++e->loads;
            }
        } else {
            auto e = std::make_unique<ModuleEntry>();
            e->record = record;
            e->program = isProgram(record);
            e->path = std::move(path);
            e->dl = dl;
            e->loads = dl != nullptr ? 1 : 0;
            e->name = name;
            h = m.table.insert(std::move(e));
            try {
                if (h) m.byRecord.emplace(record, h);
            } catch (...) {
                m.table.remove(h);
                h = nullptr;
            }
        }
    }
    if (extra != nullptr) dlclose(extra);
    return h;
}

// A copy of what an entry says, taken under the mutex.
bool readEntry(HMODULE module, ModuleEntry* out) {
    Modules& m = modules();
    std::lock_guard<std::mutex> lock(m.mutex);
    const ModuleEntry* e = m.table.find(module);
    if (e == nullptr) return false;
    *out = *e;
    return true;
}

// The candidate file names of our library for a bare platform name.
std::vector<std::string> libraryFilesFor(const std::string& name) {
    std::vector<std::string> files;
    if (const detail::LibraryName* l = detail::libraryByWindowsName(name))
        files.push_back(l->fileName);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        files.push_back("lib" + name + ".so");
    } else if (detail::equalsIgnoringCase(name.substr(dot), ".dll")) {
        files.push_back("lib" + name.substr(0, dot) + ".so");
    }
    files.push_back(name);
    return files;
}

// The folders a bare name is looked for in, before the system and Windows
// folders: the calling module's folder, then our libraries' folders.
std::vector<std::string> searchFolders(const void* caller) {
    std::vector<std::string> folders;
    Dl_info info{};
    if (caller != nullptr && dladdr(caller, &info) != 0 && info.dli_fname != nullptr) {
        std::string callerFile = info.dli_fname[0] != '\0' ? info.dli_fname : "/proc/self/exe";
        if (char* real = realpath(callerFile.c_str(), nullptr)) {
            folders.push_back(detail::folderOf(real));
            std::free(real);
        }
    }
    for (std::string& f : detail::libraryFolders()) folders.push_back(std::move(f));
    return folders;
}

// A bare name as the platform completes it: ".DLL" added when it has no
// extension, a final "." dropped.
std::string completedName(const std::string& requested) {
    std::string name = requested;
    if (name.back() == '.')
        name.pop_back();
    else if (name.find('.') == std::string::npos)
        name += ".DLL";
    return name;
}

// The file in the system or Windows folder, letter case ignored; "" when none.
std::string inPlatformFolders(const std::string& name) {
    for (const std::string& folder : {detail::systemFolder(), detail::windowsFolder()}) {
        if (folder.empty()) continue;
        std::string path = detail::findIgnoringCase(folder, name, true);
        if (!path.empty()) return path;
    }
    return {};
}

// A name with a folder separator, letter case of its last part ignored.
std::string atPath(const std::string& requested) {
    std::string path = detail::nativePath(requested);
    return detail::findIgnoringCase(detail::folderOf(path), path.substr(path.rfind('/') + 1), true);
}

bool hasSeparator(const std::string& name) {
    return name.find_first_of("/\\") != std::string::npos;
}

// The file to load for a requested name, and the platform name it stands for
// when that is one we map.
std::string resolveModule(const std::string& requested, const void* caller,
                          const detail::LibraryName** mapped) {
    if (hasSeparator(requested)) {
        std::string path = detail::nativePath(requested);
        *mapped = detail::libraryByWindowsName(path.substr(path.rfind('/') + 1));
        return atPath(requested);
    }
    std::string name = completedName(requested);
    if (name.empty()) return {};
    *mapped = detail::libraryByWindowsName(name);
    std::vector<std::string> files = libraryFilesFor(name);
    for (const std::string& folder : searchFolders(caller)) {
        for (const std::string& file : files) {
            std::string path = detail::findIgnoringCase(folder, file, true);
            if (!path.empty()) return path;
        }
    }
    return inPlatformFolders(name);
}

void reportLoadFailure(const std::string& name, const char* reason) {
    std::string text = "LoadLibraryA(" + name + "): " + (reason ? reason : "not found") + "\r\n";
    OutputDebugStringA(text.c_str());
}

// A dlopen handle of our own for an entry's module while it is loaded, so that
// nothing unloads it under dlsym; null when it is gone.
void* pinModule(const ModuleEntry& e) {
    if (e.program) return dlopen(nullptr, RTLD_LAZY);
    return dlopen(e.path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

}  // namespace

namespace detail {

const void* moduleRecord(HMODULE module) noexcept {
    Modules& m = modules();
    std::lock_guard<std::mutex> lock(m.mutex);
    const ModuleEntry* e = m.table.find(module);
    return e != nullptr ? e->record : nullptr;
}

const void* recordOfAddress(const void* address) noexcept {
    Dl_info info{};
    link_map* record = nullptr;
    if (address == nullptr ||
        dladdr1(address, &info, reinterpret_cast<void**>(&record), RTLD_DL_LINKMAP) == 0) {
        return nullptr;
    }
    return record;
}

std::string findDataFile(const std::string& requested, const void* caller) {
    if (hasSeparator(requested)) return atPath(requested);
    std::string name = completedName(requested);
    if (name.empty()) return {};
    for (const std::string& folder : searchFolders(caller)) {
        std::string path = findIgnoringCase(folder, name, true);
        if (!path.empty()) return path;
    }
    return inPlatformFolders(name);
}

}  // namespace detail

HMODULE ModuleFromAddress(const void* address) noexcept {
    auto record = static_cast<const link_map*>(detail::recordOfAddress(address));
    if (record == nullptr) return nullptr;
    try {
        return entryFor(record, nullptr, nullptr);
    } catch (...) {
        return nullptr;
    }
}

HMODULE ProgramModule() noexcept {
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (self == nullptr) return nullptr;
    link_map* record = nullptr;
    const bool found = dlinfo(self, RTLD_DI_LINKMAP, &record) == 0 && record != nullptr;
    dlclose(self);
    if (!found) return nullptr;
    try {
        return entryFor(record, nullptr, nullptr);
    } catch (...) {
        return nullptr;
    }
}

__attribute__((noinline)) HMODULE LoadLibraryA(LPCSTR name) noexcept {
    return detail::loadLibraryFrom(name, __builtin_return_address(0));
}

HMODULE detail::loadLibraryFrom(LPCSTR name, const void* caller) noexcept {
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    try {
        const detail::LibraryName* mapped = nullptr;
        std::string path = resolveModule(name, caller, &mapped);
        if (path.empty()) {
            reportLoadFailure(name, nullptr);
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (dl == nullptr) {
            reportLoadFailure(name, dlerror());
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        link_map* record = nullptr;
        HMODULE h =
            dlinfo(dl, RTLD_DI_LINKMAP, &record) == 0 ? entryFor(record, dl, mapped) : nullptr;
        if (!h) {
            dlclose(dl);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
        return h;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL FreeLibrary(HMODULE module) noexcept {
    if (detail::isDataModule(module)) return detail::freeDataModule(module);
    Modules& m = modules();
    void* dl = nullptr;
    ModuleEntry copy;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        ModuleEntry* e = m.table.find(module);
        if (e == nullptr || e->loads == 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--e->loads > 0) return TRUE;
        dl = e->dl;
        e->dl = nullptr;
        copy = *e;
    }
    dlclose(dl);
    // Still there when the program links it or someone else loaded it.
    if (void* still = pinModule(copy)) {
        dlclose(still);
        return TRUE;
    }
    std::lock_guard<std::mutex> lock(m.mutex);
    ModuleEntry* e = m.table.find(module);
    if (e != nullptr && e->loads == 0) {
        m.byRecord.erase(e->record);
        m.table.remove(module);
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) noexcept {
    if (detail::isDataModule(module)) {  // data files run nothing
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    ModuleEntry e;
    try {
        if (!readEntry(module, &e)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const char* symbol = name;
    auto ordinal = reinterpret_cast<uintptr_t>(name);
    if (ordinal < 0x10000) {
        symbol = e.name != nullptr && ordinal >= 1 && ordinal <= e.name->ordinalCount
                     ? e.name->ordinals[ordinal - 1]
                     : nullptr;
    }
    void* found = nullptr;
    if (symbol != nullptr) {
        if (void* dl = pinModule(e)) {
            void* address = dlsym(dl, symbol);
            // dlsym also searches the libraries the module uses.
            if (address != nullptr && detail::recordOfAddress(address) == e.record) found = address;
            dlclose(dl);
        }
    }
    if (found == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(found);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) noexcept {
    std::string path;
    try {
        if (!module) {
            char exe[PATH_MAX];
            ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
            if (n <= 0) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return 0;
            }
            path.assign(exe, static_cast<size_t>(n));
        } else {
            ModuleEntry e;
            if (!readEntry(module, &e)) {
                SetLastError(ERROR_INVALID_HANDLE);
                return 0;
            }
            path = std::move(e.path);
        }
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

UINT SetErrorMode(UINT mode) noexcept {
    return errorMode.exchange(mode);
}

}  // namespace win
