/* Page analysis and clean-up: colour detection, crop, orientation and
   skew, line, shading and pepper removal, automatic enhancement. The
   arguments are checked; the operations themselves are not offered yet
   and answer -993 (ZI_ERR_NOT_SUPPORTED). */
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

/* Not for palette images (-996); out pointers must not be null (-999). */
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
