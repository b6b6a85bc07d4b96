// Menu templates from outside (RT_MENU resources of data-file modules): a
// template that loads gives a menu whose items can all be walked.
#include <win/menu.h>

#include <cstddef>
#include <cstdint>

#include "menu_internal.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void walk(win::HMENU menu, int depth) {
    check(depth <= 17);
    const int count = win::GetMenuItemCount(menu);
    check(count >= 0);
    char text[64];
    for (int i = 0; i < count; ++i) {
        win::GetMenuStringA(menu, win::UINT(i), text, sizeof text, win::MF_BYPOSITION);
        if (win::HMENU sub = win::GetSubMenu(menu, i)) walk(sub, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    win::HMENU menu = win::user::loadMenuTemplate(data, size);
    if (!menu) return 0;
    walk(menu, 0);
    check(win::DestroyMenu(menu));
    check(!win::IsMenu(menu));
    return 0;
}
