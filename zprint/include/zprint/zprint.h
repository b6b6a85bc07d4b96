/* The print engine's exports: ZPR_Print prints one page made of several
   images onto a printer device context, cutting every image into bands that
   the caller produces on demand as packed DIBs; ZPR_PrintInfo tells how much
   of an image fits on one sheet.

   The strategy follows the print profile (an INI file whose path the caller
   passes) for the printer driver in use: whether colour, binary and pattern
   output is opaque, whether bands run top to bottom, whether grey and colour
   images are error-diffused for a two-colour printer, and how tall a band may
   be. Nothing is kept between calls; every callback runs inside the call on
   the caller's thread. */
#ifndef ZPRINT_ZPRINT_H
#define ZPRINT_ZPRINT_H

#include <stdint.h>
#include <win/types.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert */
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One image of a page, 36 bytes. */
typedef struct ZPR_IMAGEDESC_S {
    int32_t width; /* pixels */
    int32_t height;
    int32_t x;           /* left edge on the page, in pixels of the image's own resolution */
    int32_t y;           /* top edge */
    int32_t xResolution; /* dpi */
    int32_t yResolution;
    int32_t bitsPerPixel; /* 1, 4, 8 or 24 */
    uint8_t primary;      /* 1: the image whose resolution and position rule the page */
    uint8_t unused[3];
    int32_t imageIndex; /* the caller's number, passed back in every callback */
} ZPR_IMAGEDESC_S;

/* A list of images: count, record size (36), then count records. Valid with
   count at least 1, every width, height and resolution above 0, x and y not
   negative, bits 1, 4, 8 or 24, and one record marked primary (a single
   record may be unmarked: ZPR_Print then marks it). */
typedef struct ZPR_IMAGELIST_S {
    int32_t count;
    int32_t recordSize;
    ZPR_IMAGEDESC_S images[1];
} ZPR_IMAGELIST_S;

/* Flags of the image callback. */
enum {
    ZPR_CB_PROBE = 1,       /* may a band of that size be made? no image */
    ZPR_CB_END = 2,         /* the image's bands are done; no image */
    ZPR_CB_ATPRIMARY = 4,   /* make the band at the primary's resolution */
    ZPR_CB_WITHPRIMARY = 8, /* compose the image with the primary first */
    ZPR_CB_COMPOSED = 16    /* composition mode */
};

/* Result codes. A callback's own non-zero answer is passed on as well. */
enum {
    ZPR_OK = 0,
    ZPR_ERR_NOMEMORY = 1, /* also: a band that cannot be produced */
    ZPR_ERR_ABORTED = 2,
    ZPR_ERR_BADARG = 3,  /* also: a printer without a profile */
    ZPR_ERR_CALLBACK = 4 /* a needed callback missing, or it gave up */
};

/* Callbacks; a non-zero answer is an error code unless said otherwise.
   Image: the band (in the image's pixels) as a packed DIB in a movable
   global memory block, which the engine frees. With ZPR_CB_PROBE answer 0
   when a band of that size can be made, 4 to give up, anything else to ask
   for smaller bands. */
typedef int32_t (*ZPR_IMAGEFUNC)(int32_t imageIndex, const WIN_TYPE(RECT) * band, uint32_t flags,
                                 WIN_TYPE(HGLOBAL) * dib);
/* Compose: describe a new image that shows the listed images (2 to 5 of
   them, by imageIndex) composed over the area (in primary pixels). */
typedef int32_t (*ZPR_COMPOSEFUNC)(const WIN_TYPE(RECT) * area, int32_t count,
                                   const int32_t* indexes, ZPR_IMAGEDESC_S* composed);
/* Page: called with the scale (device pixels per primary pixel), the
   printed region in primary pixels and the stage (1 at the end, 2 before
   the composition). */
typedef int32_t (*ZPR_NULLFUNC)(WIN_TYPE(HDC) dc, double scale, int32_t left, int32_t top,
                                int32_t right, int32_t bottom, int32_t stage);
/* Overlay: a list of overlay images, or null for none; the list stays the
   caller's. */
typedef int32_t (*ZPR_OVERLAYFUNC)(ZPR_IMAGELIST_S** overlays);
/* Abort: non-zero to stop printing. */
typedef int32_t (*ZPR_ABORTFUNC)(void);

/* Prints the images of list onto dc (infoDc: the printer's information
   context) at scale percent (0: fit to the printable area), within the
   region left, top, right, bottom of the primary image (all 0: all of it).
   device names the printer (its driver picks the profile section of
   profilePath). flag must be non-zero. Answers 0, 1 (no memory, or a band
   that cannot be made even 5 rows tall), 2 (aborted), 3 (bad arguments, an
   invalid list or region, a printer without a profile), 4 (a needed
   callback missing, or the image callback gave up), or a callback's error.
   Images printed before an error stay printed. The compose, page, overlay
   and abort callbacks may be null where the profile does not need them. */
int32_t ZPR_Print(int32_t flag, WIN_TYPE(HDC) dc, WIN_TYPE(HDC) infoDc, ZPR_IMAGELIST_S* list,
                  int32_t left, int32_t top, int32_t right, int32_t bottom, const char* device,
                  int32_t scale, ZPR_IMAGEFUNC image, ZPR_COMPOSEFUNC compose, ZPR_NULLFUNC page,
                  ZPR_OVERLAYFUNC overlay, ZPR_ABORTFUNC abort, const char* profilePath);

/* The part of the image that fits on one sheet of infoDc's device at scale
   percent, in image pixels, into size (width, height); *fits is set to 1.
   Scale 0: the image's own size, and *fits is left alone. Answers 0, or 3
   for a zero flag, a missing context, description or size, or a device
   without a resolution. */
int32_t ZPR_PrintInfo(int32_t flag, WIN_TYPE(HDC) infoDc, const ZPR_IMAGEDESC_S* image,
                      int32_t scale, int32_t* size, uint8_t* fits);

#ifdef __cplusplus
} /* extern "C" */
#endif

static_assert(sizeof(ZPR_IMAGEDESC_S) == 36, "the image record has 36 bytes");

#endif
