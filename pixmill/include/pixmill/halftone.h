/* Halftone and picture regions of scanned pages: areas densely black at a
   coarse scale that are not text or rules, found on bilevel pages and, at
   two darkness limits, on grey pages; line pieces between line crossings. */
#ifndef PIXMILL_HALFTONE_H
#define PIXMILL_HALFTONE_H

#include <pixmill/pixr.h>
#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One picture region: its bounding box's top-left corner in page pixels
   and the region as a bilevel image of the box's size (the grey page's
   resolution, border 32). */
typedef struct PxmPictureComponent {
    int32_t x;
    int32_t y;
    pixr* image;
} PxmPictureComponent;

/* Failures of the entries below are reported (source file "halftone") and
   leave their outputs unwritten, except that pxmFindHalftoneRegions clears
   *rectsOut. Nothing found is success with null outputs. The standard
   elements used stay loaded in the context. A non-zero answer of the
   progress poll ends a call with that answer. */

/* Regions of a bilevel page (one plane, attribute 0, border 32), worked at
   1/reduction (1, 2 or 4, else PXM_ERR_MODE): thin strokes of about
   2 lineSize - 1 pixels removed (lineSize 0: none), rankLevel (1-4) for the
   working reductions, components of at least minWidth x minHeight working
   pixels. *rectsOut: their rectangles in page coordinates (free with
   pxmDestroyRectList); *maskOut: the filled region mask, 4r floor(W / 4r) x
   4r floor(H / 4r) for a W x H page (the caller destroys it). Either holder
   may be null. PXM_ERR_SOURCE_ATTRIBUTE an attribute other than 0;
   PXM_ERR_BAD_ARG a negative lineSize or a bad rankLevel; validator,
   element and image-operation codes; PXM_ERR_NO_MEMORY. */
PxmError pxmFindHalftoneRegions(PxmContext* ctx, pixr* page, int32_t reduction, int32_t lineSize,
                                int32_t rankLevel, int32_t minWidth, int32_t minHeight,
                                PxmRect** rectsOut, pixr** maskOut);

/* Picture mask of a 4- or 8-bit grey page (one plane): the halftone regions
   of the page thresholded at darkLimit1 that grow, within those at
   darkLimit2, without text lines, text frames, large holes and white
   gutters, grown by growLevel (0-4, else PXM_ERR_RECT_OUTSIDE: 0 none, 1-4
   lines of 3, 5, 7, 9). *maskOut: a new mask of the page's size, or null
   when nothing is found. Codes of the operations it uses. */
PxmError pxmBuildPictureMask(PxmContext* ctx, pixr* grey, int32_t darkLimit1, int32_t darkLimit2,
                             int32_t reduction, int32_t lineSize, int32_t rankLevel,
                             int32_t minWidth, int32_t minHeight, int32_t growLevel,
                             pixr** maskOut);

/* The picture mask and the rectangles of its components of at least
   minWidth x minHeight page pixels; a component whose box border is more
   than 85 % covered is filled to its whole box in the mask. Either holder
   may be null (that result is dropped); both null when nothing is found. */
PxmError pxmFindPictureRects(PxmContext* ctx, pixr* grey, int32_t darkLimit1, int32_t darkLimit2,
                             int32_t reduction, int32_t lineSize, int32_t rankLevel,
                             int32_t minWidth, int32_t minHeight, int32_t growLevel,
                             PxmRect** rectsOut, pixr** maskOut);

/* The 8-connected components of at least minWidth x minHeight of the
   picture mask, each as a PxmPictureComponent (solid ones, as above,
   filled whole). *arrayOut: an array of *countOut records from the record
   set (null and 0 when nothing is found); free it with
   pxmFreePictureComponents. */
PxmError pxmFindPictureComponents(PxmContext* ctx, pixr* grey, int32_t darkLimit1,
                                  int32_t darkLimit2, int32_t reduction, int32_t lineSize,
                                  int32_t rankLevel, int32_t minWidth, int32_t minHeight,
                                  int32_t growLevel, PxmPictureComponent** arrayOut,
                                  int32_t* countOut);
/* Destroys every image of the array, frees it and clears *array.
   PXM_ERR_NULL_POINTER null holder; PXM_ERR_NO_CONTEXT. */
PxmError pxmFreePictureComponents(PxmContext* ctx, PxmPictureComponent** array, int32_t count);

/* Pixels of the horizontal lines lying within their row run between two
   crossings with the vertical lines (ends included), and the same for the
   vertical lines' column runs. Both bilevel, one size. *output empty: a
   new image (the caller's); else it is overwritten (it may be the first
   input). PXM_ERR_NULL_POINTER; PXM_ERR_SIZE_DIFFERS; fill codes. */
PxmError pxmFindBoundedSegments(PxmContext* ctx, pixr* horizontalLines, pixr* verticalLines,
                                pixr** output);

#ifdef __cplusplus
}
#endif

#endif
