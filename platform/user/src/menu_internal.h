// The menu records behind HMENU values.
#ifndef USER_MENU_INTERNAL_H
#define USER_MENU_INTERNAL_H

#include <win/handles.h>
#include <win/menu.h>

#include <mutex>
#include <string>
#include <vector>

namespace win::user {

struct MenuItem {
    UINT flags = 0;  // MF_POPUP, MF_SEPARATOR and the state bits
    UINT id = 0;     // command id (16 bits)
    HMENU sub;       // the submenu of a popup item
    std::string text;
};

struct Menu {
    bool popup = false;  // CreatePopupMenu (else a menu bar)
    std::vector<MenuItem> items;
    HMENU parent;  // the menu whose popup item opens this one
    HWND window;   // the window whose menu bar this is
};

// Every menu call holds this lock while it reads or changes menus, so that
// a record found stays valid until it is released.
std::mutex& menuMutex();
HandleTable<Menu, HMENU>& menuTable();

// An item found by position or command; menu null when there is none.
struct FoundItem {
    Menu* menu = nullptr;
    size_t index = 0;
    HMENU holder;  // the handle of menu
    MenuItem& item() const { return menu->items[index]; }
};
// Under the lock.
FoundItem findItem(HMENU menu, UINT item, UINT flags);

// A menu from a template in memory (the RT_MENU layout), checked as
// LoadMenuA checks it.
HMENU loadMenuTemplate(const void* bytes, SIZE_T size) noexcept;

// Destroys a menu and its submenus, under the lock.
void destroyMenuTree(HMENU menu);

// A copy of a menu's items, for showing them; empty for a bad handle.
std::vector<MenuItem> menuItems(HMENU menu);

}  // namespace win::user

#endif
