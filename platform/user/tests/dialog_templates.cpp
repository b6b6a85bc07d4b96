/*
 * Builds each dialog template as a function-local static, so it is made on the first call and
 * later calls return a reference to the same object. Callers may keep the reference until the
 * program ends.
 */
#include "dialog_templates.h"

#include <win/controls.h>

namespace usertest {

const DialogTemplate& printingTemplate() {
    // Each text line is a group of its own, so arrow keys don't move from one to the next.
    constexpr DWORD kLine = kChild | WS_GROUP | SS_CENTER;
    static const DialogTemplate t(
        {WS_POPUP | WS_CAPTION | DS_MODALFRAME, 6, 18, 149, 96, "", "MS Sans Serif", 8},
        {{"Static", -1, "Printing", kLine, 8, 9, 133, 8},
         {"Static", 4, "document", kLine, 8, 19, 133, 8},
         {"Static", -1, "on", kLine, 8, 29, 133, 8},
         {"Static", 5, "printer", kLine, 8, 39, 133, 8},
         {"Static", 6, "port", kLine, 8, 49, 133, 8},
         {"Static", 3, "page", kLine, 8, 59, 133, 8},
         {"Button", 2, "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 49, 74, 50, 14}});
    return t;
}

const DialogTemplate& findTemplate() {
    // WS_VISIBLE in the style sets this apart from the print template, which stays hidden until
    // something shows it.
    static const DialogTemplate t(
        {WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE, 0, 0, 236, 62, "Find", "MS Sans Serif",
         8},
        {{"Static", -1, "&Find:", kChild, 7, 9, 24, 8},
         {"Edit", 5, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 34, 7, 130, 12},
         {"Button", 6, "&Match Case", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 26, 60, 10},
         {"Button", 3, "Find &Next", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 172, 6, 58, 14},
         {"Button", 4, "Find &Previous", kChild | WS_TABSTOP | BS_PUSHBUTTON, 172, 23, 58, 14},
         {"Button", 2, "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 172, 40, 58, 14}});
    return t;
}

}  // namespace usertest
