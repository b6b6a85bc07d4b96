// The intrinsic controls: text boxes changed through their window, a
// one-shot timer on the virtual clock, scroll bars' Change and Scroll,
// check boxes, lists, labels and the Default and Cancel buttons.
#include <forms/controls.h>
#include <win/user.h>
#include <win/user_qt.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace formstest {
namespace {

using namespace win::forms;

// Drives single controls on a form that is already visible, and checks the events and values that
// come back. Each test adds its controls to the shared form_, attaches lambdas that record events
// in locals, and then acts by property, window message or simulated mouse and keys. Queued work is
// run with pump(), and time passes through clock_.advance(), so timers and double clicks don't
// depend on real waiting.
class Controls : public FormsTest {
  protected:
    Controls() {
        form_.Move(0, 0, 9000, 7500);
        form_.Show();
        pump();
    }
    // As a fixture member it outlives the locals of the test body. Handlers that capture those
    // locals by reference rely on no event reaching them after the body ends.
    Form form_{"frmProgress"};
};

TEST_F(Controls, TextSetThroughTheWindowRaisesChange) {
    auto& txt = form_.Add<TextBox>("txtPercent");
    std::vector<std::string> changes;
    txt.Change = [&](int) { changes.push_back(txt.Text()); };
    // SendMessage returns after the message is handled, so the change can be checked without
    // pump().
    win::SendMessageA(txt.hWnd(), win::WM_SETTEXT, 0, reinterpret_cast<win::LPARAM>("42"));
    // An ASSERT, because changes.back() below needs a list that isn't empty.
    ASSERT_EQ(changes, std::vector<std::string>{"42"});
    txt.SetText("43");
    EXPECT_EQ(changes.back(), "43");
    txt.SetSelStart(1);
    txt.SetSelLength(1);
    // Selection starts count from 0: start 1 and length 1 in "43" give "3".
    EXPECT_EQ(txt.SelText(), "3");
    txt.SetMaxLength(2);
    txt.SetLocked(true);
    EXPECT_TRUE(txt.Locked());
}

TEST_F(Controls, OneShotTimerFiresOnceOnTheVirtualClock) {
    auto& tmr = form_.Add<Timer>("tmrScan");
    int fired = 0;
    tmr.TimerEvent = [&](int) {
        ++fired;
        // Disabling itself is what makes the timer one-shot; left enabled, it would fire again
        // during the last 5000 ms.
        tmr.SetEnabled(false);
    };
    tmr.SetEnabled(false);
    tmr.SetInterval(1000);
    // Time that passes while the timer is disabled must not count towards the interval.
    clock_.advance(5000);
    pump();
    EXPECT_EQ(fired, 0);
    tmr.SetEnabled(true);
    // The interval runs from SetEnabled(true): 999 ms is one short, and the next single
    // millisecond completes the 1000.
    clock_.advance(999);
    pump();
    EXPECT_EQ(fired, 0);
    clock_.advance(1);
    pump();
    EXPECT_EQ(fired, 1);
    clock_.advance(5000);
    pump();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(tmr.Enabled());
}

TEST_F(Controls, ScrollBarValueByCodeRaisesChangeOnce) {
    auto& bar = form_.Add<VScrollBar>("vsbPage");
    int changes = 0;
    bar.Change = [&](int) { ++changes; };
    bar.SetMin(0);
    bar.SetMax(100);
    bar.SetLargeChange(10);
    bar.SetValue(40);
    EXPECT_EQ(changes, 1);
    // Setting the value it already has raises nothing, so the count stays at 1.
    bar.SetValue(40);
    EXPECT_EQ(changes, 1);
    // 101 is above Max, and a value set directly is refused, not clamped. Lowering Max, tested
    // next, does clamp.
    EXPECT_THROW(bar.SetValue(101), Error);
    EXPECT_EQ(Err.Number, vbErrInvalidProperty);
    // Max below the value holds the value and changes it.
    bar.SetMax(30);
    EXPECT_EQ(bar.Value(), 30);
    // The clamp from 40 to 30 counts as a change of value, so it raises the second Change.
    EXPECT_EQ(changes, 2);
}

TEST_F(Controls, ScrollBarArrowAndThumbDrag) {
    auto& bar = form_.Add<HScrollBar>("hsbPage");
    bar.Move(0, 0, 3000, 240);  // 200 x 16 pixels
    bar.SetMax(100);
    bar.SetSmallChange(5);
    bar.SetLargeChange(20);
    pump();
    std::vector<std::string> events;
    // Attached after the range is set, so the list starts with the click on the arrow.
    bar.Change = [&](int) { events.push_back("change " + std::to_string(bar.Value())); };
    bar.Scroll = [&](int) { events.push_back("scroll " + std::to_string(bar.Value())); };
    // The right arrow: one step.
    usertest::click(bar.hWnd(), QPoint(192, 8));
    pump();
    // The whole list is compared: an arrow click gives one Change, from 0 to the small change of
    // 5, and no Scroll.
    ASSERT_EQ(events, std::vector<std::string>{"change 5"});
    events.clear();
    // Drag the thumb: Scroll for each position, Change once at the release.
    auto* qbar = qobject_cast<QScrollBar*>(win::WindowWidget(bar.hWnd()));
    ASSERT_NE(qbar, nullptr);
    // Aims at the middle of the thumb, taking arrows and thumb as 16 pixels each. The travel is
    // 200 - 32 - 16 = 152, and value 5 of 100 gives 152 * 5 / 100 = 7 in whole numbers, so x is 16
    // + 7 + 8 = 31.
    QPoint thumb(16 + (200 - 32 - 16) * 5 / 100 + 8, 8);
    usertest::mousePress(bar.hWnd(), thumb);
    for (int dx : {10, 20, 30}) usertest::mouseMove(bar.hWnd(), thumb + QPoint(dx, 0));
    usertest::mouseRelease(bar.hWnd(), thumb + QPoint(30, 0));
    pump();
    // How many Scroll events the moves give is left open; at least one of them plus the final
    // Change is required.
    ASSERT_GE(events.size(), 2u);
    int scrolls = 0, changes = 0;
    // rfind with position 0 tests for a prefix, and the conditional picks which counter to
    // increment.
    for (const std::string& e : events) (e.rfind("scroll", 0) == 0 ? scrolls : changes)++;
    EXPECT_GE(scrolls, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(events.back().rfind("change", 0), 0u);
    EXPECT_GT(bar.Value(), 5);
}

TEST_F(Controls, CheckBoxClickAndMouseUpWithTheButton) {
    auto& chk = form_.Add<CheckBox>("chkDeskew");
    chk.Move(120, 120, 2400, 300);
    pump();
    std::vector<std::string> seen;
    chk.Click = [&](int) { seen.push_back("click " + std::to_string(chk.Value())); };
    chk.MouseUp = [&](int, int button, int, float, float) {
        seen.push_back("up " + std::to_string(button) + " " + std::to_string(chk.Value()));
    };
    usertest::click(chk.hWnd(), centre(chk.hWnd()));
    pump();
    // The order matters: Click comes before MouseUp, and MouseUp already sees the new value 1. The
    // left button is reported as 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"click 1", "up 1 1"}));
    seen.clear();
    usertest::mousePress(chk.hWnd(), centre(chk.hWnd()), Qt::RightButton);
    usertest::mouseRelease(chk.hWnd(), centre(chk.hWnd()), Qt::RightButton);
    pump();
    // The right button, reported as 2, raises MouseUp but no Click, and the box stays checked.
    EXPECT_EQ(seen, (std::vector<std::string>{"up 2 1"}));
    chk.SetValue(vbGrayed);
    EXPECT_EQ(chk.Value(), vbGrayed);
    EXPECT_THROW(chk.SetValue(3), Error);
}

TEST_F(Controls, ListsKeepItemsDataAndSelection) {
    auto& cbo = form_.Add<ComboBox>("cboType", nullptr);
    auto& lst = form_.Add<ListBox>("lstPages");
    (void)lst;
    int clicks = 0;
    cbo.Click = [&](int) { ++clicks; };
    cbo.AddItem("TIFF");
    // NewIndex is the position of the item just added, so the data must be set before the next
    // AddItem moves it on.
    cbo.SetItemData(cbo.NewIndex(), 7);
    cbo.AddItem("BMP");
    // Inserting at 0 makes the list AWD, TIFF, BMP. TIFF moves to index 1 and its data 7 must move
    // with it.
    cbo.AddItem("AWD", 0);
    EXPECT_EQ(cbo.NewIndex(), 0);
    EXPECT_EQ(cbo.ListCount(), 3);
    EXPECT_EQ(cbo.List(1), "TIFF");
    EXPECT_EQ(cbo.ItemData(1), 7);
    cbo.SetListIndex(1);
    // Selecting by code raises Click just as a user's choice would.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(cbo.Text(), "TIFF");
    cbo.RemoveItem(0);
    EXPECT_EQ(cbo.List(0), "TIFF");
    // Two items are left, so index 5 is out of range.
    EXPECT_THROW(cbo.RemoveItem(5), Error);
    cbo.Clear();
    EXPECT_EQ(cbo.ListCount(), 0);
    EXPECT_EQ(cbo.ListIndex(), -1);

    auto& multi = form_.Add<ListBox>("lstFiles", nullptr, vbMultiSelectSimple);
    for (const char* s : {"a", "b", "c"}) multi.AddItem(s);
    multi.SetSelected(0, true);
    multi.SetSelected(2, true);
    EXPECT_TRUE(multi.Selected(2));
    EXPECT_FALSE(multi.Selected(1));
    EXPECT_EQ(multi.SelCount(), 2);
}

TEST_F(Controls, DropDownAndDoubleClicks) {
    auto& cbo = form_.Add<ComboBox>("cboZoom", nullptr, vbComboDropdownList);
    cbo.Move(120, 120, 2400, 315);
    for (const char* z : {"50%", "100%", "200%"}) cbo.AddItem(z);
    int drops = 0, dbl = 0, listDbl = 0;
    cbo.DropDown = [&](int) { ++drops; };
    pump();
    // Opens the list through the Qt widget itself, so DropDown has to be raised from what the
    // widget does.
    qobject_cast<QComboBox*>(cbo.Widget())->showPopup();
    pump();
    qobject_cast<QComboBox*>(cbo.Widget())->hidePopup();
    EXPECT_EQ(drops, 1);
    cbo.SetText("200%");
    // In this style the text must be one of the items: setting "200%" selects index 2, while
    // "300%" is refused with an error.
    EXPECT_EQ(cbo.ListIndex(), 2);
    EXPECT_THROW(cbo.SetText("300%"), Error);

    auto& lbl = form_.Add<Label>("lblZoom");
    lbl.Move(120, 600, 1500, 300);
    lbl.DblClick = [&](int) { ++dbl; };
    auto& lst = form_.Add<ListBox>("lstRecent");
    lst.Move(120, 1200, 2400, 1200);
    lst.AddItem("a.tif");
    lst.DblClick = [&](int) { ++listDbl; };
    pump();
    usertest::click(lbl.hWnd(), centre(lbl.hWnd()));
    // 100 ms between the clicks is short enough to make them a double click.
    clock_.advance(100);
    usertest::click(lbl.hWnd(), centre(lbl.hWnd()));
    pump();
    EXPECT_EQ(dbl, 1);
    // After a second's pause the third click must not pair with the one before it, so dbl stays at
    // 1.
    clock_.advance(1000);
    usertest::click(lbl.hWnd(), centre(lbl.hWnd()));
    pump();
    EXPECT_EQ(dbl, 1);
    usertest::click(lst.hWnd(), QPoint(10, 6));
    clock_.advance(100);
    usertest::click(lst.hWnd(), QPoint(10, 6));
    pump();
    EXPECT_EQ(listDbl, 1);
    EXPECT_EQ(lst.ListIndex(), 0);
}

TEST_F(Controls, DefaultAndCancelButtons) {
    auto& txt = form_.Add<TextBox>("txtName");
    auto& ok = form_.Add<CommandButton>("cmdOK");
    auto& cancel = form_.Add<CommandButton>("cmdCancel");
    ok.SetDefault(true);
    cancel.SetCancel(true);
    std::vector<std::string> pressed;
    ok.Click = [&](int) { pressed.push_back("ok"); };
    cancel.Click = [&](int) { pressed.push_back("cancel"); };
    pump();
    // The keys are sent to the text box, so both buttons must react without having the focus.
    txt.SetFocus();
    pump();
    usertest::keyPress(txt.hWnd(), Qt::Key_Return);
    usertest::keyRelease(txt.hWnd(), Qt::Key_Return);
    usertest::keyPress(txt.hWnd(), Qt::Key_Escape);
    usertest::keyRelease(txt.hWnd(), Qt::Key_Escape);
    pump();
    EXPECT_EQ(pressed, (std::vector<std::string>{"ok", "cancel"}));
}

TEST_F(Controls, LabelClicksAndFrameDisablesItsControls) {
    auto& lbl = form_.Add<Label>("lblPage");
    lbl.Move(120, 120, 1500, 300);
    auto& fra = form_.Add<Frame>("fraScan");
    fra.Move(120, 600, 4000, 2000);
    // Passing the frame makes it the button's container, which is what ties the button to the
    // frame's enabled state.
    auto& inside = form_.Add<CommandButton>("cmdScan", &fra);
    inside.Move(240, 360, 1200, 400);
    pump();
    int clicks = 0;
    lbl.Click = [&](int) { ++clicks; };
    usertest::click(lbl.hWnd(), centre(lbl.hWnd()));
    pump();
    EXPECT_EQ(clicks, 1);
    lbl.SetAlignment(vbCenter);
    lbl.SetCaption("Page 1 of 3");
    EXPECT_EQ(lbl.Caption(), "Page 1 of 3");
    fra.SetEnabled(false);
    int presses = 0;
    inside.Click = [&](int) { ++presses; };
    usertest::click(inside.hWnd(), centre(inside.hWnd()));
    pump();
    EXPECT_EQ(presses, 0);
    // The button itself was not disabled; its widget reports disabled because the frame around it
    // is.
    EXPECT_FALSE(win::WindowWidget(inside.hWnd())->isEnabled());
    fra.SetEnabled(true);
    usertest::click(inside.hWnd(), centre(inside.hWnd()));
    pump();
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace formstest
