// Glyph sharing: repeated glyphs reuse their string, shifted and scaled
// copies become one-element compound glyphs, contour groups become
// compound glyphs, within the tolerance or exactly.
#include <gtest/gtest.h>

#include "fonts/testsupport/recsource.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// A hexagon scaled by k and shifted by dx, its right corner raised by
// `nudge`.
std::vector<OutlineOp> hexagon(int32_t k = 1, int32_t dx = 0, int32_t nudge = 0) {
    const int32_t p[][2] = {{100, 0}, {500, 0}, {600, 300}, {500, 600}, {100, 600}, {0, 300}};
    std::vector<OutlineOp> ops;
    // The nudge is added after scaling, so it is in final units: hexagon(1, 0, 1) puts the right
    // corner at (600, 301).
    for (int i = 0; i < 6; ++i)
        ops.push_back({i ? 'L' : 'M', {p[i][0] * k + dx, p[i][1] * k + (i == 2 ? nudge : 0)}});
    // The outline is closed by an explicit line to its first point, which the nudge does not
    // touch.
    ops.push_back({'L', {p[0][0] * k + dx, p[0][1] * k}});
    return ops;
}

// One recorder with one font begun on it, so that each glyph added can be matched against those
// added before it. The constructor uses EXPECT because ASSERT returns from the function, which a
// constructor does not allow.
struct Sharing {
    TestRecorder t;
    GlyphSource s;
    Sharing() {
        EXPECT_EQ(0, t.open(200000));
        EXPECT_EQ(0, beginSource(t, s, "F", plainLogical()));
    }
    const RecorderCharacter* add(uint32_t code, const std::vector<OutlineOp>& ops,
                                 uint16_t hintOptions = 0) {
        SourceGlyph g;
        g.ops = ops;
        g.escX = 1000;
        g.hintOptions = hintOptions;
        // The outline goes into the source first, because addSourceChar is given just the recorder
        // and the code.
        s.glyphs[code] = g;
        EXPECT_EQ(0, addSourceChar(t, code)) << code;
        // The characters form a binary tree ordered by code; the walk ends with null if the code
        // was not recorded.
        const RecorderCharacter* c = t.rc->current->chars;
        while (c && c->code != code) c = code < c->code ? c->lower : c->higher;
        return c;
    }
    const uint8_t* string(const RecorderCharacter* c) const {
        return t.rc->glyphSection + c->stringOffset;
    }
};

TEST(GlyphSharing, IdenticalGlyphReusesItsString) {
    Sharing k;
    const RecorderCharacter* a = k.add('a', hexagon());
    ASSERT_NE(nullptr, a);
    // Taken between the two adds: an unchanged size afterwards shows that the repeated glyph wrote
    // no bytes.
    const int32_t size = k.t.rc->glyphSectionSize;
    const RecorderCharacter* b = k.add('b', hexagon());
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a->stringOffset, b->stringOffset);
    EXPECT_EQ(a->stringSize, b->stringSize);
    EXPECT_EQ(size, k.t.rc->glyphSectionSize);
}

TEST(GlyphSharing, ShiftedCopyBecomesACompoundOfOneElement) {
    Sharing k;
    const RecorderCharacter* a = k.add('a', hexagon());
    ASSERT_GE(a->stringSize, 16);
    const RecorderCharacter* b = k.add('b', hexagon(1, 3));
    const uint8_t* s = k.string(b);
    // 0x80 marks a compound glyph and the low bits count its elements, here one.
    ASSERT_EQ(0x81, s[0]);
    // Scale 1.0 both ways, x position 3 as a delta, y unchanged.
    EXPECT_EQ(0x0E, s[1]);
    EXPECT_EQ(3, s[2]);
    EXPECT_EQ(a->stringSize, s[3]);
    // The clear top bits of 0x0E mean a one-byte size and a two-byte offset, high byte first.
    EXPECT_EQ(a->stringOffset, uint32_t{s[4]} << 8 | s[5]);
}

TEST(GlyphSharing, OnlyTheSmallerGlyphIsAScaledCopy) {
    {
        // The scope gives this pair its own recorder, so its glyphs cannot match those of the
        // second pair.
        Sharing k;
        k.add('a', hexagon(1));
        const RecorderCharacter* b = k.add('b', hexagon(2));
        EXPECT_LT(k.string(b)[0], 0x80);
    }
    Sharing k;
    const RecorderCharacter* a = k.add('a', hexagon(2));
    const RecorderCharacter* b = k.add('b', hexagon(1));
    const uint8_t* s = k.string(b);
    ASSERT_EQ(0x81, s[0]);
    ASSERT_EQ(0x30, s[1] & 0x30);
    // Scales are written in 1/4096 units, so 0x0800 is 2048 / 4096 = 0.5, the small hexagon
    // against the doubled one.
    EXPECT_EQ(0x0800, s[2] << 8 | s[3]);
    EXPECT_EQ(0x0800, s[4] << 8 | s[5]);
    (void)a;
}

TEST(GlyphSharing, ExactMatchingRefusesOneUnit) {
    for (bool exact : {false, true}) {
        Sharing k;
        const RecorderCharacter* a = k.add('a', hexagon());
        const RecorderCharacter* b = k.add('b', hexagon(1, 0, 1), exact ? 0x100 : 0);
        EXPECT_EQ(!exact, a->stringOffset == b->stringOffset) << exact;
    }
}

TEST(GlyphSharing, ContourGroupsUpToFiveAreCompound) {
    for (int n : {2, 5, 6}) {
        Sharing k;
        std::vector<OutlineOp> ops;
        for (int i = 0; i < n; ++i) {
            // Each hexagon is 600 units wide, so steps of 700 leave gaps of 100 and the groups
            // stay apart.
            const auto h = hexagon(1, 700 * i);
            ops.insert(ops.end(), h.begin(), h.end());
        }
        const RecorderCharacter* c = k.add('a', ops);
        const uint8_t* s = k.string(c);
        if (n <= 5) {
            ASSERT_EQ(0x80 + n, s[0]) << n;
            // Every group shares the first group's string.
            EXPECT_LT(k.t.rc->glyphSectionSize, 2 * c->stringSize + 60) << n;
        } else {
            EXPECT_LT(s[0], 0x80) << n;
        }
    }
}

// The sharing records go to the spill store with everything else in spill
// mode 2 and come back: a glyph repeated after that still finds its string.
TEST(GlyphSharing, RecordsSurviveSpillModeTwo) {
    Sharing k;
    const RecorderCharacter* a = k.add('a', hexagon());
    k.add('b', hexagon(1, 3));
    k.add('c', hexagon(2));
    // Copied out before the spill, so that the checks at the end do not read through a pointer to
    // a record that has since left memory.
    const uint32_t offset = a->stringOffset, size = a->stringSize;
    ASSERT_EQ(0, RecorderMakeRoom(k.t.rc));
    ASSERT_EQ(0, RecorderMakeRoom(k.t.rc));
    ASSERT_EQ(2, k.t.rc->memoryMode & kRecSpillModeMask);
    // Measured after the spill, so that only the repeated glyph could change it.
    const int32_t sectionSize = k.t.rc->glyphSectionSize;
    const RecorderCharacter* d = k.add('d', hexagon());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(offset, d->stringOffset);
    EXPECT_EQ(size, d->stringSize);
    EXPECT_EQ(sectionSize, k.t.rc->glyphSectionSize);
}

}  // namespace
