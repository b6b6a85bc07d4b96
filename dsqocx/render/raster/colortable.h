// Colour tables of bitmaps of 1 to 8 bits per pixel: the three standard
// tables that the process shares (the 256-entry colour cube, sixteen colours,
// black and white) or entries of a table's own; the nearest index of a
// colour, and the GDI palette that screens and bitmaps select.
#ifndef DSQ_RENDER_RASTER_COLORTABLE_H
#define DSQ_RENDER_RASTER_COLORTABLE_H

#include <win/palette.h>

#include <cstdint>

#include "core/rgbcolor.h"

namespace afx {
class Palette;
}

namespace dsq {

enum class ColorTableKind : int32_t {
    Own = 0,            // entries allocated and freed by the table
    ColorCube = 1,      // 8 bits: the 6 x 6 x 6 cube with ramps and greys
    SixteenColors = 2,  // 4 bits
    BlackWhite = 3,     // 1 bit
};

// Tables of the standard kinds point at the process's shared tables, which
// are built when first needed and freed with the last living table.
class ColorTableC {
  public:
    // A standard table: ColorCube (8 bits), SixteenColors (4), BlackWhite (1).
    explicit ColorTableC(ColorTableKind kind);
    // The standard table of a depth: 1, 4 or 8 bits; any other depth gives an
    // own table without entries.
    explicit ColorTableC(int32_t bits);
    // An own table of count entries (1 << bits when count < 0), copied from
    // entries when given, else zero for the caller to fill.
    ColorTableC(int32_t bits, const RgbColor* entries, int32_t count);
    // The same kind and entries (own entries copied); no palette.
    ColorTableC(const ColorTableC& other);
    ColorTableC& operator=(const ColorTableC&) = delete;
    // Frees own entries; the palette must have been released.
    ~ColorTableC();

    // 1, 4 or 8: frees own entries and becomes the standard table of that
    // depth; any other value changes nothing.
    void SetDepth(int32_t bits);

    // Entry index; black for an index outside 0 to count - 1.
    RgbColor GetColor(int32_t index) const;
    // The index of the entry a colour is shown with (see colortable.cpp).
    int32_t NearestIndex(const RgbColor& colour) const;
    int32_t NearestIndex(uint8_t red, uint8_t green, uint8_t blue) const;

    // The table's palette, made on the first call; owned by the table. Null
    // when GDI cannot make it.
    afx::Palette* GetPalette();
    // Deletes the palette (its GDI object with it).
    void ReleasePalette();
    // A new LOGPALETTE block of count entries (flags 0), freed by the caller
    // with FreeBlock. The colour cube is laid out around the display's static
    // colours, which keep their system palette positions.
    win::LOGPALETTE* BuildLogPalette() const;

    ColorTableKind Kind() const { return kind; }

    int32_t bits;
    int32_t count;
    RgbColor* entries;  // count entries (own: a block of the table's)
    ColorTableKind kind;
    afx::Palette* palette = nullptr;
};

// How many ColorTableC objects live (the shared tables exist while any do).
uint32_t LivingColorTables();
// The shared classification maps (render/raster/nearest.h reads them): the
// cube's 4096-byte inverse map and the sixteen colours' 512-byte map; null
// while no table of their kind has been made since the shared tables were
// last freed.
const uint8_t* CubeInverseMap();
const uint8_t* SixteenColorMap();

}  // namespace dsq

#endif
