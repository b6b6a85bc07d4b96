// Texts put into windows, menu items and message boxes.
#include <language/qvlang.h>
#include <win/menu.h>
#include <win/message.h>
#include <win/msgbox.h>
#include <win/window.h>

#include "lookup.h"

namespace {

using namespace win;

// Looks texts up by number into stack buffers and hands them to windows, message boxes and menus;
// a text not found arrives as an empty, terminated string. Menu changes read the item's state
// first, because ModifyMenuA replaces it along with the text. The sizes include the terminator, so
// 232 holds 231 characters.
constexpr int32_t kWindowTextSize = 1024;
constexpr int32_t kItemTextSize = 232;
constexpr int32_t kPopupTextSize = 256;
// GetMenuState answers -1, all bits set, for a missing item.
constexpr UINT kNoItem = 0xFFFFFFFF;

bool isMenu(HMENU menu) {
    return menu && IsMenu(menu);
}

}  // namespace

extern "C" {

int32_t SetWindowString(HWND window, int32_t number) {
    if (!IsWindow(window)) return 0;
    char text[kWindowTextSize];
    // The window's text is set as SetWindowTextA sets it.
    if (qvlang::lookUpText(number, text, sizeof text) > 0) {
        SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    }
    return 1;
}

int32_t LanguageMessageBox(HWND owner, int32_t number, int32_t caption, uint32_t style) {
    char text[kWindowTextSize];
    char title[kWindowTextSize];
    qvlang::lookUpText(number, text, sizeof text);
    qvlang::lookUpText(caption, title, sizeof title);
    return MessageBoxA(owner, text, title, style);
}

int32_t ModifyMenuItem(HWND window, HMENU menu, uint32_t item, int32_t number, uint32_t flags) {
    if (!isMenu(menu)) return 0;
    char text[kItemTextSize];
    qvlang::lookUpText(number, text, sizeof text);
    UINT state = GetMenuState(menu, item, flags);
    if (state == kNoItem) return 0;
    // The item argument also becomes the identifier, so with MF_BYPOSITION position 3 gets
    // identifier 3.
    if (!ModifyMenuA(menu, item, flags | state, item, text)) return 0;
    DrawMenuBar(window);
    return 1;
}

int32_t ModifyMenuPopup(HWND window, HMENU menu, int32_t position, int32_t number) {
    if (!isMenu(menu)) return 1;
    const UINT at = static_cast<UINT>(position);
    UINT state = GetMenuState(menu, at, MF_BYPOSITION);
    if (state == kNoItem) return 2;
    HMENU submenu = GetSubMenu(menu, position);
    if (!submenu) return 3;
    char text[kPopupTextSize];
    qvlang::lookUpText(number, text, sizeof text);
    // For a popup the state's high byte is its entry count: five entries give 0x0510, whose 0x0500
    // would read as MF_OWNERDRAW and MF_BYPOSITION, hence the mask. Passing the submenu again
    // keeps it attached.
    if (!ModifyMenuA(menu, at, (state & 0xFF) | MF_BYPOSITION | MF_POPUP, submenu.value, text)) {
        return 4;
    }
    DrawMenuBar(window);
    return 5;
}

HMENU GetMenuHandle(HANDLE handle, int32_t position) {
    if (!handle) return nullptr;
    // The handle's kind is unknown, so it is tested as a menu first, then as a window.
    if (IsMenu(HMENU(handle.value))) return GetSubMenu(HMENU(handle.value), position);
    if (IsWindow(HWND(handle.value))) return GetMenu(HWND(handle.value));
    return nullptr;
}

}  // extern "C"
