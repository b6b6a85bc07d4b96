/* Colour conversion and colour detection: three-plane colour images (plane
   0 red, 1 green, 2 blue, 8 bits each) to grey, palette images to colour,
   and the colour-classification table that marks the pixels of a colour
   image which carry colour.

   Entry functions take the context first, report every failure they detect
   or pass on (source file "color") and return 0 or an error number:
   PXM_ERR_NULL_POINTER (118) for a null image, table, palette or out
   pointer; PXM_ERR_OUTPUT_SET (120) when a table out pointer already holds
   a table; PXM_ERR_NO_MEMORY (1); PXM_ERR_DEPTH (8) and PXM_ERR_BAD_ARG (2)
   for an in-place conversion of an image that is not three 8-bit planes;
   PXM_ERR_BAD_ARG and PXM_ERR_RECT_OUTSIDE (100) for a palette rectangle
   (see pxmPaletteToColor); validator codes 1000-1004 and the output
   protocol's codes. An output argument is the address of an image pointer:
   empty, the output is created (and destroyed again when the call fails
   later); holding an image, that image is checked and reused (props.h). */
#ifndef PIXMILL_COLOR_H
#define PIXMILL_COLOR_H

#include <pixmill/floyd.h>
#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Colour-classification table: bit I (bit I mod 32 from the least
   significant bit of word I / 32) is 1 when the colours whose high nibbles
   are r, g, b with I = r * 256 + g * 16 + b carry colour. */
typedef struct PxmColorTable {
    uint32_t bits[128];
} PxmColorTable;

/* The thresholds the image module's colour detection uses. */
#define PXM_COLOR_CHROMA_LIMIT 150.0
#define PXM_COLOR_LIGHTNESS_SHARE 0.10000000149011612

/* Grey of a colour image (three 8-bit planes, border 32, attribute 0):
   min(255, T0[r] + T1[g] + T2[b]) with T_k[i] = floor(i * w_k + 0.5),
   w = 0.252939, 0.684458, 0.062603. The output is an 8-bit image of the
   same size and resolutions. */
PxmError pxmColorToGrey(PxmContext* ctx, pixr* image, pixr** out);
/* The same in place: the grey values are written over plane 1, and the
   record becomes a single-plane 8-bit grey image over plane 1's buffer
   (the buffers of planes 0 and 2 are freed); the caller's pointer stays
   valid. PXM_ERR_DEPTH for a depth other than 8, PXM_ERR_BAD_ARG without
   exactly three planes. */
PxmError pxmColorToGreyInPlace(PxmContext* ctx, pixr* image);

/* Builds the table of the 4096 cells (colour = the low corner of the
   cell): a cell is coloured when (u'^2 + v'^2) (t2 (L / 100)^2 + 1 - t2)
   > t1, with L, u', v' the CIE 1976 L u v coordinates (lightness and the
   two chroma axes) against the white point (0.964, 1.0, 0.8246). The
   table comes from allocator set 0 and the caller frees it with
   pxmFreeColorTable; *table must be empty. */
PxmError pxmCreateColorTable(PxmContext* ctx, double t1, double t2, PxmColorTable** table);
/* A bilevel image of the colour image's size and resolutions whose set
   pixels are those whose cell the table marks. */
PxmError pxmMarkColorPixels(PxmContext* ctx, const PxmColorTable* table, pixr* image, pixr** out);
/* Frees a table and clears *table; an empty *table gives PXM_OK. */
PxmError pxmFreeColorTable(PxmContext* ctx, PxmColorTable** table);

/* A palette image (4 or 8 bits, border 32, attribute 0; of a three-plane
   image the primary plane supplies the indices) to a three-plane 8-bit
   image (colour model 1, attribute 0, border 32) of the rectangle (null:
   the whole image) with the source's resolutions: each pixel takes bytes
   0, 1, 2 of its palette entry. A pixel value at or above the palette's
   count takes the last entry (black for an empty palette). The rectangle:
   PXM_ERR_RECT_OUTSIDE for a negative position, a size below 1 or an end
   past the image; PXM_ERR_BAD_ARG for a start outside the image. */
PxmError pxmPaletteToColor(PxmContext* ctx, pixr* image, const PxmRect* rect,
                           const PxmPalette* palette, pixr** out);

/* Row kernel (no checks): n bytes of grey from n bytes of each plane, byte
   by byte in memory order (the same rows may not be given as output). */
void pxmColorToGreyBytes(const uint8_t* r, const uint8_t* g, const uint8_t* b, uint8_t* out,
                         size_t n);

#ifdef __cplusplus
}
#endif

#endif
