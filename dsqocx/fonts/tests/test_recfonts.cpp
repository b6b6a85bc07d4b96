// Recorder fonts: physical fonts by identifier, description checks, blue
// zones and stems measured or given, logical fonts and their strikes.
#include <gtest/gtest.h>

#include "fonts/testsupport/recsource.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// A rectangle contour, counter-clockwise.
std::vector<OutlineOp> box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The last line returns to the first point, so the contour is closed explicitly.
    return {{'M', {x0, y0}}, {'L', {x1, y0}}, {'L', {x1, y1}}, {'L', {x0, y1}}, {'L', {x0, y0}}};
}

// Physical fonts are found by identifier, so the source is asked for its description once for
// three calls. A logical font is shared while the transform is the same; the third call changes
// one matrix entry and gets number 1.
TEST(RecorderFonts, SameIdentifierOnePhysicalFontTwoTransformsTwoLogical) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(60000));
    GlyphSource s;
    // The numbers start at 9, a value the calls are not expected to give, so that a 0 read later
    // must have been written by the call.
    uint16_t a = 9, b = 9, c = 9;
    ASSERT_EQ(0, beginSource(t, s, "Face", plainLogical(), &a));
    ASSERT_EQ(0, beginSource(t, s, "Face", plainLogical(), &b));
    ASSERT_EQ(0, beginSource(t, s, "Face", plainLogical(0x10000, 0, 0x3000), &c));
    EXPECT_EQ(1, s.describeCalls);
    EXPECT_EQ(1, t.rc->physicalCount);
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, b);
    EXPECT_EQ(1, c);
    EXPECT_EQ(2, t.rc->logicalCount);
}

TEST(RecorderFonts, DescriptionChecks) {
    // Each case changes a plain source through a function pointer, which lambdas without captures
    // convert to, and names the code that beginSource has to return.
    struct Case {
        const char* name;
        void (*set)(GlyphSource&);
        int32_t code;
    };
    const Case cases[] = {
        {"blue count 3",
         [](GlyphSource& s) {
             // Blue values come in pairs of lower and upper edge, so an odd count is refused.
             s.blues = {0, 10, 20};
         },
         kRecBadBlueCount},
        {"accuracy 40",
         [](GlyphSource& s) {
             // With presets off the case fills in the description itself. The resolutions get
             // ordinary values, so that the accuracy is what the check stumbles over.
             s.presets = false;
             s.description.outlineResolution = s.description.metricsResolution = 1000;
             s.description.accuracy = 40;
         },
         kRecBadAccuracy},
        {"outline resolution 4096", [](GlyphSource& s) { s.outlineResolution = 4096; },
         kRecBadOutlineRes},
        {"outline resolution 0", [](GlyphSource& s) { s.outlineResolution = 0; },
         kRecBadOutlineRes},
        {"metrics resolution 0", [](GlyphSource& s) { s.metricsResolution = 0; },
         kRecBadMetricsRes},
        {"aux size without data",
         [](GlyphSource& s) {
             s.presets = false;
             s.description.outlineResolution = s.description.metricsResolution = 1000;
             s.description.accuracy = 262;
             s.description.auxSize = 4;
         },
         kRecAuxWithoutData},
    };
    for (const Case& c : cases) {
        TestRecorder t;
        ASSERT_EQ(0, t.open(60000));
        GlyphSource s;
        c.set(s);
        EXPECT_EQ(c.code, beginSource(t, s, "F", plainLogical())) << c.name;
        // A refused description must not leave a half-made physical font in the count.
        EXPECT_EQ(0, t.rc->physicalCount) << c.name;
    }
    TestRecorder t;
    ASSERT_EQ(0, t.open(60000));
    GlyphSource s;
    // These two checks concern the logical font: style 3 is out of range, and so is line join 3 on
    // a font of style 1.
    EXPECT_EQ(kRecBadStyle, beginSource(t, s, "F", plainLogical(0x10000, 0, 0, 0x10000, 3)));
    LogicalFontDescription stroked = plainLogical(0x10000, 0, 0, 0x10000, 1);
    stroked.lineJoin = 3;
    EXPECT_EQ(kRecBadLineJoin, beginSource(t, s, "F", stroked));
}

TEST(RecorderFonts, DefaultBlueValuesAndMeasuredZones) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(60000));
    GlyphSource s;
    // 'H' with flat top and bottom, 'O' dipping 40 units below the
    // baseline: deeper than the largest zone height (23), so ignored.
    SourceGlyph h, o;
    h.ops = box(100, 0, 600, 700);
    h.escX = 700;
    o.ops = box(100, -40, 600, 720);
    o.escX = 700;
    s.glyphs['H'] = h;
    s.glyphs['O'] = o;
    ASSERT_EQ(0, beginSource(t, s, "F", plainLogical()));
    PhysicalFont* f = t.rc->current;
    EXPECT_EQ(44, f->blueScale);
    EXPECT_EQ(2, f->blueFuzz);
    ASSERT_GE(f->blueCount, 2);
    // Had the 40-unit dip been taken as an overshoot, the first zone would start at -40 and not at
    // 0.
    EXPECT_EQ(0, f->blues[0]);
    // The reference characters do not count towards the box.
    EXPECT_FALSE(f->state & kPhysBoxValid);
    // Zones: the largest height is (22 + 1000) / 44 = 23.
    f->blueCount = 0;
    // A zone may be as tall as the limit but no taller: 0 to 24 is refused against 23, and 0 to 23
    // is accepted.
    EXPECT_EQ(kRecZoneTooTall, RecorderAddBlueZone(t.rc, 0, 24, 23, 4));
    EXPECT_EQ(0, RecorderAddBlueZone(t.rc, 0, 23, 23, 4));
    EXPECT_EQ(kRecZoneInverted, RecorderAddBlueZone(t.rc, 10, 5, 23, 4));
    EXPECT_EQ(0, RecorderAddBlueZone(t.rc, 690, 710, 23, 4));
    // 700 to 720 cuts into the zone 690 to 710 added just before, so it is refused and not merged.
    EXPECT_EQ(kRecZoneOverlaps, RecorderAddBlueZone(t.rc, 700, 720, 23, 2));
    // This zone is added last but lies lowest, so it has to be inserted in front. The array stays
    // sorted, and the refused zones leave no trace in it.
    EXPECT_EQ(0, RecorderAddBlueZone(t.rc, -250, -240, 23, 4));
    const int16_t expected[] = {-250, -240, 0, 23, 690, 710};
    ASSERT_EQ(6, f->blueCount);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], f->blues[i]);
    EXPECT_EQ(0, RecorderAddBlueZone(t.rc, 400, 410, 23, 4));
    // The zone 400 to 410 was the fourth and brought the count to eight values, which is the
    // limit, so a fifth is refused even though it overlaps nothing.
    EXPECT_EQ(kRecBluesFull, RecorderAddBlueZone(t.rc, 800, 810, 23, 4));
}

// Here the round glyph dips 10 units, within the height limit of 23 that the test above works out.
// The dip and the flat baseline therefore form one zone from -10 to 0.
TEST(RecorderFonts, ShallowOvershootBecomesTheBaselineZone) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(60000));
    GlyphSource s;
    SourceGlyph h, o;
    h.ops = box(100, 0, 600, 700);
    h.escX = o.escX = 700;
    o.ops = box(100, -10, 600, 710);
    s.glyphs['H'] = h;
    s.glyphs['O'] = o;
    ASSERT_EQ(0, beginSource(t, s, "F", plainLogical()));
    ASSERT_GE(t.rc->current->blueCount, 2);
    EXPECT_EQ(-10, t.rc->current->blues[0]);
    EXPECT_EQ(0, t.rc->current->blues[1]);
}

TEST(RecorderFonts, GivenBluesAndStems) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(60000));
    GlyphSource s;
    s.blues = {-15, 0, 700, 715};
    ASSERT_EQ(0, beginSource(t, s, "F", plainLogical()));
    ASSERT_EQ(4, t.rc->current->blueCount);
    EXPECT_EQ(-15, t.rc->current->blues[0]);
    EXPECT_EQ(715, t.rc->current->blues[3]);
    EXPECT_EQ(4, t.rc->maxBlues);
}

// A nonzero answer accepts a strike, so each key of the source is taken.
int32_t wantAll(const char*, const void*, uint32_t) {
    return 1;
}
// Supplies no bitmap; the test looks at the strike list and not at glyph images.
int32_t noBitmap(RecorderContext*, void*, uint32_t, uint32_t, uint32_t) {
    return 0;
}

TEST(RecorderFonts, StrikesOfPlainAxisAlignedFontsOnly) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(60000));
    GlyphSource s;
    s.presets = false;
    s.description.outlineResolution = s.description.metricsResolution = 1000;
    s.description.accuracy = 262;
    s.description.strikeWanted = wantAll;
    s.description.bitmapGlyph = noBitmap;
    // The sizes sit in the upper half of each key. The matrix below scales x by 1 and y by 2, so
    // 12 becomes the strike 24 << 16 | 12 and 20 becomes 40 << 16 | 20.
    s.keys = {12 << 16, 20 << 16};
    ASSERT_EQ(0, beginSource(t, s, "F", plainLogical(0x10000, 0, 0, 0x20000)));
    BitmapInfo* info = t.rc->current->bitmaps;
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(2, info->strikeCount);
    EXPECT_EQ(24u << 16 | 12, info->strikes->key);
    EXPECT_EQ(40u << 16 | 20, info->strikes->next->key);
    // Bold: no strikes in use.
    ASSERT_EQ(0, beginSource(t, s, "F", plainLogical(0x10000, 0, 0, 0x10000, 2)));
    // The identifier is the same, so info still belongs to the current physical font. Its strikes
    // stay in the list and are merely marked as not in use.
    for (Strike* k = info->strikes; k; k = k->next) EXPECT_EQ(0u, k->inUse);
    // Rotated by 90 degrees: x and y from b and c.
    ASSERT_EQ(0, beginSource(t, s, "F", plainLogical(0, 0x10000, -0x30000, 0)));
    // The signs of the matrix entries drop out: b of 1 gives x sizes 12 and 20, and c of -3 gives
    // y sizes 36 and 60. These are two new strikes beside the two from the first logical font.
    EXPECT_EQ(4, info->strikeCount);
    uint32_t used = 0;
    for (Strike* k = info->strikes; k; k = k->next)
        if (k->inUse) {
            ++used;
            EXPECT_TRUE(k->key == (36u << 16 | 12) || k->key == (60u << 16 | 20)) << k->key;
        }
    // The use marks follow the logical font begun last, so the first two strikes stay unmarked
    // although they remain listed.
    EXPECT_EQ(2u, used);
}

// Flat zones: the rounded bottom and top of DejaVu Sans's 'o' (2048 units
// per em) become y entries of their own, below and above its stems.
TEST(RecorderFonts, MeasuredRoundGlyphHasItsFlatZones) {
    DejaVuFace face;
    ASSERT_TRUE(face.ok());
    TestRecorder t;
    ASSERT_EQ(0, t.open(200000));
    GlyphSource s;
    // The resolutions match the font's own 2048 units, so the coordinates expected below are the
    // outline's own.
    s.outlineResolution = s.metricsResolution = 2048;
    s.blues = {-29, 0};
    s.description.stdVStem = 1;
    SourceGlyph o;
    ASSERT_TRUE(dejavuGlyph(face, 'o', &o));
    s.glyphs['o'] = o;
    ASSERT_EQ(0, beginSource(t, s, "F", plainLogical()));
    HintRecord h;
    ASSERT_EQ(0, RecorderMeasureCharacter(t.rc, 'o', &h));
    ASSERT_GE(h.y.primary, 2);
    // The primary entries run upwards: the first is the rounded bottom at -29, which is also the
    // lower edge of the given blue zone, and the last is the rounded top at 1147.
    EXPECT_EQ(-29, h.y.entries[0].coordinate);
    EXPECT_EQ(1147, h.y.entries[h.y.primary - 1].coordinate);
    // The source has no 'q'. Measuring it is not an error but gives an empty record, and as h
    // still holds the result for 'o', the call has to clear it.
    EXPECT_EQ(0, RecorderMeasureCharacter(t.rc, 'q', &h));
    EXPECT_EQ(0, h.y.total);
}

}  // namespace
