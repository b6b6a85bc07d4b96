// Message boxes: the style numbers give their buttons and icons and answer
// the button's constant; the scripted user records each box.
#include <forms/runtime.h>
#include <win/msgbox.h>

#include <vector>

#include "forms_test.h"

namespace formstest {
namespace {

using namespace win::forms;

class MessageBoxes : public FormsTest {};

TEST_F(MessageBoxes, StylesShowTheirButtonsAndIcons) {
    struct Case {
        int style;
        std::vector<int> buttons;
        unsigned icon;
        int press;
    };
    // A style is the sum of a button set and an icon: 35 is 3 (Yes, No, Cancel) plus 32 (question
    // mark), and 52 is 4 (Yes, No) plus 48 (exclamation mark).
    const Case cases[] = {
        {1, {vbOK, vbCancel}, 0, vbCancel},
        {16, {vbOK}, win::MB_ICONHAND, vbOK},
        {17, {vbOK, vbCancel}, win::MB_ICONHAND, vbOK},
        {35, {vbYes, vbNo, vbCancel}, win::MB_ICONQUESTION, vbNo},
        {36, {vbYes, vbNo}, win::MB_ICONQUESTION, vbYes},
        {48, {vbOK}, win::MB_ICONEXCLAMATION, vbOK},
        {49, {vbOK, vbCancel}, win::MB_ICONEXCLAMATION, vbCancel},
        {52, {vbYes, vbNo}, win::MB_ICONEXCLAMATION, vbNo},
        {64, {vbOK}, win::MB_ICONASTERISK, vbOK},
        {2, {vbAbort, vbRetry, vbIgnore}, 0, vbIgnore},
        {5, {vbRetry, vbCancel}, 0, vbRetry},
    };
    Form f("frmMain");
    f.Show();
    pump();
    for (const Case& c : cases) {
        // The answer has to be lined up first, because MsgBox does not return until the box is
        // answered.
        ui_.pressButton(c.press);
        std::string text = "Text " + std::to_string(c.style);
        EXPECT_EQ(MsgBox(text, c.style, "Title"), c.press) << c.style;
        const auto& box = ui_.boxes().back();
        EXPECT_EQ(box.request.text, text);
        EXPECT_EQ(box.request.caption, "Title");
        EXPECT_EQ(box.request.style, unsigned(c.style));
        EXPECT_EQ(box.request.icon, c.icon) << c.style;
        std::vector<int> ids;
        for (const auto& b : box.request.buttons) ids.push_back(b.id);
        // The vectors compare in order, so the buttons must also stand in the right sequence.
        EXPECT_EQ(ids, c.buttons) << c.style;
    }
    // One box for each case: none was skipped or shown twice.
    EXPECT_EQ(ui_.boxes().size(), std::size(cases));
}

TEST_F(MessageBoxes, EmptyTitleIsTheAppTitleAndBadStylesAreRefused) {
    ui_.pressEnter();
    EXPECT_EQ(MsgBox("Done"), vbOK);
    EXPECT_EQ(ui_.boxes().back().request.caption, App.Title());
    // The button sets end at 5, so 6 names none; 0x50 is one step past the last icon, 0x40. Both
    // must throw instead of showing a box.
    EXPECT_THROW(MsgBox("x", 6), Error);
    EXPECT_THROW(MsgBox("x", 0x50), Error);
    EXPECT_EQ(Err.Number, vbErrInvalidCall);
}

}  // namespace
}  // namespace formstest
