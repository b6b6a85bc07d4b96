/* Ordered dithering of colour images to colour-cube palette images through
   a 16 x 16 matrix, with nearest-sample resampling in the same pass. */
#ifndef PIXMILL_DITHER_H
#define PIXMILL_DITHER_H

#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Per-plane shares of the palette index: share[c][v * 32 + m] for a plane
   value v * 4 .. v * 4 + 3 and a matrix threshold m (0-31). */
typedef struct PxmDitherTable {
    uint8_t share[3][2048];
} PxmDitherTable;

/* Builds the table of a colour cube with levels0 x levels1 x levels2 cells
   (palette index = l0 * levels1 * levels2 + l1 * levels2 + l2), each plane
   passing through its level table (256 bytes) first. The table comes from
   the record set and belongs to the caller (pxmDestroyDitherTable).
   Results: PXM_OK; PXM_ERR_NULL_POINTER null level table or out;
   PXM_ERR_OUTPUT_SET *out set; PXM_ERR_BAD_ARG a level count of 0 or a cube
   of more than 256 cells; PXM_ERR_NO_MEMORY. */
PxmError pxmCreateDitherTable(PxmContext* ctx, uint32_t levels0, uint32_t levels1, uint32_t levels2,
                              const uint8_t* levelTable0, const uint8_t* levelTable1,
                              const uint8_t* levelTable2, PxmDitherTable** out);
/* Frees a table of pxmCreateDitherTable through the context that made it
   and clears *table. PXM_ERR_NULL_POINTER null pointer (an empty one gives
   PXM_OK); PXM_ERR_NO_CONTEXT. */
PxmError pxmDestroyDitherTable(PxmContext* ctx, PxmDitherTable** table);

/* Dithers the rectangle of a colour source (three 8-bit planes, border 32;
   null rect: all of it) onto the whole of the caller's existing output
   (8-bit, one plane, border 32, any size): every output row is written,
   the rest of its last word cleared. The matrix starts at row phaseY and
   column phaseX. Results: PXM_OK; PXM_ERR_NULL_POINTER null source, table
   or output; PXM_ERR_BAD_ARG negative phase or a table index beyond 255;
   PXM_ERR_RECT_OUTSIDE rectangle not inside the source or smaller than
   1 x 1; validator codes (PXM_ERR_SIZE_DIFFERS planes of different sizes);
   PXM_ERR_NO_MEMORY. A failed call leaves the output unchanged. */
PxmError pxmDitherColorTo8(PxmContext* ctx, const pixr* source, const PxmRect* rect, int32_t phaseX,
                           int32_t phaseY, const PxmDitherTable* table, pixr* out);

/* As pxmDitherColorTo8 into a 4-bit output: each cube index goes through
   remap (remapCount entries, values 0-15). Results as above;
   PXM_ERR_NULL_POINTER null remap; PXM_ERR_BAD_ARG also when the table
   reaches an index of remapCount or more, or a reachable remap entry
   exceeds 15. */
PxmError pxmDitherColorTo4(PxmContext* ctx, const pixr* source, const PxmRect* rect, int32_t phaseX,
                           int32_t phaseY, const PxmDitherTable* table, const uint8_t* remap,
                           uint32_t remapCount, pixr* out);

#ifdef __cplusplus
}
#endif

#endif
