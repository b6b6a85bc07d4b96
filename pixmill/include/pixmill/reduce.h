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
#include <pixmill/pixr.h>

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


/* ---- Scale to grey: bilevel to 4-bit by counting white pixels ----

   A filter (per pair of sizes) holds the window and its count tables; a
   plan (per filter, output column range and source width) holds where
   every output column's window lies and which row routine reads it; the
   reduction then makes output rows with the two. Output pixel = floor(15 *
   clear pixels / window pixels): 0 black, 15 white. Windows are P pixels
   wide and T rows high, P = min(ceil(s / d), maximum width), T =
   min(ceil(s / d), maximum rows); they start floor(P / 2) pixels left of
   and floor(P / 2) rows above the output position (also when T < P), and
   pixels of the border count as white. Filter and plan belong to the
   caller, who may keep them for any number of reductions (results are the
   same every time) and frees them with the free functions. */

/* The filter block: these fields, then windowRows tables of 2^windowWidth
   32-bit entries (window row 0 first) and one spare entry. Entry b of row
   t: floor(15 * 2^24 * clear bits of b / (T * P) + 0.9), b being the row's
   P window pixels, the leftmost in the highest bit. */
typedef struct PxmGreyReduceFilter {
    uint32_t phases;       /* always 1 */
    double scale;          /* d / s */
    uint32_t windowWidth;  /* P */
    uint32_t windowRows;   /* T */
    uint32_t widthExtent;  /* ceil(s / d) before the width cap */
    uint32_t rowExtent;    /* the same before the row cap */
    uint32_t entryCount;   /* T * 2^P */
} PxmGreyReduceFilter;

/* The tables of a filter block. */
static inline const uint32_t* pxmGreyReduceTables(const PxmGreyReduceFilter* filter) {
    return (const uint32_t*)(const void*)(filter + 1);
}

/* Opaque plan block. */
typedef struct PxmGreyReducePlan PxmGreyReducePlan;

/* Makes a filter for destination size d and source size s (1 <= d <= s)
   from the context's record set. outDepth must be 4 (the reduction writes
   4-bit rows; 8 is refused too). PXM_ERR_BAD_ARG for *filter holding an
   object, d > s, a size below 1, maxima below 1 or above 8 (width) and 3
   (rows), another depth; PXM_ERR_NO_MEMORY (also without a context). The
   image module passes maxima 8 and 3. */
PxmError pxmCreateGreyReduceFilter(PxmContext* ctx, int32_t d, int32_t s, int32_t outDepth,
                                   int32_t maxWidth, int32_t maxRows,
                                   PxmGreyReduceFilter** filter);
/* Makes a plan for output columns c0 .. c0 + count - 1 of a full output
   width F over a bilevel source of the given image's width (the image's
   pixels are not read). PXM_ERR_BAD_ARG for a null filter, *plan holding
   an object, count or F below 1, c0 below 0; PXM_ERR_NO_MEMORY; validator
   codes of the source. */
PxmError pxmCreateGreyReducePlan(PxmContext* ctx, const PxmGreyReduceFilter* filter, int32_t c0,
                                 int32_t count, int32_t fullWidth, const pixr* source,
                                 PxmGreyReducePlan** plan);
/* Writes every row of the 4-bit output: output row y from the windows of
   source row position (r0 + y) * s / d. PXM_ERR_BAD_ARG for a null filter
   or plan, a plan of another filter shape or source width, an output wider
   than the plan, or windows that would reach beyond the source's buffer;
   validator codes (source bilevel, output 4-bit; one plane, border 32,
   attribute 0). */
PxmError pxmReduceToGrey(PxmContext* ctx, const pixr* source, int32_t r0,
                         const PxmGreyReduceFilter* filter, const PxmGreyReducePlan* plan,
                         pixr* out);
/* Free through the context's record set when both the context and the
   object are there; clear the pointer in every case; always PXM_OK. */
PxmError pxmFreeGreyReduceFilter(PxmContext* ctx, PxmGreyReduceFilter** filter);
PxmError pxmFreeGreyReducePlan(PxmContext* ctx, PxmGreyReducePlan** plan);

/* Filter cores: the window extent ceil(1 / scale) * support (truncated);
   the filter block's size for the window; building the block (PXM_ERR_BAD_ARG
   for d > s, sizes below 1 or a depth other than 4; PXM_ERR_NO_MEMORY for the
   weights); the equal weights 1 / (T * P) of a T x P box (rows x columns,
   doubles); the tables from per-pixel weights (depth 4: 15 levels). */
int32_t pxmBoxFilterExtent(double scale, double support);
size_t pxmGreyReduceFilterSize(int32_t windowWidth, int32_t windowRows);
PxmError pxmBuildGreyReduceFilter(PxmGreyReduceFilter* filter, int32_t d, int32_t s,
                                  int32_t outDepth, int32_t maxWidth, int32_t maxRows);
void pxmBoxFilterWeights(double* weights, int32_t windowWidth, int32_t windowRows);
void pxmFillGreyReduceTables(PxmGreyReduceFilter* filter, const double* weights);

/* Plan cores. The size of a plan block (never 0); filling one: per output
   column (count rounded up to eight) the record {byte advance from the
   previous column's source word, shift}, shift being the right shift that
   brings a window within one word to the low P bits, or (s2 << 24) | s1
   for a window across two words (left shift s1 of the first, right shift
   s2 of the second); then the row routine chosen for the window shape. */
size_t pxmGreyReducePlanSize(const PxmGreyReduceFilter* filter, int32_t c0, int32_t count,
                             int32_t fullWidth, int32_t srcWidth, int32_t srcStride);
PxmError pxmBuildGreyReducePlan(const PxmGreyReduceFilter* filter, int32_t c0, int32_t count,
                                int32_t fullWidth, int32_t srcWidth, int32_t srcStride,
                                PxmGreyReducePlan* plan);
/* The column records of a plan (two 32-bit words per column) and their
   count. */
const int32_t* pxmGreyReducePlanRecords(const PxmGreyReducePlan* plan, int32_t* columns);
/* One output row of outWidth pixels (at most the plan's columns) from the
   window rows starting at srcRow, srcStrideWords apart; the pixels after
   the width in the last word are cleared. No checks: the rows must hold
   what the plan reads (each window word and the word after it). */
void pxmGreyReduceRow(uint32_t* outRow, const uint32_t* srcRow, int32_t srcStrideWords,
                      int32_t windowWidth, int32_t windowRows, int32_t outWidth,
                      const PxmGreyReducePlan* plan, const uint32_t* tables);
/* The row loop on bordered buffers: every output row (outHeight rows of
   outWidth pixels from outOrigin) from its window rows. No checks. */
void pxmReduceToGreyRows(const uint32_t* srcData, int32_t srcStride, uint32_t* outOrigin,
                         int32_t outStride, int32_t outWidth, int32_t outHeight, int32_t r0,
                         const PxmGreyReduceFilter* filter, const PxmGreyReducePlan* plan);


/* ---- Image entries of rank and grey reduction ----
   Outputs follow the output protocol (props.h) with a 32-pixel border.
   Failures are reported. */

/* Rank reduction of a bilevel one-plane image by 2^n (n = 1-4 stages): size
   floor(w / 2^n) x floor(h / 2^n), resolutions / 2^n. The first level 1-4,
   the others 0-4 (PXM_ERR_BAD_ARG otherwise); a 0 that reaches a stage of
   pxmReduceRank2-4 acts as 4. The cascade takes as many stages as levels
   before the first 0. */
PxmError pxmReduceRank1(PxmContext* ctx, pixr* source, int32_t level, pixr** out);
PxmError pxmReduceRank2(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2,
                        pixr** out);
PxmError pxmReduceRank3(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2,
                        int32_t level3, pixr** out);
PxmError pxmReduceRank4(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2,
                        int32_t level3, int32_t level4, pixr** out);
PxmError pxmReduceRankCascade(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2,
                              int32_t level3, int32_t level4, pixr** out);

/* Modes of pxmReduceGrey: the darkest or the lightest pixel of the block. */
enum { PXM_GREY_MIN = 0, PXM_GREY_MAX = 1 };
/* 4- or 8-bit, one or three planes: every 2 x 2 block to its minimum or
   maximum, floor(w/2) x floor(h/2), resolutions / 2. PXM_ERR_BAD_ARG
   another mode or a given output of another plane count;
   PXM_ERR_SIZE_DIFFERS a given output of another depth. */
PxmError pxmReduceGrey(PxmContext* ctx, pixr* source, int32_t mode, pixr** out);
/* stages (1-4) halvings, stage k with mode k; intermediates destroyed as
   they are used. */
PxmError pxmReduceGreyCascade(PxmContext* ctx, pixr* source, int32_t stages, int32_t mode1,
                              int32_t mode2, int32_t mode3, int32_t mode4, pixr** out);

#ifdef __cplusplus
}
#endif

#endif
