/* Subsampling of bilevel images by a power of two f (2, 4, 8, 16, 32) in
   one direction: an output row (rows direction) or an output pixel (columns
   direction) is the OR, the AND, or a pick of the f source rows or pixels it
   stands for; and the tables of the both-direction bilevel subsampling.

   Buffers are bordered (32 pixels on every side), pixels MSB-first in
   32-bit words; full sizes include the border; strides are bytes per row.
   The rows direction keeps the width (output row y from source rows f*y ..
   f*y + f - 1); the columns direction keeps the height (output pixel x of a
   row from source pixels f*x .. f*x + f - 1 of the same row). The caller
   sizes the output so that these source rows and pixels lie inside the
   source buffer (an output dimension at most ceil(source / f)); source
   pixels past the source width are read as its clear padding. The bits
   after each output row's last pixel are cleared.

   Picking: the first source row or pixel of its group, except in the
   columns direction at f = 16 and 32, where eight groups make an output
   byte and output pixel j of the byte (j = x mod 8) is pixel 8 + j (f = 16)
   or 24 + j (f = 32) of its group.

   Kernels take image-area origins and return 0, also for a factor they do
   not take (nothing written), or PXM_ERR_BAD_ARG for a null origin. Cores take buffer starts and
   return 0, or PXM_ERR_BAD_ARG (2) for a null buffer or a full size below 64. */
#ifndef PIXMILL_SUBSMPL_H
#define PIXMILL_SUBSMPL_H

#include <pixmill/context.h>
#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of the one-direction subsampling. */
enum { PXM_SUBSAMPLE_OR = 1, PXM_SUBSAMPLE_AND = 2, PXM_SUBSAMPLE_PICK = 3 };

/* Cores: (output buffer, its full width, full height and stride, source
   buffer, its stride, factor). */
PxmError pxmSubsampleDownOrCore(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                int32_t outStride, const uint32_t* src, int32_t srcStride,
                                int32_t factor);
PxmError pxmSubsampleDownAndCore(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                 int32_t outStride, const uint32_t* src, int32_t srcStride,
                                 int32_t factor);
PxmError pxmSubsampleDownPickCore(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                  int32_t outStride, const uint32_t* src, int32_t srcStride,
                                  int32_t factor);
PxmError pxmSubsampleAcrossOrCore(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                  int32_t outStride, const uint32_t* src, int32_t srcStride,
                                  int32_t factor);
PxmError pxmSubsampleAcrossAndCore(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                   int32_t outStride, const uint32_t* src, int32_t srcStride,
                                   int32_t factor);
PxmError pxmSubsampleAcrossPickCore(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                    int32_t outStride, const uint32_t* src, int32_t srcStride,
                                    int32_t factor);

/* Kernels: (output origin, output width, height and stride, source
   origin, its stride, factor). */
PxmError pxmSubsampleDownOr(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                            int32_t outStride, const uint32_t* srcOrigin, int32_t srcStride,
                            int32_t factor);
PxmError pxmSubsampleDownAnd(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                             int32_t outStride, const uint32_t* srcOrigin, int32_t srcStride,
                             int32_t factor);
PxmError pxmSubsampleDownPick(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                              int32_t outStride, const uint32_t* srcOrigin, int32_t srcStride,
                              int32_t factor);
PxmError pxmSubsampleAcrossOr(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                              int32_t outStride, const uint32_t* srcOrigin, int32_t srcStride,
                              int32_t factor);
PxmError pxmSubsampleAcrossAnd(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                               int32_t outStride, const uint32_t* srcOrigin, int32_t srcStride,
                               int32_t factor);
PxmError pxmSubsampleAcrossPick(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                                int32_t outStride, const uint32_t* srcOrigin, int32_t srcStride,
                                int32_t factor);

/* Tables of the both-direction subsampling of bilevel images, 256 bytes:
   factor 2: entry b holds pixels 0, 2, 4, 6 of byte b (bits 7, 5, 3, 1) in
   its low 4 bits, pixel 0 highest; factor 4: pixels 0 and 4 (bits 7 and 3)
   in its low 2 bits. A holder that holds a table has it refilled; an empty
   one receives a new standard-heap block, destroyed with
   pxmFreeSubsampleTable. Results: PXM_OK; PXM_ERR_NO_MEMORY;
   PXM_ERR_BAD_ARG for a null holder. */
PxmError pxmBuildSubsampleTable2(uint8_t** table);
PxmError pxmBuildSubsampleTable4(uint8_t** table);
/* Destroys a table of the builders and clears the holder; null is accepted. */
void pxmFreeSubsampleTable(uint8_t** table);


/* ---- Image entries ----
   Outputs follow the output protocol (props.h) with a 32-pixel border and
   the source's depth, planes, colour model and attribute. Failures are
   reported. */

/* Modes of pxmReduceRows / pxmReduceColumns. */
enum { PXM_REDUCE_ANY = 1, PXM_REDUCE_ALL = 2, PXM_REDUCE_FIRST = 3 };

/* One pixel of every f x f block (f = 2, 4, 8, 16, 32): output (x, y) is
   source (f x + p, f y), the phase p being 0 except: bilevel f = 16 and 32,
   8 + x mod 8 and 24 + x mod 8 in the row's whole groups of eight output
   pixels and x mod 8 in its last (width mod 8); 4-bit, in the last (width
   mod 8) pixels, 3 at f = 4 and 7 at f >= 8. Size w/f x h/f, resolutions /
   f. Factor 1 (4- and 8-bit only): two thirds, floor(2w/3) x floor(2h/3)
   and resolutions x 2/3, each output pixel (2c + h + v) / 4 (4-bit) or c/2
   + h/4 + v/4 (8-bit) of its block corner c, the pixel h beside it toward
   the block's middle column and v beside it in the block's middle row.
   Depths 1, 4, 8; one or three planes. PXM_ERR_BAD_ARG another factor (or
   1 for a bilevel image); validator codes; PXM_ERR_OUTPUT_MISMATCH. */
PxmError pxmSubsample(PxmContext* ctx, pixr* source, int32_t factor, pixr** out);
/* Bilevel, one plane: the height (rows) or the width (columns) divided by
   f = 2, 4, 8, 16, 32 (and that resolution), an output pixel the OR
   (PXM_REDUCE_ANY), the AND (PXM_REDUCE_ALL) or the first (PXM_REDUCE_FIRST:
   pixel f x, row f y) of its group. PXM_ERR_BAD_ARG another factor, and
   another mode, which is returned without a report. */
PxmError pxmReduceRows(PxmContext* ctx, pixr* source, int32_t factor, int32_t mode, pixr** out);
PxmError pxmReduceColumns(PxmContext* ctx, pixr* source, int32_t factor, int32_t mode,
                          pixr** out);

/* Cores of pxmSubsample: (output buffer, its full width, full height and
   stride, source buffer, its stride, factor 2-32). PXM_ERR_BAD_ARG for a
   null buffer, a full size below 64 or another factor. */
PxmError pxmSubsampleBilevelBuffer(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                   int32_t outStride, const uint32_t* src, int32_t srcStride,
                                   int32_t factor);
PxmError pxmSubsampleGrey4Buffer(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                 int32_t outStride, const uint32_t* src, int32_t srcStride,
                                 int32_t factor);
PxmError pxmSubsampleGrey8Buffer(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                                 int32_t outStride, const uint32_t* src, int32_t srcStride,
                                 int32_t factor);
/* Two-thirds row kernels: one output row of outWidth pixels from the row of
   the blocks' corners (srcRow, at the image area's first pixel) and the
   blocks' middle row offsetToSecond bytes away (one stride down or up);
   the last output word keeps its bits outside lastMask. No checks. */
void pxmTwoThirdsRow4(uint32_t* outRow, int32_t outWidth, const uint32_t* srcRow,
                      int32_t offsetToSecond, uint32_t lastMask);
void pxmTwoThirdsRow8(uint32_t* outRow, int32_t outWidth, const uint32_t* srcRow,
                      int32_t offsetToSecond, uint32_t lastMask);

#ifdef __cplusplus
}
#endif

#endif
