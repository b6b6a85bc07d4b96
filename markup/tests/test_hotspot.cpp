// The Hot Spot: its red frame and pattern in edit mode, nothing in run
// mode, creation by dragging with real mouse events, mirroring and flipping.
#include <gtest/gtest.h>

#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

// Red is the lowest byte of a COLORREF, so 0x0000FF is pure red.
constexpr COLORREF kRed = 0x0000FF, kWhite = 0xFFFFFF;

class HotSpotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
    }
    void TearDown() override { mkptest::releaseButtons(host); }
    uint32_t make(int x1, int y1, int x2, int y2) {
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_HOT_SPOT, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    mkptest::Pixels paint(uint32_t id) {
        mkptest::MemoryCanvas canvas(200, 100);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    // The offset counts bytes from the start of the record. The tests use 14 and 18 for the
    // corner, 22 and 26 for width and height.
    int32_t field(uint32_t id, size_t at) { return MKP_rec_get<int32_t>(record(id), at); }
    // Moves by way of the midpoint, then to the end, then releases there. From (200, 150) to (60,
    // 40) the first move goes to (130, 95).
    MKP_error_code dragTo(QPoint press, QPoint to) {
        return mkptest::drag(
            host, press,
            {
                [&] { usertest::mouseMove(host, (press + to) / 2); },
                [&] { usertest::mouseMove(host, to); },
                [&] { usertest::mouseRelease(host, to); },
            },
            [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_HOT_SPOT, p); });
    }

    mkptest::Owned a;
    // Declared after the annotation, so the window is destroyed before it.
    mkptest::Host host{300, 200};
};

TEST_F(HotSpotTest, EditModeShowsTheRedFrameAndPatternRunModeNothing) {
    const uint32_t id = make(40, 20, 120, 80);
    const mkptest::Pixels edit = paint(id);
    EXPECT_EQ(edit.at(40, 50), kRed);    // left edge of the frame
    EXPECT_EQ(edit.at(80, 20), kRed);    // top edge
    EXPECT_EQ(edit.at(20, 50), kWhite);  // outside
    int red = 0, white = 0;
    // Counts only the inside, two pixels away from each edge, so that the frame does not add to
    // the red: 76 x 56 = 4256 pixels. Whatever is not red counts as white.
    for (int y = 22; y < 78; ++y)
        for (int x = 42; x < 118; ++x) (edit.at(x, y) == kRed ? red : white) += 1;
    EXPECT_GT(red, 0);      // the pattern tints the paper
    EXPECT_GT(white, red);  // and leaves most of it

    ASSERT_EQ(MKP_annotation_simulated_run_mode_set(a, host, 1), MKP_SUCCESS);
    // In run mode the picture must equal a canvas on which nothing was painted, the frame
    // included.
    EXPECT_EQ(paint(id), mkptest::snapshot(mkptest::MemoryCanvas(200, 100)));
    ASSERT_EQ(MKP_annotation_simulated_run_mode_set(a, host, 0), MKP_SUCCESS);
    // Back in edit mode the picture is the same as before, so switching modes leaves the object
    // unchanged.
    EXPECT_EQ(paint(id), edit);
}

TEST_F(HotSpotTest, ADragUpAndLeftIsStoredWithPositiveSizeFromTheReleasePoint) {
    const MKP_error_code id = dragTo(QPoint(200, 150), QPoint(60, 40));
    ASSERT_GE(id, 0);
    // The stored corner is the release point, the upper left of the box, although the drag began
    // at the lower right. Width and height therefore come out positive.
    const POINT corner =
        MKP_view_to_device(a.block(), {field(uint32_t(id), 14), field(uint32_t(id), 18)});
    EXPECT_EQ(corner.x, 60);
    EXPECT_EQ(corner.y, 40);
    EXPECT_GT(field(uint32_t(id), 22), 0);
    EXPECT_GT(field(uint32_t(id), 26), 0);
    MKP_indirect_block back{};
    // The size is filled in before the call, as the block describes its own length.
    back.size = sizeof back;
    ASSERT_EQ(MKP_object_desc_get(a, uint32_t(id), &back), MKP_SUCCESS);
    // EXPECT_EQ takes its arguments by reference, and a packed field may be misaligned for one, so
    // the values are copied first.
    const int32_t x2 = back.x2, y2 = back.y2;  // the block is packed
    EXPECT_EQ(x2, 200);
    EXPECT_EQ(y2, 150);
    const mkptest::Pixels p = mkptest::windowPixels(host);
    EXPECT_EQ(p.at(60, 100), kRed);
}

TEST_F(HotSpotTest, ADragOfNoWidthOrNoHeightCancels) {
    // The first drag keeps x at 100 and the second keeps y at 150, so each box would be empty in
    // one direction. Neither may leave an object behind.
    EXPECT_EQ(dragTo(QPoint(100, 150), QPoint(100, 40)), MKP_ERR_INTERRUPTED);
    EXPECT_EQ(dragTo(QPoint(100, 150), QPoint(30, 150)), MKP_ERR_INTERRUPTED);
    EXPECT_EQ(MKP_store_hit_test(a.block(), MKP_view_to_logical(a.block(), {100, 100})),
              MKP_ERR_NO_MATCH);
}

TEST_F(HotSpotTest, MirrorAndFlipShiftAnOddSizeByOne) {
    const uint32_t id = make(10, 10, 20, 20);
    uint8_t* rec = record(id);
    // Overwrites position and size directly, so that the logical numbers are exact and no
    // conversion from device units rounds them.
    MKP_rec_put<int32_t>(rec, 14, 100);
    MKP_rec_put<int32_t>(rec, 18, 50);
    MKP_rec_put<int32_t>(rec, 22, 11);
    MKP_rec_put<int32_t>(rec, 26, 10);
    kHotSpotType.ops.mirror(a.block(), rec, 200);
    // Half the width is rounded down, 11 / 2 = 5, so the result is one more than the exact 2 x 200
    // - 100 - 11 = 289.
    EXPECT_EQ(field(id, 14), 2 * (200 - 5) - 100);  // 290; an exact reflection gives 289
    kHotSpotType.ops.flip(a.block(), rec, 100);
    // The height of 10 is even, so nothing is lost: 2 x 95 - 50 = 140, the same as 2 x 100 - 50 -
    // 10.
    EXPECT_EQ(field(id, 18), 2 * (100 - 5) - 50);
    EXPECT_EQ(field(id, 22), 11);
    EXPECT_EQ(field(id, 26), 10);
}

}  // namespace
