// Tab and Shift+Tab on a form move the focus among the controls that take
// it, by TabIndex and then in the order they were made.
#include <forms/controls.h>
#include <forms/form.h>

#include <string>
#include <vector>

#include "forms_test.h"
#include "qt_input.h"

namespace {

using namespace win::forms;

// Sends Tab and Shift+Tab to a form and follows the focus by the names of the active control. The
// test mixes controls that can take the focus with ones that cannot, for several different
// reasons, and gives the usable ones a TabIndex order that differs from the order of creation. It
// then steps forward past the end and once back.
class TabKey : public formstest::FormsTest {
  protected:
    static void tab(const Form& f, bool back = false) {
        const Qt::KeyboardModifiers m = back ? Qt::ShiftModifier : Qt::NoModifier;
        // Qt reports Shift+Tab as a key of its own, Backtab. Shift is pressed before it and
        // released last, as on a keyboard.
        const Qt::Key key = back ? Qt::Key_Backtab : Qt::Key_Tab;
        if (back) usertest::keyPress(f.hWnd(), Qt::Key_Shift, Qt::ShiftModifier);
        usertest::keyPress(f.hWnd(), key, m);
        usertest::keyRelease(f.hWnd(), key, m);
        if (back) usertest::keyRelease(f.hWnd(), Qt::Key_Shift, Qt::NoModifier);
        pump();
    }
};

std::string focused(const Form& f) {
    Control* c = f.ActiveControl();
    return c ? c->Name() : "<none>";
}

TEST_F(TabKey, VisitsOnlyShownEnabledTabStopsInTabIndexOrder) {
    Form f("frmTabs");
    f.Show();
    auto& first = f.Add<TextBox>("txtFirst");
    f.Add<Label>("lblSkipped");
    auto& later = f.Add<CommandButton>("cmdLater");
    auto& noStop = f.Add<CheckBox>("chkNoStop");
    noStop.SetTabStop(false);
    auto& hidden = f.Add<CommandButton>("cmdHidden");
    hidden.SetVisible(false);
    auto& frame = f.Add<Frame>("fraOff");
    // The button itself stays enabled and visible; the disabled frame around it is what takes it
    // out of the order.
    f.Add<CommandButton>("cmdInDisabledFrame", &frame);
    frame.SetEnabled(false);
    auto& second = f.Add<CheckBox>("chkSecond");
    // cmdLater was made before chkSecond but gets the higher index, so creation order alone would
    // give a different result.
    first.SetTabIndex(0);
    second.SetTabIndex(1);
    later.SetTabIndex(2);
    int y = 0;
    // Steps of 400 with a height of 300 keep the controls of the form from covering one another.
    for (Control* c : f.Controls()) c->Move(0, float(y += 400), 1500, 300);
    first.SetFocus();
    pump();
    std::vector<std::string> seen;
    // Three steps go to chkSecond, cmdLater and round to txtFirst; the fourth reaches chkSecond
    // again, from which Shift+Tab returns to txtFirst.
    for (int i = 0; i < 4; ++i) {
        tab(f);
        seen.push_back(focused(f));
    }
    tab(f, true);
    seen.push_back(focused(f));
    const std::vector<std::string> expected = {"chkSecond", "cmdLater", "txtFirst", "chkSecond",
                                               "txtFirst"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(first.Text(), "") << "the Tab is no character of the text box";
}

}  // namespace
