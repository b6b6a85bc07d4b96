/* 2x reductions run in cascades: rank reduction of bilevel images (an
   output pixel is set when at least `level` of the four pixels of its 2 x 2
   block are set) in one to four stages, and minimum / maximum reduction of
   4- and 8-bit grey images (an output pixel is the minimum or the maximum of
   its 2 x 2 block).

   Buffers are bordered (32 pixels on every side), pixels MSB-first in
   32-bit words; full sizes include the border; strides are bytes per row.
   Cores take buffer starts, kernels image-area origins. The output of s
   stages covers at most ceil(source / 2^s) in each direction; source pixels
   and rows past the source's size read as 0 (its clear padding and border).
   The bits after each output row's last pixel are cleared. Nothing here
   reports errors. */
#ifndef PIXMILL_REDUCE_H
#define PIXMILL_REDUCE_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Rank levels: how many of the four pixels of a block must be set. Any
   value other than 1, 2, 3 counts as PXM_RANK_ALL. */
enum { PXM_RANK_ANY = 1, PXM_RANK_TWO = 2, PXM_RANK_THREE = 3, PXM_RANK_ALL = 4 };

/* Rank reduction by 2, 4, 8 or 16: (output buffer, its full width, full
   height, stride; source buffer, its full width, full height, stride;
   one level per stage). Equal levels of PXM_RANK_ANY (PXM_RANK_ALL) give
   the OR (AND) of every 2^s x 2^s block in one pass; other level lists run
   stage by stage through scratch images of 2, 4 times the output's size from
   the standard heap. Results: 0; PXM_ERR_NO_MEMORY (1) when a scratch image
   cannot be had (nothing written); PXM_ERR_BAD_ARG (2) for a null buffer, a
   full size below 64 or an output larger than the source allows. */
PxmError pxmRankReduce1Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1);
PxmError pxmRankReduce2Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1,
                            int32_t level2);
PxmError pxmRankReduce3Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1,
                            int32_t level2, int32_t level3);
PxmError pxmRankReduce4Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1,
                            int32_t level2, int32_t level3, int32_t level4);

/* The same on image-area origins and image sizes. */
PxmError pxmRankReduceBy2(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                          int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcStride, int32_t level1);
PxmError pxmRankReduceBy4(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                          int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcStride, int32_t level1, int32_t level2);
PxmError pxmRankReduceBy8(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                          int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcStride, int32_t level1, int32_t level2,
                          int32_t level3);
PxmError pxmRankReduceBy16(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                           int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                           int32_t srcHeight, int32_t srcStride, int32_t level1, int32_t level2,
                           int32_t level3, int32_t level4);

/* Row kernels: one output row from the 2, 4, 8 or 16 source rows starting at
   src. lastOut is the byte offset of the output row's last word, lastGroup
   that of the first source word of the last output word's group (2, 4, 8 or
   16 source words per output word), lastSrc that of the source row's last
   word; a last group shorter than its size reads the missing words as 0.
   The row kernels check nothing: the rows must hold what the offsets say.
   Bits are gathered by shifts, so no pack table is needed. The last output
   word keeps whatever its pixels give; the cores clear its padding. */
void pxmRankRowLevel1(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc);
void pxmRankRowLevel2(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc);
void pxmRankRowLevel3(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc);
void pxmRankRowLevel4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc);
void pxmRankRowOr4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                   int32_t lastGroup, int32_t lastSrc);
void pxmRankRowAnd4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                    int32_t lastGroup, int32_t lastSrc);

/* Column combiners of the 8 x 8 and 16 x 16 kernels: the word at src ORed
   (ANDed) over 8 rows, one result per byte in the byte's top bit; or over 16
   rows, the results of its two 16-pixel halves in bits 31 and 30. */
typedef uint32_t (*PxmRankColumnFn)(const uint32_t* src, int32_t srcStride);
uint32_t pxmRankColumnOr8(const uint32_t* src, int32_t srcStride);
uint32_t pxmRankColumnAnd8(const uint32_t* src, int32_t srcStride);
uint32_t pxmRankColumnOr16(const uint32_t* src, int32_t srcStride);
uint32_t pxmRankColumnAnd16(const uint32_t* src, int32_t srcStride);
/* 8 x 8 and 16 x 16 row kernels with one of the column combiners above. */
void pxmRankRowBy8(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                   int32_t lastGroup, int32_t lastSrc, PxmRankColumnFn column);
void pxmRankRowBy16(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                    int32_t lastGroup, int32_t lastSrc, PxmRankColumnFn column);

/* Grey reduction by 2: (output buffer, its full width, full height, stride;
   source buffer, its stride). For each of the output's rows, the row kernel
   on output row y and source rows 2y and 2y + 1. Always PXM_OK
   (PXM_ERR_BAD_ARG for a null buffer or a full size below 64). */
PxmError pxmReduceMin8(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride);
PxmError pxmReduceMax8(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride);
PxmError pxmReduceMin4(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride);
PxmError pxmReduceMax4(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                       int32_t outStride, const uint32_t* src, int32_t srcStride);
/* Row kernels (no checks): output pixel x = min (max) of source pixels 2x,
   2x + 1 of the row at src and of the row srcStride below; whole words, the
   pixels after the width cleared. */
void pxmRowMin8(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride);
void pxmRowMax8(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride);
void pxmRowMin4(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride);
void pxmRowMax4(uint32_t* out, int32_t outWidth, const uint32_t* src, int32_t srcStride);

#ifdef __cplusplus
}
#endif

#endif
