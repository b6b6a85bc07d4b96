// Test-only PFR fixtures built with the assembler: glyph shapes and the two
// blocks of the reader's fixture set (one read from memory, one through a
// read procedure), which also seed the fuzz targets.
#ifndef DSQ_FONTS_TESTSUPPORT_FIXTURES_H
#define DSQ_FONTS_TESTSUPPORT_FIXTURES_H

#include <cstdint>
#include <vector>

#include "fonts/testsupport/pfrassembler.h"

namespace dsqtest {

// A rectangle as one contour (outer runs clockwise, inner counter-clockwise).
Contour rectContour(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool outer);
// A frame: outer rectangle and inner rectangle, with the stems of its left
// and right sides and of its bottom and top as controlled coordinates.
SimpleGlyph frameGlyph(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t stem);
// A ring of four cubic curves outside and four inside.
SimpleGlyph ringGlyph(int32_t cx, int32_t cy, int32_t r, int32_t inner, int depth);

// One logical font over one physical font of 1000 units per em with a box
// of -1000 to 1000 whose codes 'a', 'b', ... are the given glyphs (set width
// 500).
PfrBlockDef smallFontBlock(std::vector<GlyphDef> glyphs);

// Block A: one physical font "QvFixture" with simple, compound and extra-item
// glyphs and blue values, one logical font.
PfrBlockDef fixtureBlockA();
// Block B: physical font "QvFixture" (letters, other glyphs for the codes it
// shares with block A, two bitmap strikes at 12 and 20 pixels per em, which
// make it the largest font with its bitmap set) and "QvOther" (codes 32 to
// 126, auxiliary data), three logical fonts (the third oblique).
PfrBlockDef fixtureBlockB();

// The assembled blocks that seed the fuzz targets.
std::vector<std::vector<uint8_t>> fixtureSeeds();

}  // namespace dsqtest

#endif
