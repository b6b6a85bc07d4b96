/* Orientation of the text of a bilevel page (one or three planes, border
   32, attribute 0), from how fast closings by growing horizontal and
   vertical lines add ink, and which ends of the strokes hold more ink. The
   page is not changed. Both poll the progress routine: a non-zero answer
   ends the call with that answer (reported). Failures are reported (source
   file "imginfo"); the output is written only on success. */
#ifndef PIXMILL_IMGINFO_H
#define PIXMILL_IMGINFO_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* *angle = 0 for text lines that run horizontally, 90 for vertical ones. */
PxmError pxmDetectLandscape(PxmContext* ctx, const pixr* page, uint32_t* angle);
/* *angle = 0, 90, 180 or 270: the clockwise turn of the content from
   upright (undone by pxmRotate270, pxmRotate180 or pxmRotate90). */
PxmError pxmDetectTextOrientation(PxmContext* ctx, const pixr* page, uint32_t* angle);

#ifdef __cplusplus
}
#endif

#endif
