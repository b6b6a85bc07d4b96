// Menus: menu bars and popup menus named by HMENU values of the menu table,
// their items, loading them from RT_MENU resources, a top-level window's
// menu bar (a QMenuBar) and popup menus tracked at a screen point (a QMenu).
//
// An item is a command (a string with an id), a separator, or a popup item
// that opens a submenu; a submenu belongs to the item that opens it and is
// destroyed with it (DestroyMenu, DeleteMenu, ModifyMenuA). Items are named
// by position (MF_BYPOSITION, from 0) or by command id (MF_BYCOMMAND, the
// first command with that id, the submenus searched too). Menus are
// process-wide: any thread may change them. A destroyed or forged HMENU is
// not a menu, and every call refuses it (ERROR_INVALID_MENU_HANDLE).
//
// Texts are ANSI bytes; "&" marks the mnemonic and a tab puts the rest of
// the text in the shortcut column, as Qt shows them.
#ifndef WIN_MENU_H
#define WIN_MENU_H

#include <win/message.h>
#include <win/types.h>

namespace win {

inline constexpr UINT MF_INSERT = 0x0000;
inline constexpr UINT MF_CHANGE = 0x0080;
inline constexpr UINT MF_APPEND = 0x0100;
inline constexpr UINT MF_DELETE = 0x0200;
inline constexpr UINT MF_REMOVE = 0x1000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_BITMAP = 0x0004;
inline constexpr UINT MF_OWNERDRAW = 0x0100;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_MENUBARBREAK = 0x0020;
inline constexpr UINT MF_MENUBREAK = 0x0040;
inline constexpr UINT MF_HILITE = 0x0080;
inline constexpr UINT MF_END = 0x0080;  // last item of a level, in menu templates

inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_TOPALIGN = 0x0000;
inline constexpr UINT TPM_VCENTERALIGN = 0x0010;
inline constexpr UINT TPM_BOTTOMALIGN = 0x0020;
inline constexpr UINT TPM_NONOTIFY = 0x0080;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

inline constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
inline constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;
inline constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;

// A new empty menu bar, or popup menu; null when memory or handles run out.
HMENU CreateMenu() noexcept;
HMENU CreatePopupMenu() noexcept;
// Destroys a menu and its submenus (a window whose menu bar it is loses its
// bar). FALSE for a handle that is not a menu or a submenu of another menu.
BOOL DestroyMenu(HMENU menu) noexcept;
// TRUE exactly when the handle names a menu.
BOOL IsMenu(HMENU menu) noexcept;

// Adds an item at the end (AppendMenuA) or before the item named by
// `position` and MF_BYPOSITION / MF_BYCOMMAND (InsertMenuA; a position past
// the end, such as 0xFFFFFFFF, appends). flags: MF_STRING (text: the item's
// text) or MF_SEPARATOR, with MF_POPUP (idNewItem: the HMENU of a submenu
// that belongs to no other menu) and the state bits MF_GRAYED, MF_DISABLED,
// MF_CHECKED, MF_MENUBREAK, MF_MENUBARBREAK; otherwise idNewItem is the
// command id (its low 16 bits). FALSE for a bad menu or submenu, a submenu
// that is taken or would contain its own menu, MF_BITMAP or MF_OWNERDRAW
// (ERROR_INVALID_PARAMETER), an item that is not there
// (ERROR_MENU_ITEM_NOT_FOUND), no memory.
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR text) noexcept;
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) noexcept;
// Replaces the item's kind, id, text and state by those given, as
// InsertMenuA takes them; a submenu the item opened is destroyed unless the
// item opens the same one again.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR text) noexcept;
// Takes an item out; RemoveMenu keeps the submenu it opened (its handle
// stays valid and belongs to no menu), DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) noexcept;
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) noexcept;

// Sets MF_CHECKED or MF_UNCHECKED (check) and answers the check state
// before, or 0xFFFFFFFF when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) noexcept;
// Sets MF_ENABLED, MF_GRAYED or MF_DISABLED (and both) and answers the
// state before (those two bits), or 0xFFFFFFFF (-1 as BOOL) when there is
// no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) noexcept;
// The item's state bits (MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP,
// MF_SEPARATOR, MF_MENUBREAK, MF_MENUBARBREAK); for a popup item its
// submenu's item count in bits 8 to 15 and its state in the low byte.
// 0xFFFFFFFF when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags) noexcept;
// Number of items; -1 for a bad menu.
int GetMenuItemCount(HMENU menu) noexcept;
// The id of the item at a position: 0 for a separator, 0xFFFFFFFF for a
// popup item or when there is no item there.
UINT GetMenuItemID(HMENU menu, int position) noexcept;
// The submenu the item at a position opens; null for any other item.
HMENU GetSubMenu(HMENU menu, int position) noexcept;
// Copies the item's text, cut to size - 1 characters and terminated, and
// answers the characters copied; a null buffer answers the text's length.
// 0 when there is no such item (or size is 0).
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) noexcept;

// A top-level window's menu bar. SetMenu shows the menu as a QMenuBar
// across the top of the window (null removes the bar; the menu before is
// not destroyed); the menu's popups send WM_INITMENUPOPUP (wParam the
// submenu, lParam its position) to the window before they open, and a
// chosen command is posted as WM_COMMAND (wParam the id). FALSE for a child
// or message-only window, a window of another thread, a bad menu or one
// that is another's. A window's menu is destroyed with it.
BOOL SetMenu(HWND hwnd, HMENU menu) noexcept;
// The window's menu; null when it has none.
HMENU GetMenu(HWND hwnd) noexcept;
// Shows the menu bar again after its items changed.
BOOL DrawMenuBar(HWND hwnd) noexcept;

// Loads a menu from the module's RT_MENU resource (an id as
// MAKEINTRESOURCEA(n), or a name); the caller owns it (DestroyMenu). The
// resource is a menu template: a header of two 16-bit words (0, 0), then
// the items of the top level, each a 16-bit flags word (MF_ bits; MF_POPUP
// for an item that opens a submenu, MF_END on the last item of its level),
// a 16-bit command id except for popup items, and the text as ANSI bytes
// ending in a zero byte; a popup item is followed by its submenu's items.
// Separators are command items with id 0 and an empty text. Null with the
// error of FindResourceA, or ERROR_BAD_FORMAT for a template that ends
// early, nests deeper than 16 levels or holds MF_BITMAP or MF_OWNERDRAW.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) noexcept;

// Shows a popup menu at a screen point as a QMenu and waits until it
// closes. Before the menu opens, and before each submenu opens, the owner
// (a window of the calling thread) gets WM_INITMENUPOPUP (wParam the menu,
// lParam the submenu's position, 0 for the menu itself) so that it can set
// the items' states. A chosen command is posted to the owner as WM_COMMAND
// (wParam the id, lParam 0), unless TPM_RETURNCMD: the id is answered then
// (0 when nothing was chosen); TPM_NONOTIFY posts no WM_COMMAND either. Grey
// and disabled items cannot be chosen. Without TPM_RETURNCMD, TRUE once the
// menu closed. FALSE (0) for a bad menu or owner, a menu already tracked on
// the thread (ERROR_POPUP_ALREADY_ACTIVE), or without a Qt application on
// the calling thread. The last two arguments are accepted and unused.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* exclude) noexcept;

inline constexpr auto& AppendMenu = AppendMenuA;
inline constexpr auto& InsertMenu = InsertMenuA;
inline constexpr auto& ModifyMenu = ModifyMenuA;
inline constexpr auto& GetMenuString = GetMenuStringA;
inline constexpr auto& LoadMenu = LoadMenuA;

}  // namespace win

#endif
