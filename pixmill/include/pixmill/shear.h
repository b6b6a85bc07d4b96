/* Shear rotation of images of depth 1, 2, 4 and 8 (one or three planes) by
   an angle of at most about 45 degrees, without interpolation: every result
   pixel is a copy of one source pixel. Angles are radians (float); a
   positive angle turns the picture clockwise with x to the right and y
   downward (a pixel right of the centre moves down). Pixels that no source
   pixel covers are background: 0 in bilevel images, all ones at depths 2,
   4 and 8.

   A stopped or failed in-place turn returns with the image partly turned
   (restoring it would need a full copy): treat that image as lost. */
#ifndef PIXMILL_SHEAR_H
#define PIXMILL_SHEAR_H

#include <pixmill/pixr.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The entry. keepSize non-zero: the result has the source's size (in
   place when *out is the image, else into a new image or a fitting one, up
   to 32 pixels smaller); 0: a new image (or a given one of exactly that
   size) enlarged to hold the whole turned picture. refine non-zero builds
   the rows of the small-angle ways with the stroke-keeping kernels. Up to
   |angle| < 0.12 the small-angle ways are taken (a staircase of two shears
   into the same size, or two enlarging shears), beyond that three shears.
   The angle truncated to 1/10000 must lie in [-0.78534, 0.78534]; 0 gives a
   copy. *out: empty, a new image the caller owns; on failure it is left as
   given. Results: PXM_ERR_NULL_POINTER null image or out; PXM_ERR_BAD_ARG
   angle out of range, *out the image without keepSize, enlarging with
   resolutions more than 1 dpi apart; PXM_ERR_PLANES_DIFFER;
   PXM_ERR_OUTPUT_MISMATCH; validator codes; PXM_ERR_NO_MEMORY;
   PXM_ERR_CANCELLED (or the progress poll's own answer on the enlarging
   ways). */
PxmError pxmShearRotate(PxmContext* ctx, pixr* image, float angle, int32_t keepSize,
                        uint8_t refine, pixr** out);

/* The ways, each reporting its own failures. */
/* Staircase turn in place (|angle| <= 0.12, below 0.002 nothing). */
PxmError pxmShearRotateSmallInPlace(PxmContext* ctx, float angle, uint8_t refine, pixr* image);
/* Three shears in place, with two side buffers. */
PxmError pxmShearRotateInPlace(PxmContext* ctx, float angle, pixr* image);
/* The passes of the three-shear way (single planes; the side buffers are
   images without border, as high as the image). */
PxmError pxmShearRowsInPlace(PxmContext* ctx, float factor, int32_t firstPass, pixr* image,
                             pixr* left, pixr* right);
PxmError pxmShearColumnsInPlace(PxmContext* ctx, float factor, pixr* image, pixr* left,
                                pixr* right);
/* Two and three enlarging shears into a new image *out (single planes). */
PxmError pxmShearRotateSmallExpand(PxmContext* ctx, const pixr* image, float angle, pixr** out);
PxmError pxmShearRotateLargeExpand(PxmContext* ctx, const pixr* image, float angle, pixr** out);
/* One enlarging shear: direction PXM_SHEAR_ROWS or PXM_SHEAR_COLUMNS. */
enum { PXM_SHEAR_ROWS = 1, PXM_SHEAR_COLUMNS = 2 };
PxmError pxmShearToNewImage(PxmContext* ctx, const pixr* image, int32_t direction, float factor,
                            pixr** out);

/* Cores: convert radians to units of 1/32768 turn and call the workers.
   Buffers bordered, full sizes with the border, strides in bytes,
   resolutions in whole dpi. */
PxmError pxmShearCopyCore(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                          int32_t srcStride, double angle, uint32_t* dst, int32_t dstStride,
                          int32_t depth, uint8_t keepStrokes, int32_t xDpi, int32_t yDpi);
PxmError pxmShearInPlaceCore(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                             int32_t stride, double angle, int32_t depth, uint8_t keepStrokes,
                             int32_t xDpi, int32_t yDpi);

/* Staircase workers: a turn about the centre by two shears in one pass over
   the output rows: each row is gathered from the source rows that runs of
   its columns fall in (a new row every 1/tan columns, the rows spread by
   1/cos), then shifted sideways (one pixel more every 1/sin rows, the
   columns drawn in by cos), so that the result is the rotation itself, not
   one enlarged by 1/cos. Source positions outside give background.
   |units| <= 910. When the smaller slope is at most 2/65536 the copy
   copies the image area and the in-place worker leaves it. keepStrokes
   builds the rows after the first with the stroke-keeping kernels (a piece
   whose dark pixels of two source rows would lose the row above takes the
   previous offset). Results: PXM_OK; PXM_ERR_DEPTH; PXM_ERR_ANGLE;
   PXM_ERR_BAD_ARG null buffer, full size below 65, resolutions differing
   with one of them 0; PXM_ERR_NO_MEMORY (run table, ring); PXM_ERR_CANCELLED
   (polled before the first row and every 512 rows), the rows made so far
   written: in place the image is then partly turned. */
PxmError pxmShearBufferCopy(const uint32_t* src, int32_t fullWidth, int32_t fullHeight,
                            int32_t srcStride, int32_t units, uint32_t* dst, int32_t dstStride,
                            int32_t depth, uint8_t keepStrokes, int32_t xDpi, int32_t yDpi);
PxmError pxmShearBufferInPlace(uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                               int32_t stride, int32_t units, int32_t depth, uint8_t keepStrokes,
                               int32_t xDpi, int32_t yDpi);

/* Run table of a column slope sc (16.16): per output word the masks of the
   run pieces in it and their run numbers. Run lengths: F = 2^28 / sc,
   q = F >> 12, r = F mod 4096, e from 0: each run is q pixels, plus one
   when e < 0; then e += (4096 when e < 0) - r. Made from the C heap; free
   with pxmFreeShearRuns. Results: PXM_OK; PXM_ERR_DEPTH; PXM_ERR_BAD_ARG
   sc < 1, width < 1 or null out; PXM_ERR_NO_MEMORY. The workers build
   theirs with the cosine too: pieces then also break where the horizontal
   scale by the cosine steps, and carry that step in their bit offset. */
typedef struct PxmShearPiece {
    uint32_t mask;   /* output bits of the piece */
    int32_t run;     /* run number: source rows up */
    int64_t bits;    /* source bit of the word's first bit, less the row's offset */
    ptrdiff_t bytes; /* -run * stride */
} PxmShearPiece;
typedef struct PxmShearRuns {
    int32_t words;         /* words of an output row */
    int32_t runs;          /* runs in the row */
    int32_t* first;        /* words + 1 entries: first piece of each word */
    PxmShearPiece* pieces; /* pieces in word order */
    int64_t* lowBits;      /* per word: lowest and highest piece bit offset */
    int64_t* highBits;
} PxmShearRuns;
PxmError pxmBuildShearRuns(int32_t sc, PxmShearRuns** out, int32_t width, int32_t strideWords,
                           int32_t depth, int32_t byteSteps);
void pxmFreeShearRuns(PxmShearRuns** runs);
/* Whether the run table advances in bytes: always 0 (word advances). */
int32_t pxmShearByteSteps(void);

#ifdef __cplusplus
}
#endif

#endif
