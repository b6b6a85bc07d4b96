// Recorder characters: the final move and the set width, escapement
// directions, ASCII codes, the outline intake's corners and contour tree,
// and bitmap glyphs with their three codings.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/fontlib/pfrformat.h"
#include "fonts/testsupport/recsource.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Runs anticlockwise with y upwards and ends with a line back to the start, so a box has five
// operations but four corners.
std::vector<OutlineOp> box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{'M', {x0, y0}}, {'L', {x1, y0}}, {'L', {x1, y1}}, {'L', {x0, y1}}, {'L', {x0, y0}}};
}

// A recorder with one logical font already begun, so that a test can add characters at once. The
// source lives next to the recorder because add() goes back to it for every character.
struct Begun {
    TestRecorder t;
    GlyphSource s;
    explicit Begun(uint32_t area = 60000) {
        // EXPECT is used because a constructor cannot contain the returning ASSERT macros; a
        // failure here does not stop the test.
        EXPECT_EQ(0, t.open(area));
        EXPECT_EQ(0, beginSource(t, s, "F", plainLogical()));
    }
    int32_t add(uint32_t code, const SourceGlyph& g, uint32_t ascii = 0) {
        // The glyph has to be in the source under its code before the recorder is asked to add
        // that code.
        s.glyphs[code] = g;
        return addSourceChar(t, code, ascii);
    }
    RecorderCharacter* find(uint32_t code) {
        RecorderCharacter* c = t.rc->current->chars;
        while (c && c->code != code) c = code < c->code ? c->lower : c->higher;
        return c;
    }
};

TEST(RecorderChars, FinalMoveGivesTheSetWidth) {
    Begun b;
    SourceGlyph blank;
    blank.escX = 500;
    ASSERT_EQ(0, b.add(' ', blank));
    RecorderCharacter* c = b.find(' ');
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(500, c->setWidth);
    // No contours, no controlled coordinates.
    ASSERT_EQ(2, c->stringSize);
    EXPECT_EQ(0, b.t.rc->glyphSection[c->stringOffset]);
    EXPECT_EQ(0, b.t.rc->glyphSection[c->stringOffset + 1]);

    SourceGlyph open;
    open.ops = {{'M', {0, 0}}, {'L', {100, 0}}, {'L', {100, 100}}};
    open.noFinalMove = true;
    // A contour without the closing move is refused, while a second final move, tried next, does
    // no harm.
    EXPECT_EQ(kRecNoMove, b.add('a', open));
    SourceGlyph twice;
    twice.ops = box(0, 0, 100, 100);
    twice.escX = 300;
    twice.extraFinalMove = true;
    EXPECT_EQ(0, b.add('b', twice));
    SourceGlyph failing = twice;
    // Taken from the glyph that has just been accepted, so the procedure's non-zero answer is the
    // one reason for the refusal.
    failing.extraFinalMove = false;
    failing.answer = 1;
    EXPECT_EQ(kRecGlyphFailed, b.add('c', failing));
    // Refused characters leave no node in the tree and do not count: only the blank and 'b'
    // remain.
    EXPECT_EQ(nullptr, b.find('a'));
    EXPECT_EQ(nullptr, b.find('c'));
    EXPECT_EQ(2u, b.t.rc->current->charCount);
}

TEST(RecorderChars, LineBeforeMoveIsNine) {
    Begun b;
    RecorderContext* rc = b.t.rc;
    IntakeRecord intake;
    IntakeStartGlyph(rc, &intake);
    // No glyph procedure is running, so the test itself sets the state under which outline calls
    // are accepted. What is then refused is the missing move.
    rc->state |= kRecOutlineGlyph | kRecGlyphSound;
    EXPECT_EQ(kRecNoMove, RecorderLineTo(rc, 10, 10));
    EXPECT_EQ(kRecNoMove, RecorderQuadTo(rc, 10, 10, 20, 0));
    rc->state &= ~(kRecOutlineGlyph | kRecGlyphSound);
    // The intake record is a local that goes before the recorder does, so the context must not
    // keep pointing to it.
    rc->intake = nullptr;
}

TEST(RecorderChars, EscapementDirections) {
    Begun b;
    SourceGlyph v, h;
    v.escY = 600;
    h.escX = 500;
    ASSERT_EQ(0, b.add('v', v));
    // The low two bits of the font's state hold the direction. The first glyph with an escapement
    // settles it for the whole font, so the horizontal glyph that follows is refused.
    EXPECT_EQ(kPhysVerticalEsc, b.t.rc->current->state & 3);
    EXPECT_EQ(kRecBothEscapements, b.add('h', h));
    SourceGlyph both;
    both.escX = both.escY = 100;
    // A new recorder, so that the refusal comes from the glyph's own two escapements and not from
    // a direction settled earlier.
    Begun c;
    EXPECT_EQ(kRecBothEscapements, c.add('x', both));
}

TEST(RecorderChars, SameCodeTwice) {
    Begun b;
    SourceGlyph g;
    g.ops = box(0, 0, 100, 100);
    g.escX = 200;
    ASSERT_EQ(0, b.add('A', g));
    const int32_t size = b.t.rc->glyphSectionSize;
    EXPECT_EQ(0, b.add('A', g));
    // Adding the same glyph again succeeds but stores nothing: neither the glyph section nor the
    // count grows.
    EXPECT_EQ(size, b.t.rc->glyphSectionSize);
    EXPECT_EQ(1u, b.t.rc->current->charCount);
    // The first add gave ASCII code 0, and a repeated character must agree with it.
    EXPECT_EQ(kRecAsciiDiffers, b.add('A', g, 'A'));
}

// The glyph's contours as the intake leaves them, through a glyph
// procedure that takes them in and keeps the records.
struct Taken {
    TestRecorder t;
    RecorderContext* rc = nullptr;
    IntakeRecord intake;
    explicit Taken(uint16_t resolution = 1000) {
        EXPECT_EQ(0, t.open(60000));
        rc = t.rc;
        GlyphSource s;
        s.outlineResolution = resolution;
        EXPECT_EQ(0, beginSource(t, s, "F", plainLogical()));
        // Started by hand in place of the recorder's own glyph call, so the contours can still be
        // read from the context after finish().
        IntakeStartGlyph(rc, &intake);
        rc->state |= kRecOutlineGlyph | kRecGlyphSound;
    }
    void feed(const std::vector<OutlineOp>& ops) {
        for (const OutlineOp& o : ops) {
            const int32_t* v = o.v;
            auto s = [](int32_t x) { return static_cast<int16_t>(x); };
            // Each move also ends the contour before it, which is why feed() can be called several
            // times in a row for one glyph.
            if (o.op == 'M') RecorderMoveTo(rc, s(v[0]), s(v[1]));
            if (o.op == 'L') RecorderLineTo(rc, s(v[0]), s(v[1]));
            if (o.op == 'Q') RecorderQuadTo(rc, s(v[0]), s(v[1]), s(v[2]), s(v[3]));
        }
    }
    void finish() {
        // The last contour is completed only by a further move, so contours must not be examined
        // before this call.
        RecorderMoveTo(rc, 0, 0);
        rc->state &= ~(kRecOutlineGlyph | kRecGlyphSound);
    }
};

TEST(Intake, PolygonCornersAllOneWay) {
    Taken k;
    k.feed({{'M', {0, 0}},
            {'L', {400, 0}},
            {'L', {600, 300}},
            {'L', {400, 600}},
            {'L', {0, 600}},
            {'L', {-200, 300}},
            {'L', {0, 0}}});
    k.finish();
    RecContour* c = k.rc->contours;
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(nullptr, c->next);
    // Seven operations make six points: the closing line returns to the start and adds none.
    EXPECT_EQ(6, c->pointCount);
    // Corners are counted by the side they turn to. A convex outline has all six on one side, and
    // the test leaves open which index that is.
    EXPECT_TRUE((c->corners[0] == 6 && c->corners[1] == 0) ||
                (c->corners[0] == 0 && c->corners[1] == 6))
        << c->corners[0] << " " << c->corners[1];
    EXPECT_EQ(-200, c->bbox[0]);
    EXPECT_EQ(600, c->bbox[3]);
}

TEST(Intake, SquareInsideSquareWhicheverComesFirst) {
    const auto outer = box(0, 0, 1000, 1000);
    // Drawn the other way round from box(), first up and then right, as a hole runs against its
    // surround.
    std::vector<OutlineOp> inner = {{'M', {200, 200}},
                                    {'L', {200, 800}},
                                    {'L', {800, 800}},
                                    {'L', {800, 200}},
                                    {'L', {200, 200}}};
    for (bool outerFirst : {true, false}) {
        Taken k;
        k.feed(outerFirst ? outer : inner);
        k.feed(outerFirst ? inner : outer);
        k.finish();
        RecContour* top = k.rc->contours;
        ASSERT_NE(nullptr, top);
        // The hole must hang below the outer square and not stand beside it, even when it arrived
        // first and the outer square had to be placed around it.
        EXPECT_EQ(nullptr, top->next) << outerFirst;
        EXPECT_EQ(0, top->bbox[0]) << outerFirst;
        ASSERT_NE(nullptr, top->inner) << outerFirst;
        EXPECT_EQ(200, top->inner->bbox[0]);
        EXPECT_EQ(1, ContourMarkOuter(k.rc));
        // Bit 2 of the flags marks a contour as outer, and bit 1 holds its direction.
        EXPECT_TRUE(top->flags & 2);
        EXPECT_FALSE(top->inner->flags & 2);
        // Outer and inner run opposite ways.
        EXPECT_NE(top->flags & 1, top->inner->flags & 1) << outerFirst;
    }
}

TEST(Intake, ContourRelationOrdersSideBySide) {
    Taken k;
    k.feed(box(0, 0, 100, 100));
    // Fed in the order 0, 500, 250 so that the last box has to be inserted between the other two;
    // the list comes out from left to right.
    k.feed(box(500, 0, 600, 100));
    k.feed(box(250, 0, 350, 100));
    k.finish();
    RecContour* c = k.rc->contours;
    ASSERT_NE(nullptr, c);
    ASSERT_NE(nullptr, c->next);
    ASSERT_NE(nullptr, c->next->next);
    EXPECT_EQ(0, c->bbox[0]);
    EXPECT_EQ(250, c->next->bbox[0]);
    EXPECT_EQ(500, c->next->next->bbox[0]);
    // The relation depends on the order of its arguments: 3 when the first contour comes earlier
    // in the list, 4 when the two are exchanged.
    EXPECT_EQ(3, ContourRelation(c, c->next));
    EXPECT_EQ(4, ContourRelation(c->next, c));
}

// Bitmap glyphs.
struct Strikes {
    TestRecorder t;
    GlyphSource s;
    std::vector<uint8_t> bits;
    BitmapGlyphRecord record{};
    // The bitmap callback looks its fixture up here. The slot holds the Strikes constructed last,
    // so a test can use only one at a time.
    static Strikes*& current() {
        static Strikes* s = nullptr;
        return s;
    }
    static int32_t wanted(const char*, const void*, uint32_t) { return 1; }
    static int32_t bitmap(RecorderContext* rc, void*, uint32_t, uint32_t, uint32_t) {
        Strikes* s = current();
        // Record and bits are read when the callback runs, so a test fills both after construction
        // and before it calls record_().
        return RecorderBitmapGlyph(rc, &s->record, s->bits.data());
    }
    Strikes() {
        current() = this;
        EXPECT_EQ(0, t.open(60000));
        s.presets = false;
        s.description.outlineResolution = s.description.metricsResolution = 1000;
        s.description.accuracy = 262;
        s.description.strikeWanted = wanted;
        s.description.bitmapGlyph = bitmap;
        // One strike of 10 pixels per em in 16.16. At 1000 units per em an escX of 1000 is then 10
        // pixels, which agrees with the xEscapement of 10 << 16 that the tests set.
        s.keys = {10 << 16};
        EXPECT_EQ(0, beginSource(t, s, "F", plainLogical()));
    }
    // The string recorded for code 'A' in the strike.
    std::vector<uint8_t> record_(const SourceGlyph& g) {
        s.glyphs['A'] = g;
        EXPECT_EQ(0, addSourceChar(t, 'A'));
        BitmapCharacter* c = t.rc->current->bitmaps->strikes->chars;
        // An empty result means that no bitmap was recorded for the character.
        if (!c) return {};
        const uint8_t* p = t.rc->glyphSection + c->stringOffset;
        return std::vector<uint8_t>(p, p + c->stringSize);
    }
};

TEST(BitmapGlyphs, TenByTenAllSetIsOneByteRun) {
    Strikes k;
    k.record.width = k.record.height = 10;
    k.record.xEscapement = 10 << 16;
    k.record.colourSense = 1;
    k.record.rowAlignment = 1;  // 8-bit rows
    k.bits.assign(20, 0);
    for (int r = 0; r < 10; ++r) {
        // Ten pixels need two bytes per row: eight bits in 0xFF and two in 0xC0, with the last six
        // bits as padding.
        k.bits[2 * r] = 0xFF;
        k.bits[2 * r + 1] = 0xC0;
    }
    SourceGlyph g;
    g.escX = 1000;
    const std::vector<uint8_t> s = k.record_(g);
    ASSERT_FALSE(s.empty());
    // Byte runs (2 bytes) beat nibble runs (7) and packed bits (13); the
    // position (0, 0) and the size 10 x 10 one byte each.
    EXPECT_EQ(2u << 6, s[0] & 0xC0u);
    EXPECT_EQ(0u, s[0] & 0x30u);  // the expected escapement
    ASSERT_EQ(5u, s.size());
    EXPECT_EQ(0x00, s[1]);
    EXPECT_EQ(0xAA, s[2]);
    // Runs start with the clear pixels, here none, and go on across row ends, so all ten rows make
    // a single run of 100.
    EXPECT_EQ(0u, s[s.size() - 2]);
    EXPECT_EQ(100u, s[s.size() - 1]);
}

TEST(BitmapGlyphs, LongRunsAndRecordChecks) {
    Strikes k;
    // One row of 320 bits: 20 clear, then 300 set, colour sense 0.
    k.record.width = 320;
    k.record.height = 1;
    k.record.colourSense = 0;
    k.bits.assign(40, 0);
    // With colour sense 0 a one bit is a clear pixel, so the first 20 bits are set, highest bit
    // first: 0xFF, 0xFF, 0xF0. The zero bits after them are the 300 set pixels.
    for (int i = 0; i < 20; ++i) k.bits[i / 8] |= 0x80 >> (i % 8);
    SourceGlyph g;
    g.escX = 1000;
    k.record.xEscapement = 10 << 16;
    const std::vector<uint8_t> s = k.record_(g);
    ASSERT_GE(s.size(), 4u);
    const std::vector<uint8_t> tail(s.end() - 4, s.end());
    // A byte run ends at 255, so 300 is written as 255, an empty run of the other colour, and 45.
    EXPECT_EQ((std::vector<uint8_t>{20, 255, 0, 45}), tail);

    k.record.colourSense = 2;
    // Set by hand because the next calls are made outside a glyph procedure.
    k.t.rc->state |= kRecBitmapGlyph;
    EXPECT_EQ(kRecBadBitmap, RecorderBitmapGlyph(k.t.rc, &k.record, k.bits.data()));
    k.record.colourSense = 1;
    k.record.rowAlignment = 3;
    EXPECT_EQ(kRecBadBitmap, RecorderBitmapGlyph(k.t.rc, &k.record, k.bits.data()));
    // The record still has the refused alignment of 3, so a call without bits is accepted
    // regardless of it.
    EXPECT_EQ(0, RecorderBitmapGlyph(k.t.rc, &k.record, nullptr));
    k.t.rc->state &= ~kRecBitmapGlyph;
    // The alignment is still 3 here too, yet the answer is the state error: the state is checked
    // before the record.
    EXPECT_EQ(kRecBadState, RecorderBitmapGlyph(k.t.rc, &k.record, k.bits.data()));
}

}  // namespace
