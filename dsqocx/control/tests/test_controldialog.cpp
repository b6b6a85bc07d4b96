// The dialog base driven by real keys and clicks in modal runs: Enter and
// Escape, push buttons to their hooks, list notifications and the
// double-click shortcut, the focus an initialisation sets, the context help
// id and help requests to the top-level window, and the modal bracket.
#include <win/controls.h>
#include <win/dialog.h>
#include <win/input.h>
#include <win/window.h>

#include <algorithm>

#include "framework_test.h"
#include "qt_input.h"

using namespace dsq;
using namespace dsqtest;
using namespace win;
using usertest::click;
using usertest::keyPress;
using usertest::keyRelease;
using usertest::Script;

namespace {

using Event = ProbeDialog::Event;

// The comparison covers all four fields, so an event with the right id but another handled value
// does not count.
bool has(const std::vector<Event>& events, const Event& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

// The steps with room after each for the input's messages to be handled.
Script spaced(std::vector<std::function<void()>> steps, qvtest::VirtualClock& clock) {
    // Each step is followed by four that only advance the clock by 1, so two steps become ten. The
    // clock is held by reference and must outlive the script.
    std::vector<std::function<void()>> out;
    for (auto& step : steps) {
        out.push_back(std::move(step));
        for (int i = 0; i < 4; ++i) out.push_back([&clock] { clock.advance(1); });
    }
    return Script(std::move(out));
}

// A step that ends the dialog should the steps before it not have.
std::function<void()> endIfOpen(const HWND& dialog) {
    // The handle is taken by reference because it is still unset when this step is built; the
    // first step of the script fills it in. The code -2 differs from the results the tests expect,
    // so a dialog that failed to close by itself shows up as a wrong result instead of hanging the
    // run.
    return [&dialog] {
        if (IsWindow(dialog)) EndDialog(dialog, -2);
    };
}

class ControlDialogs : public FrameworkTest {};

TEST_F(ControlDialogs, EnterEndsThroughOnOkWithoutTheFrameworksOwnOk) {
    ProbeDialog d(kMainTemplate, frame());
    HWND w;
    int32_t depth = -1;
    DWORD helpId = 0;
    Script script = spaced({[&] {
                                w = d.m_hWnd;
                                // Depth and help id are read from within the run: once RunModal
                                // returns, the depth is back at 0 and the window is gone.
                                depth = app->modalDepth;
                                helpId = GetWindowContextHelpId(w);
                                keyPress(w, Qt::Key_Return);
                            },
                            endIfOpen(w)},
                           *clock);
    EXPECT_EQ(d.RunModal(), IDOK);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(app->modalDepth, 0);
    EXPECT_EQ(helpId, 0x1000000u + kMainTemplate);
    // Id 1 (OK), kind 1 (push button), event 1 (click), handled 1. Since the click was handled,
    // the framework's own OK did not run, and no saving exchange is counted below.
    EXPECT_TRUE(has(d.events, {1, 1, 1, 1}));
    EXPECT_EQ(d.savingExchanges, 0);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(ControlDialogs, EscapeWithoutACancelButtonEndsThroughTheFrameworksDefault) {
    ProbeDialog d(kOkOnlyTemplate, frame());
    HWND w;
    Script script = spaced({[&] {
                                w = d.m_hWnd;
                                keyPress(w, Qt::Key_Escape);
                            },
                            endIfOpen(w)},
                           *clock);
    EXPECT_FALSE(d.RunModalOK());
    // The template has no control 2, so the command arrives with kind 0 and event 0 and is
    // reported as not handled. That leaves it to the framework's default, which ends the dialog.
    EXPECT_TRUE(has(d.events, {2, 0, 0, 0}));
    EXPECT_EQ(app->modalDepth, 0);
}

// Clicks on a shown dialog (its messages pumped as a modeless dialog's).
TEST_F(ControlDialogs, ClicksOnButtonsAndRadiosReachTheirHooks) {
    ProbeDialog& d = openMain();
    // OK comes last because it hides the dialog, and the other buttons need it shown to be
    // clicked.
    for (uint16_t id : {uint16_t(kFindNext), uint16_t(kMark), uint16_t(kRadioB), uint16_t(1)}) {
        click(GetDlgItem(d.m_hWnd, id), QPoint(5, 5));
        usertest::pump();
    }
    // OK is missing here although it was clicked: it goes to OnOK and not to one of the recorded
    // hooks.
    EXPECT_EQ(d.hooks, (std::vector<std::string>{"button3", "button4", "radio 14"}));
    EXPECT_TRUE(has(d.events, {kFindNext, 1, 1, 1}));
    EXPECT_TRUE(has(d.events, {kMark, 1, 1, 1}));
    EXPECT_TRUE(has(d.events, {kRadioB, 2, 1, 1}));
    // OK ended it through OnOK: hidden, the framework's OK not run.
    EXPECT_TRUE(has(d.events, {1, 1, 1, 1}));
    EXPECT_FALSE(IsWindowVisible(d.m_hWnd));
    EXPECT_EQ(d.savingExchanges, 0);
}

TEST_F(ControlDialogs, ASelectionChangeIsEventThreeAndRunsNoHook) {
    ProbeDialog& d = openMain();
    d.ListSetStrings(kList, {"first", "second"}, 0);
    // The pause keeps the click from pairing with an earlier one into a double click, which would
    // be event 2 instead of 3.
    clock->advance(2000);
    click(GetDlgItem(d.m_hWnd, kList), QPoint(10, 5));
    usertest::pump();
    EXPECT_EQ(d.ListGetCurSel(kList), 0);
    EXPECT_TRUE(has(d.events, {kList, 4, 3, 0}));
    EXPECT_TRUE(d.hooks.empty());
}

TEST_F(ControlDialogs, ADoubleClickInListThreeConfirmsAndInListSevenDoesNothing) {
    for (uint16_t list : {uint16_t(3), uint16_t(7)}) {
        ProbeDialog d(kListsTemplate, frame());
        // The strings go in during initialisation, because the list box does not exist before
        // RunModal has created the dialog.
        d.atInit = [list](ProbeDialog& p) { p.ListSetStrings(list, {"first", "second"}, 0); };
        HWND w;
        bool openAfter = false;
        Script script = spaced({[&] {
                                    w = d.m_hWnd;
                                    clock->advance(2000);
                                    click(GetDlgItem(w, list), QPoint(10, 5));
                                },
                                [&] {
                                    // 100 ms after the first click and at the same point, so the
                                    // two make a double click; the 2000 ms before the first one
                                    // rule out a pairing with anything earlier.
                                    clock->advance(100);
                                    click(GetDlgItem(w, list), QPoint(10, 5));
                                },
                                [&] {
                                    openAfter = IsWindow(w) && IsWindowVisible(w);
                                    // List 7 leaves the dialog open, so this ends it with 9, a
                                    // code that neither OK nor Cancel gives.
                                    if (IsWindow(w)) EndDialog(w, 9);
                                }},
                               *clock);
        const INT_PTR code = d.RunModal();
        // Both lists report the double click, unhandled. Only for list 3 does an OK event follow,
        // as if button 1 had been pressed.
        EXPECT_TRUE(has(d.events, {list, 4, 2, 0})) << list;
        if (list == 3) {
            EXPECT_EQ(code, IDOK);
            EXPECT_TRUE(has(d.events, {1, 1, 1, 1}));
            EXPECT_FALSE(openAfter);
        } else {
            EXPECT_EQ(code, 9);
            EXPECT_FALSE(has(d.events, {1, 1, 1, 1}));
            EXPECT_TRUE(openAfter);
        }
    }
}

TEST_F(ControlDialogs, AnEditTheInitialisationSelectedKeepsTheFocus) {
    // With a selection made in OnInitControls the focus stays on that edit and focusSet is true;
    // without one it goes to the first tab stop, kEdit, and focusSet stays false.
    for (bool select : {true, false}) {
        ProbeDialog d(kMainTemplate, frame());
        if (select) {
            d.atInit = [](ProbeDialog& p) {
                p.SetText(kLines, "chosen");
                p.SelectAllText(kLines);
            };
        }
        HWND w, focus, expected;
        Script script = spaced({[&] {
                                    w = d.m_hWnd;
                                    // The focus has to be read while the dialog runs, as ending it
                                    // moves the focus elsewhere.
                                    focus = GetFocus();
                                    expected = GetDlgItem(w, select ? kLines : kEdit);
                                    EndDialog(w, IDCANCEL);
                                },
                                endIfOpen(w)},
                               *clock);
        EXPECT_EQ(d.RunModal(), IDCANCEL);
        EXPECT_EQ(focus, expected) << select;
        EXPECT_EQ(d.focusSet, select);
    }
}

TEST_F(ControlDialogs, HelpGoesToTheTopLevelWindowOfTheParents) {
    // The dialog's parent is this child window and not the owner itself, so help arriving at the
    // owner proves the climb to the top-level window.
    const HWND child =
        keep(CreateWindowExA(0, usertest::recorderClass(), "child", WS_CHILD | WS_VISIBLE, 0, 0,
                             100, 100, owner(), HMENU(), HINSTANCE(), nullptr));
    afx::Wnd parent;
    ASSERT_TRUE(parent.SubclassWindow(child));
    std::vector<HELPINFO> received;
    std::vector<HWND> receivers;
    // The structure is copied because the sender's pointer holds only during the message. The
    // answer 77 is one that default handling would not give, so it can be recognised when it comes
    // back through the dialog. Other messages return false and take their normal course.
    usertest::setReaction([&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
        if (message != WM_HELP) return false;
        receivers.push_back(hwnd);
        received.push_back(*reinterpret_cast<const HELPINFO*>(lParam));
        *result = 77;
        return true;
    });
    for (afx::Wnd* over : {&parent, static_cast<afx::Wnd*>(nullptr)}) {
        received.clear();
        receivers.clear();
        ProbeDialog d(kMainTemplate, over);
        ASSERT_TRUE(d.Create(kMainTemplate, over));
        ShowWindow(d.m_hWnd, SW_SHOW);
        usertest::pump();
        EXPECT_EQ(GetWindowContextHelpId(d.m_hWnd), 0x1000000u + kMainTemplate);
        click(GetDlgItem(d.m_hWnd, kHelpButton), QPoint(6, 4));
        // The position is noted before the pump, to be compared with the MousePos that the help
        // button's request carries.
        POINT pointer{};
        GetCursorPos(&pointer);
        usertest::pump();
        // WM_HELP arriving at the dialog (as F1 sends it) is handed on.
        HELPINFO f1{
            sizeof(HELPINFO), HELPINFO_WINDOW, kEdit, GetDlgItem(d.m_hWnd, kEdit), 5, {1, 2}};
        const LRESULT answer = SendMessageA(d.m_hWnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&f1));
        EXPECT_TRUE(d.hooks.empty());  // button 99 reaches no hook
        if (over == nullptr) {
            EXPECT_TRUE(received.empty());  // no parent: nothing sent
            EXPECT_EQ(answer, 0);
            d.DestroyWindow();
            break;
        }
        // Two requests in order: the one the dialog builds for its help button, then the F1
        // structure passed on.
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(receivers[0], owner());
        EXPECT_EQ(received[0].cbSize, sizeof(HELPINFO));
        EXPECT_EQ(received[0].iContextType, HELPINFO_WINDOW);
        // The button's request is about the dialog as a whole: control id 0, no item handle, and
        // the dialog's own context id.
        EXPECT_EQ(received[0].iCtrlId, 0);
        EXPECT_FALSE(received[0].hItemHandle);
        EXPECT_EQ(received[0].dwContextId, 0x1000000u + kMainTemplate);
        EXPECT_EQ(received[0].MousePos.x, pointer.x);
        EXPECT_EQ(received[0].MousePos.y, pointer.y);
        // As it came, with the receiver's answer.
        EXPECT_EQ(receivers[1], owner());
        EXPECT_EQ(received[1].iCtrlId, kEdit);
        EXPECT_EQ(received[1].dwContextId, 5u);
        EXPECT_EQ(received[1].MousePos.y, 2);
        EXPECT_EQ(answer, 77);
        d.DestroyWindow();
    }
    usertest::setReaction(nullptr);
    // The reaction refers to local vectors, so it is removed before they go, and the child window
    // is detached before its Wnd object is destroyed.
    parent.UnsubclassWindow();
}

TEST_F(ControlDialogs, ControlEventsMapTheNotificationCodes) {
    const struct {
        WORD code;
        ControlKind kind;
        int32_t event;
    } cases[] = {{BN_CLICKED, 1, 1},  {LBN_SELCHANGE, 4, 3}, {LBN_DBLCLK, 4, 2}, {LBN_DBLCLK, 5, 0},
                 {EN_SETFOCUS, 6, 4}, {EN_KILLFOCUS, 6, 5},  {EN_CHANGE, 6, 6},  {7, 5, 0},
                 {0x501, 6, 0}};
    // The kind is needed beside the code, because controls reuse the same numbers: code 2 is a
    // double click (event 2) for a list box of kind 4, but gives 0 for a combo box of kind 5.
    // Codes without an event, such as 7 for a combo box, give 0 too.
    for (const auto& c : cases) EXPECT_EQ(ControlEventOf(c.code, c.kind), c.event) << c.code;
}

TEST_F(ControlDialogs, ADialogThatCannotBeMadeAnswersMinusOneInsideTheBracket) {
    // There is no template 4242, so creation fails after the bracket has been opened; the depth
    // must still return to 0.
    ProbeDialog d(4242, frame());
    EXPECT_EQ(d.RunModal(), -1);
    EXPECT_EQ(app->modalDepth, 0);
}

}  // namespace
