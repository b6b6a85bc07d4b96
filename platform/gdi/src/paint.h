// Painting device pixels: the part of a surface a DC reaches (its visible
// runs), brushes and pens realised for a DC (pattern tiles), and the row
// painter that combines them with the destination by a raster operation.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gdi_internal.h"

namespace win::gdi {

// Device pixels as runs of columns on rows: bands of rows that share their
// runs (a QRegion's rectangles).
class Visible {
  public:
    struct Run {
        int x0, x1;  // [x0, x1)
    };
    explicit Visible(const QRegion& region);
    explicit Visible(const QRect& rect) : Visible(QRegion(rect)) {}
    // The DC's surface within its clip region.
    explicit Visible(const Dc& dc) : Visible(dc.visible()) {}

    bool isEmpty() const { return bands_.empty(); }
    // The smallest rectangle around the runs.
    const QRect& box() const { return box_; }
    bool contains(int x, int y) const;
    // The runs of row y, left to right (none outside).
    std::span<const Run> row(int y) const {
        if (!bands_.empty()) {  // mostly the band of the row before
            const Band& b = bands_[last_];
            if (y >= b.top && y < b.bottom) return {runs_.data() + b.first, b.count};
        }
        return rowFound(y);
    }

  private:
    std::span<const Run> rowFound(int y) const;

    struct Band {
        int top, bottom;  // [top, bottom)
        uint32_t first, count;
    };
    std::vector<Band> bands_;
    std::vector<Run> runs_;
    QRect box_;
    mutable size_t last_ = 0;  // a band, when there are any
};

// A brush or pen realised for a DC: a tile of pixels in the surface's
// colours repeated from the origin (device pixel (orgX, orgY) shows the
// tile's first pixel), and which of its pixels are painted.
struct PatternTile {
    std::vector<uint32_t> pixels;  // rows top down
    std::vector<uint8_t> mask;     // per pixel, 0: not painted; empty: all painted
    int width = 1;
    int height = 1;
    int orgX = 0;
    int orgY = 0;
    bool none = false;  // the null brush or pen: nothing is painted
};

// A tile of one pixel.
PatternTile solidTile(uint32_t pixel);
// The DC's selected brush, or another brush, for the DC's surface: a solid
// colour (PALETTEINDEX resolved), a hatch in its colour over the background
// colour (OPAQUE) or over nothing (TRANSPARENT), a pattern (a monochrome one
// in the text colour for black and the background colour for white on a
// colour surface; colours as the nearer of black and white on a monochrome
// one), from the DC's brush origin.
PatternTile brushTile(const Dc& dc);
PatternTile brushTile(const Dc& dc, const Brush* brush);

// The pattern pixels of device rows, for runs of columns.
class PatternRows {
  public:
    explicit PatternRows(const PatternTile& tile) : tile_(tile), rows_(size_t(tile.height)) {}
    // n pixels of device row y from column x; valid until the next call.
    const uint32_t* pixels(int y, int x, int n);
    // Which of them are painted; null when all are.
    const uint8_t* mask(int y, int x, int n);
    const PatternTile& tile() const { return tile_; }

  private:
    struct Row {
        std::vector<uint32_t> pixels;  // the tile row repeated
        std::vector<uint8_t> mask;
    };
    int rowOf(int y) const;
    int phaseOf(int x) const;
    Row& expanded(int ty, size_t length);

    const PatternTile& tile_;
    std::vector<Row> rows_;
};

// The ternary raster operation of a mix mode (R2_BLACK .. R2_WHITE): the
// pattern stands for the pen or brush, the source is not used.
constexpr uint8_t rop2Function(int mode) {
    const unsigned t = unsigned(mode - 1) & 15;
    uint8_t f = 0;
    for (unsigned p = 0; p < 2; ++p)
        for (unsigned s = 0; s < 2; ++s)
            for (unsigned d = 0; d < 2; ++d)
                if ((t >> (2 * p + d)) & 1) f |= uint8_t(1u << (4 * p + 2 * s + d));
    return f;
}

// Paints runs of a surface within visible pixels by a raster operation that
// uses no source.
class Painter {
  public:
    Painter(Surface& surface, const Visible& visible) : surface_(surface), visible_(visible) {}
    // [x0, x1) of row y.
    void span(int y, int x0, int x1, PatternRows& ink, uint8_t f);
    // Rows [y0, y1) of [x0, x1).
    void rect(int x0, int y0, int x1, int y1, PatternRows& ink, uint8_t f);
    const Visible& visible() const { return visible_; }

  private:
    void run(int y, int x0, int x1, PatternRows& ink, uint8_t f);

    Surface& surface_;
    const Visible& visible_;
    std::vector<uint32_t> scratch_;
};

}  // namespace win::gdi
