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
   = 0). *out holding an image: it must have the wanted plane count, colour
   model, attribute, depth and border, resolutions within 0x10000, and a size
   within its border of the wanted one (else 112); dx, dy receive how much
   narrower and shorter it is (the operation writes the wanted size and then
   clears the overhang). created may be null. 118 null out, 2 null dx/dy. */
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
   every plane. 0 at once when both are < 1; 2 when one exceeds 32. */
PxmError pxmClearOverhang(PxmContext* ctx, pixr* image, int32_t dx, int32_t dy);

/* Rasterop between images, plane by plane; positions relative to the image
   origins. 111 plane counts differ, 8 depths differ, 2 negative size. */
PxmError pxmImageRasterop(PxmContext* ctx, int32_t srcX, int32_t srcY, const pixr* source,
                          int32_t op, int32_t dstX, int32_t dstY, int32_t width, int32_t height,
                          pixr* dest);
/* Copies every plane into a new image or a compatible one (output
   protocol); pixels of a larger output outside the copy are cleared. */
PxmError pxmDuplicateImage(PxmContext* ctx, const pixr* source, pixr** out);
/* Complements every pixel; *out may be the source (in place). */
PxmError pxmInvertImage(PxmContext* ctx, pixr* source, pixr** out);

/* Bordered-buffer cores (no context, no reports; 0 or 2 for a bad depth).
   Full sizes include the 32-pixel border on both sides; data is the buffer
   start, origin the address of pixel (0, 0). */
PxmError pxmCopyBordered(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                         int32_t depth, int32_t srcStride, uint32_t* dstData, int32_t dstStride);
PxmError pxmClearRowPadding(uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                            int32_t depth);
PxmError pxmClearOverhangBuffer(uint32_t* data, int32_t fullWidth, int32_t fullHeight,
                                int32_t stride, int32_t depth, int32_t dx, int32_t dy);
/* The buffer holds height packed rows of packedRowBytes bytes (library word
   layout) at its start; widens them in place into bordered rows of stride
   8 * depth + 4 * ceil(packedRowBytes / 4), borders and padding cleared. */
PxmError pxmExpandToBorderedInPlace(uint32_t* buffer, int32_t width, int32_t height,
                                    int32_t depth, int32_t packedRowBytes);
/* Fills the border, the row padding and the bytes up to the next word of
   an 8-bit buffer with value. 118 for a null buffer. */
PxmError pxmFillBorder8(PxmContext* ctx, uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                        int32_t stride, int32_t border, uint8_t value);

/* Sets (flag != 0) or clears every border pixel of every plane. */
PxmError pxmFillBorder(PxmContext* ctx, pixr* image, int32_t flag);
/* New image holding the rectangle (clipped to the image; null: all of it).
   A stop asked by the progress poll ends the crop with 14. */
PxmError pxmCropImage(PxmContext* ctx, pixr* image, const PxmRect* rect, pixr** out);
/* Plane i of the rectangle (null: the whole image) takes values[i]. The
   rectangle is clipped to the image; 2 for a value wider than the depth. */
PxmError pxmFillRect(PxmContext* ctx, pixr* image, const PxmRect* rect, const uint8_t* values);
/* 100 for a position outside the image. */
PxmError pxmGetPixel(PxmContext* ctx, const pixr* image, int32_t x, int32_t y, uint32_t* value);
/* Depth 1 or 8, every plane. */
PxmError pxmSetPixel(PxmContext* ctx, pixr* image, int32_t x, int32_t y, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
