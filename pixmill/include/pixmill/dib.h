/* Conversion between image rows and device-independent bitmap rows: rows
   bottom-up, each padded to a multiple of 4 bytes, pixels in byte order with
   the leftmost pixel in the high bits of the first byte; 24-bit pixels as
   three bytes plane 2, plane 1, plane 0 (blue, green, red). */
#ifndef PIXMILL_DIB_H
#define PIXMILL_DIB_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Word routine: dst word k = src word k with its four bytes reversed
   (complemented in the inverting form). Serves both directions; either
   pointer may be unaligned. */
typedef void (*PxmDibWordFn)(const void* src, void* dst, int32_t wordCount);
/* Colour routine: interleaves the plane rows into the 24-bit row, or splits
   the 24-bit row into the plane rows, over pixelCount pixels. Bytes after
   the last pixel are not written; the 24-bit row may be unaligned. */
typedef void (*PxmDib24Fn)(void* dibRow, uint32_t* plane0, uint32_t* plane1, uint32_t* plane2,
                           int32_t pixelCount);

/* Direction modes of the row routines and cores. */
enum { PXM_DIB_TO_IMAGE = 0, PXM_DIB_FROM_IMAGE = 1 };

/* Writes rowCount rows from firstRow of a single-plane image (any depth,
   border 32) into buffer as bitmap rows of 4 * ceil(width * depth / 32)
   bytes, the last row of the range first; invert complements every bit
   (padding bits included). rowCount 0 converts every row from row 0 and
   ignores firstRow. Results: PXM_ERR_NULL_POINTER null buffer;
   PXM_ERR_RECT_OUTSIDE when the range is not inside the image (nothing
   written); validator codes (PXM_ERR_PLANES_NOT_ALLOWED for more than one
   plane). */
PxmError pxmConvertRowsToDib(PxmContext* ctx, const pixr* image, int32_t invert, int32_t firstRow,
                             int32_t rowCount, void* buffer);

/* The same for a three-plane 8-bit image into 24-bit rows of
   4 * ceil(width * 24 / 32) bytes; the bytes after the last pixel of each
   row are not written. Results: PXM_ERR_NULL_POINTER, PXM_ERR_RECT_OUTSIDE
   as above; PXM_ERR_SIZE_DIFFERS when the planes differ in size or stride;
   validator codes (PXM_ERR_PLANES_NOT_ALLOWED not three planes,
   PXM_ERR_DEPTH_NOT_ALLOWED not 8-bit). */
PxmError pxmConvertRowsToDib24(PxmContext* ctx, const pixr* image, int32_t firstRow,
                               int32_t rowCount, void* buffer);

/* Hands out a row routine through the one output the flags designate; the
   other outputs are not touched. colour set: *colourFn gets the interleaving
   routine for mode != 0 and the splitting one for mode 0. Otherwise the
   word routine (inverting when invert is set) goes to *modeOneFn for mode 1,
   *modeZeroFn for mode 0 and *otherModeFn for any other mode. A caller that
   converts bitmap rows into image rows with the inverting routine clears the
   row padding afterwards (pxmClearRowPadding).
   Results: PXM_ERR_BAD_ARG when the designated output is null. The routines
   check nothing: both rows must hold what they convert. */
PxmError pxmSelectDibKernel(PxmContext* ctx, int32_t invert, int32_t mode, int32_t colour,
                            PxmDibWordFn* modeOneFn, PxmDibWordFn* modeZeroFn,
                            PxmDibWordFn* otherModeFn, PxmDib24Fn* colourFn);

/* Cores (no context, no reports). firstRow is the address of pixel 0 of the
   first image row of the range; the buffer's first bitmap row belongs to the
   last image row. Each row converts ceil(rowBits / 32) words, rowBits being
   width * depth of the image; mode 0 (bitmap into image) then clears the
   bits after rowBits in the image row's last word. Modes 1 and 2 convert
   image rows into bitmap rows. Results: PXM_OK; PXM_ERR_NO_KERNEL for
   another mode; PXM_ERR_BAD_ARG for a null pointer, a negative value or
   rows longer than dibRowBytes. */
PxmError pxmConvertDibRows(void* buffer, uint32_t* firstRow, int32_t rowCount, int32_t invert,
                           int32_t dibRowBytes, int32_t imageStride, int32_t mode, int32_t rowBits);

/* Three planes of 8-bit rows and 24-bit bitmap rows: direction non-zero
   interleaves the planes into the buffer, 0 splits the buffer into the
   planes; image rows from the last of the range upwards. Results: PXM_OK;
   PXM_ERR_BAD_ARG for a null pointer, a negative value or
   3 * pixelCount > dibRowBytes. */
PxmError pxmConvertDibRows24(void* buffer, uint32_t* plane0Row, uint32_t* plane1Row,
                             uint32_t* plane2Row, int32_t rowCount, int32_t pixelCount,
                             int32_t dibRowBytes, int32_t imageStride, int32_t direction);

#ifdef __cplusplus
}
#endif

#endif
