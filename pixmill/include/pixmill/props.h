/* Output images, image-level rasterop, duplication, inversion, bordered
   buffer helpers, and small edits: border fill, crop, rectangle fill,
   single pixels. */
#ifndef PIXMILL_PROPS_H
#define PIXMILL_PROPS_H

#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Output protocol. *out empty: the image is created (*created = 1, dx = dy
   = 0); it belongs to the caller, and an operation that fails after making
   it destroys it again. *out holding an image: it must have the wanted
   plane count, colour model, attribute, depth and border, resolutions
   within 0x10000, and a size within its border of the wanted one (else
   PXM_ERR_OUTPUT_MISMATCH); dx, dy receive how much narrower and shorter it
   is (the operation writes the wanted size and then clears the overhang).
   created may be null. PXM_ERR_NULL_POINTER null out, PXM_ERR_BAD_ARG null
   dx or dy; validator codes of a given output. */
PxmError pxmPrepareOutput(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out, int32_t* dx,
                          int32_t* dy, int32_t* created);
PxmError pxmPrepareOutputLike(PxmContext* ctx, const pixr* source, pixr** out, int32_t* dx,
                              int32_t* dy, int32_t* created);
PxmError pxmPrepareOutputEx(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                            uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                            uint32_t colorModel, uint32_t attribute, pixr** out, int32_t* dx,
                            int32_t* dy, int32_t* created);
PxmError pxmCheckOutput(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                        uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                        uint32_t colorModel, uint32_t attribute, const pixr* image, int32_t* dx,
                        int32_t* dy);
/* Clears the dx columns right of and the dy rows below the image area of
   every plane. PXM_OK at once when both are < 1; PXM_ERR_BAD_ARG when one
   exceeds 32. */
PxmError pxmClearOverhang(PxmContext* ctx, pixr* image, int32_t dx, int32_t dy);

/* Rasterop between images (source null: the fill of the code), plane by
   plane; positions relative to the image origins. The rectangle is clipped
   to both image areas, or with PXM_ROP_NOCLIP to both bordered buffers: it
   may reach into the border, never beyond. PXM_ERR_PLANES_DIFFER plane
   counts differ, PXM_ERR_DEPTH depths differ, PXM_ERR_BAD_ARG negative
   size; validator codes. */
PxmError pxmImageRasterop(PxmContext* ctx, int32_t srcX, int32_t srcY, const pixr* source,
                          int32_t op, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                          pixr* dest);
/* Copies every plane into a new image or a compatible one (output
   protocol); pixels of a larger output outside the copy are cleared.
   *out == source does nothing. */
PxmError pxmDuplicateImage(PxmContext* ctx, const pixr* source, pixr** out);
/* Complements every pixel; *out may be the source (in place). */
PxmError pxmInvertImage(PxmContext* ctx, pixr* source, pixr** out);

/* Bordered-buffer cores (no context, no reports; PXM_ERR_BAD_ARG for a
   depth other than 1, 2, 4, 8 or a null buffer). Full sizes include the
   32-pixel border on both sides; data is the buffer start, origin the
   address of pixel (0, 0). */
PxmError pxmCopyBordered(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                         int32_t depth, int32_t srcStride, uint32_t* dstData, int32_t dstStride);
PxmError pxmClearRowPadding(uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                            int32_t depth);
PxmError pxmClearOverhangBuffer(uint32_t* data, int32_t fullWidth, int32_t fullHeight,
                                int32_t stride, int32_t depth, int32_t dx, int32_t dy);
/* The buffer holds height packed rows of packedRowBytes bytes (library word
   layout) at its start; widens them in place into bordered rows of stride
   8 * depth + 4 * ceil(packedRowBytes / 4), borders and padding cleared. */
PxmError pxmExpandToBorderedInPlace(uint32_t* buffer, int32_t width, int32_t height, int32_t depth,
                                    int32_t packedRowBytes);
/* Fills the border, the row padding and the bytes up to the next word of
   an 8-bit buffer with value. PXM_ERR_NULL_POINTER for a null buffer;
   PXM_ERR_BAD_ARG for a negative border, full sizes below twice the border
   or a stride that does not hold the left border and the row's words
   (nothing written). */
PxmError pxmFillBorder8(PxmContext* ctx, uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                        int32_t stride, int32_t border, uint8_t value);

/* Sets (flag != 0) or clears every border pixel of every plane. Validator
   codes. */
PxmError pxmFillBorder(PxmContext* ctx, pixr* image, int32_t flag);
/* New image holding the rectangle (clipped to the image; null: all of it),
   which the caller owns. PXM_ERR_NULL_POINTER null out; PXM_ERR_OUTPUT_SET
   *out already set; PXM_ERR_CANCELLED when the progress poll asks to stop;
   PXM_ERR_NO_MEMORY; validator codes. */
PxmError pxmCropImage(PxmContext* ctx, pixr* image, const PxmRect* rect, pixr** out);
/* Plane i of the rectangle (null: the whole image) takes values[i] (one
   value per plane; bilevel images take values[0] != 0). The rectangle is
   clipped to the image. PXM_ERR_NULL_POINTER null values; PXM_ERR_BAD_ARG
   for a negative size or a value wider than the depth; validator codes. */
PxmError pxmFillRect(PxmContext* ctx, pixr* image, const PxmRect* rect, const uint8_t* values);
/* PXM_ERR_RECT_OUTSIDE for a position outside the image;
   PXM_ERR_NULL_POINTER null value; validator codes (depth 1, 2, 4, 8, one
   plane, border 32). */
PxmError pxmGetPixel(PxmContext* ctx, const pixr* image, int32_t x, int32_t y, uint32_t* value);
/* Depth 1 or 8, every plane. PXM_ERR_RECT_OUTSIDE for a position outside
   the image; validator codes. */
PxmError pxmSetPixel(PxmContext* ctx, pixr* image, int32_t x, int32_t y, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
