// Menus and their items: the menu table, adding, changing and removing
// items, their states, ids, texts and submenus.
#include <win/error.h>

#include <algorithm>
#include <cstring>

#include "menu_internal.h"
#include "window_internal.h"

namespace win {
namespace user {
namespace {

// Keeps menus as records in a handle table, linked into trees: a popup item holds its submenu's
// handle, and the submenu's parent names the menu with that item. New and changed items pass
// through makeItem, which checks them before a record is touched; items leave through takeOut,
// whole trees through destroyTree. A menu has a parent or a window, not both, so no submenu is
// shared and no tree holds itself. The mutex is not recursive, so code that runs under it must not
// call the public functions.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK | MF_MENUBARBREAK;

// Unlike a plain table lookup, this sets the last error, for calls that report a bad handle to the
// program.
Menu* findMenu(HMENU menu) {
    Menu* m = menuTable().find(menu);
    if (m == nullptr) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// Searches depth first in item order, so a match inside an earlier submenu wins over a later one
// in the outer menu. Popup items themselves do not match. The holder in the answer is the submenu
// where the item sits, not the menu the search began with.
FoundItem findByCommand(HMENU menu, UINT id) {
    Menu* m = menuTable().find(menu);
    if (m == nullptr) return {};
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if (it.flags & MF_POPUP) {
            if (FoundItem inner = findByCommand(it.sub, id); inner.menu != nullptr) return inner;
        } else if (it.id == id) {
            return {m, i, menu};
        }
    }
    return {};
}

// Destroys a menu and its submenus; under the lock.
void destroyTree(HMENU menu) {
    // Once out of the table the record belongs to m alone, so its items can be walked while the
    // submenus go; it is freed on return.
    std::unique_ptr<Menu> m = menuTable().remove(menu);
    if (!m) return;
    for (const MenuItem& it : m->items) {
        if (it.flags & MF_POPUP) destroyTree(it.sub);
    }
}

// Builds the item that AppendMenuA, InsertMenuA and ModifyMenuA describe for
// `target`; `replacing` is the submenu the item opens now (ModifyMenuA).
// Answers 0 or the last error to set.
DWORD makeItem(HMENU target, UINT flags, UINT_PTR idNewItem, LPCSTR text, HMENU replacing,
               MenuItem* out) {
    if (flags & (MF_BITMAP | MF_OWNERDRAW)) return ERROR_INVALID_PARAMETER;
    MenuItem item;
    // Bits that only steer the call, such as MF_BYPOSITION, are dropped here and do not end up in
    // the item.
    item.flags = flags & kStateBits;
    if (flags & MF_POPUP) {
        HMENU sub(static_cast<uint32_t>(idNewItem));
        Menu* s = menuTable().find(sub);
        if (s == nullptr) return ERROR_INVALID_MENU_HANDLE;
        // A submenu has one place: one that already has a parent or is a window's bar is refused.
        // The exception is the submenu that the modified item opens now, whose parent is set for
        // that very reason.
        if (sub != replacing && (s->parent || s->window)) return ERROR_INVALID_PARAMETER;
        // The new submenu must not hold the menu it goes into.
        for (HMENU up = target; up;) {
            // The walk starts at target, so a menu cannot go into itself either. If A holds B,
            // putting A into B looks at B, then at its parent A, and fails there.
            if (up == sub) return ERROR_INVALID_PARAMETER;
            Menu* u = menuTable().find(up);
            up = u != nullptr ? u->parent : HMENU();
        }
        item.flags |= MF_POPUP;
        item.sub = sub;
    } else {
        // Ids keep 16 bits, as findItem masks the id it looks for: 0x10064 is stored as 0x64, that
        // is 100.
        item.id = static_cast<UINT>(idNewItem & 0xFFFF);
        if (flags & MF_SEPARATOR) item.flags |= MF_SEPARATOR;
    }
    // A small integer passed in place of a pointer must not be read as a string; the text then
    // stays empty.
    if (!(flags & MF_SEPARATOR) && text != nullptr && !IS_INTRESOURCE(text)) {
        try {
            item.text = text;
        } catch (...) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    *out = std::move(item);
    return 0;
}

HMENU createMenu(bool popup) {
    HMENU h;
    // The callers are noexcept, so an exception has to end here. The handle then stays null, which
    // sets the error below.
    try {
        auto m = std::make_unique<Menu>();
        m->popup = popup;
        std::lock_guard<std::mutex> lock(menuMutex());
        h = menuTable().insert(std::move(m));
    } catch (...) {
    }
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

// Puts a new item before `index` of the menu (index past the end appends).
BOOL insertAt(HMENU menu, size_t index, UINT flags, UINT_PTR idNewItem, LPCSTR text) {
    Menu* m = findMenu(menu);
    if (m == nullptr) return FALSE;
    MenuItem item;
    if (DWORD error = makeItem(menu, flags, idNewItem, text, HMENU(), &item)) {
        SetLastError(error);
        return FALSE;
    }
    try {
        // Clamping the index turns SIZE_MAX, or a position past the end, into an append. The item
        // is copied, as its flags and submenu are needed below.
        m->items.insert(m->items.begin() + std::min(index, m->items.size()), item);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    // The parent is set only once the item is in, so a failed insert leaves the submenu free. The
    // lookup finds the submenu because makeItem found it under the same lock.
    if (item.flags & MF_POPUP) menuTable().find(item.sub)->parent = menu;
    return TRUE;
}

BOOL takeOut(HMENU menu, UINT position, UINT flags, bool destroySubmenu) {
    std::lock_guard<std::mutex> lock(menuMutex());
    if (findMenu(menu) == nullptr) return FALSE;
    FoundItem found = findItem(menu, position, flags);
    if (found.menu == nullptr) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Moved out before the erase, because the submenu handle is still needed afterwards.
    MenuItem item = std::move(found.item());
    found.menu->items.erase(found.menu->items.begin() + ptrdiff_t(found.index));
    if (item.flags & MF_POPUP) {
        if (destroySubmenu) {
            destroyTree(item.sub);
        } else if (Menu* s = menuTable().find(item.sub)) {
            // Without a parent, the kept submenu can go into another menu or be destroyed on its
            // own.
            s->parent = HMENU();
        }
    }
    return TRUE;
}

}  // namespace

std::mutex& menuMutex() {
    static auto* m = new std::mutex;  // lives as long as the process
    return *m;
}

HandleTable<Menu, HMENU>& menuTable() {
    static auto* table = new HandleTable<Menu, HMENU>(HandleKind::Menu);
    return *table;
}

FoundItem findItem(HMENU menu, UINT item, UINT flags) {
    if (flags & MF_BYPOSITION) {
        Menu* m = menuTable().find(menu);
        if (m == nullptr || item >= m->items.size()) return {};
        return {m, item, menu};
    }
    // MF_BYCOMMAND is zero, so flags without MF_BYPOSITION mean a search by command, submenus
    // included.
    return findByCommand(menu, item & 0xFFFF);
}

void destroyMenuTree(HMENU menu) {
    destroyTree(menu);
}

std::vector<MenuItem> menuItems(HMENU menu) {
    std::lock_guard<std::mutex> lock(menuMutex());
    Menu* m = menuTable().find(menu);
    return m != nullptr ? m->items : std::vector<MenuItem>();
}

}  // namespace user

using user::FoundItem;
using user::Menu;
using user::menuMutex;
using user::menuTable;

HMENU CreateMenu() noexcept {
    return user::createMenu(false);
}

HMENU CreatePopupMenu() noexcept {
    return user::createMenu(true);
}

BOOL DestroyMenu(HMENU menu) noexcept {
    HWND window;
    {
        std::lock_guard<std::mutex> lock(menuMutex());
        Menu* m = user::findMenu(menu);
        if (m == nullptr) return FALSE;
        // Destroying a submenu here would leave its parent's item with a dead handle; it has to be
        // removed from the parent first.
        if (m->parent) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        window = m->window;
        user::destroyTree(menu);
    }
    // SetMenu takes the menu lock itself, so it must be released by now. The call drops the
    // window's entry for the dead menu and takes down the bar.
    if (window) SetMenu(window, HMENU());
    return TRUE;
}

BOOL IsMenu(HMENU menu) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    return menuTable().find(menu) != nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    return user::insertAt(menu, SIZE_MAX, flags, idNewItem, text);
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    // findItem sets no error, so a bad handle is told apart from a missing item here.
    if (user::findMenu(menu) == nullptr) return FALSE;
    if (flags & MF_BYPOSITION) return user::insertAt(menu, position, flags, idNewItem, text);
    // Before the command: in the (sub)menu that holds it.
    FoundItem found = user::findItem(menu, position, flags);
    if (found.menu == nullptr) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    return user::insertAt(found.holder, found.index, flags, idNewItem, text);
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    if (user::findMenu(menu) == nullptr) return FALSE;
    FoundItem found = user::findItem(menu, position, flags);
    if (found.menu == nullptr) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    HMENU old = (found.item().flags & MF_POPUP) ? found.item().sub : HMENU();
    user::MenuItem item;
    // The target is the menu that holds the item, which may be a submenu of the one passed in; the
    // check for cycles has to start there.
    if (DWORD error = user::makeItem(found.holder, flags, idNewItem, text, old, &item)) {
        SetLastError(error);
        return FALSE;
    }
    found.item() = std::move(item);
    HMENU sub = (found.item().flags & MF_POPUP) ? found.item().sub : HMENU();
    // The old submenu goes only after the new item is built and stored, so a failed call changes
    // nothing. Passing the same submenu again keeps it.
    if (old && sub != old) user::destroyTree(old);
    if (sub) menuTable().find(sub)->parent = found.holder;
    return TRUE;
}

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) noexcept {
    return user::takeOut(menu, position, flags, false);
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) noexcept {
    return user::takeOut(menu, position, flags, true);
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    FoundItem found = user::findItem(menu, item, check);
    if (found.menu == nullptr) return 0xFFFFFFFF;
    UINT& flags = found.item().flags;
    DWORD before = flags & MF_CHECKED;
    // The one argument carries both the way to search and the new state: without MF_CHECKED in it,
    // the mark is removed.
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return before;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    FoundItem found = user::findItem(menu, item, enable);
    // Zero is the answer for an item that was enabled, so a missing item needs another value.
    if (found.menu == nullptr) return -1;
    UINT& flags = found.item().flags;
    const UINT bits = MF_GRAYED | MF_DISABLED;
    BOOL before = static_cast<BOOL>(flags & bits);
    flags = (flags & ~bits) | (enable & bits);
    return before;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    FoundItem found = user::findItem(menu, item, flags);
    if (found.menu == nullptr) return 0xFFFFFFFF;
    const user::MenuItem& it = found.item();
    if (!(it.flags & MF_POPUP)) return it.flags;
    size_t count = menuTable().find(it.sub)->items.size();
    // The submenu's item count goes above the flag byte, held to 255 to fit in eight bits: a
    // grayed popup item with 3 items below gives 0x300 | 0x11 = 0x311.
    return UINT(std::min<size_t>(count, 0xFF) << 8) | (it.flags & 0xFF);
}

int GetMenuItemCount(HMENU menu) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    Menu* m = user::findMenu(menu);
    return m != nullptr ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    if (position < 0) return 0xFFFFFFFF;
    FoundItem found = user::findItem(menu, UINT(position), MF_BYPOSITION);
    if (found.menu == nullptr || (found.item().flags & MF_POPUP)) return 0xFFFFFFFF;
    return found.item().id;
}

HMENU GetSubMenu(HMENU menu, int position) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    if (position < 0) return HMENU();
    FoundItem found = user::findItem(menu, UINT(position), MF_BYPOSITION);
    if (found.menu == nullptr || !(found.item().flags & MF_POPUP)) return HMENU();
    return found.item().sub;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) noexcept {
    std::lock_guard<std::mutex> lock(menuMutex());
    FoundItem found = user::findItem(menu, item, flags);
    if (found.menu == nullptr) return 0;
    const std::string& text = found.item().text;
    // Without a buffer the answer is the full length, terminator not counted, so a caller can size
    // its buffer.
    if (buffer == nullptr) return int(std::min<size_t>(text.size(), INT32_MAX));
    if (size <= 0) return 0;
    // One byte is kept for the terminator: size 5 and "Open file" give "Open" and the answer 4.
    size_t n = std::min(text.size(), size_t(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return int(n);
}

}  // namespace win
