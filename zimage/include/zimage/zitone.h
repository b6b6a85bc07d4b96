/* Tone, filter and mask operations: pixel values change, the geometry
   stays. */
#ifndef ZIMAGE_ZITONE_H
#define ZIMAGE_ZITONE_H

#include <zimage/ziimage.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Complements every pixel (a palette image: every palette entry, the
   indices staying); with a mask only the area inside it, the rest becoming
   white. Results: 0; -998; -997; -1000; -992. */
ZI_Result ZI_Invert(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage);

/* Maps every pixel through the map (16 entries for 4-bit, 256 for 8- and
   24-bit images; bilevel images read entry 0 as the new black and entry 1
   as the new white, 0 meaning black). Results: 0; -998; -997; -999 null
   map; -1000; -992; -991. */
ZI_Result ZI_AdjustBrightnessContrast(ZI_Handle instance, ZI_Handle image,
                                      ZI_BrightnessContrastMap map, ZI_Handle* newImage);

/* 3 x 3 sharpening and blurring of grey (4- and 8-bit) and colour images;
   reserved must be 0. Results: 0; -998; -997; -996 other types; -999;
   -1000; -992; -991. */
ZI_Result ZI_Sharpen(ZI_Handle instance, ZI_Handle image, uint32_t reserved, ZI_Handle* newImage);
ZI_Result ZI_Blur(ZI_Handle instance, ZI_Handle image, uint32_t reserved, ZI_Handle* newImage);

/* Softens halftone patterns of grey and colour images (a blur). Results
   as ZI_Blur. */
ZI_Result ZI_MoireCorrect(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage);

/* Whitens everything outside the image's mask (the lightest entry of a
   stored palette); nothing without a mask. Results: 0; -998; -997; -992
   for a mask of another resolution. */
ZI_Result ZI_ApplyMask(ZI_Handle instance, ZI_Handle image);

#ifdef __cplusplus
}
#endif

#endif
