// The Button with real mouse events and a scripted dialog 400: a drag in
// any direction, the dialog after it (Cancel keeps the next text, Round
// becomes the annotation's shape, a chosen font stays after Cancel), the
// font's device height, press tracking in run mode, and the text an undo
// brings back.
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/window.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/next.h"
#include "engine/record.h"
#include "engine/resources.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

class ButtonTest : public ::testing::Test {
  protected:
    // A failed assertion here ends the test before its body runs, so the bodies can count on the
    // 1000 x 1000 page and on "Next" as the text of new buttons.
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 1000, 1000), MKP_SUCCESS);
        ASSERT_EQ(MKP_next_text_set(a.block(), "Next"), MKP_SUCCESS);
    }
    // Runs before the members are destroyed, while host is still a live window.
    void TearDown() override { mkptest::releaseButtons(host); }
    // The dialog is the parent of the focused text edit.
    static HWND dialog() { return GetParent(GetFocus()); }
    // The focus is looked up when the step runs, so the key goes to whatever the dialog has
    // focused by then.
    static void key(Qt::Key k) { usertest::keyPress(GetFocus(), k); }
    // CheckRadioButton only moves the check mark within 1003 to 1004 and notifies nobody, so the
    // click message is sent by hand for the dialog to act on the choice.
    static void pickRound() {
        HWND d = dialog();
        CheckRadioButton(d, 1003, 1004, 1004);
        SendMessageA(d, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED),
                     LPARAM(GetDlgItem(d, 1004).value));
    }
    // A drag from `press` to `to`, then the dialog's steps.
    MKP_error_code dragTo(QPoint press, QPoint to, std::vector<std::function<void()>> dialogSteps) {
        // The mouse goes through the midpoint, for (200, 150) to (60, 40) that is (130, 95), then
        // to the end and lets go. The steps hold press and to by reference, so they must all have
        // run before dragTo returns.
        std::vector<std::function<void()>> steps = {
            [&] { usertest::mouseMove(host, (press + to) / 2); },
            [&] { usertest::mouseMove(host, to); },
            [&] { usertest::mouseRelease(host, to); },
        };
        for (auto& s : dialogSteps) steps.push_back(std::move(s));
        return mkptest::drag(host, press, std::move(steps), [&](POINT* p) {
            return MKP_object_create(a, host, MKP_OBJECT_BUTTON, p);
        });
    }
    // Makes a button with no mouse and no dialog. EXPECT is used because gtest's ASSERT macros
    // need a function that returns void; a negative code would come back as a huge id.
    uint32_t make(int x1, int y1, int x2, int y2) {
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_BUTTON, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    std::string text(uint32_t id) {
        const char* t = nullptr;
        EXPECT_EQ(MKP_object_text_get(a, id, &t), MKP_SUCCESS);
        return t != nullptr ? t : "";
    }
    mkptest::Pixels paint(uint32_t id) {
        mkptest::MemoryCanvas canvas(300, 200);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }

    // Declared first, so it is destroyed last, after host and the annotation.
    qvtest::ScriptedUi ui;
    mkptest::Owned a;
    mkptest::Host host{300, 200};
};

// The press is at the lower right and the release at the upper left, so a box built as end minus
// start would have a negative width and height.
TEST_F(ButtonTest, ADragUpAndLeftIsPositiveAndCancelKeepsTheNextText) {
    bool shown = false;
    const MKP_error_code id =
        dragTo(QPoint(200, 150), QPoint(60, 40), {[&] {
                   char caption[8];
                   // Stays false if the dialog never comes up, since only this step sets it.
                   shown = GetDlgItem(dialog(), 1003) && GetWindowTextA(GetFocus(), caption, 8) > 0;
                   key(Qt::Key_Escape);
               }});
    ASSERT_GE(id, 0);
    EXPECT_TRUE(shown);
    const SizedBox b = MKP_sized_get(record(uint32_t(id)));
    EXPECT_GT(b.width, 0);
    EXPECT_GT(b.height, 0);
    // The record keeps its box in the page's units, so the corner is mapped back to pixels before
    // it is compared with the release point.
    const POINT corner = MKP_view_to_device(a.block(), {b.left, b.top});
    EXPECT_EQ(corner.x, 60);
    EXPECT_EQ(corner.y, 40);
    EXPECT_EQ(text(uint32_t(id)), "Next");
}

TEST_F(ButtonTest, RoundBecomesTheAnnotationsShapeForTheNextButtonAndOtherDialogs) {
    const uint32_t other = make(10, 10, 60, 40);
    const MKP_error_code first = dragTo(QPoint(100, 100), QPoint(180, 140),
                                        {
                                            [&] { pickRound(); },
                                            [&] { key(Qt::Key_Return); },
                                        });
    ASSERT_GE(first, 0);
    EXPECT_EQ(a.block()->button_shape, 1);
    EXPECT_EQ(MKP_rec_get<uint16_t>(record(uint32_t(first)), 36), 1);
    const MKP_error_code second =
        dragTo(QPoint(200, 100), QPoint(260, 140), {[&] { key(Qt::Key_Escape); }});
    ASSERT_GE(second, 0);
    // This dialog was cancelled and nobody picked Round in it, so the 1 can only come from the
    // shape the annotation kept.
    EXPECT_EQ(MKP_rec_get<uint16_t>(record(uint32_t(second)), 36), 1);

    bool round = false;
    // The steps are queued before the edit because the dialog they drive comes up inside that
    // call. The button edited was made before Round was picked, yet it must show Round and take it
    // even on Escape.
    usertest::Script script({[&] {
        round = IsDlgButtonChecked(dialog(), 1004) == BST_CHECKED;
        key(Qt::Key_Escape);
    }});
    EXPECT_EQ(MKP_store_edit(a.block(), host, other), MKP_SUCCESS);
    EXPECT_TRUE(round);
    EXPECT_EQ(MKP_rec_get<uint16_t>(record(other), 36), 1);
}

TEST_F(ButtonTest, AFontChosenBeforeCancelStays) {
    const uint32_t id = make(10, 10, 120, 60);
    // The answer is set up beforehand for the font dialog that command 3 opens; the Escape that
    // follows goes to the button's own dialog.
    FontDialogAnswer answer;
    answer.face = "DejaVu Sans";
    answer.pointTenths = 200;
    ui.answerFontDialog(answer);
    usertest::Script script({
        [&] { SendMessageA(dialog(), WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0); },
        [&] { key(Qt::Key_Escape); },
    });
    EXPECT_EQ(MKP_store_edit(a.block(), host, id), MKP_SUCCESS);
    ASSERT_EQ(ui.fontDialogs().size(), 1u);
    LOGFONTA lf{};
    ASSERT_EQ(MKP_object_font_get(a, id, &lf), MKP_SUCCESS);
    EXPECT_STREQ(lf.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(text(id), "Next");
}

TEST_F(ButtonTest, TheFontHeightFollowsDpiAndZoomAndStopsAtTheLimit) {
    Annotation* ann = a.block();
    ann->dpi = 96;
    // 12 points at 96 dpi are 12 * 96 / 72 = 16 pixels. A virtual size of 500 against the physical
    // 1000 halves that to 8, and 13000 points would give 17333, so the limit of 16383 applies.
    EXPECT_EQ(MKP_font_device_height(ann, -12, false), -16);
    ASSERT_EQ(MKP_view_virtual_size_set(ann, 500, 500), MKP_SUCCESS);
    EXPECT_EQ(MKP_font_device_height(ann, -12, false), -8);
    ASSERT_EQ(MKP_view_virtual_size_set(ann, 1000, 1000), MKP_SUCCESS);
    EXPECT_EQ(MKP_font_device_height(ann, -13000, false), -16383);
}

TEST_F(ButtonTest, PressTrackingAnswersByWhereTheButtonIsReleased) {
    const uint32_t id = make(50, 50, 150, 100);
    // The unpressed look, painted off screen as the reference for both window comparisons below.
    const mkptest::Pixels released = paint(id);
    host.paintAnnotation(a);
    ASSERT_EQ(MKP_annotation_simulated_run_mode_set(a, host, 1), MKP_SUCCESS);

    // The button is already down when the activate call begins; the script then supplies the moves
    // and the release while the call runs.
    usertest::mousePress(host, QPoint(100, 75));
    mkptest::Host::pump();
    bool pressedLook = false;
    {
        // The inner block ends this script before the second one is built.
        usertest::Script script({
            [&] {
                pressedLook = mkptest::windowPixels(host).part(50, 50, 100, 50) !=
                              released.part(50, 50, 100, 50);
                usertest::mouseMove(host, QPoint(250, 170));
            },
            [&] { usertest::mouseRelease(host, QPoint(250, 170)); },
        });
        EXPECT_EQ(MKP_object_activate(a, host, id), MKP_ERR_ACTIVATION_FAILED);
    }
    EXPECT_TRUE(pressedLook);
    mkptest::Host::pump();
    EXPECT_EQ(mkptest::windowPixels(host).part(50, 50, 100, 50), released.part(50, 50, 100, 50));

    usertest::mousePress(host, QPoint(100, 75));
    mkptest::Host::pump();
    // Leaving the button and coming back before the release still counts as a press.
    usertest::Script again({
        [&] { usertest::mouseMove(host, QPoint(250, 170)); },
        [&] { usertest::mouseMove(host, QPoint(110, 80)); },
        [&] { usertest::mouseRelease(host, QPoint(110, 80)); },
    });
    EXPECT_EQ(MKP_object_activate(a, host, id), MKP_SUCCESS);

    MKP_indirect_block spot = mkptest::corners(MKP_OBJECT_HOT_SPOT, 200, 20, 240, 60);
    const MKP_error_code hot = MKP_object_create_indirect(a, &spot);
    ASSERT_GE(hot, 0);
    EXPECT_EQ(MKP_object_activate(a, host, uint32_t(hot)), MKP_ERR_NO_OBJECT_TRIGGER);
    POINT at{100, 75};
    usertest::Script onIt({[&] { usertest::mouseRelease(host, QPoint(100, 75)); }});
    EXPECT_EQ(MKP_object_activate_point(a, host, &at), MKP_SUCCESS);
}

TEST_F(ButtonTest, UndoOfAMoveBringsBackTheEarlierText) {
    const uint32_t id = make(10, 10, 120, 60);
    ASSERT_EQ(MKP_object_text_set(a, host, id, "Before"), MKP_SUCCESS);
    // The undo copy is taken while the text is "Before", so that string must outlive the change to
    // "After" for the undo to find it.
    ASSERT_EQ(MKP_undo_record_add(a.block(), MKP_UNDO_MOVED, id, 0), MKP_SUCCESS);
    ASSERT_EQ(MKP_store_move(a.block(), id, {100, 100}), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_text_set(a, host, id, "After"), MKP_SUCCESS);
    EXPECT_EQ(text(id), "After");
    ASSERT_EQ(MKP_undo_step(a.block(), host), MKP_SUCCESS);
    EXPECT_EQ(text(id), "Before");
    // With no copy naming it, the string a change replaces goes.
    const uint32_t named = MKP_rec_get<uint32_t>(record(id), 30);
    ASSERT_EQ(MKP_object_text_set(a, host, id, "Again"), MKP_SUCCESS);
    // The reference was read before the change, so this looks up the replaced string and not the
    // new one.
    EXPECT_EQ(MKP_res_string_get(a.block(), named), nullptr);
}

}  // namespace
