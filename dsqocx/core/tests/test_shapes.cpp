// The closed shapes, the dot and the blend: records byte for byte against
// hand-written vectors, the slots they draw through and when, blend
// parameters and hostile records.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "core/objects/shapes.h"
#include "core/testsupport/dsqrecords.h"
#include "objecttesting.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

using namespace testing;
using testsupport::ByteBuilder;
using testsupport::CompactPointList;
using testsupport::FullPointList;
using testsupport::Written;
using Bytes = std::vector<uint8_t>;

// Puts an edge list behind a point list to make one record. The first argument is a copy, so the
// caller's bytes are not changed.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The slot calls an object's Draw made, after what the port logged before.
std::vector<RecordedCall> DrawCalls(GraphicObjectI& object, const Box& clip) {
    // A new port for each call, so one object can be drawn under several clips without the calls
    // adding up.
    RecordingPortC port;
    port.pageClip = clip;
    // The mark separates what the port had already logged from what Draw adds.
    const size_t before = port.Calls().size();
    object.Draw(port);
    // Calls are copied out, because the port and its log end with this function.
    std::vector<RecordedCall> calls;
    for (size_t i = before; i < port.Calls().size(); ++i) {
        const RecordedCall& c = port.Calls()[i];
        // Selections the slot asked for are not the slot.
        if (c.slot == 8 || c.slot == 10 || (c.slot >= 30 && c.slot <= 35) || c.slot == 38) {
            calls.push_back(c);
        }
    }
    return calls;
}

// A page of 612 by 792 points, US Letter. The shapes below lie inside it or reach into it, so this
// clip lets them through.
const Box kPage{0, 0, fx(612), fx(792)};

TEST(ShapeRecords, HiddenEdgesStoreBytesBelow256EntriesAndWordsFrom256) {
    // With 400 points the indices up to 299 used below are all valid edges. The 3 entries are
    // still stored as bytes in a polygon this large: the width follows the number of entries, not
    // the number of points.
    std::vector<Point> points(400);
    for (size_t i = 0; i < points.size(); ++i) points[i] = pt(double(i), double(i % 7));
    for (size_t m : {size_t{3}, size_t{300}}) {
        ByteBuilder edges;
        edges.u16(static_cast<uint16_t>(m));
        for (size_t i = 0; i < m; ++i) {
            if (m < 256) {
                edges.u8(static_cast<uint8_t>(i * 2));
            } else {
                edges.u16(static_cast<uint16_t>(i));
            }
        }
        // Behind the 2-byte count come 3 bytes in the first case and 600 in the second.
        EXPECT_EQ(edges.size() - 2, m < 256 ? m : 2 * m);
        const Bytes record = Concat(FullPointList(points), edges.data());
        // Starts at 1 so that the 0 expected below must have been set by the reader.
        uint32_t left = 1;
        auto polygon = ReadTagged<HiddenEdgePolygonC>(0xFFE8, record, nullptr, &left);
        ASSERT_NE(polygon, nullptr);
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(polygon->hiddenEdges.size(), m);
        EXPECT_EQ(Written(*polygon), record);
        EXPECT_EQ(polygon->ObjectSize(), 0u);
    }
}

TEST(ShapeRecords, HiddenEdgesOutOfOrderComeBackSortedAndOutOfRangeAreInvalid) {
    const std::vector<Point> points = {pt(0, 0), pt(10, 0), pt(10, 10), pt(0, 10)};
    ByteBuilder unordered;
    // The list 3, 0, 2 is accepted and sorted on reading, so the record written back differs from
    // the one read in the order of its last three bytes.
    unordered.u16(3).u8(3).u8(0).u8(2);
    auto polygon =
        ReadTagged<HiddenEdgePolygonC>(0xFFE8, Concat(FullPointList(points), unordered.data()));
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->hiddenEdges, (std::vector<uint16_t>{0, 2, 3}));
    ByteBuilder sorted;
    sorted.u16(3).u8(0).u8(2).u8(3);
    EXPECT_EQ(Written(*polygon), Concat(FullPointList(points), sorted.data()));

    ByteBuilder beyond;
    // Four points make four edges, 0 to 3, so 4 is the first index out of range.
    beyond.u16(1).u8(4);
    EXPECT_TRUE(FailsAsInvalidFile([&] {
        ReadTagged<HiddenEdgePolygonC>(0xFFE8, Concat(FullPointList(points), beyond.data()));
    }));
    ByteBuilder cut;
    // Announces five entries and brings one.
    cut.u16(5).u8(0);
    EXPECT_TRUE(FailsAsInvalidFile([&] {
        ReadTagged<HiddenEdgePolygonC>(0xFFE8, Concat(FullPointList(points), cut.data()));
    }));
}

TEST(ShapeRecords, BlendOfAnotherKindIsKeptAndDrawsNothing) {
    for (int16_t kind : {int16_t{2}, int16_t{3}}) {
        ByteBuilder b;
        // For these kinds the second word is the length in bytes of what follows. The content is
        // kept as it is, which lets the record be skipped and written back without being
        // understood.
        b.i16(kind).i16(10).fill(10, 0x5A);
        ByteBuilder record = b;
        record.u8(0xEE);  // the next record
        uint32_t left = 0;
        auto blend = ReadTagged<BlendObjectC>(0xFFC8, record.data(), nullptr, &left);
        ASSERT_NE(blend, nullptr);
        EXPECT_EQ(left, 1u);  // 2 + 2 + 10 bytes taken
        EXPECT_EQ(Written(*blend), b.data());
        int32_t steps = 0;
        Box s, e;
        RgbColor c1, c2;
        // The answer 0 says that there are no parameters; the boxes and colours passed in hold
        // nothing to use then.
        EXPECT_EQ(blend->GetParameters(steps, s, e, c1, c2), 0);
        RecordingPortC port;
        port.pageClip = kPage;
        const size_t before = port.Calls().size();
        blend->Draw(port);
        EXPECT_EQ(port.Calls().size(), before);
    }
    ByteBuilder negative;
    // A negative length and a length beyond the data are both refused, even though the content of
    // such a blend is not interpreted.
    negative.i16(2).i16(-1);
    EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged<BlendObjectC>(0xFFC8, negative.data()); }));
    ByteBuilder tooLong;
    tooLong.i16(2).i16(100).fill(10, 0);
    EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged<BlendObjectC>(0xFFC8, tooLong.data()); }));
}

TEST(ShapeRecords, BlendOfKindZeroAnswersItsParametersAndDrawsBands) {
    ByteBuilder b;
    // For kind 0 the second word is the number of steps and not a length. Two boxes and two
    // colours of three bytes follow, 2 + 2 + 32 + 6 = 42 bytes.
    b.i16(0).i16(4);
    b.i32(fx(0)).i32(fx(0)).i32(fx(1)).i32(fx(10));
    b.i32(fx(30)).i32(fx(0)).i32(fx(1)).i32(fx(10));
    b.u8(100).u8(0).u8(0).u8(0).u8(0).u8(200);
    auto blend = ReadTagged<BlendObjectC>(0xFFC8, b.data());
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(Written(*blend), b.data());
    int32_t steps = 0;
    Box s, e;
    RgbColor c1, c2;
    ASSERT_NE(blend->GetParameters(steps, s, e, c1, c2), 0);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(s, (Box{0, 0, fx(1), fx(10)}));
    EXPECT_EQ(e, (Box{fx(30), 0, fx(1), fx(10)}));
    EXPECT_EQ(c1.red, 100);
    EXPECT_EQ(c2.blue, 200);
    Box bounds;
    blend->GetBounds(bounds);
    // The bounds enclose the first and the last box: from 0 to 30 + 1 across, and 10 high.
    EXPECT_EQ(bounds, (Box{0, 0, fx(31), fx(10)}));
    const auto calls = DrawCalls(*blend, kPage);
    // One call for each of the 4 steps. With the clip below starting at (100, 100), beyond the
    // bounds, no band is drawn at all.
    EXPECT_EQ(calls.size(), 4u);
    for (const RecordedCall& c : calls) EXPECT_EQ(c.slot, 10);
    EXPECT_TRUE(DrawCalls(*blend, {fx(100), fx(100), fx(5), fx(5)}).empty());
}

TEST(ShapeRecords, CompactPolygonAndDotUseThePageDeviceUnit) {
    // A device unit of a quarter point: 150 units are 37.5 points and 25 units are 6.25.
    auto page = PageWithUnit(fx(0.25), fx(0.25));
    // Deltas 100, 50 and 0, 25.
    const Bytes record = CompactPointList({100, 150}, {0, 25});
    auto polygon = ReadTagged<PolygonObjectC>(0xFFEF, record, page.get());
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->points, (std::vector<Point>{pt(25.0, 0.0), pt(37.5, 6.25)}));
    EXPECT_EQ(Written(*polygon), record);

    // A count of -4 is the compact form.
    const Bytes four = CompactPointList({0, 4, 4, 0}, {0, 0, 4, 4});
    auto compact = ReadTagged<PolygonObjectC>(0xFFEF, four, page.get());
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->Count(), 4);
    EXPECT_EQ(compact->points[2], pt(1.0, 1.0));

    ByteBuilder dotRecord;
    dotRecord.i32(fx(3)).i32(fx(4)).u8(10).u8(20).u8(30);
    // Read without a page on purpose. The dot's record holds a position and a colour but no size;
    // the size is one device unit of the page that owns it, and so is known after SetOwner.
    auto dot = ReadTagged<DotObjectC>(0xFFF0, dotRecord.data());
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(Written(*dot), dotRecord.data());
    // Without a page the dot has no size and is not drawn.
    Box bounds;
    dot->GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{fx(3), fx(4), 0, 0}));
    EXPECT_TRUE(DrawCalls(*dot, kPage).empty());
    dot->SetOwner(page.get(), 3);
    dot->GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{fx(3), fx(4), fx(0.25), fx(0.25)}));
    const auto calls = DrawCalls(*dot, kPage);
    // With the page the dot is a square of 0.25 points and goes to slot 10, the slot the blend's
    // bands use.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, 10);
    EXPECT_NE(calls[0].text.find("exact 1"), std::string::npos) << calls[0].text;
}

TEST(ShapeDrawing, EachShapeGoesToItsSlotOnlyWhenItMeetsThePageClip) {
    // The records share a leading box and differ in what follows: nothing, one pair for the corner
    // size, or two points. The second point, (40, 40), lies outside the box, which ends at (30,
    // 30).
    ByteBuilder four, six, eight;
    four.i32(fx(10)).i32(fx(10)).i32(fx(20)).i32(fx(20));
    six = four;
    six.i32(fx(3)).i32(fx(4));
    // Built from four again and not from six, since the corner pair is no part of this record.
    eight = four;
    eight.i32(fx(0)).i32(fx(0)).i32(fx(40)).i32(fx(40));
    struct Case {
        uint16_t tag;
        const ByteBuilder* record;
        int32_t slot;
    } cases[] = {{0xFFEE, &four, 8},
                 {0xFFED, &four, 33},
                 {0xFFEA, &six, 30},
                 {0xFFEC, &eight, 34},
                 {0xFFEB, &eight, 35}};
    for (const Case& c : cases) {
        auto object = ReadTagged(c.tag, c.record->data());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Written(*object), c.record->data());
        Box bounds;
        object->GetBounds(bounds);
        // The bounds are the box alone; the point (40, 40) in the longer records does not widen
        // them.
        EXPECT_EQ(bounds, (Box{fx(10), fx(10), fx(20), fx(20)}));
        const auto calls = DrawCalls(*object, kPage);
        ASSERT_EQ(calls.size(), 1u) << c.tag;
        EXPECT_EQ(calls[0].slot, c.slot);
        // Touching edges count; a clip beyond them does not.
        EXPECT_EQ(DrawCalls(*object, {fx(30), fx(30), fx(5), fx(5)}).size(), 1u) << c.tag;
        // The box ends at x = 30, so a clip that starts at 31 misses by one point, while the one
        // above meets it in the single corner (30, 30).
        EXPECT_TRUE(DrawCalls(*object, {fx(31), fx(10), fx(5), fx(5)}).empty()) << c.tag;
    }
}

TEST(ShapeDrawing, HiddenEdgesReachSlot32AsTheList) {
    const std::vector<Point> five = {pt(0, 0), pt(10, 0), pt(10, 10), pt(5, 15), pt(0, 10)};
    // Two lists, one with edges from the middle and one with edge 4, the highest index five points
    // allow.
    for (std::vector<uint8_t> hidden : {std::vector<uint8_t>{1, 3}, std::vector<uint8_t>{4}}) {
        ByteBuilder edges;
        edges.u16(static_cast<uint16_t>(hidden.size()));
        for (uint8_t e : hidden) edges.u8(e);
        auto polygon =
            ReadTagged<HiddenEdgePolygonC>(0xFFE8, Concat(FullPointList(five), edges.data()));
        ASSERT_NE(polygon, nullptr);
        const auto calls = DrawCalls(*polygon, kPage);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].slot, 32);
        // The port logs the number of entries and then the indices, so {1, 3} must show as "breaks
        // 2 1 3".
        std::string list = "breaks " + std::to_string(hidden.size());
        for (uint8_t e : hidden) list += " " + std::to_string(e);
        EXPECT_NE(calls[0].text.find(list), std::string::npos) << calls[0].text;
    }
    // With an empty list the polygon goes to slot 31 instead of 32, so the choice of slot depends
    // on whether there is an edge to hide.
    ByteBuilder none;
    none.u16(0);
    auto plain = ReadTagged<HiddenEdgePolygonC>(0xFFE8, Concat(FullPointList(five), none.data()));
    ASSERT_NE(plain, nullptr);
    const auto calls = DrawCalls(*plain, kPage);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].slot, 31);
}

TEST(ShapeTransform, ShapesFollowAQuarterTurn) {
    // Maps (x, y) to (100 - y, x). The box from (10, 20) to (40, 60) becomes x 40 to 80 and y 10
    // to 40.
    const TransformC turn(0, kFixedOne, -kFixedOne, 0, fx(100), 0);
    RoundRectObjectC round;
    round.rect = {fx(10), fx(20), fx(30), fx(40)};
    round.start = {fx(3), fx(4)};
    round.Transform(turn);
    EXPECT_EQ(round.rect, (Box{fx(40), fx(10), fx(40), fx(30)}));
    // The corner size is turned but not moved: 3 and 4 change places, and the offset of 100 does
    // not enter.
    EXPECT_EQ(round.start, (Point{fx(4), fx(3)}));
    // Corner sizes are magnitudes, the most negative one saturating.
    round.start = {INT32_MIN, -fx(2)};
    round.Transform(TransformC());
    EXPECT_EQ(round.start, (Point{INT32_MAX, fx(2)}));
    // Not axis-parallel any more.
    RectangleObjectC rect;
    rect.rect = {fx(10), fx(20), fx(30), fx(40)};
    rect.Transform(TransformC(fx(30)));
    // A rectangle turned by 30 degrees has no Box of its own, so it becomes the zero box.
    EXPECT_EQ(rect.rect, (Box{0, 0, 0, 0}));

    PolygonObjectC polygon;
    polygon.SetPoints({pt(0, 0), pt(10, 0), pt(10, 5)});
    Box bounds;
    // Fills the cached bounds first, so the check after the turn shows that they moved with the
    // points: (100, 0), (100, 10) and (95, 10) span {95, 0, 5, 10}.
    polygon.GetBounds(bounds);
    polygon.Transform(turn);
    EXPECT_EQ(polygon.points[2], pt(95, 10));
    polygon.GetBounds(bounds);
    EXPECT_EQ(bounds, (Box{fx(95), 0, fx(5), fx(10)}));
}

}  // namespace
}  // namespace dsq
