// The arrow style dialog, driven by keys and clicks: the size is capped at
// an eighth of the page's smaller side, Cancel changes nothing, OK sets the
// arrow and the annotation's arrow settings, the caption is the top-level
// window's, cut to 31 characters.
#include <gtest/gtest.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/scrollbar.h>
#include <win/window.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/handle.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_test.h"
#include "objects/types.h"
#include "qt_input.h"

using namespace mkp;
using namespace win;

namespace {

class ArrowStyleDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 1700, 2200), MKP_SUCCESS);
        ASSERT_EQ(MKP_annotation_arrow_set(a, 20, 1), MKP_SUCCESS);
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_ARROW, 100, 100, 300, 100);
        const MKP_error_code made = MKP_object_create_indirect(a, &b);
        ASSERT_GE(made, 0);
        id = uint32_t(made);
    }
    uint8_t* record() { return MKP_store_record(a.block(), id); }
    uint16_t headType() { return MKP_rec_get<uint16_t>(record(), arrow::kHeadType); }
    uint16_t headSize() { return MKP_rec_get<uint16_t>(record(), arrow::kHeadSize); }
    // The dialog is the parent of the focused size edit.
    static HWND dialog() { return GetParent(GetFocus()); }
    // Runs the edit operation with `steps` as the user's input.
    void edit(std::vector<std::function<void()>> steps) {
        usertest::Script script(std::move(steps));
        EXPECT_EQ(MKP_store_edit(a.block(), host, id), MKP_SUCCESS);
        EXPECT_TRUE(script.done());
    }
    // Picks a head type as a click on its radio button leaves it.
    static void pick(int item) {
        CheckRadioButton(dialog(), 1003, 1006, item);
        SendMessageA(dialog(), WM_COMMAND, MAKEWPARAM(item, BN_CLICKED),
                     LPARAM(GetDlgItem(dialog(), item).value));
    }
    static void key(Qt::Key k) { usertest::keyPress(GetFocus(), k); }

    mkptest::Owned a;
    mkptest::Host host{400, 300};
    uint32_t id = 0;
};

TEST_F(ArrowStyleDialog, NineHundredNinetyNineBecomesTheCapAndOkSetsBoth) {
    int shown = 0, bar = 0;
    std::string caption;
    edit({
        [&] {
            char text[64] = {};
            GetWindowTextA(dialog(), text, sizeof text);
            caption = text;
            for (int i = 0; i < 3; ++i) usertest::keyPress(GetFocus(), Qt::Key_9);
        },
        [&] {
            shown = int(GetDlgItemInt(dialog(), 1000, nullptr, FALSE));
            bar = GetScrollPos(GetDlgItem(dialog(), 1036), SB_CTL);
            pick(1006);  // PointerSolid
        },
        [&] { key(Qt::Key_Return); },
    });
    EXPECT_EQ(shown, 212);  // min(1700, 2200) / 8
    EXPECT_EQ(bar, 212);
    EXPECT_EQ(headSize(), 212);
    EXPECT_EQ(headType(), 3);
    EXPECT_EQ(a.block()->arrow_head_size, 212);
    EXPECT_EQ(a.block()->arrow_head_type, 3);
    EXPECT_EQ(caption, "");
}

TEST_F(ArrowStyleDialog, CancelLeavesTheArrowAndTheSettings) {
    edit({
        [&] {
            usertest::keyPress(GetFocus(), Qt::Key_7);
            pick(1005);
        },
        [&] { key(Qt::Key_Escape); },
    });
    EXPECT_EQ(headSize(), 20);
    EXPECT_EQ(headType(), 1);
    EXPECT_EQ(a.block()->arrow_head_size, 20);
    EXPECT_EQ(a.block()->arrow_head_type, 1);
}

TEST_F(ArrowStyleDialog, TheScrollBarStepsTheSizeAndTheCaptionIsCut) {
    SetWindowTextA(host, "Quarterly report, page 4 of 12 - scanned");
    std::string caption;
    int shown = 0;
    edit({
        [&] {
            char text[64] = {};
            GetWindowTextA(dialog(), text, sizeof text);
            caption = text;
            HWND d = dialog();
            HWND bar = GetDlgItem(d, 1036);
            SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), LPARAM(bar.value));
            SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_LINELEFT, 0), LPARAM(bar.value));
            shown = int(GetDlgItemInt(d, 1000, nullptr, FALSE));
        },
        [&] { key(Qt::Key_Return); },
    });
    EXPECT_EQ(caption, std::string("Quarterly report, page 4 of 12 - scanned").substr(0, 31));
    EXPECT_EQ(shown, 29);
    EXPECT_EQ(headSize(), 29);
    EXPECT_EQ(headType(), 1);
}

}  // namespace
