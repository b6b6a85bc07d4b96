/* Combining an image with a bilevel mask, set mask pixels counting as black:
   PXM_ROP_OR (28) paints the image black where the mask is set (bilevel:
   image OR mask); PXM_ROP_AND (16) keeps the image only where the mask is
   set and makes it white elsewhere (bilevel: image AND mask). */
#ifndef PIXMILL_GRBINOP_H
#define PIXMILL_GRBINOP_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Image: depth 1, 2, 4 or 8, one plane, border 32, layout flag 0. Mask:
   bilevel, one plane, border 32, checked like an output of the image's
   size and resolutions (so up to 32 pixels larger or smaller; mask pixels
   beyond its size count as clear). Output: the output protocol of props.h,
   like the image; it may be the image itself. Results: 0;
   PXM_ERR_NULL_POINTER (118) for a null image, mask or out; PXM_ERR_BAD_ARG
   (2) for a code other than 28 and 16; PXM_ERR_SIZE_DIFFERS (113) when the
   mask does not fit; PXM_ERR_NO_MEMORY (1); validator and output-protocol
   codes. Failures are reported (source file "grbinop"); an output the call
   created is destroyed again. */
PxmError pxmCombineWithMask(PxmContext* ctx, pixr* image, pixr* mask, int32_t code, pixr** out);

/* The raw core: the full width x full height bordered image of the depth,
   the mask's and the output's buffers (all with the 32-pixel border, the
   output the same buffer as the image allowed). Depth 1 goes through the
   rasterop; depths 2, 4, 8 through the row kernels below; the bits after
   each output row's last pixel are clear afterwards. Results: PXM_OK;
   PXM_ERR_NO_MEMORY for the widening table; PXM_ERR_BAD_ARG for a null
   buffer, a full size below 64 or another code; PXM_ERR_DEPTH for another
   depth. */
PxmError pxmCombineWithMaskCore(const uint32_t* image, int32_t fullWidth, int32_t fullHeight,
                                int32_t imageStride, int32_t depth, const uint32_t* mask,
                                int32_t maskStride, uint32_t* out, int32_t outStride, int32_t code);

/* Row kernels (no checks): image row and output row at their first pixels (the same row
   allowed), the mask row at its first pixel, rowBytes = ceil(width * depth /
   8); every 32-bit word whose byte offset is below rowBytes is written. The
   mask is widened through the replication table built for depth 1 of factor
   2 (2-bit rows), 4 or 8 (only its entries 0-15, one per mask nibble) to E,
   all ones under set mask pixels. Keep: out = image OR NOT E (white, all
   ones, under clear mask pixels; the row padding is set and the caller
   clears it). Paint: out = image AND NOT E (black under set pixels). */
void pxmMaskKeep2(const uint32_t* imageRow, const uint32_t* maskRow, uint32_t* outRow,
                  int32_t rowBytes, const uint16_t* table);
void pxmMaskKeep4(const uint32_t* imageRow, const uint32_t* maskRow, uint32_t* outRow,
                  int32_t rowBytes, const uint32_t* table);
void pxmMaskKeep8(const uint32_t* imageRow, const uint32_t* maskRow, uint32_t* outRow,
                  int32_t rowBytes, const uint32_t* table);
void pxmMaskPaint2(const uint32_t* imageRow, const uint32_t* maskRow, uint32_t* outRow,
                   int32_t rowBytes, const uint16_t* table);
void pxmMaskPaint4(const uint32_t* imageRow, const uint32_t* maskRow, uint32_t* outRow,
                   int32_t rowBytes, const uint32_t* table);
void pxmMaskPaint8(const uint32_t* imageRow, const uint32_t* maskRow, uint32_t* outRow,
                   int32_t rowBytes, const uint32_t* table);

#ifdef __cplusplus
}
#endif

#endif
