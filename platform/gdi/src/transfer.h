// The one road of pixels onto a surface: a source (a DIB or another surface,
// already in the destination's colours) mapped onto a device rectangle,
// stretched when the sizes differ, combined with the destination and the
// pattern by a ternary raster operation.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi_internal.h"
#include "mapping.h"

namespace win::gdi {

// The source columns of a run of destination columns: column k takes the
// block [begin[k], end[k]) of source columns, all within [first, last).
struct Columns {
    std::vector<int> begin, end;
    int first = 0, last = 0;
    // Every block is `step` columns wide and follows the one before (0 when
    // not).
    int step = 0;
    size_t size() const { return begin.size(); }
};

// Source pixels, rows top down, in the destination's colours.
class RowSource {
  public:
    RowSource(int width, int height) : width_(width), height_(height) {}
    virtual ~RowSource() = default;
    int width() const { return width_; }
    int height() const { return height_; }

    // n pixels of row y from column x, all inside the source.
    virtual void fetch(int y, int x, int n, uint32_t* out) = 0;
    // The pixels of row y from column x in place, when they need no
    // conversion; else null.
    virtual const uint32_t* direct(int /*y*/, int /*x*/) { return nullptr; }
    // False for rows the source does not hold (a band of a DIB).
    virtual bool hasRow(int /*y*/) const { return true; }
    // The rows [y0, y1) (y0 held) merged by a stretch mode other than
    // HALFTONE onto the columns, into out: what fetching and merging would
    // give. False when the source has no quicker way.
    virtual bool merge(int /*y0*/, int /*y1*/, int /*mode*/, const Columns& /*columns*/,
                       uint32_t* /*out*/) {
        return false;
    }

  private:
    int width_;
    int height_;
};

// The pattern in the destination's colours: a tile repeated from the device
// origin.
struct PatternTile {
    std::vector<uint32_t> pixels;  // rows top down
    int width = 1;
    int height = 1;
};

// The destination's pattern for a brush: a monochrome tile drawn on a colour
// surface takes the DC's text colour for black and background colour for
// white; colours reach a monochrome surface as the nearer of black and white.
PatternTile patternFor(const Dc& dc);

// Transfers the source box of src onto the device box of the surface, within
// clip, by the truth table f (ropFunction) and the stretch mode. Boxes with
// extents of opposite signs mirror; src may be null when f does not use it.
// Throws std::bad_alloc when memory runs out.
void transfer(Surface& surface, const QRect& clip, Box dst, RowSource* src, Box srcBox, uint8_t f,
              int stretchMode, const PatternTile* pattern);

}  // namespace win::gdi
