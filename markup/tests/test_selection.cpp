// Selection on an offscreen host with real mouse and key events: the
// rubber band, dragging the selection and undoing it, click selection with
// Shift, locks, frames and handles by their pixels, and what lies under a
// point.
#include <gtest/gtest.h>
#include <qvtest/virtual_clock.h>
#include <win/input.h>
#include <win/system.h>
#include <win/user_qt.h>

#include <functional>
#include <vector>

#include "engine/selection.h"
#include "engine/store.h"
#include "engine/undo.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "qt_input.h"

using namespace mkp;
using namespace win;

namespace {

// Three ellipses stand side by side from left to right, created in the order of ids, so ids[2] is
// topmost. Each test starts with nothing selected and an empty undo stack.
class Selection : public ::testing::Test {
  protected:
    void SetUp() override {
        host.paintAnnotation(a);
        ids[0] = mkptest::ellipse(a, 40, 40, 100, 90);
        ids[1] = mkptest::ellipse(a, 150, 50, 210, 100);
        ids[2] = mkptest::ellipse(a, 260, 60, 320, 120);
        // The ellipses go straight into the annotation, so the whole window is invalidated and its
        // paint handled here. Tests that compare window pixels then start from a surface that
        // already shows the objects.
        InvalidateRect(host, nullptr, TRUE);
        mkptest::Host::pump();
    }
    // Several tests end a drag with a right press and send no release, so a button could otherwise
    // still count as held in the next test.
    void TearDown() override { mkptest::releaseButtons(host); }
    // The steps are played while run is still tracking the mouse, which lets a step look at the
    // window in the middle of a drag. The result is whatever run returned.
    MKP_error_code drag(QPoint press, std::vector<std::function<void()>> steps,
                        const std::function<MKP_error_code(POINT*)>& run) {
        return mkptest::drag(host, press, std::move(steps), run);
    }
    // Goes to the midpoint first and then to the end, so (20, 20) to (350, 150) passes through
    // (185, 85). The modifiers are attached to the release alone.
    MKP_error_code band(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return drag(
            from,
            {[&] { usertest::mouseMove(host, (from + to) / 2); },
             [&] { usertest::mouseMove(host, to); },
             [&, modifiers] { usertest::mouseRelease(host, to, Qt::LeftButton, modifiers); }},
            [&](POINT* p) { return MKP_object_select_multiple(a, host, p); });
    }
    // Lists the ids in the order in which the engine iterates them. Tests compare this order too,
    // so a selection with the same members in another order fails.
    std::vector<uint32_t> selected() {
        std::vector<uint32_t> out;
        MKP_list_iterator it;
        uint32_t id;
        for (int more = MKP_sel_first(a.block(), &it, &id); more;
             more = MKP_sel_next(a.block(), &it, &id)) {
            out.push_back(id);
        }
        return out;
    }
    // The rectangle is in logical units. Window points must go through MKP_view_to_logical before
    // they are compared with it.
    RECT bounds(uint32_t id) {
        RECT r{};
        MKP_store_bounds_get(a.block(), id, &r);
        return r;
    }
    uint16_t undoCount() {
        uint16_t n = 0;
        EXPECT_EQ(MKP_annotation_undo_count_get(a, &n), MKP_SUCCESS);
        return n;
    }
    // On a hit the returned code is the id of the object, not MKP_SUCCESS; a miss gives an error
    // code.
    MKP_error_code click(QPoint at) {
        POINT p{at.x(), at.y()};
        return MKP_object_select_single(a, host, &p);
    }
    // The click call takes a point and no modifiers, so Shift has to reach it through the keyboard
    // state. The pump lets the key event be handled before the click looks.
    void shift(bool down) {
        if (down) {
            usertest::keyPress(host, Qt::Key_Shift, Qt::ShiftModifier);
        } else {
            usertest::keyRelease(host, Qt::Key_Shift);
        }
        mkptest::Host::pump();
    }

    // Members are destroyed in reverse order, so the host that paints this annotation goes before
    // the annotation does.
    mkptest::Owned a;
    mkptest::Host host{400, 300};
    uint32_t ids[3]{};
};

bool same(const RECT& x, const RECT& y) {
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
}

TEST_F(Selection, ABandSelectsAllThreeADragMovesThemAndUndoTakesBothBack) {
    ASSERT_EQ(band(QPoint(20, 20), QPoint(350, 150)), MKP_SUCCESS);
    EXPECT_EQ(selected(), (std::vector<uint32_t>{ids[2], ids[1], ids[0]}));  // top to bottom
    // The band leaves one undo record for each object it selected.
    EXPECT_EQ(undoCount(), 3);
    mkptest::Host::pump();
    const RECT before[3] = {bounds(ids[0]), bounds(ids[1]), bounds(ids[2])};

    const MKP_error_code moved =
        drag(QPoint(70, 65),
             {[&] { usertest::mouseMove(host, QPoint(90, 80)); },
              [&] { usertest::mouseMove(host, QPoint(110, 95)); },
              [&] { usertest::mouseRelease(host, QPoint(110, 95)); }},
             [&](POINT* p) { return MKP_object_move_selected(a, host, p); });
    ASSERT_EQ(moved, MKP_SUCCESS);
    // The expected shift is the difference of two converted points, not the conversion of (40,
    // 30), because each point is rounded on its own.
    const POINT from = MKP_view_to_logical(a.block(), {70, 65});
    const POINT to = MKP_view_to_logical(a.block(), {110, 95});
    for (int i = 0; i < 3; ++i) {
        const RECT r = bounds(ids[i]);
        EXPECT_EQ(r.left - before[i].left, to.x - from.x) << i;
        EXPECT_EQ(r.top - before[i].top, to.y - from.y) << i;
        // An unchanged width shows that the object was moved and not resized.
        EXPECT_EQ(r.right - r.left, before[i].right - before[i].left) << i;
    }
    // Three records from the band and three from the move.
    EXPECT_EQ(undoCount(), 6);
    // Painted at once: the first ellipse's left end at its new place, its
    // old one gone, without waiting for a paint.
    const mkptest::Pixels now = mkptest::windowPixels(host);
    // The ellipse spans 40 to 100 by 40 to 90, so its left end is at (40, 65); moved by (40, 30)
    // it comes to (80, 95).
    EXPECT_EQ(now.at(80, 95), 0x000000u);
    EXPECT_EQ(now.at(40, 65), 0xFFFFFFu);

    // One undo call takes back the three records of a whole operation: the first call restores the
    // positions and keeps the selection, the second empties the selection and the stack.
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(bounds(ids[i]), before[i])) << i;
    EXPECT_EQ(selected().size(), 3u);
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(undoCount(), 0);
    EXPECT_EQ(MKP_annotation_undo(a, host), MKP_ERR_STACK_EMPTY);
}

TEST_F(Selection, AMoveReleasedWhereItStartedOrCancelledChangesNothing) {
    ASSERT_EQ(band(QPoint(20, 20), QPoint(350, 150)), MKP_SUCCESS);
    mkptest::Host::pump();
    const mkptest::Pixels surface = mkptest::windowPixels(host);
    const RECT first = bounds(ids[0]);
    const uint16_t records = undoCount();
    // The pointer goes far away and returns to the press point before the release. The net offset
    // is zero, so the call succeeds but leaves no undo record.
    EXPECT_EQ(drag(QPoint(70, 65),
                   {[&] { usertest::mouseMove(host, QPoint(130, 140)); },
                    [&] { usertest::mouseMove(host, QPoint(70, 65)); },
                    [&] { usertest::mouseRelease(host, QPoint(70, 65)); }},
                   [&](POINT* p) { return MKP_object_move_selected(a, host, p); }),
              MKP_SUCCESS);
    EXPECT_TRUE(same(bounds(ids[0]), first));
    EXPECT_EQ(undoCount(), records);
    bool outlineShown = false;
    EXPECT_EQ(drag(QPoint(70, 65),
                   {[&] { usertest::mouseMove(host, QPoint(160, 170)); },
                    [&] {
                        // Taken between the move and the cancelling press, when the outline should
                        // be visible. Without this check the final comparison would also pass if
                        // no outline were ever drawn.
                        outlineShown = !(mkptest::windowPixels(host) == surface);
                        usertest::mousePress(host, QPoint(160, 170), Qt::RightButton);
                    }},
                   [&](POINT* p) { return MKP_object_move_selected(a, host, p); }),
              MKP_ERR_NO_MATCH);
    EXPECT_TRUE(outlineShown);
    EXPECT_TRUE(same(bounds(ids[0]), first));
    EXPECT_EQ(undoCount(), records);
    EXPECT_EQ(mkptest::windowPixels(host), surface);  // the XOR outline is gone
}

TEST_F(Selection, AMoveFromAnUnselectedObjectOrFromNothing) {
    POINT onObject{70, 65}, empty{380, 280};
    // The two failures are told apart by what lies under the press: an object that is not selected
    // gives MKP_ERR_NO_SELECTION, empty space gives MKP_ERR_NO_MATCH.
    EXPECT_EQ(MKP_object_move_selected(a, host, &onObject), MKP_ERR_NO_SELECTION);
    EXPECT_EQ(MKP_object_move_selected(a, host, &empty), MKP_ERR_NO_MATCH);
}

struct ClickCase {
    const char* name;
    std::vector<int> before;  // indexes of ids, in selection order
    bool shift;
    int target;  // an index, or -1 for empty space
    // Compared when target is -1; for a hit the expected code is the id of the target instead.
    MKP_error_code result;
    std::vector<int> after;
};

TEST_F(Selection, ClickSelectionByShift) {
    // The centres of the three ellipses, for example (40 + 100) / 2 = 70 and (40 + 90) / 2 = 65
    // for the first.
    const QPoint at[3] = {QPoint(70, 65), QPoint(180, 75), QPoint(290, 90)};
    // Without Shift a hit leaves the target alone selected, even when it was already one of
    // several. With Shift it is appended or removed, and a miss then keeps the selection instead
    // of clearing it.
    const ClickCase cases[] = {
        {"alone", {0}, false, 1, 1, {1}},
        {"added", {0}, true, 1, 1, {0, 1}},
        {"toggled off", {0, 1}, true, 1, 1, {0}},
        {"reclicked", {0, 1}, false, 1, 1, {1}},
        {"empty space", {0, 2}, false, -1, MKP_ERR_NO_MATCH, {}},
        {"empty space with Shift", {0, 2}, true, -1, MKP_ERR_NO_MATCH, {0, 2}},
    };
    for (const ClickCase& c : cases) {
        // Each case builds its own starting selection, so the cases do not depend on their order.
        MKP_sel_clear(a.block(), host);
        for (int i : c.before) MKP_sel_add(a.block(), ids[i]);
        shift(c.shift);
        const MKP_error_code r = click(c.target >= 0 ? at[c.target] : QPoint(380, 280));
        // Shift goes up before the checks, so that a failing case cannot leave the key down for
        // the next one.
        shift(false);
        EXPECT_EQ(r, c.target >= 0 ? MKP_error_code(ids[c.target]) : c.result) << c.name;
        std::vector<uint32_t> expected;
        for (int i : c.after) expected.push_back(ids[i]);
        EXPECT_EQ(selected(), expected) << c.name;
    }
}

TEST_F(Selection, ATinyBandIsAClickAtThePressPoint) {
    // Another object is selected first, so the result also shows that the click replaces the old
    // selection.
    MKP_sel_add(a.block(), ids[1]);
    // The band is only 3 by 3 pixels and lies inside the first ellipse, which it could never
    // enclose. The ellipse is selected because the press point hits it.
    ASSERT_EQ(band(QPoint(70, 65), QPoint(73, 68)), MKP_SUCCESS);
    EXPECT_EQ(selected(), std::vector<uint32_t>{ids[0]});
    // A band over nothing selects nothing.
    EXPECT_EQ(band(QPoint(330, 200), QPoint(390, 290)), MKP_ERR_NO_MATCH);
    // The first ellipse was still selected before this band, so a band that finds nothing also
    // clears what was there.
    EXPECT_TRUE(selected().empty());
}

TEST_F(Selection, ABandWithShiftAddsAndARightPressCancels) {
    MKP_sel_add(a.block(), ids[0]);
    // The band starts at x = 130, to the right of the first ellipse, and encloses the other two.
    // The third member of the result is the one selected beforehand.
    ASSERT_EQ(band(QPoint(130, 30), QPoint(350, 150), Qt::ShiftModifier), MKP_SUCCESS);
    EXPECT_EQ(selected().size(), 3u);
    MKP_sel_clear(a.block(), host);
    mkptest::Host::pump();
    const mkptest::Pixels surface = mkptest::windowPixels(host);
    EXPECT_EQ(drag(QPoint(20, 20),
                   {[&] { usertest::mouseMove(host, QPoint(350, 150)); },
                    [&] { usertest::mousePress(host, QPoint(350, 150), Qt::RightButton); }},
                   [&](POINT* p) { return MKP_object_select_multiple(a, host, p); }),
              MKP_ERR_NO_MATCH);
    EXPECT_TRUE(selected().empty());
    // The cancelled band must leave no trace of its rubber rectangle in the window.
    EXPECT_EQ(mkptest::windowPixels(host), surface);
}

TEST_F(Selection, OtherLocksEscapeTheBandButNotTheRectangle) {
    // The band takes the objects whose lock equals the annotation's current one. The middle
    // ellipse gets lock 5 and is passed over, although it lies inside the band.
    ASSERT_EQ(MKP_annotation_lock_set(a, 3), MKP_SUCCESS);
    for (uint32_t id : ids) MKP_object_lock_set(a, id, 3);
    MKP_object_lock_set(a, ids[1], 5);
    ASSERT_EQ(band(QPoint(20, 20), QPoint(350, 150)), MKP_SUCCESS);
    EXPECT_EQ(selected().size(), 2u);
    EXPECT_FALSE(MKP_sel_contains(a.block(), ids[1]));
    // The same area as the band, but this call does not look at the locks and so takes the middle
    // ellipse as well.
    RECT r{20, 20, 350, 150};
    EXPECT_EQ(MKP_object_select_rect(a, host, &r), MKP_SUCCESS);
    EXPECT_TRUE(MKP_sel_contains(a.block(), ids[1]));
    // A rectangle that holds no object wholly.
    MKP_sel_clear(a.block(), host);
    // The left edge at 60 cuts through the first ellipse, which begins at 40, so the two others
    // remain.
    RECT part{60, 20, 350, 150};
    EXPECT_EQ(MKP_object_select_rect(a, host, &part), MKP_SUCCESS);
    EXPECT_EQ(selected().size(), 2u);
    // This lies within the box of the first ellipse, so it touches the object without enclosing
    // it.
    RECT none{45, 45, 95, 85};
    EXPECT_EQ(MKP_object_select_rect(a, host, &none), MKP_ERR_NO_MATCH);
}

TEST_F(Selection, TwoClicksOnASelectedEllipseOpenNothing) {
    qvtest::VirtualClock clock;
    MKP_sel_add(a.block(), ids[0]);
    EXPECT_EQ(click(QPoint(70, 65)), MKP_error_code(ids[0]));
    // The second click comes 100 ms later and one pixel away, close enough to count as a double
    // click, yet it returns the id as the first one did.
    clock.advance(100);
    EXPECT_EQ(click(QPoint(71, 65)), MKP_error_code(ids[0]));
    EXPECT_EQ(selected(), std::vector<uint32_t>{ids[0]});
    uint32_t time = 0, doubleClick = 0;
    MKP_sel_click_get(a.block(), &time, &doubleClick);
    // The virtual clock stands still between the click and this check, so the recorded time can be
    // compared exactly.
    EXPECT_EQ(time, GetTickCount());
    EXPECT_EQ(doubleClick, GetDoubleClickTime());
}

TEST_F(Selection, HidingALockDeselectsAndShowingDoesNotReselect) {
    MKP_object_lock_set(a, ids[0], 2);
    MKP_sel_add(a.block(), ids[0]);
    MKP_sel_add(a.block(), ids[1]);
    ASSERT_EQ(MKP_annotation_lock_hide(a, 2), MKP_SUCCESS);
    EXPECT_EQ(selected(), std::vector<uint32_t>{ids[1]});
    ASSERT_EQ(MKP_annotation_lock_show(a, 2), MKP_SUCCESS);
    // Hiding drops the object from the selection for good; showing the lock again makes it visible
    // but does not bring the selection back.
    EXPECT_EQ(selected(), std::vector<uint32_t>{ids[1]});
    uint16_t count = 0;
    EXPECT_EQ(MKP_annotation_select_count_get(a, &count), MKP_SUCCESS);
    EXPECT_EQ(count, 1);
}

TEST_F(Selection, DeselectingRecordsAndUndoSelectsAgain) {
    // Nothing is selected yet, so both calls fail. They also add no undo record, as the count of 2
    // further down shows.
    EXPECT_EQ(MKP_object_deselect(a, host, ids[0]), MKP_ERR_NO_SELECTION);
    EXPECT_EQ(MKP_annotation_deselect(a, host), MKP_ERR_NO_SELECTION);
    // MKP_sel_add works below the undo stack and records nothing, unlike a selection made with a
    // band.
    MKP_sel_add(a.block(), ids[0]);
    MKP_sel_add(a.block(), ids[1]);
    ASSERT_EQ(MKP_object_deselect(a, host, ids[0]), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_deselect(a, host), MKP_SUCCESS);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(undoCount(), 2);
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    EXPECT_EQ(selected(), std::vector<uint32_t>{ids[1]});
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    // Undo appends the object to the selection. The original order was ids[0], ids[1]; after both
    // undos ids[0] comes last.
    EXPECT_EQ(selected(), (std::vector<uint32_t>{ids[1], ids[0]}));
    uint32_t is = 0;
    EXPECT_EQ(MKP_object_selected(a, ids[2], &is), MKP_SUCCESS);
    EXPECT_EQ(is, 0u);
    EXPECT_EQ(MKP_object_selected(a, ids[0], &is), MKP_SUCCESS);
    EXPECT_EQ(is, 1u);
    EXPECT_EQ(MKP_object_selected(a, 0xFFFFFF0, &is), MKP_ERR_OBJECT_ID_INVALID);
}

TEST_F(Selection, TheSelectionGoesToTheTopOrTheBottomOfTheDrawingOrder) {
    const uint32_t over = mkptest::ellipse(a, 60, 50, 120, 110);  // topmost, over the first
    // The point lies inside both ellipses, so the object that MKP_object_get returns tells which
    // of them is drawn on top.
    POINT both{80, 70};
    EXPECT_EQ(MKP_object_get(a, host, &both), MKP_error_code(over));
    MKP_sel_add(a.block(), ids[0]);
    ASSERT_EQ(MKP_object_bring_to_front(a, host), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_get(a, host, &both), MKP_error_code(ids[0]));
    ASSERT_EQ(MKP_object_send_to_back(a, host), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_get(a, host, &both), MKP_error_code(over));
}

// Frames and handles with device units equal to logical ones.
class Frames : public ::testing::Test {
  protected:
    void SetUp() override {
        // The page size is set before the ellipse is made, so that its corners are converted with
        // the final scale.
        SIZE page{32767, 32767};
        ASSERT_EQ(MKP_annotation_physical_size(a, &page), MKP_SUCCESS);
        id = mkptest::ellipse(a, 43, 37, 123, 97);
        MKP_sel_add(a.block(), id);
    }
    // The frame in device units.
    RECT frame() {
        uint16_t kind = 0;
        RECT f{};
        EXPECT_EQ(MKP_store_frame_get(a.block(), id, &kind, &f), MKP_SUCCESS);
        const POINT p = MKP_view_to_device(a.block(), {f.left, f.top});
        const POINT q = MKP_view_to_device(a.block(), {f.right, f.bottom});
        return {p.x, p.y, q.x, q.y};
    }
    mkptest::Pixels draw() {
        mkptest::MemoryCanvas canvas(200, 160);
        // Objects are painted first and the frames over them, so no ellipse covers a bar or a
        // handle.
        MKP_store_paint_all(a.block(), canvas);
        MKP_sel_draw_all(a.block(), canvas);
        return mkptest::snapshot(canvas);
    }
    mkptest::Owned a;
    uint32_t id = 0;
};

// Bit (x, y) of an 8 x 8 pattern given by its rows as stored, bottom-up.
bool bit(const uint8_t (&rowsBottomUp)[8], int x, int y) {
    // Masking with 7 repeats the pattern every 8 pixels: y = 9 is row 1, which is byte 6. The high
    // bit of a byte is its leftmost pixel.
    return (rowsBottomUp[7 - (y & 7)] >> (7 - (x & 7))) & 1;
}

TEST_F(Frames, BarsComeFromTheTwoPatternsAtTheFramesBrushOrigin) {
    const uint8_t b200[8] = {0xFF, 0xAA, 0xFF, 0x55, 0xFF, 0xAA, 0xFF, 0x55};
    const uint8_t b201[8] = {0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77};
    const mkptest::Pixels p = draw();
    const RECT d = frame();
    // The outer edges of the bars, which lie 6 pixels outside the frame on each side.
    const int L = d.left - 6, T = d.top - 6, B = d.bottom + 6;
    // The patterns start at the corner of the widened frame. With a corner at (37, 31) the origin
    // is (5, 7).
    const int ox = L % 8, oy = T % 8;
    auto expected = [&](const uint8_t(&pattern)[8], int x, int y) {
        // A set bit is white and a clear bit is blue, as COLORREF keeps blue in the high byte.
        return bit(pattern, x - ox, y - oy) ? 0xFFFFFFu : 0xFF0000u;
    };
    // Inside the white pen's outline of the left bar, and of the top bar
    // away from the handles.
    for (int y = T + 6; y < B - 6; ++y) {
        for (int x = L + 1; x < L + 5; ++x) {
            // Skips the middle handle and one pixel on either side. With B - T = 72 the handle
            // starts at T + 33, so rows T + 32 to T + 39 are left out.
            if (y >= T + (B - T - 6) / 2 - 1 && y <= T + (B - T - 6) / 2 + 6) continue;
            ASSERT_EQ(p.at(x, y), expected(b200, x, y)) << x << "," << y;
        }
    }
    // Starts past the corner handle, which takes the columns L to L + 5, and stops well before the
    // middle one.
    for (int x = L + 7; x < L + 20; ++x) {
        for (int y = T + 1; y < T + 5; ++y) ASSERT_EQ(p.at(x, y), expected(b201, x, y));
    }
    EXPECT_EQ(p.at(L, T + 10), 0xFFFFFFu);  // the white pen

    // Moved by 8 (a whole pattern) and by 3: the same pixels, moved, as the
    // patterns keep to the frame.
    mkptest::Host host(50, 50);
    // The moves add up, so the second round compares a frame shifted by 11. That is no multiple of
    // 8, and a pattern fixed to the canvas would fail there.
    for (int by : {8, 3}) {
        POINT offset{by, by};
        ASSERT_EQ(MKP_object_move(a, host, id, &offset), MKP_SUCCESS);
        const RECT moved = frame();
        const mkptest::Pixels q = draw();
        EXPECT_EQ(q.part(moved.left - 6, moved.top - 6, 60, 40), p.part(L, T, 60, 40)) << by;
    }
}

TEST_F(Frames, HandleZeroTouchesTheWidenedFrameAndTheCursorKinds) {
    RECT handles[8];
    const RECT d = frame();
    ASSERT_EQ(MKP_sel_handles(a.block(), 1, d, handles), 8);
    // In the top-left corner of the frame widened by 6, its inner corner on
    // the frame itself.
    EXPECT_TRUE(same(handles[0], RECT{d.left - 6, d.top - 6, d.left, d.top}));
    const mkptest::Pixels p = draw();
    // Walks the top, left and right edges of the 6 by 6 handle.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(p.at(d.left - 6 + i, d.top - 6), 0x800000u) << i;  // the handle pen
        EXPECT_EQ(p.at(d.left - 6, d.top - 6 + i), 0x800000u) << i;
        EXPECT_EQ(p.at(d.left - 1, d.top - 6 + i), 0x800000u) << i;
    }
    EXPECT_EQ(p.at(d.left - 4, d.top - 4), 0xFFFFFFu);  // white inside
    // The right and bottom edges of a handle are exclusive, so the corner pixel of the frame
    // itself no longer belongs to it.
    EXPECT_NE(p.at(d.left, d.top), 0x800000u);

    mkptest::Host host(200, 160);
    for (uint16_t i = 0; i < 8; ++i) {
        // Three pixels in from its corner is the middle of a 6-pixel handle.
        POINT at{handles[i].left + 3, handles[i].top + 3};
        // No expected kind is 99, so a call that leaves the output unwritten fails the check.
        uint16_t kind = 99;
        ASSERT_EQ(MKP_annotation_cursor_get(a, host, &at, &kind), MKP_SUCCESS);
        EXPECT_EQ(kind, i);
    }
    // One point is just inside the left end of the ellipse at half height, clear of the handles;
    // the other lies outside the widened frame.
    POINT onObject{d.left + 1, (d.top + d.bottom) / 2}, nothing{180, 150};
    uint16_t kind = 99;
    MKP_annotation_cursor_get(a, host, &onObject, &kind);
    EXPECT_EQ(kind, 8);
    MKP_annotation_cursor_get(a, host, &nothing, &kind);
    EXPECT_EQ(kind, 9);
    EXPECT_EQ(MKP_annotation_cursor_get(a, host, &nothing, nullptr), MKP_ERR_POINTER_INVALID);
}

}  // namespace
