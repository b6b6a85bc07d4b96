// Internals of grey dilation: the planes the filters read and write, the
// filters with their outside value, offsets and scratch, and the running
// maximum of the shape filter.
#pragma once

#include <pixmill/morphg.h>

#include <cstdint>

#include "pxm_internal.h"

namespace pxm::grey {

// An 8-bit plane's image area: pixel (0, 0), stride, size.
struct Plane8 {
    const uint32_t* origin;
    size_t stride;
    int32_t width, height;
};
struct Out8 {
    uint32_t* origin;
    size_t stride;
    int32_t width, height;
};

inline Plane8 planeOf(const pixr* p) {
    return Plane8{originOf(p), p->bytesPerLine, p->width, p->height};
}
inline Out8 outOf(pixr* p) {
    return Out8{originOf(p), p->bytesPerLine, p->width, p->height};
}

// Smallest and largest value of an 8-bit image area (0, 0 for an empty one).
void valueRange(const Plane8& src, uint32_t* lo, uint32_t* hi);

// The filters write the part of the result that the destination and the
// source have in common (the smaller width and height); source pixels
// outside the image count as `outside`. Scratch comes from scratchCtx's
// record set, or from the C heap without a context. PXM_ERR_BAD_ARG for a
// length below 1; PXM_ERR_NO_MEMORY when the scratch cannot be had.

// out(x, y) = max of S(x - centre + i, y + rowOffset), i = 0 .. length - 1.
PxmError maxRows(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                 int32_t rowOffset, uint32_t outside, const Out8& dst);
// out(x, y) = max of S(x + columnOffset, y - centre + j), j = 0 .. length - 1.
PxmError maxColumns(PxmContext* scratchCtx, const Plane8& src, int32_t length, int32_t centre,
                    int32_t columnOffset, uint32_t outside, const Out8& dst);
// out(x, y) = max of S(x - rowCentre + i, y - columnCentre + j) over
// i < rowLength, j < columnLength (a rectangle; a line when one is 1).
// bordered: the source is an image's plane (its 32-pixel border clear).
PxmError maxRect(PxmContext* scratchCtx, const Plane8& src, int32_t rowLength, int32_t rowCentre,
                 int32_t columnLength, int32_t columnCentre, uint32_t outside, const Out8& dst,
                 bool bordered = false);
// out(p) = max of S(p + m) over the grey element's members m.
PxmError maxShape(PxmContext* scratchCtx, const Plane8& src, const PxmGreyStrel* grey,
                  const Out8& dst);

// Counts of the values lo..hi in a window and the window's maximum.
class RunningMax {
  public:
    RunningMax(uint32_t* counts, uint32_t lo) : counts_(counts - lo), lo_(lo), max_(lo) {}
    void add(uint32_t v) {
        ++counts_[v];
        if (v > max_) max_ = v;
    }
    void remove(uint32_t v) {
        if (--counts_[v] == 0 && v == max_)
            while (max_ > lo_ && counts_[max_] == 0) --max_;
    }
    uint32_t max() const { return max_; }

  private:
    uint32_t* counts_;
    uint32_t lo_;
    uint32_t max_;
};

}  // namespace pxm::grey
