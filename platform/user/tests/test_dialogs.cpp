// The dialog manager: templates opened at their mapped sizes, dialog units,
// the dialog keyboard (Enter, Escape, Tab, mnemonics, F1), focus after
// WM_INITDIALOG, modal and modeless runs, hostile templates and forged
// handles.
#include <win/font.h>
#include <win/module.h>
#include <win/text.h>
#include <win/user_qt.h>

#include <QWidget>

#include "dialog_test.h"
#include "qt_input.h"

namespace {

using namespace win;
using namespace usertest;

class Dialogs : public DialogTest {};

// GetWindowRect answers in screen coordinates. Both corners are turned into the dialog's client
// coordinates, the ones the template's rectangles are mapped to.
RECT rectIn(HWND dialog, HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

// The edges are mapped, not the width and height: the right edge is x + cx in dialog units and is
// converted as a whole, so the rounding of x and cx cannot add up.
RECT mappedRect(HWND dialog, int x, int y, int cx, int cy) {
    RECT r{x, y, x + cx, y + cy};
    MapDialogRect(dialog, &r);
    return r;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(Dialogs, TemplateOpensAtTheMappedSizeWithItsControlsAtTheirRectangles) {
    HWND dialog = open(printingTemplate());
    ASSERT_TRUE(dialog);
    RECT client;
    GetClientRect(dialog, &client);
    // The template's 149 x 96 units describe the client area, so the caption and frame come on top
    // and are not compared.
    RECT size{0, 0, 149, 96};
    ASSERT_TRUE(MapDialogRect(dialog, &size));
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    // Ids with their positions and sizes in dialog units, as the template gives them.
    struct Item {
        int id, x, y, cx, cy;
    } items[] = {{4, 8, 19, 133, 8},
                 {5, 8, 39, 133, 8},
                 {6, 8, 49, 133, 8},
                 {3, 8, 59, 133, 8},
                 {2, 49, 74, 50, 14}};
    for (const Item& i : items) {
        SCOPED_TRACE(i.id);
        HWND control = GetDlgItem(dialog, i.id);
        ASSERT_TRUE(control);
        EXPECT_TRUE(sameRect(rectIn(dialog, control), mappedRect(dialog, i.x, i.y, i.cx, i.cy)));
    }
    int controls = 0;
    // GW_CHILD gives the first child and GW_HWNDNEXT the next sibling until none is left. The
    // count of 7 takes in two controls the table above does not list.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ++controls;
    EXPECT_EQ(controls, 7);
    char name[32];
    GetClassNameA(dialog, name, sizeof name);
    // This is the class name Windows gives its standard dialogs.
    EXPECT_STREQ(name, "#32770");
}

TEST_F(Dialogs, DialogUnitsFollowTheDialogFont) {
    HWND dialog = open(printingTemplate());
    ASSERT_TRUE(dialog);
    // The font the template names, measured by the DC calls.
    LOGFONTA lf{};
    // A negative height asks for the height of the characters, without the internal leading.
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    HFONT font = CreateFontIndirectA(&lf);
    HDC dc = GetDC(HWND());
    HGDIOBJ old = SelectObject(dc, font);
    SIZE letters{};
    GetTextExtentPointA(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    // The old font goes back before the DC is released, so that the test's font is free to be
    // deleted.
    SelectObject(dc, old);
    ReleaseDC(HWND(), dc);
    DeleteObject(font);
    // Dividing the width of 52 letters by 26 gives twice the average; adding 1 before halving
    // rounds to the nearest pixel. A width of 338 gives 13, then 14 / 2 = 7.
    const int baseX = (letters.cx / 26 + 1) / 2, baseY = tm.tmHeight;
    // Four units across and eight down are one base unit each way, so the mapped rectangle shows
    // the base units themselves.
    RECT r{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &r));
    EXPECT_EQ(r.right, baseX);
    EXPECT_EQ(r.bottom, baseY);
    // The low word is the horizontal unit and the high word the vertical one. The call takes no
    // dialog, yet its answer has to agree with this dialog's font.
    const LONG units = GetDialogBaseUnits();
    EXPECT_EQ(LOWORD(DWORD(units)), baseX);
    EXPECT_EQ(HIWORD(DWORD(units)), baseY);
    // The controls have the dialog's font.
    HFONT dialogFont(static_cast<uint32_t>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
    EXPECT_TRUE(dialogFont);
    EXPECT_EQ(SendDlgItemMessageA(dialog, 2, WM_GETFONT, 0, 0), LRESULT(dialogFont.value));
}

// The template is built once and stays alive for the run, so callers may keep the reference. It
// has no button with id 2, which the Escape test relies on, and its list has LBS_NOTIFY, without
// which the double-click test would see no messages.
const DialogTemplate& okTemplate() {
    static const DialogTemplate t(
        {WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 120, 60, "OK only", "MS Sans Serif", 8},
        {{"Edit", 3, "", kChild | WS_BORDER | WS_TABSTOP, 5, 5, 80, 12},
         {"Button", 1, "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 30, 40, 14},
         {"ListBox", 7, "", kChild | WS_BORDER | LBS_NOTIFY, 60, 22, 50, 30}});
    return t;
}

TEST_F(Dialogs, EnterPressesTheDefaultButton) {
    HWND dialog = open(okTemplate());
    ASSERT_TRUE(dialog);
    // The focus is put in the edit, so the key has to reach the button through the dialog manager
    // and not through the button's own key handling.
    SetFocus(GetDlgItem(dialog, 3));
    dialogCalls().clear();
    // A modeless dialog takes keys in the program's loop through
    // IsDialogMessageA.
    keyPress(dialog, Qt::Key_Return);
    MSG msg;
    // IsDialogMessageA turns the Return key into the default button's click. A message it has
    // taken must not be dispatched again, or it would be handled twice.
    while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(dialog, &msg)) DispatchMessageA(&msg);
    }
    auto commands = callsOf(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(IDOK, BN_CLICKED));
    EXPECT_EQ(commands[0].lParam, LPARAM(GetDlgItem(dialog, IDOK).value));
    // The low word is the default button's id and the high word says that there is one.
    EXPECT_EQ(SendMessageA(dialog, DM_GETDEFID, 0, 0), MAKELRESULT(IDOK, DC_HASDEFID));
}

TEST_F(Dialogs, EscapeWithoutCancelButtonSendsIdCancelAndTheDialogEnds) {
    HWND dialog;
    // The modal call returns only when the dialog is gone, so its handle is caught at
    // WM_INITDIALOG for the script to use.
    setDialogReaction([&](HWND h, UINT m, WPARAM, LPARAM, INT_PTR*) {
        if (m == WM_INITDIALOG) dialog = h;
        return false;
    });
    HWND owner = this->owner();
    // The step runs while DialogBoxIndirectParamA is in its own message loop; code after that call
    // would come too late to press a key.
    Script script({[&] { keyPress(dialog, Qt::Key_Escape); }});
    const INT_PTR result =
        DialogBoxIndirectParamA(HINSTANCE(), okTemplate().get(), owner, recordingDialogProc, 0);
    EXPECT_EQ(result, IDCANCEL);
    std::vector<DialogCall> cancels;
    for (const DialogCall& c : callsOf(WM_COMMAND)) {
        if (LOWORD(c.wParam) == IDCANCEL) cancels.push_back(c);
    }
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    // With no Cancel button in the template there is no control to name, so lParam is 0.
    EXPECT_EQ(cancels[0].lParam, 0);
    EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(Dialogs, DoubleClickInANotifyingListSendsDblClk) {
    HWND dialog = open(okTemplate());
    HWND list = GetDlgItem(dialog, 7);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("first"));
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("second"));
    pump();
    dialogCalls().clear();
    // The pause keeps the first click from pairing with any earlier one. The second comes 100 ms
    // later, within the double-click time, and so counts as a double click.
    clock->advance(2000);
    click(list, QPoint(10, 5));
    pump();
    clock->advance(100);
    click(list, QPoint(10, 5));
    pump();
    std::vector<WORD> codes;
    for (const DialogCall& c : callsOf(WM_COMMAND)) {
        if (LOWORD(c.wParam) == 7) codes.push_back(HIWORD(c.wParam));
    }
    // The second click falls on the item already selected, so it adds a double click but no second
    // selection change.
    EXPECT_EQ(codes, (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
}

TEST_F(Dialogs, TabVisitsOnlyTabStopsAndAltMnemonicsActOnTheirControls) {
    HWND dialog = open(findTemplate());
    ASSERT_TRUE(dialog);
    // WM_INITDIALOG answered TRUE: the first tab stop has the focus.
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 5));
    // Every waiting message goes through the dialog manager, which also dispatches those of the
    // dialog and its controls that it does not translate. The result is ignored, so messages for
    // other windows are dropped.
    auto run = [&] {
        MSG msg;
        while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) IsDialogMessageA(dialog, &msg);
    };
    // From the edit, id 5, four Tabs visit the other stops and the fifth wraps round to 5 again.
    std::vector<int> visited;
    for (int i = 0; i < 5; ++i) {
        keyPress(dialog, Qt::Key_Tab);
        run();
        keyRelease(dialog, Qt::Key_Tab);
        run();
        visited.push_back(GetDlgCtrlID(GetFocus()));
    }
    EXPECT_EQ(visited, (std::vector<int>{6, 3, 4, 2, 5}));
    // Shift goes down first, because the dialog manager looks at the state of that key to choose
    // the direction. Qt reports Shift+Tab as Key_Backtab. Going back from the first stop, 5, wraps
    // to the last, 2.
    keyPress(dialog, Qt::Key_Shift, Qt::ShiftModifier);
    run();
    keyPress(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
    run();
    keyRelease(dialog, Qt::Key_Shift);
    run();
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), 2);
    // Alt+F: the label passes the focus to the edit after it.
    keyPress(dialog, Qt::Key_F, Qt::AltModifier);
    run();
    keyRelease(dialog, Qt::Key_F, Qt::AltModifier);
    run();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 5));
    // Alt+M checks the check box; Alt+P presses Find Previous.
    dialogCalls().clear();
    keyPress(dialog, Qt::Key_M, Qt::AltModifier);
    run();
    EXPECT_EQ(IsDlgButtonChecked(dialog, 6), BST_CHECKED);
    keyPress(dialog, Qt::Key_P, Qt::AltModifier);
    run();
    // BN_CLICKED is 0 and the edit's own notifications have other codes, so this keeps the two
    // button clicks in the order of the keys.
    std::vector<WPARAM> clicks;
    for (const DialogCall& c : callsOf(WM_COMMAND)) {
        if (HIWORD(c.wParam) == BN_CLICKED) clicks.push_back(c.wParam);
    }
    EXPECT_EQ(clicks, (std::vector<WPARAM>{MAKEWPARAM(6, BN_CLICKED), MAKEWPARAM(4, BN_CLICKED)}));
}

TEST_F(Dialogs, InitDialogAnsweringFalseKeepsTheFocusTheCodeSet) {
    // The function is set before the dialog opens, because WM_INITDIALOG arrives during creation.
    // Returning true marks the message as answered; the FALSE in the result is what tells the
    // dialog manager to leave the focus alone.
    setDialogReaction([](HWND h, UINT m, WPARAM, LPARAM, INT_PTR* result) {
        if (m != WM_INITDIALOG) return false;
        SetFocus(GetDlgItem(h, 3));
        *result = FALSE;
        return true;
    });
    // OK comes first and is a tab stop, so it would get the focus by default. Finding the focus on
    // the edit shows that the code's choice was kept.
    const DialogTemplate t({WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, "", "MS Sans Serif", 8},
                           {{"Button", 1, "OK", kChild | WS_TABSTOP, 5, 5, 40, 14},
                            {"Edit", 3, "", kChild | WS_BORDER | WS_TABSTOP, 5, 25, 80, 12}});
    HWND dialog = open(t);
    ASSERT_TRUE(dialog);
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dialog, 3));
    ASSERT_FALSE(callsOf(WM_INITDIALOG).empty());
    // wParam names the control that would have had the focus by default.
    EXPECT_EQ(callsOf(WM_INITDIALOG)[0].wParam, WPARAM(GetDlgItem(dialog, 1).value));
}

TEST_F(Dialogs, ModalDialogsDisableTheOwnerAndAnswerTheEndCode) {
    HWND owner = this->owner();
    HWND dialog;
    bool ownerWasEnabled = true;
    // The 77 given to the modal call must arrive unchanged as the lParam of WM_INITDIALOG.
    setDialogReaction([&](HWND h, UINT m, WPARAM, LPARAM lParam, INT_PTR*) {
        if (m == WM_INITDIALOG) {
            dialog = h;
            EXPECT_EQ(lParam, 77);
        }
        return false;
    });
    // The owner's state is read inside the modal loop, the only time it is disabled; after the
    // call it must be enabled again.
    Script script({[&] {
        ownerWasEnabled = IsWindowEnabled(owner) != FALSE;
        EXPECT_TRUE(IsWindowVisible(dialog));
        // The code given here becomes the result of DialogBoxIndirectParamA.
        EndDialog(dialog, 42);
    }});
    EXPECT_EQ(
        DialogBoxIndirectParamA(HINSTANCE(), okTemplate().get(), owner, recordingDialogProc, 77),
        42);
    EXPECT_FALSE(ownerWasEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_FALSE(IsWindow(dialog));
}

// Disabling the owner leaves its owned dialog enabled, so the dialog's
// controls take the mouse.
TEST_F(Dialogs, ModalDialogOfADisabledOwnerTakesClicksOnItsControls) {
    HWND owner = this->owner();
    HWND dialog;
    std::vector<WPARAM> commands;
    setDialogReaction([&](HWND h, UINT m, WPARAM wParam, LPARAM, INT_PTR*) {
        if (m == WM_INITDIALOG) dialog = h;
        if (m == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            commands.push_back(wParam);
            EndDialog(h, 9);
        }
        return false;
    });
    bool enabled = false;
    // The second step is a way out: if the click is lost it ends the dialog with 0, so the test
    // fails on the expected 9 instead of waiting for ever in the modal loop.
    Script script({[&] {
                       enabled = IsWindowEnabled(dialog) && WindowWidget(dialog)->isEnabled();
                       HWND ok = GetDlgItem(dialog, 1);
                       click(ok, centreOf(ok));
                   },
                   [&] {
                       if (IsWindow(dialog)) EndDialog(dialog, 0);  // the click did not arrive
                   }});
    EXPECT_EQ(
        DialogBoxIndirectParamA(HINSTANCE(), okTemplate().get(), owner, recordingDialogProc, 0), 9);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(1, BN_CLICKED)}));
}

TEST_F(Dialogs, ModelessDialogInAGetMessageLoopTakesItsCancelClick) {
    bool cancelled = false;
    setDialogReaction([&](HWND, UINT m, WPARAM wParam, LPARAM, INT_PTR* result) {
        if (m == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
            cancelled = true;
            *result = TRUE;
            return true;
        }
        return false;
    });
    HWND dialog = CreateDialogIndirectParamA(HINSTANCE(), printingTemplate().get(), owner(),
                                             recordingDialogProc, 0);
    ASSERT_TRUE(dialog);
    keep(dialog);
    ShowWindow(dialog, SW_SHOW);
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    Script script({[&] { click(cancel, centreOf(cancel)); }});
    MSG msg;
    // At most 1000 messages are taken, so a steady stream of others cannot keep the loop running.
    for (int i = 0; i < 1000 && !cancelled; ++i) {
        // GetMessageA answers 0 for WM_QUIT and -1 for an error, and both end the loop.
        if (GetMessageA(&msg, HWND(), 0, 0) <= 0) break;
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(cancelled);
    // The function only notes the click and answers TRUE, and a modeless dialog stays until it is
    // destroyed.
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(Dialogs, F1SendsHelpWithTheContextIdSet) {
    HWND dialog = open(okTemplate());
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(SetWindowContextHelpId(dialog, 0x1000000 + 101));
    EXPECT_EQ(GetWindowContextHelpId(dialog), 0x1000000u + 101);
    HWND edit = GetDlgItem(dialog, 3);
    SetFocus(edit);
    HELPINFO got{};
    setDialogReaction([&](HWND, UINT m, WPARAM, LPARAM lParam, INT_PTR*) {
        // The structure is copied, because the pointer in lParam is good only while the message is
        // being handled.
        if (m == WM_HELP) got = *reinterpret_cast<const HELPINFO*>(lParam);
        return false;
    });
    keyPress(dialog, Qt::Key_F1);
    MSG msg;
    while (PeekMessageA(&msg, HWND(), 0, 0, PM_REMOVE)) IsDialogMessageA(dialog, &msg);
    EXPECT_EQ(got.cbSize, sizeof(HELPINFO));
    EXPECT_EQ(got.iContextType, HELPINFO_WINDOW);
    // The help request names the edit, which has the focus, but carries the dialog's context id:
    // the edit has none of its own, so the one set on its parent is used.
    EXPECT_EQ(got.iCtrlId, 3);
    EXPECT_EQ(got.hItemHandle, HANDLE(edit));
    EXPECT_EQ(got.dwContextId, 0x1000000u + 101);
}

TEST_F(Dialogs, BadTemplatesAndUnknownClassesMakeNoDialog) {
    // One control of an unknown class makes the whole dialog fail, as the style does not ask to go
    // on without it.
    const DialogTemplate unknown({WS_POPUP, 0, 0, 50, 50},
                                 {{"NoSuchClass", 1, "", kChild, 0, 0, 10, 10}});
    EXPECT_FALSE(
        CreateDialogIndirectParamA(HINSTANCE(), unknown.get(), HWND(), recordingDialogProc, 0));
    // The modal call reports failure as -1, since 0 could be a code given to EndDialog.
    EXPECT_EQ(DialogBoxIndirectParamA(HINSTANCE(), unknown.get(), HWND(), recordingDialogProc, 0),
              -1);
    // Memory the builder did not make is refused: its size is not known.
    std::vector<unsigned char> copy(
        static_cast<const unsigned char*>(okTemplate().data()),
        static_cast<const unsigned char*>(okTemplate().data()) + okTemplate().size());
    EXPECT_FALSE(CreateDialogIndirectParamA(HINSTANCE(),
                                            reinterpret_cast<const DLGTEMPLATE*>(copy.data()),
                                            HWND(), recordingDialogProc, 0));
    EXPECT_EQ(DialogBoxParamA(ThisModule(), MAKEINTRESOURCEA(4242), HWND(), recordingDialogProc, 0),
              -1);
    // WM_INITDIALOG follows the creation of the controls, so none of these failed attempts may
    // have reached it.
    EXPECT_TRUE(callsOf(WM_INITDIALOG).empty());
}

TEST_F(Dialogs, ForgedIdsAndHandlesAreRefused) {
    HWND dialog = open(okTemplate());
    ASSERT_TRUE(dialog);
    // With no such control there is nobody to answer, and the result is 0.
    EXPECT_EQ(SendDlgItemMessageA(dialog, 999, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(SetDlgItemTextA(dialog, 999, "x"));
    // Changing bits 16 to 23 gives a value that resembles the real handle but must not be taken
    // for the dialog's.
    const HWND forged(dialog.value ^ 0x00FF0000u);
    EXPECT_EQ(SendDlgItemMessageA(forged, 1, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(EndDialog(forged, 1));
    RECT r{0, 0, 4, 8};
    EXPECT_FALSE(MapDialogRect(forged, &r));
    EXPECT_FALSE(GetNextDlgTabItem(forged, HWND(), FALSE));
    EXPECT_FALSE(CheckRadioButton(forged, 1, 2, 1));
    // The message would press the default button if the handle were accepted.
    MSG msg{forged, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
    EXPECT_FALSE(IsDialogMessageA(forged, &msg));
    EXPECT_FALSE(SetWindowContextHelpId(forged, 1));
}

TEST_F(Dialogs, ItemCallsReadAndWriteTextNumbersAndChecks) {
    HWND dialog = open(findTemplate());
    ASSERT_TRUE(SetDlgItemTextA(dialog, 5, "  -12  "));
    // 0 is a valid number, so only this flag tells a failed reading from a real 0.
    BOOL ok = FALSE;
    EXPECT_EQ(int(GetDlgItemInt(dialog, 5, &ok, TRUE)), -12);
    EXPECT_TRUE(ok);
    // Read as unsigned, the minus sign makes the text invalid.
    GetDlgItemInt(dialog, 5, &ok, FALSE);
    EXPECT_FALSE(ok);
    // This is the largest 32-bit value; read or written as signed it would turn into -1.
    SetDlgItemInt(dialog, 5, 4294967295u, FALSE);
    EXPECT_EQ(GetDlgItemInt(dialog, 5, &ok, FALSE), 4294967295u);
    EXPECT_TRUE(ok);
    SetDlgItemTextA(dialog, 5, "12abc");
    // The whole text has to be a number; digits followed by letters are refused, not read as 12.
    GetDlgItemInt(dialog, 5, &ok, TRUE);
    EXPECT_FALSE(ok);
    char text[8];
    EXPECT_EQ(GetDlgItemTextA(dialog, 5, text, sizeof text), 5u);
    EXPECT_STREQ(text, "12abc");
    EXPECT_TRUE(CheckDlgButton(dialog, 6, BST_CHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dialog, 6), BST_CHECKED);
    // For a missing control the buffer is set to an empty string, so the "12abc" from before does
    // not linger in it.
    EXPECT_EQ(GetDlgItemTextA(dialog, 999, text, sizeof text), 0u);
    EXPECT_STREQ(text, "");
}

}  // namespace
