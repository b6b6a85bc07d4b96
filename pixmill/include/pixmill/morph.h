/* Binary morphology of bilevel images by structuring elements: dilation,
   erosion (a hit-miss transform when the element has miss cells), opening,
   closing, and the removal of small isolated specks. Pixels outside the
   image area count as clear. */
#ifndef PIXMILL_MORPH_H
#define PIXMILL_MORPH_H

#include <pixmill/pixr.h>
#include <pixmill/strel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entry operations. The source is a single-plane bilevel image with border
   32 and layout flag 0. *out empty: a new image like the source is made and
   handed to the caller; *out holding a compatible image: it is reused (the
   result is cropped to it, the rest of it cleared); *out holding the
   source: the operation works in place; another record over the source's
   pixels is refused (PXM_ERR_BAD_ARG). *out is written only on success.
   The first use of an element for dilation (erosion) compiles its plan and
   keeps it in the element (standard elements hold theirs from the start);
   elements that cannot be compiled take the rasterop road, with identical
   results.
   Results: PXM_ERR_NULL_POINTER null argument; validator codes;
   PXM_ERR_OUTPUT_MISMATCH; PXM_ERR_NO_MEMORY; PXM_ERR_BAD_ARG an element of
   width or height below 1. */

/* out(q) = 1 when source(q - d) = 1 for some hit cell d. */
PxmError pxmDilate(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out);
/* out(q) = 1 when source(q + d) = 1 for every hit cell d and 0 for every
   miss cell d. */
PxmError pxmErode(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out);
/* Erosion, then dilation by the same element. */
PxmError pxmOpen(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out);
/* Dilation, then erosion by the same element. */
PxmError pxmClose(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out);

/* Clears every group of set pixels that fits in a square of side 1 to size
   (1-4) and has a clear one-pixel ring around it, smallest sizes first.
   Needs standard elements 40-42 (base set) and 46-49 (extra set) loaded in
   the context. Output rules as above. Results: PXM_ERR_NULL_POINTER null
   source or output pointer; PXM_ERR_BAD_ARG size outside 1-4;
   PXM_ERR_NO_STREL_MANAGER, PXM_ERR_STREL_NOT_BUILT no manager or an element
   not loaded; validator, output-fit and morphology codes. */
PxmError pxmRemoveSpecks(PxmContext* ctx, pixr* source, int32_t size, pixr** out);

/* Operations on the bordered buffers of two distinct images: the result
   over the common area (the smaller width and height), reading the source
   over its own size. PXM_ERR_NULL_POINTER null argument; PXM_ERR_BAD_ARG
   source and destination share a buffer; validator codes; PXM_ERR_NO_MEMORY. */
PxmError pxmDilateCore(PxmContext* ctx, const pixr* source, const PxmStrel* strel, pixr* dest);
PxmError pxmErodeCore(PxmContext* ctx, const pixr* source, const PxmStrel* strel, pixr* dest);

/* Compile the element's plan for dilation (erosion) into its dilationCode
   (erosionCode) field. The plan is one block from allocator set 0: of the
   C heap for standard elements (kind 1-64), of ctx for every other element
   (destroy such an element with a context of the same allocators). PXM_OK
   also when no plan could be made (the element is refused or its plan would
   not fit); the field is then empty. A standard element's plans were made
   when it was built: they are left as they are. *length (may be null)
   receives the plan's bytes, 0 without a plan. PXM_ERR_NULL_POINTER null
   element; PXM_ERR_BAD_ARG no cells or a size below 1; PXM_ERR_NO_MEMORY. */
PxmError pxmCompileDilation(PxmContext* ctx, PxmStrel* strel, int32_t* length);
PxmError pxmCompileErosion(PxmContext* ctx, PxmStrel* strel, int32_t* length);

/* Cores (no context, no reports). Buffers are given by their starts (the
   top-left corner of the border); full sizes include the border on both
   sides; the source must not be larger than the full sizes given. routine
   is the element's plan for the operation or null (then the element goes
   the rasterop road); cells holds width x height cell values row by row.
   step is the element's step field (4). The scratch comes from the C heap.
   PXM_OK; PXM_ERR_BAD_ARG for a null buffer, an element width or height
   below 1 (or a null cell array without a plan); PXM_ERR_NO_MEMORY when the
   scratch cannot be had. */
PxmError pxmDilateStrips(uint32_t* dst, const uint32_t* src, const void* routine, int32_t fullWidth,
                         int32_t fullHeight, int32_t srcStride, int32_t dstStride, uint32_t step,
                         int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                         const uint8_t* cells);
PxmError pxmErodeStrips(uint32_t* dst, const uint32_t* src, const void* routine, int32_t fullWidth,
                        int32_t fullHeight, int32_t srcStride, int32_t dstStride, uint32_t step,
                        int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                        const uint8_t* cells);

/* Build the plan of an element given by its size, centre and cells into
   *routine. An empty *routine gets a block of the C heap, which the caller
   frees with pxmDefaultFree; a block already there is reused when the plan
   fits it. *step (may be null) is set to 4. Results: PXM_OK;
   PXM_ERR_NO_CODE the element cannot be compiled (centre outside the grid,
   a reach above 31 pixels, no hit for dilation, no hit and no miss for
   erosion); PXM_ERR_LIST_FULL the plan would exceed its storage;
   PXM_ERR_NO_MEMORY; PXM_ERR_BAD_ARG null routine field or cells. After
   PXM_ERR_NO_CODE or PXM_ERR_LIST_FULL no plan is held (a block the call
   made is freed). */
PxmError pxmGenerateDilation(int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                             const uint8_t* cells, uint32_t* step, void** routine, int32_t* length);
PxmError pxmGenerateErosion(int32_t width, int32_t height, int32_t centreX, int32_t centreY,
                            const uint8_t* cells, uint32_t* step, void** routine, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif
