// The graphic-state resources: records byte for byte against hand-written
// vectors, the merge equality, shared and private copies, what drawing does
// to the port (and when it does nothing), transforms and owners.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/objects/graphicstate/clips.h"
#include "core/objects/graphicstate/colours.h"
#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/modes.h"
#include "core/objects/graphicstate/pens.h"
#include "core/testsupport/dsqrecords.h"
#include "objecttesting.h"
#include "render/port/testsupport/recordingport.h"

namespace dsq {
namespace {

using namespace testing;
using testsupport::ByteBuilder;
using testsupport::FullPointList;
using testsupport::PathRecord;
using testsupport::Written;
using Bytes = std::vector<uint8_t>;

// Nine bytes: two for the style, four for the width and three for the colour. Styled pen records
// begin with the same nine.
Bytes PenRecord(uint16_t style, Fixed width, RgbColor c) {
    ByteBuilder b;
    b.u16(style).i32(width).u8(c.red).u8(c.green).u8(c.blue);
    return b.data();
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One band from 0 to 10 covering [0, 10).
Bytes SquareRegionRecord() {
    // The record has 36 bytes: four values and the band count make 18, and the band, with its
    // count of two edges and four more values, makes the other 18.
    ByteBuilder b;
    b.i32(0).i32(0).i32(fx(10)).i32(fx(10)).u16(1);
    b.u16(2).i32(0).i32(fx(10)).i32(0).i32(fx(10));
    return b.data();
}

const Box kBounds{0, 0, fx(100), fx(50)};

// One polyline element in the full form. Besides being input, it is the expected output wherever a
// clip path is written, whatever form it was read from.
Bytes ClipPathRecord() {
    return PathRecord(kBounds)
        .Element(0xFFFE, FullPointList({pt(0, 0), pt(100, 0), pt(100, 50), pt(0, 50)}))
        .WithLength();
}

// The size is given by hand beside the record, so a slip in building the bytes shows up as a wrong
// length before the reader is blamed.
struct RecordCase {
    const char* name;
    uint16_t tag;
    Bytes record;
    size_t size;
};

// Records of every class as a document stores them.
std::vector<RecordCase> RecordCases() {
    // Other tests pick rows by position: 2 is the styled pen of style 0x10, 5 the clip
    // intersection, 6 the transform and 10 the miter. New rows belong at the end.
    ByteBuilder fill, clip, transform, miter, styledLong;
    fill.u16(3).u8(1).u8(2).u8(3).u8(0x81).u8(0x42).u8(0x24).u8(0x18).u8(0x18).u8(0x24).u8(0x42).u8(
        0x81);
    clip.i32(fx(1.5)).i32(fx(-2)).i32(fx(300)).i32(fx(400.25));
    transform.i32(fx(1)).i32(fx(0.5)).i32(fx(-0.5)).i32(fx(2)).i32(fx(10)).i32(fx(-20));
    miter.u8(0).i32(fx(4)).i32(-7);
    ByteBuilder styledShort;
    // Style 0x100 ends after the second width, 9 + 4 = 13 bytes. Style 0x10 carries the eight
    // pattern bytes as well, which makes 21, so the style decides how much the reader takes.
    styledShort.bytes(PenRecord(0x100, fx(2), {1, 2, 3})).i32(fx(4));
    styledLong.bytes(PenRecord(0x10, fx(2), {1, 2, 3})).i32(fx(4)).fill(4, 0x5A).fill(4, 0xA5);
    return {
        {"pen", kTagPen, PenRecord(0x12, fx(0.75), {10, 20, 30}), 9},
        {"styled pen 0x100", kTagStyledPen, styledShort.data(), 13},
        {"styled pen 0x10", kTagStyledPen, styledLong.data(), 21},
        {"pattern fill", kTagFill, fill.data(), 13},
        {"clip rectangle", kTagClipRect, clip.data(), 16},
        {"clip intersection", kTagClipIntersect, clip.data(), 16},
        {"transform", kTagTransformResource, transform.data(), 24},
        {"text colour", kTagTextColor, {0x10, 0x20, 0x30}, 3},
        {"background colour", kTagBackColor, {0xF0, 0xE0, 0xD0}, 3},
        {"drawing mode", kTagDrawMode, {33}, 1},
        {"miter", kTagMiter, miter.data(), 9},
        {"clip region", kTagClipRegion, SquareRegionRecord(), SquareRegionRecord().size()},
        {"clip path", kTagClipPath, ClipPathRecord(), ClipPathRecord().size()},
    };
}

TEST(GraphicStateRecords, EveryClassReadsItsRecordAndWritesItBack) {
    for (const RecordCase& c : RecordCases()) {
        EXPECT_EQ(c.record.size(), c.size) << c.name;
        // One byte more: the next record.
        uint32_t left = 0;
        // The extra byte must be left over: a class that read too far would swallow the start of
        // the next record, and one that stopped early would leave more than one byte.
        auto object = ReadTagged<GraphicStateI>(c.tag, Concat(c.record, {0xEE}), nullptr, &left);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(object->classTag, c.tag) << c.name;
        EXPECT_EQ(left, 1u) << c.name;
        EXPECT_EQ(Written(*object), c.record) << c.name;
        EXPECT_EQ(object->ObjectSize(), 0u) << c.name;
        EXPECT_FALSE(object->IsContent()) << c.name;
        // Cut short, it is an invalid file.
        const Bytes cut(c.record.begin(), c.record.end() - 1);
        // One missing byte has to raise the invalid-file error; a resource filled in part must not
        // come back.
        EXPECT_TRUE(FailsAsInvalidFile([&] { ReadTagged(c.tag, cut); })) << c.name;
    }
}

TEST(GraphicStateRecords, FieldsAsRead) {
    auto pen = ReadTagged<PenResourceC>(kTagPen, PenRecord(0x12, fx(0.75), {10, 20, 30}));
    EXPECT_EQ(pen->style, 0x12);
    EXPECT_EQ(pen->width, fx(0.75));
    // The plain pen record has no second width, so the reader copies the width into it.
    EXPECT_EQ(pen->secondWidth, fx(0.75));
    EXPECT_EQ(pen->colour, (RgbColor{10, 20, 30}));

    const Bytes styled = RecordCases()[2].record;
    // The fields have to come from this longer form, since the pattern is absent from the record
    // of style 0x100.
    auto styledPen = ReadTagged<StyledPenResourceC>(kTagStyledPen, styled);
    EXPECT_EQ(styledPen->style, 0x10);
    EXPECT_EQ(styledPen->width, fx(2));
    EXPECT_EQ(styledPen->secondWidth, fx(4));
    EXPECT_EQ(styledPen->pattern,
              (std::array<uint8_t, 8>{0x5A, 0x5A, 0x5A, 0x5A, 0xA5, 0xA5, 0xA5, 0xA5}));

    auto clip = ReadTagged<ClipIntersectResourceC>(kTagClipIntersect, RecordCases()[5].record);
    EXPECT_EQ(clip->rect, (Box{fx(1.5), fx(-2), fx(300), fx(400.25)}));
    auto transform = ReadTagged<TransformResourceC>(kTagTransformResource, RecordCases()[6].record);
    EXPECT_TRUE(
        transform->transform.Equals(TransformC(fx(1), fx(0.5), fx(-0.5), fx(2), fx(10), fx(-20))));
    auto miter = ReadTagged<MiterResourceC>(kTagMiter, RecordCases()[10].record);
    EXPECT_EQ(miter->kind, 0u);
    EXPECT_EQ(miter->limit, fx(4));
    // The third value is signed and survives as -7.
    EXPECT_EQ(miter->thirdValue, -7);
    auto text = ReadTagged<TextColorResourceC>(kTagTextColor, {1, 2, 3});
    EXPECT_EQ(text->colour, (RgbColor{1, 2, 3}));
    // The mode is stored in one byte and read unsigned, so 0xFF is 255 and not -1.
    auto mode = ReadTagged<DrawModeResourceC>(kTagDrawMode, {0xFF});
    EXPECT_EQ(mode->mode, 255u);
}

TEST(GraphicStateRecords, DefaultsOfTheClasses) {
    PenResourceC pen;
    EXPECT_EQ(pen.style, 0);
    EXPECT_EQ(pen.width, 0);
    EXPECT_EQ(pen.colour, (RgbColor{0, 0, 0}));
    StyledPenResourceC styled;
    EXPECT_EQ(styled.style, 0x100);
    EXPECT_EQ(styled.width, kFixedOne);
    EXPECT_EQ(styled.secondWidth, kFixedOne);
    // The default style is 0x100, so the record is the short one without the pattern.
    EXPECT_EQ(Written(styled).size(), 13u);
    FillResourceC fill;
    EXPECT_EQ(fill.style, kFillSolid);
    EXPECT_EQ(fill.colour, (RgbColor{255, 255, 255}));
    EXPECT_EQ(TextColorResourceC().colour, (RgbColor{255, 255, 255}));
    EXPECT_EQ(BackColorResourceC().colour, (RgbColor{255, 255, 255}));
    EXPECT_TRUE(TransformResourceC().transform.IsIdentity());
    EXPECT_EQ(ClipRectResourceC().rect, (Box{0, 0, 0, 0}));
    EXPECT_EQ(ClipRegionResourceC().region.Bands().size(), 0u);
    EXPECT_EQ(ClipPathResourceC().Path().SegmentCount(), 0);
    // Constructed with a style, a width and a colour, both widths are the
    // width.
    PenResourceC dotted(kPenDot, fx(0.25), {0, 0, 0});
    EXPECT_EQ(dotted.secondWidth, fx(0.25));
    // A new pen holds all ones as its device value. Copies go back to the same value, whatever
    // their source held.
    EXPECT_EQ(dotted.deviceValue.value, 0xFFFFFFFFu);
}

TEST(GraphicStateRecords, ExactFillsAreStoredAsMarkedSolidFills) {
    FillResourceC exact;
    // Style 4 is not written as such. The record says solid, 2, and the first pattern byte becomes
    // the mark 0xAB, so the 0x11 that stood there is lost while the other seven bytes stay.
    exact.style = kFillExact;
    exact.colour = {9, 8, 7};
    exact.pattern.fill(0x11);
    ByteBuilder stored;
    stored.u16(2).u8(9).u8(8).u8(7).u8(0xAB).fill(7, 0x11);
    EXPECT_EQ(Written(exact), stored.data());

    auto back = ReadTagged<FillResourceC>(kTagFill, stored.data());
    EXPECT_EQ(back->style, kFillExact);
    // Reading takes the mark off again and leaves zero in its place. Since the writer puts the
    // mark back, a second round gives the same bytes.
    EXPECT_EQ(back->pattern[0], 0);
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(back->pattern[i], 0x11);
    EXPECT_EQ(Written(*back), stored.data());

    // A literal 4 reads as it is; the writer marks it.
    ByteBuilder literal;
    literal.u16(4).u8(9).u8(8).u8(7).fill(8, 0x11);
    auto four = ReadTagged<FillResourceC>(kTagFill, literal.data());
    EXPECT_EQ(four->style, kFillExact);
    // A record with a literal 4 is therefore not written back byte for byte: it comes out as style
    // 2 with the mark.
    EXPECT_EQ(Written(*four), stored.data());

    // The mark means something only on a solid fill.
    ByteBuilder pattern;
    pattern.u16(3).u8(9).u8(8).u8(7).u8(0xAB).fill(7, 0);
    auto patterned = ReadTagged<FillResourceC>(kTagFill, pattern.data());
    EXPECT_EQ(patterned->style, kFillPattern);
    // On a pattern fill 0xAB is an ordinary first row and must not be changed.
    EXPECT_EQ(patterned->pattern[0], 0xAB);
}

TEST(GraphicStateRecords, ClipPathsWriteTheFullFormOnAPageWithAGrid) {
    // One grid unit is a quarter point, so the compact coordinates 400 and 200 stand for 100 and
    // 50 points, the corners of ClipPathRecord.
    auto page = PageWithUnit(fx(0.25), fx(0.25));
    // The path as the page stores it compact: 4 points, x and y deltas in
    // quarter points.
    const Bytes compact =
        PathRecord(kBounds)
            .Element(0xFFFE, testsupport::CompactPointList({0, 400, 400, 0}, {0, 0, 200, 200}))
            .WithLength();
    auto clip = ReadTagged<ClipPathResourceC>(kTagClipPath, compact, page.get());
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Path().owner, page.get());
    // The owner has a grid, yet the compact form is not used for writing. A clip path read compact
    // therefore grows when it is written back.
    EXPECT_EQ(Written(*clip), ClipPathRecord());
    // The flag is shared by all writing and selects the full form for paths. Left on after a clip
    // path, it would change how later paths are written.
    EXPECT_FALSE(ResourceWriting());

    // Made in memory on the page, it is written in the full form too.
    ClipPathResourceC made;
    // The owner is set before the path has a segment, so the grid is already known when the
    // polyline is added and must still not lead to the compact form.
    made.SetOwner(page.get(), 3);
    const Point square[4] = {pt(0, 0), pt(100, 0), pt(100, 50), pt(0, 50)};
    made.Path().AddSegment(new PolylineSegmentC(4, square));
    EXPECT_EQ(Written(made), ClipPathRecord());
    EXPECT_FALSE(ResourceWriting());
}

// Equality.

template <typename T>
Owned<T> Make(const std::function<void(T&)>& set) {
    // The object is owned while the setter runs, so nothing leaks if that throws. Callers that
    // need a raw pointer release it.
    Owned<T> r(new T);
    set(*r);
    return r;
}

// Both sides are held by the base type, so one table can pair objects of different classes.
struct EqualityCase {
    const char* name;
    Owned<GraphicStateI> a;
    Owned<GraphicStateI> b;
    bool equal;
};

std::vector<EqualityCase> EqualityCases() {
    std::vector<EqualityCase> cases;
    // Takes over both raw pointers: the table entry owns them from here on, so the rows pass new
    // or released objects and keep nothing.
    auto add = [&](const char* name, GraphicStateI* a, GraphicStateI* b, bool equal) {
        cases.push_back({name, Owned<GraphicStateI>(a), Owned<GraphicStateI>(b), equal});
    };
    // With style 1 neither colour nor width counts, so pens that differ in both still merge.
    add("pens of style 1, colours and widths apart", new PenResourceC(1, fx(1), {1, 0, 0}),
        new PenResourceC(1, fx(5), {0, 0, 9}), true);
    add("solid pens", new PenResourceC(0, fx(1), {1, 2, 3}), new PenResourceC(0, fx(1), {1, 2, 3}),
        true);
    add("pens of widths apart", new PenResourceC(0, fx(1), {1, 2, 3}),
        new PenResourceC(0, fx(2), {1, 2, 3}), false);
    add("pens of colours apart", new PenResourceC(0x10, fx(1), {1, 2, 3}),
        new PenResourceC(0x10, fx(1), {1, 2, 4}), false);
    add("pens of styles apart", new PenResourceC(0, fx(1), {1, 2, 3}),
        new PenResourceC(0x11, fx(1), {1, 2, 3}), false);
    // The values are the defaults of the styled pen, so just the class differs, and that is enough
    // to keep the two apart.
    add("a pen and a styled pen alike", new PenResourceC(0x100, fx(1), {0, 0, 0}),
        new StyledPenResourceC, false);
    add("styled pens", new StyledPenResourceC, new StyledPenResourceC, true);
    add("styled pens of second widths apart", new StyledPenResourceC,
        Make<StyledPenResourceC>([](auto& p) { p.secondWidth = fx(2); }).release(), false);
    // The pattern is compared even with the default style 0x100, whose record leaves it out. Two
    // such pens can be written as the same bytes and still not merge.
    add("styled pens of patterns apart", new StyledPenResourceC,
        Make<StyledPenResourceC>([](auto& p) { p.pattern[7] = 1; }).release(), false);
    // Style 1 excuses the colour and the width of a pen, but the second width of a styled pen
    // still counts.
    add("styled pens of style 1 with other second widths",
        Make<StyledPenResourceC>([](auto& p) { p.style = 1; }).release(),
        Make<StyledPenResourceC>([](auto& p) {
            p.style = 1;
            p.secondWidth = 0;
        }).release(),
        false);
    // Sets the first pattern row alone; the other rows keep their default, so that byte is the one
    // difference in the pattern rows of the table.
    auto fill = [](int32_t style, RgbColor c, uint8_t firstRow) {
        return Make<FillResourceC>([=](auto& f) {
                   f.style = style;
                   f.colour = c;
                   f.pattern[0] = firstRow;
               })
            .release();
    };
    add("hollow fills of colours apart", fill(1, {1, 1, 1}, 0), fill(1, {2, 2, 2}, 0), true);
    add("solid fills of colours apart", fill(2, {1, 1, 1}, 0), fill(2, {2, 2, 2}, 0), false);
    // The style decides what is compared: a solid fill ignores its pattern, a pattern fill does
    // not, and a hollow one ignores even the colour.
    add("solid fills of patterns apart", fill(2, {1, 1, 1}, 1), fill(2, {1, 1, 1}, 2), true);
    add("pattern fills of patterns apart", fill(3, {1, 1, 1}, 1), fill(3, {1, 1, 1}, 2), false);
    add("pattern fills alike", fill(3, {1, 1, 1}, 1), fill(3, {1, 1, 1}, 1), true);
    add("exact and solid fills", fill(4, {1, 1, 1}, 0), fill(2, {1, 1, 1}, 0), false);
    add("hatches of colours apart", fill(0x14, {1, 1, 1}, 0), fill(0x14, {1, 1, 2}, 0), false);
    // The intersection derives from the clip rectangle and shares its field, so equality has to
    // look at the class as well: replacing the clip and narrowing it are different actions.
    auto rect = [](Box r, bool intersect) -> GraphicStateI* {
        ClipRectResourceC* c = intersect ? new ClipIntersectResourceC : new ClipRectResourceC;
        c->rect = r;
        return c;
    };
    add("clip rectangles alike", rect({1, 2, 3, 4}, false), rect({1, 2, 3, 4}, false), true);
    add("clip rectangles apart", rect({1, 2, 3, 4}, false), rect({1, 2, 3, 5}, false), false);
    add("a clip rectangle and an intersection", rect({1, 2, 3, 4}, false), rect({1, 2, 3, 4}, true),
        false);
    // The difference is one raw unit, 1/65536, so transforms are compared exactly and without a
    // tolerance.
    add("transforms apart", new TransformResourceC,
        Make<TransformResourceC>([](auto& t) { t.transform.ty = 1; }).release(), false);
    add("transforms alike", new TransformResourceC, new TransformResourceC, true);
    add("text colours alike", Make<TextColorResourceC>([](auto& c) {
                                  c.colour = {1, 2, 3};
                              }).release(),
        Make<TextColorResourceC>([](auto& c) {
            c.colour = {1, 2, 3};
        }).release(),
        true);
    add("text colours apart", new TextColorResourceC, Make<TextColorResourceC>([](auto& c) {
                                                          c.colour = {255, 255, 254};
                                                      }).release(),
        false);
    // Both are white by default, so again the class alone tells them apart.
    add("a text and a background colour alike", new TextColorResourceC, new BackColorResourceC,
        false);
    add("background colours alike", new BackColorResourceC, new BackColorResourceC, true);
    add("modes apart", new DrawModeResourceC,
        Make<DrawModeResourceC>([](auto& m) { m.mode = 1; }).release(), false);
    add("miters of third values apart", new MiterResourceC,
        Make<MiterResourceC>([](auto& m) { m.thirdValue = 1; }).release(), false);
    add("miters of kinds apart", new MiterResourceC,
        Make<MiterResourceC>([](auto& m) { m.kind = 1; }).release(), false);
    add("miters alike", Make<MiterResourceC>([](auto& m) { m.limit = fx(3); }).release(),
        Make<MiterResourceC>([](auto& m) { m.limit = fx(3); }).release(), true);
    // Two separate reads give two objects with bands of their own, so the match must come from the
    // content and not from shared pointers.
    add("clip regions alike",
        ReadTagged<ClipRegionResourceC>(kTagClipRegion, SquareRegionRecord()).release(),
        ReadTagged<ClipRegionResourceC>(kTagClipRegion, SquareRegionRecord()).release(), true);
    add("clip regions apart",
        ReadTagged<ClipRegionResourceC>(kTagClipRegion, SquareRegionRecord()).release(),
        new ClipRegionResourceC, false);
    // Paths compare equal only without segments, by their bounds.
    add("empty clip paths", new ClipPathResourceC, new ClipPathResourceC, true);
    // Even two reads of the same bytes stay apart, so clip paths with segments are not merged.
    add("clip paths with segments",
        ReadTagged<ClipPathResourceC>(kTagClipPath, ClipPathRecord()).release(),
        ReadTagged<ClipPathResourceC>(kTagClipPath, ClipPathRecord()).release(), false);
    return cases;
}

TEST(GraphicStateEquality, TheMergeTable) {
    for (const EqualityCase& c : EqualityCases()) {
        EXPECT_EQ(c.a->IsEqual(*c.b), c.equal) << c.name;
        // The answer must not depend on which side is asked, which matters most where one class
        // derives from the other.
        EXPECT_EQ(c.b->IsEqual(*c.a), c.equal) << c.name;
    }
}

// Shared and private.

TEST(GraphicStateSharing, ReadResourcesAreSharedAndCopiesPrivate) {
    auto page = PageWithUnit(kFixedOne, kFixedOne);
    for (const RecordCase& c : RecordCases()) {
        auto read = ReadTagged<GraphicStateI>(c.tag, c.record);
        // A resource that was read counts as shared from the start, with a use count of zero and
        // 0xFFFF for no index yet. Giving it an owner changes none of this.
        read->SetOwner(page.get(), 3);
        EXPECT_TRUE(read->IsDefined()) << c.name;
        EXPECT_EQ(read->useCount, 0) << c.name;
        EXPECT_EQ(read->resourceIndex, 0xFFFF) << c.name;

        // Set to values a clone must not take over; with the initial ones left in place the checks
        // below could not tell a reset from a copy.
        read->resourceIndex = 7;
        read->useCount = 3;
        Owned<GraphicStateI> clone(static_cast<GraphicStateI*>(read->Clone()));
        ASSERT_NE(clone, nullptr) << c.name;
        EXPECT_EQ(clone->classTag, c.tag) << c.name;
        EXPECT_FALSE(clone->IsDefined()) << c.name;
        EXPECT_EQ(clone->useCount, kPrivateUse) << c.name;
        EXPECT_EQ(clone->resourceIndex, 0xFFFF) << c.name;
        // The clone belongs to no page although its source does, so whoever takes it in has to set
        // the owner.
        EXPECT_EQ(clone->owner, nullptr) << c.name;
        EXPECT_EQ(Written(*clone), c.record) << c.name;
        // A resource list takes a private copy in by resetting its count.
        clone->useCount = 0;
        EXPECT_TRUE(clone->IsDefined()) << c.name;
    }
    FillResourceC fill;
    fill.deviceValue.value = 5;
    fill.useCount = 2;
    // The copy constructor follows the same rule as Clone: the copy is private and drops the
    // device value 5. Neither that value nor the count takes part in equality, so the two still
    // match.
    const FillResourceC copy(fill);
    EXPECT_FALSE(copy.IsDefined());
    EXPECT_EQ(copy.deviceValue.value, 0xFFFFFFFFu);
    EXPECT_TRUE(copy.IsEqual(fill));
}

TEST(GraphicStateSharing, CopiesOfClipsHaveTheirOwnEmbeddedObjects) {
    auto page = PageWithUnit(kFixedOne, kFixedOne);
    auto region = ReadTagged<ClipRegionResourceC>(kTagClipRegion, SquareRegionRecord());
    region->SetOwner(page.get(), 3);
    Owned<ClipRegionResourceC> regionCopy(static_cast<ClipRegionResourceC*>(region->Clone()));
    EXPECT_EQ(regionCopy->region.owner, nullptr);
    // The bands are compared by address: a copy that shared them would change together with its
    // source.
    EXPECT_NE(regionCopy->region.Bands()[0], region->region.Bands()[0]);
    EXPECT_TRUE(regionCopy->IsEqual(*region));

    auto path = ReadTagged<ClipPathResourceC>(kTagClipPath, ClipPathRecord(), page.get());
    Owned<ClipPathResourceC> pathCopy(static_cast<ClipPathResourceC*>(path->Clone()));
    EXPECT_NE(&pathCopy->Path(), &path->Path());
    EXPECT_EQ(pathCopy->Path().owner, nullptr);
    EXPECT_EQ(pathCopy->Path().GetSegment(0)->owner, nullptr);
    // The source goes before the copy is written, so a segment still shared between the two would
    // show here.
    path.reset();
    EXPECT_EQ(Written(*pathCopy), ClipPathRecord());
}

// Drawing.

// The port after its reset, with an empty log.
struct Port : RecordingPortC {
    Port() { ClearLog(); }
};

// Drawing a pen or a fill just stores its address in the port and marks it as not selected. The
// object must therefore live until the port has drawn with it or holds another.
TEST(GraphicStateDrawing, PensAndFillsBecomeTheDeferredStates) {
    Port port;
    PenResourceC pen(0, fx(1), {1, 2, 3});
    StyledPenResourceC styled;
    FillResourceC fill;
    pen.Draw(port);
    EXPECT_EQ(port.lineState, &pen);
    EXPECT_EQ(port.lineSelected, 0);
    styled.Draw(port);
    EXPECT_EQ(port.lineState, &styled);
    fill.Draw(port);
    EXPECT_EQ(port.fillState, &fill);
    EXPECT_EQ(port.fillSelected, 0);
    EXPECT_TRUE(port.Calls().empty());
    // The first line drawn selects the pen.
    port.DrawLine(pt(0, 0), pt(1, 1));
    // The styled pen was drawn last and replaced the first one before any line was drawn, so a
    // single selection is enough for both.
    EXPECT_EQ(port.Count(62), 1);
    EXPECT_EQ(port.Count(61), 0);
}

TEST(GraphicStateDrawing, ClipsCallTheirSlots) {
    ClipRectResourceC rect;
    rect.rect = {fx(1), fx(2), fx(3), fx(4)};
    ClipIntersectResourceC intersect;
    intersect.rect = rect.rect;
    auto region = ReadTagged<ClipRegionResourceC>(kTagClipRegion, SquareRegionRecord());
    auto path = ReadTagged<ClipPathResourceC>(kTagClipPath, ClipPathRecord());
    TransformResourceC transform;

    // The slots are the port's call numbers in the order expected. The object, where given, is
    // what the last call must receive.
    struct Case {
        GraphicStateI* resource;
        std::vector<int32_t> slots;
        const void* object;
    };
    // A region first restores the saved clip (19) and saves it again (18), so it replaces the clip
    // in force instead of narrowing it. The transform resource makes no call at all.
    const Case cases[] = {
        {&rect, {21}, nullptr},
        {&intersect, {15}, nullptr},
        {region.get(), {19, 18, 16}, &region->region},
        {path.get(), {17}, &path->Path()},
        {&transform, {}, nullptr},
    };
    for (const Case& c : cases) {
        Port port;
        c.resource->Draw(port);
        EXPECT_EQ(port.Slots(), c.slots) << std::hex << c.resource->classTag;
        if (c.object != nullptr) {
            // Compared by address: the port gets the embedded region or path itself and not a
            // copy.
            EXPECT_EQ(port.Calls().back().object, c.object);
        }
    }
    Port port;
    rect.Draw(port);
    intersect.Draw(port);
    // The log shows the box and then its corners: x 1 with width 3 ends at 4, and y 2 with height
    // 4 ends at 6.
    EXPECT_EQ(port.Lines(),
              (std::vector<std::string>{"21 SetClipRect {1 2 3 4}->[1 2 4 6]",
                                        "15 IntersectClipRect {1 2 3 4}->[1 2 4 6]"}));
}

TEST(GraphicStateDrawing, ColoursReachTheDeviceOnlyWhenTheyChange) {
    Port port;
    TextColorResourceC text;
    text.colour = {10, 20, 30};
    text.Draw(port);
    // The port remembers the last colour, so the second drawing is dropped. The background below
    // has a memory of its own.
    text.Draw(port);
    EXPECT_EQ(port.Lines(), (std::vector<std::string>{"72 SetTextColour rgb(10 20 30)"}));
    EXPECT_EQ(port.textColour, text.colour);
    port.ClearLog();
    BackColorResourceC back;
    back.Draw(port);  // white, as after the reset
    EXPECT_TRUE(port.Calls().empty());
    back.colour = {0, 0, 1};
    back.Draw(port);
    back.Draw(port);
    EXPECT_EQ(port.Lines(), (std::vector<std::string>{"73 SetBackgroundColour rgb(0 0 1)"}));
}

TEST(GraphicStateDrawing, ModeCodes) {
    // Ranges of the code choose the kind of setting. 11 and 26 are the ends of the raster
    // operations, so 10 and 27 beside them do nothing, and 35 and 67 lie just past the joins and
    // the caps.
    struct Case {
        uint32_t mode;
        // The port's calls at the first and at a second drawing.
        std::vector<std::string> first, second;
    };
    // An empty list means no call, either because the code has no meaning here or because the port
    // already has the value.
    const std::vector<std::string> none;
    const std::vector<Case> cases = {
        {0, {"67 SetFillMode 456"}, none},
        {1, {"67 SetFillMode 8645"}, none},
        {11, {"68 SetRasterOp 11"}, none},
        {20, {"68 SetRasterOp 20"}, none},
        {26, {"68 SetRasterOp 26"}, none},
        {23, none, none},  // copy, as after the reset
        {32, {"70 SetLineJoin 32"}, none},
        {34, {"70 SetLineJoin 34"}, none},
        {64, {"71 SetLineCap 64"}, none},
        {66, {"71 SetLineCap 66"}, none},
        {3, {"18 SaveClip"}, {"18 SaveClip"}},
        {4, {"19 RestoreClip"}, {"19 RestoreClip"}},
        {5,
         {"20 ResetClip", "19 RestoreClip", "18 SaveClip"},
         {"20 ResetClip", "19 RestoreClip", "18 SaveClip"}},
        {2, none, none},
        {8, none, none},
        {10, none, none},
        {27, none, none},
        {30, none, none},
        {35, none, none},
        {67, none, none},
        {255, none, none},
    };
    // A new port for each code, so that one row cannot fill the cache for the next. The clip codes
    // 3, 4 and 5 are not cached and repeat their calls at the second drawing.
    for (const Case& c : cases) {
        Port port;
        DrawModeResourceC mode;
        mode.mode = c.mode;
        mode.Draw(port);
        EXPECT_EQ(port.Lines(), c.first) << c.mode;
        port.ClearLog();
        // Copies just the state part of the port, to show that drawing the same mode again leaves
        // the cached codes as they are.
        const DrawStateC before = port;
        mode.Draw(port);
        EXPECT_EQ(port.Lines(), c.second) << c.mode;
        EXPECT_EQ(port.fillMode, before.fillMode);
        EXPECT_EQ(port.rasterOp, before.rasterOp);
        EXPECT_EQ(port.textVisible, 1) << c.mode;
    }
    // A code of another kind in between: the kind's cache decides.
    Port port;
    // The first keeps the default mode 0, which is the winding fill.
    DrawModeResourceC winding, alternate;
    alternate.mode = 1;
    winding.Draw(port);
    alternate.Draw(port);
    // The cache holds the last value alone. After the alternate mode the winding one has to be
    // sent again, which makes three calls.
    winding.Draw(port);
    EXPECT_EQ(port.Lines(), (std::vector<std::string>{"67 SetFillMode 456", "67 SetFillMode 8645",
                                                      "67 SetFillMode 456"}));
    EXPECT_EQ(port.fillMode, kFillModeWinding);
}

TEST(GraphicStateDrawing, ModesSixAndSevenHideAndShowText) {
    Port port;
    DrawModeResourceC hide, show;
    hide.mode = 6;
    show.mode = 7;
    hide.Draw(port);
    EXPECT_EQ(port.textVisible, 0);
    // Hiding is a flag and not a count: after two hides a single show brings the text back. The
    // flag lives in the port, so the device hears nothing.
    hide.Draw(port);
    EXPECT_EQ(port.textVisible, 0);
    show.Draw(port);
    EXPECT_EQ(port.textVisible, 1);
    EXPECT_TRUE(port.Calls().empty());
}

TEST(GraphicStateDrawing, MiterLimitsReachTheDeviceOnceWhileTheyDoNotChange) {
    Port port;
    MiterResourceC miter;
    miter.limit = fx(10);
    miter.Draw(port);
    miter.Draw(port);
    EXPECT_EQ(port.Count(69), 1);
    EXPECT_EQ(port.miterLimit, fx(10));
    MiterResourceC other = miter;
    other.limit = fx(4);
    other.Draw(port);
    // The limit 10 was sent before, but 4 came in between, so it goes out again: one call for the
    // first pair and two for the changes.
    miter.Draw(port);
    EXPECT_EQ(port.Count(69), 3);

    Port untouched;
    MiterResourceC kindOne;
    kindOne.kind = 1;
    kindOne.limit = fx(10);
    // With kind 1 the limit is ignored altogether. The port's value stays unknown and is not set
    // to 10.
    kindOne.Draw(untouched);
    EXPECT_TRUE(untouched.Calls().empty());
    EXPECT_EQ(untouched.miterLimit, kUnknownCode);
}

// Transforms and owners.

TEST(GraphicStateTransform, ClipRectanglesStayAxisParallelOrBecomeEmpty) {
    const TransformC quarter(0, kFixedOne, -kFixedOne, 0, fx(5), 0);
    for (bool intersect : {false, true}) {
        // Both classes are held by the rectangle type, because the intersection inherits the
        // transform and must give the same result.
        Owned<ClipRectResourceC> clip(intersect ? new ClipIntersectResourceC
                                                : new ClipRectResourceC);
        clip->rect = {fx(10), fx(20), fx(30), fx(40)};
        // The box covers x 10 to 40 and y 20 to 60. The new x runs from 5 - 60 = -55 to 5 - 20 =
        // -15 and the new y from 10 to 40, so width and height change places.
        clip->Transform(quarter);
        // (x, y) to (5 - y, x).
        EXPECT_EQ(clip->rect, (Box{fx(-55), fx(10), fx(40), fx(30)}));
        // A turn by 30 degrees leaves no edge parallel to an axis. The rectangle becomes empty; it
        // does not grow to the bounds of the turned shape.
        clip->Transform(TransformC(fx(30)));
        EXPECT_EQ(clip->rect, (Box{0, 0, 0, 0}));
    }
}

TEST(GraphicStateTransform, RegionsAndPathsTakeTheTransformAndTheOwner) {
    auto page = PageWithUnit(kFixedOne, kFixedOne);
    const TransformC quarter(0, kFixedOne, -kFixedOne, 0, fx(100), 0);

    auto clipRegion = ReadTagged<ClipRegionResourceC>(kTagClipRegion, SquareRegionRecord());
    clipRegion->SetOwner(page.get(), 3);
    EXPECT_EQ(clipRegion->owner, page.get());
    // The owner has to be handed on to the embedded region, which is an object with an owner field
    // of its own.
    EXPECT_EQ(clipRegion->region.owner, page.get());
    // A plain region read from the same bytes gives the expected result, so the clip is checked
    // against the region's own transform and not against numbers.
    auto region = ReadTagged<RegionObjectC>(0xFFC0, SquareRegionRecord());
    region->SetOwner(page.get(), 3);
    clipRegion->Transform(quarter);
    region->Transform(quarter);
    EXPECT_TRUE(clipRegion->region.IsEqual(*region));
    Box moved;
    region->GetBounds(moved);
    // y runs from 0 to 10 and x becomes 100 - y, so the left edge is at 90. This shows that the
    // region really moved and did not just match an unmoved one.
    EXPECT_EQ(moved.x, fx(90));

    auto clipPath = ReadTagged<ClipPathResourceC>(kTagClipPath, ClipPathRecord());
    clipPath->SetOwner(page.get(), 3);
    EXPECT_EQ(clipPath->Path().owner, page.get());
    EXPECT_EQ(clipPath->Path().GetSegment(0)->owner, page.get());
    auto path = ReadTagged<PathObjectC>(0xFF43, ClipPathRecord());
    clipPath->Transform(quarter);
    path->Transform(quarter);
    // The plain path would otherwise choose its form by the page, while the clip path asks for the
    // full form by itself. The flag goes off again before the clip is written.
    SetResourceWriting(true);
    const Bytes expected = Written(*path);
    SetResourceWriting(false);
    EXPECT_EQ(Written(*clipPath), expected);
    // Without this the comparison would also pass if neither of the two had moved.
    EXPECT_NE(Written(*clipPath), ClipPathRecord());
}

TEST(GraphicStateTransform, OtherResourcesIgnoreTransforms) {
    // The matrix turns and moves, so a change would show in the bytes. Pen widths are not scaled,
    // and a transform resource is not combined with the one applied to it.
    const TransformC quarter(0, kFixedOne, -kFixedOne, 0, fx(100), fx(7));
    for (const RecordCase& c : RecordCases()) {
        // The four clip classes hold geometry and follow a transform, as the tests above show, so
        // they are left out here.
        if (c.tag == kTagClipRect || c.tag == kTagClipIntersect || c.tag == kTagClipRegion ||
            c.tag == kTagClipPath) {
            continue;
        }
        auto resource = ReadTagged<GraphicStateI>(c.tag, c.record);
        resource->Transform(quarter);
        EXPECT_EQ(Written(*resource), c.record) << c.name;
    }
}

}  // namespace
}  // namespace dsq
