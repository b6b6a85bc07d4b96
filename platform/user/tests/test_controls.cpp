// The standard controls' messages, as the viewer's and the toolkit's
// dialogs send them: list and combo boxes, buttons and radio groups, the
// scroll bar and progress controls, statics, class names.
#include <win/cursor.h>
#include <win/gdi.h>
#include <win/user_qt.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>
#include <string>

#include "dialog_test.h"
#include "qt_input.h"

namespace {

using namespace win;
using namespace usertest;

// The controls are children of owner(), so what they send their parent shows up in log() or
// reaches the function given to setReaction().
class Controls : public DialogTest {
  protected:
    HWND make(const char* cls, DWORD style, int id, const char* text = "", int w = 120,
              int h = 80) {
        // For a child window the menu argument carries the control's id, which later comes back in
        // the low word of WM_COMMAND.
        HWND c = CreateWindowExA(0, cls, text, kChild | style, 10, 10, w, h, owner(),
                                 HMENU(UINT(id)), HINSTANCE(), nullptr);
        // An ASSERT cannot be used in a function that returns a value, so a failed creation is
        // only recorded and the null handle goes back to the caller.
        EXPECT_TRUE(c) << cls;
        return c;
    }
    static LPARAM text(const char* s) { return reinterpret_cast<LPARAM>(s); }
};

TEST_F(Controls, ClassNamesAreTheStandardOnes) {
    const char* names[] = {"Button",   "Edit",      "Static",           "ListBox",
                           "ComboBox", "ScrollBar", "msctls_progress32"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        HWND c = make(name, 0, 1);
        char got[32] = {};
        // The returned length leaves out the terminating zero.
        EXPECT_EQ(GetClassNameA(c, got, sizeof got), int(std::strlen(name)));
        EXPECT_STREQ(got, name);
        DestroyWindow(c);
    }
    // The Qt widgets behind them.
    EXPECT_NE(dynamic_cast<QPushButton*>(WindowWidget(make("Button", BS_PUSHBUTTON, 1))), nullptr);
    // One class name stands for several widgets: the style bits decide whether "Button" becomes a
    // push button or a check box.
    EXPECT_NE(dynamic_cast<QCheckBox*>(WindowWidget(make("Button", BS_AUTOCHECKBOX, 2))), nullptr);
    EXPECT_NE(dynamic_cast<QLabel*>(WindowWidget(make("Static", SS_LEFT, 3))), nullptr);
    EXPECT_NE(dynamic_cast<QListWidget*>(WindowWidget(make("ListBox", 0, 4))), nullptr);
    EXPECT_NE(dynamic_cast<QComboBox*>(WindowWidget(make("ComboBox", CBS_DROPDOWNLIST, 5))),
              nullptr);
    EXPECT_NE(dynamic_cast<QScrollBar*>(WindowWidget(make("ScrollBar", SBS_HORZ, 6))), nullptr);
    EXPECT_NE(dynamic_cast<QProgressBar*>(WindowWidget(make("msctls_progress32", 0, 7))), nullptr);
}

TEST_F(Controls, ListBoxMessages) {
    HWND list = make("ListBox", LBS_NOTIFY | WS_VSCROLL, 3);
    // No selection is LB_ERR, not 0, because 0 is the index of the first item.
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    // Without LBS_SORT the items keep this order, so their indexes are 0 to 3. The two spellings
    // of "chapter" let the searches show that case is ignored and that an exact search wants the
    // whole item.
    const char* items[] = {"Chapter One", "chapter", "Appendix", "Chapter Two"};
    for (const char* s : items) SendMessageA(list, LB_ADDSTRING, 0, text(s));
    // The rows run in order on one list, and later rows rest on earlier ones. Inserting "Zero" at
    // 0 makes five items, so deleting index 0 answers the 4 that remain and puts the old indexes
    // back. A new row that changes the list must undo its change or have the rows after it
    // adjusted.
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT expected;
    } cases[] = {
        {"count", LB_GETCOUNT, 0, 0, 4},
        {"exact, case aside", LB_FINDSTRINGEXACT, WPARAM(-1), text("CHAPTER"), 1},
        {"exact: whole items only", LB_FINDSTRINGEXACT, WPARAM(-1), text("Chapter T"), LB_ERR},
        {"prefix", LB_FINDSTRING, WPARAM(-1), text("chapter t"), 3},
        {"prefix after a start, wrapping", LB_FINDSTRING, 1, text("chapter o"), 0},
        {"text length", LB_GETTEXTLEN, 2, 0, 8},
        {"bad index", LB_GETTEXTLEN, 9, 0, LB_ERR},
        {"single selection: no selected items", LB_GETSELCOUNT, 0, 0, LB_ERR},
        {"set current", LB_SETCURSEL, 2, 0, 2},
        {"current", LB_GETCURSEL, 0, 0, 2},
        {"selected", LB_GETSEL, 2, 0, 1},
        {"not selected", LB_GETSEL, 1, 0, 0},
        {"item data", LB_SETITEMDATA, 1, 0xC0FFEE, 0},
        {"item data read", LB_GETITEMDATA, 1, 0, 0xC0FFEE},
        {"insert at 0", LB_INSERTSTRING, 0, text("Zero"), 0},
        {"insert past the end", LB_INSERTSTRING, 9, text("x"), LB_ERR},
        {"delete", LB_DELETESTRING, 0, 0, 4},
        {"horizontal extent", LB_SETHORIZONTALEXTENT, 300, 0, 0},
        {"extent read", LB_GETHORIZONTALEXTENT, 0, 0, 300},
        {"top index", LB_GETTOPINDEX, 0, 0, 0},
        {"clear the selection", LB_SETCURSEL, WPARAM(-1), 0, LB_ERR},
        {"nothing selected", LB_GETCURSEL, 0, 0, LB_ERR},
    };
    // A search begins at the item after wParam, and -1 means from the top. Starting from 1 it
    // tries items 2 and 3, wraps, and finds "Chapter One" at 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SendMessageA(list, c.message, c.wParam, c.lParam), c.expected);
    }
    // LB_GETSELITEMS on a single-selection list writes nothing.
    int selected[4] = {-7, -7, -7, -7};
    EXPECT_EQ(SendMessageA(list, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(selected)), LB_ERR);
    EXPECT_EQ(selected[0], -7);
    char got[32];
    // "Appendix" is at index 2 again after the insertion and deletion above. The answer counts its
    // 8 characters without the terminating zero.
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(got)), 8);
    EXPECT_STREQ(got, "Appendix");
    // Nothing the program does notifies the parent.
    EXPECT_TRUE(log().messages(owner(), WM_COMMAND, WM_COMMAND).empty());
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, SortedAndMultipleSelectionLists) {
    HWND sorted = make("ListBox", LBS_SORT, 1);
    for (const char* s : {"pear", "Apple", "banana", "apple"})
        SendMessageA(sorted, LB_ADDSTRING, 0, text(s));
    std::vector<std::string> order;
    char got[16];
    for (int i = 0; i < 4; ++i) {
        SendMessageA(sorted, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(got));
        order.push_back(got);
    }
    // "Apple" and "apple" are equal when case is ignored, so they may take places 0 and 1 in
    // either order. Only the places that are certain are checked.
    EXPECT_EQ(order[2], "banana");
    EXPECT_EQ(order[3], "pear");
    HWND multi = make("ListBox", LBS_MULTIPLESEL, 2);
    for (const char* s : {"a", "b", "c", "d"}) SendMessageA(multi, LB_ADDSTRING, 0, text(s));
    // LB_SETSEL takes the flag in wParam and the index in lParam. Item 3 is selected before item
    // 1, so reading back 1 and then 3 shows that LB_GETSELITEMS answers in list order.
    EXPECT_EQ(SendMessageA(multi, LB_SETSEL, TRUE, 3), 0);
    EXPECT_EQ(SendMessageA(multi, LB_SETSEL, TRUE, 1), 0);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 2);
    int items[4] = {};
    EXPECT_EQ(SendMessageA(multi, LB_GETSELITEMS, 4, reinterpret_cast<LPARAM>(items)), 2);
    EXPECT_EQ(items[0], 1);
    EXPECT_EQ(items[1], 3);
    // The index -1 stands for every item, so this clears the whole selection.
    EXPECT_EQ(SendMessageA(multi, LB_SETSEL, FALSE, -1), 0);
    EXPECT_EQ(SendMessageA(multi, LB_GETSELCOUNT, 0, 0), 0);
    // LB_SETCURSEL belongs to single-selection lists and is refused here.
    EXPECT_EQ(SendMessageA(multi, LB_SETCURSEL, 1, 0), LB_ERR);
}

TEST_F(Controls, ComboBoxMessagesAndUserSelection) {
    // The height given to a drop-down combo box includes its list, so 120 is not the height of the
    // closed control.
    HWND combo = make("ComboBox", CBS_DROPDOWNLIST, 14013, "", 120, 120);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    for (const char* s : {"Transparent", "Opaque", "Tinted"})
        SendMessageA(combo, CB_ADDSTRING, 0, text(s));
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    // Adding strings selects none of them.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(GetWindowTextLengthA(combo), 0);
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), text("opaque")), 1);
    EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), text("Opa")), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETITEMDATA, 2, 4), CB_OKAY);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 2, 0), 4);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    char got[16];
    // CB_GETLBTEXT reads any item by index, here the unselected item 2, while the window text
    // below is that of the selected item 1.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(got)), 6);
    EXPECT_STREQ(got, "Tinted");
    EXPECT_EQ(GetWindowTextA(combo, got, sizeof got), 6);
    EXPECT_STREQ(got, "Opaque");
    // The closed combo box is one field high; the rest drops down.
    RECT r;
    GetClientRect(combo, &r);
    EXPECT_LT(r.bottom, 40);
    // Events still waiting are run before the log is cleared, so what is logged afterwards comes
    // from the focus change and the key.
    pump();
    // The user's choice from the keyboard notifies the parent.
    log().clear();
    SetFocus(combo);
    tap(combo, Qt::Key_Down);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    // The id is in the low word of wParam, the code in the high word and the control's handle in
    // lParam. Taking the focus may notify the parent too, so the loop looks for one matching entry
    // instead of comparing the whole log.
    bool changed = false;
    for (const Logged& e : log().entries()) {
        changed |= e.hwnd == owner() && e.message == WM_COMMAND &&
                   e.wParam == MAKEWPARAM(14013, CBN_SELCHANGE) && e.lParam == LPARAM(combo.value);
    }
    EXPECT_TRUE(changed);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(Controls, ButtonsCheckBoxesAndRadioGroups) {
    HWND group = owner();
    HWND radios[4];
    // Only the first button has WS_GROUP. The group runs from it up to the next control with that
    // style, the button 1007 made below, so it holds 1003 to 1006.
    for (int i = 0; i < 4; ++i) {
        radios[i] = CreateWindowExA(
            0, "Button", "r", kChild | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), 10,
            10 + 20 * i, 80, 16, group, HMENU(UINT(1003 + i)), HINSTANCE(), nullptr);
    }
    HWND after = CreateWindowExA(0, "Button", "x", kChild | BS_AUTORADIOBUTTON | WS_GROUP, 10, 100,
                                 80, 16, group, HMENU(1007u), HINSTANCE(), nullptr);
    // This button is checked as a witness: it must stay checked whatever happens in the group
    // before it.
    SendMessageA(after, BM_SETCHECK, BST_CHECKED, 0);
    // The arguments are the first id, the last id and the one to check; 1005 is index 2 in the
    // loop below.
    ASSERT_TRUE(CheckRadioButton(group, 1003, 1006, 1005));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(IsDlgButtonChecked(group, 1003 + i), i == 2 ? BST_CHECKED : BST_UNCHECKED);
    pump();
    // A click on an auto radio button clears the others of its group only.
    log().clear();
    click(radios[0], centreOf(radios[0]));
    pump();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(IsDlgButtonChecked(group, 1003 + i), i == 0 ? BST_CHECKED : BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(group, 1007), BST_CHECKED);
    // Exactly one WM_COMMAND is expected: the button that loses its check does not notify the
    // parent.
    std::vector<WPARAM> commands;
    for (const Logged& e : log().entries()) {
        if (e.hwnd == group && e.message == WM_COMMAND) commands.push_back(e.wParam);
    }
    EXPECT_EQ(commands, (std::vector<WPARAM>{MAKEWPARAM(1003, BN_CLICKED)}));

    HWND check = make("Button", BS_CHECKBOX, 20, "&Match Case");
    HWND three = make("Button", BS_AUTO3STATE, 21, "three");
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    SendMessageA(check, BM_CLICK, 0, 0);  // not automatic: it stays as it is
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    // Each click moves an automatic three-state box one step on, and the third brings it back to
    // unchecked.
    for (LRESULT expected : {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}) {
        SendMessageA(three, BM_CLICK, 0, 0);
        EXPECT_EQ(SendMessageA(three, BM_GETCHECK, 0, 0), expected);
    }
    HWND push = make("Button", BS_PUSHBUTTON, 22, "Push");
    SendMessageA(push, BM_SETSTATE, TRUE, 0);
    // BM_GETSTATE also reports the check and focus bits, so only the pushed bit is compared.
    EXPECT_EQ(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED, BST_PUSHED);
    SendMessageA(push, BM_SETSTATE, FALSE, 0);
    EXPECT_EQ(SendMessageA(push, BM_GETSTATE, 0, 0) & BST_PUSHED, 0);
    char got[16];
    // The ampersand that marks the mnemonic is part of the window text and must come back with it.
    GetWindowTextA(check, got, sizeof got);
    EXPECT_STREQ(got, "&Match Case");
    // The dialog manager uses this answer to tell a plain push button from the default one.
    EXPECT_EQ(SendMessageA(push, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

TEST_F(Controls, ScrollBarControlTakesTheScrollCallsAndTellsItsParent) {
    HWND bar = make("ScrollBar", SBS_HORZ, 1036, "", 160, 16);
    ASSERT_TRUE(SetScrollRange(bar, SB_CTL, 1, 212, TRUE));
    // The answer is the previous position. It is 1 because setting the range 1 to 212 had already
    // brought the position up to the minimum.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 40, TRUE), 1);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
    int min = 0, max = 0;
    ASSERT_TRUE(GetScrollRange(bar, SB_CTL, &min, &max));
    EXPECT_EQ(min, 1);
    EXPECT_EQ(max, 212);
    // A position past the end is held at the maximum, 212.
    SetScrollPos(bar, SB_CTL, 999, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 212);
    // The mask names only the page (10) and the position (100), so the zeros given for the range
    // are ignored and 1 to 212 stays. With that page the highest position is 212 - 10 + 1 = 203,
    // so 100 is not cut.
    SCROLLINFO info{sizeof info, SIF_PAGE | SIF_POS, 0, 0, 10, 100, 0};
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &info, TRUE), 100);
    pump();
    log().clear();
    click(bar, QPoint(3, 8));  // the left arrow
    pump();
    // One click can send more than one WM_HSCROLL, such as a closing SB_ENDSCROLL, so only the
    // first is examined.
    std::vector<Logged> scrolls;
    for (const Logged& e : log().entries()) {
        if (e.hwnd == owner() && e.message == WM_HSCROLL) scrolls.push_back(e);
    }
    ASSERT_FALSE(scrolls.empty());
    EXPECT_EQ(LOWORD(scrolls[0].wParam), SB_LINELEFT);
    EXPECT_EQ(scrolls[0].lParam, LPARAM(bar.value));
    // The position is the program's to set.
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
}

TEST_F(Controls, ProgressControlRangeAndPosition) {
    HWND bar = make("msctls_progress32", 0, 9, "", 160, 12);
    // The answer is the old range, minimum in the low word and maximum in the high word; a new
    // control has 0 to 100.
    EXPECT_EQ(SendMessageA(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 50)), MAKELRESULT(0, 100));
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 20, 0), 0);
    // PBM_SETPOS answers the position before the call, here 20. The 70 asked for lies beyond the
    // range and becomes 50.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 70, 0), 20);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 50);
    auto* widget = dynamic_cast<QProgressBar*>(WindowWidget(bar));
    ASSERT_NE(widget, nullptr);
    // The widget is checked as well, so that the stored numbers and what is drawn cannot differ.
    EXPECT_EQ(widget->value(), 50);
    EXPECT_EQ(widget->maximum(), 50);
}

TEST_F(Controls, StaticsShowTextAndIcons) {
    HWND label = make("Static", SS_LEFT, 1000, "&Page:");
    char got[16];
    GetWindowTextA(label, got, sizeof got);
    EXPECT_STREQ(got, "&Page:");
    EXPECT_EQ(SendMessageA(label, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
    SetWindowTextA(label, "(1 to 12)");
    auto* widget = dynamic_cast<QLabel*>(WindowWidget(label));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->text(), QString("(1 to 12)"));
    HWND icon = make("Static", SS_ICON, 1001);
    HICON app = LoadIconA(HINSTANCE(), IDI_APPLICATION);
    // STM_SETICON answers the icon shown before; 0 means there was none.
    EXPECT_EQ(SendMessageA(icon, STM_SETICON, WPARAM(app.value), 0), 0);
    EXPECT_EQ(SendMessageA(icon, STM_GETICON, 0, 0), LRESULT(app.value));
    RECT r;
    GetClientRect(icon, &r);
    // An SS_ICON static takes the size of its icon, not the 120 x 80 that make() asks for.
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXICON));
    HWND black = make("Static", SS_BLACKRECT, 1002, "", 20, 4);
    QImage shown = grab(black);
    ASSERT_FALSE(shown.isNull());
    // The sample is the middle of the 20 x 4 bar; the mask drops the alpha byte.
    EXPECT_EQ(shown.pixel(10, 2) & 0xFFFFFF, 0u);
}

// The parent's answer to a control's colour message: its brush paints the
// control's background and the DC's text colour its text.
TEST_F(Controls, TheParentsColoursPaintStaticsButtonsAndLists) {
    // The colours are far apart, so a pixel of text cannot be taken for background: the green part
    // is 240 in one and 0 in the other.
    constexpr COLORREF kBack = RGB(250, 240, 0), kText = RGB(220, 0, 0);
    HBRUSH brush = CreateSolidBrush(kBack);
    std::vector<UINT> asked;
    // The function holds references to this test's locals. It must be taken away before they go
    // out of scope.
    setReaction([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT* result) {
        // The WM_CTLCOLOR messages have consecutive numbers, from the message box's to the
        // static's, so one range test catches them all.
        if (m < WM_CTLCOLORMSGBOX || m > WM_CTLCOLORSTATIC) return false;
        asked.push_back(m);
        // wParam carries the control's DC; the text colour set on it is the one the control then
        // draws with.
        SetTextColor(HDC(uint32_t(w)), kText);
        *result = LRESULT(brush.value);
        return true;
    });
    struct Case {
        const char* cls;
        DWORD style;
        const char* text;
        UINT message;
        bool background;  // a push button's face is the style's
    } cases[] = {
        {"Static", SS_LEFT, "WWWW", WM_CTLCOLORSTATIC, true},
        {"Button", BS_AUTOCHECKBOX, "WWWW", WM_CTLCOLORSTATIC, true},
        {"Button", BS_AUTORADIOBUTTON, "WWWW", WM_CTLCOLORSTATIC, true},
        {"Button", BS_PUSHBUTTON, "WWWW", WM_CTLCOLORBTN, false},
        {"ListBox", 0, "", WM_CTLCOLORLISTBOX, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls + std::string(" ") + std::to_string(c.style));
        // Several cases expect the same message, so what an earlier control asked must not count
        // for this one.
        asked.clear();
        HWND control = make(c.cls, c.style, 30, c.text, 100, 40);
        if (std::strcmp(c.cls, "ListBox") == 0)
            SendMessageA(control, LB_ADDSTRING, 0, text("WWWW"));
        InvalidateRect(control, nullptr, TRUE);
        const QImage shown = grab(control);
        // A control may ask more than once while it is made and painted, so the message need only
        // be among those seen.
        EXPECT_NE(std::find(asked.begin(), asked.end(), c.message), asked.end());
        if (c.background) {
            // Four pixels in from the bottom right corner is inside any border and beyond the
            // text.
            EXPECT_EQ(shown.pixel(shown.width() - 4, shown.height() - 4) & 0xFFFFFF,
                      qRgb(250, 240, 0) & 0xFFFFFF);
        }
        // Smoothed letter edges blend text and background, so the search wants one pixel close to
        // RGB(220, 0, 0), not an exact match. Yellow fails it, as its green of 240 is over 70.
        bool red = false;
        for (int y = 0; y < shown.height() && !red; ++y) {
            for (int x = 0; x < shown.width() && !red; ++x) {
                const QRgb p = shown.pixel(x, y);
                red = qRed(p) > 180 && qGreen(p) < 70 && qBlue(p) < 70;
            }
        }
        EXPECT_TRUE(red);
        DestroyWindow(control);
    }
    setReaction(nullptr);

    // The dialog's own background: WM_CTLCOLORDLG to its procedure.
    setDialogReaction([&](HWND, UINT m, WPARAM, LPARAM, INT_PTR* result) {
        // The colour messages are among the few for which a dialog procedure returns the answer
        // itself, so the brush goes back as the procedure's result.
        if (m != WM_CTLCOLORDLG) return false;
        *result = INT_PTR(brush.value);
        return true;
    });
    HWND dialog = open(printingTemplate(), owner());
    ASSERT_TRUE(dialog);
    InvalidateRect(dialog, nullptr, TRUE);
    const QImage face = grab(dialog);
    EXPECT_EQ(face.pixel(2, face.height() - 3) & 0xFFFFFF, qRgb(250, 240, 0) & 0xFFFFFF);
    // The dialog goes first, because its painting asks for the brush.
    DestroyWindow(dialog);
    DeleteObject(brush);
}

}  // namespace
