/* Binarization of grey pages: tiled thresholding, strip by strip or on a
   whole image. */
#ifndef PIXMILL_BINARIZE_H
#define PIXMILL_BINARIZE_H

#include <pixmill/context.h>
#include <pixmill/floyd.h>
#include <pixmill/pixr.h>
#include <pixmill/rect.h>
#include <pixmill/strel.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Enlargement modes: none, 3/2, 2. */
enum { PXM_ENLARGE_NONE = 0, PXM_ENLARGE_THREE_HALVES = 1, PXM_ENLARGE_DOUBLE = 2 };

/* The tiled binarizer, from pxmBinarizeStart to pxmBinarizeFinish. */
typedef struct PxmBinarizer {
    int32_t width, height;             /* grey page */
    int32_t outputWidth, outputHeight; /* enlarged */
    int32_t tileWidth;                 /* 64 at 200 dpi and above, else 32 */
    int32_t enlargedTileWidth;
    uint32_t resolution; /* 16.16 dpi as given */
    int32_t depth;       /* 4 or 8 */
    int32_t pictureReduction; /* 4 at 300 dpi and above, else 2 */
    int32_t rowsReceived;     /* enlarged rows taken in */
    int32_t rowsWritten;      /* output rows composed */
    int32_t enlargement;      /* PXM_ENLARGE_* */
    int32_t bufferRows;       /* 384 enlarged */
    int32_t firstRunRows;     /* 64 enlarged */
    int32_t textThresholded;  /* flag A */
    int32_t picturesDiffused; /* flag B (1 when A is 0) */
    int32_t removeSpecks;     /* flag C */
    pixr* diffusionBuffer;    /* flag B only */
    pixr* thresholdBuffer;
    pixr* output; /* the caller's */
    pixr* enlargedStrip; /* flag B with enlargement only */
    uint32_t* enlargementTable; /* 4-bit with enlargement only */
    PxmFloydStrip* diffusion;
    const uint8_t* tone; /* caller's, not copied */
    uint32_t firstRunCount;
    int32_t bufferFill; /* buffer rows holding rows not yet composed */
    int32_t failed;     /* a strip failed: only Finish is taken */
    PxmStrel* square;   /* standard element 41 */
} PxmBinarizer;

/* Starts a binarizer of a width x height page of depth 4 or 8 at resolution
   (16.16 dpi). tone: 16 or 256 levels for the error diffusion (read only
   with flag B in force; not copied). Flags: A thresholded text, B diffused
   pictures (forced to 1 when A is 0), C speck removal. *output null: a
   bilevel output of the enlarged size is created; else it must be a
   bilevel single-plane image with border 32 of exactly that size
   (PXM_ERR_OUTPUT_MISMATCH). The output belongs to the caller. Results:
   PXM_ERR_MODE_RANGE enlargement outside 0-2; PXM_ERR_DEPTH_NOT_ALLOWED
   depth not 4 or 8; PXM_ERR_NULL_POINTER null output or binarizer pointer,
   or null tone with flag B; PXM_ERR_BAD_ARG size below 1;
   PXM_ERR_NO_MEMORY. On failure nothing is written. */
PxmError pxmBinarizeStart(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t resolution, int32_t enlargement, const uint8_t* tone,
                          int32_t flagA, int32_t flagB, int32_t flagC, pixr** output,
                          PxmBinarizer** binarizer);
/* Binarizes the next strip (the binarizer's depth, one plane, border 32,
   attribute 0, the binarizer's width, at most 384 rows); strips of 64 rows
   from the top, a strip of fewer rows being taken as the last one (it
   composes the rows taken in so far). Results: PXM_ERR_NULL_POINTER;
   validator codes; PXM_ERR_DEPTH_NOT_ALLOWED another depth; PXM_ERR_STRIP
   another width, more than 384 rows, rows beyond the page or a binarizer
   that failed before; codes of the operations called (PXM_ERR_CANCELLED).
   A failing strip leaves the binarizer marked failed: the caller still
   calls pxmBinarizeFinish. */
PxmError pxmBinarizeStrip(PxmContext* ctx, PxmBinarizer* binarizer, pixr* strip);
/* Ends the diffusion run, frees everything but the output and clears
   *binarizer. PXM_ERR_NULL_POINTER null pointer or binarizer. */
PxmError pxmBinarizeFinish(PxmContext* ctx, PxmBinarizer** binarizer);
/* The whole grey image (4 or 8 bits, one plane, border 32, attribute 0)
   through a binarizer in strips of 64 rows, at the larger of its
   resolutions. *output must be null (PXM_ERR_OUTPUT_SET) and receives the
   result; it stays null on failure. PXM_ERR_NULL_POINTER null output
   pointer. */
PxmError pxmBinarizeImage(PxmContext* ctx, pixr* image, int32_t enlargement, const uint8_t* tone,
                          int32_t flagA, int32_t flagB, int32_t flagC, pixr** output);

/* Adaptive binarization of an 8-bit grey image (one or three planes: the
   primary plane; border 32, attribute 0): areas whose local contrast at
   about 100 dpi exceeds limit (a level) get their own threshold, spread over
   the page by the nearest-value fill; a pixel is set when its level is at
   most its threshold. Enlargement PXM_ENLARGE_*. *output must be null
   (PXM_ERR_OUTPUT_SET) and receives the result. PXM_ERR_NULL_POINTER;
   validator codes; PXM_ERR_BAD_ARG another mode or a limit outside the
   levels; codes of the operations called. */
PxmError pxmBinarizeAdaptive(PxmContext* ctx, pixr* image, int32_t enlargement, int32_t limit,
                             pixr** output);

/* The adaptive binarizer, from pxmBinarizeAdaptiveStart to
   pxmBinarizeAdaptiveFinish. */
typedef struct PxmAdaptiveBinarizer {
    int32_t width, height;
    int32_t outputWidth, outputHeight;
    uint32_t resolution;
    int32_t depth;
    int32_t rowsWritten;
    int32_t enlargement;
    int32_t contrastLimit;
    pixr* output;        /* the caller's */
    pixr* map;           /* threshold map of the strip in hand */
    pixr* distances;     /* its distances */
    pixr* savedMap;      /* last map row of the previous strip */
    pixr* savedDistance; /* and its distances */
    int32_t failed;      /* a strip failed: only Finish is taken */
} PxmAdaptiveBinarizer;

/* Starts an adaptive binarizer (arguments as for pxmBinarizeStart; *output
   null: created, else checked as there). PXM_ERR_MODE_RANGE;
   PXM_ERR_DEPTH_NOT_ALLOWED; PXM_ERR_NULL_POINTER; PXM_ERR_BAD_ARG;
   PXM_ERR_OUTPUT_MISMATCH; PXM_ERR_NO_MEMORY. */
PxmError pxmBinarizeAdaptiveStart(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                                  uint32_t resolution, int32_t enlargement, int32_t limit,
                                  pixr** output, PxmAdaptiveBinarizer** binarizer);
/* Binarizes the next strip into the next output rows; placement (or null)
   receives where they went. The last map row carries into the next strip.
   PXM_ERR_NULL_POINTER; validator codes; PXM_ERR_STRIP another width or
   rows beyond the page or a binarizer that failed before;
   PXM_ERR_DEPTH_NOT_ALLOWED another depth, or any strip of a 4-bit
   binarizer (the map comparison takes 8-bit pages). A failing strip leaves
   the binarizer marked failed for pxmBinarizeAdaptiveFinish. */
PxmError pxmBinarizeAdaptiveStrip(PxmContext* ctx, PxmAdaptiveBinarizer* binarizer, pixr* strip,
                                  PxmRect* placement);
/* Frees everything but the output and clears *binarizer.
   PXM_ERR_NULL_POINTER null pointer or binarizer. */
PxmError pxmBinarizeAdaptiveFinish(PxmContext* ctx, PxmAdaptiveBinarizer** binarizer);

/* Evening out of tile thresholds (tolerance in levels) and filling of the
   tiles left without one (-1) from their neighbours, depth 4 or 8. */
void pxmEvenTileThresholds(int32_t* th, int32_t count, int32_t tolerance);
void pxmFillTileThresholds(int32_t* th, int32_t count, int32_t depth);

#ifdef __cplusplus
}
#endif

#endif
