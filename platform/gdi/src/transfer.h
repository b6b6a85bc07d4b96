// The one road of pixels onto a surface: a source (a DIB or another surface,
// already in the destination's colours) mapped onto a device rectangle,
// stretched when the sizes differ, combined with the destination and the
// pattern by a ternary raster operation.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi_internal.h"
#include "mapping.h"
#include "paint.h"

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

// Transfers the source box of src onto the device box of the surface, within
// the visible pixels, by the truth table f (ropFunction), the stretch mode
// and the pattern (the destination's brush, brushTile). Boxes with extents of
// opposite signs mirror; src may be null when f does not use it, and nothing
// is drawn when f uses the pattern and it is the null brush. Throws
// std::bad_alloc when memory runs out.
void transfer(Surface& surface, const Visible& visible, Box dst, RowSource* src, Box srcBox,
              uint8_t f, int stretchMode, const PatternTile* pattern);

}  // namespace win::gdi
