// Glyph hinting: whole-pixel stems, snapping to the standard stems, blue
// zones with overshoot and its suppression, the next top zone as a limit,
// secondary strokes and edges, interpolation breakpoints and the hint
// shift. Sizes at 10 pixels per em over 1000 units make one pixel 100 units.
#include <gtest/gtest.h>

#include <sstream>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fixtures.h"

namespace {

using namespace dsq;
using namespace dsqtest;

struct Font {
    std::vector<int16_t> blues;
    uint8_t blueScale = 0;
    int16_t stdV = 0, stdH = 0;
    bool vertical = false;
};

struct Hint {
    int type, a, b, c;
};

class Hinting : public ::testing::Test {
  protected:
    // Opens a font whose 'a' is `glyph`, at `ppm` pixels per em.
    void open(const Font& f, const GlyphDef& glyph, int ppm = 10) {
        PfrBlockDef def = smallFontBlock({glyph});
        PhysicalFontDef& p = def.physical[0];
        p.blues = f.blues;
        p.blueScale = f.blueScale;
        p.stdVStem = f.stdV;
        p.stdHStem = f.stdH;
        p.vertical = f.vertical;
        bytes = assemblePfr(def);
        ASSERT_EQ(0, openCore({memorySource(bytes)}, 0, grantMaximum, &user, core));
        ASSERT_EQ(0, selectFont(core.core, 0));
        ASSERT_EQ(0, setOutput(core.core, outlineSpec(ppm << 16, 0, 0, ppm << 16)));
        core.core->stage = &kRecordingStage;
        user.calls.clear();
        ASSERT_EQ(0, PfrMakeChar(core.core, 'a', 0));
    }
    std::vector<Hint> hints(int type) const {
        std::vector<Hint> out;
        for (const std::string& l : user.calls) {
            std::istringstream in(l);
            std::string op;
            Hint h{};
            in >> op >> h.type >> h.a >> h.b >> h.c;
            if (op == "hint" && h.type == type) out.push_back(h);
        }
        return out;
    }
    int32_t pixel() const { return core.core->xf.pixel; }
    // A device value in pixels, for messages.
    double px(int32_t v) const { return v / static_cast<double>(pixel()); }

    std::vector<uint8_t> bytes;
    TestUser user;
    TestCore core;
};

SimpleGlyph stems(std::vector<int16_t> x, std::vector<int16_t> y) {
    SimpleGlyph g;
    g.xCtl = std::move(x);
    g.yCtl = std::move(y);
    g.contours = {rectContour(0, 0, 400, 400, true)};
    return g;
}

TEST_F(Hinting, EveryStemWidthIsWholePixels) {
    // The fixture glyphs (frames, rings, secondary strokes) and DejaVu
    // glyphs with the edges of their straight sides as controlled
    // coordinates, at 9 to 20 pixels per em.
    std::vector<std::pair<PfrBlockDef, std::vector<uint32_t>>> blocks{
        {fixtureBlockA(), {'A', 'B', 'C', 'D'}}, {fixtureBlockB(), {'E', 'F', 'G'}}};
    DejaVuFace face;
    ASSERT_TRUE(face.ok());
    DejaVuBlockOptions options;
    options.control = [](uint32_t, const std::vector<OutlineOp>& ops) {
        std::set<int16_t> xs, ys;
        int32_t cx = 0, cy = 0;
        for (const OutlineOp& o : ops) {
            if (o.op == 'L' && o.v[0] == cx && std::abs(o.v[1] - cy) > 100) xs.insert(o.v[0]);
            if (o.op == 'L' && o.v[1] == cy && std::abs(o.v[0] - cx) > 100) ys.insert(o.v[1]);
            const int n = o.op == 'Q' ? 2 : o.op == 'C' ? 4 : 0;
            cx = o.v[n];
            cy = o.v[n + 1];
        }
        ConvertOptions c;
        c.xCtl.assign(xs.begin(), xs.end());
        c.yCtl.assign(ys.begin(), ys.end());
        if (c.xCtl.size() % 2) c.xCtl.pop_back();
        if (c.yCtl.size() % 2) c.yCtl.pop_back();
        return c;
    };
    PfrBlockDef dejavu = dejavuBlock(face, options);
    dejavu.physical[0].blues = {-30, 0, 1120, 1150, 1493, 1520};
    dejavu.physical[0].stdVStem = 184;
    dejavu.physical[0].stdHStem = 170;
    blocks.push_back({dejavu, {'E', 'H', 'T', 'l', 'm', 'n', 'u', '#', '='}});
    int checked = 0;
    for (const auto& [def, codes] : blocks) {
        const std::vector<uint8_t> block = assemblePfr(def);
        TestUser u;
        TestCore c;
        ASSERT_EQ(0, openCore({memorySource(block)}, 0, grantMaximum, &u, c));
        ASSERT_EQ(0, selectFont(c.core, 0));
        for (int ppm = 9; ppm <= 20; ++ppm) {
            ASSERT_EQ(0, setOutput(c.core, outlineSpec(ppm << 16, 0, 0, ppm << 16)));
            c.core->stage = &kRecordingStage;
            for (uint32_t code : codes) {
                u.calls.clear();
                ASSERT_EQ(0, PfrMakeChar(c.core, code, 0));
                for (const std::string& l : u.calls) {
                    std::istringstream in(l);
                    std::string op;
                    int type, a, b;
                    in >> op >> type >> a >> b;
                    if (op != "hint" || type > 4) continue;
                    EXPECT_EQ(0, (b - a) % c.core->xf.pixel)
                        << "code " << code << " at " << ppm << ": " << l;
                    EXPECT_EQ(0, a % c.core->xf.pixel) << "code " << code << " at " << ppm;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 500);
}

struct SnapCase {
    const char* name;
    int axis;
    int16_t standard, stem;  // units
    double pixels;           // the width it gets
};

class Snapping : public Hinting, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(Snapping, StemWidths) {
    const SnapCase& s = GetParam();
    Font f;
    (s.axis == 0 ? f.stdV : f.stdH) = s.standard;
    const std::vector<int16_t> pair{100, static_cast<int16_t>(100 + s.stem)};
    open(f, GlyphDef::simple(s.axis == 0 ? stems(pair, {})
                                         : stems({}, {300, static_cast<int16_t>(300 + s.stem)})));
    const auto h = hints(1 + s.axis);
    ASSERT_EQ(1u, h.size());
    EXPECT_EQ(s.pixels, px(h[0].b - h[0].a));
}

INSTANTIATE_TEST_SUITE_P(
    Hinting, Snapping,
    ::testing::Values(
        // 0.8 pixels, inside the range of a standard stem of 0.8 pixels.
        SnapCase{"x08InRange", 0, 80, 80, 1}, SnapCase{"y08InRange", 1, 80, 80, 1},
        // 1.3 pixels snap to a standard stem of 1.6 (2 pixels), where
        // rounding would give 1.
        SnapCase{"x13SnapsUp", 0, 160, 130, 2}, SnapCase{"y13SnapsUp", 1, 160, 130, 2},
        // 1.49 pixels outside the range of a 3-pixel stem round to 1.
        SnapCase{"x149Outside", 0, 300, 149, 1}, SnapCase{"y149Outside", 1, 300, 149, 1},
        // Thin stems: at least a pixel in x; none stays none in y.
        SnapCase{"xThin", 0, 300, 20, 1}, SnapCase{"yNone", 1, 300, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Hinting, BaselineOvershoot) {
    Font f;
    f.blues = {-80, 0};
    for (auto [bottom, want] : {std::pair{-40, 0}, std::pair{-60, -1}, std::pair{-20, 0}}) {
        open(f, GlyphDef::simple(stems({}, {static_cast<int16_t>(bottom), 300})));
        const auto h = hints(2);
        ASSERT_EQ(1u, h.size());
        EXPECT_EQ(want, px(h[0].a)) << "bottom " << bottom;
    }
}

TEST_F(Hinting, TopZonesWithAndWithoutOvershootSuppression) {
    // Zone 1 from 700 to 800; the stem's top 0.6 pixels above the reference.
    Font f;
    f.blues = {-15, 0, 700, 800};
    const GlyphDef g = GlyphDef::simple(stems({}, {400, 760}));
    open(f, g);
    EXPECT_FALSE(core.core->suppressOvershoot);
    EXPECT_EQ(8, px(hints(2).at(0).b));
    // A blue scale above the size suppresses the overshoot: the top ends on
    // the reference rounded with the two-thirds bias.
    f.blueScale = 12;
    open(f, g);
    EXPECT_TRUE(core.core->suppressOvershoot);
    EXPECT_EQ(7, px(hints(2).at(0).b));
    // With the reference at 7.4 pixels the bias rounds it up.
    f.blues = {-15, 0, 740, 800};
    open(f, g);
    EXPECT_EQ(8, px(hints(2).at(0).b));
}

TEST_F(Hinting, StemBelowTheNextTopZoneStaysBelowIt) {
    const GlyphDef g = GlyphDef::simple(stems({}, {572, 629}));
    Font f;
    f.blues = {-15, 0};
    open(f, g);
    EXPECT_EQ(7, px(hints(2).at(0).b));  // centred: 6 to 7
    f.blues = {-15, 0, 630, 650};
    open(f, g);
    EXPECT_EQ(6, px(hints(2).at(0).b));  // moved down to the zone's 6
    EXPECT_EQ(5, px(hints(2).at(0).a));
}

TEST_F(Hinting, SecondaryEdgesAndStrokes) {
    SimpleGlyph g = stems({100, 200}, {0, 100});
    g.extraItems = glyphExtraItems({{300, 420}}, {}, {{1, 1}, {0, -170}}, {{1, 40}});
    GlyphDef d = GlyphDef::simple(g);
    d.xCount += 2 + 2;
    d.yCount += 1;
    open(Font{}, d);
    // The stroke is placed like a stem: whole pixels.
    const auto strokes = hints(3);
    ASSERT_EQ(1u, strokes.size());
    EXPECT_EQ(0, (strokes[0].b - strokes[0].a) % pixel());
    // One unit from its parent, under the threshold (a pixel): no offset.
    const auto upper = hints(6);
    ASSERT_EQ(1u, upper.size());
    EXPECT_EQ(0, upper[0].b);
    EXPECT_EQ(16, upper[0].c);
    // 170 units (1.7 pixels) below the lower edge: rounded to 2 pixels.
    const auto lower = hints(5);
    ASSERT_EQ(1u, lower.size());
    EXPECT_EQ(-2, px(lower[0].b));
    const auto y = hints(8);
    ASSERT_EQ(1u, y.size());
    EXPECT_EQ(0, y[0].b);  // 0.4 pixels
}

TEST_F(Hinting, EqualControlledValuesGiveOneBreakpoint) {
    // Stems 100-260 (1 to 3 pixels) and 260-300 (2 to 3 pixels): unit 260
    // has two device values; the first wins.
    SimpleGlyph g = stems({100, 260, 260, 300}, {});
    Contour c;
    c.start = {0, 0};
    c.segments = {Segment::line({260, 0})};
    g.contours = {c};
    GlyphDef d = GlyphDef::simple(g);
    // The line's x is written as an index (0x21); write it as an absolute
    // value (0x1D, 260) so that it goes through the interpolation table.
    std::vector<uint8_t>& p = d.bytes;
    ASSERT_EQ((std::vector<uint8_t>{0x5F, 0x21, 0x00}), std::vector<uint8_t>(p.end() - 3, p.end()));
    p.resize(p.size() - 2);
    p.insert(p.end(), {0x1D, 0x01, 0x04, 0x00});
    open(Font{}, d);
    const auto h = hints(1);
    ASSERT_EQ(2u, h.size());
    ASSERT_EQ(3, px(h[0].b));
    ASSERT_EQ(2, px(h[1].a));
    EXPECT_EQ(3 * pixel(), PfrInterpolate(core.core, 0, 260));
    EXPECT_NE(std::find(user.calls.begin(), user.calls.end(),
                        "line " + std::to_string(3 * pixel()) + " 0"),
              user.calls.end());
}

TEST_F(Hinting, HintShiftOnlyForHorizontalFonts) {
    const GlyphDef g = GlyphDef::simple(stems({130, 230}, {}));
    Font f;
    open(f, g);
    EXPECT_NE(0, core.core->hintShift);
    f.vertical = true;
    open(f, g);
    EXPECT_EQ(0, core.core->hintShift);
}

}  // namespace
