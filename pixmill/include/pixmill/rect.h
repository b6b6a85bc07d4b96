/* Rectangles and rectangle chains. */
#ifndef PIXMILL_RECT_H
#define PIXMILL_RECT_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A rectangle in image coordinates (border excluded), from allocator set 0.
   Chains are walked through next; the user words belong to the maker. */
typedef struct PxmRect {
    struct PxmRect* next;
    struct PxmRect* prev;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t user[4];
} PxmRect;

/* 118 null output, 120 output already set, 2 negative size, 1 no memory. */
PxmError pxmCreateRect(PxmContext* ctx, int32_t x, int32_t y, int32_t width, int32_t height,
                       PxmRect** out);
/* Frees and clears *rect; an empty pointer or no context gives 0. */
PxmError pxmDestroyRect(PxmContext* ctx, PxmRect** rect);
/* Frees the chain along next and clears *head. */
PxmError pxmDestroyRectList(PxmContext* ctx, PxmRect** head);
/* New rectangle with the position and size of rect. */
PxmError pxmCopyRect(PxmContext* ctx, const PxmRect* rect, PxmRect** out);
/* Moves by (dx, dy), then scales, rounding half away from zero; sizes stay
   at least 1. 2 for a negative scale (-0.0 is accepted). */
PxmError pxmTransformRect(PxmContext* ctx, int32_t dx, int32_t dy, float xScale, float yScale,
                          PxmRect* rect);
PxmError pxmTransformRectList(PxmContext* ctx, int32_t dx, int32_t dy, float xScale, float yScale,
                              PxmRect* head);
/* New rectangle: rect clipped to width x height (empty at the clamped
   position when nothing is left). 2 when width or height < 1. */
PxmError pxmClipRect(PxmContext* ctx, const PxmRect* rect, int32_t width, int32_t height,
                     PxmRect** out);
PxmError pxmClipRectToImage(PxmContext* ctx, const pixr* image, const PxmRect* rect,
                            PxmRect** out);
/* *inside = 1 when the rectangle lies wholly inside the image area. */
PxmError pxmIsRectInImage(PxmContext* ctx, const pixr* image, const PxmRect* rect,
                          uint8_t* inside);

#ifdef __cplusplus
}
#endif

#endif
