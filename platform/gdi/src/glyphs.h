// Glyph outlines of realised fonts: loaded unhinted at the font's size,
// with its synthesised style, as FreeType outlines (26.6 pixels, y up), and
// turned into the records of GGO_NATIVE, one-bit bitmaps and painter paths.
// Used under the GDI lock.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <QPainterPath>
#include <cstdint>
#include <vector>

#include "fontreal.h"

namespace win::gdi {

// An outline that owns its points.
class GlyphOutline {
  public:
    GlyphOutline() = default;
    ~GlyphOutline();
    GlyphOutline(const GlyphOutline&) = delete;
    GlyphOutline& operator=(const GlyphOutline&) = delete;

    // The glyph of the font, its synthesised bold and italic applied, then
    // `transform` when given (16.16); the advance (26.6) goes through the
    // same transform. False when FreeType cannot load it.
    bool load(RealFont& font, FT_UInt glyph, const FT_Matrix* transform);

    const FT_Outline& outline() const { return outline_; }
    bool empty() const { return outline_.n_contours == 0 || outline_.n_points == 0; }
    FT_Vector advance() const { return advance_; }
    bool cubic() const { return cubic_; }

  private:
    FT_Outline outline_{};
    bool owned_ = false;
    bool cubic_ = false;
    FT_Vector advance_{0, 0};
};

// The GGO_NATIVE records of an outline: per contour a TTPOLYGONHEADER and
// TT_PRIM_LINE, TT_PRIM_QSPLINE or TT_PRIM_CSPLINE records, 16.16 points,
// the last record ending at the contour's start.
std::vector<uint8_t> nativeRecords(const FT_Outline& outline);

// The black box of an outline in whole pixels: left and bottom (floor),
// right and top (ceiling), y up.
struct PixelBox {
    int left = 0, bottom = 0, right = 0, top = 0;
    int width() const { return right - left; }
    int height() const { return top - bottom; }
};
PixelBox blackBox(const FT_Outline& outline);

// The outline rendered one bit a pixel: rows padded to 32 bits, top row
// first, most significant bit leftmost, 1 ink; `box` (the black box on
// entry) becomes the box of the ink (1 x 1 at its corner when none).
std::vector<uint8_t> monoBitmap(const FT_Outline& outline, PixelBox& box);

// The outline as a painter path in device pixels (y down), its origin at
// (0, 0).
QPainterPath pathOf(const FT_Outline& outline);

}  // namespace win::gdi
