// Writing keys of HKEY_CLASSES_ROOT, and deleting key trees.
#include "regwrite.h"

#include <win/comreg.h>

#include <cstring>
#include <string>
#include <vector>

namespace win::detail {

// Creates and fills single keys below HKEY_CLASSES_ROOT, and deletes whole key trees under a given
// root. Deletion works from the leaves up, since RegDeleteKeyA refuses a key that still has
// subkeys. In both directions the first error is kept, and the close result counts only if nothing
// failed before.
LONG writeClassesText(const std::string& path, LPCSTR valueName, const char* value) {
    HKEY key;
    LONG error = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr,
                                 REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS) return error;
    if (value != nullptr) {
        // REG_SZ data includes its terminator, hence the extra byte: "0" is stored as 2 bytes.
        error = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                               static_cast<DWORD>(std::strlen(value) + 1));
    }
    const LONG closed = RegCloseKey(key);
    return error != ERROR_SUCCESS ? error : closed;
}

}  // namespace win::detail

namespace win {

namespace {

LONG deleteTree(HKEY parent, const std::string& path, int depth) {
    // Bounds the recursion, and with it the stack, on very deep trees.
    if (depth > 512) return ERROR_INVALID_PARAMETER;
    HKEY key;
    LONG error = RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS) return error;
    // The names are collected before anything is deleted, because deleting a subkey shifts the
    // enumeration indexes and the next one would be skipped.
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        // Room for a key name of 255 characters and its terminator. `size` goes in as the buffer
        // size and comes back without the terminator, so it must be reset each round.
        char name[256];
        DWORD size = sizeof name;
        const LONG e = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (e == ERROR_NO_MORE_ITEMS) break;
        if (e != ERROR_SUCCESS) {
            RegCloseKey(key);
            return e;
        }
        children.emplace_back(name, size);
    }
    for (const std::string& child : children) {
        error = deleteTree(key, child, depth + 1);
        // A child that can't be deleted stops the work: its later siblings and this key stay.
        if (error != ERROR_SUCCESS) break;
    }
    const LONG closed = RegCloseKey(key);
    if (error == ERROR_SUCCESS) error = closed;
    if (error != ERROR_SUCCESS) return error;
    error = RegDeleteKeyA(parent, path.c_str());
    // Someone else may have deleted the key in the meantime; the goal is reached all the same.
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

}  // namespace

LONG comDeleteKeyTree(HKEY root, LPCSTR path) noexcept {
    // An empty path would open the root itself and delete everything below it.
    if (path == nullptr || *path == 0) return ERROR_INVALID_PARAMETER;
    try {
        return deleteTree(root, path, 0);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

}  // namespace win
