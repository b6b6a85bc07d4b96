// The dialog control operations on the main test template: texts fitted
// with "..." at spaces or backslashes, numbers, list boxes with their
// horizontal extent, check boxes and radio buttons reaching their hooks,
// control kinds, edits, and what an id without a control answers.
#include <win/controls.h>
#include <win/window.h>

#include <string>

#include "framework_test.h"
#include "qt_input.h"

using namespace dsq;
using namespace dsqtest;
using namespace win;

namespace {

TEST(EllipsisShortener, DropsOnePartAStepKeepingTheFirstAndTheLast) {
    // The first step puts "..." in place of the second part, and each later step drops the part
    // after it. Texts of one or two parts have no middle and cannot be shortened. In the last case
    // the empty part between two backslashes counts as a part and is replaced.
    const struct {
        const char* text;
        char separator;
        std::vector<std::string> steps;  // until it cannot be shortened
    } cases[] = {
        {"C:\\dir\\sub\\file.txt", '\\', {"C:\\...\\sub\\file.txt", "C:\\...\\file.txt"}},
        {"The quick brown fox jumps",
         ' ',
         {"The ... brown fox jumps", "The ... fox jumps", "The ... jumps"}},
        // A "..." of the text's own: parts go without a second one.
        {"Wait... the quick brown", ' ', {"Wait... quick brown", "Wait... brown"}},
        {"a b", ' ', {}},
        {"single", ' ', {}},
        {"", ' ', {}},
        {"x\\\\y", '\\', {"x\\...\\y"}},
    };
    const EllipsisShortenerC shortener;
    for (const auto& c : cases) {
        std::string text = c.text;
        std::vector<std::string> steps;
        // ShortenOnce changes the text in place and returns false once nothing is left to drop.
        while (shortener.ShortenOnce(text, c.separator)) {
            steps.push_back(text);
            // The longest case takes three steps; the limit stops the loop should a shortening
            // never come to its end.
            ASSERT_LT(steps.size(), 10u) << c.text;
        }
        EXPECT_EQ(steps, c.steps) << c.text;
    }
}

class DialogControls : public FrameworkTest {};

TEST_F(DialogControls, PathsLoseTheirMiddleFoldersToFit) {
    ProbeDialog& d = openMain();
    const HWND label = GetDlgItem(d.m_hWnd, kLabel);
    const std::string path = "C:\\dir\\sub\\file.txt";
    // The widths depend on the font, so they are measured on the label itself and not written as
    // numbers.
    const int whole = textWidth(label, path);
    const int first = textWidth(label, "C:\\...\\sub\\file.txt");
    const int last = textWidth(label, "C:\\...\\file.txt");
    // The widths tried below lie between these two forms, which works only if the second is really
    // narrower.
    ASSERT_LT(last, first);
    std::string text;

    // A width equal to the text's counts as fitting.
    sizeControl(label, whole, 20);  // fits: unchanged
    d.SetControlText(kLabel, path, 2);
    d.GetControlText(kLabel, text);
    EXPECT_EQ(text, path);

    // Two or three characters too narrow.
    sizeControl(label, std::min(first, whole - 1), 20);
    d.SetControlText(kLabel, path, 2);
    d.GetControlText(kLabel, text);
    EXPECT_EQ(text, "C:\\...\\sub\\file.txt");

    // One pixel too narrow for the first form, exactly wide enough for the second, and too narrow
    // for both. At 3 pixels the shortest form is set although it does not fit.
    for (int width : {first - 1, last, 3}) {
        sizeControl(label, width, 20);
        d.SetControlText(kLabel, path, 2);
        d.GetControlText(kLabel, text);
        EXPECT_EQ(text, "C:\\...\\file.txt") << width;
    }
    // Modes 3 and above fit at backslashes too; mode 0 never fits.
    d.SetControlText(kLabel, path, 7);
    d.GetControlText(kLabel, text);
    EXPECT_EQ(text, "C:\\...\\file.txt");
    // The label is still 3 pixels wide from the loop, so the whole path shows that nothing was
    // fitted, not that there was room.
    d.SetControlText(kLabel, path, 0);
    d.GetControlText(kLabel, text);
    EXPECT_EQ(text, path);
    // Mode 1 looks for spaces: a path has none.
    d.SetControlText(kLabel, path, 1);
    d.GetControlText(kLabel, text);
    EXPECT_EQ(text, path);
}

TEST_F(DialogControls, SentencesLoseTheirMiddleWordsToFit) {
    ProbeDialog& d = openMain();
    const HWND label = GetDlgItem(d.m_hWnd, kLabel);
    const std::string sentence = "The quick brown fox jumps";
    const std::string steps[] = {"The ... brown fox jumps", "The ... fox jumps", "The ... jumps"};
    std::string text;
    for (const std::string& expected : steps) {
        // The label gets exactly the width of the expected form and the full sentence is set anew.
        // Wider forms are passed over and the first one that fits is kept.
        sizeControl(label, textWidth(label, expected), 20);
        d.SetControlText(kLabel, sentence, 1);
        d.GetControlText(kLabel, text);
        EXPECT_EQ(text, expected);
    }
    sizeControl(label, 2, 20);
    d.SetControlText(kLabel, sentence, 1);
    d.GetControlText(kLabel, text);
    EXPECT_EQ(text, "The ... jumps");

    // The label is still 2 pixels wide, so the sentence goes through all its steps. Its own
    // "Wait..." serves as the mark, and no second one is added.
    d.SetControlText(kLabel, "Wait... the quick brown", 1);
    d.GetControlText(kLabel, text);
    EXPECT_EQ(text, "Wait... brown");
}

TEST_F(DialogControls, ListAdditionsFitAtSpacesOrWidenTheExtent) {
    ProbeDialog& d = openMain();
    const HWND list = GetDlgItem(d.m_hWnd, kList);
    const HWND plain = GetDlgItem(d.m_hWnd, kPlainList);
    // At 20 pixels none of the strings fits, so each fitted one ends in its shortest form.
    sizeControl(list, 20, 60);
    std::string text;

    // Mode 2 of the several-string addition fits at spaces, not backslashes.
    d.ListAddStrings(kList, {"C:\\dir\\sub\\file.txt", "The quick brown fox jumps"}, 2);
    d.ListGetString(kList, 0, text);
    EXPECT_EQ(text, "C:\\dir\\sub\\file.txt");
    d.ListGetString(kList, 1, text);
    EXPECT_EQ(text, "The ... jumps");
    // One string with mode 2 fits at backslashes, mode 1 at spaces.
    EXPECT_EQ(d.ListAddString(kList, "C:\\dir\\sub\\file.txt", 2), 2);
    d.ListGetString(kList, 2, text);
    EXPECT_EQ(text, "C:\\...\\file.txt");
    // The addition returns the index of the new string: 3, after the three already there.
    EXPECT_EQ(d.ListAddString(kList, "The quick brown fox jumps", 1), 3);
    d.ListGetString(kList, 3, text);
    EXPECT_EQ(text, "The ... jumps");
    d.ListClear(kList, 0);
    EXPECT_EQ(d.ListGetCount(kList), 0);

    // Mode 3: the extent grows to the widest string, less the scroll bar's
    // width in a list without WS_VSCROLL; never shrinks on addition.
    const std::string wide = "A rather long string for the extent";
    const int w = textWidth(list, wide), shortW = textWidth(list, "short");
    d.ListAddStrings(kList, {"short", wide}, 3);
    EXPECT_EQ(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), w);
    d.ListAddStrings(kPlainList, {"short", wide}, 3);
    // The plain list subtracts 16 pixels for the scroll bar, and the result does not go below 0;
    // kList, which has WS_VSCROLL, takes the full width above.
    EXPECT_EQ(SendMessageA(plain, LB_GETHORIZONTALEXTENT, 0, 0), std::max(w - 16, 0));
    EXPECT_EQ(d.ListAddString(kList, "tiny", 3), 2);
    EXPECT_EQ(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), w);
    // Mode 0 and mode 4 leave the extent alone.
    d.ListAddStrings(kPlainList, {wide + wide}, 4);
    // The string just added is twice as wide, so an unchanged extent shows that mode 4 did not
    // measure it.
    EXPECT_EQ(SendMessageA(plain, LB_GETHORIZONTALEXTENT, 0, 0), std::max(w - 16, 0));

    // A removal with mode 3 recomputes it from what is left, unadjusted.
    EXPECT_EQ(d.ListRemoveString(kList, wide, 3), 2);
    // "short" and "tiny" remain, and the wider of the two sets the extent. The removal returned 2,
    // the number of strings left, which is also what asking for an absent string returns.
    EXPECT_EQ(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), shortW);
    EXPECT_EQ(d.ListRemoveString(kList, "absent", 3), 2);
    d.ListClear(kList, 3);
    EXPECT_EQ(SendMessageA(list, LB_GETHORIZONTALEXTENT, 0, 0), 0);
}

TEST_F(DialogControls, ListOperationsFindGetAndRemove) {
    ProbeDialog& d = openMain();
    EXPECT_EQ(d.ListGetCurSel(kList), -1);  // empty list
    d.ListSetStrings(kList, {"Alpha", "alphabet", "Beta", "Gamma"}, 0);
    EXPECT_EQ(d.ListFindString(kList, "ALPHA"), 0);  // whole, case ignored
    EXPECT_EQ(d.ListFindString(kList, "alphaBET"), 1);
    EXPECT_EQ(d.ListFindString(kList, "alp"), -1);
    // "beta" is already present as "Beta", compared without case, so only "Delta" is added.
    d.ListAddNewStrings(kList, {"beta", "Delta"}, 1, 0);
    StringList all;
    d.ListGetStrings(kList, all);
    EXPECT_EQ(all, (StringList{"Alpha", "alphabet", "Beta", "Gamma", "Delta"}));
    StringList some = {"kept"};
    // The strings come in the order of the indices, 3 before 0, and replace what the out list
    // held.
    EXPECT_EQ(d.ListGetStringsAt(kList, {3, 0}, some), 2);
    EXPECT_EQ(some, (StringList{"Gamma", "Alpha"}));
    // Both indices refer to the list as it was before the call: "alphabet" and "Gamma" go. Were 3
    // applied after the removal at 1, it would hit "Delta". The result is the number of strings
    // left.
    EXPECT_EQ(d.ListRemoveAtIndices(kList, {1, 3}, 0), 3);
    d.ListGetStrings(kList, all);
    EXPECT_EQ(all, (StringList{"Alpha", "Beta", "Delta"}));
    EXPECT_EQ(d.ListRemoveAt(kList, 0, 0), 2);
    // "delta" removes "Delta" and "absent" is passed over, which leaves only "Beta".
    EXPECT_EQ(d.ListRemoveStrings(kList, {"delta", "absent"}, 0), 1);
    d.ListSetCurSel(kList, 0);
    EXPECT_EQ(d.ListGetCurSel(kList), 0);
    IndexList selected = {9};
    // A single-choice list box answers LB_ERR to the question for its selected items, and the out
    // list is emptied, unlike in the case of an empty list below.
    EXPECT_EQ(d.ListGetSelItems(kList, selected), LB_ERR);  // single choice
    EXPECT_TRUE(selected.empty());

    d.ListSetStrings(kMultiList, {"a", "b", "c", "d"}, 0);
    d.ListSelectItems(kMultiList, {0, 2});
    EXPECT_EQ(d.ListGetSelCount(kMultiList), 2);
    EXPECT_EQ(d.ListGetSelItems(kMultiList, selected), 2);
    EXPECT_EQ(selected, (IndexList{0, 2}));
    d.ListClearSelection(kMultiList);
    EXPECT_EQ(d.ListGetSelCount(kMultiList), 0);
    // An empty list leaves the out list and answers 0.
    d.ListClear(kMultiList, 0);
    selected = {5};
    EXPECT_EQ(d.ListGetSelItems(kMultiList, selected), 0);
    // The 2 is the size of the untouched out list, which still holds the two strings fetched
    // earlier, and not a number of strings read now.
    EXPECT_EQ(d.ListGetStringsAt(kMultiList, {0}, some), 2);
    EXPECT_EQ(some, (StringList{"Gamma", "Alpha"}));

    d.ComboSetStrings(kCombo, {"one", "two", "three"});
    d.ComboSetCurSel(kCombo, 2);
    EXPECT_EQ(d.ComboGetCurSel(kCombo), 2);
    EXPECT_EQ(SendDlgItemMessageA(d.m_hWnd, kCombo, CB_GETCOUNT, 0, 0), 3);
}

TEST_F(DialogControls, NumbersGoInAsDecimalAndComeOutAsTheFirstNumber) {
    ProbeDialog& d = openMain();
    // A minus sign counts only directly before the digit: "x-7" gives -7 but "- 5" gives 5.
    // Reading stops after the first number, so the 30 of the first text is ignored, and a text
    // without digits gives 0.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {{"Page -12 of 30", -12}, {"abc", 0}, {"", 0}, {"x-7", -7}, {"- 5", 5}};
    for (const auto& c : cases) {
        d.SetText(kEdit, c.text);
        EXPECT_EQ(d.GetNumber(kEdit), c.value) << c.text;
    }
    // The smallest 32-bit value, written as a difference because 2147483648 does not fit an int.
    // Its positive counterpart does not exist in 32 bits, so a conversion that negates first would
    // fail here.
    d.SetNumber(kEdit, -2147483647 - 1);
    std::string text;
    d.GetText(kEdit, text);
    EXPECT_EQ(text, "-2147483648");
}

TEST_F(DialogControls, KindsOfControls) {
    ProbeDialog& d = openMain();
    // Kinds: 1 push button, 2 radio button, 3 check box, 4 list box, 5 combo box, 6 edit. Static
    // text, the owner-drawn swatch, the progress bar and an id without a control (555) are all 0.
    const struct {
        uint16_t id;
        ControlKind kind;
    } cases[] = {{1, 1},      {kFindNext, 1}, {kRadioA, 2},    {kMatchCase, 3},   {kList, 4},
                 {kCombo, 5}, {kEdit, 6},     {kLabel, 0},     {kSwatchA + 1, 0}, {kProgress, 0},
                 {555, 0},    {kSwatchA, 1},  {kFontButton, 1}};
    for (const auto& c : cases) EXPECT_EQ(d.GetControlKind(c.id), c.kind) << c.id;
    d.AttachColourSwatch(kSwatchA);
    d.AttachColourSwatch(kSwatchB);
    d.AttachFontChooser(kFontButton);
    // Once a swatch or font chooser is attached, its button no longer counts as a push button and
    // changes from 1 to 0. The button without an attachment keeps its kind.
    EXPECT_EQ(d.GetControlKind(kSwatchA), 0);
    EXPECT_EQ(d.GetControlKind(kSwatchB), 0);
    EXPECT_EQ(d.GetControlKind(kFontButton), 0);
    EXPECT_EQ(d.GetControlKind(kFindNext), 1);
}

TEST_F(DialogControls, ChecksAndRadiosReachTheirHooksAsClicksDo) {
    ProbeDialog& d = openMain();
    d.SetChecked(kMatchCase, 1);
    EXPECT_EQ(d.IsChecked(kMatchCase), 1);
    EXPECT_EQ(d.hooks, std::vector<std::string>{"check 6"});
    // Setting the check from code gives exactly one event, the same as a click would.
    ASSERT_EQ(d.events.size(), 1u);
    EXPECT_EQ(d.events[0], (ProbeDialog::Event{kMatchCase, 3, 1, 1}));

    // The user's click takes the same road.
    const HWND box = GetDlgItem(d.m_hWnd, kMatchCase);
    usertest::click(box, QPoint(5, 5));
    usertest::pump();
    EXPECT_EQ(d.IsChecked(kMatchCase), 0);
    EXPECT_EQ(d.hooks, (std::vector<std::string>{"check 6", "check 6"}));
    EXPECT_EQ(d.events.back(), (ProbeDialog::Event{kMatchCase, 3, 1, 1}));

    d.SetCheckState(kMatchCase, 1);
    EXPECT_EQ(d.GetCheckState(kMatchCase), 1);
    // SetCheckState runs the hook as well, so code that sets a state inside OnCheckClicked would
    // call itself again.
    EXPECT_EQ(d.hooks.size(), 3u);
    d.SetChecked(kMatchCase, 0);
    EXPECT_EQ(d.IsChecked(kMatchCase), 0);

    d.CheckRadio(kRadioA, kRadioB, kRadioB);
    EXPECT_EQ(d.GetCheckedRadio(kRadioA, kRadioB), kRadioB);
    EXPECT_EQ(d.hooks.back(), "radio 14");
    EXPECT_EQ(d.events.back(), (ProbeDialog::Event{kRadioB, 2, 1, 1}));
    // This goes past the dialog class straight to Win32, to reach a group with no button checked,
    // for which the answer is 0.
    CheckDlgButton(d.m_hWnd, kRadioB, BST_UNCHECKED);
    EXPECT_EQ(d.GetCheckedRadio(kRadioA, kRadioB), 0);
}

TEST_F(DialogControls, EditsSelectAppendAndLoseLeadingLines) {
    ProbeDialog& d = openMain();
    d.SetText(kLines, "one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(d.GetLineCount(kLines), 4);
    d.DeleteLeadingLines(kLines, 1, 2);  // the text before line 2 goes
    std::string text;
    d.GetText(kLines, text);
    EXPECT_EQ(text, "three\r\nfour");
    // AppendText adds no line break of its own; the new line comes from the one in the string.
    d.AppendText(kLines, "\r\nfive");
    d.GetText(kLines, text);
    EXPECT_EQ(text, "three\r\nfour\r\nfive");
    d.DeleteLeadingLines(kLines, 5, 1);  // past the last line: everything
    d.GetText(kLines, text);
    EXPECT_EQ(text, "");

    d.SetText(kEdit, "find me");
    // Setting a text leaves focusSet alone. SelectText then moves the focus and sets the flag, the
    // one that keeps the focus where the initialisation put it.
    EXPECT_FALSE(d.focusSet);
    d.SelectText(kEdit, 0, 4);
    EXPECT_TRUE(d.focusSet);
    EXPECT_EQ(GetFocus(), GetDlgItem(d.m_hWnd, kEdit));
    // EM_GETSEL packs the start into the low word and the end into the high word; 0 to 4 covers
    // "find".
    EXPECT_EQ(SendDlgItemMessageA(d.m_hWnd, kEdit, EM_GETSEL, 0, 0), MAKELRESULT(0, 4));
    d.FocusControl(kLines);
    d.SelectAllText(kEdit);
    // 7 is the length of "find me", so the whole text is selected.
    EXPECT_EQ(SendDlgItemMessageA(d.m_hWnd, kEdit, EM_GETSEL, 0, 0), MAKELRESULT(0, 7));
}

TEST_F(DialogControls, EnabledStateAndTheSpareId) {
    ProbeDialog& d = openMain();
    d.EnableControl(kFindNext, 0);
    EXPECT_EQ(d.IsControlEnabled(kFindNext), 0);
    d.EnableControl(kFindNext, 1);
    EXPECT_EQ(d.IsControlEnabled(kFindNext), 1);
    d.SetSpareControlId(77);
    EXPECT_EQ(d.spareControlId, 77);
}

TEST_F(DialogControls, AnIdWithoutAControlDoesNothing) {
    ProbeDialog& d = openMain();
    constexpr uint16_t none = 555;
    // The preset values tell an output left alone from one that was emptied: GetControlText clears
    // the string, ListGetString keeps it.
    std::string text = "kept";
    StringList list = {"kept"};
    IndexList indices = {1};
    d.GetControlText(none, text);
    EXPECT_EQ(text, "");
    text = "kept";
    d.ListGetString(none, 0, text);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(d.ListAddString(none, "x", 0), -1);
    EXPECT_EQ(d.ListFindString(none, "x"), -1);
    EXPECT_EQ(d.ListGetCount(none), 0);
    // A missing list box answers 0 here, while an existing empty one answers -1, so 0 alone does
    // not prove that a first item is selected.
    EXPECT_EQ(d.ListGetCurSel(none), 0);
    EXPECT_EQ(d.ListRemoveAt(none, 0, 3), 0);
    EXPECT_EQ(d.ListRemoveString(none, "x", 3), 0);
    EXPECT_EQ(d.ListRemoveStrings(none, {"x"}, 3), 0);
    EXPECT_EQ(d.ListGetSelItems(none, indices), 0);
    EXPECT_EQ(d.ListGetSelCount(none), 0);
    // The result is again the size of the out list, here the one string it already held;
    // ListGetStrings below empties the list instead.
    EXPECT_EQ(d.ListGetStringsAt(none, {0}, list), 1);
    EXPECT_EQ(list, StringList{"kept"});
    d.ListGetStrings(none, list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(d.ComboGetCurSel(none), 0);
    EXPECT_EQ(d.IsControlEnabled(none), 0);
    EXPECT_EQ(d.IsChecked(none), 0);
    EXPECT_EQ(d.GetCheckState(none), 0);
    EXPECT_EQ(d.GetLineCount(none), 0);
    EXPECT_EQ(d.GetNumber(none), 0);
    d.SetChecked(none, 1);
    d.SelectText(none, 0, 1);
    // Selecting in a missing control must not set the flag, or the dialog would skip its default
    // focus although none had been set.
    EXPECT_FALSE(d.focusSet);
    EXPECT_TRUE(d.events.empty());
    EXPECT_TRUE(d.hooks.empty());
}

}  // namespace
