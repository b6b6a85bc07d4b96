/* Rasterop on packed rows of depth 1, 2, 4 or 8. */
#ifndef PIXMILL_RASTEROP_H
#define PIXMILL_RASTEROP_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Operation codes: bit 0 turns clipping off, bits 1-4 hold the truth table
   (result bit for source s and destination d is bit 2*s+d of code >> 1),
   bits 5 and up make a missing source all ones. */
enum {
    PXM_ROP_NOCLIP = 1,
    PXM_ROP_CLEAR = 0,
    PXM_ROP_NOR = 2,
    PXM_ROP_ERASE = 4,
    PXM_ROP_NOT_SRC = 6,
    PXM_ROP_SRC_AND_NOT_DST = 8,
    PXM_ROP_NOT_DST = 10,
    PXM_ROP_XOR = 12,
    PXM_ROP_NAND = 14,
    PXM_ROP_AND = 16,
    PXM_ROP_XNOR = 18,
    PXM_ROP_DST = 20,
    PXM_ROP_NOT_SRC_OR_DST = 22,
    PXM_ROP_SRC = 24,
    PXM_ROP_SRC_OR_NOT_DST = 26,
    PXM_ROP_OR = 28,
    PXM_ROP_SET = 30,
    PXM_ROP_FILL_ONES = 32
};

/* Combines the width x height rectangle at (srcX, srcY) of the source with
   the rectangle at (dstX, dstY) of the destination by the code's boolean
   function, or, when srcBase is null, with a fill of all zeros (all ones when
   a code bit above bit 4 is set); the source arguments are then ignored.
   Positions are relative to the origins: pixel (x, y) lies at column
   originX + x, row originY + y of the buffer. Widths, x positions and origins
   are in pixels, strides in bytes; the source origin x times the depth must be
   a multiple of 32. Without PXM_ROP_NOCLIP the rectangle is clipped to both
   buffers' widths and heights counted from the origins; with it only the
   buffers' top-left corners bound it (negative positions reach into a border,
   the caller guarantees the right and bottom).
   Rows are processed top-down and words left to right: a source in the same
   buffer is read correctly when the destination lies above it, or in the same
   rows at or left of it (in-place left shifts).
   Results: PXM_ERR_DEPTH for a depth other than 1, 2, 4, 8 or a source of
   another depth; else PXM_ERR_BAD_ARG for a null destination; else PXM_OK
   for a zero width or height; else PXM_ERR_BAD_ARG for a negative one; else
   PXM_OK. Reads no source word outside the words a source row spans, writes
   no bit outside the rectangle, allocates nothing, reports nothing. */
PxmError pxmRasterop(void* dstBase, int32_t dstWidth, int32_t dstHeight, int32_t dstOriginX,
                     int32_t dstOriginY, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                     int32_t depth, int32_t dstStride, int32_t op, const void* srcBase,
                     int32_t srcWidth, int32_t srcHeight, int32_t srcX, int32_t srcY,
                     int32_t srcOriginX, int32_t srcOriginY, int32_t srcDepth, int32_t srcStride);

#ifdef __cplusplus
}
#endif

#endif
