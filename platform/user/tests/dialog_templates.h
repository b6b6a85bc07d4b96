// The dialog templates of the tests and of the template fuzz target's seeds.
#ifndef USER_DIALOG_TEMPLATES_H
#define USER_DIALOG_TEMPLATES_H

#include <win/dlgtemplate.h>
#include <win/window.h>

namespace usertest {

using namespace win;

inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Template 10000: the modeless print progress dialog, 149 x 96 units.
const DialogTemplate& printingTemplate();
// Template 103: Find, with the label "&Find:", edit 5, check box 6, the
// default button 3, button 4 and Cancel (2).
const DialogTemplate& findTemplate();

}  // namespace usertest

#endif
