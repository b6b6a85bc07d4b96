// The Line and the Arrow: creation by dragging with real mouse events, the
// arrow heads by pixels, the segment hit test, mirroring, bounds and the
// minimum extent that keeps the tail beyond the head, also when the tail
// handle is dragged.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/record.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF;

class LineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Device units equal physical ones: one to one.
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 1700, 2200), MKP_SUCCESS);
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 1700, 2200), MKP_SUCCESS);
    }
    uint32_t make(uint16_t code, int x1, int y1, int x2, int y2) {
        MKP_indirect_block b = mkptest::corners(code, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    uint32_t arrow(uint16_t type, uint16_t size, int x1, int y1, int x2, int y2) {
        EXPECT_EQ(MKP_annotation_arrow_set(a, size, type), MKP_SUCCESS);
        return make(MKP_OBJECT_ARROW, x1, y1, x2, y2);
    }
    mkptest::Pixels paint(uint32_t id) {
        mkptest::MemoryCanvas canvas(400, 200);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    POINT device(uint32_t id, size_t xAt) {
        return MKP_view_to_device(a.block(), {MKP_rec_get<int32_t>(record(id), xAt),
                                              MKP_rec_get<int32_t>(record(id), xAt + 4)});
    }
    POINT logical(int x, int y) { return MKP_view_to_logical(a.block(), {x, y}); }
    int blackIn(const mkptest::Pixels& p, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += p.at(x, y) == kBlack;
        return n;
    }

    mkptest::Owned a;
};

TEST_F(LineTest, TheWingPointsFollowTheHeadGeometry) {
    const ArrowHead h = MKP_arrow_head(a.block(), {100, 100}, {300, 100}, 20);
    EXPECT_EQ(h.wingPlus.x, 119);
    EXPECT_EQ(h.wingPlus.y, 105);
    EXPECT_EQ(h.wingMinus.x, 119);
    EXPECT_EQ(h.wingMinus.y, 96);  // -5.18 + 0.5 truncated towards zero
    EXPECT_EQ(h.base.x, 120);
    EXPECT_EQ(h.notch.x, 110);
    const ArrowHead same = MKP_arrow_head(a.block(), {50, 60}, {50, 60}, 20);
    EXPECT_EQ(same.wingPlus.x, 50);
    EXPECT_EQ(same.wingMinus.y, 60);
}

TEST_F(LineTest, HeadsByPixels) {
    struct Case {
        uint16_t type;
        bool shaft, wings, filled, notchFilled;
    };
    const Case cases[] = {
        {0, true, true, false, false},  // Pointer: two wing lines
        {1, true, true, true, true},    // Solid: a filled triangle
        {2, true, true, false, false},  // Open: a hollow triangle
        {3, true, true, false, true},   // PointerSolid: notch at half the length
        {4, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The record's setter takes any type; the exported ones stop at 3.
        const uint32_t id = arrow(0, 20, 100, 100, 300, 100);
        kArrowType.ops.attribute_set(a.block(), record(id), MKP_ATTRIBUTE_ARROW_HEAD_TYPE, c.type);
        const mkptest::Pixels p = paint(id);
        EXPECT_EQ(p.at(200, 100) == kBlack, c.shaft);
        EXPECT_EQ(p.at(119, 105) == kBlack || p.at(118, 105) == kBlack, c.wings);
        EXPECT_EQ(p.at(119, 96) == kBlack || p.at(118, 96) == kBlack, c.wings);
        // Inside the triangle near its base, off the shaft.
        EXPECT_EQ(p.at(117, 103) == kBlack, c.filled);
        // Between the head and the notch, off the shaft.
        EXPECT_EQ(p.at(108, 101) == kBlack, c.notchFilled);
        if (c.type == 2) {
            EXPECT_EQ(p.at(119, 100), kBlack);
        }  // the closing edge of the triangle
        if (c.type == 0) {
            EXPECT_EQ(p.at(119, 102), kWhite);
        }  // no base edge
        if (c.type == 4) {
            EXPECT_EQ(blackIn(p, 0, 0, 399, 199), 0);
        }
        MKP_store_delete(a.block(), id);
    }
}

TEST_F(LineTest, AHeadOfFortyPhysicalUnitsIsTwentyPixelsAtHalfZoom) {
    ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 850, 1100), MKP_SUCCESS);
    const ArrowHead h = MKP_arrow_head(a.block(), {100, 100}, {300, 100}, 40);
    EXPECT_EQ(h.base.x, 120);
    const uint32_t id = arrow(1, 40, 100, 100, 300, 100);
    const mkptest::Pixels p = paint(id);
    EXPECT_EQ(p.at(117, 103), kBlack);
    EXPECT_EQ(p.at(125, 104), kWhite);  // beyond the head
}

TEST_F(LineTest, ALineHitCountsWithinTenPixelsInsideTheWidenedBox) {
    struct Case {
        uint16_t thickness;  // device pixels (20: the box widened by 10.3)
        POINT at;            // device
        bool hit;
    };
    // A square page keeps the diagonal a diagonal in logical units. The
    // line through the extended ends is still the diagonal; 13 pixels down
    // from it is 9.2 away, 16 down 11.3.
    ASSERT_EQ(MKP_view_physical_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
    ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
    const Case cases[] = {
        {1, {150, 150}, true}, {1, {150, 163}, true}, {1, {150, 166}, false}, {1, {96, 96}, false},
        {1, {100, 110}, true}, {20, {95, 95}, true},  {20, {205, 205}, true}, {20, {85, 85}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thickness << ": " << c.at.x << "," << c.at.y);
        ASSERT_EQ(MKP_object_line_thickness_set_next(a, c.thickness), MKP_SUCCESS);
        const uint32_t id = make(MKP_OBJECT_LINE, 100, 100, 200, 200);
        EXPECT_EQ(MKP_store_hit_test(a.block(), logical(c.at.x, c.at.y)) == int32_t(id), c.hit);
        MKP_store_delete(a.block(), id);
    }
}

TEST_F(LineTest, MirroringSwapsTheLineButKeepsTheArrowsHead) {
    const uint32_t line = make(MKP_OBJECT_LINE, 100, 100, 200, 150);
    const uint32_t arr = arrow(0, 20, 100, 100, 200, 150);
    const int32_t axis = logical(300, 0).x;
    for (uint32_t id : {line, arr}) mkp::kLineType.ops.mirror(a.block(), record(id), axis);
    // The Line goes down to the left now: first point the smaller x.
    EXPECT_LT(MKP_rec_get<int32_t>(record(line), line::kX1),
              MKP_rec_get<int32_t>(record(line), line::kX2));
    EXPECT_GT(MKP_rec_get<int32_t>(record(line), line::kY1),
              MKP_rec_get<int32_t>(record(line), line::kY2));
    // The Arrow keeps its head first, now at the greater x.
    EXPECT_GT(MKP_rec_get<int32_t>(record(arr), line::kX1),
              MKP_rec_get<int32_t>(record(arr), line::kX2));
    EXPECT_LT(MKP_rec_get<int32_t>(record(arr), line::kY1),
              MKP_rec_get<int32_t>(record(arr), line::kY2));
}

TEST_F(LineTest, ArrowBoundsHoldTheWingsAndTheExtentTheHead) {
    const uint32_t id = arrow(1, 40, 100, 100, 100, 300);  // pointing up, vertical
    RECT b;
    kArrowType.ops.bounds_get(a.block(), record(id), &b);
    const POINT wing = logical(100 + 10, 100);
    EXPECT_GE(b.right, wing.x);
    SIZE extent;
    kArrowType.ops.pen_extent_get(a.block(), record(id), &extent);
    // Steep: the height is at least the head's length.
    EXPECT_GE(extent.cy, logical(0, 40).y - logical(0, 0).y - 1);
    EXPECT_GT(extent.cx, 0);
}

class LineDrag : public LineTest {
  protected:
    MKP_error_code drag(uint16_t code, QPoint press, QPoint release) {
        host.paintAnnotation(a);
        return mkptest::drag(host, press,
                             {
                                 [&] { usertest::mouseMove(host, (press + release) / 2); },
                                 [&] { usertest::mouseMove(host, release); },
                                 [&] { usertest::mouseRelease(host, release); },
                             },
                             [&](POINT* p) { return MKP_object_create(a, host, code, p); });
    }
    void TearDown() override { mkptest::releaseButtons(host); }
    mkptest::Host host{400, 300};
};

TEST_F(LineDrag, ALineDraggedRightToLeftIsStoredSwapped) {
    const MKP_error_code id = drag(MKP_OBJECT_LINE, QPoint(300, 100), QPoint(100, 200));
    ASSERT_GE(id, 0);
    const POINT first = device(uint32_t(id), line::kX1), second = device(uint32_t(id), line::kX2);
    EXPECT_EQ(first.x, 100);
    EXPECT_EQ(first.y, 200);
    EXPECT_EQ(second.x, 300);
    EXPECT_EQ(second.y, 100);
    const mkptest::Pixels p = mkptest::windowPixels(host);
    EXPECT_EQ(p.at(200, 150), kBlack);
    EXPECT_EQ(p.at(200, 140), kWhite);  // the rubber band left nothing
}

TEST_F(LineDrag, AnArrowKeepsItsHeadWhereTheDragBegan) {
    ASSERT_EQ(MKP_annotation_arrow_set(a, 20, 1), MKP_SUCCESS);
    const MKP_error_code id = drag(MKP_OBJECT_ARROW, QPoint(300, 100), QPoint(100, 100));
    ASSERT_GE(id, 0);
    const POINT head = device(uint32_t(id), line::kX1), tail = device(uint32_t(id), line::kX2);
    EXPECT_EQ(head.x, 300);
    EXPECT_EQ(tail.x, 100);
    EXPECT_EQ(MKP_rec_get<uint16_t>(record(uint32_t(id)), arrow::kHeadType), 1);
    EXPECT_EQ(MKP_rec_get<uint16_t>(record(uint32_t(id)), arrow::kHeadSize), 20);
    const mkptest::Pixels p = mkptest::windowPixels(host);
    EXPECT_EQ(p.at(283, 103), kBlack);  // the filled head at the press point
    EXPECT_EQ(p.at(117, 103), kWhite);
}

TEST_F(LineDrag, AReleaseAtThePressPointCancels) {
    EXPECT_EQ(drag(MKP_OBJECT_LINE, QPoint(100, 100), QPoint(100, 100)), MKP_ERR_INTERRUPTED);
}

class ArrowResize : public LineDrag {
  protected:
    // Drags the tail handle of an Arrow from (100, 100) to (300, 100) to x
    // on its own row and answers the tail's x afterwards.
    int dragTailTo(int x) {
        const uint32_t id = arrow(1, 20, 100, 100, 300, 100);
        MKP_sel_add(a.block(), id);
        host.paintAnnotation(a);
        const MKP_error_code r =
            mkptest::drag(host, QPoint(300, 100),
                          {[&] { usertest::mouseMove(host, QPoint(200, 100)); },
                           [&] { usertest::mouseMove(host, QPoint(x, 100)); },
                           [&] { usertest::mouseRelease(host, QPoint(x, 100)); }},
                          [&](POINT* p) { return MKP_object_resize_point(a, host, p); });
        EXPECT_EQ(r, MKP_SUCCESS);
        const POINT head = device(id, line::kX1), tail = device(id, line::kX2);
        EXPECT_EQ(head.x, 100);
        EXPECT_EQ(head.y, 100);
        EXPECT_EQ(tail.y, 100);
        MKP_sel_remove(a.block(), id);
        MKP_store_delete(a.block(), id);
        return tail.x;
    }
};

TEST_F(ArrowResize, TheTailStaysAtLeastTheHeadsLengthFromTheHead) {
    // The head is 20 pixels long: a tail dragged nearer stops 20 pixels away
    // on the side it was dragged to; farther off it goes where it is dragged.
    const struct {
        int to, tail;
    } cases[] = {{110, 120}, {100, 120}, {85, 80}, {60, 60}, {250, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        EXPECT_EQ(dragTailTo(c.to), c.tail);
    }
}

}  // namespace
