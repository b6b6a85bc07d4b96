// The arrow style dialog, driven by keys and clicks: the size is capped at
// an eighth of the page's smaller side, Cancel changes nothing, OK sets the
// arrow and the annotation's arrow settings, the caption is the top-level
// window's, cut to 31 characters; the four samples and the preview by
// pixels.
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
    // A click at the middle of a control of the dialog.
    static void clickItem(int item, int dx = 0) {
        HWND control = GetDlgItem(dialog(), item);
        RECT r{};
        GetClientRect(control, &r);
        usertest::click(control, QPoint(r.right / 2 + dx, r.bottom / 2));
    }
    // Picks a head type by a click on its radio button.
    static void pick(int item) { clickItem(item); }
    // A control's frame in the dialog's client coordinates.
    static RECT itemRect(int item) {
        RECT r{};
        GetWindowRect(GetDlgItem(dialog(), item), &r);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        ScreenToClient(dialog(), &a);
        ScreenToClient(dialog(), &b);
        return {a.x, a.y, b.x, b.y};
    }
    // The dialog as it shows once its waiting paints are done.
    static mkptest::Pixels shown() {
        UpdateWindow(dialog());
        return mkptest::windowPixels(dialog());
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
            // A click in the bar's trough right of the thumb pages right, one
            // on its left arrow steps left.
            HWND bar = GetDlgItem(dialog(), 1036);
            RECT r{};
            GetClientRect(bar, &r);
            usertest::click(bar, QPoint(r.right - r.bottom - 2, r.bottom / 2));
            usertest::click(bar, QPoint(2, r.bottom / 2));
        },
        [&] { shown = int(GetDlgItemInt(dialog(), 1000, nullptr, FALSE)); },
        [&] { key(Qt::Key_Return); },
    });
    EXPECT_EQ(caption, std::string("Quarterly report, page 4 of 12 - scanned").substr(0, 31));
    EXPECT_EQ(shown, 29);
    EXPECT_EQ(headSize(), 29);
    EXPECT_EQ(headType(), 1);
}

// Each sample frame holds its head type drawn from its left edge (the
// head) to its right edge at size 20: points 8 pixels along the shaft and
// 1 off it, and 19 along (the back of the head) and 3 off it, tell the four
// apart.
TEST_F(ArrowStyleDialog, TheSamplesShowTheFourHeadTypes) {
    struct Sample {
        const char* name;
        bool inside, back;
    };
    const Sample samples[] = {
        {"Pointer", false, false},
        {"Solid", true, true},
        {"Open", false, true},
        {"PointerSolid", true, false},
    };
    mkptest::Pixels pixels;
    RECT frames[4]{};
    edit({
        [&] {
            for (int i = 0; i < 4; ++i) frames[i] = itemRect(1019 + i);
            pixels = shown();
        },
        [&] { key(Qt::Key_Escape); },
    });
    ASSERT_GT(pixels.width, 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(samples[i].name);
        const RECT& r = frames[i];
        const int mid = (r.top + r.bottom) / 2;
        EXPECT_EQ(pixels.at(r.left + 30, mid), RGB(0, 0, 0));  // the shaft
        EXPECT_EQ(pixels.at(r.left + 8, mid - 1) == RGB(0, 0, 0), samples[i].inside);
        EXPECT_EQ(pixels.at(r.left + 8, mid + 1) == RGB(0, 0, 0), samples[i].inside);
        EXPECT_EQ(pixels.at(r.left + 19, mid - 3) == RGB(0, 0, 0), samples[i].back);
        EXPECT_EQ(pixels.at(r.left + 30, mid - 3), pixels.at(r.left + 30, mid + 4));
    }
}

// The preview draws the checked type at the edited size from its top-left
// corner (the head) to its bottom-right: a point 13 pixels down the shaft
// and 2 off it lies in a Solid head of 20, not in a Pointer's nor in a
// Solid head of 5.
TEST_F(ArrowStyleDialog, ThePreviewFollowsTheTypeAndTheSize) {
    RECT preview{};
    COLORREF solid20 = 0, pointer20 = 0, solid5 = 0, shaft = 0;
    const auto probe = [&](int along, int off) {
        return shown().at(preview.left + along + off, preview.top + along - off);
    };
    edit({
        [&] {
            preview = itemRect(1023);
            solid20 = probe(10, 1);
            shaft = probe(40, 0);
            pick(1003);  // Pointer
        },
        [&] {
            pointer20 = probe(10, 1);
            pick(1004);  // Solid again
            SetFocus(GetDlgItem(dialog(), 1000));
            key(Qt::Key_5);  // the size, fully selected, becomes 5
        },
        [&] { solid5 = probe(10, 1); },
        [&] { key(Qt::Key_Escape); },
    });
    EXPECT_EQ(solid20, RGB(0, 0, 0));
    EXPECT_EQ(shaft, RGB(0, 0, 0));
    EXPECT_NE(pointer20, RGB(0, 0, 0));
    EXPECT_NE(solid5, RGB(0, 0, 0));
}

}  // namespace
