/* Rescaling to any width and height: nearest pixel (1-, 4-, 8-bit) and
   2 x 2 interpolation with weights in eighths (4-, 8-bit).
   Outputs follow the output protocol (props.h) with the source's depth,
   border, planes, colour model and attribute; each axis's resolution
   becomes whole dots per inch scaled by the size change: ((rounded dpi x
   new size) / old size) x 65536.
   The interpolation writes into the source's border while it runs (the
   last column and row copied beside them) and clears it again on every way
   out: two interpolated rescales of one source must not run at once. */
#ifndef PIXMILL_RESCALE_H
#define PIXMILL_RESCALE_H

#include <pixmill/context.h>
#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entries: source one or three planes, border 32. A wanted width or height
   below 1 only prepares the output (pxmPrepareOutputEx's result). Results:
   validator codes; PXM_ERR_BAD_ARG for a source of zero width or height,
   or an output resolution that does not fit in 16.16; PXM_ERR_NO_MEMORY;
   PXM_ERR_CANCELLED when the progress poll asks to stop (grey paths);
   PXM_ERR_OUTPUT_MISMATCH. Failures are reported. */
PxmError pxmRescale(PxmContext* ctx, pixr* source, int32_t width, int32_t height, pixr** out);
PxmError pxmRescaleGreyInterpolated(PxmContext* ctx, pixr* source, int32_t width, int32_t height,
                                    pixr** out);

/* Cores on bordered buffers (start of the buffer, full sizes with the
   32-pixel border, stride in bytes, depth). Nearest pixel: bilevel source
   column min(floor(x * w/W + 0.5), w - 1) in single precision (rows alike);
   grey: floor(x * floor(65536 w / W) / 65536). Interpolation: output pixel
   (x, y) at source position (x * s / 16384, y * t / 2048), s = floor(16384
   w / W), t = floor(2048 h / H), through the tables below; a uniform area
   of value v gives v with its lowest bit cleared. Results: PXM_OK;
   PXM_ERR_DEPTH (depths other than 1, 4, 8 or 4, 8, or differing);
   PXM_ERR_BAD_ARG (null buffer, full size below 64, a zero-sized source
   for a non-empty output); PXM_ERR_NO_MEMORY; PXM_ERR_CANCELLED. */
PxmError pxmRescaleBuffer(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                          int32_t srcStride, int32_t srcDepth, uint32_t* out, int32_t outFullWidth,
                          int32_t outFullHeight, int32_t outStride, int32_t outDepth);
PxmError pxmInterpolateBuffer(uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                              int32_t srcStride, int32_t srcDepth, uint32_t* out,
                              int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                              int32_t outDepth);

/* Contribution tables, indexed by horizontal weight index i (0-7),
   vertical j (0-7) and source value / 2: with a = floor(v (8 - i) / 8),
   top-left = floor(a (8 - j) / 8), top-right = floor((v - a)(8 - j) / 8),
   bottom-left = a - top-left, bottom-right = v - a - top-right, in the
   high byte for i and in the low byte for the paired index of the next
   output pixel. */
typedef struct PxmInterpolationTables {
    uint16_t topLeft[8][8][128];
    uint16_t topRight[8][8][128];
    uint16_t bottomLeft[8][8][128];
    uint16_t bottomRight[8][8][128];
} PxmInterpolationTables;

/* Makes the tables and the group codes (one per four output pixels: which
   pixels share their source columns with the pixel before them, 0-4) for
   an output width and horizontal step s, from the C heap; freed with
   pxmFreeInterpolationTables. PXM_ERR_NO_MEMORY (nothing kept);
   PXM_ERR_BAD_ARG for null holders, a width below 0 or a step below 1. */
PxmError pxmBuildInterpolationTables(PxmInterpolationTables** tables, uint8_t** codes,
                                     int32_t outWidth, int64_t step);
void pxmFreeInterpolationTables(PxmInterpolationTables** tables, uint8_t** codes);

/* Row kernels (no checks): outWidth 8-bit pixels from the source row at
   srcRow (image-area start) and the row srcStride bytes below it, at
   vertical position p (bits 8-10 the weight index) and horizontal step s;
   the four-row form also at p + t, p + 2t, p + 3t into rows outStride
   apart. Whole words are written, the pixels after the width 0. The source
   rows must hold the column after the last one read. */
void pxmInterpolateRow(const uint32_t* srcRow, int32_t srcStride, uint32_t* outRow,
                       int32_t outWidth, int32_t startFraction, int32_t p, int64_t s,
                       const PxmInterpolationTables* tables, const uint8_t* codes);
void pxmInterpolateFourRows(const uint32_t* srcRow, int32_t srcStride, uint32_t* outRow,
                            int32_t outWidth, int32_t outStride, int32_t startFraction, int32_t p,
                            int64_t s, int32_t t, const PxmInterpolationTables* tables,
                            const uint8_t* codes);

#ifdef __cplusplus
}
#endif

#endif
