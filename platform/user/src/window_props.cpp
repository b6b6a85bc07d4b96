// Window properties: handles kept under names or atoms.
#include <win/error.h>

#include <algorithm>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// The key of a property name; false for a null name or when memory runs out.
bool propertyKey(LPCSTR name, Property* key) {
    if (name == nullptr) return false;
    if (IS_INTRESOURCE(name)) {
        key->atom = reinterpret_cast<uintptr_t>(name);
        return true;
    }
    try {
        key->atom = 0;
        key->key = foldName(name);
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<Property>::iterator findProperty(Window& w, const Property& key) {
    return std::find_if(w.properties.begin(), w.properties.end(),
                        [&](const Property& p) { return p.atom == key.atom && p.key == key.key; });
}

// The value of a property, taken out when `remove`; null when there is none.
HANDLE lookUp(HWND hwnd, LPCSTR name, bool remove) {
    Property key;
    HANDLE data;
    if (!propertyKey(name, &key)) return data;
    withWindow(hwnd, [&](Window& w) {
        auto it = findProperty(w, key);
        if (it == w.properties.end()) return;
        data = it->data;
        if (remove) w.properties.erase(it);
    });
    return data;
}

}  // namespace
}  // namespace user

using user::Property;
using user::Window;

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) noexcept {
    Property entry;
    if (!user::propertyKey(name, &entry)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    entry.data = data;
    BOOL stored = FALSE;
    bool found = user::withWindow(hwnd, [&](Window& w) {
        auto it = user::findProperty(w, entry);
        if (it != w.properties.end()) {
            it->data = data;
            stored = TRUE;
            return;
        }
        try {
            w.properties.push_back(std::move(entry));
            stored = TRUE;
        } catch (...) {
        }
    });
    if (!found) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    } else if (!stored) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    }
    return stored;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) noexcept {
    return user::lookUp(hwnd, name, false);
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) noexcept {
    return user::lookUp(hwnd, name, true);
}

}  // namespace win
