// The path object: its record byte for byte, the normalising of added
// segments, bounds, polygons, openness, copies and drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/path.h"
#include "core/testsupport/dsqrecords.h"
#include "objecttesting.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

using namespace testing;
using testsupport::AddBox;
using testsupport::ArcRecord;
using testsupport::BreakRecord;
using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::CompactPointList;
using testsupport::CurveRecord;
using testsupport::FullPointList;
using testsupport::LineRecord;
using testsupport::PathRecord;
using testsupport::Written;

using Points = std::vector<Point>;
// A page point lands on the device point with the same numbers, so the expected polygons below can
// be read straight off the input.
const PagePlacement kOnePerPoint{0, 0, kFixedOne, kFixedOne, kFixedOne};
// Left, top, width and height. They match no geometry used with them, so a test can tell stored
// bounds from computed ones.
const Box kBounds{fx(1), fx(2), fx(30), fx(40)};

// Records.

TEST(PathRecord, LineBreakAndCurveAre73BytesAndTwoSubpaths) {
    const Bytes record =
        PathRecord(kBounds)
            .Element(0xFFFF, LineRecord(pt(1, 2), pt(3, 4)))
            .Element(0xFFFB, BreakRecord())
            .Element(0xFFFC, CurveRecord(pt(5, 6), pt(7, 8), pt(9, 10), pt(11, 12)))
            .WithLength();
    // The length leaves out its own 2 bytes. The 73 are 16 for the bounds, 2 for the count, 2 + 16
    // for the line, 2 + 1 for the break and 2 + 32 for the curve.
    ASSERT_EQ(record.size(), 2u + 73u);
    EXPECT_EQ(record[0] | record[1] << 8, 73);
    uint32_t left = 0;
    auto path = ReadTagged<PathObjectC>(0xFF43, record, nullptr, &left);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(path->SegmentCount(), 3);
    EXPECT_EQ(path->SubpathCount(), 2);
    EXPECT_EQ(Written(*path), record);
    // Made by code, the length comes out the same.
    PathObjectC built;
    // AddSegment takes the raw pointer over, so the test deletes nothing. The break keeps the line
    // and the curve in separate subpaths.
    built.AddSegment(new LineSegmentC(pt(1, 2), pt(3, 4)));
    built.AddSegment(new SubpathBreakC);
    built.AddSegment(new CurveSegmentC(pt(5, 6), pt(7, 8), pt(9, 10), pt(11, 12)));
    EXPECT_EQ(built.RecordLength(), 73);
    EXPECT_EQ(built.SubpathCount(), 2);
}

TEST(PathRecord, WithoutLengthItStartsWithTheBoundsAndIsWrittenWithIt) {
    const PathRecord record = PathRecord(kBounds).Element(0xFFFF, LineRecord(pt(1, 2), pt(3, 4)));
    // Tag 0xFFE9 selects the form without a length, 0xFF43 the one with it. Writing puts the
    // length in whichever form was read.
    auto path = ReadTagged<PathObjectC>(0xFFE9, record.WithoutLength());
    Box bounds;
    path->GetBounds(bounds);
    // The stored bounds, not the line's.
    EXPECT_EQ(bounds, kBounds);
    EXPECT_EQ(Written(*path), record.WithLength());
}

TEST(PathRecord, AnEmptyPathWritesLength18ItsBoundsAndCount0) {
    auto path = ReadTagged<PathObjectC>(0xFFE9, PathRecord(kBounds).WithoutLength());
    ByteBuilder expected;
    // 16 bytes of bounds and 2 of count; the length field itself is not counted.
    expected.u16(18);
    AddBox(expected, kBounds).u16(0);
    EXPECT_EQ(Written(*path), expected.data());
    PathObjectC empty;
    ByteBuilder zero;
    zero.u16(18).fill(16, 0).u16(0);
    EXPECT_EQ(Written(empty), zero.data());
}

TEST(PathRecord, AStoredLengthIsKeptAsItWas) {
    Bytes record = PathRecord(kBounds).Element(0xFFFF, LineRecord({}, {})).WithLength();
    // The true length is 18 + 18 = 36, and the low byte now says 153. The read neither refuses
    // this nor uses it to find the end, and an unchanged path writes it back.
    record[0] = 0x99;
    auto path = ReadTagged<PathObjectC>(0xFF43, record);
    EXPECT_EQ(Written(*path), record);
    // A change makes it anew.
    path->AddSegment(new LineSegmentC(pt(5, 5), pt(6, 6)));
    // The added line starts at (5, 5), away from the end of the first at (0, 0), so the two do not
    // merge. Each takes 2 bytes of tag and 16 of points after the 18 of bounds and count.
    EXPECT_EQ(path->RecordLength(), 18 + 18 + 18);
}

TEST(PathRecord, AModeElementBecomesABreak) {
    // Tag 0xFF4A with its one-byte record, then a line.
    const Bytes record = PathRecord(kBounds)
                             .Element(0xFFFF, LineRecord(pt(0, 0), pt(1, 1)))
                             .Element(0xFF4A, {0x06})
                             .Element(0xFFFF, LineRecord(pt(2, 2), pt(3, 3)))
                             .WithLength();
    auto path = ReadTagged<PathObjectC>(0xFF43, record);
    ASSERT_EQ(path->SegmentCount(), 3);
    // The element is replaced by a real break as it is read, so code that walks the segments has
    // only one kind of separator to handle here.
    EXPECT_EQ(path->GetSegment(1)->classTag, 0xFFFB);
    EXPECT_EQ(path->SubpathCount(), 2);
}

TEST(PathRecord, ElementsGetThePathsPageAsTheyAreRead) {
    // Compact points are whole multiples of the page's unit. With a unit of 0.5 the stored pair
    // (6, 2) becomes (3, 1), so an element must know its page before its points are read.
    auto page = PageWithUnit(fx(0.5), fx(0.5));
    // The flag sets the one byte of the break. The path is read with it false but written with it
    // true, which is why the two uses of this lambda differ.
    auto record = [](bool separator) {
        return PathRecord(kBounds)
            .Element(0xFFFE, CompactPointList({2, 4, 6}, {0, 0, 2}))
            .Element(0xFFFB, BreakRecord(separator))
            .Element(0xFFFF, LineRecord({}, pt(1, 1)));
    };
    auto path = ReadTagged<PathObjectC>(0xFFE9, record(false).WithoutLength(), page.get());
    ASSERT_EQ(path->SegmentCount(), 3);
    EXPECT_EQ(static_cast<PolylineSegmentC*>(path->GetSegment(0))->points,
              (Points{pt(1, 0), pt(2, 0), pt(3, 1)}));
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(path->GetSegment(i)->owner, page.get());
    // Written back on its page the polyline stays compact.
    EXPECT_EQ(Written(*path), record(true).WithLength());
}

TEST(PathRecord, ForeignElementsCountsAndCutsAreInvalidFiles) {
    // A valid line body, used as payload so that a case fails for its tag or its count and not for
    // damaged points.
    const Bytes line = LineRecord({}, pt(1, 1));
    const struct {
        const char* name;
        Bytes record;
    } cases[] = {
        {"a path inside a path",
         PathRecord(kBounds).Element(0xFF43, PathRecord(kBounds).WithLength()).WithLength()},
        {"a pen inside a path", PathRecord(kBounds).Element(0xFF4E, Bytes(9, 0)).WithLength()},
        {"a resource index", PathRecord(kBounds).Element(0x0001, {}).WithLength()},
        {"an unknown tag", PathRecord(kBounds).Element(0xFFF5, line).WithLength()},
        {"more elements than bytes",
         PathRecord(kBounds).Element(0xFFFF, line).Count(40).WithLength()},
        {"a count beyond the bytes", PathRecord(kBounds).Count(65535).WithLength()},
    };
    for (const auto& c : cases) {
        // Every case must end in the invalid-file failure. The two count cases promise more
        // elements than the bytes can supply, so the read has to stop at the end of the input.
        EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged(0xFF43, c.record); })) << c.name;
    }
    const Bytes record = PathRecord(kBounds)
                             .Element(0xFFFF, line)
                             .Element(0xFFFE, FullPointList({pt(1, 1), pt(2, 2)}))
                             .Element(0xFF4A, {0})
                             .WithLength();
    // Tries each proper prefix, from no bytes at all to one byte short of the whole. A cut inside
    // the length, bounds, count, a tag or an element body must be noticed.
    for (size_t k = 0; k < record.size(); ++k) {
        const Bytes cut(record.begin(), record.begin() + static_cast<long>(k));
        EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged(0xFF43, cut); })) << "cut after " << k;
    }
}

// Normalising.

struct Added {
    ObjectTag tag;
    Points points;
};

// Flattens a path into tags and points that can be compared. Polylines and chains give all their
// points, but a single curve gives only its two ends, so its control points are not checked
// through this.
std::vector<Added> contents(const PathObjectC& path) {
    std::vector<Added> list;
    for (int32_t i = 0; i < path.SegmentCount(); ++i) {
        const SegmentObjectI* s = path.GetSegment(i);
        Added a{s->classTag, {}};
        switch (s->classTag) {
            case 0xFFFE:
                a.points = static_cast<const PolylineSegmentC*>(s)->points;
                break;
            case 0xFFFA:
                a.points = static_cast<const CurveChainSegmentC*>(s)->points;
                break;
            case 0xFFFB:
                // A break has no position, so its point list stays empty.
                break;
            default:
                a.points = {s->GetStartPoint(), s->GetEndPoint()};
        }
        list.push_back(a);
    }
    return list;
}

// Lets whole vectors of Added be compared in one expectation; the points must match exactly, with
// no tolerance.
bool operator==(const Added& a, const Added& b) {
    return a.tag == b.tag && a.points == b.points;
}

// Found by the test library through the argument's type, so a failed comparison prints the tag in
// hex and the points as decimals. Dividing by 65536 undoes the 16.16 fixed-point form.
void PrintTo(const Added& a, std::ostream* os) {
    *os << std::hex << a.tag << std::dec << ":";
    for (const Point& p : a.points) *os << " (" << p.x / 65536.0 << " " << p.y / 65536.0 << ")";
}

SegmentObjectI* line(Point a, Point b) {
    return new LineSegmentC(a, b);
}
SegmentObjectI* polyline(Points p) {
    // The segment holds its points in a vector of its own, so p may go away when this returns.
    return new PolylineSegmentC(static_cast<int32_t>(p.size()), p.data());
}
SegmentObjectI* curve(Point a, Point c1, Point c2, Point b) {
    // The helper takes the points in drawing order, while the constructor wants both ends first
    // and then the control points. Passing them straight through would swap an end with a control
    // point.
    return new CurveSegmentC(a, b, c1, c2);
}

TEST(PathNormalising, AddedSegmentsMerge) {
    const Point A = pt(0, 0), B = pt(1, 0), C = pt(1, 1), D = pt(0, 1), E = pt(5, 5), F = pt(6, 5);
    const Point c1 = pt(0.3, 0.2), c2 = pt(0.6, 0.2), c3 = pt(1.2, 0.5), c4 = pt(1.2, 0.8);
    const struct {
        const char* name;
        // A plain function pointer, so the segments of a case are made only when it runs. Such
        // lambdas cannot capture, which is why they spell out their points and do not use A to F.
        std::vector<SegmentObjectI*> (*add)();
        std::vector<Added> result;
    } cases[] = {
        {"two lines make a polyline",
         [] {
             // Merging needs the end of one segment to equal the start of the next. The shared
             // point (1, 0) is then stored once, giving 3 points and not 4.
             return std::vector<SegmentObjectI*>{line(pt(0, 0), pt(1, 0)),
                                                 line(pt(1, 0), pt(1, 1))};
         },
         {{0xFFFE, {A, B, C}}}},
        {"a third line extends it",
         [] {
             return std::vector<SegmentObjectI*>{line(pt(0, 0), pt(1, 0)), line(pt(1, 0), pt(1, 1)),
                                                 line(pt(1, 1), pt(0, 1))};
         },
         {{0xFFFE, {A, B, C, D}}}},
        {"unconnected lines stay lines",
         [] {
             return std::vector<SegmentObjectI*>{line(pt(0, 0), pt(1, 0)),
                                                 line(pt(5, 5), pt(6, 5))};
         },
         {{0xFFFF, {A, B}}, {0xFFFF, {E, F}}}},
        {"a two-point polyline is a line",
         [] {
             // The kind follows from the number of points and not from the class that was added,
             // so a single stretch has one form only.
             return std::vector<SegmentObjectI*>{polyline({pt(5, 5), pt(6, 5)})};
         },
         {{0xFFFF, {E, F}}}},
        {"a polyline takes the line in front",
         [] {
             // Here the newcomer is the longer one: the line already in the path must give way to
             // a polyline that starts with the line's first point.
             return std::vector<SegmentObjectI*>{line(pt(0, 0), pt(1, 0)),
                                                 polyline({pt(1, 0), pt(1, 1), pt(0, 1)})};
         },
         {{0xFFFE, {A, B, C, D}}}},
        {"polylines join",
         [] {
             // Joining 3 and 3 points gives 5. The result may end where it began, and the repeated
             // point A is kept.
             return std::vector<SegmentObjectI*>{polyline({pt(0, 0), pt(1, 0), pt(1, 1)}),
                                                 polyline({pt(1, 1), pt(0, 1), pt(0, 0)})};
         },
         {{0xFFFE, {A, B, C, D, A}}}},
        {"a line extends a polyline",
         [] {
             return std::vector<SegmentObjectI*>{polyline({pt(0, 0), pt(1, 0), pt(1, 1)}),
                                                 line(pt(1, 1), pt(0, 1))};
         },
         {{0xFFFE, {A, B, C, D}}}},
        {"a break on an empty path or after a break is dropped",
         [] {
             // Of three breaks only one survives. The first would open an empty subpath, and the
             // third would leave one between itself and the second.
             return std::vector<SegmentObjectI*>{new SubpathBreakC, line(pt(0, 0), pt(1, 0)),
                                                 new SubpathBreakC, new SubpathBreakC,
                                                 line(pt(5, 5), pt(6, 5))};
         },
         {{0xFFFF, {A, B}}, {0xFFFB, {}}, {0xFFFF, {E, F}}}},
        {"lines across a break stay apart",
         [] {
             // The ends meet at (1, 0), yet nothing merges, since only the segment directly in
             // front is considered and that is the break.
             return std::vector<SegmentObjectI*>{line(pt(0, 0), pt(1, 0)), new SubpathBreakC,
                                                 line(pt(1, 0), pt(1, 1))};
         },
         {{0xFFFF, {A, B}}, {0xFFFB, {}}, {0xFFFF, {B, C}}}},
        {"two curves make a chain, a third joins it",
         [] {
             // The first curve gives 4 points and each further one adds 3, because its start is
             // already there: 4 + 3 + 3 = 10.
             return std::vector<SegmentObjectI*>{
                 curve(pt(0, 0), pt(0.3, 0.2), pt(0.6, 0.2), pt(1, 0)),
                 curve(pt(1, 0), pt(1.2, 0.5), pt(1.2, 0.8), pt(1, 1)),
                 curve(pt(1, 1), pt(0.3, 0.2), pt(0.6, 0.2), pt(0, 0))};
         },
         {{0xFFFA, {A, c1, c2, B, c3, c4, C, c1, c2, A}}}},
        {"unconnected curves stay curves",
         [] {
             return std::vector<SegmentObjectI*>{
                 curve(pt(0, 0), pt(0.3, 0.2), pt(0.6, 0.2), pt(1, 0)),
                 curve(pt(5, 5), pt(0.3, 0.2), pt(0.6, 0.2), pt(6, 5))};
         },
         {{0xFFFC, {A, B}}, {0xFFFC, {E, F}}}},
    };
    for (const auto& c : cases) {
        PathObjectC path;
        // The path takes each segment over, and a merged one is no longer found in it, so the
        // pointer must not be used after this call.
        for (SegmentObjectI* s : c.add()) path.AddSegment(s);
        EXPECT_EQ(contents(path), c.result) << c.name;
    }
}

TEST(PathNormalising, AddedSegmentsBelongToThePathsPage) {
    auto page = PageWithUnit(kFixedOne, kFixedOne);
    PathObjectC path;
    // The owner is set before anything is added, so it has to be passed on by AddSegment itself.
    path.SetOwner(page.get(), 3);
    path.AddSegment(line(pt(0, 0), pt(1, 0)));
    path.AddSegment(line(pt(1, 0), pt(2, 0)));
    path.AddSegment(new ArcSegmentC);
    // The two lines have become one polyline, which makes 2 segments with the arc. The merged
    // segment is a new kind of object and must have received the page too.
    ASSERT_EQ(path.SegmentCount(), 2);
    EXPECT_EQ(path.GetSegment(0)->owner, page.get());
    EXPECT_EQ(path.GetSegment(1)->owner, page.get());
}

// Bounds, polygons and openness.

TEST(PathGeometry, BoundsAreTheUnionOfTheSegmentsBreaksLeftOut) {
    PathObjectC path;
    Box bounds;
    path.GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{0, 0, 0, 0}));
    path.AddSegment(line(pt(10, 10), pt(20, 15)));
    path.AddSegment(new SubpathBreakC);
    path.AddSegment(curve(pt(30, -5), pt(35, 0), pt(40, 0), pt(45, 5)));
    path.GetBounds(bounds);
    // The line and the curve together reach from 10 to 45 and from -5 to 15, which gives width 35
    // and height 20. A break counted as a point at (0, 0) would pull the left edge to 0.
    EXPECT_EQ(bounds, (Box{fx(10), fx(-5), fx(35), fx(20)}));
}

// Adds four lines that meet end to end, so on a fresh path they merge into one polyline of 5
// points. The last ends exactly on the first point, which makes the subpath closed.
PathObjectC* square(Point at, double side, PathObjectC* path) {
    const double x = at.x / 65536.0, y = at.y / 65536.0;
    path->AddSegment(line(pt(x, y), pt(x + side, y)));
    path->AddSegment(line(pt(x + side, y), pt(x + side, y + side)));
    path->AddSegment(line(pt(x + side, y + side), pt(x, y + side)));
    path->AddSegment(line(pt(x, y + side), pt(x, y)));
    return path;
}

TEST(PathGeometry, OnePolygonPerSubpathSimplified) {
    PathObjectC path;
    square(pt(0, 0), 10, &path);
    path.AddSegment(new SubpathBreakC);
    // A triangle with a collinear middle point on its base.
    path.AddSegment(polyline({pt(20, 0), pt(25, 0), pt(30, 0), pt(25, 8), pt(20, 0)}));
    path.AddSegment(new SubpathBreakC);
    ArcSegmentC* arc = new ArcSegmentC;
    // This arc is alone in its subpath. It yields no points, so the subpath yields no polygon and
    // the list ends up with 2 entries for 3 subpaths.
    arc->ellipse = {0, 0, fx(10), fx(10)};
    path.AddSegment(arc);
    // Starts with a leftover polygon to show that GetPolygons replaces the list and does not add
    // to it.
    DevicePolygonList list{{{1, 1}}};
    path.GetPolygons(1, kOnePerPoint, list, nullptr);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}));
    // The middle point (25, 0) lies on the straight base and is dropped; the repeated start point
    // stays, so the polygon is still closed.
    EXPECT_EQ(list[1], (Points{{20, 0}, {30, 0}, {25, 8}, {20, 0}}));
    // Each polygon must have room for at least one more point without reallocating.
    for (const Points& p : list) EXPECT_GT(p.capacity(), p.size());
    // An empty path has none.
    PathObjectC empty;
    // The list still holds the two polygons from above, so an empty path has to clear it.
    empty.GetPolygons(1, kOnePerPoint, list, nullptr);
    EXPECT_TRUE(list.empty());
}

TEST(PathGeometry, ArcsAddNoPointsAndCurvesAreFlattened) {
    PathObjectC path;
    path.AddSegment(line(pt(0, 0), pt(10, 0)));
    ArcSegmentC* arc = new ArcSegmentC;
    arc->ellipse = {0, 0, fx(10), fx(10)};
    arc->start = pt(10, 0);
    arc->end = pt(10, 10);
    path.AddSegment(arc);
    path.AddSegment(curve(pt(10, 10), pt(20, 10), pt(20, 20), pt(10, 20)));
    DevicePolygonList list;
    path.GetPolygons(1, kOnePerPoint, list, nullptr);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0][0], (Point{0, 0}));
    EXPECT_EQ(list[0][1], (Point{10, 0}));
    // The arc's end (10, 10) follows (10, 0) directly, with nothing of the arc's bend in between;
    // the point is also the start of the curve.
    EXPECT_EQ(list[0][2], (Point{10, 10}));
    EXPECT_EQ(list[0].back(), (Point{10, 20}));
    // The curve must have been broken into several points: its control points alone would bring
    // the list to 6 at most.
    EXPECT_GT(list[0].size(), 6u);
}

TEST(PathGeometry, OpenWhenASubpathEndsElsewhere) {
    PathObjectC closed;
    square(pt(0, 0), 10, &closed);
    EXPECT_EQ(closed.IsOpen(), 0);

    PathObjectC oneOpen;
    square(pt(0, 0), 10, &oneOpen);
    oneOpen.AddSegment(new SubpathBreakC);
    oneOpen.AddSegment(line(pt(20, 0), pt(30, 0)));
    oneOpen.AddSegment(line(pt(30, 0), pt(30, 10)));
    // One open subpath is enough, even behind a closed one: the second starts at (20, 0) and ends
    // at (30, 10).
    EXPECT_EQ(oneOpen.IsOpen(), 1);

    PathObjectC twoClosed;
    square(pt(0, 0), 10, &twoClosed);
    twoClosed.AddSegment(new SubpathBreakC);
    square(pt(20, 0), 5, &twoClosed);
    // Each subpath is measured against its own start. The last point (20, 0) differs from the
    // first point of the path (0, 0), and that must not count as open.
    EXPECT_EQ(twoClosed.IsOpen(), 0);

    PathObjectC line1;
    line1.AddSegment(line(pt(1, 1), pt(2, 2)));
    EXPECT_EQ(line1.IsOpen(), 1);
    // Without segments both ends are (0, 0).
    EXPECT_EQ(PathObjectC().IsOpen(), 0);
}

// Copies, comparison, owner and transform.

TEST(PathObject, ClonesCopyTheSegmentsWithoutTheOwner) {
    auto page = PageWithUnit(kFixedOne, kFixedOne);
    const Bytes record = PathRecord(kBounds)
                             .Element(0xFFFF, LineRecord({}, pt(1, 1)))
                             .Element(0xFFFB, BreakRecord())
                             .Element(0xFFFD, ArcRecord(kBounds, pt(1, 1), pt(2, 2)))
                             .WithLength();
    auto path = ReadTagged<PathObjectC>(0xFF43, record, page.get());
    Owned<PathObjectC> copy(static_cast<PathObjectC*>(path->Clone()));
    EXPECT_EQ(copy->owner, nullptr);
    ASSERT_EQ(copy->SegmentCount(), 3);
    // The copy has segments of its own, so changing or releasing one path leaves the other alone.
    EXPECT_NE(copy->GetSegment(0), path->GetSegment(0));
    EXPECT_EQ(copy->GetSegment(0)->owner, nullptr);
    EXPECT_EQ(copy->SubpathCount(), 2);
    // Stored bounds and all elements survive the copy, and writing these elements needs no page.
    EXPECT_EQ(Written(*copy), record);
}

TEST(PathObject, OnlyPathsWithoutSegmentsCompareEqual) {
    PathObjectC a, b;
    EXPECT_TRUE(a.IsEqual(b));
    a.AddSegment(line({}, pt(1, 1)));
    b.AddSegment(line({}, pt(1, 1)));
    // Equal contents do not make two paths equal, so IsEqual cannot be used to find paths with the
    // same geometry.
    EXPECT_FALSE(a.IsEqual(b));
    LineSegmentC notAPath;
    // Being empty is not enough either: the other object must be a path as well.
    EXPECT_FALSE(PathObjectC().IsEqual(notAPath));
}

TEST(PathObject, TheOwnerAndTransformsReachEverySegment) {
    auto page = PageWithUnit(kFixedOne, kFixedOne);
    PathObjectC path;
    square(pt(0, 0), 10, &path);
    path.AddSegment(new SubpathBreakC);
    path.AddSegment(line(pt(20, 0), pt(30, 0)));
    // Here the segments come first and the owner later, so SetOwner has to walk over those already
    // in the path.
    path.SetOwner(page.get(), 3);
    for (int32_t i = 0; i < path.SegmentCount(); ++i)
        EXPECT_EQ(path.GetSegment(i)->owner, page.get());
    Box bounds;
    // Asked for once before the turn, so that bounds remembered from here and not renewed would
    // fail the check below.
    path.GetBounds(bounds);
    path.Transform(TransformC(fx(90)));
    path.GetBounds(bounds);
    // The quarter turn takes (x, y) to (-y, x). The square then spans -10 to 0 across and the line
    // reaches 30 down, so the union has width 10 and height 30.
    EXPECT_EQ(bounds, (Box{fx(-10), 0, fx(10), fx(30)}));
    // Index 2 is the separate line, because the square is one polyline and the break comes second.
    // Its end (30, 0) turns to (0, 30).
    EXPECT_EQ(path.GetSegment(2)->GetEndPoint(), pt(0, 30));
}

// Drawing.

TEST(PathDrawing, DrawsThroughSlot36WhenItsBoundsMeetTheClip) {
    RecordingPortC port;
    port.UsePlacement(kOnePerPoint);
    port.UsePageClip({fx(100), fx(100), fx(100), fx(100)});
    PathObjectC path;
    // The square ends at (100, 100), the very corner where the clip begins. Touching at that one
    // point already counts as meeting it.
    square(pt(90, 90), 10, &path);
    // Drops whatever setting up the port has logged, so that only the calls made by Draw are
    // looked at.
    port.ClearLog();
    path.Draw(port);
    EXPECT_EQ(port.Lines(36),
              (std::vector<std::string>{"36 DrawPath bounds {90 90 10 10}->[90 90 100 100]"}));
    EXPECT_EQ(port.Calls().back().object, &path);
    PathObjectC outside;
    // 89 + 10.99 = 99.99, just short of the clip at 100, so the path must not reach the port's
    // drawing call at all.
    square(pt(89, 89), 10.99, &outside);
    port.ClearLog();
    outside.Draw(port);
    EXPECT_EQ(port.Count(36), 0);
}

}  // namespace
}  // namespace dsq
