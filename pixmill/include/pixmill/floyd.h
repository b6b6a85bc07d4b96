/* Floyd-Steinberg error diffusion: grey to bilevel and to 2-bit grey (whole
   images or strip by strip), and colour to palette images through an
   inverse colour map. */
#ifndef PIXMILL_FLOYD_H
#define PIXMILL_FLOYD_H

#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* State of a strip-wise diffusion to bilevel, from pxmFloydStripStart to
   pxmFloydStripFinish, which frees it. The record, its pending row and its
   nibble maps come from the context's record set; the tables are the
   library's constants. */
typedef struct PxmFloydStrip {
    int32_t depth;              /* source depth of the run: 8 or 4 */
    uint8_t* pendingBlock;      /* pending row as allocated */
    uint8_t* pending;           /* the same, 4-byte aligned; [0] guard, [i + 1] pixel i */
    uint32_t firstRows;         /* row count of the first strip */
    int32_t width;              /* pixels per row */
    const uint8_t* tone;        /* caller's tone table (16 or 256 entries), not copied */
    uint8_t* nibbleMaps;        /* 4-bit runs: level of a byte's high nibble (256 bytes) */
    uint8_t* lowNibbleMap;      /* ... and of its low nibble (the block's second half) */
    const uint32_t* nextShares; /* 1024 words */
    const uint32_t* decision;   /* 1024 words: right share and decision */
    const uint8_t* clamp;       /* 1024 bytes */
} PxmFloydStrip;

/* Palette record of colour diffusion; belongs to the caller. */
typedef struct PxmPalette {
    uint16_t count;   /* number of entries */
    uint32_t flags;   /* not read by the library */
    uint8_t* entries; /* count entries of 4 bytes: planes 0, 1, 2 and an unused byte */
} PxmPalette;

/* Whole-image grey diffusion. The source is 8-bit (4-bit for Grey4) grey,
   one plane, border 32; rect selects the part to convert (null: all of it);
   tone maps every source value to a level (256 entries, 16 for 4-bit).
   The output (null *out: created; else checked and reused, up to its
   border smaller or larger) is bilevel (set = dark) or 2-bit grey, as
   large as the rectangle, with the source's resolutions; it belongs to the
   caller. Results: PXM_OK; PXM_ERR_NULL_POINTER null source, tone or out;
   validator codes; PXM_ERR_BAD_ARG rectangle not inside the image,
   PXM_ERR_RECT_OUTSIDE rectangle smaller than 1 x 1;
   PXM_ERR_OUTPUT_MISMATCH unfit output; PXM_ERR_NO_MEMORY;
   PXM_ERR_CANCELLED stopped by the progress poll (an output created by the
   call is destroyed, *out keeps its value). */
PxmError pxmFloydGrey8ToBilevel(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                                const uint8_t* tone, pixr** out);
PxmError pxmFloydGrey4ToBilevel(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                                const uint8_t* tone, pixr** out);
PxmError pxmFloydGrey8To2(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                          const uint8_t* tone, pixr** out);

/* Starts a strip run over width pixels from column x: builds the state
   (owned by the caller until Finish) and primes its pending row with row y
   of image (4- or 8-bit grey, one plane, border 32) through tone (16 or
   256 entries, kept by reference). *firstRows is the row count of the
   first strip. Results: PXM_OK; PXM_ERR_NULL_POINTER null image, tone,
   firstRows or state; validator codes; PXM_ERR_RECT_OUTSIDE row or columns
   outside the image; PXM_ERR_NO_MEMORY. On failure *state is null. */
PxmError pxmFloydStripStart(PxmContext* ctx, const pixr* image, int32_t x, int32_t y, int32_t width,
                            const uint8_t* tone, const uint32_t* firstRows, PxmFloydStrip** state);
/* Runs the first-strip row count of row steps: writes the pending row to
   output rows outRow, outRow + 1, ... and takes source rows y, y + 1, ...
   of strip (from column x) as the new pending rows. Polls the progress
   routine after every step. Results: PXM_OK; PXM_ERR_NULL_POINTER null
   strip, state or output; validator codes; PXM_ERR_DEPTH strip depth not
   the run's; PXM_ERR_RECT_OUTSIDE rows or columns outside the strip or the
   output (checked before anything is written); PXM_ERR_CANCELLED stopped
   (the run stays valid). */
PxmError pxmFloydStripFirst(PxmContext* ctx, int32_t outRow, const pixr* strip, int32_t x,
                            int32_t y, PxmFloydStrip* state, pixr* out);
/* One row step: writes output row outRow, takes source row y. Results as
   for pxmFloydStripFirst. */
PxmError pxmFloydStripNext(PxmContext* ctx, int32_t outRow, const pixr* strip, int32_t x, int32_t y,
                           PxmFloydStrip* state, pixr* out);
/* Clears the bits after the first width pixels of the output's first height
   rows, frees the state and clears *state (also when it fails otherwise).
   Results: PXM_OK; PXM_ERR_NULL_POINTER null state pointer, empty state or
   null output; validator codes; PXM_ERR_RECT_OUTSIDE width or height beyond
   the output. */
PxmError pxmFloydStripFinish(PxmContext* ctx, int32_t width, int32_t height, PxmFloydStrip** state,
                             pixr* out);

/* Builds the 4096-byte inverse colour map of a palette of at most 256
   entries: cell i * 256 + j * 16 + k holds the index of the entry nearest
   to (16i, 16j, 16k), ties to the lower index; 0 everywhere for an empty
   palette. The map comes from the record set and belongs to the caller
   (pxmDestroyInverseColorMap). Results: PXM_OK; PXM_ERR_NULL_POINTER null
   palette, entries or map pointer; PXM_ERR_OUTPUT_SET *map set;
   PXM_ERR_BAD_ARG more than 256 entries; PXM_ERR_NO_MEMORY. */
PxmError pxmCreateInverseColorMap(PxmContext* ctx, const PxmPalette* palette, uint8_t** map);
/* Frees a map of pxmCreateInverseColorMap through the context that made it
   and clears *map. PXM_ERR_NULL_POINTER null pointer (an empty one gives
   PXM_OK); PXM_ERR_NO_CONTEXT. */
PxmError pxmDestroyInverseColorMap(PxmContext* ctx, uint8_t** map);

/* Diffuses a colour image (three 8-bit planes, border 32, attribute 0) to a
   4- or 8-bit palette image: each plane goes through its table (256
   entries), each pixel becomes firstIndex + the map's entry for its level.
   Output as for the grey diffusion (depth outDepth, the rectangle's size).
   Results: PXM_OK; PXM_ERR_NULL_POINTER null argument; PXM_ERR_BAD_ARG
   depth not 4 or 8, firstIndex + count beyond the depth, a map entry
   outside the palette, rectangle not inside; PXM_ERR_RECT_OUTSIDE rectangle
   smaller than 1 x 1; PXM_ERR_SOURCE_ATTRIBUTE source attribute word not 0;
   validator codes (PXM_ERR_SIZE_DIFFERS planes of different sizes);
   PXM_ERR_OUTPUT_MISMATCH unfit output; PXM_ERR_NO_MEMORY. */
PxmError pxmFloydColorToPalette(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                                const uint8_t* table0, const uint8_t* table1, const uint8_t* table2,
                                const PxmPalette* palette, const uint8_t* map, uint8_t firstIndex,
                                int32_t outDepth, pixr** out);

/* Row steps of grey diffusion (raw cores: no context, no reports).
   pending holds pxmFloydPendingBytes(width) bytes: [0] is a guard, [i + 1]
   the level of pixel i. Pixels are handled in groups of 4 (8-bit sources)
   or 8 (4-bit sources), so up to 3 (7) pixels right of the width are
   diffused too; a step reads source pixels srcX .. srcX + width + 9 of the
   row that starts at srcRow (pixel 0 of an image row). The hot kernels
   check nothing: the rows and tables must be there. */
size_t pxmFloydPendingBytes(int32_t width);
/* The constant tables for bilevel (outDepth 1) or 2-bit output: decision
   and right share (1024 words), next-row shares (1024 words), clamp (1024
   bytes). */
void pxmFloydTables(int32_t outDepth, const uint32_t** decision, const uint32_t** nextShares,
                    const uint8_t** clamp);
/* Builds the two 256-byte nibble maps of a 16-entry tone table. */
void pxmFloydNibbleMaps(const uint8_t* tone16, uint8_t* maps512);
/* Fills the pending row from a source row: 8-bit through a 256-entry tone
   table, 4-bit through the nibble maps (srcX may be odd). */
void pxmFloydPrime8(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                    const uint8_t* tone);
void pxmFloydPrime4(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                    const uint8_t* maps512);
/* Writes the pending row to outRow (bilevel, or 2-bit for Step8To2; the
   bits right of the width are 0) and makes the given source row, with the
   diffused error added, the new pending row. */
void pxmFloydStep8(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                   const uint8_t* tone, uint32_t* outRow);
void pxmFloydStep4(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                   const uint8_t* maps512, uint32_t* outRow);
void pxmFloydStep8To2(uint8_t* pending, int32_t width, const uint32_t* srcRow, int32_t srcX,
                      const uint8_t* tone, uint32_t* outRow);

#ifdef __cplusplus
}
#endif

#endif
