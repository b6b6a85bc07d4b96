/* Page analysis and clean-up: colour detection, crop, orientation and
   skew, line, shading and pepper removal, automatic enhancement. What an
   analysis finds (text, skew, crop rectangle) is kept in the image and
   reused until the image changes. The detecting exports answer 1
   (ZI_BLANK_PAGE) when they find nothing and write their out values only
   when they answer 0. */
#ifndef ZIMAGE_ZIANALYSIS_H
#define ZIMAGE_ZIANALYSIS_H

#include <zimage/ziimage.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Colour images only (-996); flag must not be null (-999). */
ZI_Result ZI_HasColorDetect(ZI_Handle instance, ZI_Handle image, uint32_t* hasColor);

/* Bilevel images only (-996); the middle word is not read. */
ZI_Result ZI_RemoveLines(ZI_Handle instance, ZI_Handle image, uint32_t ignored,
                         ZI_Handle* newImage);
ZI_Result ZI_RemoveShading(ZI_Handle instance, ZI_Handle image, uint32_t ignored,
                           ZI_Handle* newImage);
ZI_Result ZI_RemovePepper(ZI_Handle instance, ZI_Handle image, uint32_t ignored,
                          ZI_Handle* newImage);

/* Grey and colour images only (-996). */
ZI_Result ZI_AutoImageEnhance(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage);

/* Not for palette images (-996); out pointers must not be null (-999).
   Skew and orientation are the tenths of a degree that ZI_Rotate
   straightens the page with (orientation: 0, 900, 1800 or 2700; option 0
   tells only landscape, 2700, from upright, 0). ZI_AutoDeskew turns when
   the skew is at least the minimum. */
ZI_Result ZI_AutoCropDetect(ZI_Handle instance, ZI_Handle image, ZI_Rect* rect);
ZI_Result ZI_AutoCrop(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage);
ZI_Result ZI_AutoOrientDetect(ZI_Handle instance, ZI_Handle image, uint32_t option,
                              int32_t* rotation);
ZI_Result ZI_AutoOrient(ZI_Handle instance, ZI_Handle image, uint32_t option,
                        ZI_Handle* newImage);
ZI_Result ZI_AutoSkewDetect(ZI_Handle instance, ZI_Handle image, int32_t* angle);
ZI_Result ZI_AutoDeskew(ZI_Handle instance, ZI_Handle image, int32_t minimumAngle,
                        ZI_Handle* newImage);

#ifdef __cplusplus
}
#endif

#endif
