// The one-bit stage against FreeType's grey rendering of the same DejaVu
// outlines, on small fixtures, and in bands.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fonts/tests/rastercheck.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Within one pixel of FreeType's ink, and set wherever FreeType's coverage
// is full.
TEST(MonoAgainstFreeType, NearInkAndFullCoverageSet) {
    DejaVuFace face;
    ASSERT_TRUE(face.ok());
    for (int32_t ppem : {16, 24}) {
        for (double angle : {0.0, 30.0}) {
            int32_t m[4], q[4];
            rotatedMatrix(ppem, angle, m);
            Ours o;
            openDejaVu(o, kPfrOutputBitmap, 1, m);
            effectiveMatrix(o.h.core, q);
            for (uint32_t code = 33; code <= 126; ++code) {
                const Pixels ours = draw(o, code);
                FT_Vector adv{};
                const Pixels ft = freetype(face, code, ppem, q, FT_RENDER_MODE_NORMAL, &adv);
                int far = 0, missing = 0;
                for (const auto& [k, v] : ours) {
                    bool near = false;
                    for (int dy = -1; dy <= 1 && !near; ++dy)
                        for (int dx = -1; dx <= 1 && !near; ++dx)
                            near = ft.count({k.first + dx, k.second + dy}) != 0;
                    far += !near;
                }
                for (const auto& [k, v] : ft) missing += v == 255 && !ours.count(k);
                EXPECT_EQ(0, far) << "code " << code << " ppem " << ppem << " angle " << angle;
                EXPECT_EQ(0, missing) << "code " << code << " ppem " << ppem << " angle " << angle;
            }
        }
    }
}

// Fixture glyphs of 1024 units per em at 16 pixels per em: one pixel is 64
// units, pixel centres at 32 + 64 k.
std::vector<uint8_t> monoGlyphs() {
    std::vector<GlyphDef> g;
    auto glyph = [&](std::vector<Contour> contours) {
        SimpleGlyph s;
        s.contours = std::move(contours);
        g.push_back(GlyphDef::simple(s));
    };
    // a: 0.4 pixel wide between the centres of columns 1 and 2.
    glyph({rectContour(99, 0, 125, 320, true)});
    // b: a thin diagonal, 0.3 pixel wide, two pixels over per row.
    Contour d;
    d.outer = true;
    d.start = {0, 0};
    d.segments = {Segment::line({640, 320}), Segment::line({659, 320}), Segment::line({19, 0})};
    glyph({d});
    // c: a rectangle and the same reversed.
    glyph({rectContour(64, 0, 320, 192, true), rectContour(64, 0, 320, 192, false)});
    // d: two rectangles that overlap, one glyph of them each.
    glyph({rectContour(64, 0, 320, 192, true)});
    glyph({rectContour(192, 64, 448, 256, true)});
    Element e1, e2;
    e1.glyph = 3;
    e2.glyph = 4;
    g.push_back(GlyphDef::compound({e1, e2}));
    PfrBlockDef def = smallFontBlock(g);
    def.physical[0].outlineResolution = def.physical[0].metricsResolution = 1024;
    // The compound glyph under 'f'.
    return assemblePfr(def);
}

std::map<int32_t, std::vector<int32_t>> rows(const Pixels& p) {
    std::map<int32_t, std::vector<int32_t>> r;
    for (const auto& [k, v] : p) r[k.second].push_back(k.first);
    return r;
}

TEST(MonoFixtures, DropOutDiagonalCancelAndCompound) {
    const std::vector<uint8_t> block = monoGlyphs();
    Ours o;
    openFixture(o, block, kPfrOutputBitmap, 1, 16);
    // One pixel per row, all on the same side.
    const auto a = rows(draw(o, 'a'));
    ASSERT_EQ(5u, a.size());
    for (const auto& [y, xs] : a) {
        ASSERT_EQ(1u, xs.size()) << y;
        EXPECT_TRUE(xs[0] == 1 || xs[0] == 2);
        EXPECT_EQ(a.begin()->second[0], xs[0]);
    }
    // Every row touches the next one (8-connected).
    const auto b = rows(draw(o, 'b'));
    ASSERT_EQ(5u, b.size());
    for (auto it = b.begin(); std::next(it) != b.end(); ++it) {
        const auto& lo = it->second;
        const auto& hi = std::next(it)->second;
        EXPECT_LE(hi.front(), lo.back() + 1) << it->first;
        EXPECT_GE(hi.back(), lo.front() - 1) << it->first;
    }
    EXPECT_TRUE(draw(o, 'c').empty());
    // The union of both elements, without a gap where they overlap.
    const Pixels f = draw(o, 'f');
    Pixels expect;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 1; x < 5; ++x) expect[{x, y}] = 1;
    for (int32_t y = 1; y < 4; ++y)
        for (int32_t x = 3; x < 7; ++x) expect[{x, y}] = 1;
    EXPECT_EQ(expect, f);
}

TEST(MonoFixtures, HorizontalLineMakesNoCrossing) {
    const std::vector<uint8_t> block = monoGlyphs();
    Ours o;
    openFixture(o, block, kPfrOutputBitmap, 1, 16);
    PfrCore* core = o.h.core;
    const PfrStage* s = core->stage;
    s->beginChar(core, 0, PfrPackPoint(0, 0), PfrPackPoint(2000, 2000));
    const int32_t before = core->raster.nextFree;
    s->beginContour(core, PfrPackPoint(100, 300), 1);
    s->line(core, PfrPackPoint(900, 300));
    EXPECT_EQ(before, core->raster.nextFree);
    s->line(core, PfrPackPoint(900, 900));
    EXPECT_GT(core->raster.nextFree, before);
}

// In bands the glyphs differ from the whole rendering at most where two
// bands meet: one pixel at a span's end, in a few rows.
TEST(MonoBands, SmallBuffersDifferOnlyAtBandEdges) {
    for (int32_t ppem : {24, 72}) {
        int32_t m[4];
        rotatedMatrix(ppem, 0, m);
        Ours small, large;
        openDejaVu(small, kPfrOutputBitmap, 1, m, 12, true);
        openDejaVu(large, kPfrOutputBitmap, 1, m);
        ASSERT_LT(small.h.core->crossCapacity, 100);
        for (uint32_t code = 33; code <= 126; ++code) {
            const Pixels a = draw(large, code), b = draw(small, code);
            std::map<int32_t, int32_t> diff;
            for (const auto& [k, v] : a) diff[k.second] += !b.count(k);
            for (const auto& [k, v] : b) diff[k.second] += !a.count(k);
            int32_t rowsDiffering = 0;
            for (const auto& [y, n] : diff) {
                EXPECT_LE(n, 2) << "code " << code << " row " << y << " ppem " << ppem;
                rowsDiffering += n > 0;
            }
            EXPECT_LE(rowsDiffering, ppem / 3) << code;
        }
    }
}

}  // namespace
