/* Rectangles and rectangle chains. */
#ifndef PIXMILL_RECT_H
#define PIXMILL_RECT_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A rectangle in image coordinates (border excluded), from allocator set 0;
   the caller owns what the constructors and the list builders hand out and
   frees it with pxmDestroyRect / pxmDestroyRectList through the context
   that made it. Chains are walked through next; the user words belong to
   the maker. */
typedef struct PxmRect {
    struct PxmRect* next;
    struct PxmRect* prev;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t user[4];
} PxmRect;

/* PXM_ERR_NULL_POINTER null output, PXM_ERR_OUTPUT_SET output already set,
   PXM_ERR_BAD_ARG negative size, PXM_ERR_NO_MEMORY. */
PxmError pxmCreateRect(PxmContext* ctx, int32_t x, int32_t y, int32_t width, int32_t height,
                       PxmRect** out);
/* Frees and clears *rect; an empty pointer or no context gives PXM_OK
   (nothing freed without a context). PXM_ERR_NULL_POINTER null pointer. */
PxmError pxmDestroyRect(PxmContext* ctx, PxmRect** rect);
/* Frees the chain along next and clears *head. PXM_ERR_NULL_POINTER null
   pointer; PXM_ERR_NO_CONTEXT (nothing freed). */
PxmError pxmDestroyRectList(PxmContext* ctx, PxmRect** head);
/* New rectangle with the position and size of rect. */
PxmError pxmCopyRect(PxmContext* ctx, const PxmRect* rect, PxmRect** out);
/* Moves by (dx, dy), then scales in single precision, rounding half away
   from zero; sizes stay at least 1. PXM_ERR_BAD_ARG (the rectangle
   unchanged) for a negative scale (-0.0 is accepted), one that is not a
   finite number, or a result beyond 32 bits; PXM_ERR_NULL_POINTER. The
   list form stops at the first rectangle it refuses. */
PxmError pxmTransformRect(PxmContext* ctx, int32_t dx, int32_t dy, float xScale, float yScale,
                          PxmRect* rect);
PxmError pxmTransformRectList(PxmContext* ctx, int32_t dx, int32_t dy, float xScale, float yScale,
                              PxmRect* head);
/* New rectangle: rect clipped to width x height (empty at the clamped
   position when nothing is left). PXM_ERR_BAD_ARG when width or height < 1;
   PXM_ERR_NULL_POINTER; PXM_ERR_OUTPUT_SET. */
PxmError pxmClipRect(PxmContext* ctx, const PxmRect* rect, int32_t width, int32_t height,
                     PxmRect** out);
PxmError pxmClipRectToImage(PxmContext* ctx, const pixr* image, const PxmRect* rect, PxmRect** out);
/* *inside = 1 when the rectangle lies wholly inside the image area.
   PXM_ERR_NULL_POINTER; validator codes. */
PxmError pxmIsRectInImage(PxmContext* ctx, const pixr* image, const PxmRect* rect, uint8_t* inside);

#ifdef __cplusplus
}
#endif

#endif
