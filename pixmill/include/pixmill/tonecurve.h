/* Tone curves: counted arrays of signed 32-bit entries with a small algebra
   (build from control points, compose, reverse, gamma, scale, smooth,
   resample, remap a histogram through a curve). A curve of 256 entries
   indexed by an 8-bit grey value is a tone map; the same type holds 256-bin
   histograms.

   A curve is one standard-heap block of n + 1 signed 32-bit integers: the
   count n, then the n entries (pxmCurveData). Entries of a new curve are 0.

   Ownership: whoever creates a curve (pxmCurveCreate, pxmCurveFromPoints,
   pxmCurveRemapHistogram) destroys it with pxmCurveFree. Operations never
   take ownership of their arguments; an operation with an output curve
   writes into a curve the caller made with the right count, and may be
   given one of its inputs as the output.

   Results: PXM_OK; PXM_ERR_NO_MEMORY (1); PXM_ERR_BAD_ARG (2) for a missing
   curve or array, a mode outside 1-3, control points with a negative or
   falling x, a negative window, a histogram of fewer than 256 bins, or a
   curve entry used as an index that lies outside 0..n-1 (nothing is written
   then); PXM_ERR_COUNTS_DIFFER (11) when counts that must agree differ, or a
   curve to smooth has fewer than 256 entries; PXM_ERR_NOT_PRESENT (12) when
   the control points end in a run of equal x values. Values computed in
   floating point are truncated toward zero and saturate at the 32-bit
   range. Nothing here reports errors or takes a context. */
#ifndef PIXMILL_TONECURVE_H
#define PIXMILL_TONECURVE_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The count word; the entries follow it in the same block. */
typedef struct PxmCurve {
    int32_t count;
} PxmCurve;

/* Modes of pxmCurveResample. */
enum {
    PXM_CURVE_RESAMPLE_INTEGER = 1, /* pxmCurveResampleInteger */
    PXM_CURVE_RESAMPLE_BIN_SUMS = 2,
    PXM_CURVE_RESAMPLE_NEAREST = 3
};

/* New curve of n zero entries; null when memory runs out or n < 0. */
PxmCurve* pxmCurveCreate(int32_t n);
/* Destroys a curve; null is accepted. Always PXM_OK. */
PxmError pxmCurveFree(PxmCurve* curve);
/* Address of entry 0; null for a null curve. */
int32_t* pxmCurveData(PxmCurve* curve);

/* Piecewise-linear curve through count control points with non-negative,
   non-decreasing x: entries 0 .. xs[count-1]. Entries before the first x take
   the first y; between two points of different x the entries follow the line
   (rounded half up); of several points with one x the first y wins. *out
   receives the new curve on success only. 1, 2 or 12. */
PxmError pxmCurveFromPoints(int32_t count, const int32_t* xs, const int32_t* ys, PxmCurve** out);

/* out[i] = f[g[i]]; three equal counts (else PXM_ERR_COUNTS_DIFFER); every
   g[i] within 0..n-1 (else PXM_ERR_BAD_ARG). */
PxmError pxmCurveCompose(const PxmCurve* f, const PxmCurve* g, PxmCurve* out);
/* b[i] = n - 1 - a[n - 1 - i]; equal counts. */
PxmError pxmCurveReverse(const PxmCurve* a, PxmCurve* b);
/* out[i] = trunc((n - 1)^(1 - g) * in[i]^g), then reversed in place when
   g > 1; equal counts. */
PxmError pxmCurveGamma(double g, const PxmCurve* in, PxmCurve* out);
/* out[i] = trunc(min(in[i] * k, n - 1)); equal counts. */
PxmError pxmCurveScale(double k, const PxmCurve* in, PxmCurve* out);
/* A new curve of the map's count m: the 256 bins folded to m bins
   (t[trunc(i * m / 256)] = histogram[i], later bins replacing earlier ones),
   then out[map[k]] += t[k]. The histogram needs 256 bins and every map
   entry must lie within 0..m-1 (else PXM_ERR_BAD_ARG). */
PxmError pxmCurveRemapHistogram(const PxmCurve* histogram, const PxmCurve* map, PxmCurve** out);

/* Resampling from the input's count a to the output's count b.
   PXM_CURVE_RESAMPLE_INTEGER: pxmCurveResampleInteger. BIN_SUMS: with r = a
   / b and k = trunc(r), out[j] is the sum of in[trunc(j * r) + m] for m <
   k (a copy for equal counts; 0 where a < b). NEAREST: out[j] =
   in[trunc(j * a / b)], so that b = k * a gives k copies of every entry.
   Empty curves give nothing written. PXM_ERR_BAD_ARG for another mode. */
PxmError pxmCurveResample(int32_t mode, const PxmCurve* in, PxmCurve* out);
/* a < b: every entry written k = b div a times in a row from the start
   (entries past a * k stay); else out[j] = in[j * k] >> (k div 2), k = a div
   b (a shift past the sign gives the sign). */
PxmError pxmCurveResampleInteger(const PxmCurve* in, PxmCurve* out);

/* Moving average of the first 256 entries in place: entry i becomes the
   mean (truncating) of entries max(0, i - h) .. min(255, i + h), h = window
   div 2. A curve of fewer than 256 entries gives 11, a negative window 2. */
PxmError pxmCurveSmooth(int32_t window, PxmCurve* curve);

#ifdef __cplusplus
}
#endif

#endif
