/* Enlargement by pixel replication: every pixel becomes an f x f block
   (f = 2, 4, 8, 16), in both directions at any depth through replication
   tables, or in one direction for bilevel images.

   Buffers are bordered (32 pixels on every side); "full" sizes include the
   border; strides are bytes per row. Kernels take image-area origins (the
   address of pixel (0, 0)), report nothing and assume valid buffers large
   enough for their output; cores take buffer starts and return small
   numbers: PXM_OK, PXM_ERR_NO_MEMORY (1), PXM_ERR_BAD_ARG (2) for a null
   buffer, a full size below 64 or a factor they do not take,
   PXM_ERR_DEPTH (8). */
#ifndef PIXMILL_EXPAND_H
#define PIXMILL_EXPAND_H

#include <pixmill/context.h>
#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Replication tables for one depth (1, 2, 4, 8). Every pixel of an index
   byte keeps its depth and is repeated f times, in pixel order, first pixel
   in the most significant bits:
   factor 2:  256 16-bit entries, the byte's 16 output bits;
   factor 4:  256 32-bit entries, its 32 output bits;
   factor 8:  512 32-bit words: entry 256 + b the first output word of byte
              b, entry b the second;
   factor 16: 1024 32-bit words: entry 768 + b, 512 + b, 256 + b, b the first
              to the fourth output word.
   A holder that holds a table has it cleared and refilled; an empty holder
   receives a new zero-filled block from the standard heap, which the caller
   destroys with pxmFreeExpandTable2 / pxmFreeExpandTable. Results: PXM_OK;
   PXM_ERR_NO_MEMORY; PXM_ERR_BAD_ARG for a null holder (or, for the size,
   another factor); PXM_ERR_DEPTH for another depth (nothing allocated or
   changed). */
PxmError pxmExpandTableBytes(int32_t factor, int32_t depth, uint32_t* size);
PxmError pxmBuildExpandTable2(int32_t depth, uint16_t** table);
PxmError pxmBuildExpandTable4(int32_t depth, uint32_t** table);
PxmError pxmBuildExpandTable8(int32_t depth, uint32_t** table);
PxmError pxmBuildExpandTable16(int32_t depth, uint32_t** table);
/* Destroy a table of the builders and clear the holder; null is accepted. */
void pxmFreeExpandTable2(uint16_t** table);
void pxmFreeExpandTable(uint32_t** table);

/* Both-direction kernels: every source row of bitsPerRow = width x depth
   bits is widened through the table of the factor and stored into (or, for
   the And forms, ANDed into) the f output rows below one another; output
   rows hold ceil(f * bitsPerRow / 32) words, the source padding (clear)
   becoming the output padding. The output row advances f rows per source
   row. */
void pxmExpandRows2(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    int32_t bitsPerRow, int32_t rows, const uint16_t* table);
void pxmExpandRows2And(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                       int32_t bitsPerRow, int32_t rows, const uint16_t* table);
void pxmExpandRows4(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    int32_t bitsPerRow, int32_t rows, const uint32_t* table);
void pxmExpandRows4And(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                       int32_t bitsPerRow, int32_t rows, const uint32_t* table);
void pxmExpandRows8(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    int32_t bitsPerRow, int32_t rows, const uint32_t* table);
void pxmExpandRows8And(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                       int32_t bitsPerRow, int32_t rows, const uint32_t* table);
void pxmExpandRows16(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                     int32_t bitsPerRow, int32_t rows, const uint32_t* table);

/* Bilevel cores: the output's image area, f times the source's in both
   directions, is ANDed with the source's image area enlarged by f. */
PxmError pxmExpandAnd2(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride);
PxmError pxmExpandAnd4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride);
PxmError pxmExpandAnd8(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride);

/* One-direction bilevel cores. pxmReplicateRows copies every source row
   (its whole words) into f consecutive output rows; pxmReplicateColumns
   repeats every pixel f times along its row (output rows of ceil(f * width /
   32) words). Factors other than 2, 4, 8, 16 give PXM_ERR_BAD_ARG; nothing
   allocated. */
PxmError pxmReplicateRows(uint32_t* out, int32_t outStride, const uint32_t* src,
                          int32_t srcFullWidth, int32_t srcFullHeight, int32_t srcStride,
                          int32_t factor);
PxmError pxmReplicateColumns(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t srcStride,
                             int32_t factor);
/* Row kernels of pxmReplicateColumns: srcWidth pixels of a bilevel row, each
   repeated f times into ceil(f * srcWidth / 32) output words. */
void pxmReplicateColumns2(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth);
void pxmReplicateColumns4(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth);
void pxmReplicateColumns8(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth);
void pxmReplicateColumns16(const uint32_t* srcRow, uint32_t* outRow, int32_t srcWidth);


/* ---- Image entries ----
   Outputs follow the output protocol (props.h: *out empty = created,
   else a compatible image reused, never one over the source's pixels) and
   have a 32-pixel border and the source's depth, planes, colour model and
   attribute; resolutions are multiplied by the factor (16.16 values).
   Failures are reported. */

/* Every pixel becomes an f x f block, f = 2, 4, 8, 16, 32 (32 through a
   temporary image enlarged by 4); depths 1, 2, 4, 8, one or three planes.
   PXM_ERR_BAD_ARG another factor; PXM_ERR_DEPTH another depth;
   PXM_ERR_NO_MEMORY; validator codes; PXM_ERR_OUTPUT_MISMATCH. */
PxmError pxmExpand(PxmContext* ctx, pixr* source, int32_t factor, pixr** out);
/* Bilevel, one plane: every row f times (height x f), or every pixel f
   times along its row (width x f), f = 2, 4, 8, 16 (else PXM_ERR_BAD_ARG). */
PxmError pxmExpandRows(PxmContext* ctx, pixr* source, int32_t factor, pixr** out);
PxmError pxmExpandColumns(PxmContext* ctx, pixr* source, int32_t factor, pixr** out);
/* The output (reference's size, depth 1, its resolutions; *out may be the
   reference itself, else it first receives a copy of it) ANDed with the
   reduced image enlarged by replication by the factor k of 1, 2, 4, 8, 16,
   32 with k * reduced size <= reference size < k * (reduced size + 1), per
   axis (the axis with the larger factor is first enlarged alone).
   PXM_ERR_OUTPUT_MISMATCH when an axis has no such factor. Both images
   bilevel, one plane, border 32. */
PxmError pxmExpandToMatch(PxmContext* ctx, pixr* reference, pixr* reduced, pixr** out);

/* Cores: the source's image area (full sizes include the border) enlarged
   by 2, 4, 8, 16 into the output's, through the replication table of the
   depth (1, 2, 4, 8; else PXM_ERR_DEPTH). PXM_ERR_NO_MEMORY for the table;
   PXM_ERR_BAD_ARG for a null buffer or a full size below 64. */
PxmError pxmReplicateBuffer2(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                             int32_t srcStride);
PxmError pxmReplicateBuffer4(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                             int32_t srcStride);
PxmError pxmReplicateBuffer8(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                             int32_t srcStride);
PxmError pxmReplicateBuffer16(uint32_t* out, int32_t outStride, const uint32_t* src,
                              int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                              int32_t srcStride);

#ifdef __cplusplus
}
#endif

#endif
