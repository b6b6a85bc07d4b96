// Menu objects: owning an HMENU, the menu calls on it, its submenus.
#include <afx/menu.h>
#include <afx/wnd.h>

namespace afx {

using namespace win;

// Wraps an HMENU and destroys it with the wrapper. Attach takes a handle only while the wrapper is
// empty, and Detach hands it back. Submenus get wrappers of their own, kept in submenus_ and made
// by GetSubMenu; those do not own their handles, since Windows destroys a submenu with its parent.
Menu::~Menu() {
    DestroyMenu();
}

void Menu::Unowned::operator()(Menu* menu) const noexcept {
    // Detaching first leaves the destructor nothing to destroy.
    menu->Detach();
    delete menu;
}

BOOL Menu::Attach(HMENU menu) noexcept {
    if (m_hMenu || !menu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU Menu::Detach() noexcept {
    const HMENU was = m_hMenu;
    m_hMenu = HMENU();
    // Pointers obtained from GetSubMenu become invalid here.
    submenus_.clear();
    return was;
}

BOOL Menu::CreateMenu() noexcept {
    return Attach(win::CreateMenu());
}
BOOL Menu::CreatePopupMenu() noexcept {
    return Attach(win::CreatePopupMenu());
}

BOOL Menu::LoadMenu(UINT id) noexcept {
    return LoadMenu(MAKEINTRESOURCEA(id));
}

BOOL Menu::LoadMenu(LPCSTR name) noexcept {
    // Tested before loading, so that no menu is loaded which Attach would then refuse.
    if (m_hMenu) return FALSE;
    return Attach(LoadMenuA(AfxGetResourceHandle(), name));
}

BOOL Menu::DestroyMenu() noexcept {
    submenus_.clear();
    if (!m_hMenu) return FALSE;
    return win::DestroyMenu(Detach());
}

BOOL Menu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text) noexcept {
    // With MF_POPUP, id carries the handle of a submenu, which then belongs to this menu. A
    // wrapper that owned it must Detach it.
    return AppendMenuA(m_hMenu, flags, id, text);
}
BOOL Menu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) noexcept {
    return InsertMenuA(m_hMenu, position, flags, id, text);
}
BOOL Menu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) noexcept {
    return ModifyMenuA(m_hMenu, position, flags, id, text);
}
BOOL Menu::RemoveMenu(UINT position, UINT flags) noexcept {
    // Takes a submenu out without destroying it, whereas DeleteMenu destroys it too.
    return win::RemoveMenu(m_hMenu, position, flags);
}
BOOL Menu::DeleteMenu(UINT position, UINT flags) noexcept {
    return win::DeleteMenu(m_hMenu, position, flags);
}
UINT Menu::CheckMenuItem(UINT item, UINT check) noexcept {
    // Answers the previous state, or 0xFFFFFFFF when there is no such item.
    return UINT(win::CheckMenuItem(m_hMenu, item, check));
}
UINT Menu::EnableMenuItem(UINT item, UINT enable) noexcept {
    return UINT(win::EnableMenuItem(m_hMenu, item, enable));
}
UINT Menu::GetMenuState(UINT item, UINT flags) const noexcept {
    return win::GetMenuState(m_hMenu, item, flags);
}
int Menu::GetMenuItemCount() const noexcept {
    return win::GetMenuItemCount(m_hMenu);
}
UINT Menu::GetMenuItemID(int position) const noexcept {
    return win::GetMenuItemID(m_hMenu, position);
}
int Menu::GetMenuString(UINT item, LPSTR buffer, int size, UINT flags) const noexcept {
    return GetMenuStringA(m_hMenu, item, buffer, size, flags);
}

Menu* Menu::GetSubMenu(int position) noexcept {
    const HMENU sub = win::GetSubMenu(m_hMenu, position);
    if (!sub) return nullptr;
    // Keyed by the handle, so repeated calls for the same submenu return the same object. The menu
    // owns it, and callers must not delete it.
    auto& held = submenus_[sub.value];
    if (!held) {
        held.reset(new Menu);
        held->Attach(sub);
    }
    return held.get();
}

BOOL Menu::TrackPopupMenu(UINT flags, int x, int y, Wnd* owner, const RECT* exclude) noexcept {
    // With TPM_RETURNCMD in flags the result is the chosen command's id and not just TRUE or
    // FALSE.
    return win::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner != nullptr ? owner->m_hWnd : HWND(),
                               exclude);
}

}  // namespace afx
