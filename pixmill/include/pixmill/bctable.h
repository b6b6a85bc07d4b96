/* The brightness/contrast tone table and the local-slope cubic spline it is
   drawn with.

   A brightness factor a acts as a gamma on the input level (input position
   raised to 1 / a: a > 1 brightens); a contrast value b bends the curve
   into an S (b > 0; slope at the middle about 1 + 5 b^2) or its inverse
   (b < 0). The curve is a piecewise cubic through five knots. */
#ifndef PIXMILL_BCTABLE_H
#define PIXMILL_BCTABLE_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Table of n one-byte entries (2 <= n <= 256; 16 and 256 in this system)
   giving output levels on a scale of nOut levels (1 <= nOut <= 256), in
   reverse order when `reverse` is non-zero. *table empty: a new zeroed
   block of n 32-bit words from allocator set 0, whose first n bytes are the
   entries, which the caller destroys with pxmFreeBrightnessContrastTable;
   else the caller's block of at least n bytes is written. A factor a of 0 or
   below gives the limit of a small positive a: every entry the curve's
   value at level 0 except the last, which takes its value at the top level.
   Results: 0; PXM_ERR_NO_MEMORY (1); PXM_ERR_BAD_ARG (2) for n or nOut out
   of range, a value that is not finite, or too few distinct knots (n below
   5); PXM_ERR_NULL_POINTER (118) for a null table holder. Failures are
   reported (source file "bctable"); a table the call allocated stays in
   *table. */
PxmError pxmMakeBrightnessContrastTable(PxmContext* ctx, double a, double b, int32_t n,
                                        int32_t nOut, int32_t reverse, uint8_t** table);
/* Destroys a table allocated by pxmMakeBrightnessContrastTable and clears
 *table; null is accepted. */
PxmError pxmFreeBrightnessContrastTable(PxmContext* ctx, uint8_t** table);

/* Spline over knots X[first..last] (strictly increasing, at least four
   knots) with values Y[first..last]. pxmSplineSetup computes a slope at
   every knot: the slope at X(j) of the quadratic through knot j and two
   neighbours, corrected by least squares towards the knots two places
   away. *slopes empty: a new array of last + 1 doubles from allocator set
   0, destroyed with pxmFreeSplineSlopes; else the caller's array is
   overwritten. Results: PXM_OK; PXM_ERR_NO_MEMORY; PXM_ERR_BAD_ARG for fewer
   than four knots, first < 0 or knots that do not increase;
   PXM_ERR_NULL_POINTER for a missing X, Y or holder. Failures are
   reported (source file "spline"). */
PxmError pxmSplineSetup(PxmContext* ctx, const double* X, const double* Y, int32_t first,
                        int32_t last, double** slopes);
/* Destroys slopes of pxmSplineSetup and clears *slopes, with the results of
   pxmFreeBrightnessContrastTable. */
PxmError pxmFreeSplineSlopes(PxmContext* ctx, double** slopes);
/* The Hermite cubic of the interval [X(k), X(k+1)] written as p(t) = d +
   c t + b t^2 + a t^3 with t = x - X(k). PXM_ERR_NULL_POINTER for a missing
   argument. */
PxmError pxmSplineSegment(PxmContext* ctx, const double* X, const double* Y, const double* slopes,
                          int32_t k, double* d, double* c, double* b, double* a);
/* The piecewise cubic at x: the interval of the last knot below x (the first
   interval for x at or before X(first), the last interval's cubic continued
   beyond X(last)). PXM_ERR_RECT_OUTSIDE (100) with *y = 0 when the interval
   index falls below 0 (x at or before X(0) with first = 0);
   PXM_ERR_NULL_POINTER for a missing argument. */
PxmError pxmSplineEval(PxmContext* ctx, const double* X, const double* Y, const double* slopes,
                       int32_t first, int32_t last, double x, double* y);

#ifdef __cplusplus
}
#endif

#endif
