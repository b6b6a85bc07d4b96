/* Thresholding of grey images into bilevel images: against a band of levels,
   or pixel by pixel against an image of thresholds. A set output pixel is
   foreground (black); grey level 0 is black. */
#ifndef PIXMILL_THRSHOLD_H
#define PIXMILL_THRSHOLD_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of pxmThresholdImage: set the pixels whose level lies inside /
   outside the band. */
enum { PXM_THRESH_INSIDE = 1000, PXM_THRESH_OUTSIDE = 1001 };
/* The same numbers as the modes of pxmThresholdByImage: set the pixels whose
   level is at most / above their threshold. */
enum { PXM_THRESH_AT_MOST = PXM_THRESH_INSIDE, PXM_THRESH_ABOVE = PXM_THRESH_OUTSIDE };

/* Compares every pixel of a 2-, 4- or 8-bit grey image (one plane, border
   32) with the band [low, high] of levels of its own depth (lo..hi
   inclusive, exactly at every depth) and sets the output pixel when the
   level lies inside (PXM_THRESH_INSIDE) or outside (PXM_THRESH_OUTSIDE) the
   band. *out empty: a
   new bilevel image is stored there (the caller destroys it); *out ==
   source: the source becomes the bilevel result (depth 1, smallest stride,
   same size and resolutions; records sharing its pixels follow it); else
   *out must be a compatible bilevel image, which receives the result.
   At depth 2 only the half splits ([2, 3] or [0, 1]) are accepted. A band
   with low > high is empty. Codes: PXM_ERR_NULL_POINTER null source or out;
   validator codes; PXM_ERR_BAD_ARG level outside 0 .. 2^d - 1, bad mode or
   another band at depth 2; PXM_ERR_OUTPUT_MISMATCH unfit output;
   PXM_ERR_NO_MEMORY. After a failure the source and *out are as they were
   (a created output is destroyed again). */
PxmError pxmThresholdImage(PxmContext* ctx, pixr* source, int32_t low, int32_t high, int32_t mode,
                           pixr** out);

/* Compares an 8-bit grey image pixel by pixel with an 8-bit image of
   thresholds (both one plane, border 32). PXM_THRESH_AT_MOST sets a pixel
   whose level v is at most its threshold t, PXM_THRESH_ABOVE one with
   v > t. A threshold
   image at most 31 pixels narrower and shorter (or up to 32 larger) is read
   at the same coordinates (beyond its edges its border, level 0); a smaller
   one is scaled to the source through nearest-neighbour maps. *out as in
   pxmThresholdImage, but never in place. Codes: PXM_ERR_NULL_POINTER;
   validator codes of either image; PXM_ERR_BAD_ARG bad mode;
   PXM_ERR_SIZE_DIFFERS threshold image more than 32 pixels wider or taller;
   PXM_ERR_OUTPUT_MISMATCH unfit output; PXM_ERR_NO_MEMORY. */
PxmError pxmThresholdByImage(PxmContext* ctx, pixr* source, pixr* thresholds, int32_t mode,
                             pixr** out);

/* Row cores. They read the image area of a bordered grey buffer (fullWidth
   and fullHeight include the 32-pixel border on both sides; the area starts
   32 rows and 32 pixels in) and write packed 1-bit rows at the same place
   of a bordered bilevel buffer, clearing the bits after each row's last
   pixel. The four tables are the pack tables of the source depth (plain or
   complemented as the core needs); when any is null the core builds its own
   from the C heap for the call. The 8-bit cores compare 16 pixels at a time
   where the processor allows and then need no tables. Result PXM_OK;
   PXM_ERR_BAD_ARG for a null buffer; PXM_ERR_NO_MEMORY when the tables
   cannot be built (nothing is written then). An area narrower than 1 pixel
   gives PXM_OK.
   Sets the pixel when: */
/* ... the level is in the upper half (v >= 128, 8, 2). */
PxmError pxmThresholdUpperHalf8(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                                int32_t srcStride, uint32_t* dstData, int32_t dstStride,
                                const uint32_t* table1, const uint32_t* table2,
                                const uint32_t* table3, const uint32_t* table4);
PxmError pxmThresholdUpperHalf4(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                                int32_t srcStride, uint32_t* dstData, int32_t dstStride,
                                const uint32_t* table1, const uint32_t* table2,
                                const uint32_t* table3, const uint32_t* table4);
PxmError pxmThresholdUpperHalf2(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                                int32_t srcStride, uint32_t* dstData, int32_t dstStride,
                                const uint32_t* table1, const uint32_t* table2,
                                const uint32_t* table3, const uint32_t* table4);
/* ... the level is in the lower half (v < 128, 8, 2). */
PxmError pxmThresholdLowerHalf8(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                                int32_t srcStride, uint32_t* dstData, int32_t dstStride,
                                const uint32_t* table1, const uint32_t* table2,
                                const uint32_t* table3, const uint32_t* table4);
PxmError pxmThresholdLowerHalf4(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                                int32_t srcStride, uint32_t* dstData, int32_t dstStride,
                                const uint32_t* table1, const uint32_t* table2,
                                const uint32_t* table3, const uint32_t* table4);
PxmError pxmThresholdLowerHalf2(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                                int32_t srcStride, uint32_t* dstData, int32_t dstStride,
                                const uint32_t* table1, const uint32_t* table2,
                                const uint32_t* table3, const uint32_t* table4);
/* ... v >= level (every pixel for level <= 0, none above the largest level). */
PxmError pxmThresholdAbove8(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                            int32_t srcStride, int32_t level, uint32_t* dstData, int32_t dstStride,
                            const uint32_t* table1, const uint32_t* table2, const uint32_t* table3,
                            const uint32_t* table4);
PxmError pxmThresholdAbove4(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                            int32_t srcStride, int32_t level, uint32_t* dstData, int32_t dstStride,
                            const uint32_t* table1, const uint32_t* table2, const uint32_t* table3,
                            const uint32_t* table4);
/* ... v < level. */
PxmError pxmThresholdBelow8(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                            int32_t srcStride, int32_t level, uint32_t* dstData, int32_t dstStride,
                            const uint32_t* table1, const uint32_t* table2, const uint32_t* table3,
                            const uint32_t* table4);
PxmError pxmThresholdBelow4(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                            int32_t srcStride, int32_t level, uint32_t* dstData, int32_t dstStride,
                            const uint32_t* table1, const uint32_t* table2, const uint32_t* table3,
                            const uint32_t* table4);
/* ... low <= v <= high (none when low > high). */
PxmError pxmThresholdInside8(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                             int32_t srcStride, int32_t low, int32_t high, uint32_t* dstData,
                             int32_t dstStride, const uint32_t* table1, const uint32_t* table2,
                             const uint32_t* table3, const uint32_t* table4);
PxmError pxmThresholdInside4(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                             int32_t srcStride, int32_t low, int32_t high, uint32_t* dstData,
                             int32_t dstStride, const uint32_t* table1, const uint32_t* table2,
                             const uint32_t* table3, const uint32_t* table4);
/* ... v < low or v > high (every pixel when low > high). */
PxmError pxmThresholdOutside8(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                              int32_t srcStride, int32_t low, int32_t high, uint32_t* dstData,
                              int32_t dstStride, const uint32_t* table1, const uint32_t* table2,
                              const uint32_t* table3, const uint32_t* table4);
PxmError pxmThresholdOutside4(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                              int32_t srcStride, int32_t low, int32_t high, uint32_t* dstData,
                              int32_t dstStride, const uint32_t* table1, const uint32_t* table2,
                              const uint32_t* table3, const uint32_t* table4);

/* Row kernels: one packed output row from one grey row (both pointers at
   pixel 0). lastOut is the byte offset of the last output word, lastGroup
   that of the first source word of the last output word's group, lastSrc
   that of the last source word. The tables are the pack tables of the
   source depth; the result bits of a pixel stand at its top bit position
   in the source word. Bits after the row's last pixel are not cleared. The
   hot kernels check nothing: rows and tables must be there. */
/* Result bit: the pixel's top bit. */
void pxmThresholdKernelHalf8(const uint32_t* src, uint32_t* dst, int32_t lastOut, int32_t lastGroup,
                             int32_t lastSrc, const uint32_t* table1, const uint32_t* table2,
                             const uint32_t* table3, const uint32_t* table4);
void pxmThresholdKernelHalf4(const uint32_t* src, uint32_t* dst, int32_t lastOut, int32_t lastGroup,
                             int32_t lastSrc, const uint32_t* table1, const uint32_t* table2,
                             const uint32_t* table3, const uint32_t* table4);
void pxmThresholdKernelHalf2(const uint32_t* src, uint32_t* dst, int32_t lastOut, int32_t lastGroup,
                             int32_t lastSrc, const uint32_t* table1, const uint32_t* table2,
                             const uint32_t* table3, const uint32_t* table4);
/* v >= t, for level t in 0 .. 255 repeated in every byte of levelWord. */
void pxmThresholdKernelLevel8(const uint32_t* src, uint32_t* dst, int32_t lastOut,
                              int32_t lastGroup, int32_t lastSrc, const uint32_t* table1,
                              const uint32_t* table2, const uint32_t* table3,
                              const uint32_t* table4, uint32_t levelWord);
/* v >= t, for t in 0 .. 15: halfWord holds t / 2 and lowWord t & 1 in every
   4-bit field. */
void pxmThresholdKernelLevel4(const uint32_t* src, uint32_t* dst, int32_t lastOut,
                              int32_t lastGroup, int32_t lastSrc, const uint32_t* table1,
                              const uint32_t* table2, const uint32_t* table3,
                              const uint32_t* table4, uint32_t halfWord, uint32_t lowWord);
/* lo <= v <= hi, for 0 <= lo <= hi <= 255: lowWord holds lo and spanWord
   hi - lo in every byte. */
void pxmThresholdKernelBand8(const uint32_t* src, uint32_t* dst, int32_t lastOut, int32_t lastGroup,
                             int32_t lastSrc, const uint32_t* table1, const uint32_t* table2,
                             const uint32_t* table3, const uint32_t* table4, uint32_t lowWord,
                             uint32_t spanWord);
/* lo <= v <= hi, for 0 <= lo <= hi <= 15: spanWord holds 8 + (hi - lo) / 2
   and lowWord lo / 2 in every 4-bit field; variant = 2 * ((hi - lo) & 1) +
   (lo & 1). */
void pxmThresholdKernelBand4(const uint32_t* src, uint32_t* dst, int32_t lastOut, int32_t lastGroup,
                             int32_t lastSrc, const uint32_t* table1, const uint32_t* table2,
                             const uint32_t* table3, const uint32_t* table4, uint32_t spanWord,
                             uint32_t lowWord, int32_t variant);

#ifdef __cplusplus
}
#endif

#endif
