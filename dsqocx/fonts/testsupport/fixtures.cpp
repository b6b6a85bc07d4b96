/*
 * Builds glyph, font and block descriptions and has assemblePfr turn four of them into PFR bytes.
 * The shape helpers return contours together with the controlled coordinates their edges lie on,
 * so that encodeSimpleGlyph can write those edges as list indexes. Characters, compound elements,
 * strikes and logical fonts name their targets by position in the block's vectors, so inserting a
 * glyph in the middle renumbers those after it. Each block function builds a fresh value and
 * shares no state, which lets fixtureSeeds alter its copies freely.
 */
#include "fonts/testsupport/fixtures.h"

namespace dsqtest {

Contour rectContour(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool outer) {
    Contour c;
    c.outer = outer;
    c.start = {x0, y0};
    if (outer) {
        // Only three edges are listed; the one from the last point back to the start is left
        // implicit.
        c.segments = {Segment::line({x0, y1}), Segment::line({x1, y1}), Segment::line({x1, y0})};
    } else {
        c.segments = {Segment::line({x1, y0}), Segment::line({x1, y1}), Segment::line({x0, y1})};
    }
    return c;
}

SimpleGlyph frameGlyph(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t stem) {
    SimpleGlyph g;
    // Both lists ascend as long as the stem is positive and two stems are less than either side.
    // The frame from (100, 0) to (500, 700) with stem 90 gives x 100, 190, 410, 500 and y 0, 90,
    // 610, 700.
    g.xCtl = {static_cast<int16_t>(x0), static_cast<int16_t>(x0 + stem),
              static_cast<int16_t>(x1 - stem), static_cast<int16_t>(x1)};
    g.yCtl = {static_cast<int16_t>(y0), static_cast<int16_t>(y0 + stem),
              static_cast<int16_t>(y1 - stem), static_cast<int16_t>(y1)};
    g.contours = {rectContour(x0, y0, x1, y1, true),
                  rectContour(x0 + stem, y0 + stem, x1 - stem, y1 - stem, false)};
    return g;
}

namespace {

// The same contour run the other way.
Contour reversed(const Contour& c) {
    Contour r;
    r.outer = !c.outer;
    // Walking back starts where the last segment ended. Each curve then swaps its control points
    // and aims at the point where the original segment began, which for segment 0 is the contour's
    // start.
    r.start = c.segments.empty() ? c.start : c.segments.back().p;
    for (size_t i = c.segments.size(); i-- > 0;) {
        const Segment& s = c.segments[i];
        const Pt to = i == 0 ? c.start : c.segments[i - 1].p;
        r.segments.push_back(s.curve ? Segment::cubic(s.c2, s.c1, to, s.depth) : Segment::line(to));
    }
    return r;
}

// Four quarter arcs of radius r around (cx, cy), clockwise.
Contour circle(int32_t cx, int32_t cy, int32_t r, int depth) {
    // The division truncates: radius 330 gives 182, radius 200 gives 110.
    const int32_t k = r * 552 / 1000;  // control distance of a quarter arc
    Contour c;
    c.outer = true;
    c.start = {cx - r, cy};
    c.segments = {Segment::cubic({cx - r, cy + k}, {cx - k, cy + r}, {cx, cy + r}, depth),
                  Segment::cubic({cx + k, cy + r}, {cx + r, cy + k}, {cx + r, cy}, depth),
                  Segment::cubic({cx + r, cy - k}, {cx + k, cy - r}, {cx, cy - r}, depth),
                  Segment::cubic({cx - k, cy - r}, {cx - r, cy - k}, {cx - r, cy}, depth)};
    return c;
}

BitmapGlyph letterBitmap(int coding) {
    BitmapGlyph b;
    // Rows run from top to bottom and must be equally long, since the encoder takes the width from
    // the first. These 80 pixels take 10 bytes in coding 0, 12 in coding 1 and 24 in coding 2.
    b.rows = {"..####..", ".#....#.", "#......#", "#......#", "########",
              "#......#", "#......#", "#......#", "#......#", "#......#"};
    b.x = 1;
    b.y = 0;
    b.coding = coding;
    return b;
}

}  // namespace

SimpleGlyph ringGlyph(int32_t cx, int32_t cy, int32_t r, int32_t inner, int depth) {
    SimpleGlyph g;
    g.xCtl = {static_cast<int16_t>(cx - r), static_cast<int16_t>(cx - inner),
              static_cast<int16_t>(cx + inner), static_cast<int16_t>(cx + r)};
    g.yCtl = {static_cast<int16_t>(cy - r), static_cast<int16_t>(cy - inner),
              static_cast<int16_t>(cy + inner), static_cast<int16_t>(cy + r)};
    g.contours = {circle(cx, cy, r, depth), reversed(circle(cx, cy, inner, depth))};
    return g;
}

PfrBlockDef smallFontBlock(std::vector<GlyphDef> glyphs) {
    PfrBlockDef def;
    def.glyphs = std::move(glyphs);
    PhysicalFontDef p;
    p.bbox[0] = -1000;
    p.bbox[1] = -1000;
    p.bbox[2] = 1000;
    p.bbox[3] = 1000;
    // Glyph i gets code 'a' + i, so 'c' shows the third glyph. Equal widths make assemblePfr write
    // one width for the whole font.
    for (size_t i = 0; i < def.glyphs.size(); ++i)
        p.chars.push_back({static_cast<uint16_t>('a' + i), 500, static_cast<int>(i)});
    def.physical.push_back(p);
    def.logical.push_back({});
    return def;
}

PfrBlockDef fixtureBlockA() {
    PfrBlockDef def;
    def.glyphs.push_back(GlyphDef::simple(frameGlyph(100, 0, 500, 700, 90)));  // 0
    def.glyphs.push_back(GlyphDef::simple(ringGlyph(350, 350, 330, 240, 2)));  // 1
    Element a;
    a.glyph = 0;
    Element b;
    b.glyph = 1;
    // 2048 is half of 4096, the scale that compoundBytes leaves out, so both scales are written
    // here. Unless a format is forced, offset 600 takes a word and -3 a byte.
    b.xScale = 2048;
    b.yScale = 2048;
    b.xOffset = 600;
    b.yOffset = -3;
    def.glyphs.push_back(GlyphDef::compound({a, b}));  // 2
    SimpleGlyph d = frameGlyph(50, 0, 650, 720, 80);
    d.extraItems = glyphExtraItems({{300, 380}}, {{340, 400}}, {{0, 2}, {3, -1}}, {{3, 1}});
    // Coordinates added by the extra items: two for the x stroke and one for each of the two x
    // edges; y has one stroke and one edge. With the frame's own four per axis, the glyph counts 8
    // in x and 7 in y.
    d.extraX = 2 + 2;
    d.extraY = 2 + 1;
    def.glyphs.push_back(GlyphDef::simple(d));  // 3
    SimpleGlyph empty;
    def.glyphs.push_back(GlyphDef::simple(empty));  // 4

    PhysicalFontDef p;
    p.fontId = "QvFixture";
    p.bbox[0] = 0;
    p.bbox[1] = -250;
    p.bbox[2] = 1300;
    p.bbox[3] = 900;
    p.blues = {-15, 0, 700, 715};
    p.blueFuzz = 1;
    p.blueScale = 9;
    p.stdVStem = 90;
    p.stdHStem = 90;
    // The assembler writes characters in the order given, without sorting them; the fixtures list
    // their codes in ascending order.
    p.chars = {{' ', 300, 4}, {'A', 600, 0}, {'B', 1300, 2}, {'C', 700, 1}, {'D', 700, 3}};
    def.physical.push_back(p);
    def.logical.push_back(LogicalFontDef{});
    return def;
}

PfrBlockDef fixtureBlockB() {
    PfrBlockDef def;
    def.glyphs.push_back(GlyphDef::simple(frameGlyph(80, 0, 560, 720, 100)));  // 0
    def.glyphs.push_back(GlyphDef::simple(ringGlyph(300, 300, 280, 200, 3)));  // 1
    Element a;
    a.glyph = 1;
    Element b;
    b.glyph = 0;
    b.xOffset = 500;
    // A forced format 0 sets no format bits and writes no y offset, a form that the assembler does
    // not choose by itself.
    b.yFormat = 0;
    def.glyphs.push_back(GlyphDef::compound({a, b}));                               // 2
    def.glyphs.push_back(GlyphDef::raw(encodeBitmapGlyph(letterBitmap(1), true)));  // 3
    def.glyphs.push_back(GlyphDef::raw(encodeBitmapGlyph(letterBitmap(0), true)));  // 4
    def.glyphs.push_back(GlyphDef::raw(encodeBitmapGlyph(letterBitmap(2), true)));  // 5
    // More outlines, so that the glyph programs are more than their largest.
    for (int i = 0; i < 3; ++i)
        def.glyphs.push_back(GlyphDef::simple(ringGlyph(320 + 10 * i, 360, 300, 180 + 20 * i, 2)));

    PhysicalFontDef p;
    p.fontId = "QvFixture";
    p.bbox[0] = 0;
    p.bbox[1] = -250;
    p.bbox[2] = 1100;
    p.bbox[3] = 900;
    p.blues = {-12, 0, 720, 732};
    p.stdVStem = 100;
    p.stdHStem = 100;
    p.aux.assign(600, 0xA5);
    // Letters, each also in both strikes (whose tables make this font with
    // its bitmap set the largest).
    StrikeDef small{12, 12, {}}, large{20, 20, {}};
    for (uint16_t code = 'A'; code <= 'z'; ++code) {
        if (code > 'Z' && code < 'a') continue;
        // Codes cycle through glyphs 0, 1, 2, 6, 7, 8: 'B' (66) gets 0, 'C' 1, 'D' 2 and 'E' (69)
        // 6.
        const int glyph = code % 6 < 3 ? code % 3 : 6 + code % 3;  // 3 to 5 are bitmaps
        p.chars.push_back({code, static_cast<uint16_t>(600 + 10 * (code % 5)), glyph});
        small.chars.emplace_back(code, 3 + code % 2);
        large.chars.emplace_back(code, 4 + code % 2);
    }
    p.strikes = {small, large};
    def.physical.push_back(p);

    PhysicalFontDef q;
    q.fontId = "QvOther";
    q.outlineResolution = 2048;
    q.metricsResolution = 1000;
    q.bbox[0] = -100;
    q.bbox[1] = -400;
    q.bbox[2] = 1500;
    q.bbox[3] = 1600;
    q.aux.assign(400, 0x5A);
    for (uint16_t code = 32; code <= 126; ++code)
        q.chars.push_back({code, static_cast<uint16_t>(500 + code), code % 2 ? 0 : 1});
    def.physical.push_back(q);

    def.logical.push_back(LogicalFontDef{});
    LogicalFontDef other;
    // A position in def.physical, so QvOther has to stay the second font pushed.
    other.physical = 1;
    def.logical.push_back(other);
    LogicalFontDef oblique;
    // matrixEntry stores this as 0x40.
    oblique.matrix[2] = 0x4000;
    def.logical.push_back(oblique);
    return def;
}

std::vector<std::vector<uint8_t>> fixtureSeeds() {
    std::vector<std::vector<uint8_t>> seeds{assemblePfr(fixtureBlockA()),
                                            assemblePfr(fixtureBlockB())};
    PfrBlockDef v2 = fixtureBlockA();
    v2.version = 2;
    seeds.push_back(assemblePfr(v2));
    PfrBlockDef vertical = fixtureBlockA();
    vertical.physical[0].vertical = true;
    vertical.colourFlags = 3;
    seeds.push_back(assemblePfr(vertical));
    return seeds;
}

}  // namespace dsqtest
