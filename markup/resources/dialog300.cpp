// Dialogs of the text editor: 300 the angle (edit 1000, scroll bar 1002,
// preview frame 1019), 301 the background mode (radio buttons 1003 to
// 1005), 302 the background colour (radio buttons 1003 to 1018 beside the
// swatch frames 1019 to 1034).
#include <win/controls.h>
#include <win/dlgtemplate.h>
#include <win/resource.h>
#include <win/window.h>

namespace {

using namespace win;

// Each control in the templates below ORs this in; a control without WS_VISIBLE would be created
// but stay hidden.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// Positions and sizes are dialog units, scaled from the 8 point font, so the margins hold when the
// font differs: the frame 1019 runs from 7 to 193 of 200, leaving 7 on both sides. The label comes
// right before the edit because its mnemonic, Alt+A, passes the focus to the next control that can
// take it. Ids 1 and 2 are IDOK and IDCANCEL, which the dialog manager also sends for Enter and
// Esc.
const DialogTemplate kAngle(
    {kFrame, 0, 0, 200, 120, "", "MS Sans Serif", 8},
    {
        {"Static", -1, "&Angle (degrees):", kChild | SS_LEFT, 7, 8, 60, 8},
        {"Edit", 1000, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 70, 6, 40, 12},
        {"ScrollBar", 1002, "", kChild | SBS_HORZ | WS_TABSTOP, 7, 24, 186, 10},
        {"Static", 1019, "", kChild | SS_BLACKFRAME, 7, 40, 186, 56},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 44, 100, 50, 14},
        {"Button", 2, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 106, 100, 50, 14},
    });

// WS_GROUP on 1003 opens the radio group and the next WS_GROUP, on OK, closes it. Auto radio
// buttons clear only the others of their own group, so a new mode belongs between 1005 and OK,
// without WS_GROUP.
const DialogTemplate kMode(
    {kFrame, 0, 0, 150, 84, "", "MS Sans Serif", 8},
    {
        {"Button", -1, "Background mode", kChild | BS_GROUPBOX, 7, 4, 80, 58},
        {"Button", 1003, "&Transparent", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 14,
         16, 68, 10},
        {"Button", 1004, "&Opaque", kChild | BS_AUTORADIOBUTTON, 14, 30, 68, 10},
        {"Button", 1005, "T&inted", kChild | BS_AUTORADIOBUTTON, 14, 44, 68, 10},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 94, 8, 50, 14},
        {"Button", 2, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 94, 26, 50, 14},
    });

// A swatch frame has the id of its radio button plus 16: Black 1003 goes with 1019, Silver 1011
// with 1027, White 1018 with 1034. Both columns step by 14 units, and a frame sits one unit above
// its button and is one unit taller, so the two are centred on one line. The sixteen buttons form
// one group although they stand in two columns, since only 1003 carries WS_GROUP.
const DialogTemplate kColour(
    {kFrame, 0, 0, 172, 142, "", "MS Sans Serif", 8},
    {
        {"Button", 1003, "Black", kChild | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 7, 6, 50,
         10},
        {"Button", 1004, "Maroon", kChild | BS_AUTORADIOBUTTON, 7, 20, 50, 10},
        {"Button", 1005, "Green", kChild | BS_AUTORADIOBUTTON, 7, 34, 50, 10},
        {"Button", 1006, "Olive", kChild | BS_AUTORADIOBUTTON, 7, 48, 50, 10},
        {"Button", 1007, "Navy", kChild | BS_AUTORADIOBUTTON, 7, 62, 50, 10},
        {"Button", 1008, "Purple", kChild | BS_AUTORADIOBUTTON, 7, 76, 50, 10},
        {"Button", 1009, "Teal", kChild | BS_AUTORADIOBUTTON, 7, 90, 50, 10},
        {"Button", 1010, "Gray", kChild | BS_AUTORADIOBUTTON, 7, 104, 50, 10},
        {"Button", 1011, "Silver", kChild | BS_AUTORADIOBUTTON, 87, 6, 50, 10},
        {"Button", 1012, "Red", kChild | BS_AUTORADIOBUTTON, 87, 20, 50, 10},
        {"Button", 1013, "Lime", kChild | BS_AUTORADIOBUTTON, 87, 34, 50, 10},
        {"Button", 1014, "Yellow", kChild | BS_AUTORADIOBUTTON, 87, 48, 50, 10},
        {"Button", 1015, "Blue", kChild | BS_AUTORADIOBUTTON, 87, 62, 50, 10},
        {"Button", 1016, "Fuchsia", kChild | BS_AUTORADIOBUTTON, 87, 76, 50, 10},
        {"Button", 1017, "Aqua", kChild | BS_AUTORADIOBUTTON, 87, 90, 50, 10},
        {"Button", 1018, "White", kChild | BS_AUTORADIOBUTTON, 87, 104, 50, 10},
        {"Static", 1019, "", kChild | SS_BLACKFRAME, 58, 5, 20, 11},
        {"Static", 1020, "", kChild | SS_BLACKFRAME, 58, 19, 20, 11},
        {"Static", 1021, "", kChild | SS_BLACKFRAME, 58, 33, 20, 11},
        {"Static", 1022, "", kChild | SS_BLACKFRAME, 58, 47, 20, 11},
        {"Static", 1023, "", kChild | SS_BLACKFRAME, 58, 61, 20, 11},
        {"Static", 1024, "", kChild | SS_BLACKFRAME, 58, 75, 20, 11},
        {"Static", 1025, "", kChild | SS_BLACKFRAME, 58, 89, 20, 11},
        {"Static", 1026, "", kChild | SS_BLACKFRAME, 58, 103, 20, 11},
        {"Static", 1027, "", kChild | SS_BLACKFRAME, 138, 5, 20, 11},
        {"Static", 1028, "", kChild | SS_BLACKFRAME, 138, 19, 20, 11},
        {"Static", 1029, "", kChild | SS_BLACKFRAME, 138, 33, 20, 11},
        {"Static", 1030, "", kChild | SS_BLACKFRAME, 138, 47, 20, 11},
        {"Static", 1031, "", kChild | SS_BLACKFRAME, 138, 61, 20, 11},
        {"Static", 1032, "", kChild | SS_BLACKFRAME, 138, 75, 20, 11},
        {"Static", 1033, "", kChild | SS_BLACKFRAME, 138, 89, 20, 11},
        {"Static", 1034, "", kChild | SS_BLACKFRAME, 138, 103, 20, 11},
        {"Button", 1, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 30, 122, 50, 14},
        {"Button", 2, "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 90, 122, 50, 14},
    });

// The entries take the address and size of built templates, so this array must stay below them:
// objects of one source file are initialised in the order they are defined.
const ResourceEntry kDialogs[] = {
    {RT_DIALOG, 300, kAngle.data(), kAngle.size()},
    {RT_DIALOG, 301, kMode.data(), kMode.size()},
    {RT_DIALOG, 302, kColour.data(), kColour.size()},
};
// Comes last because it is built from kDialogs. The unnamed namespace lets other dialog sources
// reuse these same names.
const ResourceTable kDialogTable(kDialogs);

}  // namespace
