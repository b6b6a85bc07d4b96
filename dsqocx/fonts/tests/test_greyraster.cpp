// The grey stage against FreeType's rendering of the same DejaVu outlines,
// on its own coverage values, and in bands.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "fonts/tests/rastercheck.h"

namespace {

using namespace dsq;
using namespace dsqtest;

int32_t coverageOf(int32_t level) {
    if (level == 255) return 64;
    for (int32_t i = 0; i < 64; ++i)
        if (kPfrCoverageLevels[i] == level) return i;
    return 0;
}

// Per glyph overlap, mean and summed coverage against FreeType on the same
// outlines (FreeType under the decoder's matrix); advances against
// FreeType under the given matrix.
TEST(GreyAgainstFreeType, OverlapCoverageAndAdvances) {
    DejaVuFace face;
    ASSERT_TRUE(face.ok());
    for (int32_t ppem : {24, 48}) {
        for (double angle : {0.0, 30.0}) {
            int32_t m[4], q[4];
            rotatedMatrix(ppem, angle, m);
            Ours o;
            openDejaVu(o, kPfrOutputGrey, 8, m);
            effectiveMatrix(o.h.core, q);
            double worst = 1, mean = 0, worstSame = 1, meanSame = 0;
            int64_t ourSum = 0, ftSum = 0, ftSumSame = 0;
            int n = 0;
            for (uint32_t code = 33; code <= 126; ++code) {
                int32_t ax, ay;
                const Pixels ours = draw(o, code, &ax, &ay);
                FT_Vector adv{}, ignored{};
                const Pixels ft = freetype(face, code, ppem, q, FT_RENDER_MODE_NORMAL, &ignored);
                const Pixels same = freetype(face, code, ppem, m, FT_RENDER_MODE_NORMAL, &adv);
                const double r = overlap(ours, ft), rs = overlap(ours, same);
                EXPECT_GE(r, ppem == 24 ? 0.95 : 0.97)
                    << "code " << code << " ppem " << ppem << " angle " << angle;
                worst = std::min(worst, r);
                worstSame = std::min(worstSame, rs);
                mean += r;
                meanSame += rs;
                ++n;
                // Coverage in 1/64 pixel: ours back through the level table
                // (solid runs are 64), FreeType's levels scaled.
                for (const auto& [k, v] : ours) ourSum += 255 * coverageOf(v);
                for (const auto& [k, v] : ft) ftSum += 64 * v;
                for (const auto& [k, v] : same) ftSumSame += 64 * v;
                EXPECT_NEAR(ax / 1024.0, double(adv.x), 1.0) << code;
                EXPECT_NEAR(ay / 1024.0, double(adv.y), 1.0) << code;
            }
            mean /= n;
            meanSame /= n;
            EXPECT_GE(mean, 0.98) << ppem << " " << angle;
            EXPECT_NEAR(double(ourSum) / double(ftSum), 1.0, 0.01) << ppem << " " << angle;
            std::printf(
                "grey %d ppem %.0f deg: worst %.4f mean %.4f coverage %.4f; under the given "
                "matrix: worst %.4f mean %.4f coverage %.4f\n",
                ppem, angle, worst, mean, double(ourSum) / double(ftSum), worstSame, meanSame,
                double(ourSum) / double(ftSumSame));
        }
    }
}

}  // namespace

namespace {

// Fixture glyphs of 1024 units per em at 16 pixels per em, where the
// decoder's scale is exact: one pixel is 64 units.
std::vector<uint8_t> valueGlyphs() {
    std::vector<GlyphDef> g;
    auto glyph = [&](std::vector<Contour> contours) {
        SimpleGlyph s;
        s.contours = std::move(contours);
        g.push_back(GlyphDef::simple(s));
    };
    glyph({rectContour(96, 0, 416, 192, true)});                                       // a
    glyph({rectContour(269, 269, 285, 289, true)});                                    // b
    glyph({rectContour(64, 0, 320, 192, true), rectContour(192, 0, 448, 192, true)});  // c
    glyph({rectContour(64, 0, 320, 192, true), rectContour(64, 0, 320, 192, false)});  // d
    glyph({rectContour(64, 0, 1500, 64, true)});                                       // e
    PfrBlockDef def = smallFontBlock(g);
    def.physical[0].outlineResolution = def.physical[0].metricsResolution = 1024;
    return assemblePfr(def);
}

TEST(GreyValues, HalfPixelHairlineOverlapCancelAndRightLimit) {
    const std::vector<uint8_t> block = valueGlyphs();
    for (int16_t bits : {8, 4}) {
        Ours o;
        openFixture(o, block, kPfrOutputGrey, bits, 16);
        const int32_t full = (1 << bits) - 1;
        Pixels a = draw(o, 'a');
        const int32_t half = bits == 8 ? 130 : 8;
        for (int32_t y = 0; y < 3; ++y) {
            EXPECT_EQ(half, (a[std::make_pair(1, y)])) << y;
            EXPECT_EQ(half, (a[std::make_pair(6, y)])) << y;
            for (int32_t x = 2; x <= 5; ++x) EXPECT_EQ(full, (a[std::make_pair(x, y)]));
        }
        EXPECT_EQ(18u, a.size());
        if (bits == 8) {
            const Pixels b = draw(o, 'b');
            ASSERT_EQ(1u, b.size());
            EXPECT_EQ(65, b.begin()->second);
        }
        const Pixels c = draw(o, 'c');
        EXPECT_EQ(18u, c.size());
        for (const auto& [k, v] : c) EXPECT_EQ(full, v);
        EXPECT_EQ(0, o.canvas.greys);
        EXPECT_TRUE(draw(o, 'd').empty());
        // The font box ends at 15.6 pixels, the box estimate one pixel
        // further; the row stays solid to the right limit two columns past
        // the estimate's last column (16), though the glyph goes on.
        const Pixels e = draw(o, 'e');
        for (int32_t x = 1; x < 18; ++x)
            EXPECT_EQ(full, e.count(std::make_pair(x, 0)) ? e.at(std::make_pair(x, 0)) : 0) << x;
        EXPECT_EQ(17u, e.size());
    }
}

// With the fewest crossing entries the glyphs come out in bands, each the
// same as with room for the whole glyph.
TEST(GreyBands, SmallBuffersGiveTheSameGlyphs) {
    for (int32_t ppem : {24, 72}) {
        int32_t m[4];
        rotatedMatrix(ppem, 30, m);
        Ours small, large;
        openDejaVu(small, kPfrOutputGrey, 8, m, 12, true);
        openDejaVu(large, kPfrOutputGrey, 8, m);
        ASSERT_LT(small.h.core->crossCapacity, 100);
        for (uint32_t code = 33; code <= 126; ++code)
            EXPECT_EQ(draw(large, code), draw(small, code)) << code << " at " << ppem;
    }
}

// A row that holds more cells than the buffers ends the character with 2.
TEST(GreyBands, OneRowOverflowEndsTheCharacter) {
    std::vector<Contour> teeth;
    for (int32_t i = 0; i < 40; ++i)
        teeth.push_back(rectContour(-990 + 45 * i, 0, -970 + 45 * i, 50, true));
    SimpleGlyph s;
    s.contours = teeth;
    const std::vector<uint8_t> block = assemblePfr(smallFontBlock({GlyphDef::simple(s)}));
    Ours o;
    ASSERT_EQ(0, openFontCore(block, 2, true, 0, &o.canvas, o.h));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    const int32_t m[4] = {200 << 16, 0, 0, 200 << 16};
    for (uint16_t mode : {kPfrOutputGrey, kPfrOutputBitmap}) {
        const FontCoreOutputSpec spec = canvasSpec(mode, 8, m);
        ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
        int32_t x = 0, y = 0;
        EXPECT_EQ(kPfrNoMemory, FontCoreDrawChar(o.h.core, 'a', &x, &y)) << mode;
        EXPECT_EQ(0, x);
    }
}

}  // namespace

namespace {

// A one-row glyph below the baseline after a first pass that overflowed:
// the bands end (the middle row is rounded down below 0 too).
TEST(GreyBands, NegativeRowsAfterAnOverflowEnd) {
    SimpleGlyph s;
    s.contours = {rectContour(100, -150, 110, -146, true)};
    const std::vector<uint8_t> block = assemblePfr(smallFontBlock({GlyphDef::simple(s)}));
    Ours o;
    ASSERT_EQ(0, openFontCore(block, 2, true, 0, &o.canvas, o.h));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    ASSERT_LT(o.h.core->crossCapacity, 400);  // the box's rows do not fit
    const int32_t m[4] = {200 << 16, 0, 0, 200 << 16};
    for (uint16_t mode : {kPfrOutputGrey, kPfrOutputBitmap}) {
        const FontCoreOutputSpec spec = canvasSpec(mode, 8, m);
        ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
        o.canvas.clear();
        int32_t x = 0, y = 0;
        EXPECT_EQ(0, FontCoreDrawChar(o.h.core, 'a', &x, &y)) << mode;
        EXPECT_EQ(1, o.canvas.ends);
        EXPECT_FALSE(o.canvas.px.empty());
        for (const auto& [k, v] : o.canvas.px) EXPECT_EQ(-30, k.second);
    }
}

}  // namespace

namespace {

// A slanted bar thousands of pixels tall drawn through a clip of a few
// pixels: the walk visits the cells near the clip, not the whole edge.
TEST(GreyCost, LongEdgeFarOutsideTheClipIsCheap) {
    Contour bar;
    bar.start = {0, -30000};
    for (Pt p : {Pt{300, -30000}, Pt{600, 30000}, Pt{300, 30000}})
        bar.segments.push_back(Segment::line(p));
    bar.segments.push_back(Segment::line(bar.start));
    // A long flat wedge, pointing left into the clip from far right.
    Contour wedge;
    wedge.start = {30000, -400};
    for (Pt p : {Pt{30000, 600}, Pt{-20, 50}}) wedge.segments.push_back(Segment::line(p));
    wedge.segments.push_back(Segment::line(wedge.start));
    // A bar half a pixel thin from far left into the clip: its top edge,
    // walked leftwards, lands among the bottom edge's cells of one row.
    Contour thin;
    thin.start = {-32000, 2};
    for (Pt p : {Pt{180, 2}, Pt{180, 7}, Pt{-32000, 7}}) thin.segments.push_back(Segment::line(p));
    thin.segments.push_back(Segment::line(thin.start));
    SimpleGlyph s, w, t;
    s.contours = {bar};
    w.contours = {wedge};
    t.contours = {thin};
    PfrBlockDef def =
        smallFontBlock({GlyphDef::simple(s), GlyphDef::simple(w), GlyphDef::simple(t)});
    const int16_t box[4] = {-32000, -30000, 30000, 30000};
    std::copy(box, box + 4, def.physical[0].bbox);
    const std::vector<uint8_t> block = assemblePfr(def);
    const int16_t clip[4] = {0, -8, 16, 8};
    const int32_t m[4] = {100 << 16, 0, 0, 100 << 16};
    auto render = [&](uint32_t code, bool clipped, bool minimum, Pixels& px) {
        Ours o;
        // The thin bar's row holds both its edges' cells whole.
        const uint32_t grant = minimum ? 12 : code == 'c' && !clipped ? 2000 : 200;
        EXPECT_EQ(0, openFontCore(block, grant, minimum, 0, &o.canvas, o.h));
        EXPECT_EQ(0, FontCoreSelectFont(o.h.core, 0));
        const FontCoreOutputSpec spec = canvasSpec(kPfrOutputGrey, 8, m, clipped ? clip : nullptr);
        EXPECT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
        int32_t x = 0, y = 0;
        EXPECT_EQ(0, FontCoreDrawChar(o.h.core, code, &x, &y));
        px = o.canvas.px;
        return o.h.core->raster.cellsWalked;
    };
    for (uint32_t code : {'a', 'b', 'c'}) {
        Pixels whole, part;
        // Two edges over 6000 rows or 3000 columns.
        EXPECT_GT(render(code, false, false, whole), 6000u) << code;
        if (code == 'c') {
            // One row, evenly half covered along the bar.
            std::set<int32_t> rows, values;
            for (const auto& [k, v] : whole) {
                rows.insert(k.second);
                if (k.first > -3190 && k.first < 16) values.insert(v);
            }
            EXPECT_EQ(1u, rows.size());
            ASSERT_EQ(1u, values.size());
            EXPECT_GT(*values.begin(), 100);
            EXPECT_LT(*values.begin(), 160);
        }
        for (bool minimum : {false, true}) {
            // A few bands of a few rows with the fewest crossing entries.
            EXPECT_LT(render(code, true, minimum, part), minimum ? 400u : 100u) << code;
            // The same pixels as the whole glyph within the clip.
            size_t inside = 0;
            for (const auto& [k, v] : whole) {
                if (k.first < 0 || k.first >= 16 || k.second < -8 || k.second >= 8) continue;
                ++inside;
                EXPECT_EQ(v, part.count(k) ? part.at(k) : -1) << k.first << " " << k.second;
            }
            EXPECT_GT(inside, 0u);
            EXPECT_EQ(inside, part.size());
        }
    }
}

// A dense comb at the top shrinks the bands to a few rows; the empty
// stretch below it down to a small square must not keep them that small.
TEST(Bands, GrowAgainAfterADenseStretch) {
    std::vector<Contour> teeth;
    for (int k = 0; k < 40; ++k) {
        Contour c;
        c.start = {static_cast<int16_t>(20 * k), 29000};
        for (Pt p : {Pt{static_cast<int16_t>(20 * k + 10), 29000},
                     Pt{static_cast<int16_t>(20 * k + 10), 30000},
                     Pt{static_cast<int16_t>(20 * k), 30000}})
            c.segments.push_back(Segment::line(p));
        c.segments.push_back(Segment::line(c.start));
        teeth.push_back(c);
    }
    Contour square;
    square.start = {0, 0};
    for (Pt p : {Pt{100, 0}, Pt{100, 100}, Pt{0, 100}}) square.segments.push_back(Segment::line(p));
    square.segments.push_back(Segment::line(square.start));
    SimpleGlyph g;
    g.contours = teeth;
    g.contours.push_back(square);
    PfrBlockDef def = smallFontBlock({GlyphDef::simple(g)});
    const int16_t box[4] = {-1000, -1000, 1000, 30000};
    std::copy(box, box + 4, def.physical[0].bbox);
    const std::vector<uint8_t> block = assemblePfr(def);
    const int32_t m[4] = {100 << 16, 0, 0, 100 << 16};
    for (uint16_t mode : {kPfrOutputGrey, kPfrOutputBitmap}) {
        auto render = [&](uint32_t grant, Pixels& px) {
            Ours o;
            EXPECT_EQ(0, openFontCore(block, grant, false, 0, &o.canvas, o.h));
            EXPECT_EQ(0, FontCoreSelectFont(o.h.core, 0));
            const FontCoreOutputSpec spec =
                canvasSpec(mode, mode == kPfrOutputGrey ? 8 : 1, m, nullptr);
            EXPECT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
            int32_t x = 0, y = 0;
            EXPECT_EQ(0, FontCoreDrawChar(o.h.core, 'a', &x, &y));
            px = o.canvas.px;
            return o.h.core->raster.bands;
        };
        Pixels banded, whole;
        // 3000 rows in bands of a few rows would take hundreds.
        EXPECT_LT(render(200, banded), 60u) << mode;
        render(20000, whole);
        EXPECT_FALSE(whole.empty());
        EXPECT_TRUE(banded == whole) << mode;
    }
}

}  // namespace
