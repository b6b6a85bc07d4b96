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

#ifdef __cplusplus
}
#endif

#endif
