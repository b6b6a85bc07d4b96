// The framework's menu object over an HMENU. A menu it made, loaded or was
// given with Attach is destroyed with the object; Detach gives it up.
// Submenus are answered as objects the menu object keeps, which do not own
// their menus.
#ifndef AFX_MENU_H
#define AFX_MENU_H

#include <win/menu.h>
#include <win/module.h>

#include <map>
#include <memory>

namespace afx {

class Wnd;

class Menu {
  public:
    Menu() noexcept = default;
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    win::HMENU m_hMenu;
    win::HMENU GetSafeHmenu() const noexcept { return m_hMenu; }

    // FALSE when the object holds a menu already or the handle is null.
    win::BOOL Attach(win::HMENU menu) noexcept;
    win::HMENU Detach() noexcept;
    win::BOOL CreateMenu() noexcept;
    win::BOOL CreatePopupMenu() noexcept;
    // A menu resource of the framework's resource module.
    win::BOOL LoadMenu(win::UINT id) noexcept;
    win::BOOL LoadMenu(win::LPCSTR name) noexcept;
    win::BOOL DestroyMenu() noexcept;

    win::BOOL AppendMenu(win::UINT flags, win::UINT_PTR id = 0,
                         win::LPCSTR text = nullptr) noexcept;
    win::BOOL InsertMenu(win::UINT position, win::UINT flags, win::UINT_PTR id = 0,
                         win::LPCSTR text = nullptr) noexcept;
    win::BOOL ModifyMenu(win::UINT position, win::UINT flags, win::UINT_PTR id = 0,
                         win::LPCSTR text = nullptr) noexcept;
    win::BOOL RemoveMenu(win::UINT position, win::UINT flags) noexcept;
    win::BOOL DeleteMenu(win::UINT position, win::UINT flags) noexcept;
    win::UINT CheckMenuItem(win::UINT item, win::UINT check) noexcept;
    win::UINT EnableMenuItem(win::UINT item, win::UINT enable) noexcept;
    win::UINT GetMenuState(win::UINT item, win::UINT flags) const noexcept;
    int GetMenuItemCount() const noexcept;
    win::UINT GetMenuItemID(int position) const noexcept;
    int GetMenuString(win::UINT item, win::LPSTR buffer, int size, win::UINT flags) const noexcept;
    // The submenu at a position (null for none).
    Menu* GetSubMenu(int position) noexcept;
    // Tracks the menu as a popup for `owner` (TrackPopupMenu).
    win::BOOL TrackPopupMenu(win::UINT flags, int x, int y, Wnd* owner,
                             const win::RECT* exclude = nullptr) noexcept;

  private:
    // Submenu objects give their menus up rather than destroy them.
    struct Unowned {
        void operator()(Menu* menu) const noexcept;
    };
    std::map<uint32_t, std::unique_ptr<Menu, Unowned>> submenus_;
};

}  // namespace afx

#endif
