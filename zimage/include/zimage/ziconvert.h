/* Scaling and type conversion. */
#ifndef ZIMAGE_ZICONVERT_H
#define ZIMAGE_ZICONVERT_H

#include <zimage/ziimage.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Option bits of ZI_ScaleAndDepthConv (and of a converting get stream). */
typedef uint32_t ZI_ConvertOptions;

enum {
    ZI_CONV_FAST = 0,            /* grey to bilevel by threshold, colour to palette by ordered dither */
    ZI_CONV_SMOOTH = 1,          /* smooth scaling; thresholds and ordered dither as fast */
    ZI_CONV_BEST = 3,            /* smooth scaling; error diffusion to bilevel and to palettes */
    ZI_CONV_QUALITY_MASK = 3,    /* the low two bits */
    ZI_CONV_BIN_ADAPTIVE = 4,    /* with ZI_CONV_BEST: grey to bilevel by adaptive binarization */
    ZI_CONV_BIN_DIFFUSE = 8,     /* band rendering: diffusion carried from band to band */
    ZI_CONV_BIN_TABLE = 12,      /* with ZI_CONV_BEST: binarization through a grey table */
    ZI_CONV_BIN_MASK = 12,       /* bits 2-3 */
    ZI_CONV_DEFAULT_PALETTE = 16 /* 8-bit grey to 8-bit palette through the default palette's greys */
};

/* Makes the image width x height pixels of the type. At the image's own
   size this is a type conversion (every pair of distinct types; the same
   type gives a copy). Other sizes are resampled: fast (options 0, and
   palette images) by replication or subsampling for equal power-of-two
   factors, else by plain rescaling; smooth through the library's scaling
   driver. A bilevel image reduced to grey goes through the scale-to-grey
   reduction, colour to a palette without ZI_CONV_BEST through one ordered
   dither, grey to bilevel with ZI_CONV_BEST and a binarization mode at
   3/2 or twice the size through the binarizer; other pairs are resampled
   and converted. The image keeps its resolution when scaled in place; a
   new image takes the source's. Grey to
   bilevel thresholds at the middle, diffuses with ZI_CONV_BEST, or
   binarizes with ZI_CONV_BEST and a binarization mode; colour to palette
   dithers (ZI_CONV_BEST: diffuses) into the default palette; palettes to
   grey take the nearest grey. A conversion to bilevel in place drops the
   mask. Results: 0; -998; -997; -999 for a width or height of 0 or an
   unknown type; -1000; -992; -991. */
ZI_Result ZI_ScaleAndDepthConv(ZI_Handle instance, ZI_Handle image, uint32_t width, uint32_t height,
                               ZI_ImageType type, ZI_ConvertOptions options, ZI_Handle* newImage);

#ifdef __cplusplus
}
#endif

#endif
