// The stroke and bold styles: joins, pass-through, dropped curves, frames,
// mirrored transforms and round joins.
#include <gtest/gtest.h>

#include "fonts/tests/rastercheck.h"
#include "fonts/testsupport/coredriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Fixture glyphs, 1024 units per em; outer contours run counter-clockwise.
std::vector<uint8_t> styleGlyphs() {
    std::vector<GlyphDef> g;
    auto glyph = [&](std::vector<Contour> contours) {
        SimpleGlyph s;
        s.contours = std::move(contours);
        g.push_back(GlyphDef::simple(s));
    };
    glyph({rectContour(0, 0, 400, 400, false)});  // a: a square
    Contour t;                                    // b: a right triangle
    t.start = {0, 0};
    t.segments = {Segment::line({400, 0}), Segment::line({0, 400})};
    glyph({t});
    Contour c = rectContour(0, 0, 400, 400, false);  // c: a square with a curve to nowhere
    c.segments.insert(c.segments.begin() + 1, Segment::cubic({400, 0}, {400, 0}, {400, 0}, 3));
    glyph({c});
    glyph({rectContour(128, 128, 384, 384, false)});  // d: 2 to 6 pixels at 16 per em
    PfrBlockDef def = smallFontBlock(g);
    def.physical[0].outlineResolution = def.physical[0].metricsResolution = 1024;
    return assemblePfr(def);
}

FontCoreTransform style(uint16_t s, int16_t thickness, int16_t join = 0, int32_t miter = 0x40000) {
    FontCoreTransform t{};
    t.matrix[0] = t.matrix[3] = 0x10000;
    t.style = s;
    t.thickness = thickness;
    t.lineJoin = join;
    t.miterLimit = miter;
    return t;
}

struct Outline {
    TestUser user;
    FontCoreHandle h;
    std::vector<uint8_t> block = styleGlyphs();
    Outline() {
        EXPECT_EQ(0, openFontCore(block, 200, false, 0, &user, h));
        EXPECT_EQ(0, FontCoreSelectFont(h.core, 0));
        const FontCoreOutputSpec spec = outlineSpec(1024 << 16, 0, 0, 1024 << 16);
        EXPECT_EQ(0, FontCoreSetOutput(h.core, &spec));
    }
    std::vector<std::string> draw(uint32_t code, const FontCoreTransform& t) {
        EXPECT_EQ(0, FontCoreSetTransform(h.core, &t));
        user.calls.clear();
        int32_t x = 0, y = 0;
        EXPECT_EQ(0, FontCoreDrawChar(h.core, code, &x, &y));
        return user.calls;
    }
};

// Calls of kind `op` in the first contour.
int count(const std::vector<std::string>& calls, char op) {
    int n = 0;
    for (const std::string& c : calls) {
        if (c == "Z") break;
        n += c[0] == op;
    }
    return n;
}

TEST(StrokeJoins, MiterLimitAndRoundJoins) {
    Outline o;
    EXPECT_EQ(4, count(o.draw('a', style(1, 40, 0, 0x40000)), 'L'));
    EXPECT_EQ(8, count(o.draw('a', style(1, 40, 0, 0x10000)), 'L'));
    EXPECT_EQ(8, count(o.draw('a', style(1, 40, 2)), 'L'));
    // Round: the two 45-degree corners turn by 135 degrees (two arcs each),
    // the right angle by 90 (one arc).
    EXPECT_EQ(5, count(o.draw('b', style(1, 40, 1)), 'C'));
    EXPECT_EQ(4, count(o.draw('a', style(1, 40, 1)), 'C'));
}

TEST(BoldStyle, ZeroThicknessPassesThroughAndEmptyCurvesDrop) {
    Outline o;
    for (uint32_t code : {'a', 'b', 'c'})
        EXPECT_EQ(o.draw(code, style(0, 0)), o.draw(code, style(2, 0))) << code;
    EXPECT_EQ(1, count(o.draw('c', style(0, 0)), 'C'));
    EXPECT_EQ(0, count(o.draw('c', style(2, 40)), 'C'));
}

TEST(StyleBitmaps, StrokedSquareIsAFrameAndBoldStaysOutside) {
    const std::vector<uint8_t> block = styleGlyphs();
    Ours o;
    openFixture(o, block, kPfrOutputGrey, 8, 16);
    // One pixel thick: the frame from 2 to 7 around a hole from 3 to 6.
    FontCoreTransform t = style(1, 64, 0, 0x40000);
    ASSERT_EQ(0, FontCoreSetTransform(o.h.core, &t));
    const Pixels frame = draw(o, 'd');
    Pixels expect;
    for (int32_t y = 2; y < 7; ++y)
        for (int32_t x = 2; x < 7; ++x)
            if (x == 2 || x == 6 || y == 2 || y == 6) expect[{x, y}] = 255;
    EXPECT_EQ(expect, frame);

    // Bold widens the square on the outside, also mirrored.
    for (int32_t sign : {1, -1}) {
        const int32_t m[4] = {sign * (16 << 16), 0, 0, 16 << 16};
        const FontCoreOutputSpec spec = canvasSpec(kPfrOutputGrey, 8, m);
        ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
        FontCoreTransform plain = style(0, 0), bold = style(2, 64);
        ASSERT_EQ(0, FontCoreSetTransform(o.h.core, &plain));
        const Pixels p = draw(o, 'd');
        ASSERT_EQ(0, FontCoreSetTransform(o.h.core, &bold));
        const Pixels b = draw(o, 'd');
        EXPECT_EQ(16u, p.size()) << sign;
        EXPECT_EQ(25u, b.size()) << sign;
        for (const auto& [k, v] : p) EXPECT_EQ(255, b.count(k) ? b.at(k) : 0) << sign;
    }
}

}  // namespace
