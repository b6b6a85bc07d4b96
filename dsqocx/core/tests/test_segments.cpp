// Path segments: their records byte for byte, swap records, bounds,
// transforms, device points, joins, and their drawing on the recording
// port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/objects/segments.h"
#include "core/testsupport/dsqrecords.h"
#include "objecttesting.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

using namespace testing;
using testsupport::ArcRecord;
using testsupport::BreakRecord;
using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::CompactPointList;
using testsupport::CurveChainRecord;
using testsupport::CurveRecord;
using testsupport::FullPointList;
using testsupport::LineRecord;
using testsupport::Written;

using Points = std::vector<Point>;

// Flattens a segment through AppendDevicePoints and regroups the flat x, y, x, y output into
// pairs, so that tests can compare whole lists. The results are device pixel numbers held in Point
// fields, not Fixed page coordinates: an expected {102, 54} is written without fx or pt.
Points devicePoints(const SegmentObjectI& s, const PagePlacement& placement,
                    const Box* clip = nullptr) {
    DevicePointArrayC out;
    s.AppendDevicePoints(1, placement, out, clip);
    Points points;
    // The bound i + 1 keeps the pair read inside the array, and an empty output gives an empty
    // list.
    for (size_t i = 0; i + 1 < out.values.size(); i += 2) {
        points.push_back({out.values[i], out.values[i + 1]});
    }
    return points;
}

// The origin is (0, 0) and one point covers one pixel, so a whole page coordinate and its device
// coordinate are the same number. Expected device points can be read straight off the page points.
const PagePlacement kOnePerPoint{0, 0, kFixedOne, kFixedOne, kFixedOne};

// Records.

struct RecordCase {
    // The name goes into the failure messages, because the tests run through all the cases in one
    // loop.
    const char* name;
    uint16_t tag;
    // The bytes after the tag. The tag itself goes to the reader separately and is not counted in
    // size.
    Bytes record;
    uint32_t size;
};

// Sizes follow from 4-byte coordinates and 2-byte counts: a line is 4 * 4 = 16 bytes, a polyline
// of three points 2 + 3 * 8 = 26, a box with two points 16 + 16 = 32. A chain of n curves stores
// 3n + 1 points, since neighbours share an end: two curves take 2 + 7 * 8 = 58 bytes, and a chain
// of none still holds its start point, 2 + 8 = 10.
std::vector<RecordCase> recordCases() {
    const Point a = pt(1, -2), b = pt(300.5, 4), c = pt(-7, 8), d = pt(9, 10.25);
    return {
        {"line", 0xFFFF, LineRecord(a, b), 16},
        {"polyline", 0xFFFE, FullPointList({a, b, c}), 26},
        {"empty polyline", 0xFFFE, FullPointList({}), 2},
        {"arc", 0xFFFD, ArcRecord({fx(1), fx(2), fx(30), fx(40)}, c, d), 32},
        {"curve", 0xFFFC, CurveRecord(a, b, c, d), 32},
        {"break", 0xFFFB, BreakRecord(), 1},
        {"chain of 2", 0xFFFA, CurveChainRecord({a, b, c, d, a, b, c}), 58},
        {"chain of none", 0xFFFA, CurveChainRecord({d}), 10},
    };
}

TEST(SegmentRecords, ReadWriteAndRecordSizeAgree) {
    for (const RecordCase& c : recordCases()) {
        // The record, then a sentinel that must stay unread.
        Bytes bytes = c.record;
        // Neither sentinel byte is 0x7E, so the break cannot mistake one for its own byte. A
        // reader that takes too much or too little leaves a count other than 2.
        bytes.insert(bytes.end(), {0x34, 0x12});
        uint32_t left = 0;
        auto s = ReadTagged<SegmentObjectI>(c.tag, bytes, nullptr, &left);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(left, 2u) << c.name;
        EXPECT_EQ(s->classTag, c.tag) << c.name;
        // Three answers have to agree: what was read, what is written back, and the size the
        // object announces before it is written.
        EXPECT_EQ(Written(*s), c.record) << c.name;
        EXPECT_EQ(s->RecordSize(), c.size) << c.name;
        EXPECT_EQ(c.record.size(), c.size) << c.name;
    }
}

TEST(SegmentRecords, CutShortIsAnInvalidFile) {
    for (const RecordCase& c : recordCases()) {
        if (c.tag == 0xFFFB) continue;  // a break may be its tag alone
        // Runs over each proper prefix, from no bytes at all to one byte short. That includes cuts
        // between whole fields, such as a chain count of 0 whose start point is missing.
        for (size_t k = 0; k < c.record.size(); ++k) {
            const Bytes cut(c.record.begin(), c.record.begin() + static_cast<long>(k));
            EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged(c.tag, cut); }))
                << c.name << " cut after " << k;
        }
    }
}

TEST(SegmentRecords, FieldsInTheirOrder) {
    const Point s = pt(1, 2), e = pt(3, 4), c1 = pt(5, 6), c2 = pt(7, 8);
    // The curve's record holds both ends first and then the controls, which is also the order of
    // the constructor's arguments. The four points differ, so two swapped fields would show.
    auto curve = ReadTagged<CurveSegmentC>(0xFFFC, CurveRecord(s, e, c1, c2));
    EXPECT_EQ(curve->start, s);
    EXPECT_EQ(curve->end, e);
    EXPECT_EQ(curve->control1, c1);
    EXPECT_EQ(curve->control2, c2);
    auto arc = ReadTagged<ArcSegmentC>(0xFFFD, ArcRecord({fx(1), fx(2), fx(3), fx(4)}, s, e));
    EXPECT_EQ(arc->ellipse, (Box{fx(1), fx(2), fx(3), fx(4)}));
    EXPECT_EQ(arc->start, s);
    EXPECT_EQ(arc->end, e);
    // A chain stores its points in path order instead: start, control, control, end, and so on.
    // Curve i takes points 3i to 3i + 3, so curve 1 is e, c2, c1, s, and GetCurve has to rearrange
    // them into the start, end, control order of a single curve.
    auto chain =
        ReadTagged<CurveChainSegmentC>(0xFFFA, CurveChainRecord({s, c1, c2, e, c2, c1, s}));
    EXPECT_EQ(chain->curveCount, 2);
    EXPECT_EQ(chain->GetStartPoint(), s);
    // The last point repeats the first here, so the chain closes on itself and both ends answer s.
    EXPECT_EQ(chain->GetEndPoint(), s);
    const CurveSegmentC second = chain->GetCurve(1);
    EXPECT_EQ(second.start, e);
    EXPECT_EQ(second.control1, c2);
    EXPECT_EQ(second.control2, c1);
    EXPECT_EQ(second.end, s);
}

TEST(SegmentRecords, ABreakWithoutItsByteLeavesTheNextTagUnread) {
    // Three followers: the bytes of another tag, two 0x7E bytes, and the end of the data. The
    // break takes one byte in the second case and none in the others, leaving 2, 1 and 0 bytes.
    for (const Bytes& next : {Bytes{0xFF, 0xFF}, Bytes{0x7E, 0x7E}, Bytes{}}) {
        Bytes bytes = next;
        uint32_t left = 0;
        auto brk = ReadTagged<SubpathBreakC>(0xFFFB, bytes, nullptr, &left);
        ASSERT_NE(brk, nullptr);
        // A 0x7E is the break's own byte.
        EXPECT_EQ(left, next.size() == 2 && next[0] == 0x7E ? 1u : next.size());
        // The byte is written whether or not it was there on reading, so a record without it comes
        // back one byte longer.
        EXPECT_EQ(Written(*brk), (Bytes{0x7E}));
    }
}

TEST(SegmentRecords, BadCountsAreInvalidFiles) {
    const struct {
        const char* name;
        uint16_t tag;
        // Each case supplies some bytes after its count, so the reader has to weigh the count
        // against them. Two curves need 7 points or 56 bytes and get 48; 100 points need 800 bytes
        // and get 64. A count of -32768 has no positive counterpart in 16 bits, which matters
        // because a negative count marks the compact form.
        Bytes bytes;
    } cases[] = {
        {"negative chain count", 0xFFFA, ByteBuilder().i16(-1).fill(40, 0).data()},
        {"chain of 2 with 6 points", 0xFFFA, ByteBuilder().i16(2).fill(48, 0).data()},
        {"polyline count -32768", 0xFFFE, ByteBuilder().i16(-32768).fill(64, 0).data()},
        {"polyline longer than its bytes", 0xFFFE, ByteBuilder().i16(100).fill(64, 0).data()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged(c.tag, c.bytes); })) << c.name;
    }
}

TEST(SegmentRecords, CompactPolylinesOnTheirPage) {
    // The page's device unit turns the compact whole numbers into points: 10 * 0.5 = 5 and 7 * 0.5
    // = 3.5. The page must be passed to the reader, because the record does not carry the unit.
    auto page = PageWithUnit(fx(0.5), fx(0.5));
    const Bytes compact = CompactPointList({10, 12, 7}, {1, 2, 3});
    auto polyline = ReadTagged<PolylineSegmentC>(0xFFFE, compact, page.get());
    EXPECT_EQ(polyline->points, (Points{pt(5, 0.5), pt(6, 1), pt(3.5, 1.5)}));
    // The compact form takes 2 bytes for the count and 4 for a point, 2 + 3 * 4 = 14, against 8
    // bytes for a point in the full form.
    EXPECT_EQ(polyline->RecordSize(), 14u);
    EXPECT_EQ(Written(*polyline), compact);
    // Without its page the same polyline is written in full.
    polyline->SetOwner(nullptr, 3);
    // RecordSize depends on the current owner, so a size taken before SetOwner must not be used
    // for a record written after it. The points themselves stay as they were.
    EXPECT_EQ(polyline->RecordSize(), 26u);
    EXPECT_EQ(Written(*polyline), FullPointList({pt(5, 0.5), pt(6, 1), pt(3.5, 1.5)}));
}

// Swap records.

TEST(SegmentSwap, BodiesComeBackWithTheirOwner) {
    // The swap record is the object's body as WriteBody and ReadBody exchange it, without a tag.
    // Unlike the file record it brings back the owner as well as the geometry.
    auto page = PageWithUnit(fx(0.5), fx(0.5));
    for (const RecordCase& c : recordCases()) {
        auto s = ReadTagged<SegmentObjectI>(c.tag, c.record);
        s->SetOwner(page.get(), 3);
        Box bounds;
        s->GetBounds(bounds);
        MemoryOutputStreamC out;
        s->WriteBody(out);
        ChunkBytes in(Bytes(out.Data(), out.Data() + out.Size()));
        // This object is read without a page, so the owner it has after ReadBody can have come
        // from the body alone.
        auto back = ReadTagged<SegmentObjectI>(c.tag, c.record);
        back->ReadBody(in.stream);
        // ReadBody must take exactly what WriteBody put out; a leftover byte would shift whatever
        // is read next from the same stream.
        EXPECT_EQ(in.Left(), 0u) << c.name;
        EXPECT_EQ(back->owner, page.get()) << c.name;
        Box backBounds;
        back->GetBounds(backBounds);
        EXPECT_EQ(backBounds, bounds) << c.name;
        // Compared once the owner is back, because a polyline's file record can take a different
        // form with a page than without one.
        EXPECT_EQ(Written(*back), Written(*s)) << c.name;
    }
}

TEST(SegmentSwap, ObjectSizeCountsTheStoredPoints) {
    const Point a = pt(1, 2);
    PolylineSegmentC polyline(3, Points{a, a, a}.data());
    // Points kept outside the object are added to its own size: three points of 8 bytes make 24,
    // and a chain of one curve has 4 points, 32 bytes. The classes with fixed fields answer their
    // plain sizeof.
    EXPECT_EQ(polyline.ObjectSize(), sizeof(PolylineSegmentC) + 24);
    CurveChainSegmentC chain(CurveSegmentC(a, a, a, a));
    EXPECT_EQ(chain.ObjectSize(), sizeof(CurveChainSegmentC) + 32);
    EXPECT_EQ(LineSegmentC().ObjectSize(), sizeof(LineSegmentC));
    EXPECT_EQ(ArcSegmentC().ObjectSize(), sizeof(ArcSegmentC));
    EXPECT_EQ(CurveSegmentC().ObjectSize(), sizeof(CurveSegmentC));
    EXPECT_EQ(SubpathBreakC().ObjectSize(), sizeof(SubpathBreakC));
}

// Geometry.

TEST(SegmentGeometry, Bounds) {
    // A Box is left, top, width and height, so the expected values are differences: the line from
    // (5, 1) to (2, 7) gives {2, 1, 3, 6}. A curve's bounds take in its control points, x from -2
    // to 12 and y from -3 to 5, which can be larger than the drawn curve. Segments without points
    // answer a zero box.
    const struct {
        const char* name;
        Owned<SegmentObjectI> segment;
        Box bounds;
    } cases[] = {
        {"line",
         Owned<SegmentObjectI>(new LineSegmentC(pt(5, 1), pt(2, 7))),
         {fx(2), fx(1), fx(3), fx(6)}},
        {"curve",
         Owned<SegmentObjectI>(new CurveSegmentC(pt(0, 0), pt(10, 0), pt(-2, 5), pt(12, -3))),
         {fx(-2), fx(-3), fx(14), fx(8)}},
        {"polyline",
         Owned<SegmentObjectI>(
             new PolylineSegmentC(3, Points{pt(1, 1), pt(4, -1), pt(2, 6)}.data())),
         {fx(1), fx(-1), fx(3), fx(7)}},
        {"empty polyline", Owned<SegmentObjectI>(new PolylineSegmentC()), {0, 0, 0, 0}},
        {"break", Owned<SegmentObjectI>(new SubpathBreakC()), {0, 0, 0, 0}},
        {"empty chain", Owned<SegmentObjectI>(new CurveChainSegmentC()), {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Box bounds;
        c.segment->GetBounds(bounds);
        EXPECT_EQ(bounds, c.bounds) << c.name;
    }
}

TEST(SegmentGeometry, TransformsMapPointsAndCachedBounds) {
    // A quarter turn maps (x, y) to (-y, x) and keeps boxes parallel to the axes; a turn by 30
    // degrees does not, and the two take different ways through Transform.
    const TransformC quarter(fx(90));
    const TransformC slant(fx(30));
    ArcSegmentC arc;
    arc.ellipse = {fx(1), fx(2), fx(4), fx(6)};
    arc.Transform(quarter);
    // The ellipse spans x 1 to 5 and y 2 to 8. After the turn x runs from -8 to -2 and y from 1 to
    // 5, so width and height change places.
    EXPECT_EQ(arc.ellipse, (Box{fx(-8), fx(1), fx(6), fx(4)}));
    arc.Transform(slant);
    // A Box cannot describe an ellipse turned off the axes, so the box becomes zero. The old
    // extent is gone after that, and turning back does not restore it.
    EXPECT_EQ(arc.ellipse, (Box{0, 0, 0, 0}));

    PolylineSegmentC polyline(2, Points{pt(0, 0), pt(10, 0)}.data());
    Box bounds;
    // Asking for the bounds before the transform fills the cache, so the next answer shows whether
    // Transform kept it in step with the points.
    polyline.GetBounds(bounds);
    polyline.Transform(quarter);
    polyline.GetBounds(bounds);
    EXPECT_EQ(polyline.points, (Points{pt(0, 0), pt(0, 10)}));
    EXPECT_EQ(bounds, (Box{0, 0, 0, fx(10)}));
    // Turned off the axes the cached bounds are made again from the points.
    polyline.Transform(slant);
    polyline.GetBounds(bounds);
    Box expected;
    PointsBounds(2, polyline.points.data(), expected);
    EXPECT_EQ(bounds, expected);
}

TEST(SegmentGeometry, DevicePoints) {
    // The origin is pixel (100, 50) and a pixel is half a point. Point (1, 2) lands on 100 + 2 and
    // 50 + 4; for (3.25, -4) the x value 106.5 rounds to 107 and y is 50 - 8 = 42.
    const PagePlacement twoPerPoint{100, 50, fx(0.5), fx(0.5), kFixedOne};
    const Point a = pt(1, 2), b = pt(3.25, -4);
    EXPECT_EQ(devicePoints(LineSegmentC(a, b), twoPerPoint), (Points{{102, 54}, {107, 42}}));
    // Repeated points of a polyline are kept, unlike the coinciding points of a curve below.
    EXPECT_EQ(devicePoints(PolylineSegmentC(3, Points{a, a, b}.data()), twoPerPoint),
              (Points{{102, 54}, {102, 54}, {107, 42}}));
    ArcSegmentC arc;
    arc.ellipse = {0, 0, fx(10), fx(10)};
    // Arcs and breaks add nothing to a list of device points, so a caller that gathers an outline
    // this way gets no trace of them.
    EXPECT_TRUE(devicePoints(arc, twoPerPoint).empty());
    EXPECT_TRUE(devicePoints(SubpathBreakC(), twoPerPoint).empty());
    // A curve whose four points coincide adds nothing after its start.
    EXPECT_EQ(devicePoints(CurveSegmentC(a, a, a, a), twoPerPoint), (Points{{102, 54}}));
    // A straight curve is its two ends.
    EXPECT_EQ(devicePoints(CurveSegmentC(pt(0, 0), pt(30, 0), pt(10, 0), pt(20, 0)), kOnePerPoint),
              (Points{{0, 0}, {30, 0}}));
}

TEST(SegmentGeometry, ACurveOutsideTheClipIsItsEndPoint) {
    // All four points of the first curve have x of 200 or more, beyond the clip's right edge at
    // 100. It collapses to its start and end, while the same curve without a clip is divided into
    // more than ten points.
    const Box clip{0, 0, fx(100), fx(100)};
    // Wholly to the right, starting outside.
    const CurveSegmentC outside(pt(200, 0), pt(300, 50), pt(250, 100), pt(200, 100));
    EXPECT_EQ(devicePoints(outside, kOnePerPoint, &clip), (Points{{200, 0}, {300, 50}}));
    EXPECT_GT(devicePoints(outside, kOnePerPoint).size(), 10u);
    // Starting inside, the visible part is flattened and the rest is not.
    const CurveSegmentC entering(pt(50, 50), pt(300, 50), pt(250, 100), pt(200, 100));
    const size_t clipped = devicePoints(entering, kOnePerPoint, &clip).size();
    EXPECT_GT(clipped, 2u);
    // Half is a loose bound on purpose: it shows that the part beyond x = 100 was not subdivided,
    // without tying the test to an exact number of points.
    EXPECT_LT(clipped, devicePoints(entering, kOnePerPoint).size() / 2);
}

TEST(SegmentGeometry, CurvesFarFromTheOriginFlattenAsNearIt) {
    // Halving sums and tolerances are exact beyond 16384 points: moved by
    // 20000 points, a curve's device points move by as much.
    const CurveSegmentC near(pt(1, 1), pt(400, 300), pt(150, 600), pt(500, -100));
    // The shift puts coordinates above 16384, where the sum of two of them no longer fits a 32-bit
    // Fixed. A midpoint formed by a plain 32-bit add and halve would go wrong there. The shifted
    // values themselves still fit.
    const Fixed shift = fx(20000);
    CurveSegmentC far = near;
    for (Point* p : {&far.start, &far.end, &far.control1, &far.control2}) p->x += shift;
    Points expected = devicePoints(near, kOnePerPoint);
    // A plain 20000 and not the Fixed shift, since these are pixels and one pixel is one point
    // here.
    for (Point& p : expected) p.x += 20000;
    EXPECT_EQ(devicePoints(far, kOnePerPoint), expected);
    // Makes sure the curve was really subdivided; two short lists could agree without reaching the
    // halving at all.
    EXPECT_GT(expected.size(), 100u);
}

TEST(SegmentGeometry, TheChainIsItsCurves) {
    const CurveSegmentC first(pt(0, 0), pt(50, 50), pt(0, 50), pt(50, 0));
    const CurveSegmentC second(pt(50, 50), pt(90, 10), pt(80, 80), pt(100, 100));
    CurveChainSegmentC chain(first);
    // AppendCurve takes a curve that starts where the chain ends and answers 1. The second call
    // offers a curve starting at (0, 0) while the chain now ends at (90, 10), so it answers 0 and
    // the count stays at 2.
    EXPECT_EQ(chain.AppendCurve(second), 1);
    EXPECT_EQ(chain.AppendCurve(first), 0);
    EXPECT_EQ(chain.curveCount, 2);
    // The chain's device points are those of its curves one after the other, start points
    // included, so the shared point (50, 50) appears twice in a row.
    Points expected = devicePoints(first, kOnePerPoint);
    const Points tail = devicePoints(second, kOnePerPoint);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(devicePoints(chain, kOnePerPoint), expected);
}

TEST(SegmentJoins, LinesJoinAtEitherEnd) {
    // The polyline runs from a to b. A line that shares an end with it adds its other end on that
    // side, and the shared point is stored once. In the last case the line from b to a fits at
    // both ends; its start is compared with the polyline's end first, so a is appended and not put
    // in front.
    const Point a = pt(0, 0), b = pt(1, 0), x = pt(5, 5), y = pt(6, 6);
    const struct {
        const char* name;
        LineSegmentC line;
        int32_t joined;
        Points points;
    } cases[] = {
        {"start at the end", {b, x}, 1, {a, b, x}},
        {"end at the end", {x, b}, 1, {a, b, x}},
        {"start at the start", {a, x}, 1, {x, a, b}},
        {"end at the start", {x, a}, 1, {x, a, b}},
        {"elsewhere", {x, y}, 0, {a, b}},
        {"the first test wins", {b, a}, 1, {a, b, a}},
    };
    for (const auto& k : cases) {
        PolylineSegmentC polyline(2, Points{a, b}.data());
        Box bounds;
        // Fills the bounds cache before the join. A join that added a point without updating or
        // dropping the cache would fail the comparison below.
        polyline.GetBounds(bounds);
        EXPECT_EQ(polyline.JoinLine(k.line), k.joined) << k.name;
        EXPECT_EQ(polyline.points, k.points) << k.name;
        polyline.GetBounds(bounds);
        Box expected;
        PointsBounds(polyline.Count(), polyline.points.data(), expected);
        EXPECT_EQ(bounds, expected) << k.name;
    }
}

TEST(SegmentJoins, PolylinesJoinAtEitherEnd) {
    // The other polyline is reversed where needed so that the shared points meet, and the shared
    // point is kept once: 2 + 3 - 1 = 4 points. Joined at this polyline's start, the other's
    // points go in front, so {a, p, q} becomes q, p, a, b.
    const Point a = pt(0, 0), b = pt(1, 0), p = pt(7, 7), q = pt(8, 8);
    const struct {
        const char* name;
        Points other;
        int32_t joined;
        Points points;
    } cases[] = {
        {"end to start", {b, p, q}, 1, {a, b, p, q}},
        {"end to end", {q, p, b}, 1, {a, b, p, q}},
        {"start to start", {a, p, q}, 1, {q, p, a, b}},
        {"start to end", {q, p, a}, 1, {q, p, a, b}},
        {"apart", {p, q}, 0, {a, b}},
    };
    for (const auto& k : cases) {
        PolylineSegmentC polyline(2, Points{a, b}.data());
        const PolylineSegmentC other(static_cast<int32_t>(k.other.size()), k.other.data());
        EXPECT_EQ(polyline.JoinPolyline(other), k.joined) << k.name;
        EXPECT_EQ(polyline.points, k.points) << k.name;
    }
}

TEST(SegmentJoins, JoinsStopWhereARecordCannotHoldThePoints) {
    Points many(kMaxStoredCount);
    // The points all differ and lie on y = 0, so a line from the last one to (1, 1) meets the
    // polyline at its end and nowhere else. The refusal can then come from the count alone.
    for (size_t i = 0; i < many.size(); ++i) many[i] = {static_cast<Fixed>(i), 0};
    PolylineSegmentC full(kMaxStoredCount, many.data());
    EXPECT_EQ(full.JoinLine(LineSegmentC(many.back(), pt(1, 1))), 0);
    PolylineSegmentC almost(kMaxStoredCount - 1, many.data());
    // One below the limit there is room for exactly one more point, which pins the limit from both
    // sides.
    EXPECT_EQ(almost.JoinLine(LineSegmentC(almost.points.back(), pt(1, 1))), 1);
    EXPECT_EQ(almost.Count(), kMaxStoredCount);
}

// Drawing.

struct Port : RecordingPortC {
    // Placement and clip are set first and the log cleared last, so that a test sees what its Draw
    // calls caused and nothing from the setup.
    Port() {
        UsePlacement(kOnePerPoint);
        UsePageClip({fx(10), fx(10), fx(100), fx(100)});
        ClearLog();
    }
};

TEST(SegmentDrawing, EachClassCallsItsSlotWhenItsBoundsMeetTheClip) {
    // The clip is {10 10 100 100}; a touching edge counts.
    const struct {
        // What is tested is the bounds, not the shape itself. The line to (9, 20) misses because
        // its right edge 9 lies left of 10; the polyline from x = 110 touches the clip's right
        // edge, 10 + 100, and the one from 111 does not. Zero width or height does not make bounds
        // miss.
        const char* name;
        Owned<SegmentObjectI> segment;
        std::vector<std::string> lines;
    } cases[] = {
        {"line touching",
         Owned<SegmentObjectI>(new LineSegmentC(pt(0, 0), pt(10, 10))),
         {"25 DrawLine (0 0)->(0 0) (10 10)->(10 10)"}},
        {"line outside", Owned<SegmentObjectI>(new LineSegmentC(pt(0, 0), pt(9, 20))), {}},
        {"zero-length line inside",
         Owned<SegmentObjectI>(new LineSegmentC(pt(50, 50), pt(50, 50))),
         {"25 DrawLine (50 50)->(50 50) (50 50)->(50 50)"}},
        {"polyline",
         Owned<SegmentObjectI>(new PolylineSegmentC(2, Points{pt(110, 0), pt(120, 10)}.data())),
         {"26 DrawPolyline 2 (110 0)->(110 0) (120 10)->(120 10) bounds {110 0 10 10}->[110 0 120 "
          "10]"}},
        {"polyline outside",
         Owned<SegmentObjectI>(new PolylineSegmentC(2, Points{pt(111, 0), pt(120, 10)}.data())),
         {}},
        {"empty polyline", Owned<SegmentObjectI>(new PolylineSegmentC()), {}},
        {"curve",
         Owned<SegmentObjectI>(new CurveSegmentC(pt(20, 20), pt(40, 20), pt(25, 20), pt(35, 20))),
         {"27 DrawPathOutline device 2 (20 20) (40 20) bounds {20 20 20 0}->[20 20 40 20]"}},
        {"curve outside",
         Owned<SegmentObjectI>(new CurveSegmentC(pt(0, 0), pt(5, 5), pt(9, 0), pt(0, 9))),
         {}},
        {"break", Owned<SegmentObjectI>(new SubpathBreakC()), {}},
    };
    for (const auto& c : cases) {
        Port port;
        c.segment->Draw(port);
        std::vector<std::string> lines = port.Lines();
        // Entries of slot 62 are not among the drawing calls compared here and are dropped first;
        // the space in the prefix keeps the match to that exact number.
        std::erase_if(lines, [](const std::string& l) { return l.rfind("62 ", 0) == 0; });
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    Port port;
    ArcSegmentC arc;
    // The ellipse's box meets the clip in the single corner (10, 10). Narrowed to 9.5 below, it no
    // longer reaches it and slot 29 is not called.
    arc.ellipse = {0, 0, fx(10), fx(10)};
    arc.start = pt(10, 5);
    arc.end = pt(5, 0);
    arc.Draw(port);
    EXPECT_EQ(port.Lines(29),
              (std::vector<std::string>{"29 DrawArc {0 0 10 10}->[0 0 10 10] (10 5)->(10 5) "
                                        "(5 0)->(5 0)"}));
    arc.ellipse = {0, 0, fx(9.5), fx(10)};
    port.ClearLog();
    arc.Draw(port);
    EXPECT_EQ(port.Count(29), 0);
}

TEST(SegmentDrawing, ALineIsWidenedByHalfThePenWidth) {
    // Ends 3 points left of the clip: a pen of width 6 reaches it, a
    // thinner one does not.
    const LineSegmentC line(pt(0, 50), pt(7, 50));
    // Half the pen is added on each side: 7 + 3 = 10 touches the clip, 7 + 2.995 does not, and a
    // width of 0 adds nothing.
    for (const auto& [width, drawn] :
         {std::pair{fx(6), 1}, std::pair{fx(5.99), 0}, std::pair{Fixed{0}, 0}}) {
        Port port;
        LineSegmentC copy = line;
        copy.DrawWithPenWidth(port, width);
        EXPECT_EQ(port.Count(25), drawn) << width;
    }
    // The width here is 5 raw Fixed units. Its half is cut to 2, the origin moves out by 2 and the
    // size grows by twice that, so by 4 and not 5.
    EXPECT_EQ(WidenBounds({fx(1), fx(2), fx(3), fx(4)}, 5),
              (Box{fx(1) - 2, fx(2) - 2, fx(3) + 4, fx(4) + 4}));
}

TEST(SegmentDrawing, AChainIsDrawnCurveByCurve) {
    // Slot 28 declines; the first curve lies outside the clip on its own.
    const CurveSegmentC first(pt(120, 20), pt(150, 20), pt(130, 20), pt(140, 20));
    const CurveSegmentC second(pt(150, 20), pt(60, 60), pt(100, 60), pt(80, 60));
    const CurveSegmentC third(pt(60, 60), pt(20, 20), pt(50, 50), pt(30, 30));
    CurveChainSegmentC chain(first);
    chain.AppendCurve(second);
    chain.AppendCurve(third);
    Port port;
    chain.Draw(port);
    // The chain is offered whole to slot 28, and after the refusal each curve goes through its own
    // clip test to slot 27. The first curve starts at x = 120, right of the clip's edge at 110, so
    // two of the three arrive.
    EXPECT_EQ(port.Slots(), (std::vector<int32_t>{28, 27, 27}));
    EXPECT_EQ(port.Calls()[0].object, &chain);
    EXPECT_EQ(
        port.Lines(28),
        (std::vector<std::string>{"28 DrawCurveChain bounds {20 20 130 40}->[20 20 150 60]"}));
    const std::vector<std::string> outlines = port.Lines(27);
    // Matched by its bounds alone, because the number of device points of this bent curve is not
    // what is tested. The third curve is straight and its line can be given in full.
    EXPECT_NE(outlines[0].find("bounds {60 20 90 40}"), std::string::npos) << outlines[0];
    EXPECT_EQ(outlines[1],
              "27 DrawPathOutline device 2 (60 60) (20 20) bounds {20 20 40 40}->[20 "
              "20 60 60]");
}

TEST(SegmentDrawing, TheOutlineComesThroughThePortsPlacementAndClip) {
    // Two pixels per point from (10, 20).
    Port port;
    port.UsePlacement({10, 20, fx(0.5), fx(0.5), kFixedOne});
    port.UsePageClip({0, 0, fx(20), fx(20)});
    port.ClearLog();
    // The end (10, 0) lands on 10 + 10 / 0.5 = 30, so the device points carry the port's placement
    // while the bounds are logged in page coordinates as well.
    CurveSegmentC straight(pt(0, 0), pt(10, 0), pt(3, 0), pt(6, 0));
    straight.Draw(port);
    EXPECT_EQ(port.Lines(27),
              (std::vector<std::string>{
                  "27 DrawPathOutline device 2 (10 20) (30 20) bounds {0 0 10 0}->[10 "
                  "20 30 20]"}));
    // A curve that enters the clip rectangle from far outside: what lies
    // outside is made of fewer, straight pieces.
    CurveSegmentC entering(pt(300, 10), pt(10, 10), pt(200, 200), pt(100, -100));
    // Draws the curve under the given clip and reads the number of device points from the log
    // line: stoi stops at the space after the count. The at(0) throws when no outline was drawn,
    // which fails the test instead of reading past the end.
    auto outlinePoints = [&](const Box& clip) {
        port.UsePageClip(clip);
        port.ClearLog();
        entering.Draw(port);
        const std::string line = port.Lines(27).at(0);
        return std::stoi(line.substr(std::string("27 DrawPathOutline device ").size()));
    };
    const int clipped = outlinePoints({0, 0, fx(20), fx(20)});
    const int whole = outlinePoints({0, 0, fx(1000), fx(1000)});
    EXPECT_LT(clipped, whole / 2);
    // Both end at the curve's end.
    EXPECT_NE(port.Lines(27).at(0).find(" (30 40) bounds "), std::string::npos);
}

}  // namespace
}  // namespace dsq
