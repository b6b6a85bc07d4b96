/* Clean-up of bilevel pages: pepper (small scattered specks), shading
   (screened or dotted background areas, whose fine dots go while thicker
   strokes in them stay) and horizontal and vertical lines (strokes that
   cross a line keep their pixels). Masks are found at a half or a quarter
   of the resolution.

   image: bilevel, one plane, border 32, attribute 0. *out: null = a new
   image the caller owns; the image itself = in place; another image (of
   the image's kind, within the output protocol) is reused. Failures are
   reported (source file "clean"): validator codes, the output protocol's,
   the element manager's, the morphology's, the reductions', the run
   filters', the component scan's and the enlargement's. On a failure of
   pepper or shading removal an output they created is destroyed and *out
   cleared; line removal leaves an output it created in *out. */
#ifndef PIXMILL_CLEAN_H
#define PIXMILL_CLEAN_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* unused is not read. */
PxmError pxmRemovePepper(PxmContext* ctx, pixr* image, uint32_t unused, pixr** out);
/* mode 1, 2 or 4: the working reduction (the image module takes 1 below
   200 dpi, 2 below 300, else 4); PXM_ERR_SHADING_MODE otherwise. */
PxmError pxmRemoveShading(PxmContext* ctx, pixr* image, int32_t mode, pixr** out);
/* Lines minLength..maxLength long and minThickness..maxThickness thick (in
   pixels). PXM_ERR_BAD_ARG for an existing output of another size. */
PxmError pxmRemoveLines(PxmContext* ctx, pixr* image, int32_t minLength, int32_t maxLength,
                        int32_t minThickness, int32_t maxThickness, pixr** out);

#ifdef __cplusplus
}
#endif

#endif
