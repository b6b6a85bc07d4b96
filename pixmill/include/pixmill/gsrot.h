/* Grey rotation: small-angle turns of 4- and 8-bit images (one or three
   planes) with interpolation, and the fixed-point trigonometry that grey
   rotation, shear rotation and skew detection share.

   Angles: entries take radians (float; a positive angle turns the picture
   clockwise with y downward, |angle| below 0.17453293); cores and workers
   take units of 1/32768 of a turn, trunc(angle / (2 pi) * 32768), at most
   910 either way. Every result pixel is the blend of the 2 x 2 source
   pixels around its source position, weighed in eighths of a pixel by the
   tables below. Outside the image counts as white: 15 at depth 4 and 254 at
   depth 8, which the weights bring to 251, the value a white area of 254 or
   255 takes inside the image too (the truncations darken 8-bit pixels
   slightly: 128 comes out 126).

   A stopped or failed in-place turn returns with the image partly turned
   (restoring it would need a full copy): treat that image as lost. */
#ifndef PIXMILL_GSROT_H
#define PIXMILL_GSROT_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result of the grey workers: a row start that cannot be advanced. */
enum { PXM_ERR_STEP_RANGE = 4 };

/* Q15 sine and cosine (1.0 = 32768, so sin of 8192 units is 32769) of an
   angle in units of 1/32768 turn, by a polynomial. PXM_ERR_BAD_ARG when
   |angle| > 32768 or result is null. */
PxmError pxmFixedSin(int32_t angle, int32_t* result);
PxmError pxmFixedCos(int32_t angle, int32_t* result);
/* Angle of the vector (x, y) in units of 1/32768 turn: 0 along +x, 8192
   along +y, in (-16384, 16384]; (0, 0) gives 0. PXM_ERR_BAD_ARG with the
   result 32769 when |x| or |y| is 32768 or more. */
PxmError pxmFixedAtan2(int32_t x, int32_t y, int32_t* result);

/* Weight tables, allocated zeroed from the C heap (*table null) or filled
   into the caller's table of the given size; the caller frees an allocated
   table with free(). Entries are 16 bits: the high byte is a pixel's share
   of the output pixel for which it is the right-hand neighbour, the low
   byte its share as the left-hand one.
   Depth 4: 1024 entries, index bits 7-9 horizontal phase a, bits 4-6
   vertical phase b, bits 0-3 the pixel p: low = (15-2b) p (2a+1) / 16,
   high = (15-2b) p (15-2a) / 16.
   Depth 8: 8192 entries, index bits 10-12 a, bits 7-9 b, bits 0-6 the upper
   seven bits q of the pixel: u = (15-2b) 2q / 16, low = (2a+1) u / 16,
   high = (15-2a) u / 16 (all divisions truncating).
   Results: PXM_OK; PXM_ERR_NO_MEMORY; PXM_ERR_NULL_POINTER null holder. */
PxmError pxmBuildGreyRotateTable4(uint16_t** table);
PxmError pxmBuildGreyRotateTable8(uint16_t** table);

/* Workers on bordered buffers (full sizes include the 32-pixel border,
   strides in bytes, resolutions in whole dpi; when they differ by more than
   1 the turn stays true in physical space). The copy writes the output's
   image area (same size as the source) and clears its row padding.
   Results: PXM_OK; PXM_ERR_DEPTH depth not 4 or 8; PXM_ERR_ANGLE |units| >
   910; PXM_ERR_BAD_ARG null buffer, full size below 65, or resolutions that
   differ with one of them 0; PXM_ERR_NO_MEMORY (weights, ring of rows);
   PXM_ERR_STEP_RANGE a step from one output row to the next of more than
   one pixel across or two rows down (only very different resolutions); PXM_ERR_CANCELLED stopped by the progress poll
   (every 256 output rows). On a stop or step failure the rows finished so
   far stay written; in place the image is then partly turned. */
PxmError pxmRotateGreyBufferCopy(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                                 int32_t srcStride, int32_t depth, int32_t units, uint32_t* dst,
                                 int32_t dstStride, int32_t xDpi, int32_t yDpi);
PxmError pxmRotateGreyBufferInPlace(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                                    int32_t stride, int32_t depth, int32_t units, int32_t xDpi,
                                    int32_t yDpi);

/* Cores: convert radians to units and call the workers; an angle of 0
   units copies the image area unchanged (in place: leaves it). Same
   results as the workers. */
PxmError pxmRotateGreyCopyCore(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                               int32_t srcStride, int32_t depth, double angle, uint32_t* dst,
                               int32_t dstStride, int32_t xDpi, int32_t yDpi);
PxmError pxmRotateGreyInPlaceCore(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                                  int32_t stride, int32_t depth, double angle, int32_t xDpi,
                                  int32_t yDpi);

/* Entries: depth 4 or 8, one or three planes, border 32, attribute 0.
   pxmRotateGreyCopy turns into *out (empty: a new image like the source,
   which the caller owns; else a fitting image up to 32 pixels smaller,
   whose overhang is cleared). pxmRotateGrey turns in place (the angle comes
   before the image). Results: PXM_ERR_NULL_POINTER null image or out;
   PXM_ERR_BAD_ARG *out holding the source, |angle| >= 0.17453293;
   PXM_ERR_OUTPUT_MISMATCH; validator codes (a bilevel image gives
   PXM_ERR_DEPTH_NOT_ALLOWED); the workers' codes. */
PxmError pxmRotateGreyCopy(PxmContext* ctx, const pixr* image, float angle, pixr** out);
PxmError pxmRotateGrey(PxmContext* ctx, float angle, pixr* image);

/* Row kernels (one output row each; they check nothing). src is pixel 0
   of source row 0 of the image area, rows srcStride bytes apart (negative
   when walking bottom-up); out the output row; width the image's width and
   the pixels to make. (x, y) is the source position of the row's first
   pixel in 16.16 (x = 5.0 samples column 5 by 15/16 and column 4 by 1/16); each pixel steps it by (cosine, -colSlope), 16.16 values.
   weights is the table of the depth; height the image's height; positions
   outside give white. */
void pxmRotateGreyRow8(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t cosine, int32_t colSlope, int64_t x, int64_t y,
                       const uint16_t* weights, int32_t height);
void pxmRotateGreyRow4(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t cosine, int32_t colSlope, int64_t x, int64_t y,
                       const uint16_t* weights, int32_t height);

#ifdef __cplusplus
}
#endif

#endif
