// Window classes: registration, lookup by name or atom, removal.
#include <win/error.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Keeps the process's window classes in one locked list and counts the windows of each.
// registerClass checks the description, folds the name to an upper-case key and gives out the
// lowest free atom from 0xC000 to 0xFFFF. acquireClass finds a class by name or atom and raises
// its window count, releaseClass lowers it, and UnregisterClassA refuses while it is above zero.
constexpr ATOM kFirstAtom = 0xC000;
constexpr int kMaxExtraBytes = 4096;

// The mutex guards the list and also the window counts inside the classes.
struct ClassRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<WindowClass>> classes;
};

ClassRegistry& registry() {
    static auto* r = new ClassRegistry;  // lives as long as the process
    return *r;
}

// The class of a name or atom; the registry's lock is held.
std::vector<std::shared_ptr<WindowClass>>::iterator findLocked(ClassRegistry& r, LPCSTR name,
                                                               const std::string& key) {
    return std::find_if(r.classes.begin(), r.classes.end(), [&](const auto& c) {
        // An atom is compared by number and the key is ignored, which is why callers pass an empty
        // key with it.
        return IS_INTRESOURCE(name) ? c->atom == reinterpret_cast<uintptr_t>(name) : c->key == key;
    });
}

ATOM registerClass(const WNDCLASSA& wc, WidgetFactory factory = nullptr) {
    LPCSTR name = wc.lpszClassName;
    // A new class needs a real name, not an atom. IS_INTRESOURCE is tested before the first
    // character is read because such a value is a small number, not an address.
    if (wc.lpfnWndProc == nullptr || name == nullptr || IS_INTRESOURCE(name) || *name == '\0' ||
        wc.cbClsExtra < 0 || wc.cbClsExtra > kMaxExtraBytes || wc.cbWndExtra < 0 ||
        wc.cbWndExtra > kMaxExtraBytes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        auto cls = std::make_shared<WindowClass>();
        cls->name = name;
        cls->key = foldName(name);
        cls->style = wc.style;
        cls->proc = wc.lpfnWndProc;
        cls->classExtra = wc.cbClsExtra;
        cls->windowExtra = wc.cbWndExtra;
        cls->instance = wc.hInstance;
        cls->icon = wc.hIcon;
        cls->cursor = wc.hCursor;
        cls->background = wc.hbrBackground;
        cls->widgetFactory = factory;
        // A menu given by resource number has no text to copy, so menuName stays empty.
        if (wc.lpszMenuName != nullptr && !IS_INTRESOURCE(wc.lpszMenuName)) {
            cls->menuName = wc.lpszMenuName;
        }
        ClassRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        // The check and the push_back below share one lock, so two threads cannot both register
        // the same name.
        if (findLocked(r, name, cls->key) != r.classes.end()) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
        // The lowest atom no class holds.
        std::vector<bool> used(0x10000 - kFirstAtom);
        // Indexes are offsets from kFirstAtom. With 0xC000 and 0xC002 held, entries 0 and 2 are
        // set and the new class gets 0xC001; an atom freed by UnregisterClassA is thus given out
        // again.
        for (const auto& c : r.classes) used[c->atom - kFirstAtom] = true;
        auto freeAtom = std::find(used.begin(), used.end(), false);
        if (freeAtom == used.end()) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        cls->atom = static_cast<ATOM>(kFirstAtom + (freeAtom - used.begin()));
        r.classes.push_back(cls);
        return cls->atom;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

}  // namespace

std::string foldName(LPCSTR name) {
    std::string key(name);
    // toupper is undefined for negative values other than EOF, so the char goes through unsigned
    // char first. "Edit" and "EDIT" fold to the same key.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

ATOM registerSystemClass(const WNDCLASSA& wc, WidgetFactory factory) noexcept {
    return registerClass(wc, factory);
}

std::shared_ptr<WindowClass> acquireClass(LPCSTR name) noexcept {
    if (name == nullptr) return nullptr;
    // Done before the lock is taken: registerSystemClass locks the same mutex, which is not
    // recursive.
    registerStandardClasses();
    try {
        std::string key = IS_INTRESOURCE(name) ? std::string() : foldName(name);
        ClassRegistry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = findLocked(r, name, key);
        if (it == r.classes.end()) return nullptr;
        // Counting under the lock keeps UnregisterClassA from removing the class between the
        // lookup and the count.
        ++(*it)->windows;
        return *it;
    } catch (...) {
        return nullptr;
    }
}

// Must be called once for each successful acquireClass, or the class can never be unregistered or
// loses count of a living window.
void releaseClass(WindowClass& cls) noexcept {
    ClassRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    --cls.windows;
}

}  // namespace user

ATOM RegisterClassA(const WNDCLASSA* wc) noexcept {
    user::registerStandardClasses();
    if (wc == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return user::registerClass(*wc);
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) noexcept {
    user::registerStandardClasses();
    // The size must match exactly. Of the extended structure only the fields shared with WNDCLASSA
    // are passed on, so the small icon is dropped.
    if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return user::registerClass(WNDCLASSA{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra,
                                         wc->hInstance, wc->hIcon, wc->hCursor, wc->hbrBackground,
                                         wc->lpszMenuName, wc->lpszClassName});
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) noexcept {
    if (className == nullptr) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    try {
        std::string key = IS_INTRESOURCE(className) ? std::string() : user::foldName(className);
        user::ClassRegistry& r = user::registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = user::findLocked(r, className, key);
        if (it == r.classes.end()) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return FALSE;
        }
        if ((*it)->windows > 0) {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
        // This drops only the registry's reference; a shared pointer held elsewhere keeps the
        // class object alive.
        r.classes.erase(it);
        return TRUE;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

}  // namespace win
