// Internal view of the spline: the same computations in any floating type,
// for the tone-table builder's extended precision.
#pragma once

#include <pixmill/context.h>

namespace pxm {

// Slopes m[first..last] of the knots; 0, or 2 for fewer than four knots,
// first < 0 or knots that do not increase (reported with the spline's
// source file).
template <typename T>
PxmError splineSlopes(PxmContext* ctx, const T* X, const T* Y, int32_t first, int32_t last, T* m);

// The piecewise cubic at x; 0, or 100 with *y = 0 for an interval index
// below 0.
template <typename T>
PxmError splineValue(const T* X, const T* Y, const T* m, int32_t first, int32_t last, T x, T* y);

}  // namespace pxm
