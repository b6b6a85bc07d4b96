// Rotating, mirroring, flipping and resizing one object, the selection and
// the whole annotation, their undo, and the interactive resize from a
// handle with real mouse events.
#include <gtest/gtest.h>
#include <win/user_qt.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "engine/geometry.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/transform.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"
#include "qt_input.h"

using namespace mkp;
using namespace win;

namespace {

// Bounds are read in logical units and mouse positions are given in device units. With the page of
// SetUp the two agree, so the numbers in most tests can be compared directly.
class Transform : public ::testing::Test {
  protected:
    // Device units equal logical ones unless a test says otherwise.
    void SetUp() override {
        SIZE page{32767, 32767};
        ASSERT_EQ(MKP_annotation_physical_size(a, &page), MKP_SUCCESS);
    }
    void TearDown() override { mkptest::releaseButtons(host); }
    RECT bounds(uint32_t id) {
        RECT r{};
        EXPECT_EQ(MKP_store_bounds_get(a.block(), id, &r), MKP_SUCCESS);
        return r;
    }
    // Converts the two corners separately, so each edge is rounded for itself and the result can
    // be a pixel wider or narrower than the converted size.
    RECT device(const RECT& r) {
        const POINT p = MKP_view_to_device(a.block(), {r.left, r.top});
        const POINT q = MKP_view_to_device(a.block(), {r.right, r.bottom});
        return {p.x, p.y, q.x, q.y};
    }
    // Halves are cut to whole units, so two centres that should agree may differ by 1.
    static POINT centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Counts records, not user actions: an operation on several objects adds at least one for
    // each, and a single undo takes them back together.
    uint16_t undoCount() {
        uint16_t n = 0;
        MKP_annotation_undo_count_get(a, &n);
        return n;
    }
    MKP_error_code drag(QPoint press, std::vector<std::function<void()>> steps,
                        const std::function<MKP_error_code(POINT*)>& run) {
        return mkptest::drag(host, press, std::move(steps), run);
    }

    mkptest::Owned a;
    mkptest::Host host{600, 450};
};

// The edges are compared one by one, so a shift cannot be hidden by a matching size, and the text
// names the step that failed.
void expectNear(const RECT& x, const RECT& y, int tolerance, const char* what) {
    EXPECT_LE(std::abs(x.left - y.left), tolerance) << what;
    EXPECT_LE(std::abs(x.top - y.top), tolerance) << what;
    EXPECT_LE(std::abs(x.right - y.right), tolerance) << what;
    EXPECT_LE(std::abs(x.bottom - y.bottom), tolerance) << what;
}

void expectSame(const RECT& x, const RECT& y, const char* what) {
    expectNear(x, y, 0, what);
}

// An ellipse of 200 x 100 becomes one of 100 x 200 about the same centre, so its width is compared
// with the earlier height. The turn may be off by rounding; the undo has to give the exact bounds
// back.
TEST_F(Transform, RotatingOneObjectTurnsItAboutTheCentreOfItsBounds) {
    const uint32_t id = mkptest::ellipse(a, 100, 100, 300, 200);
    const RECT before = bounds(id);
    ASSERT_EQ(MKP_object_rotate(a, host, id, 90.0), MKP_SUCCESS);
    const RECT after = bounds(id);
    EXPECT_LE(std::abs(centre(after).x - centre(before).x), 1);
    EXPECT_LE(std::abs(centre(after).y - centre(before).y), 1);
    EXPECT_LE(std::abs((after.right - after.left) - (before.bottom - before.top)), 2);
    EXPECT_LE(std::abs((after.bottom - after.top) - (before.right - before.left)), 2);
    EXPECT_EQ(undoCount(), 1);
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    expectSame(bounds(id), before, "undone");
}

TEST_F(Transform, RotatingTheSelectionTurnsEveryObjectAboutTheSelectionsCentre) {
    const uint32_t first = mkptest::ellipse(a, 100, 100, 200, 150);
    const uint32_t second = mkptest::ellipse(a, 400, 300, 500, 400);
    // This one stays out of the selection and must not move when the other two turn.
    const uint32_t other = mkptest::ellipse(a, 20, 380, 60, 420);
    MKP_sel_add(a.block(), first);
    MKP_sel_add(a.block(), second);
    const RECT b1 = bounds(first), b2 = bounds(second), b3 = bounds(other);
    RECT sel{};
    MKP_sel_bounds(a.block(), host, &sel);
    // The pivot is taken from the selection's bounds before the rotation, as they change with it.
    // For bounds from (100, 100) to (500, 400) it is (300, 250).
    const POINT pivot{sel.left + ((sel.right - sel.left) >> 1),
                      sel.top + ((sel.bottom - sel.top) >> 1)};
    ASSERT_EQ(MKP_object_rotate_selected(a, host, 90.0), MKP_SUCCESS);
    const double r = 90.0 * kRadiansPerDegree;
    for (auto [id, before] : {std::pair{first, b1}, std::pair{second, b2}}) {
        POINT expected = centre(before);
        // Each object's centre is turned about the common pivot, not about its own. An object
        // turned in place would keep its size right and fail here.
        MKP_geom_rotate_point(&expected, std::cos(r), std::sin(r), pivot, {0, 0});
        const POINT got = centre(bounds(id));
        EXPECT_LE(std::abs(got.x - expected.x), 2) << id;
        EXPECT_LE(std::abs(got.y - expected.y), 2) << id;
    }
    expectSame(bounds(other), b3, "not selected");
    EXPECT_EQ(undoCount(), 2);
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    expectSame(bounds(first), b1, "first");
    expectSame(bounds(second), b2, "second");
    // The two records, one for each object, are gone after one undo: the rotation of a selection
    // counts as a single action.
    EXPECT_EQ(undoCount(), 0);
}

TEST_F(Transform, RotatingTheAnnotationThereAndBackKeepsItsObjectsAndAnUnsetVirtualSize) {
    SIZE page{1700, 2200};
    ASSERT_EQ(MKP_annotation_physical_size(a, &page), MKP_SUCCESS);
    const uint32_t ids[3] = {mkptest::ellipse(a, 100, 100, 300, 200),
                             mkptest::ellipse(a, 700, 900, 760, 1300),
                             mkptest::ellipse(a, 1200, 50, 1600, 120)};
    RECT before[3];
    for (int i = 0; i < 3; ++i) before[i] = bounds(ids[i]);
    ASSERT_EQ(MKP_annotation_rotate(a, host, 90.0), MKP_SUCCESS);
    // A negative virtual width marks the size as unset. The rotation must not put a real size in
    // its place, or the view would stop following the physical size.
    EXPECT_LT(a.block()->view_mapping->virtual_width, 0);
    EXPECT_EQ(undoCount(), 6);  // rotated, then moved, for each
    ASSERT_EQ(MKP_annotation_rotate(a, host, -90.0), MKP_SUCCESS);
    // Within the rounding of the view mapping (its bias of one device pixel
    // lands on the page centre each way): two device pixels.
    for (int i = 0; i < 3; ++i) {
        // Compared in device pixels because one of them is about 19 logical units here (32767 /
        // 1700), too coarse for a useful logical tolerance.
        expectNear(device(bounds(ids[i])), device(before[i]), 2, "there and back");
    }

    // The unset virtual size still follows the physical size alone.
    const POINT was = MKP_view_to_device(a.block(), {bounds(ids[1]).left, 0});
    SIZE half{850, 1100};
    ASSERT_EQ(MKP_annotation_physical_size(a, &half), MKP_SUCCESS);
    const POINT now = MKP_view_to_device(a.block(), {bounds(ids[1]).left, 0});
    // Halving the page width from 1700 to 850 has to halve the device position as well: an edge at
    // 700 moves to 350, give or take a pixel of rounding.
    EXPECT_LE(std::abs(now.x - was.x / 2), 1);

    // A set virtual size comes back as it was.
    SIZE shown{425, 550};
    ASSERT_EQ(MKP_annotation_virtual_size(a, &shown), MKP_SUCCESS);
    ASSERT_EQ(MKP_annotation_rotate(a, host, 90.0), MKP_SUCCESS);
    EXPECT_EQ(a.block()->view_mapping->virtual_width, 425);
    EXPECT_EQ(a.block()->view_mapping->virtual_height, 550);
}

TEST_F(Transform, MirroringOrFlippingTheAnnotationTwiceRestoresEveryObject) {
    const uint32_t ids[2] = {mkptest::ellipse(a, 100, 100, 300, 200),
                             mkptest::ellipse(a, 20000, 30000, 20100, 30500)};
    const RECT before[2] = {bounds(ids[0]), bounds(ids[1])};
    ASSERT_EQ(MKP_annotation_mirror(a, host), MKP_SUCCESS);
    const RECT once = bounds(ids[0]);
    // The page is mirrored about 16383, so the old right edge becomes the new left one: 300 goes
    // to 32766 - 300 = 32466. These are whole numbers, and a second mirroring restores the bounds
    // exactly.
    EXPECT_EQ(once.left, 2 * 16383 - before[0].right);
    EXPECT_EQ(once.top, before[0].top);
    ASSERT_EQ(MKP_annotation_mirror(a, host), MKP_SUCCESS);
    for (int i = 0; i < 2; ++i) expectSame(bounds(ids[i]), before[i], "mirrored twice");
    ASSERT_EQ(MKP_annotation_flip(a, host), MKP_SUCCESS);
    EXPECT_EQ(bounds(ids[0]).top, 2 * 16383 - before[0].bottom);
    ASSERT_EQ(MKP_annotation_flip(a, host), MKP_SUCCESS);
    for (int i = 0; i < 2; ++i) expectSame(bounds(ids[i]), before[i], "flipped twice");
    // Two mirrorings and two flips of two objects each make eight records.
    EXPECT_EQ(undoCount(), 8);
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);  // the second flip
    // Undo takes back the second flip for both objects and stops there, so the object is found
    // flipped once.
    EXPECT_EQ(bounds(ids[0]).top, 2 * 16383 - before[0].bottom);
}

TEST_F(Transform, MirroringAndFlippingTheSelectionAboutTheMiddleOfItsBounds) {
    const uint32_t left = mkptest::ellipse(a, 100, 100, 200, 150);
    const uint32_t right = mkptest::ellipse(a, 400, 300, 500, 400);
    MKP_sel_add(a.block(), left);
    MKP_sel_add(a.block(), right);
    const RECT l = bounds(left), r = bounds(right);
    ASSERT_EQ(MKP_object_mirror_selected(a, host), MKP_SUCCESS);
    // The two change places left to right.
    expectNear(bounds(left), RECT{r.right - (l.right - l.left), l.top, r.right, l.bottom}, 2,
               "mirrored");
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    expectSame(bounds(left), l, "undone");
    expectSame(bounds(right), r, "undone");
    ASSERT_EQ(MKP_object_flip_selected(a, host), MKP_SUCCESS);
    // Flipped about the middle of the selection, the lower object's bottom edge takes the place of
    // the upper one's top: with a middle of 250, 400 becomes 100.
    EXPECT_LE(std::abs(bounds(right).top - l.top), 2);
    // One object about its own middle: an unrotated ellipse keeps its place.
    ASSERT_EQ(MKP_object_mirror(a, host, left), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_flip(a, host, left), MKP_SUCCESS);
    EXPECT_EQ(MKP_object_mirror(a, host, 0xFFFFFF0), MKP_ERR_OBJECT_ID_INVALID);
}

TEST_F(Transform, ResizingKeepsTheTopLeftCorner) {
    const uint32_t id = mkptest::ellipse(a, 100, 100, 200, 180);
    const RECT before = bounds(id);
    SIZE size{40, 30};
    ASSERT_EQ(MKP_object_resize(a, host, id, &size), MKP_SUCCESS);
    // The size is given in device units and the bounds are logical, so it is converted before it
    // is added to the corner that stays.
    const POINT logical = MKP_view_to_logical(a.block(), {40, 30});
    expectSame(bounds(id),
               RECT{before.left, before.top, before.left + logical.x, before.top + logical.y},
               "resized");
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    expectSame(bounds(id), before, "undone");
}

TEST_F(Transform, DraggingTheBottomRightHandlePastItsAnchorStopsAtTheMinimumExtent) {
    // The thickness has to be set before the ellipse is created, since it goes into new objects
    // and decides the smallest extent below.
    ASSERT_EQ(MKP_object_line_thickness_set_next(a, 10), MKP_SUCCESS);
    const uint32_t id = mkptest::ellipse(a, 100, 100, 200, 180);
    MKP_sel_add(a.block(), id);
    const RECT before = bounds(id);
    // The press is just outside the ellipse's corner (200, 180), on the handle. The drag passes
    // through a valid size at (150, 150) and then beyond the anchor at (100, 100), where the
    // ellipse must neither turn over nor shrink to nothing.
    const MKP_error_code r = drag(QPoint(203, 183),
                                  {[&] { usertest::mouseMove(host, QPoint(150, 150)); },
                                   [&] { usertest::mouseMove(host, QPoint(50, 40)); },
                                   [&] { usertest::mouseRelease(host, QPoint(50, 40)); }},
                                  [&](POINT* p) { return MKP_object_resize_point(a, host, p); });
    ASSERT_EQ(r, MKP_SUCCESS);
    // The anchor (the top-left corner) stays, within the mapping's round
    // trip; the extent is the minimum, 10 units of thickness.
    const RECT d = device(bounds(id));
    EXPECT_LE(std::abs(bounds(id).left - before.left), 1);
    EXPECT_LE(std::abs(bounds(id).top - before.top), 1);
    EXPECT_EQ(d.right - d.left, 10);
    EXPECT_EQ(d.bottom - d.top, 10);
    ASSERT_EQ(MKP_annotation_undo(a, host), MKP_SUCCESS);
    expectSame(bounds(id), before, "undone");
}

TEST_F(Transform, DraggingTheLeftHandleMovesTheLeftEdgeOnlyAndARightPressCancels) {
    const uint32_t id = mkptest::ellipse(a, 100, 100, 200, 180);
    MKP_sel_add(a.block(), id);
    const RECT before = bounds(id);
    // Handle 4: (L, my) with L = 94, my = 94 + (186 - 94 - 6) / 2.
    const QPoint left(96, 94 + (186 - 94 - 6) / 2 + 3);
    ASSERT_EQ(drag(left,
                   {[&] { usertest::mouseMove(host, QPoint(60, 300)); },
                    [&] { usertest::mouseRelease(host, QPoint(60, 300)); }},
                   [&](POINT* p) { return MKP_object_resize_point(a, host, p); }),
              MKP_SUCCESS);
    const RECT resized = bounds(id);
    EXPECT_EQ(resized.left, MKP_view_to_logical(a.block(), {60, 0}).x);
    // The old left edge is put into the rectangle on purpose, so that the comparison covers the
    // other three edges.
    expectNear(RECT{before.left, resized.top, resized.right, resized.bottom}, before, 2,
               "the other edges");
    // The window is captured after the first resize and compared once the second drag is
    // cancelled: what was drawn during that drag has to be gone again.
    const mkptest::Pixels surface = mkptest::windowPixels(host);
    // The bottom-right handle is still at its old place, because the drag before moved the left
    // edge alone.
    EXPECT_EQ(drag(QPoint(203, 183),
                   {[&] { usertest::mouseMove(host, QPoint(300, 300)); },
                    [&] { usertest::mousePress(host, QPoint(300, 300), Qt::RightButton); }},
                   [&](POINT* p) { return MKP_object_resize_point(a, host, p); }),
              MKP_ERR_NO_MATCH);
    expectSame(bounds(id), resized, "cancelled");
    EXPECT_EQ(mkptest::windowPixels(host), surface);
    POINT nowhere{500, 20};
    EXPECT_EQ(MKP_object_resize_point(a, host, &nowhere), MKP_ERR_NO_MATCH);
}

}  // namespace
