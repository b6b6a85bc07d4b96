/* Page information from connected components: masks of the text lines and
   of the text frames of a bilevel page, and colour statistics of the
   regions of a bilevel mask. */
#ifndef PIXMILL_IMGINFO_H
#define PIXMILL_IMGINFO_H

#include <pixmill/ccs.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One component or merged line of the text-line and text-frame marking.
   Page coordinates (border excluded). */
typedef struct PxmTextBox {
    struct PxmTextBox* next;
    struct PxmTextBox* previous;
    int32_t x;         /* left column */
    int32_t y;         /* top row (equal to top after a merge) */
    int32_t width;     /* columns covered */
    int32_t height;    /* rows covered */
    int32_t centre;    /* centre row */
    int32_t pixels;    /* set pixels of all members */
    int32_t members;   /* components merged into the box */
    int32_t runs;      /* row runs of all members */
    int32_t centreSum; /* sum of the members' centre rows */
    int32_t heightSum; /* sum of the members' heights (reused by the callers) */
    int32_t top;       /* top row */
    int32_t bottom;    /* bottom row, top + height - 1 */
} PxmTextBox;

/* User value of pxmCollectTextComponent: the list it puts records at the
   front of, and the context the records come from (record set). */
typedef struct PxmTextCollector {
    PxmTextBox* head;
    PxmContext* ctx;
} PxmTextCollector;

/* Component scan callback (pxmScanComponents form, bordered-buffer
   coordinates): a new zeroed PxmTextBox from the context's record set at
   the front of the collector's list, members 1, centre = top +
   (2 height + 1) / 4. 0, or PXM_ERR_NO_MEMORY (reported; stops the scan). */
int pxmCollectTextComponent(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t pixels, int32_t runs, int32_t seedX, int32_t seedRow);

/* Frees every record of a text-box list through the context's record set
   and clears *head. PXM_ERR_NULL_POINTER null holder; PXM_ERR_NO_CONTEXT. */
PxmError pxmFreeTextBoxList(PxmContext* ctx, PxmTextBox** head);

/* Sets the bounding boxes of the page's text lines in a bilevel mask. Page:
   bilevel, one or three planes (primary plane), border 32, layout flag 0.
   *maskOut empty: a new bilevel mask of the page's size (border 32) is made
   for the caller, its x and y resolution fields holding the page's
   resolution as plain whole dots per inch (not 16.16; when the page's
   rounded resolution is 0, its larger raw field). *maskOut holding a mask:
   bilevel, one plane, border 32, exactly the page's width and height; the
   boxes are added to what it holds. A page without components leaves the
   mask as it is. Results: 0; PXM_ERR_NULL_POINTER null page or maskOut;
   PXM_ERR_BAD_ARG a mask of another size; PXM_ERR_NO_MEMORY;
   PXM_ERR_CALLBACK_STOP when a record cannot be made during the scan;
   rasterop and validator codes. Failures are reported (source file
   "imginfo"); a mask the call made is destroyed again on failure, a given
   one keeps the boxes set before the failure. */
PxmError pxmMarkTextLines(PxmContext* ctx, const pixr* page, pixr** maskOut);

/* A frame candidate of the text-frame marking (page coordinates). */
typedef struct PxmFrameCandidate {
    struct PxmFrameCandidate* next;
    struct PxmFrameCandidate* previous;
    int32_t x; /* left column of the piece */
    int32_t y; /* top row of the piece */
    int32_t width;
    int32_t height;
    int32_t pixels;    /* sum of the rows' pixel counts */
    int32_t spanSum;   /* sum of the rows' spans (rightmost end - leftmost start + 1) */
    int32_t count;     /* 1 when made; later the number of inner boxes */
    int32_t runs;      /* sum of the rows' run counts */
    int32_t* left;     /* block of 2 height + 4 values: left[r], leftmost start of row r */
    int32_t* right;    /* right[r], rightmost end of row r (inside the same block) */
    PxmTextBox* inner; /* inner white boxes, null when made */
} PxmFrameCandidate;

/* Summary of one of the last components the frame callback saw
   (bordered-buffer x and y). */
typedef struct PxmFrameSummary {
    int32_t x, y, width, height, pixels, spanSum;
} PxmFrameSummary;

/* User value of pxmCollectFrameComponent: the candidate list, the context
   (records, summaries and row blocks come from its record set), the page's
   dpi and a ring of the last ten component summaries (the caller frees
   what the ring still holds). */
typedef struct PxmFrameCollector {
    PxmFrameCandidate* head;
    PxmContext* ctx;
    int32_t dpi;
    int32_t ringIndex;
    PxmFrameSummary* ring[10];
} PxmFrameCollector;

/* Extraction callback (PxmComponentFn): cuts a component into row pieces
   and puts those that look like frames at the front of the candidate list.
   0, or PXM_ERR_NO_MEMORY (reported; stops the extraction). */
int pxmCollectFrameComponent(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                             int32_t pixels, int32_t runs, const PxmRunNode* runList);

/* Sets the insides of the page's text frames (boxes, borders and outlined
   areas that hold text), row span by row span, in a bilevel mask. Page and
   mask as for pxmMarkTextLines (the same resolution rule for a new mask,
   except that a rounded resolution below 10 falls back to the raw field).
   Results as for pxmMarkTextLines, plus the codes of the image operations
   it uses. */
PxmError pxmMarkTextFrames(PxmContext* ctx, const pixr* page, pixr** maskOut);

/* A copied run of a region: columns in bordered-buffer coordinates (page
   column + 32). owner is the extractor's working word, meaningless here. */
typedef struct PxmRegionRun {
    struct PxmRegionRun* next; /* null in the last node */
    int16_t start;
    int16_t end;
    void* owner;
} PxmRegionRun;

/* One region (connected component of the mask). The coordinates mix two
   systems, as the autoscan reads them: x and y are bordered-buffer
   coordinates (page + 32), firstRunX and bottom page coordinates. */
typedef struct PxmRegionStats {
    struct PxmRegionStats* next;
    PxmRegionRun* runs; /* the component's runs, bottom row first, right to
                           left within a row; null when it has none */
    uint8_t mean0;      /* mean of plane 0, or the grey mean */
    uint8_t mean1;      /* mean of plane 1, or the grey mean */
    uint8_t mean2;      /* mean of plane 2, or the grey mean */
    int32_t x;          /* left column of the box, bordered */
    int32_t y;          /* top row of the box, bordered */
    int32_t width;
    int32_t height;
    int32_t firstRunX; /* page column of the first run's start (rightmost
                          run of the bottom row) */
    int32_t bottom;    /* bottom row of the box, page coordinates */
} PxmRegionStats;

/* One region record per connected component (connectivity PXM_CONNECT_4 or
   PXM_CONNECT_8) of the mask of at least minWidth x minHeight, with the
   mean image value over the component's interior (the mask eroded by a
   3 x 3 square; whole spans between the interior's first and last pixel
   of each run). Mask: bilevel, one plane, border 32. Image: 8 bits, one
   (grey) or three planes, border 32, the mask's width and height. *listOut
   receives the list, the component completed last first (null when none
   qualifies); the caller frees it with pxmFreeRegionStatsList. Results: 0;
   PXM_ERR_NULL_POINTER null argument; PXM_ERR_SIZE_DIFFERS image and mask
   differ in size; PXM_ERR_BAD_ARG a mask too wide for the 16-bit run
   columns or a bad connectivity; PXM_ERR_NO_MEMORY; PXM_ERR_CALLBACK_STOP
   when a record cannot be made during the extraction; element, erosion and
   validator codes. Failures are reported (source file "imginfo"); nothing
   is left allocated and *listOut is not written. */
PxmError pxmMeasureRegionColors(PxmContext* ctx, const pixr* mask, const pixr* image,
                                int32_t connectivity, int32_t minWidth, int32_t minHeight,
                                PxmRegionStats** listOut);

/* User value of pxmMeasureRegion. */
typedef struct PxmRegionMeasure {
    const pixr* image;    /* 8-bit image, one or three planes */
    const pixr* eroded;   /* the eroded mask */
    PxmRegionStats* head; /* list the records go to the front of */
    PxmContext* ctx;
} PxmRegionMeasure;

/* Extraction callback (PxmComponentFn): one region record at the front of
   the list. 0, or PXM_ERR_NO_MEMORY (reported; the record and its copies
   are released and the extraction stops). */
int pxmMeasureRegion(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t pixels, int32_t runs, const PxmRunNode* runList);

/* Frees every record of a region list and its runs through the context's
   record set and clears *head. PXM_ERR_NULL_POINTER null holder;
   PXM_ERR_NO_CONTEXT. */
PxmError pxmFreeRegionStatsList(PxmContext* ctx, PxmRegionStats** head);

/* Orientation of the text of a bilevel page (one or three planes, border
   32, attribute 0), from how fast closings by growing horizontal and
   vertical lines add ink, and which ends of the strokes hold more ink. The
   page is not changed. Both poll the progress routine: a non-zero answer
   ends the call with that answer (reported). Failures are reported (source
   file "imginfo"); the output is written only on success. */
/* *angle = 0 for text lines that run horizontally, 90 for vertical ones. */
PxmError pxmDetectLandscape(PxmContext* ctx, const pixr* page, uint32_t* angle);
/* *angle = 0, 90, 180 or 270: the clockwise turn of the content from
   upright (undone by pxmRotate270, pxmRotate180 or pxmRotate90). */
PxmError pxmDetectTextOrientation(PxmContext* ctx, const pixr* page, uint32_t* angle);

/* Solidity of a region: flag 1 when more than percent % of the border of
   the rectangle (null: the whole image) is covered, measured on its four
   bands of a tenth of its width and height (at least 1), else 0. Mask:
   bilevel, one plane, border 32; the rectangle inside it
   (PXM_ERR_RECT_OUTSIDE). PXM_ERR_NULL_POINTER null mask or flag;
   validator, element and morphology codes; PXM_ERR_NO_MEMORY. Failures
   are reported (source file "imginfo"). */
PxmError pxmIsRegionSolid(PxmContext* ctx, const pixr* mask, const PxmRect* rect, int32_t percent,
                          int32_t* flagOut);

/* Set pixels of the band (x, y, width, height) of a bilevel image (one
   plane, border 32) after dilating a copy of it by the element, divided by
   divisor (integer division). The band must lie inside the image
   (PXM_ERR_RECT_OUTSIDE); PXM_ERR_BAD_ARG a divisor below 1;
   PXM_ERR_NULL_POINTER null image, element or value; validator and
   morphology codes; PXM_ERR_NO_MEMORY. */
PxmError pxmMeasureBandCoverage(PxmContext* ctx, const pixr* image, int32_t x, int32_t y,
                                int32_t width, int32_t height, int32_t divisor,
                                struct PxmStrel* element, int32_t* valueOut);

#ifdef __cplusplus
}
#endif

#endif
