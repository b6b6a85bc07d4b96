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
   the flat stretch. Codes: validator codes; PXM_ERR_NULL_POINTER null
   threshold; PXM_ERR_NO_MEMORY. */
PxmError pxmRunCountThreshold(PxmContext* ctx, const pixr* image, int32_t weight,
                              int32_t* threshold);

/* The same choice from a cumulative dark-run histogram (pxmRunCountHist
   with PXM_RUNS_DARK and raw 0), in the histogram's levels. Works on a
   copy; the caller's record is unchanged. Codes: PXM_ERR_BAD_ARG missing
   histogram; PXM_ERR_NULL_POINTER null threshold; PXM_ERR_NO_MEMORY. */
PxmError pxmPickRunCountThreshold(PxmContext* ctx, const PxmHist* hist, int32_t weight,
                                  int32_t* threshold);

/* result[i] = the sum of the minima of all windows of values ending at i
   plus that of all windows starting at i, the window [i, i] counted once.
   values[-1], values[n] and result[-1] must be writable and are set to 0.
   Sums beyond the 32-bit range are clamped to it. No context, no report:
   PXM_OK; PXM_ERR_BAD_ARG for n < 1, a null array or result == values;
   PXM_ERR_NO_MEMORY when its scratch arrays cannot be had from the C heap. */
PxmError pxmSumWindowMinima(int32_t* values, int32_t n, int32_t* result);

#ifdef __cplusplus
}
#endif

#endif
