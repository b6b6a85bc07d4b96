// Reading class entries of HKEY_CLASSES_ROOT, and the built-in classes.
#include <win/oleauto.h>

#include <memory>
#include <mutex>
#include <vector>

#include "com_internal.h"

namespace win::detail {

// Translates between CLSIDs and ProgIDs from two sources: a process-wide list of built-in classes
// and the keys of HKEY_CLASSES_ROOT. Both directions ask the list first and read the registry only
// when it has no answer, so a built-in class overrides a registered one. The list is filled
// through comAddBuiltInClass, and its mutex is held for each search and insertion. The exported
// calls turn exceptions into failure codes, since they are noexcept.
bool readClassesText(const std::string& path, std::string* text, LPCSTR valueName) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and size; values that aren't text
    // are refused before anything is allocated.
    bool ok = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
              (type == REG_SZ || type == REG_EXPAND_SZ);
    if (ok) {
        std::string data(size, '\0');
        ok = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(data.data()),
                              &size) == ERROR_SUCCESS;
        // The stored size normally counts the terminator, and registry text may also lack one or
        // hold several. Cutting at the first zero covers these: 5 bytes "abc\0\0" become "abc".
        data.resize(size);
        const size_t end = data.find('\0');
        if (end != std::string::npos) data.resize(end);
        if (ok) *text = std::move(data);
    }
    RegCloseKey(key);
    return ok;
}

std::string clsidKey(REFCLSID clsid) {
    // 38 characters of "{8-4-4-4-12}" and the terminator.
    char text[39];
    guidToText(clsid, text);
    return std::string("CLSID\\") + text;
}

namespace {

struct BuiltIns {
    std::mutex mutex;
    std::vector<std::unique_ptr<BuiltInClass>> classes;  // never removed
};

BuiltIns& builtIns() {
    // Allocated once and not destroyed, so lookups made while other static objects are being torn
    // down still find a live mutex and list.
    static auto* b = new BuiltIns;
    return *b;
}

bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Only ASCII letters are folded, so the result doesn't depend on the locale; other bytes
        // must match exactly.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The pointer stays valid after the lock is released: entries aren't removed, and each sits in its
// own allocation, so growth of the vector doesn't move it.
const BuiltInClass* findBuiltIn(REFCLSID clsid) noexcept {
    BuiltIns& b = builtIns();
    std::lock_guard<std::mutex> lock(b.mutex);
    for (const auto& c : b.classes) {
        if (c->clsid == clsid) return c.get();
    }
    return nullptr;
}

const BuiltInClass* findBuiltIn(const std::string& progId) noexcept {
    BuiltIns& b = builtIns();
    std::lock_guard<std::mutex> lock(b.mutex);
    for (const auto& c : b.classes) {
        // Classes added without a ProgID are skipped, so an empty search text can't match them. If
        // two classes share a ProgID, the one added first wins.
        if (!c->progId.empty() && sameText(c->progId, progId)) return c.get();
    }
    return nullptr;
}

}  // namespace win::detail

namespace win {

BOOL comAddBuiltInClass(REFCLSID clsid, LPCSTR progId, BuiltInCreate create) noexcept {
    if (create == nullptr) return FALSE;
    try {
        detail::BuiltIns& b = detail::builtIns();
        std::lock_guard<std::mutex> lock(b.mutex);
        for (const auto& c : b.classes) {
            // A CLSID can be added once; a second attempt leaves the first creator in force.
            if (c->clsid == clsid) return FALSE;
        }
        b.classes.push_back(std::make_unique<detail::BuiltInClass>(
            detail::BuiltInClass{clsid, progId != nullptr ? progId : "", create}));
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

HRESULT clsidFromProgIdA(LPCSTR progId, CLSID* clsid) noexcept {
    if (clsid == nullptr) return E_INVALIDARG;
    *clsid = GUID_NULL;
    if (progId == nullptr || *progId == 0) return CO_E_CLASSSTRING;
    try {
        if (const detail::BuiltInClass* c = detail::findBuiltIn(std::string(progId))) {
            *clsid = c->clsid;
            return S_OK;
        }
        std::string text;
        if (!detail::readClassesText(std::string(progId) + "\\CLSID", &text)) {
            return CO_E_CLASSSTRING;
        }
        // guidFromText leaves its output alone on bad text, so the caller still sees GUID_NULL
        // along with the error.
        return guidFromText(text.c_str(), clsid) ? S_OK : CO_E_CLASSSTRING;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) noexcept {
    if (clsid == nullptr) return E_INVALIDARG;
    if (progId == nullptr) {
        *clsid = GUID_NULL;
        return CO_E_CLASSSTRING;
    }
    try {
        size_t n = 0;
        while (progId[n] != 0) ++n;
        return clsidFromProgIdA(ansiFromWide(progId, n).c_str(), clsid);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) noexcept {
    if (progId == nullptr) return E_INVALIDARG;
    *progId = nullptr;
    try {
        std::string text;
        // A built-in class without a ProgID falls through to the registry, which may still name
        // one.
        if (const detail::BuiltInClass* c = detail::findBuiltIn(clsid); c && !c->progId.empty()) {
            text = c->progId;
        } else if (!detail::readClassesText(detail::clsidKey(clsid) + "\\ProgID", &text) ||
                   text.empty()) {
            return REGDB_E_CLASSNOTREG;
        }
        const std::u16string wide = wideFromAnsi(text);
        // The block comes from the task allocator because the caller takes it over and releases it
        // with CoTaskMemFree.
        auto* block = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
        if (block == nullptr) return E_OUTOFMEMORY;
        for (size_t i = 0; i < wide.size(); ++i) block[i] = wide[i];
        block[wide.size()] = 0;
        *progId = block;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace win
