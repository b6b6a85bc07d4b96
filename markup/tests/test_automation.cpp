// The automated mode on an offscreen host, driven by real mouse and key
// events: the toolbox's geometry and buttons, creation with the chosen tool
// and its notifications, cursors over selected objects and their handles,
// moves, the context menu, double clicks that edit, run mode's Enter, Leave
// and button notifications on the virtual clock, paint-only modes, two
// annotations on one host, and the host's subclass chain.
#include <gtest/gtest.h>
#include <win/module.h>
#include <win/system.h>
#include <win/timer.h>
#include <win/ui_script.h>
#include <win/user_qt.h>

#include <functional>
#include <vector>

#include "automation/automated.h"
#include "automation/toolbox.h"
#include "engine/record.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "qt_input.h"

using namespace mkp;
using namespace win;

namespace {

// One MKP_NOTIFY as it arrived: the event is the wParam, code and id are copied out of the record
// while the message is handled, so a test can read them after the sender has returned.
struct Note {
    WPARAM event;
    uint16_t code;
    uint32_t id;
};

// A window that keeps the notifications forwarded to it.
struct Listener {
    mkptest::Host window{50, 50};
    std::vector<Note> notes;
    // The reaction captures `this`, so a Listener has to stay at the address where it was built.
    Listener() {
        window.react([this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
            if (message != MKP_NOTIFY) return false;
            const auto* n = reinterpret_cast<const MKP_notify_record*>(lParam);
            notes.push_back({wParam, n->code, n->id});
            *result = 0;
            return true;
        });
    }
    // The events in order of arrival. Comparing the whole vector also catches an extra
    // notification, not just a missing one.
    std::vector<WPARAM> events() const {
        std::vector<WPARAM> out;
        for (const Note& n : notes) out.push_back(n.event);
        return out;
    }
};

// A script for the popup menus: grey items of the menu as it shows, and
// the command to choose.
struct MenuScript : UiScript {
    UINT choose = 0;
    std::vector<UINT> grey;
    int shown = 0;
    MessageBoxAction messageBoxAction(const MessageBoxRequest&) override { return {}; }
    void messageBoxAnswered(const MessageBoxRequest&, int) override {}
    // Runs while the menu is up, which is when its grey items can be read. The list is cleared
    // first, so after several menus it describes the last one, while `shown` goes on counting.
    // With `choose` left at 0 no command is picked.
    UINT menuChoice(const MenuRequest& m) override {
        ++shown;
        grey.clear();
        for (UINT id :
             {kMenuUndo, kMenuCut, kMenuCopy, kMenuPaste, kMenuDelete, kMenuToBack, kMenuToFront}) {
            if ((GetMenuState(m.menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0) grey.push_back(id);
        }
        return choose;
    }
    void menuAnswered(const MenuRequest&, UINT) override {}
    void beep(UINT) override {}
};

class Automated : public ::testing::Test {
  protected:
    void SetUp() override {
        // The virtual clock goes in before automation starts, so that double-click times and hover
        // ticks pass just when a test advances it.
        UseVirtualTimerClock(1000);
        ASSERT_EQ(automate(1), MKP_SUCCESS);
        host.paintAnnotation(a);
    }
    // Switches the mode and names the listener, as the control does.
    MKP_error_code automate(uint16_t mode) {
        // The result handed back is the mode switch's own; the listener is named again after each
        // switch, whatever that result was.
        const MKP_error_code result = MKP_annotation_automate(a, host, mode);
        MKP_auto_notify_window_set(a.block(), host, listener.window);
        return result;
    }
    // GoogleTest runs this also when an ASSERT ended the test early, so a button still held, a
    // mode still on or the virtual clock does not carry over into the next test. The members are
    // still alive here, which the mode switch needs.
    void TearDown() override {
        mkptest::releaseButtons(host);
        MKP_annotation_automate(a, host, 0);
        UseSystemTimerClock();
    }
    // Presses at `press` and lets the steps deliver their input while the
    // operation the press starts runs.
    void drag(QPoint press, std::vector<std::function<void()>> steps,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        usertest::mousePress(host, press, Qt::LeftButton, modifiers);
        usertest::Script script(std::move(steps));
        // Steps run from inside the pumping. The loop ends when the last step has run, so a step
        // list has to be one that the started operation lets through to its end.
        mkptest::Host::pump();
        while (!script.done()) mkptest::Host::pump();
        // The last step may leave messages behind, such as those of its release; they are handled
        // before the caller checks anything.
        mkptest::Host::pump();
    }
    // A move and a release as separate steps, so the operation sees the pointer at `to` before the
    // button comes up. With `from` equal to `to` it is a plain click, as clickedText uses it.
    void dragTo(QPoint from, QPoint to) {
        drag(from, {[&, to] { usertest::mouseMove(host, to); },
                    [&, to] { usertest::mouseRelease(host, to); }});
    }
    // The pump lets the host handle the move, so the cursor or a notification can be checked right
    // after the call.
    void move(QPoint p) {
        usertest::mouseMove(host, p);
        mkptest::Host::pump();
    }
    // The cursor is read from the window class, not with GetCursor: the tests expect the automated
    // mode to change it there.
    HCURSOR classCursor() const { return HCURSOR(uint32_t(GetClassLongPtrA(host, GCLP_HCURSOR))); }
    // LoadCursorA returns the same shared handle each time a resource is loaded, so comparing two
    // handles tells whether they are the same cursor.
    static HCURSOR cursor(int id) { return LoadCursorA(ThisModule(), MAKEINTRESOURCEA(id)); }
    // Creation returns the new id, or a negative error. EXPECT is used because ASSERT needs a
    // function that returns void; after a failure the test goes on with an id that is no object's.
    uint32_t rectangle(int x1, int y1, int x2, int y2) {
        const MKP_indirect_block b = mkptest::corners(MKP_OBJECT_RECTANGLE, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    // A selected Text "abc" clicked once: the click selects it alone and
    // starts a click record.
    uint32_t clickedText() {
        // The text is set first because it applies to the next object created.
        MKP_object_text_set_next(a, "abc");
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_TEXT, 100, 100, 220, 140);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        MKP_sel_add(a.block(), uint32_t(id));
        move(QPoint(150, 120));
        // Press and release on the same point: a click, without a move of the object.
        dragTo(QPoint(150, 120), QPoint(150, 120));
        return uint32_t(id);
    }
    // The handle starts null, so a call that writes nothing gives null, which callers test with
    // ASSERT_TRUE.
    HWND toolbox() {
        HWND w{};
        MKP_annotation_automated_toolbox_get(a, &w);
        return w;
    }
    // Goes by control id, not by place, so it holds when the layout changes. A failed ASSERT_TRUE
    // leaves just this helper; the calling test runs on.
    void clickButton(int id) {
        HWND button = GetDlgItem(toolbox(), id);
        ASSERT_TRUE(button);
        usertest::click(button, QPoint(12, 12));
        mkptest::Host::pump();
    }
    // The button's top-left corner in the toolbox's client coordinates. The tests expect the
    // border and the caption strip to count in them, so the first button does not lie at 0, 0.
    POINT buttonPlace(int id) {
        RECT r{};
        GetWindowRect(GetDlgItem(toolbox(), id), &r);
        POINT p{r.left, r.top};
        ScreenToClient(toolbox(), &p);
        return p;
    }
    // Measured on the window rectangle, so border and caption are included.
    SIZE toolboxSize() {
        RECT r{};
        GetWindowRect(toolbox(), &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    // The point is in screen coordinates; the caption test finds the window's left edge at 420
    // again after a second call.
    void showToolbox() {
        POINT at{420, 10};
        ASSERT_EQ(MKP_annotation_automated_toolbox(a, host, 1, &at), MKP_SUCCESS);
        mkptest::Host::pump();
    }

    // Members are destroyed in reverse order: the listener, the host, then the annotation.
    // TearDown has switched automation off before that.
    mkptest::Owned a;
    mkptest::Host host{400, 300};
    Listener listener;
};

int border(int axis) {
    return GetSystemMetrics(axis);
}

TEST_F(Automated, TheToolboxMeasuresTwoColumnsOfEightButtons) {
    showToolbox();
    ASSERT_TRUE(toolbox());
    // The toolbox's caption is half as high as a normal one. With a metric of 20 and borders of 1,
    // c is 10, the width 2 + 54 = 56 and the height 200 + 2 + 4 + 10 = 216.
    const int c = GetSystemMetrics(SM_CYCAPTION) / 2;
    const SIZE s = toolboxSize();
    EXPECT_EQ(s.cx, 2 * border(SM_CXBORDER) + 54);
    EXPECT_EQ(s.cy, 8 * 25 + 2 * border(SM_CYBORDER) + 4 + c);
    // Button k in column k mod 2, row k div 2.
    const POINT line = buttonPlace(5);
    // Control 5, the Line button, is k = 2 after Select and Rectangle: column 0, row 1, hence one
    // step of 25 down and none across.
    EXPECT_EQ(line.x, border(SM_CXBORDER) + 1);
    EXPECT_EQ(line.y, c + border(SM_CYBORDER) + 25 + 1);
}

TEST_F(Automated, ARectangleButtonAndADragMakeARectangleAndTellTheControl) {
    showToolbox();
    clickButton(3);
    uint16_t code = 0;
    EXPECT_EQ(MKP_annotation_automated_object_get(a, host, &code), MKP_SUCCESS);
    EXPECT_EQ(code, MKP_OBJECT_RECTANGLE);
    dragTo(QPoint(40, 40), QPoint(140, 100));
    MKP_list_iterator it;
    uint32_t id = 0;
    // The annotation started empty, so the first object in the store is the one the drag made.
    ASSERT_TRUE(MKP_store_first(a.block(), &it, &id));
    EXPECT_EQ(MKP_store_code_get(a.block(), id), MKP_OBJECT_RECTANGLE);
    // Exactly one notification, which also makes notes[0] below valid to read.
    ASSERT_EQ(listener.events(), std::vector<WPARAM>{MKP_NOTIFY_CREATE});
    EXPECT_EQ(listener.notes[0].id, id);
    // Reset: back to the select tool, and its button pressed.
    EXPECT_EQ(MKP_annotation_automated_object_get(a, host, &code), MKP_ERR_HOST_WINDOW_INVALID);
    EXPECT_EQ(code, 0);
    // The getter above answers for object tools and reports an error for Select, so the tool state
    // is asked from the toolbox directly.
    uint16_t state = 0, made = 0;
    MKP_toolbox_current_tool(a.block(), &state, &made);
    EXPECT_EQ(state, kToolSelect);
}

TEST_F(Automated, ACancelledCreationAlsoReturnsToSelect) {
    ASSERT_EQ(MKP_annotation_automated_object_set(a, host, MKP_OBJECT_ELLIPSE), MKP_SUCCESS);
    // A right press while the left button is still down cancels the creation. The script never
    // releases the left button; TearDown does.
    drag(QPoint(40, 40), {[&] { usertest::mousePress(host, QPoint(60, 60), Qt::RightButton); }});
    MKP_list_iterator it;
    uint32_t id = 0;
    EXPECT_FALSE(MKP_store_first(a.block(), &it, &id));
    uint16_t code = 9;
    EXPECT_EQ(MKP_annotation_automated_object_get(a, host, &code), MKP_ERR_HOST_WINDOW_INVALID);
    // Create is sent for an object that was made, not for an attempt.
    EXPECT_TRUE(listener.notes.empty());
}

TEST_F(Automated, CursorsOverASelectedObjectAndItsHandles) {
    const uint32_t id = rectangle(100, 100, 200, 160);
    MKP_sel_add(a.block(), id);
    // The middle of the rectangle, away from its handles, shows the cursor of the object itself.
    move(QPoint(150, 130));
    EXPECT_EQ(classCursor(), cursor(102));
    // The handles in their order: corners, then sides.
    RECT frame{};
    // The frame comes in logical units, while the handles and the mouse work in device pixels;
    // both corners are converted before the handles are computed.
    uint16_t kind = 0;
    ASSERT_EQ(MKP_store_frame_get(a.block(), id, &kind, &frame), MKP_SUCCESS);
    RECT handles[8];
    const int n = MKP_sel_handles(a.block(), kind,
                                  {MKP_view_to_device(a.block(), {frame.left, frame.top}).x,
                                   MKP_view_to_device(a.block(), {frame.left, frame.top}).y,
                                   MKP_view_to_device(a.block(), {frame.right, frame.bottom}).x,
                                   MKP_view_to_device(a.block(), {frame.right, frame.bottom}).y},
                                  handles);
    ASSERT_EQ(n, 8);
    // Four cursors serve eight handles: 103 for corners 0 and 3, 104 for corners 1 and 2, 105 for
    // the first two sides and 106 for the last two.
    const int want[8] = {103, 104, 104, 103, 105, 105, 106, 106};
    for (int k = 0; k < 8; ++k) {
        move(QPoint((handles[k].left + handles[k].right) / 2,
                    (handles[k].top + handles[k].bottom) / 2));
        EXPECT_EQ(classCursor(), cursor(want[k])) << k;
    }
    // Off every object the host's own cursor comes back.
    move(QPoint(20, 20));
    // 106 was the cursor of the last handle in the loop, so a cursor that simply stayed would fail
    // here.
    EXPECT_NE(classCursor(), cursor(106));
}

TEST_F(Automated, ALineShowsTheEndPointCursorOverItsEnds) {
    MKP_indirect_block b{sizeof b, MKP_OBJECT_LINE, 50, 50, 200, 150};
    const MKP_error_code id = MKP_object_create_indirect(a, &b);
    ASSERT_GE(id, 0);
    MKP_sel_add(a.block(), uint32_t(id));
    RECT frame{};
    uint16_t kind = 0;
    ASSERT_EQ(MKP_store_frame_get(a.block(), uint32_t(id), &kind, &frame), MKP_SUCCESS);
    const POINT p1 = MKP_view_to_device(a.block(), {frame.left, frame.top});
    const POINT p2 = MKP_view_to_device(a.block(), {frame.right, frame.bottom});
    RECT handles[8];
    // A line has a handle at each end and no others. The ASSERT on the count comes before the
    // loop, since the rest of the array is not filled.
    const int n = MKP_sel_handles(a.block(), kind, {p1.x, p1.y, p2.x, p2.y}, handles);
    ASSERT_EQ(n, 2);
    for (int k = 0; k < n; ++k) {
        move(QPoint((handles[k].left + handles[k].right) / 2,
                    (handles[k].top + handles[k].bottom) / 2));
        EXPECT_EQ(classCursor(), cursor(406)) << k;
    }
}

TEST_F(Automated, ASecondClickInTimeOpensTheTextEditor) {
    const uint32_t id = clickedText();
    uint32_t time = 0, doubleClick = 0;
    MKP_sel_click_get(a.block(), &time, &doubleClick);
    // Half of the double-click time has to be a real wait that still lies inside it; this guards
    // the premise of the next step.
    ASSERT_GT(doubleClick, 10u);
    AdvanceVirtualTimerClock(doubleClick / 2);
    // One pixel off the first click: the second need not hit the very same point.
    move(QPoint(151, 121));
    bool editing = false;
    // The second press starts the editor, so the remaining steps run while it is open. The focus
    // has to be read in there, as it tells nothing once the editor has closed. The last press, at
    // 350, 250, lies outside the text's frame of 100 to 220 by 100 to 140.
    drag(QPoint(151, 121), {
                               [&] { usertest::mouseRelease(host, QPoint(151, 121)); },
                               [&] {
                                   // The editor runs: the keyboard is its.
                                   editing = GetFocus() != host && GetFocus() != HWND();
                                   usertest::mousePress(host, QPoint(350, 250));
                               },
                               [&] { usertest::mouseRelease(host, QPoint(350, 250)); },
                           });
    EXPECT_TRUE(editing);
    // Nothing moved.
    POINT at{};
    ASSERT_EQ(MKP_object_position_get(a, host, id, &at), MKP_SUCCESS);
    // One unit of tolerance, because positions are kept in logical units and rounded on the way
    // back to pixels.
    EXPECT_NEAR(at.x, 100, 1);
}

TEST_F(Automated, DraggingASelectedObjectMovesItAndCtrlClickSendsItBack) {
    const uint32_t below = rectangle(100, 100, 200, 160);
    const uint32_t top = rectangle(120, 110, 220, 170);
    MKP_sel_add(a.block(), top);
    // The two rectangles overlap, but x = 210 is beyond the lower one's right edge of 200, so the
    // press can take hold of the upper one alone.
    move(QPoint(210, 165));
    dragTo(QPoint(210, 165), QPoint(230, 185));
    win::POINT at{};
    ASSERT_EQ(MKP_object_position_get(a, host, top, &at), MKP_SUCCESS);
    // 20 pixels on, within the rounding of the logical units.
    EXPECT_NEAR(at.x, 140, 1);
    EXPECT_NEAR(at.y, 130, 1);
    // The move is undone from the context menu, whose Undo is now enabled.
    MenuScript script;
    script.choose = kMenuUndo;
    // The script is a local object, so it is taken out again before it goes out of scope.
    SetUiScript(&script);
    usertest::mousePress(host, QPoint(10, 10), Qt::RightButton);
    mkptest::Host::pump();
    SetUiScript(nullptr);
    EXPECT_EQ(script.shown, 1);
    // The menu's state was recorded before the command was chosen, so this shows that the move
    // made Undo available.
    EXPECT_EQ(std::count(script.grey.begin(), script.grey.end(), kMenuUndo), 0);
    ASSERT_EQ(MKP_object_position_get(a, host, top, &at), MKP_SUCCESS);
    EXPECT_NEAR(at.x, 120, 1);
    // Ctrl+click on the selected object sends it to the back.
    MKP_sel_add(a.block(), top);
    move(QPoint(210, 165));
    usertest::mousePress(host, QPoint(210, 165), Qt::LeftButton, Qt::ControlModifier);
    usertest::mouseRelease(host, QPoint(210, 165), Qt::LeftButton, Qt::ControlModifier);
    mkptest::Host::pump();
    MKP_list_iterator it;
    uint32_t first = 0;
    ASSERT_TRUE(MKP_store_first(a.block(), &it, &first));
    // The point 150, 130 lies in both rectangles, so the hit test names whichever is in front: the
    // lower one, now that the other went to the back.
    EXPECT_EQ(MKP_store_hit_test(a.block(), MKP_view_to_logical(a.block(), {150, 130})),
              MKP_error_code(below));
}

TEST_F(Automated, TheContextMenuGreysWhatCannotBeDone) {
    // Paste depends on the clipboard, which outlives a test, so it is emptied first.
    OpenClipboard(HWND());
    EmptyClipboard();
    CloseClipboard();
    MenuScript script;
    SetUiScript(&script);
    usertest::mousePress(host, QPoint(10, 10), Qt::RightButton);
    mkptest::Host::pump();
    SetUiScript(nullptr);
    ASSERT_EQ(script.shown, 1);
    // No selection, no edit to undo and an empty clipboard leave nothing to do. The order is that
    // of the list in menuChoice, since the vectors are compared item by item.
    const std::vector<UINT> grey = {kMenuUndo,   kMenuCut,    kMenuCopy,   kMenuPaste,
                                    kMenuDelete, kMenuToBack, kMenuToFront};
    EXPECT_EQ(script.grey, grey);
    HMENU menu{};
    EXPECT_EQ(MKP_annotation_automated_menu_get(a, host, &menu), MKP_SUCCESS);
    EXPECT_TRUE(menu);
}

TEST_F(Automated, ASecondClickOnASelectedTextOpensTheEditorOnlyInTime) {
    clickedText();
    uint32_t time = 0, doubleClick = 0;
    MKP_sel_click_get(a.block(), &time, &doubleClick);
    // The virtual clock has not moved since the click, so the times match exactly.
    EXPECT_EQ(time, GetTickCount());
    // After the double-click time: a new click record, no editor.
    AdvanceVirtualTimerClock(doubleClick + 1);
    move(QPoint(151, 121));
    dragTo(QPoint(151, 121), QPoint(151, 121));
    uint32_t again = 0;
    MKP_sel_click_get(a.block(), &again, &doubleClick);
    // The late click counts as a first click: it replaces the record with its own time.
    EXPECT_EQ(again, GetTickCount());
    EXPECT_NE(again, time);
}

TEST_F(Automated, DisablingButtonsLaysTheRestOutAgain) {
    showToolbox();
    const SIZE full = toolboxSize();
    const POINT rectangleAt = buttonPlace(3);
    // Fifteen buttons are left. Line moves up from k = 2 to k = 1, the place Rectangle had, and 15
    // buttons still need eight rows. Without Line too, 14 need seven, which takes 25 off the
    // height.
    ASSERT_EQ(MKP_annotation_automated_toolbox_object_enable(a, MKP_OBJECT_RECTANGLE, 0),
              MKP_SUCCESS);
    EXPECT_EQ(buttonPlace(5).x, rectangleAt.x);  // Line right of Select
    EXPECT_EQ(buttonPlace(5).y, rectangleAt.y);
    EXPECT_EQ(toolboxSize().cy, full.cy);  // 15 buttons: still eight rows
    ASSERT_EQ(MKP_annotation_automated_toolbox_object_enable(a, MKP_OBJECT_LINE, 0), MKP_SUCCESS);
    EXPECT_EQ(toolboxSize().cy, full.cy - 25);
    // Disabling the current tool's button goes back to Select.
    ASSERT_EQ(MKP_annotation_automated_object_set(a, host, MKP_OBJECT_ELLIPSE), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_automated_toolbox_object_enable(a, MKP_OBJECT_ELLIPSE, 0),
              MKP_SUCCESS);
    uint16_t code = 9;
    EXPECT_EQ(MKP_annotation_automated_object_get(a, host, &code), MKP_ERR_HOST_WINDOW_INVALID);
    uint16_t state = 0, made = 0;
    MKP_toolbox_current_tool(a.block(), &state, &made);
    EXPECT_EQ(state, kToolSelect);
}

TEST_F(Automated, UserTypesRegisteredWhileTheToolboxShowsAddButtons) {
    showToolbox();
    const SIZE before = toolboxSize();
    HBITMAP raised = mkptest::patternBitmap(20, 20, 24, 1);
    HBITMAP pressed = mkptest::patternBitmap(20, 20, 24, 2);
    MKP_user_object_type type{};
    // The type's code is also the control id of its button, as the GetDlgItem calls below rely on.
    type.code = 5000;
    type.raised_bitmap = raised;
    type.pressed_bitmap = pressed;
    ASSERT_EQ(MKP_annotation_user_object_add(a, &type), MKP_SUCCESS);
    // The 17th button opens a ninth row; the 18th, added next, fills that row's second column, so
    // the height stays.
    EXPECT_EQ(toolboxSize().cy, before.cy + 25);
    type.code = 5001;
    ASSERT_EQ(MKP_annotation_user_object_add(a, &type), MKP_SUCCESS);
    EXPECT_EQ(toolboxSize().cy, before.cy + 25);
    EXPECT_TRUE(GetDlgItem(toolbox(), 5000));
    EXPECT_TRUE(GetDlgItem(toolbox(), 5001));
    EXPECT_NE(buttonPlace(5000).x, buttonPlace(5001).x);
    // The bitmaps are the test's own; they go after the last check on the toolbox.
    DeleteObject(raised);
    DeleteObject(pressed);
}

TEST_F(Automated, TheCaptionDragsTheToolboxAndTheSystemBoxCloses) {
    showToolbox();
    // Here c is both the height of the caption strip and the side of the square system box at its
    // left end.
    const int c = GetSystemMetrics(SM_CYCAPTION) / 2;
    HWND box = toolbox();
    RECT before{};
    GetWindowRect(box, &before);
    // The strip right of the system box answers HTCAPTION, the box does not.
    POINT strip{c + 10, c / 2}, square{c / 2, c / 2};
    // WM_NCHITTEST carries screen coordinates, unlike the mouse messages, which carry client ones.
    ClientToScreen(box, &strip);
    ClientToScreen(box, &square);
    EXPECT_EQ(SendMessageA(box, WM_NCHITTEST, 0, MAKELPARAM(strip.x, strip.y)), HTCAPTION);
    EXPECT_NE(SendMessageA(box, WM_NCHITTEST, 0, MAKELPARAM(square.x, square.y)), HTCAPTION);
    // A drag on the strip moves the window; a click in the box does not.
    POINT press{c + 10, c / 2};
    ClientToScreen(box, &press);
    // The target is fixed on the screen and turned into client coordinates when the step runs,
    // because the window moves under the pointer. Once it has moved by 30, 20, the same screen
    // point is the client point of the press again, and the release adds no further move.
    auto dragTo = [&](int dx, int dy) {
        POINT p{press.x + dx, press.y + dy};
        ScreenToClient(box, &p);
        return QPoint(p.x, p.y);
    };
    usertest::mousePress(box, QPoint(c + 10, c / 2));
    {
        usertest::Script script({[&] { usertest::mouseMove(box, dragTo(30, 20)); },
                                 [&] { usertest::mouseRelease(box, dragTo(30, 20)); }});
        while (!script.done()) mkptest::Host::pump();
    }
    mkptest::Host::pump();
    RECT moved{};
    GetWindowRect(box, &moved);
    EXPECT_EQ(moved.left, before.left + 30);
    EXPECT_EQ(moved.top, before.top + 20);
    // Nothing is set to choose, so the menu closes without a command and the toolbox stays.
    MenuScript dismiss;
    SetUiScript(&dismiss);
    usertest::click(box, QPoint(c / 2, c / 2));
    mkptest::Host::pump();
    SetUiScript(nullptr);
    EXPECT_EQ(dismiss.shown, 1);  // the system-box menu
    RECT still{};
    GetWindowRect(box, &still);
    EXPECT_EQ(still.left, moved.left);
    // A double click in the system box hides it; so does the menu's Close.
    SendMessageA(box, WM_LBUTTONDBLCLK, 0, MAKELPARAM(c / 2, c / 2));
    EXPECT_FALSE(IsWindowVisible(box));
    showToolbox();
    EXPECT_TRUE(IsWindowVisible(box));
    // The command the menu's Close would send, given directly to the window.
    SendMessageA(box, WM_COMMAND, kToolboxClose, 0);
    EXPECT_FALSE(IsWindowVisible(box));
    // Shown again at a point, it goes there.
    RECT after{};
    GetWindowRect(box, &after);
    EXPECT_EQ(after.left, 420);
}

TEST_F(Automated, SettingTheModeInForceChangesNothing) {
    showToolbox();
    const uint32_t id = rectangle(10, 10, 50, 50);
    MKP_sel_add(a.block(), id);
    // Mode 1 is already on from SetUp, so the switch must not run its clean-up: the selection and
    // the toolbox survive.
    EXPECT_EQ(MKP_annotation_automate(a, host, 1), MKP_SUCCESS);
    EXPECT_TRUE(MKP_sel_contains(a.block(), id));
    EXPECT_TRUE(IsWindowVisible(toolbox()));
    // A mode out of range is refused before anything changes; mode 1 stays in force.
    EXPECT_EQ(MKP_annotation_automate(a, host, 5), MKP_ERR_PAINT_MODE_INVALID);
    EXPECT_EQ(a.block()->run_mode, 1);
    // Run mode hides the toolbox and clears the selection.
    EXPECT_EQ(MKP_annotation_automate(a, host, 2), MKP_SUCCESS);
    EXPECT_FALSE(IsWindowVisible(toolbox()));
    EXPECT_FALSE(MKP_sel_contains(a.block(), id));
}

TEST_F(Automated, RunModeReportsEnterLeaveAndTheHoverTimerCatchesAPointerThatLeft) {
    const uint32_t id = rectangle(100, 100, 200, 160);
    ASSERT_EQ(automate(2), MKP_SUCCESS);
    // In run mode a move onto an object reports Enter with that object's id; a move off it reports
    // Leave.
    move(QPoint(150, 130));
    ASSERT_EQ(listener.events(), std::vector<WPARAM>{MKP_NOTIFY_ENTER});
    EXPECT_EQ(listener.notes[0].id, id);
    move(QPoint(20, 20));
    EXPECT_EQ(listener.events(), (std::vector<WPARAM>{MKP_NOTIFY_ENTER, MKP_NOTIFY_LEAVE}));
    // In again, then the object goes from under a pointer that does not
    // move: the timer's tick reports the Leave.
    move(QPoint(150, 130));
    // Drops the second Enter, so that what the list holds later can come only from the timer.
    listener.notes.clear();
    POINT away{200, 0};
    MKP_object_move(a, host, id, &away);
    mkptest::Host::pump();
    // The clock has stood still since the pointer came in, so the tick is due at 250: nothing at
    // 249, the Leave one millisecond later.
    AdvanceVirtualTimerClock(249);
    mkptest::Host::pump();
    EXPECT_TRUE(listener.notes.empty());
    AdvanceVirtualTimerClock(1);
    mkptest::Host::pump();
    EXPECT_EQ(listener.events(), std::vector<WPARAM>{MKP_NOTIFY_LEAVE});
}

TEST_F(Automated, RunModeClicksOnObjectsAndHotSpots) {
    MKP_indirect_block spot = mkptest::corners(MKP_OBJECT_HOT_SPOT, 100, 100, 180, 140);
    const MKP_error_code hot = MKP_object_create_indirect(a, &spot);
    ASSERT_GE(hot, 0);
    const uint32_t plain = rectangle(250, 100, 300, 150);
    ASSERT_EQ(automate(2), MKP_SUCCESS);
    move(QPoint(120, 115));
    EXPECT_EQ(classCursor(), cursor(402));
    // The move onto the object has already sent its own notifications; the click is judged apart
    // from them.
    listener.notes.clear();
    usertest::click(host, QPoint(120, 115));
    mkptest::Host::pump();
    EXPECT_EQ(listener.events(),
              (std::vector<WPARAM>{MKP_NOTIFY_BUTTON_DOWN, MKP_NOTIFY_BUTTON_UP}));
    // A hot spot reports presses but has no trigger to activate.
    EXPECT_EQ(MKP_object_activate(a, host, uint32_t(hot)), MKP_ERR_NO_OBJECT_TRIGGER);
    // Another object: down, up; the host's cursor is back.
    move(QPoint(270, 120));
    EXPECT_NE(classCursor(), cursor(402));
    listener.notes.clear();
    usertest::click(host, QPoint(270, 120));
    mkptest::Host::pump();
    ASSERT_EQ(listener.events(),
              (std::vector<WPARAM>{MKP_NOTIFY_BUTTON_DOWN, MKP_NOTIFY_BUTTON_UP}));
    EXPECT_EQ(listener.notes[0].id, plain);
}

TEST_F(Automated, RunModeActivatesAButtonReleasedOverItAndKeepsTheHostsCursor) {
    const MKP_indirect_block b = mkptest::corners(MKP_OBJECT_BUTTON, 100, 100, 180, 140);
    const MKP_error_code id = MKP_object_create_indirect(a, &b);
    ASSERT_GE(id, 0);
    ASSERT_EQ(automate(2), MKP_SUCCESS);
    // Read after the mode switch and before the pointer reaches the button, so it is the cursor
    // run mode must leave alone.
    const HCURSOR own = classCursor();
    move(QPoint(120, 115));
    EXPECT_EQ(classCursor(), own);
    listener.notes.clear();
    // The release is a pixel away but still inside the button. Activate comes alone, without the
    // down and up that other objects send.
    drag(QPoint(120, 115), {[&] { usertest::mouseRelease(host, QPoint(121, 116)); }});
    ASSERT_EQ(listener.events(), std::vector<WPARAM>{MKP_NOTIFY_ACTIVATE});
    EXPECT_EQ(listener.notes[0].id, uint32_t(id));
    // Released off it: no Activate.
    listener.notes.clear();
    drag(QPoint(120, 115), {[&] { usertest::mouseMove(host, QPoint(300, 250)); },
                            [&] { usertest::mouseRelease(host, QPoint(300, 250)); }});
    // Other notifications may come when the pointer leaves the button, so only Activate is ruled
    // out.
    for (WPARAM e : listener.events()) EXPECT_NE(e, WPARAM(MKP_NOTIFY_ACTIVATE));
}

TEST_F(Automated, ModeFourPaintsNoHotSpotsAndKeepsItsMode) {
    MKP_indirect_block spot = mkptest::corners(MKP_OBJECT_HOT_SPOT, 100, 100, 180, 140);
    ASSERT_GE(MKP_object_create_indirect(a, &spot), 0);
    host.paintAnnotation(0);  // the subclass paints
    ASSERT_EQ(MKP_annotation_automate(a, host, 3), MKP_SUCCESS);
    // UpdateWindow paints at once, but only what is invalid; the test counts on the mode switch to
    // invalidate the host.
    UpdateWindow(host);
    const mkptest::Pixels shown = mkptest::windowPixels(host);
    ASSERT_EQ(MKP_annotation_automate(a, host, 4), MKP_SUCCESS);
    UpdateWindow(host);
    const mkptest::Pixels hidden = mkptest::windowPixels(host);
    EXPECT_EQ(a.block()->run_mode, 4);
    EXPECT_NE(shown.part(100, 100, 80, 40), hidden.part(100, 100, 80, 40));
    // The part differs from mode 3 and is also plain white, so the spot is gone and not just drawn
    // another way.
    for (COLORREF c : hidden.part(100, 100, 80, 40)) ASSERT_EQ(c, 0xFFFFFFu);
}

TEST_F(Automated, ARedactionSendsBeginAndEndAndNoCreate) {
    ASSERT_EQ(MKP_annotation_automated_object_set(a, host, MKP_OBJECT_REDACTION), MKP_SUCCESS);
    // Cancelled in the same way as the ellipse above, which sent nothing: a redaction announces
    // its end even when no object comes of it.
    drag(QPoint(40, 40), {[&] { usertest::mousePress(host, QPoint(60, 60), Qt::RightButton); }});
    EXPECT_EQ(listener.events(),
              (std::vector<WPARAM>{MKP_NOTIFY_REDACT_BEGIN, MKP_NOTIFY_REDACT_END}));
}

TEST_F(Automated, TwoAnnotationsOnOneHost) {
    mkptest::Owned b;
    ASSERT_EQ(MKP_annotation_automate(b, host, 1), MKP_SUCCESS);
    // The host's own painting would draw just one annotation; switched off, each annotation has to
    // be painted by the automation.
    host.paintAnnotation(0);
    rectangle(20, 20, 60, 60);
    MKP_indirect_block other = mkptest::corners(MKP_OBJECT_RECTANGLE, 100, 20, 140, 60);
    ASSERT_GE(MKP_object_create_indirect(b, &other), 0);
    InvalidateRect(host, nullptr, TRUE);
    UpdateWindow(host);
    const mkptest::Pixels p = mkptest::windowPixels(host);
    // Both points lie on the left edge of a rectangle, one from each annotation, so a black pixel
    // at each shows that both were painted.
    EXPECT_EQ(p.at(20, 40), 0x000000u);
    EXPECT_EQ(p.at(100, 40), 0x000000u);
    // Only the first in edit mode gets the context menu.
    MenuScript script;
    SetUiScript(&script);
    usertest::mousePress(host, QPoint(10, 10), Qt::RightButton);
    mkptest::Host::pump();
    SetUiScript(nullptr);
    EXPECT_EQ(script.shown, 1);
    // `b` is local and goes before TearDown runs, so its automation is ended here.
    EXPECT_EQ(MKP_annotation_automate(b, host, 0), MKP_SUCCESS);
}

// Counts one private message in the int that `data` points to and hands every message on, so the
// rest of the chain still gets it.
LRESULT passOn(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    if (message == WM_USER + 1) ++*reinterpret_cast<int*>(data);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

// A test without the fixture, because it destroys the host and the annotation at chosen moments;
// it therefore sets up and restores the clock itself.
TEST(AutomatedHost, TheHostsChainAndItsDestruction) {
    UseVirtualTimerClock(0);
    mkptest::Owned a;
    // Later counts are compared with this one rather than with zero, so records from elsewhere do
    // not matter.
    const int32_t hosts = MKP_auto_host_count();
    {
        mkptest::Host host{200, 100};
        int seen = 0;
        // Another subclass goes on before automation starts and comes off
        // before it ends.
        ASSERT_TRUE(SetWindowSubclass(host, passOn, 7, reinterpret_cast<DWORD_PTR>(&seen)));
        ASSERT_EQ(MKP_annotation_automate(a, host, 2), MKP_SUCCESS);
        // Automation's subclass went on later, so this one is taken out from beneath it. The chain
        // has to hold, and the message sent below must no longer reach passOn.
        ASSERT_TRUE(RemoveWindowSubclass(host, passOn, 7));
        // The pointer over an object starts the hover timer.
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_RECTANGLE, 10, 10, 100, 60);
        ASSERT_GE(MKP_object_create_indirect(a, &b), 0);
        usertest::mouseMove(host, QPoint(50, 30));
        mkptest::Host::pump();
        SendMessageA(host, WM_USER + 1, 0, 0);
        EXPECT_EQ(seen, 0);
        ASSERT_EQ(MKP_annotation_automate(a, host, 0), MKP_SUCCESS);
        EXPECT_EQ(MKP_auto_host_count(), hosts);
        // Mode 0: no timer of the hover reaches the host.
        int timers = 0;
        // Only watches: returning false leaves the message to its usual handling.
        host.react([&](UINT message, WPARAM wParam, LPARAM, LRESULT*) {
            if (message == WM_TIMER && wParam == kHoverTimer) ++timers;
            return false;
        });
        // A second is four hover periods of 250, enough for a timer still running to show itself.
        AdvanceVirtualTimerClock(1000);
        mkptest::Host::pump();
        EXPECT_EQ(timers, 0);
        // A host destroyed while automated leaves no record behind.
        ASSERT_EQ(MKP_annotation_automate(a, host, 2), MKP_SUCCESS);
        EXPECT_EQ(MKP_auto_host_count(), hosts + 1);
    }
    EXPECT_EQ(MKP_auto_host_count(), hosts);
    // So does an annotation destroyed while automated.
    mkptest::Host host{200, 100};
    {
        mkptest::Owned b;
        ASSERT_EQ(MKP_annotation_automate(b, host, 1), MKP_SUCCESS);
        EXPECT_EQ(MKP_auto_host_count(), hosts + 1);
    }
    EXPECT_EQ(MKP_auto_host_count(), hosts);
    // With the annotation gone, a mouse move must pass through the host without reaching for it.
    SendMessageA(host, WM_MOUSEMOVE, 0, 0);
    UseSystemTimerClock();
}

}  // namespace
