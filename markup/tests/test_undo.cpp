// The undo buffer: its limit, an empty buffer, creation by dragging and its
// undo, records whose object changed meanwhile, the undelete notification;
// the attributes of the selection; painting with and without the clip.
#include <gtest/gtest.h>
#include <win/user_qt.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/memory.h"
#include "engine/record.h"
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

// Exercises the undo buffer of one annotation through the exported calls. The fixture gives each
// test its own annotation and host window; edits add records, MKP_annotation_undo takes back the
// newest one, and the tests then compare the buffer's count with what the store really holds.
// Drags run as lists of steps that feed mouse events to the host while the creation call is still
// running. The last two tests leave undo aside and check attribute changes on the selection and
// what painting puts in the window.
class Undo : public ::testing::Test {
  protected:
    // The test framework calls this before it destroys the fixture, so the host window still
    // exists here.
    void TearDown() override { mkptest::releaseButtons(host); }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the call
    // fails, the test goes on with whatever n holds, which is 0 unless the call wrote to it.
    uint16_t undoCount() {
        uint16_t n = 0;
        EXPECT_EQ(MKP_annotation_undo_count_get(a, &n), MKP_SUCCESS);
        return n;
    }
    // Walks the store itself, so a test can tell a record that was used up from an object that
    // really came or went. An empty store ends the loop before its first pass and gives 0.
    int objects() {
        int n = 0;
        MKP_list_iterator it;
        uint32_t id;
        for (int more = MKP_store_first(a.block(), &it, &id); more;
             more = MKP_store_next(a.block(), &it, &id)) {
            ++n;
        }
        return n;
    }
    // Returns what the creation export returns: the new object's id, or an error code when nothing
    // was made. The steps run during that call, not after it.
    MKP_error_code create(QPoint press, std::vector<std::function<void()>> steps) {
        return mkptest::drag(host, press, std::move(steps), [&](POINT* p) {
            return MKP_object_create(a, host, MKP_OBJECT_ELLIPSE, p);
        });
    }
    // Members are destroyed in reverse order, so the host window goes before the annotation.
    mkptest::Owned a;
    mkptest::Host host{300, 200};
};

TEST_F(Undo, TheLimitKeepsOneRecordMoreAndAnEmptyBufferSaysSo) {
    EXPECT_EQ(MKP_annotation_undo(a, host), MKP_ERR_STACK_EMPTY);
    const uint32_t id = mkptest::ellipse(a, 40, 40, 90, 80);
    // Kind 9 is refused, and so is an id that no object has, the latter as out of memory. Neither
    // may leave a record, which the count of 0 checks.
    EXPECT_EQ(MKP_undo_record_add(a.block(), 9, id, 0), MKP_ERR_INVALID_ACTION);
    EXPECT_EQ(MKP_undo_record_add(a.block(), MKP_UNDO_MOVED, 0xFFFFFF0, 0), MKP_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(undoCount(), 0);
    ASSERT_EQ(MKP_annotation_undo_buffer_set(a, 0x10002), MKP_SUCCESS);  // the low 16 bits
    POINT by{3, 2};
    // With the limit at 2 the buffer still grows to 3 records. The fourth move succeeds too, but
    // the count stays at 3.
    const uint16_t expected[] = {1, 2, 3, 3};
    for (uint16_t n : expected) {
        ASSERT_EQ(MKP_object_move(a, host, id, &by), MKP_SUCCESS);
        EXPECT_EQ(undoCount(), n);
    }
}

TEST_F(Undo, AnEllipseCreatedByDraggingIsRecordedAndUndoDeletesIt) {
    const MKP_error_code id =
        create(QPoint(40, 40), {
                                   [&] { usertest::mouseMove(host, QPoint(90, 80)); },
                                   [&] { usertest::mouseRelease(host, QPoint(120, 100)); },
                               });
    // Stops the test here on an error code, because the id is cast to unsigned and selected
    // further down.
    ASSERT_GE(id, 0);
    EXPECT_EQ(objects(), 1);
    EXPECT_EQ(undoCount(), 1);
    // One record was made, so the tail is that record. If the list were empty, 99 would fail the
    // comparison instead of a null tail being dereferenced.
    EXPECT_EQ(
        a.block()->undo_buffer->records->header->tail != nullptr
            ? static_cast<MKP_undo_record*>(a.block()->undo_buffer->records->header->tail->data)
                  ->kind
            : 99u,
        MKP_UNDO_CREATED);
    // The object is selected before the undo, so that deleting it must also take its id out of the
    // selection.
    MKP_sel_add(a.block(), uint32_t(id));
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    EXPECT_EQ(objects(), 0);
    EXPECT_EQ(MKP_sel_count(a.block()), 0);
    // A cancelled drag stores and records nothing.
    EXPECT_EQ(create(QPoint(40, 40),
                     {[&] { usertest::mousePress(host, QPoint(60, 60), Qt::RightButton); }}),
              MKP_ERR_INTERRUPTED);
    EXPECT_EQ(objects(), 0);
    // The zero covers both halves of the test: the undo used up the creation's record, and the
    // cancelled drag added none.
    EXPECT_EQ(undoCount(), 0);
}

TEST_F(Undo, ACreationStartedWhileOneRunsIsRefusedAndStoresNothing) {
    MKP_error_code nested = 0;
    const MKP_error_code id =
        create(QPoint(40, 40), {
                                   [&] { usertest::mouseMove(host, QPoint(90, 80)); },
                                   [&] {
                                       POINT p{10, 10};
                                       // Called from inside a step, so the first drag is still
                                       // running. The refusal must return at once, without waiting
                                       // for the mouse, because the release that ends the outer
                                       // drag is only sent on the next line.
                                       nested = MKP_object_create(a, host, MKP_OBJECT_ELLIPSE, &p);
                                       usertest::mouseRelease(host, QPoint(90, 80));
                                   },
                               });
    EXPECT_GE(id, 0);
    EXPECT_EQ(nested, MKP_ERR_STATE_INVALID);
    EXPECT_EQ(objects(), 1);
    EXPECT_EQ(undoCount(), 1);
    POINT p{10, 10};
    // No steps are queued for these two calls, so the bad code and the null point must be refused
    // before any wait for the mouse.
    EXPECT_EQ(MKP_object_create(a, host, 16, &p), MKP_ERR_OBJECT_CODE_INVALID);
    EXPECT_EQ(MKP_object_create(a, host, MKP_OBJECT_ELLIPSE, nullptr), MKP_ERR_POINTER_INVALID);
}

// A user-defined record of 20 bytes.
int32_t noHit(MKP_annotation_handle, uint32_t, void*, POINT) {
    return 0;
}

TEST_F(Undo, ARecordWhoseIdNowNamesAnotherObjectIsDropped) {
    MKP_user_object_type type{};
    type.code = 5000;
    type.hit_test = noHit;
    ASSERT_EQ(MKP_annotation_user_object_add(a, &type), MKP_SUCCESS);
    const uint32_t id = mkptest::ellipse(a, 40, 40, 90, 80);
    const uint32_t kept = mkptest::ellipse(a, 140, 40, 190, 80);
    POINT by{5, 5};
    ASSERT_EQ(MKP_object_move(a, host, kept, &by), MKP_SUCCESS);
    // Taken after the move and before any undo. The second undo at the end must bring back a
    // different left edge.
    const RECT keptMoved = [&] {
        RECT r{};
        MKP_store_bounds_get(a.block(), kept, &r);
        return r;
    }();
    // Moved last, so its record is the newest and is the one the first undo takes.
    ASSERT_EQ(MKP_object_move(a, host, id, &by), MKP_SUCCESS);
    // The id goes to an object of another type and length.
    uint8_t block[20] = {};
    MKP_rec_header(block, sizeof block, 5000, 0);
    // Fills bytes 14 to 19, up to the end of the block. The check of live[19] would show if the
    // undo had written old ellipse data over the new object.
    std::memset(block + 14, 0xAB, 6);
    ASSERT_EQ(MKP_object_create_indirect_id(a, id, block), MKP_error_code(id));
    // The undo reports success although it changes nothing: the stale record is used up, and the
    // object now under the id keeps its length, code and bytes.
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    const uint8_t* live = MKP_store_record(a.block(), id);
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(MKP_rec_length(live), 20u);
    EXPECT_EQ(MKP_rec_code(live), 5000);
    EXPECT_EQ(live[19], 0xAB);
    // The next record still works.
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    RECT r{};
    MKP_store_bounds_get(a.block(), kept, &r);
    EXPECT_NE(r.left, keptMoved.left);
}

TEST_F(Undo, ADeletedCopyComesBackOnlyUnderAFreeIdWithTheUndeleteNotice) {
    std::vector<MKP_notify_record> notices;
    host.react([&](UINT m, WPARAM w, LPARAM l, LRESULT* result) {
        if (m != MKP_NOTIFY) return false;
        // Copied by value during the message, since the test reads the notice only after the undo
        // has returned.
        if (w == MKP_NOTIFY_UNDELETE) notices.push_back(*reinterpret_cast<MKP_notify_record*>(l));
        *result = 0;
        return true;
    });
    Annotation* ann = a.block();
    const uint32_t id = mkptest::ellipse(a, 40, 40, 90, 80);
    // Deleted as the deletion commands record it.
    ASSERT_EQ(MKP_undo_record_add(ann, MKP_UNDO_DELETED, id, 0), MKP_SUCCESS);
    // The record has to be added first, while the object still exists to be copied.
    ASSERT_EQ(MKP_store_delete(ann, id), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    EXPECT_TRUE(MKP_store_exists(ann, id));
    // The next lines read notices[0], so an empty list must stop the test.
    ASSERT_EQ(notices.size(), 1u);
    // Copied out of the packed record before comparing.
    const uint32_t noticeId = notices[0].id, noticeAnnotation = notices[0].annotation;
    const uint16_t noticeCode = notices[0].code;
    EXPECT_EQ(noticeId, id);
    EXPECT_EQ(noticeCode, MKP_OBJECT_ELLIPSE);
    EXPECT_EQ(noticeAnnotation, uint32_t(a.handle));

    // Deleted again, and the id taken by a new object meanwhile.
    ASSERT_EQ(MKP_undo_record_add(ann, MKP_UNDO_DELETED, id, 0), MKP_SUCCESS);
    ASSERT_EQ(MKP_store_delete(ann, id), MKP_SUCCESS);
    MKP_indirect_block b = mkptest::corners(MKP_OBJECT_ELLIPSE, 100, 100, 150, 150);
    ASSERT_EQ(MKP_object_create_indirect_id(a, id, &b), MKP_error_code(id));
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    // The undo succeeded, but only the new ellipse is there. The deleted copy was not put back
    // over it, and no second notice was sent.
    EXPECT_EQ(objects(), 1);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(Undo, AttributesOfTheSelection) {
    const uint32_t first = mkptest::ellipse(a, 40, 40, 90, 80);
    const uint32_t second = mkptest::ellipse(a, 140, 40, 190, 80);
    const uint32_t other = mkptest::ellipse(a, 40, 120, 90, 160);
    // Nothing is selected yet, which is an error of its own and not a silent success.
    EXPECT_EQ(MKP_object_foreground_set_selected(a, host, 0x0000FF), MKP_ERR_NO_MATCH);
    MKP_sel_add(a.block(), first);
    MKP_sel_add(a.block(), second);
    EXPECT_EQ(MKP_object_foreground_set_selected(a, host, 0x0000FF), MKP_SUCCESS);
    // From here to the null text, each call has a valid selection and one bad value, so the error
    // can only come from the value.
    EXPECT_EQ(MKP_object_line_style_set_selected(a, host, 5), MKP_ERR_LINE_STYLE_INVALID);
    EXPECT_EQ(MKP_object_mode_set_selected(a, host, 8), MKP_ERR_PAINT_MODE_INVALID);
    EXPECT_EQ(MKP_object_pattern_set_selected(a, host, 7), MKP_ERR_PATTERN_INVALID);
    EXPECT_EQ(MKP_object_arrow_set_selected(a, host, 10, 4), MKP_ERR_ARROW_TYPE_INVALID);
    EXPECT_EQ(MKP_object_font_set_selected(a, host, HFONT()), MKP_ERR_FONT_INVALID);
    EXPECT_EQ(MKP_object_text_set_selected(a, host, nullptr), MKP_ERR_POINTER_INVALID);
    // Types without the attribute are passed over.
    EXPECT_EQ(MKP_object_text_set_selected(a, host, "x"), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_line_thickness_set_selected(a, host, 4), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_pattern_set_selected(a, host, 2), MKP_SUCCESS);
    // The two selected ellipses must show the new colour and pattern. The third was never selected
    // and must keep colour 0 and pattern 6.
    for (auto [id, colour, pattern] :
         {std::tuple{first, 0x0000FFu, 2}, std::tuple{second, 0x0000FFu, 2},
          std::tuple{other, 0x000000u, 6}}) {
        // Starts at 1, which is neither of the expected colours, so a getter that wrote nothing
        // would be noticed.
        COLORREF c = 1;
        uint16_t p = 0;
        ASSERT_EQ(MKP_object_foreground_get(a, id, &c), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_pattern_get(a, id, &p), MKP_SUCCESS);
        EXPECT_EQ(c, colour) << id;
        EXPECT_EQ(p, pattern) << id;
    }
    EXPECT_EQ(undoCount(), 0);  // attribute changes leave no record
}

TEST_F(Undo, PaintingClipsToThePaintRectangleUnlessTheEngineRepaints) {
    const uint32_t id = mkptest::ellipse(a, 40, 40, 120, 100);
    mkptest::Host::pump();
    const mkptest::Pixels blank = mkptest::windowPixels(host);
    PAINTSTRUCT ps{};
    // The ellipse runs from x 40 to 120, so its left end lies inside this rectangle and its right
    // end outside. Both are probed at y 70, halfway between 40 and 100, where the outline reaches
    // its extremes.
    ps.rcPaint = {0, 0, 60, 200};  // the left end only
    ASSERT_EQ(MKP_annotation_paint(a, host, &ps), MKP_SUCCESS);
    mkptest::Pixels p = mkptest::windowPixels(host);
    EXPECT_EQ(p.at(40, 70), 0x000000u);   // left end drawn
    EXPECT_EQ(p.at(119, 70), 0xFFFFFFu);  // right end clipped away
    // With the flag off, the same narrow rectangle no longer limits the drawing, so the area from
    // x 100 must now differ from the blank picture.
    a.block()->clip_to_paint_rect = 0;
    ASSERT_EQ(MKP_annotation_paint(a, host, &ps), MKP_SUCCESS);
    a.block()->clip_to_paint_rect = 1;
    p = mkptest::windowPixels(host);
    EXPECT_NE(p.part(100, 40, 30, 60), blank.part(100, 40, 30, 60));
    // The frame of a selected object comes after the objects.
    MKP_sel_add(a.block(), id);
    ps.rcPaint = {0, 0, 300, 200};
    ASSERT_EQ(MKP_annotation_paint(a, host, &ps), MKP_SUCCESS);
    RECT frame{};
    uint16_t kind = 0;
    ASSERT_EQ(MKP_store_frame_get(a.block(), id, &kind, &frame), MKP_SUCCESS);
    // The frame is stored in logical units, but pixels are read in device units. The probe lies 6
    // pixels outside the corner, where only the selection's drawing can reach.
    const POINT corner = MKP_view_to_device(a.block(), {frame.left, frame.top});
    EXPECT_EQ(mkptest::windowPixels(host).at(corner.x - 6, corner.y - 6), 0x800000u);
    EXPECT_EQ(MKP_annotation_paint(a, HWND(), &ps), MKP_ERR_INVALID_WINDOW);
}

}  // namespace
