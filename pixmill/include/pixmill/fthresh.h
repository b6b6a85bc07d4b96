/* Binarization thresholds of grey pages (4 or 8 bits): one from the levels
   around thin dark strokes, one from dark-run counts, and the mean level of
   the steepest neighbour pairs of an area. Thresholds are levels of the
   image's own depth. */
#ifndef PIXMILL_FTHRESH_H
#define PIXMILL_FTHRESH_H

#include <pixmill/pixr.h>
#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Images of the entries: 4 or 8 bits, one or three planes (the primary
   plane is read), border 32, layout flag 0. Failures are reported (source
   file "fthresh"); every intermediate is freed on every path. */

/* pxmStrokeMaskThreshold, then pxmDefaultRunCountThreshold; the first
   failure ends the call. *valid = 1. */
PxmError pxmAutoThreshold(PxmContext* ctx, pixr* image, const PxmRect* area, int32_t wantMask,
                          int32_t* strokeThreshold, int32_t* runThreshold, int32_t* valid,
                          int32_t* dense, pixr** mask);

/* Threshold from the histogram of the area (null: the whole image, else a
   rectangle inside it) under a mask set around thin dark strokes, which a
   search on a copy reduced to about 20 dpi finds at darkness limits of 1/2
   of the levels down to 1/3. *peak = the first level of the histogram's
   maximum, *dense = 1 when the search ended on a mask covering a tenth of
   the reduced page. wantMask != 0: *mask empty receives a new bilevel mask
   of the page's size (the caller destroys it); an image there receives a
   copy of the mask (PXM_COMBINE_COPY: PXM_ERR_DEPTH_DIFFERS,
   PXM_ERR_PLANES_DIFFER for an unfit one). Results: PXM_ERR_NULL_POINTER
   null output (or null mask holder when the mask is wanted); validator
   codes; PXM_ERR_RECT_OUTSIDE an area not inside the image; element
   manager codes; PXM_ERR_NO_MEMORY; codes of the image operations; the
   progress poll's non-zero answer as it is. */
PxmError pxmStrokeMaskThreshold(PxmContext* ctx, pixr* image, const PxmRect* area, int32_t wantMask,
                                int32_t* threshold, int32_t* peak, int32_t* dense, pixr** mask);

/* pxmRunCountThreshold with weight 30; *valid = 1. */
PxmError pxmDefaultRunCountThreshold(PxmContext* ctx, pixr* image, int32_t* threshold,
                                     int32_t* valid);

/* Mean level of the neighbour pairs of highest contrast in the area (null:
   the whole image, else a rectangle inside it: PXM_ERR_RECT_OUTSIDE), or
   -1 when that contrast is below minContrast or the area holds no two
   different neighbours. PXM_ERR_NULL_POINTER null threshold; validator
   codes. */
PxmError pxmEdgeThreshold(PxmContext* ctx, pixr* image, const PxmRect* area, int32_t minContrast,
                          int32_t* threshold);

/* Core on a bordered buffer (data = buffer start, x and y count the border)
   of depth 8, or 4 for any other depth. Pairs: each pixel with its right,
   lower-left, lower and lower-right neighbours, both inside the area; equal
   levels are skipped. *threshold = floor(sum of the steepest pairs' levels /
   (2 x their count)), -1 without a pair or below minContrast. PXM_OK;
   PXM_ERR_BAD_ARG null buffer or threshold, or a negative position or size. */
PxmError pxmEdgeThresholdCore(const uint32_t* data, int32_t depth, int32_t stride, int32_t x,
                              int32_t y, int32_t width, int32_t height, int32_t minContrast,
                              int32_t* threshold);
/* The estimators of the core, returning the threshold; no checks. */
int32_t pxmEdgeThreshold8(const uint32_t* data, int32_t stride, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t minContrast);
int32_t pxmEdgeThreshold4(const uint32_t* data, int32_t stride, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t minContrast);

#ifdef __cplusplus
}
#endif

#endif
