// Modules loaded as data files: resource containers read whole, whose
// strings and resources the resource and string calls answer. Nothing in
// them ever runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <win/error.h>
#include <win/module.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "modules_internal.h"
#include "rescontainer.h"
#include "resources_internal.h"

namespace win {

namespace {

// Keeps resource containers in memory behind module handles and answers resource and string
// lookups from them. LoadLibraryExA finds and reads the file, then openDataModule parses the bytes
// into entries and registers both in a handle table. Entries locate their data by offset into
// bytes, so the two vectors belong together for the module's whole life. Lookups run in a callback
// under the table's visit() and leave their result in captured variables, from which the last
// error is chosen afterwards.
struct DataModule {
    std::vector<uint8_t> bytes;
    std::vector<detail::ContainerEntry> entries;
};

HandleTable<DataModule, HMODULE>& dataModules() {
    // Allocated once and never deleted, so the table stays usable while static objects are
    // destroyed at exit.
    static auto* t = new HandleTable<DataModule, HMODULE>(HandleKind::DataModule);
    return *t;
}

// The whole file; false with the last error set when it cannot be read.
bool readWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastErrorFromErrno(errno);
        return false;
    }
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // The size must fit in 32 bits: a regular file of 0x100000000 bytes is a bad format, while a
    // directory or device is reported as not found.
    if (!ok || static_cast<uint64_t>(st.st_size) > 0xFFFFFFFFu) {
        close(fd);
        SetLastError(ok ? ERROR_BAD_FORMAT : ERROR_FILE_NOT_FOUND);
        return false;
    }
    try {
        bytes->resize(static_cast<size_t>(st.st_size));
    } catch (...) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    bytes->resize(done);  // a file that shrank meanwhile is read as it now is
    return true;
}

// The first match wins, and the pointer is into m.entries. typeSeen is only ever set to true, so
// the caller must start it at false; it separates a missing type from a missing name.
const detail::ContainerEntry* findEntry(const DataModule& m, const detail::ResourceKey& type,
                                        const detail::ResourceKey& id, bool* typeSeen) {
    for (const detail::ContainerEntry& e : m.entries) {
        if (!detail::sameKey(e.type, type)) continue;
        *typeSeen = true;
        if (detail::sameKey(e.id, id)) return &e;
    }
    return nullptr;
}

}  // namespace

namespace detail {

// Takes over the bytes. A container that does not parse is destroyed here, before it ever gets a
// handle.
HMODULE openDataModule(std::vector<uint8_t> bytes) noexcept {
    try {
        auto m = std::make_unique<DataModule>();
        m->bytes = std::move(bytes);
        if (!readContainer(m->bytes.data(), m->bytes.size(), &m->entries)) {
            SetLastError(ERROR_BAD_FORMAT);
            return nullptr;
        }
        HMODULE h = dataModules().insert(std::move(m));
        if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return h;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

BOOL freeDataModule(HMODULE module) noexcept {
    std::unique_ptr<DataModule> m = dataModules().remove(module);
    if (!m) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The module has already left the table, so its handle finds nothing now. Its resource handles
    // are dropped while m still owns the memory, which is freed on return.
    dropResourceHandles(m.get());
    return TRUE;
}

HRSRC findDataResource(HMODULE module, LPCSTR name, LPCSTR type) noexcept {
    HRSRC found = nullptr;
    bool typeSeen = false;
    bool known = dataModules().visit(module, [&](DataModule& m) {
        // A null name or type leaves typeSeen false, so the call ends with the type-not-found
        // error.
        if (name == nullptr || type == nullptr) return;
        const ContainerEntry* e = findEntry(m, keyOf(type), keyOf(name), &typeSeen);
        if (e != nullptr)
            found = resourceHandle(module, &m, e, m.bytes.data() + e->offset, e->size);
    });
    if (!known) {
        SetLastError(ERROR_INVALID_HANDLE);
    } else if (!found && !typeSeen) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    } else if (!found) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    return found;
}

// Answers the bytes copied, without the terminator. A 10-byte string with bufferMax 5 gives 4
// bytes, a terminator at buffer[4] and the answer 4. An empty string also answers 0, but unlike a
// missing one it sets no error.
int loadDataString(HMODULE module, UINT id, LPSTR buffer, int bufferMax) noexcept {
    int copied = -1;
    bool known = dataModules().visit(module, [&](DataModule& m) {
        if (buffer == nullptr || bufferMax < 1) return;
        bool typeSeen = false;
        // Larger ids are refused before the cast to WORD, which would turn 0x10001 into 1 and find
        // the wrong string.
        const ContainerEntry* e = id <= 0xFFFF ? findEntry(m, {RT_STRING.value, {}},
                                                           {static_cast<WORD>(id), {}}, &typeSeen)
                                               : nullptr;
        if (e == nullptr) {
            buffer[0] = '\0';
            return;
        }
        size_t n = std::min<size_t>(e->size, static_cast<size_t>(bufferMax - 1));
        if (n != 0) std::memcpy(buffer, m.bytes.data() + e->offset, n);
        buffer[n] = '\0';
        copied = static_cast<int>(n);
    });
    if (!known) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Still -1 means nothing was copied. With an unusable buffer the answer is 0 and the last
    // error stays as it was.
    if (copied < 0) {
        if (buffer != nullptr && bufferMax >= 1) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return copied;
}

}  // namespace detail

// Must not be inlined: the return address has to lie in the code that called this function, since
// both search functions are given it.
__attribute__((noinline)) HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) noexcept {
    const void* caller = __builtin_return_address(0);
    if (file) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Comes before the name check, so a null or empty name without the data file flag is left to
    // loadLibraryFrom.
    if ((flags & LOAD_LIBRARY_AS_DATAFILE) == 0) return detail::loadLibraryFrom(name, caller);
    if (name == nullptr || name[0] == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    try {
        std::string path = detail::findDataFile(name, caller);
        if (path.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // readWhole has set the last error itself, so it is passed on unchanged.
        if (!readWhole(path, &bytes)) return nullptr;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return detail::openDataModule(std::move(bytes));
}

}  // namespace win
