// Test-only PFR block assembler: header, logical font directory, logical and
// physical font records (with extra items), bitmap strike tables, character
// records and glyph programs written from lists of commands, laid out as the
// PFR data of the documents are. Fixtures of the font library's tests, fuzz
// seeds and benchmarks are built with it; no PFR data comes from outside.
#ifndef DSQ_FONTS_TESTSUPPORT_PFRASSEMBLER_H
#define DSQ_FONTS_TESTSUPPORT_PFRASSEMBLER_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dsqtest {

struct Pt {
    int32_t x = 0, y = 0;
};

// A line (to p) or a cubic curve (c1, c2, p) with its subdivision depth.
struct Segment {
    bool curve = false;
    Pt c1, c2, p;
    int depth = 0;

    static Segment line(Pt to) { return Segment{false, {}, {}, to, 0}; }
    static Segment cubic(Pt a, Pt b, Pt to, int depth = 0) {
        return Segment{true, a, b, to, depth};
    }
};

struct Contour {
    bool outer = true;
    Pt start;
    std::vector<Segment> segments;
};

// A simple glyph: controlled coordinates (the glyph's own stem edges, in
// ascending order), optional extra items (written as they stand: the count
// byte and the items) and contours. `extraX` and `extraY` count the
// controlled coordinates the extra items add.
struct SimpleGlyph {
    std::vector<int16_t> xCtl, yCtl;
    std::vector<uint8_t> extraItems;
    int extraX = 0, extraY = 0;
    std::vector<Contour> contours;
};

// Encodes a simple glyph program with the recorder's choices: per
// coordinate unchanged, controlled-coordinate index, difference or absolute
// value, and the short line and curve commands where the formats allow.
std::vector<uint8_t> encodeSimpleGlyph(const SimpleGlyph& glyph);

// The extra items of a simple glyph holding secondary strokes (pairs of
// edges per axis) and/or secondary edges (per axis: controlled coordinate
// index and edge offset, both offsets of one coordinate as the recorder
// writes them: lower negated, then upper).
struct SecondaryEdge {
    int index;
    int32_t offset;
};
std::vector<uint8_t> glyphExtraItems(const std::vector<std::pair<int16_t, int16_t>>& xStrokes,
                                     const std::vector<std::pair<int16_t, int16_t>>& yStrokes,
                                     const std::vector<SecondaryEdge>& xEdges,
                                     const std::vector<SecondaryEdge>& yEdges);

// A bitmap glyph: rows top first ('#' ink), position in whole pixels, and
// its own escapement in pixels (or none: the set width's). The coding is the
// shortest of packed bits, nibble runs and byte runs unless `coding` forces
// one.
struct BitmapGlyph {
    std::vector<std::string> rows;
    int32_t x = 0, y = 0;
    std::optional<int32_t> escapement;
    int coding = -1;
};
std::vector<uint8_t> encodeBitmapGlyph(const BitmapGlyph& glyph, bool inkIsSet);
// The image bits of a bitmap glyph in one coding (stored rows bottom first).
std::vector<uint8_t> encodeBitmapImage(const BitmapGlyph& glyph, bool inkIsSet, int coding);

// A glyph program string of the block: bytes as written (simple or bitmap
// glyph), or a compound glyph of elements that name other glyphs.
struct Element {
    int glyph = 0;
    int32_t xScale = 4096, yScale = 4096;  // 4.12
    int32_t xOffset = 0, yOffset = 0;
    int xFormat = -1, yFormat = -1;  // forced offset formats (0 = previous element's)
};
struct GlyphDef {
    std::vector<uint8_t> bytes;
    int xCount = 0, yCount = 0;     // controlled coordinates, secondary ones included
    std::vector<Element> elements;  // non-empty: a compound glyph

    static GlyphDef simple(const SimpleGlyph& g);
    static GlyphDef raw(std::vector<uint8_t> bytes, int xCount = 0, int yCount = 0);
    static GlyphDef compound(std::vector<Element> elements);
};

struct CharDef {
    uint16_t code = 0;
    uint16_t setWidth = 0;
    int glyph = 0;
    int ascii = -1;  // an ASCII code byte other than the code
};

struct StrikeDef {
    uint16_t xppm = 0, yppm = 0;
    std::vector<std::pair<uint16_t, int>> chars;  // code, glyph
};

struct PhysicalFontDef {
    uint16_t outlineResolution = 1000;
    uint16_t metricsResolution = 1000;
    int16_t bbox[4] = {0, -200, 1000, 800};
    bool vertical = false;
    std::optional<std::string> fontId;
    std::vector<uint8_t> aux;
    std::vector<int16_t> blues;
    uint8_t blueFuzz = 0, blueScale = 0;
    int16_t stdVStem = 0, stdHStem = 0;
    std::vector<CharDef> chars;  // ascending codes
    std::vector<StrikeDef> strikes;
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> otherItems;  // more extra items
};

struct LogicalFontDef {
    int32_t matrix[4] = {0x10000, 0, 0, 0x10000};  // 16.16
    uint8_t style = 0;                             // 0 fill, 1 stroke, 2 bold
    uint16_t thickness = 0;
    uint8_t lineJoin = 0;
    int32_t miterLimit = 0;
    std::vector<uint8_t> extraItems;  // count byte and items, or empty
    int physical = 0;
};

struct PfrBlockDef {
    uint16_t version = 3;
    uint8_t colourFlags = 1;
    std::vector<LogicalFontDef> logical;
    std::vector<PhysicalFontDef> physical;
    std::vector<GlyphDef> glyphs;
};

// Where the assembler put things, for tests that look at or alter bytes.
struct PfrLayout {
    uint32_t directory = 0;
    std::vector<uint32_t> logicalOffsets, logicalSizes;
    std::vector<uint32_t> physicalOffsets, physicalSizes;  // records without bitmap tables
    uint32_t logicalSection = 0, physicalSection = 0, glyphSection = 0;
    std::vector<uint32_t> glyphOffsets, glyphSizes;  // relative to the glyph section
};

std::vector<uint8_t> assemblePfr(const PfrBlockDef& def, PfrLayout* layout = nullptr);

}  // namespace dsqtest

#endif
