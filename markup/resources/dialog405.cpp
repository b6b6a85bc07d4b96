// Dialog 405, the arrow style dialog: four head types (radio buttons 1003
// to 1006, their samples drawn in frames 1019 to 1022), the head size (edit
// 1000 and scroll bar 1036), the preview frame 1023, OK and Cancel.
#include <win/controls.h>
#include <win/dlgtemplate.h>
#include <win/resource.h>
#include <win/window.h>

namespace {

using namespace win;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The radio buttons have no text, so the frames beside them tell the choices apart: a frame's id
// is its button's plus 16, 1003 with 1019 up to 1006 with 1022. The next id, 1023, is the preview
// and not a fifth sample. Both labels rely on order: Alt+C moves to the control after the first,
// radio button 1003, and Alt+A to the edit 1000, with the scroll bar following it in tab order.
const DialogTemplate kArrowStyle(
    {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, 196, 128, "", "MS Sans Serif", 8},
    {
        {"Static", -1, "&Choose arrow style:", kChild | SS_LEFT, 7, 6, 90, 8},
        {"Button", 1003, "", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 9, 18, 12, 10},
        {"Button", 1004, "", kChild | BS_AUTORADIOBUTTON, 9, 32, 12, 10},
        {"Button", 1005, "", kChild | BS_AUTORADIOBUTTON, 9, 46, 12, 10},
        {"Button", 1006, "", kChild | BS_AUTORADIOBUTTON, 9, 60, 12, 10},
        {"Static", 1019, "", kChild | SS_BLACKFRAME, 24, 17, 64, 12},
        {"Static", 1020, "", kChild | SS_BLACKFRAME, 24, 31, 64, 12},
        {"Static", 1021, "", kChild | SS_BLACKFRAME, 24, 45, 64, 12},
        {"Static", 1022, "", kChild | SS_BLACKFRAME, 24, 59, 64, 12},
        {"Static", -1, "Choose &arrow size:", kChild | SS_LEFT, 7, 80, 90, 8},
        {"Edit", 1000, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 9, 92, 26, 12},
        {"ScrollBar", 1036, "", kChild | SBS_HORZ | WS_TABSTOP, 40, 93, 48, 10},
        {"Static", 1023, "", kChild | SS_BLACKFRAME, 100, 17, 88, 87},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 44, 110, 50, 14},
        {"Button", 2, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 102, 110, 50, 14},
    });

// Reads the finished template, so it has to stay below kArrowStyle.
const ResourceEntry kDialogs[] = {{RT_DIALOG, 405, kArrowStyle.data(), kArrowStyle.size()}};
const ResourceTable kDialogTable(kDialogs);

}  // namespace
