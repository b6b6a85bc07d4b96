/* Skew of the text lines of a bilevel page: a line tracer follows the lower
   edges of text and gives a coarse slope, then a search over shears (units
   of 1/1024 row per pixel, positive when a line descends to the right)
   maximises a projection score around it. The angle found is the turn that
   straightens the page (a page turned clockwise gives a negative angle). */
#ifndef PIXMILL_SKEW_H
#define PIXMILL_SKEW_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry. image: bilevel, one plane, border 32, attribute 0. rowStep:
   1, 2, 4, 8, 16 or 32 (rows between scored rows). *angle is set to 0 first
   and on success receives the skew in radians; *confidence 0-100, how
   sharply the score peaks at that angle. Confidence 0 means no skew was
   measured, with result PXM_OK: either nothing could be traced (a blank
   page, an image area narrower than 256 pixels or too low for the search;
   the angle is then 0), or the scores are flat over the search (noise, no
   text lines; the angle is then where the search ended, and means
   nothing). Take the angle only with a confidence above 0. Results:
   PXM_ERR_NULL_POINTER (image, confidence or angle); validator codes
   (PXM_ERR_ATTRIBUTE for a non-zero attribute); PXM_ERR_BAD_ARG row step,
   or one resolution 0 and the other not; PXM_ERR_NO_MEMORY;
   PXM_ERR_CANCELLED. */
PxmError pxmDetectSkew(PxmContext* ctx, const pixr* image, int32_t rowStep, uint32_t* confidence,
                       float* angle);

/* Result of the cores: no coarse estimate or an image too low for the
   search window. */
enum { PXM_SKEW_TOO_FEW_ROWS = 3 };
/* The estimate a failed coarse estimate gives. */
enum { PXM_SKEW_NO_ESTIMATE = 999 };

/* Cores on a bordered buffer (full sizes include the border, strides in
   bytes, resolutions in whole dpi). They report nothing.
   pxmSkewDetectCore: *skew in radians (units of 1/32768 turn times
   3.0517578125e-5 * 6.2831852); on failure both outputs 0. Results as
   pxmSkewSearch. */
PxmError pxmSkewDetectCore(const uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                           int32_t stride, int32_t rowStep, double* skew, int32_t* confidence,
                           int32_t xDpi, int32_t yDpi);
/* *units in 1/32768 turn. PXM_OK (no estimate: both outputs 0);
   PXM_ERR_BAD_ARG (null buffer, resolutions differing with one of them 0);
   PXM_ERR_CANCELLED (outputs 0); the results of pxmSkewRefine. */
PxmError pxmSkewSearch(const uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                       int32_t stride, int32_t rowStep, int32_t* units, int32_t* confidence,
                       int32_t xDpi, int32_t yDpi);
/* W, H: the image area. *estimate in shear units, PXM_SKEW_NO_ESTIMATE
   with PXM_SKEW_TOO_FEW_ROWS when too few steps could be traced. */
PxmError pxmSkewCoarseEstimate(const uint32_t* buffer, int32_t W, int32_t H, int32_t stride,
                               int32_t budgetStep, int32_t* estimate);
/* Searches shears low..high; flat scores give confidence 0 with the shear
   the narrowing ended on. PXM_OK; PXM_ERR_NO_MEMORY;
   PXM_SKEW_TOO_FEW_ROWS (outputs 0); PXM_ERR_CANCELLED (units 0); the
   arctangent's error (outputs 0). */
PxmError pxmSkewRefine(const uint32_t* buffer, int32_t W, int32_t H, int32_t stride,
                       int32_t rowStep, int32_t low, int32_t high, int32_t* units,
                       int32_t* confidence, int32_t xDpi, int32_t yDpi);

/* Kernels (no checks). The tracer's accumulator: total steps and total
   displacement in rows (downwards positive). */
typedef struct PxmSkewTrace {
    int32_t steps;
    int32_t displacement;
} PxmSkewTrace;
/* One trace from the word at start; bandStart and bandEnd are byte
   addresses in the same buffer that the trace must stay strictly between.
   halfWidth: pixels per step (16). */
void pxmSkewTraceLine(const uint32_t* start, int32_t stride, PxmSkewTrace* acc, int32_t halfWidth,
                      const uint8_t* bandStart, const uint8_t* bandEnd);
/* The score of one shear over rows rows from rowStart: wordsPerRow words of
   each row, wordStep bytes apart (the word skip plus the shear's whole-row
   shift), rowStepBytes between scored rows, lineOffset the stride (negated
   for shears that rise), pattern the shear's fraction of a row per word.
   Each word is compared with the word two lines away. The sum goes to
   *low (mod 2^31) and *high (div 2^31). PXM_OK. */
PxmError pxmSkewShearScore(const uint8_t* rowStart, int32_t rows, int32_t wordsPerRow,
                           int32_t rowStepBytes, int32_t wordStep, int32_t lineOffset,
                           uint32_t pattern, uint32_t* low, uint32_t* high);
/* Pattern k: k of 32 bits set, spread evenly (k 0-31). */
uint32_t pxmSkewPattern(int32_t k);

#ifdef __cplusplus
}
#endif

#endif
