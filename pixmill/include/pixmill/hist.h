/* Histogram records, the run-count histogram of a grey image, and curve
   filters for the threshold selectors. */
#ifndef PIXMILL_HIST_H
#define PIXMILL_HIST_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Counts per level over [first, last] with margin spare slots on both
   sides: base[v] is the count of level v for first - margin <= v <=
   last + margin. Record and array come from allocator set 0. Two records
   have the same shape when first, last, slotCount and base - slots agree. */
typedef struct PxmHist {
    int32_t first;
    int32_t last;
    int32_t* slots;
    int32_t slotCount; /* last - first + 1 + 2 * margin */
    int32_t* base;     /* slots + margin - first */
} PxmHist;

/* New record over [lo, hi] with margin slots on each side, array not
   cleared; the caller frees it with pxmFreeHist through the same context.
   PXM_ERR_BAD_ARG for hi < lo or a negative margin; PXM_ERR_NULL_POINTER
   null out; PXM_ERR_NO_MEMORY (also without a context). */
PxmError pxmCreateHist(PxmContext* ctx, int32_t lo, int32_t hi, int32_t margin, PxmHist** out);
/* The same with every slot, margins included, set to 0. */
PxmError pxmCreateHistCleared(PxmContext* ctx, int32_t lo, int32_t hi, int32_t margin,
                              PxmHist** out);
/* New record of the model's shape; the array is neither copied nor
   cleared. PXM_ERR_BAD_ARG for a missing model. */
PxmError pxmCreateHistLike(PxmContext* ctx, const PxmHist* model, PxmHist** out);
/* Frees array and record and clears *hist; an empty pointer gives PXM_OK. */
PxmError pxmFreeHist(PxmContext* ctx, PxmHist** hist);
/* Sets every slot, margins included, to 0. PXM_ERR_BAD_ARG for a missing
   record. */
PxmError pxmClearHist(PxmContext* ctx, PxmHist* hist);
/* Copies every slot, margins included. *dest empty: a record like the
   source is made there; *dest == source: nothing is done; a record of
   another shape: PXM_ERR_BAD_ARG. PXM_ERR_BAD_ARG for a missing source,
   PXM_ERR_NULL_POINTER null dest. */
PxmError pxmCopyHist(PxmContext* ctx, const PxmHist* source, PxmHist** dest);
/* Box smoothing of width levels over [first, last]: the count of level v
   becomes the sum over v - (width - 1) / 2 .. v + width / 2 divided by
   width (truncating), levels beyond the range counting as the nearest end.
   The destination's margins are not written. dest as in pxmCopyHist;
   *dest == source smooths in place. PXM_ERR_BAD_ARG for width < 1 or a
   missing source. */
PxmError pxmSmoothHist(PxmContext* ctx, const PxmHist* source, int32_t width, PxmHist** dest);

/* Directions of pxmRunCountHist: runs of pixels at or below a level, or at
   or above it. */
enum { PXM_RUNS_DARK = 0, PXM_RUNS_LIGHT = 1 };

/* Run-count histogram of a 4- or 8-bit grey image (one or three planes,
   read through the primary plane; border 32) over levels 0..255 with 4-bit
   pixels read as level * 16. PXM_RUNS_DARK: count(t) is the number of
   maximal row runs of pixels at or below t, summed over the rows; any
   other direction (PXM_RUNS_LIGHT): runs at or above t. A reversal lasting a single pixel is not
   seen. raw != 0 leaves the per-level differences instead of the sums.
   *hist empty: a new record (0..255, margin 1) is stored there, which the
   caller frees; else the record must cover exactly 0..255 with a margin of
   at least 1 and is cleared first (PXM_ERR_BAD_ARG otherwise).
   PXM_ERR_NULL_POINTER null hist; validator codes; PXM_ERR_NO_MEMORY. */
PxmError pxmRunCountHist(PxmContext* ctx, const pixr* image, int32_t direction, int32_t raw,
                         PxmHist** hist);

/* Least-squares quadratic filter of a curve of n entries: order 0 the
   smoothed value, 1 the slope per entry, 2 the quadratic coefficient;
   widthClass 0, 1, 2 selects half-widths 2, 6, 16. Windows are cut at the
   curve's ends. Results are truncated toward zero. *result empty: a new
   zeroed array of n entries from allocator set 0 is stored there before
   the length is checked (the caller frees it with pxmFreeCurve, also after
   PXM_ERR_CURVE); else the caller's array of n entries is overwritten.
   PXM_ERR_BAD_ARG for order or widthClass outside 0-2 or a missing curve;
   PXM_ERR_NULL_POINTER null result; PXM_ERR_CURVE for n below the
   half-width; PXM_ERR_NO_MEMORY. */
PxmError pxmFilterCurve(PxmContext* ctx, const int32_t* curve, int32_t n, int32_t order,
                        int32_t widthClass, int32_t** result);
/* Frees an array of pxmFilterCurve through the context that made it and
   clears *curve. PXM_ERR_NULL_POINTER null pointer (an empty one gives
   PXM_OK); PXM_ERR_NO_CONTEXT. */
PxmError pxmFreeCurve(PxmContext* ctx, int32_t** curve);
/* Replaces every run of zeros between two non-zero entries a and b by a
   ramp: entry m of a run of k becomes (m * b + (k - m) * a) / k. Zeros
   before the first or after the last non-zero entry stay. Always PXM_OK. */
PxmError pxmFillCurveGaps(PxmContext* ctx, int32_t* curve, int32_t n);

#ifdef __cplusplus
}
#endif

#endif
