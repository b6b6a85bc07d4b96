// The property page of the test control in the property frame: the page
// opens with the control's values, Apply writes what the user changed
// through the control's properties (and nothing the user left), Cancel
// writes nothing more.
#include <afx/propertypage.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/geometry.h>
#include <win/winstate.h>

#include <string>

#include "afxtest.h"
#include "qt_input.h"

namespace {

using namespace win;
using namespace afxtest;
using namespace qvtestctrl;

// Opens the property frame on a live control and works it like a user, by clicking its buttons and
// setting its fields. OleCreatePropertyFrame does not return while the frame is open, so a script
// prepared beforehand does the work in steps during the call and leaves its findings in local
// variables. The checks follow once the call has returned. The frame and the page are separate
// windows: Apply, with this id, and Cancel are looked up in the frame, the fields in the page.
constexpr int kApply = 0x3021;

// Adds nothing to ControlTest but a suite name of its own.
class PropertyPageTest : public ControlTest {};

// The child of the frame that holds the page's controls.
HWND pageOf(HWND frame) {
    // The page is recognised by a field it contains, not by its class or position. Only direct
    // children of the frame are looked at.
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgItem(child, kPageFlag)) return child;
    }
    // A null handle tells the caller that no page was found; the script's first step stops on it.
    return HWND();
}

std::string textOfItem(HWND dialog, int id) {
    // The zeroed buffer yields an empty string if the item does not exist. Text beyond 63
    // characters is cut.
    char buffer[64] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

void clickItem(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    RECT r;
    GetClientRect(item, &r);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height. An item
    // of 80 by 20 is clicked at (40, 10), in its own coordinates.
    usertest::click(item, QPoint(r.right / 2, r.bottom / 2));
}

TEST_F(PropertyPageTest, TheFrameShowsThePageAndApplyWritesWhatChanged) {
    IDispatch* control = create();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(put(control, kCount, i4(12)), S_OK);
    ASSERT_EQ(put(control, kLevel, i2(4)), S_OK);
    ASSERT_EQ(put(control, kCaption, text("first")), S_OK);
    ASSERT_EQ(put(control, kFlag, boolean(false)), S_OK);

    HWND frame = HWND(), page = HWND();
    std::string shownCount, shownLevel, shownCaption;
    // 99 is no button state, and the variables below likewise start with values the checks reject,
    // so a script that did not run cannot pass unnoticed.
    UINT shownFlag = 99;
    bool applyEnabledAtFirst = true, applyEnabledAfterChange = false;
    LONG countAfterApply = 0, flagAfterApply = 0, levelAfterApply = 0;
    char caption[64] = {};
    // The steps capture by reference, so the variables above must outlive the frame call. A failed
    // ASSERT inside a step leaves that step only, not the test.
    usertest::Script script({[&] {
                                 frame = GetActiveWindow();
                                 page = pageOf(frame);
                                 ASSERT_TRUE(page);
                                 GetWindowTextA(frame, caption, sizeof caption);
                                 shownCount = textOfItem(page, kPageCount);
                                 shownLevel = textOfItem(page, kPageLevel);
                                 shownCaption = textOfItem(page, kPageCaption);
                                 shownFlag = IsDlgButtonChecked(page, kPageFlag);
                                 applyEnabledAtFirst =
                                     IsWindowEnabled(GetDlgItem(frame, kApply)) != FALSE;
                                 // The flag and the count are changed on the page. The level is
                                 // not touched there: the page goes on showing 4 while the control
                                 // moves to 9.
                                 clickItem(page, kPageFlag);
                                 SetDlgItemTextA(page, kPageCount, "345");
                                 // Changed meanwhile by someone else: the page leaves it.
                                 put(control, kLevel, i2(9));
                             },
                             [&] {
                                 applyEnabledAfterChange =
                                     IsWindowEnabled(GetDlgItem(frame, kApply)) != FALSE;
                                 clickItem(frame, kApply);
                             },
                             [&] {
                                 // Reads the control itself, not the page's fields. Had Apply
                                 // written every field, the level would be back at 4 instead of 9.
                                 countAfterApply = getLong(control, kCount);
                                 flagAfterApply = getLong(control, kFlag);
                                 levelAfterApply = getLong(control, kLevel);
                                 // A change made after Apply. Cancel must drop it, so the count
                                 // has to end at the applied 345 and not at 99.
                                 SetDlgItemTextA(page, kPageCount, "99");
                                 clickItem(frame, IDCANCEL);
                             },
                             [&] {
                                 // Should Cancel not have closed it, the test goes on.
                                 if (IsWindow(frame)) {
                                     ADD_FAILURE() << "Cancel left the frame open";
                                     // Without this the frame call below would not return and the
                                     // test would hang instead of failing.
                                     EndDialog(frame, IDCANCEL);
                                 }
                             }});
    // The frame gets the same object the steps read and write through control, so both sides work
    // on one set of values.
    IUnknown* objects[] = {control};
    const CLSID pages[] = {kPageClsid};
    EXPECT_EQ(OleCreatePropertyFrame(HWND(), 10, 10, u"QVTest Properties", 1, objects, 1, pages,
                                     0x0409, 0, nullptr),
              S_OK);
    EXPECT_STREQ(caption, "QVTest Properties");
    EXPECT_EQ(shownCount, "12");
    EXPECT_EQ(shownLevel, "4");
    EXPECT_EQ(shownCaption, "first");
    EXPECT_EQ(shownFlag, UINT(BST_UNCHECKED));
    EXPECT_FALSE(applyEnabledAtFirst);
    EXPECT_TRUE(applyEnabledAfterChange);
    EXPECT_EQ(countAfterApply, 345);
    EXPECT_EQ(flagAfterApply, -1);  // VARIANT_TRUE
    EXPECT_EQ(levelAfterApply, 9);
    EXPECT_EQ(getLong(control, kCount), 345);  // Cancel wrote nothing
    control->Release();
}

// Both calls must fail before a window opens, as no script stands ready here to close one. The
// first passes a count of zero objects although the array itself is valid; the second names a page
// class that is not registered.
TEST_F(PropertyPageTest, AFrameWithoutObjectsOrWithAnUnknownPageShowsNothing) {
    IDispatch* control = create();
    ASSERT_NE(control, nullptr);
    IUnknown* objects[] = {control};
    const CLSID pages[] = {kPageClsid};
    const CLSID unknown[] = {{0x1234, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}}};
    EXPECT_EQ(OleCreatePropertyFrame(HWND(), 0, 0, u"x", 0, objects, 1, pages, 0x0409, 0, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(
        OleCreatePropertyFrame(HWND(), 0, 0, u"x", 1, objects, 1, unknown, 0x0409, 0, nullptr),
        REGDB_E_CLASSNOTREG);
    control->Release();
}

}  // namespace
