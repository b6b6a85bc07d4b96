/* Images: creation, destruction, their type, size and resolution,
   palettes, bilevel masks and brightness/contrast maps. */
#ifndef ZIMAGE_ZIIMAGE_H
#define ZIMAGE_ZIIMAGE_H

#include <zimage/zibase.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ZI_ImageType;

enum {
    ZI_TYPE_BILEVEL = 0,  /* 1 bit */
    ZI_TYPE_GREY4 = 1,    /* 4-bit grey */
    ZI_TYPE_GREY8 = 2,    /* 8-bit grey */
    ZI_TYPE_PALETTE4 = 3, /* 4-bit indices into 16 palette entries */
    ZI_TYPE_PALETTE8 = 4, /* 8-bit indices into 256 palette entries */
    ZI_TYPE_RGB24 = 5     /* three 8-bit planes: red, green, blue */
};

/* A rectangle in pixels of an image. */
typedef struct ZI_Rect {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} ZI_Rect;

/* A palette is an array of RGB triples (red, green, blue; one byte each):
   16 entries (48 bytes) for 4-bit and 256 entries (768 bytes) for 8-bit
   images. */

/* Makes a white image (pixels 0) of the type and writes its handle.
   Results: 0; -998; -999 for a width or height of 0 or above 2^31 - 1, an
   unknown type or a null out pointer (checked in that order); -1000;
   -992. */
ZI_Result ZI_CreateImage(ZI_Handle instance, uint32_t width, uint32_t height, uint32_t xDpi,
                         uint32_t yDpi, ZI_ImageType type, ZI_Handle* image);

/* Destroys the image with its palette and its mask. Results: 0; -998;
   -997 for an image of another instance or a mask that an image holds. */
ZI_Result ZI_DestroyImage(ZI_Handle instance, ZI_Handle image);

/* Getters over every image of the process (the instance is not read):
   the type or -1, and the size or resolution or 0, when the handle names
   no image. */
ZI_ImageType ZI_GetImageType(ZI_Handle instance, ZI_Handle image);
uint32_t ZI_GetWidth(ZI_Handle instance, ZI_Handle image);
uint32_t ZI_GetHeight(ZI_Handle instance, ZI_Handle image);
uint32_t ZI_GetXResolution(ZI_Handle instance, ZI_Handle image);
uint32_t ZI_GetYResolution(ZI_Handle instance, ZI_Handle image);

/* Copies the image's palette, or the default palette when none was set,
   into a buffer of 48 or 768 bytes. Results: 0; -998; -997; -999 null
   buffer; -996 for an image without palette. */
ZI_Result ZI_GetPalette(ZI_Handle instance, ZI_Handle image, uint8_t* buffer);
/* The default palette of 4- or 8-bit images. Results: 0; -998; -999 for
   other bits or a null buffer. */
ZI_Result ZI_GetDefaultPalette(ZI_Handle instance, uint32_t bits, uint8_t* buffer);
/* Stores a copy of the palette (48 or 768 bytes read) in a palette image;
   accepted and ignored for other types. Results: 0; -998; -997; -999 null
   palette; -1000. */
ZI_Result ZI_SetPalette(ZI_Handle instance, ZI_Handle image, const uint8_t* palette);

/* Sets the resolution of the image and of its masks. Results: 0; -998;
   -997; -992. */
ZI_Result ZI_SetResolution(ZI_Handle instance, ZI_Handle image, uint32_t xDpi, uint32_t yDpi);

/* A tone map: a block whose first 16 or 256 bytes give the output level
   of each input level; freed with ZI_MemFree. */
typedef uint8_t* ZI_BrightnessContrastMap;

/* Makes the tone map of ZI_AdjustBrightnessContrast for the image's depth:
   16 entries for 4-bit, 256 for 8- and 24-bit images. contrast below 0 darkens, above 0 brightens
   (-100 to 100); brightness bends the tone curve (positive: more contrast). Results: 0; -998; -997
   (also without pixels); -999 for a bilevel image or a null map pointer; -1000; -992. */
ZI_Result ZI_MakeBrightnessContrastMap(ZI_Handle instance, ZI_Handle image, int32_t contrast,
                                       int32_t brightness, ZI_BrightnessContrastMap* map);

/* Gives the bilevel mask (same size; 0 removes the mask) to the image,
   which owns it from then on and destroys the mask it held before. A mask
   belongs to one image: an image cannot hold a mask another image holds,
   itself, or an image whose masks lead back to it. Results: 0; -998; -997
   (images of another instance or without pixels, a mask held elsewhere, a
   loop of masks); -996 mask not bilevel; -999 mask of another size. */
ZI_Result ZI_AssignMask(ZI_Handle instance, ZI_Handle image, ZI_Handle mask);
/* Writes the handle of the image's mask, or 0. Results: 0; -998; -997;
   -999 null pointer. */
ZI_Result ZI_GetMask(ZI_Handle instance, ZI_Handle image, ZI_Handle* mask);

#ifdef __cplusplus
}
#endif

#endif
