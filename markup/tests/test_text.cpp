// Text and Sticky Note with real mouse and key events on an offscreen host:
// the editor's soft breaks, how painting breaks lines, the minimum box, how
// clicks end the editor, the angle dialog through the popup menu, the
// transforms, and the strings painting and undo leave in the store.
#include <gtest/gtest.h>
#include <qvtest/scripted_ui.h>
#include <win/controls.h>
#include <win/dialog.h>
#include <win/font.h>
#include <win/window.h>
#include <win/winstate.h>

#include <cmath>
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

// Creating and editing run until the editor closes, so the tests hand over steps that act as the
// user while the call is still in progress. The results are then read from the stored record or
// from painted pixels.
class TextTest : public ::testing::Test {
  protected:
    // The next text is emptied, so that objects made without a text start from a known one.
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 1000, 1000), MKP_SUCCESS);
        ASSERT_EQ(MKP_next_text_set(a.block(), ""), MKP_SUCCESS);
    }
    // A test that stops between a press and its release would otherwise hand a held button on to
    // the next one.
    void TearDown() override { mkptest::releaseButtons(host); }
    // Creates an object without opening the editor. A null text leaves the one the object was
    // created with, while "" sets an empty one.
    uint32_t make(uint16_t code, int x1, int y1, int x2, int y2, const char* t) {
        MKP_indirect_block b = mkptest::corners(code, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        if (t != nullptr) {
            EXPECT_EQ(MKP_object_text_set(a, host, uint32_t(id), t), MKP_SUCCESS);
        }
        return uint32_t(id);
    }
    // This points into the store itself: writing through it changes the object at once, which the
    // painting test uses to set an exact bottom edge.
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    std::string text(uint32_t id) {
        const char* t = nullptr;
        EXPECT_EQ(MKP_object_text_get(a, id, &t), MKP_SUCCESS);
        return t != nullptr ? t : "";
    }
    uint16_t angle(uint32_t id) { return MKP_rec_get<uint16_t>(record(id), text::kAngle); }
    // Measures the font that the record asks for at the current view scale. It also leaves the
    // widest character in lastMaxWidth, so that member is valid just after a call and belongs to
    // the object measured last.
    int lineHeight(uint32_t id) {
        LOGFONTA lf = MKP_text_scaled_font(a.block(), record(id));
        HFONT font = CreateFontIndirectA(&lf);
        HDC screen = GetDC(HWND());
        HGDIOBJ held = SelectObject(screen, font);
        TEXTMETRICA tm{};
        GetTextMetricsA(screen, &tm);
        // The earlier font has to go back into the DC before DeleteObject, since GDI does not
        // delete a font that is still selected.
        SelectObject(screen, held);
        ReleaseDC(HWND(), screen);
        DeleteObject(font);
        lastMaxWidth = tm.tmMaxCharWidth;
        return tm.tmHeight;
    }
    // Whether a band of rows holds ink.
    static bool inked(const mkptest::Pixels& p, int x0, int x1, int y0, int y1) {
        // The ranges leave out x1 and y1, so neighbouring bands share no row. Every pixel that is
        // not pure white counts as ink, the smoothed edges of letters included.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (p.at(x, y) != 0xFFFFFF) return true;
        return false;
    }
    mkptest::Pixels paint(uint32_t id) {
        mkptest::MemoryCanvas canvas(400, 300);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    // Walks the annotation's string resources and counts them; a call that leaves a string behind
    // shows as a higher count.
    int strings() {
        MKP_list_iterator it{};
        uint16_t sid = 0;
        const char* t = nullptr;
        int n = 0;
        for (int more = MKP_res_string_first(a.block(), &it, &sid, &t); more;
             more = MKP_res_string_next(a.block(), &it, &sid, &t))
            ++n;
        return n;
    }
    // Takes lower-case letters and spaces alone: 'd' becomes Key_A + 3, and another character
    // would give a wrong key. The focus is asked for at each key, so the keys follow it if it
    // moves.
    static void type(const std::string& keys) {
        for (char c : keys) {
            const Qt::Key k = c == ' ' ? Qt::Key_Space : Qt::Key(Qt::Key_A + (c - 'a'));
            usertest::keyPress(GetFocus(), k);
            usertest::keyRelease(GetFocus(), k);
        }
    }
    // Creation by a drag, then the editor's steps.
    MKP_error_code create(uint16_t code, QPoint press, QPoint to,
                          std::vector<std::function<void()>> editor) {
        // The first two steps draw the band that opens the editor; the caller's steps then find it
        // with the focus. The references stay valid because the steps run before this method
        // returns.
        std::vector<std::function<void()>> steps = {
            [&] { usertest::mouseMove(host, to); },
            [&] { usertest::mouseRelease(host, to); },
        };
        for (auto& s : editor) steps.push_back(std::move(s));
        return mkptest::drag(host, press, std::move(steps),
                             [&](POINT* p) { return MKP_object_create(a, host, code, p); });
    }

    qvtest::ScriptedUi ui;
    mkptest::Owned a;
    mkptest::Host host{400, 300};
    int lastMaxWidth = 0;
};

TEST_F(TextTest, ALongTypedLineIsStoredWithSoftBreaksAndReopensWithout) {
    int hostClicks = 0;
    const MKP_error_code id =
        create(MKP_OBJECT_TEXT, QPoint(20, 20), QPoint(160, 250),
               {
                   [&] {
                       // Clicks from here on: the one that started the band is not counted.
                       host.react([&](UINT message, WPARAM, LPARAM, LRESULT*) {
                           if (message == WM_LBUTTONDOWN) ++hostClicks;
                           return false;
                       });
                       type("alpha beta gamma delta epsilon zeta eta theta");
                   },
                   [&] { usertest::mousePress(host, QPoint(300, 250)); },
               });
    ASSERT_GE(id, 0);
    // The press ended the call, so its release is sent here. Pumping the queue then lets a click
    // that was merely delayed arrive before the count is checked.
    usertest::mouseRelease(host, QPoint(300, 250));
    mkptest::Host::pump();
    EXPECT_EQ(hostClicks, 0);  // the click on the host ended the editor only
    const std::string stored = text(uint32_t(id));
    // The band is 140 pixels wide, too narrow for the sentence, so the editor wraps it. Each soft
    // break is stored as CR CR LF.
    EXPECT_NE(stored.find("\r\r\n"), std::string::npos) << stored;
    std::string plain;
    for (size_t i = 0; i < stored.size(); ++i) {
        if (stored.compare(i, 3, "\r\r\n") == 0) {
            // Together with the loop's own step this skips the three characters of a break. The
            // spaces stay in the text beside the breaks, so "alpha \r\r\nbeta" becomes "alpha
            // beta" again.
            i += 2;
            continue;
        }
        plain += stored[i];
    }
    EXPECT_EQ(plain, "alpha beta gamma delta epsilon zeta eta theta");
    EXPECT_EQ(MKP_rec_get<int32_t>(record(uint32_t(id)), text::kMinusOne), -1);

    std::string shown;
    usertest::Script script({
        [&] {
            // With EM_FMTLINES off the edit control returns its text without the soft breaks it
            // makes itself, so breaks loaded from the store would still show. It is switched on
            // again before the editor closes, because the final check expects the stored text with
            // its breaks unchanged.
            SendMessageA(GetFocus(), EM_FMTLINES, FALSE, 0);
            char buffer[256] = {};
            GetWindowTextA(GetFocus(), buffer, sizeof buffer);
            shown = buffer;
            SendMessageA(GetFocus(), EM_FMTLINES, TRUE, 0);
        },
        [&] { usertest::mousePress(host, QPoint(300, 250)); },
    });
    EXPECT_EQ(MKP_store_edit(a.block(), host, uint32_t(id)), MKP_SUCCESS);
    usertest::mouseRelease(host, QPoint(300, 250));
    EXPECT_EQ(shown, plain);
    EXPECT_EQ(text(uint32_t(id)), stored);
}

// Unlike a click on the host, which ends the editor and goes no further, a click on another window
// has to do both: close the editor with its text kept and arrive there exactly once.
TEST_F(TextTest, AClickOnAnotherWindowEndsTheEditorAndReachesIt) {
    mkptest::Host other(120, 80);
    int otherClicks = 0;
    other.react([&](UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message == WM_LBUTTONDOWN) ++otherClicks;
        return false;
    });
    const MKP_error_code id = create(MKP_OBJECT_STICKY_NOTE, QPoint(20, 20), QPoint(200, 150),
                                     {
                                         [&] { type("note"); },
                                         [&] { usertest::mousePress(other, QPoint(30, 30)); },
                                     });
    ASSERT_GE(id, 0);
    usertest::mouseRelease(other, QPoint(30, 30));
    mkptest::Host::pump();
    EXPECT_EQ(otherClicks, 1);
    EXPECT_EQ(text(uint32_t(id)), "note");
    EXPECT_EQ(MKP_rec_get<uint32_t>(record(uint32_t(id)), text::kFlags), 0x10002u);
}

// The band is 2 x 1 pixels, far below what one character needs. The minimum is the widest
// character and one line, with 13 pixels added each way and 7 more for a Sticky Note: a character
// of 20 gives a width of 33 or 40.
TEST_F(TextTest, ATinyBandGrowsToTheMinimumExtent) {
    for (uint16_t code : {MKP_OBJECT_TEXT, MKP_OBJECT_STICKY_NOTE}) {
        const MKP_error_code id = create(code, QPoint(50, 50), QPoint(52, 51),
                                         {
                                             [&] { usertest::mousePress(host, QPoint(350, 280)); },
                                         });
        ASSERT_GE(id, 0);
        usertest::mouseRelease(host, QPoint(350, 280));
        // This call has to come before the width check, as it also fills lastMaxWidth for this
        // object's font.
        const int lh = lineHeight(uint32_t(id));
        const int more = code == MKP_OBJECT_STICKY_NOTE ? 7 : 0;
        const uint8_t* rec = record(uint32_t(id));
        const POINT lt = MKP_view_to_device(a.block(), {MKP_rec_get<int32_t>(rec, text::kLeft),
                                                        MKP_rec_get<int32_t>(rec, text::kTop)});
        const POINT rb = MKP_view_to_device(a.block(), {MKP_rec_get<int32_t>(rec, text::kRight),
                                                        MKP_rec_get<int32_t>(rec, text::kBottom)});
        // The record holds logical units, so one pixel is allowed for the rounding on the way
        // there and back.
        EXPECT_NEAR(rb.x - lt.x, lastMaxWidth + 13 + more, 1) << code;
        EXPECT_NEAR(rb.y - lt.y, lh + 13 + more, 1) << code;
    }
    // A click without movement cancels.
    const MKP_error_code none =
        mkptest::drag(host, QPoint(50, 50), {[&] { usertest::mouseRelease(host, QPoint(50, 50)); }},
                      [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_TEXT, p); });
    EXPECT_EQ(none, MKP_ERR_INTERRUPTED);
}

// The run of three CRs with its LF makes one break, and the single LF after the second "Hx" makes
// none. The text therefore fills two rows and leaves the third empty, although "Hx" occurs three
// times.
TEST_F(TextTest, PaintingBreaksAtEveryCrRunAndSkipsOneLf) {
    const uint32_t id = make(MKP_OBJECT_TEXT, 10, 10, 300, 200, "Hx\r\r\r\nHx\nHx");
    const int lh = lineHeight(id);
    const mkptest::Pixels p = paint(id);
    const auto topOf = [&](uint32_t object) {
        const uint8_t* rec = record(object);
        return MKP_view_to_device(a.block(), {MKP_rec_get<int32_t>(rec, text::kLeft),
                                              MKP_rec_get<int32_t>(rec, text::kTop)})
                   .y +
               4;
    };
    const int top = topOf(id);
    EXPECT_TRUE(inked(p, 14, 100, top, top + lh));
    EXPECT_TRUE(inked(p, 14, 100, top + lh, top + 2 * lh));
    EXPECT_FALSE(inked(p, 14, 100, top + 2 * lh, top + 3 * lh));

    // The first line always shows; a line ending below the box does not.
    const uint32_t low = make(MKP_OBJECT_TEXT, 10, 220, 300, 224, "Hx\rHx");
    const mkptest::Pixels q = paint(low);
    const int lowTop = topOf(low);
    // The box is just 4 pixels high, less than a line, and still its first line is drawn.
    EXPECT_TRUE(inked(q, 14, 100, lowTop, lowTop + lh));
    // The band is cut at row 300, the height of the canvas, so that no pixel outside the snapshot
    // is read.
    EXPECT_FALSE(inked(q, 14, 100, lowTop + lh, std::min(300, lowTop + 2 * lh)));
    // Two lines fit the box exactly: the third is not drawn.
    const uint32_t two = make(MKP_OBJECT_TEXT, 10, 10, 300, 10, "Hx\rHx\rHx");
    uint8_t* rec = record(two);
    // The bottom is set one pixel below the second line. With a top of 14 and lines of 16 that is
    // row 47: the second line ends at 46 and fits, the third would end at 62. The two ASSERTs
    // confirm that rounding to logical units has not moved the edge out of that range.
    const POINT bottom = MKP_view_to_logical(a.block(), {0, top + 2 * lh + 1});
    MKP_rec_put<int32_t>(rec, text::kBottom, bottom.y);
    ASSERT_GE(MKP_view_to_device(a.block(), {0, bottom.y}).y, top + 2 * lh);
    ASSERT_LT(MKP_view_to_device(a.block(), {0, bottom.y}).y, top + 3 * lh);
    const mkptest::Pixels r = paint(two);
    EXPECT_TRUE(inked(r, 14, 100, top + lh, top + 2 * lh));
    EXPECT_FALSE(inked(r, 14, 100, top + 2 * lh, top + 3 * lh));
}

// The angle is kept in tenths of a degree. A negative entry wraps, so -90 becomes 270 degrees or
// 2700; 45.25 would be 452.5 and loses its fraction; 400 is stored as 4000, not reduced to 40
// degrees.
TEST_F(TextTest, TheAngleDialogTakesTypedDegreesAsTenths) {
    a.block()->menu_enabled = 1;
    const uint32_t id = make(MKP_OBJECT_TEXT, 40, 40, 240, 140, "turn");
    struct Case {
        const char* typed;
        std::vector<Qt::Key> keys;
        uint16_t angle;
    };
    const Case cases[] = {
        {"-90", {Qt::Key_Minus, Qt::Key_9, Qt::Key_0}, 2700},
        {"45.25", {Qt::Key_4, Qt::Key_5, Qt::Key_Period, Qt::Key_2, Qt::Key_5}, 452},
        {"400", {Qt::Key_4, Qt::Key_0, Qt::Key_0}, 4000},
    };
    for (const Case& c : cases) {
        // The menu choice is set before the editor opens, because the right press in the first
        // step brings the menu up at once.
        ui.chooseCommand(40001);
        HWND edit;
        usertest::Script script({
            [&] {
                // The editor's window is remembered here, since the focus moves into the dialog
                // and the right button has to be released on the editor later.
                edit = GetFocus();
                usertest::mousePress(edit, QPoint(5, 5), Qt::RightButton);
            },
            [&] {
                HWND dialog = GetParent(GetFocus());
                HWND value = GetDlgItem(dialog, 1000);
                SetFocus(value);
                // The three cases use one object, so the field shows the angle of the case before;
                // selecting it all lets the typed keys replace it.
                SendMessageA(value, EM_SETSEL, 0, -1);
                for (Qt::Key k : c.keys) usertest::keyPress(value, k);
            },
            [&] { usertest::keyPress(GetFocus(), Qt::Key_Return); },
            [&] {
                usertest::mouseRelease(edit, QPoint(5, 5), Qt::RightButton);
                usertest::mousePress(host, QPoint(380, 280));
            },
        });
        EXPECT_EQ(MKP_store_edit(a.block(), host, id), MKP_SUCCESS);
        usertest::mouseRelease(host, QPoint(380, 280));
        EXPECT_EQ(angle(id), c.angle) << c.typed;
    }
    ASSERT_FALSE(ui.menus().empty());
    EXPECT_EQ(ui.menus().back().command, 40001u);
}

// The background mode and colour dialogs through the popup menu, their
// radio buttons clicked.
TEST_F(TextTest, TheModeAndColourDialogsSetTheBackground) {
    a.block()->menu_enabled = 1;
    const uint32_t id = make(MKP_OBJECT_TEXT, 40, 40, 240, 140, "paint");
    // Opens the editor, picks a command from its menu, clicks one radio button and accepts with
    // Return; the last click, on the host, closes the editor. The steps depend on this order, as
    // each one finds its window through the current focus.
    auto pick = [&](UINT command, int radio) {
        ui.chooseCommand(command);
        HWND edit;
        usertest::Script script({
            [&] {
                edit = GetFocus();
                usertest::mousePress(edit, QPoint(5, 5), Qt::RightButton);
            },
            [&] { usertest::mouseRelease(edit, QPoint(5, 5), Qt::RightButton); },
            [&] {
                HWND button = GetDlgItem(GetParent(GetFocus()), radio);
                RECT r{};
                GetClientRect(button, &r);
                // The point is taken from the button's own size, a quarter across and half way
                // down: (20, 10) in a button of 80 x 20.
                usertest::click(button, QPoint(r.right / 4, r.bottom / 2));
            },
            [&] { usertest::keyPress(GetFocus(), Qt::Key_Return); },
            [&] { usertest::mousePress(host, QPoint(380, 280)); },
        });
        EXPECT_EQ(MKP_store_edit(a.block(), host, id), MKP_SUCCESS);
        usertest::mouseRelease(host, QPoint(380, 280));
    };
    pick(40003, 1005);  // Tinted
    EXPECT_EQ(MKP_rec_get<uint32_t>(record(id), text::kFlags), 4u);
    pick(40002, 1003 + 9);  // Red
    EXPECT_EQ(MKP_rec_get<uint32_t>(record(id), text::kBackground), 0x0000FFu);
}

// Flipping turns the text by 180 degrees, from 0 to 1800 tenths, and mirroring leaves the angle
// alone. Turns of -30 and 330 degrees have to store the same 3300.
TEST_F(TextTest, FlipTurnsMirrorKeepsAndNegativeRotationWraps) {
    const uint32_t id = make(MKP_OBJECT_TEXT, 40, 40, 240, 140, "x");
    ASSERT_EQ(MKP_store_flip(a.block(), id, 5000), MKP_SUCCESS);
    EXPECT_EQ(angle(id), 1800);
    ASSERT_EQ(MKP_store_mirror(a.block(), id, 5000), MKP_SUCCESS);
    EXPECT_EQ(angle(id), 1800);
    // The rotation takes the angle together with its cosine and sine, so all three are derived
    // from one number here and cannot disagree.
    auto turn = [&](uint32_t object, double degrees) {
        const double r = degrees * 3.14159265358979 / 180;
        ASSERT_EQ(MKP_store_rotate(a.block(), object, degrees, std::cos(r), std::sin(r),
                                   {5000, 5000}, {0, 0}),
                  MKP_SUCCESS);
    };
    const uint32_t minus = make(MKP_OBJECT_TEXT, 40, 40, 240, 140, "x");
    const uint32_t plus = make(MKP_OBJECT_TEXT, 40, 40, 240, 140, "x");
    turn(minus, -30);
    turn(plus, 330);
    EXPECT_EQ(angle(minus), 3300);
    EXPECT_EQ(angle(plus), 3300);
    // A Sticky Note stays upright and keeps its flags when given a mode.
    const uint32_t note = make(MKP_OBJECT_STICKY_NOTE, 40, 40, 240, 140, "x");
    turn(note, 90);
    EXPECT_EQ(angle(note), 0);
    EXPECT_EQ(MKP_store_attribute_set(a.block(), note, MKP_ATTRIBUTE_PAINT_MODE, 4), MKP_SUCCESS);
    EXPECT_EQ(MKP_rec_get<uint32_t>(record(note), text::kFlags), 0x10000u);
}

TEST_F(TextTest, PaintingANoteOftenAddsNoStrings) {
    // More paints than there are string ids, of a note without text (its
    // re-wrap runs all the same) and small (drawing costs the most).
    const uint32_t empty = make(MKP_OBJECT_STICKY_NOTE, 10, 10, 20, 20, "");
    const uint32_t wrapped =
        make(MKP_OBJECT_STICKY_NOTE, 10, 10, 120, 90, "a note long enough to wrap");
    mkptest::MemoryCanvas canvas(200, 120);
    // Wrapping a note while painting may change its stored text, so the first paint comes before
    // the count and the text are taken as the baseline.
    MKP_store_paint_one(a.block(), canvas, wrapped);
    const int before = strings();
    const std::string stored = text(wrapped);
    EXPECT_NE(stored.find("\r\r\n"), std::string::npos);
    // String ids are 16 bits wide, so there are at most 65536 of them. If each paint used up one,
    // 70000 paints would run out.
    for (int i = 0; i < 70000; ++i) MKP_store_paint_one(a.block(), canvas, empty);
    for (int i = 0; i < 100; ++i) {
        MKP_store_paint_one(a.block(), canvas, wrapped);
        MKP_store_paint_one(a.block(), canvas, empty);
    }
    EXPECT_EQ(strings(), before);
    EXPECT_EQ(text(wrapped), stored);
    EXPECT_EQ(text(empty), "");
}

// The undo record is added before the move and so holds the note with "Before". The later text has
// no record of its own, and the single step still has to bring the old one back.
TEST_F(TextTest, UndoOfAMoveBringsBackTheNotesEarlierText) {
    const uint32_t id = make(MKP_OBJECT_STICKY_NOTE, 10, 10, 200, 90, "Before");
    ASSERT_EQ(MKP_undo_record_add(a.block(), MKP_UNDO_MOVED, id, 0), MKP_SUCCESS);
    ASSERT_EQ(MKP_store_move(a.block(), id, {100, 100}), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_text_set(a, host, id, "After"), MKP_SUCCESS);
    ASSERT_EQ(MKP_undo_step(a.block(), host), MKP_SUCCESS);
    EXPECT_EQ(text(id), "Before");
}

}  // namespace
