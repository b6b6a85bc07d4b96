/* Image records, pixel buffers, accessors and the image validator.

   Ownership of pixels. A pixel buffer belongs to the ring of records over
   it (pxmCreateSharedImage adds records to a ring) and is freed through the
   pixel set of the context given to the pxmDestroyImage that removes the
   ring's last record: destroy an image through the context that made it
   (or one with the same pixel allocators). A multi-plane record owns its
   plane records. A buffer handed to pxmSetData must come from that pixel
   set too, since the record frees it like its own. */
#ifndef PIXMILL_PIXR_H
#define PIXMILL_PIXR_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PXM_MAX_PLANES = 15,           /* plane pointers a record has room for */
    PXM_BUILD_MAX_PLANES = 4,      /* planes a record built by the library may hold */
    PXM_COLOUR_PLANES = 3,         /* the only multi-plane count the operations take */
    PXM_MAX_DIMENSION = 0x7FFFFFBF /* widest and tallest image: full sizes stay below 2^31 */
};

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
    size_t bufferBytes; /* bytes of the buffer at data (kept by the library) */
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

/* Constructors. Each writes *out only on success, and the caller destroys
   the image with pxmDestroyImage; on failure nothing the call allocated
   remains. Codes: PXM_ERR_NULL_POINTER null output; PXM_ERR_BAD_ARG for a
   negative size, border x depth not a multiple of 32, depth 10 or 12 (known, not buildable), a
   colour model outside 1-6 or a plane count other than 1 or 3; PXM_ERR_DEPTH_NOT_ALLOWED for a
   depth the validator does not know (0, 3, 24, 32, ...); PXM_ERR_BORDER_NOT_ALLOWED for a border
   other than 0 or 32; PXM_ERR_NO_MEMORY when memory runs out, for a size above PXM_MAX_DIMENSION or
   when the buffer size overflows. */
PxmError pxmCreateImage(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                        uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out);
/* Pixels uninitialised except the border and the row padding, which are 0. */
PxmError pxmCreateImageNoClear(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                               uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out);
/* planeCount 1 or 3 (PXM_COLOUR_PLANES). */
PxmError pxmCreateImageEx(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                          uint32_t colorModel, uint32_t attribute, pixr** out);
/* A three-plane record that takes ownership of the given single-plane
   records (count must be 3). PXM_ERR_OUTPUT_SET when *out is set;
   PXM_ERR_NULL_POINTER for a null plane; PXM_ERR_BAD_ARG for another count,
   a plane given twice or a colour model outside 1-6;
   PXM_ERR_SIZE_DIFFERS when the planes differ in width, height, depth or
   border; validator codes of a plane. */
PxmError pxmCreatePlaneSet(PxmContext* ctx, pixr** planes, int32_t count, uint32_t colorModel,
                           pixr** out);
/* Same attributes as the source, zero pixels. PXM_ERR_OUTPUT_SET when *out
   is set. */
PxmError pxmCreateImageLike(PxmContext* ctx, const pixr* source, pixr** out);
/* A new record (set of plane records) over the source's buffers. A record
   already in *out is reused in place: it first leaves its ring (freeing a
   buffer it was the last holder of), and a multi-plane record destroys its
   old planes. PXM_ERR_BAD_ARG when *out is a plane of the source. */
PxmError pxmCreateSharedImage(PxmContext* ctx, pixr* source, pixr** out);
/* Destroys the record, its planes and its buffer unless shared; clears
   *image. PXM_ERR_NULL_POINTER for a null pointer; an empty pointer gives
   PXM_OK; PXM_ERR_NO_CONTEXT without a context (nothing is freed). */
PxmError pxmDestroyImage(PxmContext* ctx, pixr** image);
/* After width, height, depth or border changed in place: reallocates every
   plane's buffer for the new geometry and updates every sharer. */
PxmError pxmReallocImageData(PxmContext* ctx, pixr* image);
/* Clears the 32-pixel border of a raw buffer; full sizes include the
   border. PXM_ERR_BAD_ARG for a null buffer; the rasterop's codes. */
PxmError pxmClearBorder(uint32_t* data, int32_t fullWidth, int32_t fullHeight, int32_t stride,
                        int32_t depth);

/* Accessors: multi-plane records answer from their primary plane, setters
   write every plane. They check the record's shape only (the masks, not
   the stride or buffer), so that a record can be edited step by step;
   PXM_ERR_NULL_POINTER for a null output. Setters: PXM_ERR_BAD_ARG for a
   negative value or a size above PXM_MAX_DIMENSION. */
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
/* Single-plane records only. The record takes the buffer, which must come
   from the context's pixel set and hold the record's current geometry
   (pxmCalcBytesPerLine x the rows the constructors allocate); the old
   buffer stays the caller's. PXM_ERR_NULL_POINTER for a null buffer. */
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
/* Multi-plane records only; the record owns the new plane and the old one
   goes back to the caller. PXM_ERR_NULL_POINTER for a null plane;
   PXM_ERR_BAD_ARG for an index outside the record or a plane it already
   holds; PXM_ERR_SIZE_DIFFERS when the plane's width, height, depth or
   border differ from the other planes'; validator codes of the plane. */
PxmError pxmSetPlane(PxmContext* ctx, pixr* image, int32_t index, pixr* plane);
PxmError pxmGetPrimaryPlane(PxmContext* ctx, pixr* image, pixr** plane);

/* Whether an operation can take the image. In order: PXM_ERR_NULL_IMAGE
   for a null image; PXM_ERR_PLANES_NOT_ALLOWED for a plane count the mask
   refuses (every count but 1 and 3); for three planes PXM_ERR_NOT_PRESENT
   without a primary plane, PXM_ERR_NULL_IMAGE for a missing plane,
   PXM_ERR_PLANES_NOT_ALLOWED for a plane that is not a single-plane record
   and PXM_ERR_SIZE_DIFFERS when the planes differ in width, height, depth
   or border; then the primary plane's PXM_ERR_DEPTH_NOT_ALLOWED,
   PXM_ERR_BORDER_NOT_ALLOWED and PXM_ERR_ATTRIBUTE (layout flag); last,
   every plane's layout: PXM_ERR_NULL_IMAGE without pixels, PXM_ERR_ATTRIBUTE
   for a size outside 0 .. PXM_MAX_DIMENSION, a stride shorter than its rows
   or a buffer smaller than stride x full height. Reports nothing. */
PxmError pxmValidateImage(PxmContext* ctx, const pixr* image, uint32_t flagMask, uint32_t depthMask,
                          uint32_t planeMask, uint32_t borderMask);

#ifdef __cplusplus
}
#endif

#endif
