// Dialog 400, the button dialog: the button's text (edit 1000), its shape
// (radio buttons 1003 Square and 1004 Round), OK, Cancel and Font... (3).
#include <win/controls.h>
#include <win/dlgtemplate.h>
#include <win/resource.h>
#include <win/window.h>

namespace {

using namespace win;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The group box precedes 1003, which opens the radio group, and WS_GROUP on OK ends it, so Square
// and Round clear one another and the arrow keys stay between them. Font... belongs to the group
// that OK starts. The label stands directly before edit 1000 so that Alt+E lands there.
const DialogTemplate kButton(
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 200, 104, "", "MS Sans Serif", 8},
    {
        {"Static", -1, "&Enter button text:", kChild | SS_LEFT, 7, 7, 120, 8},
        {"Edit", 1000, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 18, 186, 12},
        {"Button", -1, "&Choose button shape:", kChild | BS_GROUPBOX, 7, 36, 120, 42},
        {"Button", 1003, "&Square", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 15, 48, 80,
         10},
        {"Button", 1004, "&Round", kChild | BS_AUTORADIOBUTTON, 15, 62, 80, 10},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 140, 38, 53, 14},
        {"Button", 2, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 140, 56, 53, 14},
        {"Button", 3, "&Font...", kChild | BS_PUSHBUTTON | WS_TABSTOP, 140, 84, 53, 14},
    });

// Must follow kButton, whose data and size are read while this array is initialised.
const ResourceEntry kDialogs[] = {{RT_DIALOG, 400, kButton.data(), kButton.size()}};
const ResourceTable kDialogTable(kDialogs);

}  // namespace
