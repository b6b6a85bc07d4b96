// The Polygon, Polyline and Freehand: entry with real mouse events on a
// virtual clock (with and without double-click messages), their records
// and descriptions, painting by pixels, the hit tests, bounds and resizing.
#include <gtest/gtest.h>
#include <qvtest/virtual_clock.h>
#include <win/window.h>

#include <cstring>
#include <vector>

#include "engine/handle.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/view.h"
#include "mkp_drag.h"
#include "mkp_test.h"
#include "objects/types.h"

using namespace mkp;
using namespace win;

namespace {

// Checks the objects built from a list of points in two ways. PointListTest creates them from byte
// blocks and compares descriptions, records, bounds, resizing, hit tests and painted pixels.
// PointListEntry adds two windows and a virtual clock and feeds mouse events, as a list of steps,
// to a creation call that runs until the entry ends; the result is an object id or a negative
// error. Both paths read vertices back through the same description call, so blocks and entered
// strokes are compared in the same units. The fixture's one annotation holds the "next object"
// settings, which must be made before the object they are meant for.
constexpr COLORREF kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0x0000FF;

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

// A block of points (device units).
std::vector<uint8_t> pointBlock(uint16_t code, const std::vector<Point>& points) {
    // Ten bytes of header come first: the size at 0, the type code at 4 and the point count at 6.
    // Eight bytes follow for each point, so five points give 10 + 40 = 50 bytes.
    std::vector<uint8_t> b(10 + 8 * points.size());
    MKP_rec_put<uint32_t>(b.data(), 0, uint32_t(b.size()));
    MKP_rec_put<uint16_t>(b.data(), 4, code);
    MKP_rec_put<int32_t>(b.data(), 6, int32_t(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        MKP_rec_put<int32_t>(b.data(), 10 + 8 * i, points[i].x);
        MKP_rec_put<int32_t>(b.data(), 14 + 8 * i, points[i].y);
    }
    return b;
}

// A host whose class asks for double-click messages.
HWND doubleClickHost() {
    // The static initialiser registers the class on the first call and never again, so every later
    // fixture reuses the name; registering the same class twice would fail.
    static const char* name = [] {
        WNDCLASSA wc{};
        // With this style Windows replaces the second press of a quick pair with a double-click
        // message. A class without it gets two ordinary presses, and the entry tests rely on that
        // difference between their two hosts.
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            return DefWindowProcA(h, m, w, l);
        };
        wc.lpszClassName = "MkpDoubleClickHost";
        RegisterClassA(&wc);
        return wc.lpszClassName;
    }();
    // A popup without a border has a client area as large as the window, so client coordinates up
    // to 400 by 300 are usable.
    return CreateWindowExA(0, name, "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, HWND(), HMENU(),
                           HINSTANCE(), nullptr);
}

class PointListTest : public ::testing::Test {
  protected:
    // Equal physical and virtual sizes keep the scale at one to one: a block point at (20, 20) is
    // looked for at pixel (20, 20) in the painting tests.
    void SetUp() override {
        ASSERT_EQ(MKP_view_physical_size_set(a.block(), 1700, 2200), MKP_SUCCESS);
        ASSERT_EQ(MKP_view_virtual_size_set(a.block(), 1700, 2200), MKP_SUCCESS);
    }
    MKP_error_code make(uint16_t code, const std::vector<Point>& points) {
        std::vector<uint8_t> b = pointBlock(code, points);
        return MKP_object_create_indirect(a, b.data());
    }
    // Reads the vertices back in two steps, first the size and then the description. The buffer's
    // size has to be written into its first four bytes before the second call, which refuses a
    // block that states too little.
    std::vector<Point> points(uint32_t id) {
        uint32_t size = 0;
        EXPECT_EQ(MKP_object_desc_size(a, id, &size), MKP_SUCCESS);
        std::vector<uint8_t> b(size);
        MKP_rec_put<uint32_t>(b.data(), 0, size);
        EXPECT_EQ(MKP_object_desc_get(a, id, b.data()), MKP_SUCCESS);
        std::vector<Point> out;
        for (int32_t i = 0; i < MKP_rec_get<int32_t>(b.data(), 6); ++i)
            out.push_back({MKP_rec_get<int32_t>(b.data(), 10 + 8 * size_t(i)),
                           MKP_rec_get<int32_t>(b.data(), 14 + 8 * size_t(i))});
        return out;
    }
    mkptest::Pixels paint(uint32_t id) {
        mkptest::MemoryCanvas canvas(200, 200);
        MKP_store_paint_one(a.block(), canvas, id);
        return mkptest::snapshot(canvas);
    }
    uint8_t* record(uint32_t id) { return MKP_store_record(a.block(), id); }
    POINT logical(int x, int y) { return MKP_view_to_logical(a.block(), {x, y}); }
    // The operations are looked up by the type code stored in the record, so a test reaches the
    // bounds, hit test or resize of whichever type it made.
    const MKP_object_ops& ops(uint32_t id) {
        return MKP_object_type_find(MKP_rec_code(record(id)))->ops;
    }
    mkptest::Owned a;
};

TEST_F(PointListTest, DescriptionsAndTheirSizes) {
    const MKP_error_code id =
        make(MKP_OBJECT_POLYGON, {{1, 2}, {30, 4}, {50, 60}, {7, 80}, {9, 9}});
    ASSERT_GE(id, 0);
    uint32_t size = 0;
    ASSERT_EQ(MKP_object_desc_size(a, uint32_t(id), &size), MKP_SUCCESS);
    EXPECT_EQ(size, 50u);
    std::vector<uint8_t> b(50);
    // The buffer really holds 50 bytes but states 49, one less than needed, which shows that the
    // stated size decides.
    MKP_rec_put<uint32_t>(b.data(), 0, 49);
    EXPECT_EQ(MKP_object_desc_get(a, uint32_t(id), b.data()), MKP_ERR_BLOCK_TOO_SMALL);
    EXPECT_EQ(points(uint32_t(id)),
              (std::vector<Point>{{1, 2}, {30, 4}, {50, 60}, {7, 80}, {9, 9}}));
    // The Polygon's record has 36 bytes besides its points and the Freehand's has 32, each with 8
    // bytes for a point: 36 + 40 for five points here, 32 + 16 for two below.
    EXPECT_EQ(MKP_rec_length(record(uint32_t(id))), 36u + 40u);
    const MKP_error_code line = make(MKP_OBJECT_FREEHAND, {{5, 5}, {6, 7}});
    ASSERT_GE(line, 0);
    EXPECT_EQ(MKP_rec_length(record(uint32_t(line))), 32u + 16u);
    EXPECT_EQ(points(uint32_t(line)), (std::vector<Point>{{5, 5}, {6, 7}}));
}

TEST_F(PointListTest, BlockCountsBeyondTheBlockAreRefused) {
    std::vector<uint8_t> b = pointBlock(MKP_OBJECT_POLYLINE, {{1, 1}, {2, 2}, {3, 3}});
    // Three points need 10 + 24 = 34 bytes. Stating 33 makes the count reach one byte past the
    // block; the full size is put back before the negative count is tried, so that one error can't
    // hide the other.
    MKP_rec_put<uint32_t>(b.data(), 0, uint32_t(b.size() - 1));
    EXPECT_EQ(MKP_object_create_indirect(a, b.data()), MKP_ERR_BLOCK_TOO_SMALL);
    MKP_rec_put<uint32_t>(b.data(), 0, uint32_t(b.size()));
    MKP_rec_put<int32_t>(b.data(), 6, -1);
    EXPECT_LT(MKP_object_create_indirect(a, b.data()), 0);
}

// With negative coordinates the lowest values are the ones furthest from zero. The extremes also
// come from different points: left -50 from the first, top -90 from the second, right -10 from the
// second and bottom -20 from the first.
TEST_F(PointListTest, BoundsOfPointsAtNegativeCoordinates) {
    ASSERT_EQ(MKP_object_line_thickness_set_next(a, 4), MKP_SUCCESS);
    const MKP_error_code id = make(MKP_OBJECT_POLYLINE, {{-50, -20}, {-10, -90}, {-30, -40}});
    ASSERT_GE(id, 0);
    RECT b;
    ops(uint32_t(id)).bounds_get(a.block(), record(uint32_t(id)), &b);
    const POINT low = logical(-50, -90), high = logical(-10, -20);
    // The thickness is read from the record, where it is in logical units like the bounds, and not
    // taken as the 4 set above. Half of it widens the box on all four sides.
    const int half = MKP_rec_get<uint16_t>(record(uint32_t(id)), 14) / 2;
    ASSERT_GT(half, 0);
    EXPECT_EQ(b.left, low.x - half);
    EXPECT_EQ(b.top, low.y - half);
    EXPECT_EQ(b.right, high.x + half);
    EXPECT_EQ(b.bottom, high.y + half);
}

// Points of a record in logical units.
std::vector<Point> stored(const uint8_t* rec) {
    // Expects the count at offset 28 and the points from offset 32, the layout of a Freehand
    // record. The Polygon's record is four bytes longer, so check its layout before using this on
    // one.
    std::vector<Point> out;
    for (uint32_t i = 0; i < MKP_rec_get<uint32_t>(rec, 28); ++i)
        out.push_back({MKP_rec_get<int32_t>(rec, 32 + 8 * size_t(i)),
                       MKP_rec_get<int32_t>(rec, 36 + 8 * size_t(i))});
    return out;
}

TEST_F(PointListTest, AVerticalFreehandLineResizes) {
    const MKP_error_code id = make(MKP_OBJECT_FREEHAND, {{40, 10}, {40, 50}, {40, 90}});
    ASSERT_GE(id, 0);
    const std::vector<Point> p = stored(record(uint32_t(id)));
    const int x = p[0].x, top = p[0].y, h = p[2].y - p[0].y;
    // Twice as high, 20 units wider: the width of 0 is scaled as 1 from the
    // left edge that stays.
    const RECT to{x, top, x + 20, top + 2 * h};
    ops(uint32_t(id)).resize(a.block(), record(uint32_t(id)), &to);
    const std::vector<Point> q = stored(record(uint32_t(id)));
    ASSERT_EQ(q.size(), 3u);
    // All points lie 0 units from the left edge, and 0 times 20 divided by 1 is still 0. The line
    // therefore stays at x although the target is 20 wide, and no division by the zero width takes
    // place.
    for (const Point& r : q) EXPECT_EQ(r.x, x);
    EXPECT_EQ(q[0].y, top);
    EXPECT_EQ(q[1].y, top + int(int64_t(p[1].y - top) * 2 * h / h));
    EXPECT_EQ(q[2].y, top + 2 * h);
}

// The triangle's interior is where x is greater than y, up to x = 120. So (100, 50) hits and (60,
// 70) misses though it lies within the bounding box. The point (122, 50), two units beyond the
// right edge, misses too, and the paint mode changes none of this.
TEST_F(PointListTest, PolygonHitTestInsideOnly) {
    for (uint16_t mode : {MKP_PAINT_TRANSPARENT, MKP_PAINT_OPAQUE}) {
        ASSERT_EQ(MKP_object_mode_set_next(a, mode), MKP_SUCCESS);
        const MKP_error_code id = make(MKP_OBJECT_POLYGON, {{20, 20}, {120, 20}, {120, 120}});
        ASSERT_GE(id, 0);
        const MKP_object_ops& o = ops(uint32_t(id));
        EXPECT_EQ(o.hit_test(a.block(), record(uint32_t(id)), logical(100, 50)), 1) << mode;
        EXPECT_EQ(o.hit_test(a.block(), record(uint32_t(id)), logical(60, 70)), 0) << mode;
        EXPECT_EQ(o.hit_test(a.block(), record(uint32_t(id)), logical(122, 50)), 0) << mode;
    }
}

TEST_F(PointListTest, PolygonPaintModes) {
    ASSERT_EQ(MKP_object_background_set_next(a, kRed), MKP_SUCCESS);
    // The background and pattern are set before the transparent polygon is made, so its white
    // middle proves that the mode suppresses the fill, not that no fill was chosen.
    ASSERT_EQ(MKP_object_pattern_set_next(a, 6), MKP_SUCCESS);
    ASSERT_EQ(MKP_object_mode_set_next(a, MKP_PAINT_TRANSPARENT), MKP_SUCCESS);
    const MKP_error_code outline =
        make(MKP_OBJECT_POLYGON, {{20, 20}, {120, 20}, {120, 120}, {20, 120}});
    ASSERT_GE(outline, 0);
    mkptest::Pixels p = paint(uint32_t(outline));
    EXPECT_EQ(p.at(70, 20), kBlack);
    EXPECT_EQ(p.at(20, 70), kBlack);  // the closing edge
    EXPECT_EQ(p.at(70, 70), kWhite);
    ASSERT_EQ(MKP_object_mode_set_next(a, MKP_PAINT_OPAQUE), MKP_SUCCESS);
    const MKP_error_code filled =
        make(MKP_OBJECT_POLYGON, {{20, 20}, {120, 20}, {120, 120}, {20, 120}});
    ASSERT_GE(filled, 0);
    p = paint(uint32_t(filled));
    EXPECT_EQ(p.at(70, 20), kBlack);
    EXPECT_EQ(p.at(70, 70), kRed);
    EXPECT_EQ(p.at(150, 150), kWhite);
}

TEST_F(PointListTest, PolylinePaintsItsSegmentsOnly) {
    const MKP_error_code id = make(MKP_OBJECT_POLYLINE, {{20, 20}, {120, 20}, {120, 120}});
    ASSERT_GE(id, 0);
    const mkptest::Pixels p = paint(uint32_t(id));
    EXPECT_EQ(p.at(70, 20), kBlack);
    EXPECT_EQ(p.at(120, 70), kBlack);
    // The point (70, 70) is halfway along the line from (120, 120) back to (20, 20), exactly where
    // a closing edge would pass.
    EXPECT_EQ(p.at(70, 70), kWhite);  // not closed
}

// ---- Entry with real mouse events.

class PointListEntry : public PointListTest {
  protected:
    // The buttons are released while both windows still exist, so no test leaves a pressed button
    // to the next. The double-click host is a bare handle and is destroyed here; the other host
    // belongs to its own object.
    void TearDown() override {
        mkptest::releaseButtons(plain);
        mkptest::releaseButtons(doubles);
        DestroyWindow(doubles);
        mkptest::Host::pump();
    }
    // Starts a creation at the press point and plays the steps while it runs. Steps that capture
    // locals by reference are fine because the call returns before those locals go out of scope.
    MKP_error_code enter(HWND host, uint16_t code, QPoint press,
                         std::vector<std::function<void()>> steps) {
        return mkptest::drag(host, press, std::move(steps),
                             [&](POINT* p) { return MKP_object_create(a, host, code, p); });
    }
    std::function<void()> click(HWND host, QPoint p) {
        // The host and point are captured by value because the function returned here runs long
        // after the arguments are gone.
        return [host, p] {
            usertest::mouseMove(host, p);
            usertest::mousePress(host, p);
            usertest::mouseRelease(host, p);
        };
    }
    std::function<void()> wait() {
        // Moves the virtual clock past the double-click time, so the next press can't pair with
        // the previous click. Two clicks with no wait between them count as a quick pair.
        return [this] { clock.advance(GetDoubleClickTime() + 100); };
    }
    std::vector<Point> entered(MKP_error_code id) {
        EXPECT_GE(id, 0);
        return id >= 0 ? points(uint32_t(id)) : std::vector<Point>{};
    }
    qvtest::VirtualClock clock;
    mkptest::Host plain{400, 300};
    HWND doubles = doubleClickHost();
};

// The last two clicks at D have no wait between them. The first adds D and the double-click
// message ends the polygon without adding it again, which leaves four vertices.
TEST_F(PointListEntry, PolygonEndsByADoubleClick) {
    const QPoint A(50, 50), B(150, 50), C(150, 150), D(50, 150);
    const MKP_error_code id =
        enter(doubles, MKP_OBJECT_POLYGON, A,
              {[&] { usertest::mouseRelease(doubles, A); }, wait(), click(doubles, B), wait(),
               click(doubles, C), wait(), click(doubles, D), click(doubles, D)});
    EXPECT_EQ(entered(id), (std::vector<Point>{{50, 50}, {150, 50}, {150, 150}, {50, 150}}));
}

TEST_F(PointListEntry, PolygonEndsNearItsFirstVertex) {
    const QPoint A(50, 50);
    const MKP_error_code id =
        enter(plain, MKP_OBJECT_POLYGON, A,
              {[&] { usertest::mouseRelease(plain, A); }, wait(), click(plain, QPoint(150, 50)),
               wait(), click(plain, QPoint(150, 150)), wait(), click(plain, QPoint(52, 48))});
    EXPECT_EQ(entered(id), (std::vector<Point>{{50, 50}, {150, 50}, {150, 150}}));
}

TEST_F(PointListEntry, PolygonQuickPairTakesItsVertexBack) {
    const QPoint A(50, 50), B(150, 50), C(150, 150), D(50, 150);
    const MKP_error_code id =
        enter(plain, MKP_OBJECT_POLYGON, A,
              {[&] { usertest::mouseRelease(plain, A); }, wait(), click(plain, B), wait(),
               click(plain, C), wait(), click(plain, D), click(plain, D)});
    EXPECT_EQ(entered(id), (std::vector<Point>{{50, 50}, {150, 50}, {150, 150}}));
}

TEST_F(PointListEntry, PolygonDoubleClickAtThePressGivesThreeCopies) {
    const QPoint A(60, 70);
    const MKP_error_code id =
        enter(doubles, MKP_OBJECT_POLYGON, A,
              {[&] { usertest::mouseRelease(doubles, A); }, click(doubles, A)});
    EXPECT_EQ(entered(id), (std::vector<Point>{{60, 70}, {60, 70}, {60, 70}}));
}

TEST_F(PointListEntry, PolylineEndsByADoubleClick) {
    const QPoint A(50, 50), B(150, 80);
    const MKP_error_code id = enter(doubles, MKP_OBJECT_POLYLINE, A,
                                    {[&] { usertest::mouseRelease(doubles, A); }, wait(),
                                     click(doubles, B), click(doubles, B)});
    EXPECT_EQ(entered(id), (std::vector<Point>{{50, 50}, {150, 80}}));
}

// A quick second click ends the line after a click that moved.
TEST_F(PointListEntry, PolylineSlowClicksAtOneSpotEachAddAVertex) {
    const QPoint A(50, 50), B(150, 80), C(200, 90);
    const MKP_error_code id =
        enter(plain, MKP_OBJECT_POLYLINE, A,
              {[&] { usertest::mouseRelease(plain, A); }, wait(), click(plain, B), wait(),
               click(plain, B), wait(), click(plain, B), wait(), click(plain, C), click(plain, C)});
    EXPECT_EQ(entered(id),
              (std::vector<Point>{{50, 50}, {150, 80}, {150, 80}, {150, 80}, {200, 90}}));
}

TEST_F(PointListEntry, FreehandFollowsThePointer) {
    const QPoint A(50, 50);
    MKP_error_code id =
        enter(plain, MKP_OBJECT_FREEHAND, A, {[&] { usertest::mouseRelease(plain, A); }});
    // A press and release without a move still gives two points, both at the press.
    EXPECT_EQ(entered(id), (std::vector<Point>{{50, 50}, {50, 50}}));
    std::vector<std::function<void()>> steps;
    for (int x = 51; x <= 90; ++x)
        steps.push_back([this, x] { usertest::mouseMove(plain, QPoint(x, 60)); });
    steps.push_back([this] { usertest::mouseRelease(plain, QPoint(90, 60)); });
    id = enter(plain, MKP_OBJECT_FREEHAND, A, std::move(steps));
    const std::vector<Point> p = entered(id);
    // The two starting copies of the press point plus 40 moves, x from 51 to 90, make 42. The
    // release at the last position adds nothing, and the first move is therefore at index 2.
    ASSERT_EQ(p.size(), 42u);  // the buffer grew well past its first two points
    EXPECT_EQ(p[2], (Point{51, 60}));
    EXPECT_EQ(p.back(), (Point{90, 60}));
}

TEST_F(PointListEntry, FreehandRightPressErasesAndCancels) {
    const mkptest::Pixels before = mkptest::windowPixels(plain);
    const QPoint A(50, 50);
    const MKP_error_code result =
        enter(plain, MKP_OBJECT_FREEHAND, A,
              {[&] { usertest::mouseMove(plain, QPoint(80, 60)); },
               [&] { usertest::mouseMove(plain, QPoint(120, 90)); },
               [&] { usertest::mousePress(plain, QPoint(120, 90), Qt::RightButton); }});
    EXPECT_EQ(result, MKP_ERR_INTERRUPTED);
    const mkptest::Pixels after = mkptest::windowPixels(plain);
    // The compared area encloses the whole stroke, from (50, 50) through (80, 60) to (120, 90), so
    // a leftover pixel of it would show.
    for (int y = 40; y < 100; ++y)
        for (int x = 40; x < 130; ++x) ASSERT_EQ(after.at(x, y), before.at(x, y)) << x << "," << y;
}

TEST_F(PointListEntry, AStrokeOnAScrolledHostRepaintsAtItsPlace) {
    plain.paintAnnotation(a);
    POINT corner{-30, -40};  // the page scrolled by (30, 40)
    ASSERT_EQ(MKP_annotation_origin_set(a, plain, &corner), MKP_SUCCESS);
    const QPoint A(50, 50);
    std::vector<std::function<void()>> steps;
    for (int x = 51; x <= 90; ++x)
        steps.push_back([this, x] { usertest::mouseMove(plain, QPoint(x, 60)); });
    steps.push_back([this] { usertest::mouseRelease(plain, QPoint(90, 60)); });
    // Paint messages still pending are handled before the count is taken, so that a later rise
    // comes from the stroke.
    mkptest::Host::pump();
    const int paints = plain.paints();
    const MKP_error_code id = enter(plain, MKP_OBJECT_FREEHAND, A, std::move(steps));
    const std::vector<Point> p = entered(id);
    ASSERT_FALSE(p.empty());
    // Window points are turned into page points by subtracting the origin: (50, 50) becomes (50 +
    // 30, 50 + 40) = (80, 90), and the end (90, 60) becomes (120, 100).
    EXPECT_EQ(p.front(), (Point{80, 90}));
    EXPECT_EQ(p.back(), (Point{120, 100}));
    mkptest::Host::pump();
    EXPECT_GT(plain.paints(), paints);  // the stroke's area was invalidated
    const mkptest::Pixels shown = mkptest::windowPixels(plain);
    // The repaint must bring the stroke back to window row 60, where it was drawn, and not to its
    // page row 100.
    EXPECT_EQ(shown.at(70, 60), kBlack);
    EXPECT_EQ(shown.at(70, 80), kWhite);
}

// A second entry of the type while one runs leaves no object and answers
// as for every busy creation.
TEST_F(PointListEntry, ASecondEntryWhileOneRunsMakesNothing) {
    const QPoint A(50, 50);
    // Starts as a value that is not the expected error, so the check fails if the step never runs.
    MKP_error_code inner = 1;
    const MKP_error_code id =
        enter(plain, MKP_OBJECT_POLYLINE, A,
              {[&] { usertest::mouseRelease(plain, A); },
               [&] {
                   POINT p{100, 100};
                   // Runs inside the outer entry, as one of its steps. The refusal must leave the
                   // outer state alone: the remaining clicks still finish that line with its own
                   // two points.
                   inner = MKP_object_create(a, plain, MKP_OBJECT_POLYLINE, &p);
               },
               wait(), click(plain, QPoint(150, 80)), click(plain, QPoint(150, 80))});
    EXPECT_EQ(inner, MKP_ERR_STATE_INVALID);
    EXPECT_EQ(entered(id), (std::vector<Point>{{50, 50}, {150, 80}}));
}

}  // namespace
