// The colour dialog: the initial colour, the answer, the custom colours
// kept between calls, errors; and Qt's dialog itself answering its colour.
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <win/commdlg.h>
#include <win/dialog.h>

#include <QApplication>
#include <QColorDialog>
#include <QTimer>

using namespace win;

namespace {

// Each test gets a new fixture, so scripted answers, recorded requests and the zeroed custom
// colours do not carry over from one test to the next.
struct ColorDlg : ::testing::Test {
    qvtest::ScriptedUi ui;
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    void SetUp() override {
        cc.lStructSize = sizeof cc;
        cc.lpCustColors = custom;
    }
};

// The hook is a plain function without captures, so it reports through this variable.
UINT hookMessage = 0;
UINT_PTR colorHook(HWND, UINT message, WPARAM, LPARAM) {
    hookMessage = message;
    return 0;
}

TEST_F(ColorDlg, StartsOnInitialColourAndAnswersChoice) {
    cc.Flags = CC_RGBINIT | CC_ENABLEHOOK;
    // A COLORREF is 0x00BBGGRR: red and green full, blue none.
    cc.rgbResult = 0x00FFFF;
    cc.lpfnHook = colorHook;
    ColorDialogAnswer answer;
    answer.color = 0x123456;
    ui.answerColorDialog(answer);
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, 0x123456u);
    ASSERT_EQ(ui.colorDialogs().size(), 1u);
    EXPECT_EQ(ui.colorDialogs()[0].initial, 0x00FFFFu);  // yellow
    EXPECT_EQ(hookMessage, WM_INITDIALOG);

    // Without CC_RGBINIT the dialog starts on black.
    cc.Flags = 0;
    // rgbResult still holds 0x123456 from the first call, so a start on black shows that the field
    // is ignored without the flag.
    ui.answerColorDialog(answer);
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(ui.colorDialogs()[1].initial, 0u);
}

TEST_F(ColorDlg, CustomColoursSurviveIntoNextCall) {
    ColorDialogAnswer answer;
    answer.color = 0xFF;
    // Pairs of slot and colour; 0 and 15 are the two ends of the 16-entry array.
    answer.custom = {{0, 0x00AA00}, {15, 0x0000BB}};
    ui.answerColorDialog(answer);
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(custom[0], 0x00AA00u);
    EXPECT_EQ(custom[15], 0x0000BBu);
    // The colours reach the second call through the caller's own array, which lpCustColors still
    // points to.
    ui.answerColorDialog(ColorDialogAnswer{});
    ASSERT_TRUE(ChooseColorA(&cc));
    ASSERT_EQ(ui.colorDialogs().size(), 2u);
    EXPECT_EQ(ui.colorDialogs()[1].custom[0], 0x00AA00u);
    EXPECT_EQ(ui.colorDialogs()[1].custom[15], 0x0000BBu);
}

// Each refusal is set up after the previous fault is repaired, so the error code can come from one
// cause only. Cancel also answers FALSE, and just the extended error of 0 tells it from a failure.
TEST_F(ColorDlg, CancelAndBadRecords) {
    EXPECT_FALSE(ChooseColorA(&cc));  // no answer: Cancel
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    cc.lStructSize = 36;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
    cc.lStructSize = sizeof cc;
    // A handle value that belongs to no window.
    cc.hwndOwner = HWND{0x7FFF0042u};
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
    cc.hwndOwner = HWND{};
    cc.Flags = CC_ENABLEHOOK;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
    cc.Flags = 0;
    cc.lpCustColors = nullptr;
    EXPECT_FALSE(ChooseColorA(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
}

TEST(RealColorDialog, AcceptedColourComesBack) {
    COLORREF custom[16] = {};
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT;
    cc.rgbResult = 0x00FFFF;
    QColor shown;
    // ChooseColorA blocks until the dialog closes, so the timer is queued first and fires inside
    // the dialog's own event loop. There it reads the starting colour before replacing it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->currentColor();
        dialog->setCurrentColor(QColor(0, 0, 255));
        dialog->accept();
    });
    ASSERT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(shown, QColor(255, 255, 0));
    // Blue is the high byte of a COLORREF, so QColor(0, 0, 255) comes back as 0xFF0000.
    EXPECT_EQ(cc.rgbResult, 0xFF0000u);
}

}  // namespace
