/* Image records, pixel buffers, accessors and the image validator. */
#ifndef PIXMILL_PIXR_H
#define PIXMILL_PIXR_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { PXM_MAX_PLANES = 15, PXM_BUILD_MAX_PLANES = 4 };

/* Colour models. */
enum { PXM_MODEL_RGB = 1, PXM_MODEL_PLAIN = 5 };

/* An image record. A single-plane record describes its pixel buffer; a
   multi-plane record (planeCount > 1) owns one single-plane record per plane
   in planes[] and leaves the geometry fields unused. Records sharing one
   buffer form a ring through next/prev; a lone record points to itself.
   Pixel rows are 32-bit words, leftmost pixel in the most significant bits,
   stored little-endian; the border and row padding are 0 between operations. */
typedef struct pixr pixr;
struct pixr {
    uint16_t planeCount;
    int32_t width;         /* pixels per row, border excluded */
    int32_t height;        /* rows, border excluded */
    int32_t depth;         /* bits per pixel */
    uint32_t bytesPerLine; /* stride, border included */
    uint32_t border;       /* pixels on every side: 0 or 32 */
    uint32_t layoutFlag;   /* 0 in every record the library makes */
    uint32_t xRes;         /* 16.16 dots per inch */
    uint32_t yRes;
    uint32_t colorModel; /* 1-6; 5 for a plain single plane */
    uint32_t attribute;  /* caller's attribute word, 0 by default */
    uint32_t* data;      /* buffer start: top-left corner of the border */
    pixr* next;          /* ring of records sharing the buffer */
    pixr* prev;
    pixr* planes[PXM_MAX_PLANES];
};

/* Validator masks: a set bit admits a value. */
enum {
    PXM_ACCEPT_DEPTH_1 = 0x01,
    PXM_ACCEPT_DEPTH_2 = 0x02,
    PXM_ACCEPT_DEPTH_4 = 0x04,
    PXM_ACCEPT_DEPTH_8 = 0x08,
    PXM_ACCEPT_DEPTH_10 = 0x10,
    PXM_ACCEPT_DEPTH_12 = 0x20,
    PXM_ACCEPT_DEPTH_16 = 0x40,
    PXM_ACCEPT_ONE_PLANE = 0x80,
    PXM_ACCEPT_THREE_PLANES = 0x100,
    PXM_ACCEPT_FLAG_0 = 0x200,
    PXM_ACCEPT_FLAG_1 = 0x400,
    PXM_ACCEPT_NO_BORDER = 0x800,
    PXM_ACCEPT_BORDER_32 = 0x1000,

    PXM_ACCEPT_ANY_FLAG = 0x600,
    PXM_ACCEPT_ANY_DEPTH = 0x7F,
    PXM_ACCEPT_DEPTHS_1248 = 0x0F,
    PXM_ACCEPT_ANY_PLANES = 0x180,
    PXM_ACCEPT_ANY_BORDER = 0x1800
};

/* Constructors. Each writes *out only on success; on failure nothing the
   call allocated remains. Codes: 118 null output; 2 for border x depth not a
   multiple of 32, a depth that cannot be built, a colour model outside 1-6
   or a bad count; 1001/1004 for depth 32 or a border other than 0/32;
   1 when memory runs out or the buffer size overflows. */
PxmError pxmCreateImage(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                        uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out);
/* Pixels uninitialised except the border and the row padding, which are 0. */
PxmError pxmCreateImageNoClear(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                               uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out);
PxmError pxmCreateImageEx(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                          uint32_t colorModel, uint32_t attribute, pixr** out);
/* Takes ownership of the given single-plane records. 120 when *out is set. */
PxmError pxmCreatePlaneSet(PxmContext* ctx, pixr** planes, int32_t count, uint32_t colorModel,
                           pixr** out);
/* Same attributes as the source, zero pixels. 120 when *out is set. */
PxmError pxmCreateImageLike(PxmContext* ctx, const pixr* source, pixr** out);
/* A new record (set of plane records) using the source's buffers. A record
   already in *out is reused in place after leaving its own ring. */
PxmError pxmCreateSharedImage(PxmContext* ctx, pixr* source, pixr** out);
/* Destroys the record, its planes and its buffer unless shared; clears *image.
   118 for a null pointer; an empty pointer gives 0. */
PxmError pxmDestroyImage(PxmContext* ctx, pixr** image);
/* After width, height, depth or border changed in place: reallocates every
   plane's buffer for the new geometry and updates every sharer. */
PxmError pxmReallocImageData(PxmContext* ctx, pixr* image);
/* Clears the 32-pixel border of a raw buffer; full sizes include the border. */
PxmError pxmClearBorder(uint32_t* data, int32_t fullWidth, int32_t fullHeight, int32_t stride,
                        int32_t depth);

/* Accessors: multi-plane records answer from their primary plane, setters
   write every plane. All validate with the accept-all masks; 118 for a null
   output. */
PxmError pxmGetWidth(PxmContext* ctx, const pixr* image, int32_t* width);
PxmError pxmSetWidth(PxmContext* ctx, pixr* image, int32_t width);
PxmError pxmGetHeight(PxmContext* ctx, const pixr* image, int32_t* height);
PxmError pxmSetHeight(PxmContext* ctx, pixr* image, int32_t height);
PxmError pxmGetDepth(PxmContext* ctx, const pixr* image, int32_t* depth);
PxmError pxmSetDepth(PxmContext* ctx, pixr* image, int32_t depth);
PxmError pxmGetBorder(PxmContext* ctx, const pixr* image, uint32_t* border);
PxmError pxmGetBytesPerLine(PxmContext* ctx, const pixr* image, uint32_t* bytesPerLine);
PxmError pxmSetBytesPerLine(PxmContext* ctx, pixr* image, uint32_t bytesPerLine);
PxmError pxmGetResolution(PxmContext* ctx, const pixr* image, uint32_t* xRes, uint32_t* yRes);
PxmError pxmSetResolution(PxmContext* ctx, pixr* image, uint32_t xRes, uint32_t yRes);
PxmError pxmGetColorModel(PxmContext* ctx, const pixr* image, uint32_t* model);
PxmError pxmGetAttribute(PxmContext* ctx, const pixr* image, uint32_t* attribute);
PxmError pxmGetData(PxmContext* ctx, const pixr* image, uint32_t** data);
PxmError pxmSetData(PxmContext* ctx, pixr* image, uint32_t* data);
/* Address of pixel (0, 0). */
PxmError pxmGetOrigin(PxmContext* ctx, const pixr* image, uint32_t** origin);
/* Smallest stride for the width, depth and border. */
PxmError pxmCalcBytesPerLine(PxmContext* ctx, const pixr* image, uint32_t* bytesPerLine);
PxmError pxmGetFullWidth(PxmContext* ctx, const pixr* image, int32_t* fullWidth);
PxmError pxmGetFullHeight(PxmContext* ctx, const pixr* image, int32_t* fullHeight);
/* Smallest stride times the full height. */
PxmError pxmCalcImageBytes(PxmContext* ctx, const pixr* image, size_t* bytes);
PxmError pxmGetPlaneCount(PxmContext* ctx, const pixr* image, int32_t* count);
PxmError pxmGetPlane(PxmContext* ctx, pixr* image, int32_t index, pixr** plane);
PxmError pxmSetPlane(PxmContext* ctx, pixr* image, int32_t index, pixr* plane);
PxmError pxmGetPrimaryPlane(PxmContext* ctx, pixr* image, pixr** plane);

/* 0 when the image passes the four masks, else 1000-1004 (12 for a missing
   primary plane). Reports nothing. */
PxmError pxmValidateImage(PxmContext* ctx, const pixr* image, uint32_t flagMask, uint32_t depthMask,
                          uint32_t planeMask, uint32_t borderMask);

#ifdef __cplusplus
}
#endif

#endif
