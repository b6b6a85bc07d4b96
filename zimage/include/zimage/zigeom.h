/* Geometric operations: clearing and cropping a rectangle, rotation and
   the block transfer between two images.

   Operations that end in an optional out image change the image in place
   when it is null; otherwise the image stays as it was and the handle of a
   new image of the same instance, holding the result, is written there.
   An image's mask follows it: rotated, cropped or copied with it. */
#ifndef ZIMAGE_ZIGEOM_H
#define ZIMAGE_ZIGEOM_H

#include <zimage/ziimage.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raster codes of ZI_BitBlt. Codes 1-10 treat white as all bits set and
   black as all bits clear (on bilevel images, which store black as a set
   bit, they act on the complemented bits); 11-13 work on the stored bits;
   13-15 take no source. */
typedef uint32_t ZI_RasterOp;

enum {
    ZI_ROP_AND = 1,             /* S AND D */
    ZI_ROP_NAND = 2,            /* NOT (S AND D) */
    ZI_ROP_OR = 3,              /* S OR D */
    ZI_ROP_NOR = 4,             /* NOT (S OR D) */
    ZI_ROP_XOR = 5,             /* S XOR D */
    ZI_ROP_XNOR = 6,            /* NOT (S XOR D) */
    ZI_ROP_NOT_SRC_AND_DST = 7, /* NOT S AND D */
    ZI_ROP_SRC_OR_NOT_DST = 8,  /* S OR NOT D */
    ZI_ROP_SRC_AND_NOT_DST = 9, /* S AND NOT D */
    ZI_ROP_NOT_SRC_OR_DST = 10, /* NOT S OR D */
    ZI_ROP_COPY = 11,           /* the source bits */
    ZI_ROP_NOT_SRC = 12,        /* the complemented source bits */
    ZI_ROP_NOT_DST = 13,        /* the complemented destination bits */
    ZI_ROP_BLACK = 14,
    ZI_ROP_WHITE = 15 /* index 0 in an 8-bit palette image */
};

/* Makes the rectangle white: clear bits in bilevel images, index 0 in
   8-bit palette images, all bits set otherwise. Results: 0; -998; -997
   (unknown, of another instance or without pixels); -999 null rectangle or
   a rectangle that does not lie inside the image (an empty one may touch
   its right or bottom edge); -1000; -992. */
ZI_Result ZI_Clear(ZI_Handle instance, ZI_Handle image, const ZI_Rect* rect, ZI_Handle* newImage);

/* Keeps only the rectangle, with the same part of the mask. Results as
   ZI_Clear; -992 also for an empty rectangle in place. */
ZI_Result ZI_Crop(ZI_Handle instance, ZI_Handle image, const ZI_Rect* rect, ZI_Handle* newImage);

/* Turns the image counter-clockwise by the angle in tenths of a degree
   (negative: clockwise). Quarter and half turns are exact; other angles
   keep the size, grey and colour images below about 7 degrees turning
   smoothly, the rest by shears whose uncovered corners become white (the
   lightest entry of a stored palette). Results: 0; -998; -997; -999 for an
   angle outside -3599..3599; -1000; -992; -991. On failure the image and
   its mask are as they were. */
ZI_Result ZI_Rotate(ZI_Handle instance, ZI_Handle image, int32_t angle, ZI_Handle* newImage);

/* Combines the whole source into the destination at (x, y) with the
   raster code. Between images of different depths only ZI_ROP_AND (the
   source's black painted) and ZI_ROP_OR (the destination kept where the
   source is black, white elsewhere) are taken, and codes 13-15. Into an
   8-bit image ZI_ROP_AND copies the source, through the source's mask
   when it has one. Results: 0; -998; -997; -992 for another code, or
   mixed depths with a smaller source than the destination; -1000. The
   source does not change. */
ZI_Result ZI_BitBlt(ZI_Handle instance, ZI_Handle destination, ZI_Handle source, uint32_t x,
                    uint32_t y, ZI_RasterOp code);

#ifdef __cplusplus
}
#endif

#endif
