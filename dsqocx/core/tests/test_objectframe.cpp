// The record frame of page objects: data references, point lists in their
// two forms with the compact writer's switches, the byte checks before
// allocation, and the factory by class tag.
#include <gtest/gtest.h>

#include <vector>

#include "core/objects/objectframe.h"
#include "core/objects/path.h"
#include "core/objects/segments.h"
#include "core/testsupport/dsqrecords.h"
#include "objecttesting.h"

namespace dsq {
namespace {

using namespace testing;
using testsupport::ByteBuilder;
using testsupport::Bytes;
using testsupport::CompactPointList;
using testsupport::FullPointList;
using testsupport::PathRecord;
using testsupport::Tagged;
using testsupport::Written;

// Data references.

TEST(DataRef, WithoutDataIsTwoBytesAndTheNextFieldFollows) {
    // 0xFFFF is the whole reference here. The 0x1234 behind it would be swallowed if Read went on
    // to the remaining fields.
    const Bytes bytes = ByteBuilder().u16(0xFFFF).u16(0x1234).data();
    ChunkBytes in(bytes);
    DataRefC reference;
    reference.Read(in.stream);
    uint16_t next = 0;
    ReadU16(in.stream, next);
    EXPECT_FALSE(reference.HasData());
    EXPECT_EQ(next, 0x1234);
    EXPECT_EQ(Written(reference), (Bytes{0xFF, 0xFF}));
}

TEST(DataRef, WithDataIsTwelveBytes) {
    const Bytes bytes = ByteBuilder().dataRef(7, 3, 0x78AB45DE, 1000).data();
    ASSERT_EQ(bytes.size(), 12u);
    ChunkBytes in(bytes);
    DataRefC reference;
    reference.Read(in.stream);
    EXPECT_EQ(reference.chunk, 7);
    EXPECT_EQ(reference.table, 3);
    EXPECT_EQ(reference.firstValue, 0x78AB45DEu);
    EXPECT_EQ(reference.secondValue, 1000u);
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_EQ(Written(reference), bytes);
}

TEST(DataRef, CutShortIsAnInvalidFile) {
    const Bytes bytes = ByteBuilder().dataRef(7, 3, 1, 2).data();
    // Tries each proper prefix, from no bytes at all up to eleven of the twelve.
    for (size_t k = 0; k < bytes.size(); ++k) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<long>(k));
        EXPECT_TRUE(FailsAsInvalidFile([&] {
            ChunkBytes in(cut);
            DataRefC reference;
            reference.Read(in.stream);
        })) << k;
    }
}

// Point lists.

std::vector<Point> readList(const Bytes& bytes, const DocPageC* owner, uint32_t* left = nullptr) {
    ChunkBytes in(bytes);
    // The vector starts with a stray point, so the comparisons in the tests also show that
    // ReadPointList replaces what was there and does not append to it.
    std::vector<Point> points{{1, 1}};
    ReadPointList(in.stream, owner, points);
    if (left != nullptr) *left = in.Left();
    return points;
}

TEST(PointList, CompactFormCountsGridSteps) {
    const Bytes compact = CompactPointList({10, 12, 7}, {0, -1, 3});
    // The count -3, then the x deltas 10, 2, -5 and the y deltas 0, -1, 4.
    EXPECT_EQ(compact, ByteBuilder().i16(-3).i16(10).i16(2).i16(-5).i16(0).i16(-1).i16(4).data());
    auto page = PageWithUnit(fx(0.24), fx(0.5));
    // Starts at a wrong value, so the 0 expected below has to come from the read.
    uint32_t left = 99;
    // The deltas are summed as whole steps and only the sum is multiplied by the unit: 10, 12 and
    // 7 steps of 0.24 across. Scaling each delta first and adding afterwards could give other
    // results where products are rounded.
    EXPECT_EQ(readList(compact, page.get(), &left),
              (std::vector<Point>{
                  {10 * fx(0.24), 0}, {12 * fx(0.24), -fx(0.5)}, {7 * fx(0.24), 3 * fx(0.5)}}));
    EXPECT_EQ(left, 0u);
    // Without an owner the steps are 1.0.
    EXPECT_EQ(readList(compact, nullptr), (std::vector<Point>{pt(10, 0), pt(12, -1), pt(7, 3)}));
}

TEST(PointList, TheAccumulatorWrapsIn16Bits) {
    // Two points: the x deltas 32767 and 1 add up to 32768, which wraps to -32768 and is then
    // scaled by 0.5. The y deltas 0 and -32768 reach -32768 steps of 1.0, which is exactly
    // kFixedMin.
    const Bytes bytes = ByteBuilder().i16(-2).i16(32767).i16(1).i16(0).i16(-32768).data();
    auto page = PageWithUnit(fx(0.5), kFixedOne);
    EXPECT_EQ(readList(bytes, page.get()),
              (std::vector<Point>{{32767 * fx(0.5), 0}, {-32768 * fx(0.5), kFixedMin}}));
}

TEST(PointList, FullFormAndEmptyList) {
    const std::vector<Point> points{pt(1.5, -2), pt(100, 200.25)};
    uint32_t left = 0;
    EXPECT_EQ(readList(FullPointList(points), nullptr), points);
    // A count of 0 ends the list at once, so the two bytes after it must still be unread.
    const Bytes empty = ByteBuilder().i16(0).u16(0xABCD).data();
    EXPECT_TRUE(readList(empty, nullptr, &left).empty());
    EXPECT_EQ(left, 2u);
}

TEST(PointList, BadCountsAreInvalidFiles) {
    // The counts sit just past what the bytes can hold. Three full points need 24 bytes and get
    // 23, and three compact ones need 12 and get 11. -32768 has no positive counterpart in 16
    // bits, so it cannot simply be negated into a count. 32767 full points would need 262136 bytes
    // where 8 are present.
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"count -32768", ByteBuilder().i16(-32768).fill(16, 0).data()},
        {"full count beyond the bytes", ByteBuilder().i16(3).fill(23, 0).data()},
        {"compact count beyond the bytes", ByteBuilder().i16(-3).fill(11, 0).data()},
        {"a huge count with few bytes", ByteBuilder().i16(32767).fill(8, 0).data()},
        {"no count", ByteBuilder().u8(1).data()},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(FailsAsInvalidFile([&] { readList(c.bytes, nullptr); })) << c.name;
    }
}

Bytes writeList(const DocPageC* owner, const std::vector<Point>& points) {
    MemoryOutputStreamC out;
    WritePointList(out, owner, points.data(), static_cast<int32_t>(points.size()));
    // Ties the size computed in advance to the bytes really written. Both functions have to choose
    // the same form for the same owner and switches, or a length taken from PointListSize would
    // not match the data.
    EXPECT_EQ(out.Size(), PointListSize(owner, static_cast<int32_t>(points.size())));
    return {out.Data(), out.Data() + out.Size()};
}

TEST(PointList, TheWriterChoosesTheForm) {
    // The compact form divides by the page's units, so it needs an owner with both units nonzero.
    // A zero in either direction is enough to fall back to the full form, which stores the
    // coordinates themselves.
    auto page = PageWithUnit(fx(0.24), fx(0.24));
    auto zeroX = PageWithUnit(0, fx(0.24));
    auto zeroY = PageWithUnit(fx(0.24), 0);
    const std::vector<Point> points{{10 * fx(0.24), 0}, {12 * fx(0.24), fx(0.24)}};
    const Bytes compact = CompactPointList({10, 12}, {0, 1});
    const Bytes full = FullPointList(points);
    EXPECT_EQ(writeList(page.get(), points), compact);
    EXPECT_EQ(writeList(nullptr, points), full);
    EXPECT_EQ(writeList(zeroX.get(), points), full);
    EXPECT_EQ(writeList(zeroY.get(), points), full);
    {
        // While this scope object lives the full form is written even for a page with good units.
        // The check after the block shows that its destructor ends that state.
        ResourceWritingScope resource;
        EXPECT_EQ(writeList(page.get(), points), full);
    }
    EXPECT_FALSE(ResourceWriting());
    // The switch outlives this call, so it is turned on again below. Left off, it would change
    // what later tests in the same process write.
    SetCompactWriting(false);
    EXPECT_EQ(writeList(page.get(), points), full);
    SetCompactWriting(true);
    EXPECT_EQ(writeList(page.get(), points), compact);
}

TEST(PointList, CompactQuotientsTruncateTowardZeroAndWrap) {
    auto page = PageWithUnit(fx(0.5), kFixedOne * 2);
    // x over steps of 0.5: 2.75 -> 5, -2.75 -> -5, 20000 -> 40000, stored as
    // -25536; y over steps of 2.0: 5 -> 2, -5 -> -2, -1 -> 0.
    const std::vector<Point> points{pt(2.75, 5), pt(-2.75, -5), pt(20000, -1)};
    // The compact form can lose precision and range. With these units the first x reads back as 5
    // * 0.5 = 2.5 instead of 2.75, and the third as -25536 * 0.5 = -12768 instead of 20000.
    EXPECT_EQ(writeList(page.get(), points), CompactPointList({5, -5, -25536}, {2, -2, 0}));
}

TEST(RequireBytes, OnlyStreamsThatKnowTheirEndRefuse) {
    const Bytes bytes(10, 0);
    ChunkBytes in(bytes);
    EXPECT_NO_THROW(RequireBytes(in.stream, 10));
    EXPECT_TRUE(FailsAsInvalidFile([&] { RequireBytes(in.stream, 11); }));
    uint8_t b = 0;
    // A byte that was read and put back counts as available again: after the pair of calls ten
    // bytes are left, neither nine nor eleven.
    ReadU8(in.stream, b);
    in.stream.PutBack(b);
    EXPECT_NO_THROW(RequireBytes(in.stream, 10));
    EXPECT_TRUE(FailsAsInvalidFile([&] { RequireBytes(in.stream, 11); }));
}

TEST(BoxesMeet, TouchingEdgesMeet) {
    const Box clip{0, 0, fx(10), fx(10)};
    const struct {
        Box box;
        bool meets;
    } cases[] = {
        {{fx(10), fx(10), fx(5), fx(5)}, true},   // corner to corner
        {{fx(-5), fx(2), fx(5), 0}, true},        // a flat box touching the left edge
        {{fx(10) + 1, 0, fx(1), fx(1)}, false},   // just right of it
        {{0, fx(-1), fx(10), fx(1) - 1}, false},  // just above it
        {{fx(3), fx(3), 0, 0}, true},             // a point inside
        {{fx(-16384), fx(-16384), kFixedMax, kFixedMax}, true},  // the whole plane
    };
    // Edges are inclusive, and the near misses are off by one fixed-point unit, 1/65536. The box
    // above the clip has its lower edge at -1.0 + 1.0 - 1/65536, just short of 0. Each pair is
    // also tried with its arguments swapped, since the relation must not depend on their order.
    for (const auto& c : cases) {
        EXPECT_EQ(BoxesMeet(c.box, clip), c.meets) << c.box.x << " " << c.box.y;
        EXPECT_EQ(BoxesMeet(clip, c.box), c.meets);
    }
}

// The factory.

TEST(ObjectFactory, SegmentTagsGiveTheirClasses) {
    const Point a = pt(1, 2), b = pt(3, 4);
    EXPECT_NE(ReadTagged<LineSegmentC>(0xFFFF, testsupport::LineRecord(a, b)), nullptr);
    EXPECT_NE(ReadTagged<PolylineSegmentC>(0xFFFE, FullPointList({a, b})), nullptr);
    EXPECT_NE(ReadTagged<ArcSegmentC>(0xFFFD, testsupport::ArcRecord({0, 0, 1, 1}, a, b)), nullptr);
    EXPECT_NE(ReadTagged<CurveSegmentC>(0xFFFC, testsupport::CurveRecord(a, b, a, b)), nullptr);
    EXPECT_NE(ReadTagged<SubpathBreakC>(0xFFFB, {0x7E}), nullptr);
    EXPECT_NE(ReadTagged<CurveChainSegmentC>(0xFFFA, testsupport::CurveChainRecord({a})), nullptr);
}

TEST(ObjectFactory, PathsAndPolylinesBelongToThePageBeforeTheyRead) {
    // The compact points 4 and 8 become x 2 and 4 with the unit 0.5, and y 1 and 2 with the unit
    // 0.25. Had the owner been set only after reading, the steps would count as 1.0 and the points
    // would be (4, 4) and (8, 8).
    auto page = PageWithUnit(fx(0.5), fx(0.25));
    const Bytes compact = CompactPointList({4, 8}, {4, 8});
    const std::vector<Point> onPage{pt(2, 1), pt(4, 2)};
    const Bytes path = PathRecord({0, 0, fx(4), fx(2)}).Element(0xFFFE, compact).WithoutLength();

    auto polyline = ReadTagged<PolylineSegmentC>(0xFFFE, compact, page.get());
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->points, onPage);
    EXPECT_EQ(polyline->owner, page.get());

    // Tag 0xFFE9 is the path record without a length. The object notes this as form 1 but carries
    // the class tag 0xFF43, the same tag that introduces form 0, so classTag alone does not tell
    // how the record was read.
    auto form1 = ReadTagged<PathObjectC>(0xFFE9, path, page.get());
    ASSERT_NE(form1, nullptr);
    EXPECT_EQ(form1->Form(), 1);
    EXPECT_EQ(form1->classTag, 0xFF43);
    EXPECT_EQ(form1->owner, page.get());
    // Asserted rather than expected, because the next line dereferences segment 0.
    ASSERT_EQ(form1->SegmentCount(), 1);
    // The page reaches the elements inside the path as well: the nested compact polyline gets the
    // same scaled points as the one read directly.
    EXPECT_EQ(static_cast<PolylineSegmentC*>(form1->GetSegment(0))->points, onPage);

    const Bytes withLength = PathRecord({0, 0, fx(4), fx(2)}).Element(0xFFFE, compact).WithLength();
    auto form0 = ReadTagged<PathObjectC>(0xFF43, withLength, page.get());
    ASSERT_NE(form0, nullptr);
    EXPECT_EQ(form0->Form(), 0);
    EXPECT_EQ(static_cast<PolylineSegmentC*>(form0->GetSegment(0))->points, onPage);

    // Other segments learn their page from their reader.
    auto line = ReadTagged<LineSegmentC>(0xFFFF, testsupport::LineRecord({}, {}), page.get());
    // The page was passed to the factory, yet a line segment keeps a null owner after this read.
    // Code that needs the owner of a segment cannot count on the factory for it.
    EXPECT_EQ(line->owner, nullptr);
}

TEST(ObjectFactory, TagsWithoutAClassAreInvalidFiles) {
    // Tags outside the table, and the table's tags whose classes come with
    // the text, images, groups and items.
    const uint16_t tags[] = {0xE000, 0xE123, 0xFF00, 0xFF02, 0xFF42, 0xFF51, 0xFFF9,
                             0xFF01, 0xFFB0, 0xFFCE, 0xFFD0, 0xFFDC, 0xFFE0};
    // The bytes give a reader something to consume, so a refusal does not merely come from an
    // empty stream.
    const Bytes bytes(64, 0);
    for (uint16_t tag : tags) {
        EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged(tag, bytes); })) << std::hex << tag;
    }
}

TEST(ObjectFactory, AFailedReadDestroysTheObject) {
    // A path whose second element is cut short: the leak checker sees the
    // first one and the path go.
    const Bytes path = PathRecord({0, 0, 0, 0})
                           .Element(0xFFFF, testsupport::LineRecord({}, pt(1, 1)))
                           .Element(0xFFFC, Bytes(20, 0))
                           .WithLength();
    EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged(0xFF43, path); }));
}

}  // namespace
}  // namespace dsq
