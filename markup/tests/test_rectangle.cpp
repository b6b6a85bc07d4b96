// The Rectangle: creation by dragging with real mouse events, its outline
// and fill by pixels, rotated boxes drawn by Rectangle at right angles and
// as polygons otherwise, and the resize of a rotated box.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF, kGreen = 0x00C000;

class RectangleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
    }
    uint32_t make(int x1, int y1, int x2, int y2) {
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_RECTANGLE, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    mkptest::Pixels paint(uint32_t id) {
        mkptest::MemoryCanvas canvas(200, 200);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    void setAngle(uint32_t id, uint16_t hundredths) {
        MKP_rec_put<uint16_t>(record(id), box::kAngle, hundredths);
    }

    mkptest::Owned a;
};

TEST_F(RectangleTest, OutlineAndOpaqueFill) {
    mkptest::Pixels p = paint(make(20, 30, 120, 90));
    EXPECT_EQ(p.at(20, 60), kBlack);
    EXPECT_EQ(p.at(70, 30), kBlack);
    EXPECT_EQ(p.at(20, 30), kBlack);  // a corner is drawn too
    EXPECT_EQ(p.at(70, 60), kWhite);
    MKP_object_mode_set_next(a, MKP_PAINT_OPAQUE);
    MKP_object_background_set_next(a, kGreen);
    p = paint(make(20, 30, 120, 90));
    EXPECT_EQ(p.at(70, 60), kGreen);
    EXPECT_EQ(p.at(20, 60), kBlack);
}

TEST_F(RectangleTest, RightAnglesAreRectanglesOthersPolygons) {
    // A square box: a quarter turn draws the same axis-aligned outline
    // (one pixel in from the left and bottom), an eighth a diamond.
    const uint32_t id = make(50, 50, 150, 150);
    setAngle(id, 9000);
    mkptest::Pixels p = paint(id);
    EXPECT_EQ(p.at(51, 60), kBlack);
    EXPECT_EQ(p.at(100, 50), kBlack);
    EXPECT_EQ(p.at(100, 100), kWhite);
    setAngle(id, 4500);
    p = paint(id);
    EXPECT_EQ(p.at(52, 52), kWhite);    // the box's corner is outside the diamond
    EXPECT_EQ(p.at(100, 100), kWhite);  // transparent inside
    int leftmost = 200;
    for (int x = 0; x < 200; ++x) {
        if (p.at(x, 100) == kBlack) {
            leftmost = x;
            break;
        }
    }
    EXPECT_NEAR(leftmost, 100 - 71, 2);  // the diamond's left tip at the middle row
}

TEST_F(RectangleTest, ResizingARotatedBoxFromItsRightHandleGrowsItBothWays) {
    const uint32_t id = make(50, 50, 150, 100);
    const double r = 30 * 3.141592653589793 / 180;
    ASSERT_EQ(MKP_store_rotate(a.block(), id, 30, std::cos(r), std::sin(r), {1000, 1000}, {0, 0}),
              MKP_SUCCESS);
    const BoxCorners before = MKP_box_corners(record(id));
    RECT b;
    kRectangleType.ops.bounds_get(a.block(), record(id), &b);
    RECT to = b;
    to.right += 10;
    kRectangleType.ops.resize(a.block(), record(id), &to);
    const BoxCorners after = MKP_box_corners(record(id));
    EXPECT_EQ(after.x2 - after.x1, before.x2 - before.x1 + 10);
    EXPECT_EQ(after.y2 - after.y1, before.y2 - before.y1 + 10);
    EXPECT_EQ(after.x1 + after.x2, before.x1 + before.x2);
    EXPECT_EQ(after.y1 + after.y2, before.y1 + before.y2);
    EXPECT_EQ(MKP_rec_get<uint16_t>(record(id), box::kAngle), 3000);
}

TEST_F(RectangleTest, AQuarterTurnResizeMovesTheMatchingEdge) {
    const uint32_t id = make(50, 50, 150, 100);
    setAngle(id, 9000);
    RECT b;
    kRectangleType.ops.bounds_get(a.block(), record(id), &b);
    RECT to = b;
    to.bottom += 40;  // on screen taller: the unrotated box gets wider
    kRectangleType.ops.resize(a.block(), record(id), &to);
    RECT now;
    kRectangleType.ops.bounds_get(a.block(), record(id), &now);
    // Within the rounding of the two rotations (logical units).
    EXPECT_NEAR(now.bottom - now.top, b.bottom - b.top + 40, 8);
    EXPECT_NEAR(now.right - now.left, b.right - b.left, 8);
}

class RectangleDrag : public RectangleTest {
  protected:
    void TearDown() override { mkptest::releaseButtons(host); }
    mkptest::Host host{300, 200};
};

TEST_F(RectangleDrag, DraggedUpAndLeftStoresTheSmallerXFirst) {
    const MKP_error_code id = mkptest::drag(
        host, QPoint(200, 150),
        {
            [&] { usertest::mouseMove(host, QPoint(120, 100)); },
            [&] { usertest::mouseMove(host, QPoint(60, 40)); },
            [&] { usertest::mouseRelease(host, QPoint(60, 40)); },
        },
        [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_RECTANGLE, p); });
    ASSERT_GE(id, 0);
    const BoxCorners c = MKP_box_corners(record(uint32_t(id)));
    const POINT first = MKP_view_to_device(a.block(), {c.x1, c.y1});
    const POINT second = MKP_view_to_device(a.block(), {c.x2, c.y2});
    EXPECT_EQ(first.x, 60);
    EXPECT_EQ(first.y, 40);
    EXPECT_EQ(second.x, 200);
    EXPECT_EQ(second.y, 150);
    const mkptest::Pixels p = mkptest::windowPixels(host);
    EXPECT_EQ(p.at(60, 100), kBlack);
    EXPECT_EQ(p.at(130, 149), kBlack);  // the bottom edge, inside the box
    EXPECT_EQ(p.at(120, 100), kWhite);  // the band left nothing behind
}

}  // namespace
