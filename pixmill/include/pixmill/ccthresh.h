/* Binarization threshold of a grey page from the run counts of its dark
   row runs. */
#ifndef PIXMILL_CCTHRESH_H
#define PIXMILL_CCTHRESH_H

#include <pixmill/hist.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Threshold of a 4- or 8-bit grey image (one plane, border 32) in levels of
   its own depth: the level that best combines a high dark-run count with a
   wide flat stretch of the run-count curve; weight sets the importance of
   the flat stretch. Codes: 1000-1004 image not accepted; 118 null
   threshold; 1 no memory. */
PxmError pxmRunCountThreshold(PxmContext* ctx, const pixr* image, int32_t weight,
                              int32_t* threshold);

/* The same choice from a cumulative dark-run histogram (pxmRunCountHist
   with direction 0 and raw 0), in the histogram's levels. Works on a copy;
   the caller's record is unchanged. Codes: 2 missing histogram; 118 null
   threshold; 1 no memory. */
PxmError pxmPickRunCountThreshold(PxmContext* ctx, const PxmHist* hist, int32_t weight,
                                  int32_t* threshold);

/* result[i] = the sum of the minima of all windows of values ending at i
   plus that of all windows starting at i, the window [i, i] counted once.
   values[-1], values[n] and result[-1] must be writable and are set to 0.
   Sums beyond the 32-bit range are clamped to it. No context, no report:
   0; 2 for n < 1, a null array or result == values; 1 when its scratch
   arrays cannot be had from the C heap. */
PxmError pxmSumWindowMinima(int32_t* values, int32_t n, int32_t* result);

#ifdef __cplusplus
}
#endif

#endif
