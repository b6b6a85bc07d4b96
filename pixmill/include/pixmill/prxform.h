/* Point operations on grey images: mapping through look-up tables, the
   depth conversions 8 -> 4, 4 -> 8 and 1 -> 8 bits, histograms of a
   rectangle, of samples and of the pixels under a mask, and the row kernels
   beneath them.

   Entry functions take the context first, report every failure they detect
   or pass on (source file "prxform1") and return 0 or an error number:
   PXM_ERR_NULL_POINTER (118) for a null image, table, mask or out pointer;
   PXM_ERR_OUTPUT_SET (120) when a histogram out pointer of the sampled or
   masked histogram already holds one; PXM_ERR_RECT_OUTSIDE (100) for a
   rectangle not wholly inside the image; PXM_ERR_BAD_ARG (2) for a mask
   whose size differs from the image's by more than 32; PXM_ERR_NO_MEMORY
   (1); PXM_ERR_CANCELLED (14) when the progress poll stops an 8-bit mapping;
   validator codes 1000-1004 and the output protocol's codes. Images are
   bordered (32 pixels) with layout flag 0. An output argument is the
   address of an image pointer: empty, the output is created (and destroyed
   again when the call fails later); holding an image, that image is checked
   and reused (the output protocol of props.h); for the mapping it
   may be the source itself. */
#ifndef PIXMILL_PRXFORM_H
#define PIXMILL_PRXFORM_H

#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Values of the flag of pxmConvertBilevelTo8. */
enum {
    PXM_BILEVEL_SET_WHITE = 0, /* set pixels 255, clear pixels 0 (any flag but 1) */
    PXM_BILEVEL_SET_BLACK = 1  /* set pixels 0, clear pixels 255 */
};

/* Every pixel of every plane (4 or 8 bits, one or three planes) through the
   table: 256 bytes for 8-bit images; the first 16 bytes, each taken as a
   4-bit value, for 4-bit images. The output is like the source; the bits
   after each row's last pixel are clear. */
PxmError pxmMapThroughTable(PxmContext* ctx, pixr* image, const uint8_t* table, pixr** out);
/* 8 -> 4 bits (one or three planes): every pixel keeps its high nibble. */
PxmError pxmConvertGrey8To4(PxmContext* ctx, pixr* image, pixr** out);
/* 4 -> 8 bits (one plane): a value v becomes 17 v. */
PxmError pxmConvertGrey4To8(PxmContext* ctx, pixr* image, pixr** out);
/* 1 -> 8 bits (one plane); flag PXM_BILEVEL_SET_BLACK: set pixels 0, clear
   ones 255; any other flag: set pixels 255, clear ones 0. The bits after
   each row's last pixel are clear. */
PxmError pxmConvertBilevelTo8(PxmContext* ctx, pixr* image, int32_t flag, pixr** out);

/* Histograms of a one-plane 4- or 8-bit image: 2^depth unsigned counts,
   entry v the number of pixels of value v, a new zero-filled array from
   allocator set 0 which the caller destroys with pxmFreeHistogram. */
/* The rectangle (null: the whole image). *hist is set to null first. */
PxmError pxmHistogram(PxmContext* ctx, pixr* image, const PxmRect* rect, uint32_t** hist);
/* Samples of the rectangle (null: the whole image): the steps are
   min(size / 16, step) in each direction (1 below 2), the sampled columns
   moving by one from band of rows to band of rows; a tall narrow area is
   walked diagonally. For 4-bit images the steps are measured in bytes and
   each sample counts the second pixel of its byte. *hist must be empty. */
PxmError pxmHistogramSampled(PxmContext* ctx, pixr* image, const PxmRect* rect, int32_t step,
                             uint32_t** hist);
/* The pixels under set bits of a bilevel mask (one plane, border 32) whose
   width and height each differ from the image's by at most 32; mask pixels
   beyond the mask's size count as clear. *hist must be empty. */
PxmError pxmHistogramMasked(PxmContext* ctx, pixr* image, pixr* mask, uint32_t** hist);
/* Destroys a histogram of the above and clears *hist; an empty *hist gives
   PXM_OK, a null hist PXM_ERR_NULL_POINTER, no context PXM_ERR_NO_CONTEXT. */
PxmError pxmFreeHistogram(PxmContext* ctx, uint32_t** hist);

/* Raw cores: buffers are bordered, full sizes include the border, strides
   are bytes per row; PXM_ERR_BAD_ARG for a null buffer or a full size below
   64.
   pxmHistogramBuffer8 adds every pixel of the 8-bit image area to the 256
   counts (not cleared first). pxmMapArea8 maps the 8-bit image area through
   the 256-byte table into the output (the same buffer is allowed), whole
   words, then clears the bits after each output row's last pixel; it polls
   the progress routine after each row whose count of rows still to do,
   counted before it, is a multiple of 1024 and returns PXM_ERR_CANCELLED on
   a stop. */
PxmError pxmHistogramBuffer8(const uint32_t* data, int32_t fullWidth, int32_t fullHeight,
                             int32_t stride, uint32_t* counts);
PxmError pxmMapArea8(const uint32_t* src, int32_t fullWidth, int32_t fullHeight, int32_t srcStride,
                     uint32_t* out, int32_t outStride, const uint8_t* table);

/* Row kernels (no checks).
   pxmMapBytes: output byte k = table[source byte k] for k < 4 * groups;
   source and output may be the same row. 8-bit rows take ceil(width / 4)
   groups; 4-bit rows ceil(width / 8) with a table whose entry (h << 4) | l is
   (t[h] << 4) | t[l].
   pxmPackHighNibbles: every 4-bit output pixel is its 8-bit source pixel
   >> 4; the arguments are byte offsets of the output row's last word, of the
   first source word of that output word, and of the source row's last word;
   the output is built from its last word to its first (distinct rows).
   pxmCountBytes: count[v] += 1 for each of the first n 8-bit pixels of the
   row that starts at rowStart (the address of a pixel whose index is a
   multiple of 4). */
void pxmMapBytes(const void* src, void* out, int32_t groups, const uint8_t* table);
void pxmPackHighNibbles(const uint32_t* src, uint32_t* out, int32_t lastOut, int32_t lastOutSrc,
                        int32_t lastSrc);
void pxmCountBytes(const uint32_t* rowStart, int32_t n, uint32_t* counts);

#ifdef __cplusplus
}
#endif

#endif
