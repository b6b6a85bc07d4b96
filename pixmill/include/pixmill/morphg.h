/* Grey dilation of 8-bit images by flat structuring elements, with running
   histograms, and the grey elements that carry an element's members and
   edges. Pixels outside the image area count as the plane's smallest value;
   elements of any reach are handled. */
#ifndef PIXMILL_MORPHG_H
#define PIXMILL_MORPHG_H

#include <pixmill/pixr.h>
#include <pixmill/strel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A flat element as member offsets and, for each of the eight neighbour
   directions (east, north-east, north, north-west, west, south-west, south,
   south-east), the members whose neighbour that way is not a member. */
typedef struct PxmGreyEdge {
    uint32_t count;
    int16_t* offsets; /* pairs (dx, dy) */
} PxmGreyEdge;

typedef struct PxmGreyStrel {
    uint32_t memberCount;
    int16_t* members;   /* pairs (dx, dy), raster order of the cells */
    PxmGreyEdge* edges; /* eight entries sharing one block of offsets */
} PxmGreyStrel;

enum { PXM_DIR_EAST = 0, PXM_DIR_NORTH = 2, PXM_DIR_WEST = 4, PXM_DIR_SOUTH = 6 };

/* out(p) = max of S(p + m) over the element's members m (its non-zero
   cells, at offsets (i - centreX, j - centreY), centre anywhere), plane by
   plane. *out empty: a new image like the source (caller owns it); a
   compatible image; or the source itself (in place); another record over
   the source's pixels is refused. The source is 8-bit, one or three planes,
   border 32. Working memory comes from the context's record set and is in
   proportion to the image and the element. Results: PXM_ERR_NULL_POINTER;
   PXM_ERR_BAD_ARG an output over the source's pixels; validator codes;
   PXM_ERR_OUTPUT_MISMATCH; PXM_ERR_NO_MEMORY. */
PxmError pxmGreyDilate(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr** out);

/* Per plane, over the part that source and destination have in common (a
   wider destination keeps its pixels beyond it); the destination may be
   the source plane, but no other record over its pixels (PXM_ERR_BAD_ARG).
   Line and rectangle forms: PXM_ERR_BAD_ARG for an element of another
   kind. */
PxmError pxmGreyDilateLine(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest);
PxmError pxmGreyDilateRect(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest);
PxmError pxmGreyDilateByStrel(PxmContext* ctx, pixr* source, const PxmStrel* strel, pixr* dest);
PxmError pxmGreyDilateByGreyStrel(PxmContext* ctx, pixr* source, const PxmGreyStrel* grey,
                                  pixr* dest);

/* Filters on bordered 8-bit buffers of one size (buffer starts; image
   areas border rows and border bytes in), pixels outside counting as the
   source's smallest value; scratch from the C heap. The rows filter takes
   the window of columns x - centre ... x - centre + length - 1, the
   columns filter the same along rows. PXM_ERR_BAD_ARG for a null buffer, a
   negative size or a length below 1; PXM_ERR_NO_MEMORY. */
PxmError pxmMaxFilterRows(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                          const uint32_t* src, int32_t srcStride, int32_t srcBorder, int32_t length,
                          int32_t centre, uint32_t* dst);
PxmError pxmMaxFilterColumns(int32_t width, int32_t height, int32_t dstStride, int32_t dstBorder,
                             const uint32_t* src, int32_t srcStride, int32_t srcBorder,
                             int32_t length, int32_t centre, uint32_t* dst);
/* Serpentine shape filter over a grey element; origins point at pixel
   (0, 0); dst must not be src. PXM_ERR_BAD_ARG for a null pointer or a
   negative size; PXM_ERR_NO_MEMORY. */
PxmError pxmMaxFilterShape(int32_t width, int32_t height, int32_t dstStride,
                           const uint32_t* srcOrigin, int32_t srcStride, const PxmGreyStrel* grey,
                           uint32_t* dstOrigin);

/* An 8-bit image (border 32) of the element's width and height whose pixel
   (x, y) is the value of cell (x, y); the caller owns it. PXM_ERR_BAD_ARG
   for a null element or a filled *out. */
PxmError pxmStrelToImage(PxmContext* ctx, const PxmStrel* strel, pixr** out);

/* Grey elements, from allocator set 0; the caller destroys them with
   pxmDestroyGreyStrel through the same context. *out must be empty (else
   PXM_ERR_BAD_ARG); PXM_ERR_NO_MEMORY. */
PxmError pxmCreateGreyStrel(PxmContext* ctx, uint32_t memberCount, const uint32_t edgeCounts[8],
                            PxmGreyStrel** out);
/* PXM_ERR_BAD_ARG for an empty pointer. */
PxmError pxmDestroyGreyStrel(PxmContext* ctx, PxmGreyStrel** grey);
/* Members are the non-zero pixels of a single-plane image of 1 or 8 bits with
   border 32, offsets relative to (centreX, centreY); PXM_ERR_BAD_ARG for
   offsets beyond 16 bits; validator codes. */
PxmError pxmGreyStrelFromImage(PxmContext* ctx, const pixr* cells, int32_t centreX, int32_t centreY,
                               PxmGreyStrel** out);
PxmError pxmGreyStrelFromStrel(PxmContext* ctx, const PxmStrel* strel, PxmGreyStrel** out);

#ifdef __cplusplus
}
#endif

#endif
