// Logical to device coordinates of a DC.
#pragma once

#include <cstdint>

#include "gdi_internal.h"

namespace win::gdi {

// A rectangle by its corner and signed extents (negative: mirrored).
struct Box {
    int64_t x, y, w, h;
};

POINT toDevice(const Mapping& m, LONG x, LONG y);
POINT toLogical(const Mapping& m, LONG x, LONG y);
// The device box of a logical rectangle: both corners mapped.
Box deviceBox(const Dc& dc, int x, int y, int w, int h);
// The device box of a logical box given by two corners, sorted (left <
// right, top < bottom, or equal).
RECT deviceRect(const Dc& dc, int left, int top, int right, int bottom);
// A pen's width in device pixels: the logical width scaled by the mapping's
// horizontal scale, at least 1.
int deviceWidth(const Mapping& m, LONG width);
// Sets the mode and the extents it implies; false for an unknown mode.
bool setMapMode(Dc& dc, int mode);

}  // namespace win::gdi
