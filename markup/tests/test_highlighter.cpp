// The Highlighter: AND with the page by pixels, mirroring, the anchored
// resize and creation by dragging with real mouse events.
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

// A COLORREF keeps red in its lowest byte, so 0x00FFFF is red and green together, yellow.
constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF, kYellow = 0x00FFFF;

class HighlighterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 2000, 2000), MKP_SUCCESS);
        ASSERT_EQ(MKP_object_background_set_next(a, kYellow), MKP_SUCCESS);
    }
    uint32_t make(int x1, int y1, int x2, int y2) {
        MKP_indirect_block b = mkptest::corners(MKP_OBJECT_HIGHLIGHTER, x1, y1, x2, y2);
        const MKP_error_code id = MKP_object_create_indirect(a, &b);
        EXPECT_GE(id, 0);
        return uint32_t(id);
    }
    // Painted over a page with a black bar across rows 40 to 49.
    mkptest::Pixels paint(uint32_t id) {
        // The canvas starts out white. BLACKNESS reads no source, so a null source DC is enough
        // for the bar.
        mkptest::MemoryCanvas canvas(200, 100);
        BitBlt(canvas, 0, 40, 200, 10, HDC(), 0, 0, BLACKNESS);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    // The corners lie one after the other from offset 18, 8 bytes each with x before y: corner 2
    // has its x at 34 and its y at 38.
    POINT corner(uint32_t id, int i) {
        return {MKP_rec_get<int32_t>(record(id), 18 + 8 * size_t(i)),
                MKP_rec_get<int32_t>(record(id), 22 + 8 * size_t(i))};
    }

    mkptest::Owned a;
};

TEST_F(HighlighterTest, DarkContentStaysAndPaperTakesTheColour) {
    // The corners are given from right to left, and the area painted is still 50 to 150.
    const mkptest::Pixels p = paint(make(150, 20, 50, 70));
    // Black AND yellow stays black, white AND yellow gives yellow.
    EXPECT_EQ(p.at(100, 45), kBlack);
    EXPECT_EQ(p.at(100, 30), kYellow);
    EXPECT_EQ(p.at(100, 60), kYellow);
    EXPECT_EQ(p.at(30, 30), kWhite);
    EXPECT_EQ(p.at(160, 30), kWhite);
}

TEST_F(HighlighterTest, MirroringReversesTheCornerOrderAndPaintsTheSame) {
    const uint32_t id = make(50, 20, 150, 70);
    const mkptest::Pixels before = paint(id);
    const POINT p0 = corner(id, 0), p1 = corner(id, 1);
    // The axis runs through the middle of the box, so mirroring maps the box onto itself. Only the
    // order of the corners changes, which is why the two pictures can be compared whole.
    const int32_t axis = (p0.x + p1.x) / 2;
    kHighlighterType.ops.mirror(a.block(), record(id), axis);
    // The first corner is now at the right: the order goes the other way round.
    EXPECT_EQ(corner(id, 0).x, p1.x);
    EXPECT_EQ(corner(id, 1).x, p0.x);
    EXPECT_EQ(paint(id), before);
    // The hit test takes logical coordinates, so the device point is converted first. It must
    // still find the object although its corners now run the other way.
    EXPECT_EQ(MKP_store_hit_test(a.block(), MKP_view_to_logical(a.block(), {100, 30})),
              int32_t(id));
}

TEST_F(HighlighterTest, ResizeKeepsTheEdgeThatDidNotMove) {
    const uint32_t id = make(50, 20, 150, 70);
    RECT b;
    kHighlighterType.ops.bounds_get(a.block(), record(id), &b);
    RECT to = b;
    // Doubles the box to the right and upwards. The left and bottom edges keep their values, and
    // the checks below expect all four edges exactly as asked for.
    to.right = b.left + 2 * (b.right - b.left);
    to.top = b.top - (b.bottom - b.top);
    kHighlighterType.ops.resize(a.block(), record(id), &to);
    RECT now;
    kHighlighterType.ops.bounds_get(a.block(), record(id), &now);
    EXPECT_EQ(now.left, to.left);
    EXPECT_EQ(now.right, to.right);
    EXPECT_EQ(now.top, to.top);
    EXPECT_EQ(now.bottom, to.bottom);
}

class HighlighterDrag : public HighlighterTest {
  protected:
    // Lets go of the buttons even when a test stops halfway, so that a held button does not reach
    // the next test.
    void TearDown() override { mkptest::releaseButtons(host); }
    mkptest::Host host{300, 200};
};

TEST_F(HighlighterDrag, ADragMakesTheBoxAndPaintsItOnce) {
    // The press is at the lower right and the drag goes up and to the left. The release has to be
    // the last step, since it finishes the drag.
    const MKP_error_code id = mkptest::drag(
        host, QPoint(200, 150),
        {
            [&] { usertest::mouseMove(host, QPoint(120, 100)); },
            [&] { usertest::mouseMove(host, QPoint(60, 40)); },
            [&] { usertest::mouseRelease(host, QPoint(60, 40)); },
        },
        [&](POINT* p) { return MKP_object_create(a, host, MKP_OBJECT_HIGHLIGHTER, p); });
    ASSERT_GE(id, 0);
    const POINT first = MKP_view_to_device(a.block(), corner(uint32_t(id), 0));
    const POINT third = MKP_view_to_device(a.block(), corner(uint32_t(id), 2));
    // Corner 0 is the release point, because it has the smaller x, and corner 2 lies diagonally
    // opposite at the press point.
    EXPECT_EQ(first.x, 60);
    EXPECT_EQ(first.y, 40);  // the point of the smaller x keeps its y
    EXPECT_EQ(third.x, 200);
    EXPECT_EQ(third.y, 150);
    const mkptest::Pixels p = mkptest::windowPixels(host);
    EXPECT_EQ(p.at(130, 100), kYellow);
    EXPECT_EQ(p.at(250, 100), kWhite);
}

}  // namespace
