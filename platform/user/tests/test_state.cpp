// The state of windows: the tree, class names and longs, texts, enabling,
// focus and activation, subclass chains.
#include <win/user_qt.h>

#include <QWidget>
#include <string>

#include "user_test.h"

using namespace win;
using usertest::log;
using usertest::setReaction;

namespace {

// Checks the state kept for each window and that the Qt widgets follow it. The tests build small
// trees of recorder-class windows, change them through the API, and compare the answers with the
// widget and with the order of messages in the shared log. The last test covers subclass chains:
// sub() notes its calls in the global vector calls and passes each message on, so both the chain's
// order and the final call of the window procedure can be seen. Log and vector must be cleared
// before each step that is checked.
class State : public usertest::UserTest {
  protected:
    HWND topLevel(DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
        return keep(CreateWindowExA(0, usertest::recorderClass(), "Top", style, 0, 0, 200, 100,
                                    HWND(), HMENU(), HINSTANCE(), nullptr));
    }
    HWND child(HWND parent, UINT id) {
        return CreateWindowExA(0, usertest::recorderClass(), "", WS_CHILD | WS_VISIBLE, 0, 0, 20,
                               20, parent, HMENU(id), HINSTANCE(), nullptr);
    }
};

TEST_F(State, TheTreeAnswersItemsSiblingsOwnersAndClassNames) {
    HWND top = topLevel();
    HWND a = child(top, 10), b = child(top, 11), c = child(b, 12);
    // For a WS_POPUP window the parent argument names an owner. The window is therefore found by
    // GW_OWNER and is no child of top.
    HWND owned = keep(CreateWindowExA(0, usertest::recorderClass(), "", WS_POPUP, 0, 0, 10, 10, top,
                                      HMENU(), HINSTANCE(), nullptr));
    EXPECT_EQ(GetDlgItem(top, 11), b);
    EXPECT_FALSE(GetDlgItem(top, 12));  // a grandchild is no item
    EXPECT_EQ(GetDlgCtrlID(b), 11);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);
    EXPECT_FALSE(GetWindow(b, GW_HWNDNEXT));
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), a);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
    EXPECT_TRUE(IsChild(top, c));
    EXPECT_FALSE(IsChild(top, top));
    EXPECT_FALSE(IsChild(top, owned));
    char name[64];
    EXPECT_EQ(GetClassNameA(c, name, sizeof name), int(std::string("QvRecorder").size()));
    EXPECT_STREQ(name, "QvRecorder");
    // A buffer of 3 holds two characters and the terminating null; the return value counts only
    // the characters, 2.
    EXPECT_EQ(GetClassNameA(c, name, 3), 2);
    EXPECT_STREQ(name, "Qv");
}

TEST_F(State, TextsGoThroughTheWindowsMessages) {
    HWND top = topLevel();
    log().clear();
    ASSERT_TRUE(SetWindowTextA(top, "Progress"));
    EXPECT_EQ(WindowWidget(top)->windowTitle(), "Progress");
    EXPECT_EQ(GetWindowTextLengthA(top), 8);
    char text[5];
    // Five bytes hold four characters and the null, so the title of eight is cut to "Prog".
    EXPECT_EQ(GetWindowTextA(top, text, sizeof text), 4);
    EXPECT_STREQ(text, "Prog");
    // Each of the three calls sent its own message to the window, and nothing else was logged.
    EXPECT_EQ(log().messages(top), (std::vector<UINT>{WM_SETTEXT, WM_GETTEXTLENGTH, WM_GETTEXT}));
}

TEST_F(State, DisablingAWindowTellsItTakesItsFocusAndQtFollows) {
    HWND top = topLevel();
    HWND kid = child(top, 1);
    SetFocus(kid);
    EXPECT_EQ(GetFocus(), kid);
    // Focus on a child makes its top-level window the active one.
    EXPECT_EQ(GetActiveWindow(), top);
    log().clear();
    // EnableWindow returns whether the window was disabled before: FALSE here, TRUE when it is
    // enabled again below.
    EXPECT_FALSE(EnableWindow(top, FALSE));  // it was enabled
    EXPECT_FALSE(IsWindowEnabled(top));
    EXPECT_FALSE(WindowWidget(kid)->isEnabled());
    EXPECT_TRUE(GetWindowLongA(top, GWL_STYLE) & LONG(WS_DISABLED));
    EXPECT_EQ(log().messages(top, WM_ENABLE, WM_ENABLE), std::vector<UINT>{WM_ENABLE});
    // The child loses the focus although only its parent was disabled, since no input can reach it
    // any more.
    EXPECT_EQ(log().messages(kid, WM_KILLFOCUS, WM_KILLFOCUS), std::vector<UINT>{WM_KILLFOCUS});
    EXPECT_FALSE(GetFocus());
    // The child's own style isn't disabled; its disabled parent is what makes this fail.
    EXPECT_FALSE(SetFocus(kid));  // a disabled window takes no focus
    EXPECT_FALSE(GetFocus());
    EXPECT_TRUE(EnableWindow(top, TRUE));
    EXPECT_TRUE(WindowWidget(kid)->isEnabled());
}

// A dialog over its disabled owner keeps taking the mouse: Qt's disabling
// of the owner's child windows is undone for the windows not disabled.
TEST_F(State, AnOwnedWindowStaysEnabledWhenItsOwnerIsDisabled) {
    HWND owner = topLevel();
    HWND owned = keep(CreateWindowExA(0, usertest::recorderClass(), "Owned",
                                      WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 120, 80, owner,
                                      HMENU(), HINSTANCE(), nullptr));
    HWND kid = child(owned, 7);
    ASSERT_EQ(GetWindow(owned, GW_OWNER), owner);
    EnableWindow(owner, FALSE);
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowEnabled(owned));
    EXPECT_TRUE(WindowWidget(owned)->isEnabled());
    EXPECT_TRUE(WindowWidget(kid)->isEnabled());
    EnableWindow(owned, FALSE);
    // The owner is enabled and disabled once more, so that the undoing for owned windows runs
    // while this one is disabled in its own right. It must not be enabled by that.
    EnableWindow(owner, TRUE);
    EnableWindow(owner, FALSE);
    EXPECT_FALSE(WindowWidget(owned)->isEnabled());  // disabled itself: stays so
    EnableWindow(owner, TRUE);
}

TEST_F(State, FocusAndActivationSendTheirMessagesInOrder) {
    HWND first = topLevel(), second = topLevel();
    HWND a = child(first, 1), b = child(second, 2);
    // Also makes first the active window, so the next SetFocus has to move the activation as well
    // as the focus.
    SetFocus(a);
    log().clear();
    EXPECT_EQ(SetFocus(b), a);
    std::vector<std::pair<HWND, UINT>> seen;
    // Other messages may come in between, so only the three kinds whose order matters are picked
    // out.
    for (const auto& e : log().entries()) {
        if (e.message == WM_ACTIVATE || e.message == WM_SETFOCUS || e.message == WM_KILLFOCUS) {
            seen.emplace_back(e.hwnd, e.message);
        }
    }
    // Activation changes over completely, the old window before the new one, and only then does
    // the focus move.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {first, WM_ACTIVATE}, {second, WM_ACTIVATE}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(GetForegroundWindow(), second);
    ASSERT_TRUE(SetForegroundWindow(first));
    EXPECT_EQ(GetActiveWindow(), first);
}

TEST_F(State, ClassLongsReadAndChangeTheClass) {
    HWND top = topLevel();
    HCURSOR cross = LoadCursorA(HINSTANCE(), IDC_CROSS);
    ASSERT_TRUE(cross);
    // The class is shared by every recorder window, so the old cursor is kept and put back two
    // calls later.
    ULONG_PTR old = SetClassLongPtrA(top, GCLP_HCURSOR, LONG_PTR(cross.value));
    EXPECT_EQ(GetClassLongPtrA(top, GCLP_HCURSOR), ULONG_PTR(cross.value));
    EXPECT_EQ(SetClassLongA(top, GCL_HCURSOR, LONG(old)), cross.value);
    EXPECT_EQ(GetClassLongA(top, GCL_CBWNDEXTRA), DWORD(usertest::kRecorderExtraBytes));
    // 0 can also be a proper value, so only the last error tells a failure; clearing it first
    // makes sure the code read below comes from the failing call.
    SetLastError(0);
    EXPECT_EQ(GetClassLongPtrA(top, -1000), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
    EXPECT_EQ(GetClassLongPtrA(HWND(0x1234), GCLP_HCURSOR), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// Subclass procedures that record their calls and pass everything on.
std::vector<int> calls;
// A call is noted as id * 10 + ref, so id 2 with data 4 gives 24. Id 2 with data 5 also removes id
// 1 while the chain is running. DefSubclassProc goes on to the next older subclass and in the end
// to the window's own procedure.
LRESULT sub(HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR ref) {
    if (m == WM_USER) calls.push_back(int(id * 10 + ref));
    if (m == WM_USER && id == 2 && ref == 5) RemoveWindowSubclass(h, sub, 1);  // further down
    return DefSubclassProc(h, m, w, l);
}

TEST_F(State, SubclassesRunNewestFirstAndLeaveInAnyOrder) {
    HWND top = topLevel(WS_OVERLAPPEDWINDOW);
    // Kept to show at the end that removing the last subclass puts the window's procedure back.
    WNDPROC original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(top, GWLP_WNDPROC));
    ASSERT_TRUE(SetWindowSubclass(top, sub, 1, 1));
    ASSERT_TRUE(SetWindowSubclass(top, sub, 2, 2));
    ASSERT_TRUE(SetWindowSubclass(top, sub, 3, 3));
    // Procedure and id together identify a subclass. The pair is already there, so it keeps its
    // place between 3 and 1 and only its data changes from 2 to 4: the calls are 33, 24, 11.
    ASSERT_TRUE(SetWindowSubclass(top, sub, 2, 4));  // changes the data only
    DWORD_PTR ref = 0;
    ASSERT_TRUE(GetWindowSubclass(top, sub, 2, &ref));
    EXPECT_EQ(ref, 4u);
    calls.clear();
    log().clear();
    SendMessageA(top, WM_USER, 0, 0);
    EXPECT_EQ(calls, (std::vector<int>{33, 24, 11}));
    EXPECT_EQ(log().messages(top), std::vector<UINT>{WM_USER});  // the window procedure last

    // Out of the middle, then the newest: the rest keep their order.
    ASSERT_TRUE(RemoveWindowSubclass(top, sub, 2));
    EXPECT_FALSE(RemoveWindowSubclass(top, sub, 2));
    calls.clear();
    SendMessageA(top, WM_USER, 0, 0);
    EXPECT_EQ(calls, (std::vector<int>{33, 11}));

    // Removed while running, further down the chain: the running call skips it.
    ASSERT_TRUE(SetWindowSubclass(top, sub, 2, 5));
    calls.clear();
    SendMessageA(top, WM_USER, 0, 0);
    EXPECT_EQ(calls, (std::vector<int>{25, 33}));
    ASSERT_TRUE(RemoveWindowSubclass(top, sub, 3));
    ASSERT_TRUE(RemoveWindowSubclass(top, sub, 2));
    // Id 1 removed itself from the list during the last message, so after 3 and 2 the chain is
    // empty and the original procedure is back.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(top, GWLP_WNDPROC)), original);
    calls.clear();
    SendMessageA(top, WM_USER, 0, 0);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
