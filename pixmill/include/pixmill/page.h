/* The page description: a tree of nodes that places the layers of an
   analysed page (a bilevel text layer, grey or colour pictures with their
   masks) on the page in units of 1/2540 inch, so that layers of different
   resolutions share one coordinate system.

   Units: p pixels at r dpi are p x 2540 / r units (integer, truncating),
   where r is a 16.16 resolution rounded to whole dpi ((value + 32768) /
   65536). A region's width and height come from its image, both axes by
   the larger of the image's two rounded resolutions.

   Ownership: nodes come from the context's record set and are freed with
   pxmPageDestroy. A tree refers to images without owning them, unless it
   is destroyed with the release flag, which destroys every image and mask
   it holds.

   Failures are reported (source file "page"). Results: PXM_ERR_NO_MEMORY
   a node cannot be allocated; PXM_ERR_BAD_ARG a null node handed to an
   accessor, a region added to a node that is not a page, or an image whose
   rounded resolution is 0; PXM_ERR_NODE_KIND an operation meant for
   another kind; PXM_ERR_NOT_PAIR a pair operation on another kind;
   PXM_ERR_NULL_POINTER a null pointer where a node, an image or an out
   value is required. */
#ifndef PIXMILL_PAGE_H
#define PIXMILL_PAGE_H

#include <pixmill/pixr.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PXM_ERR_NODE_KIND = 102, /* the node's kind does not take the operation */
    PXM_ERR_NOT_PAIR = 106   /* a pair operation on a node that is not a pair */
};

/* Node kinds. */
enum {
    PXM_NODE_PAGE = 0,    /* the page: its regions through first / next */
    PXM_NODE_TEXT = 1,    /* image region: the bilevel text layer */
    PXM_NODE_IMAGE = 2,   /* image region of no particular role */
    PXM_NODE_PICTURE = 3, /* image region: a picture, with its mask or none */
    PXM_NODE_EMPTY = 4,   /* nothing */
    PXM_NODE_PAIR = 5,    /* two sub-nodes and an image */
    PXM_NODE_NONE = 6     /* the kind reported for a missing node */
};

/* Units per inch of positions and sizes. */
enum { PXM_PAGE_UNITS_PER_INCH = 2540 };

typedef struct PxmPageNode PxmPageNode;
struct PxmPageNode {
    PxmPageNode* next; /* next region of the page's list */
    int32_t kind;
    int32_t x, y, width, height; /* 1/2540 inch */
    union {
        PxmPageNode* node; /* page: its first region; pair: its first sub-node */
        pixr* image;       /* image region: its image */
    } first;
    PxmPageNode* second; /* pair: its second sub-node */
    pixr* mask;          /* regions: the mask; pair: the pair's image */
};

/* Constructors; *out receives the node on success only. */
/* A page node: bounds (0, 0, width, height). */
PxmError pxmPageCreate(PxmContext* ctx, int32_t width, int32_t height, PxmPageNode** out);
/* An image region of kind 1, 2 or 3 (else PXM_ERR_NODE_KIND) at (x, y)
   units, sized from the image (attribute 0, any depth, one or three
   planes, border 32: validator codes otherwise); mask may be null. */
PxmError pxmPageCreateRegion(PxmContext* ctx, int32_t x, int32_t y, pixr* image, pixr* mask,
                             int32_t kind, PxmPageNode** out);
/* A pair of two sub-nodes (either may be null) with an image, sized from
   the image; PXM_ERR_NULL_POINTER for a null image. */
PxmError pxmPageCreatePair(PxmContext* ctx, int32_t x, int32_t y, pixr* image, PxmPageNode* first,
                           PxmPageNode* second, PxmPageNode** out);
/* A zero-filled node: kind 0, no next, no first region. */
PxmError pxmPageCreateNode(PxmContext* ctx, PxmPageNode** out);

/* The page's region list (page of kind 0). Adding: an empty page takes the
   region as its first; otherwise position PXM_PAGE_APPEND puts it after
   the last region and any other position in front of the first.
   PXM_ERR_BAD_ARG for a null page or one of another kind; a null region is
   PXM_ERR_NULL_POINTER. */
enum { PXM_PAGE_PREPEND = 0, PXM_PAGE_APPEND = 1 };
PxmError pxmPageAddRegion(PxmContext* ctx, PxmPageNode* page, PxmPageNode* region,
                          int32_t position);
/* Count and index-th region (index links from the first; null beyond the
   list, or for a negative index). PXM_ERR_NODE_KIND for another kind. */
PxmError pxmPageGetRegionCount(PxmContext* ctx, const PxmPageNode* page, int32_t* count);
PxmError pxmPageGetRegion(PxmContext* ctx, const PxmPageNode* page, int32_t index,
                          PxmPageNode** region);
PxmError pxmPageSetFirstRegion(PxmContext* ctx, PxmPageNode* page, PxmPageNode* region);
PxmError pxmPageGetNext(PxmContext* ctx, const PxmPageNode* node, PxmPageNode** next);
PxmError pxmPageSetNext(PxmContext* ctx, PxmPageNode* node, PxmPageNode* next);

/* Accessors. A null node gives PXM_ERR_BAD_ARG, except pxmPageGetKind,
   which gives kind PXM_NODE_NONE and succeeds, and pxmPageSetImage
   (PXM_ERR_NULL_POINTER). */
PxmError pxmPageGetKind(PxmContext* ctx, const PxmPageNode* node, int32_t* kind);
PxmError pxmPageSetKind(PxmContext* ctx, PxmPageNode* node, int32_t kind);
PxmError pxmPageGetBounds(PxmContext* ctx, const PxmPageNode* node, int32_t* x, int32_t* y,
                          int32_t* width, int32_t* height);
PxmError pxmPageSetBounds(PxmContext* ctx, PxmPageNode* node, int32_t x, int32_t y, int32_t width,
                          int32_t height);
PxmError pxmPageGetMask(PxmContext* ctx, const PxmPageNode* node, pixr** mask);
PxmError pxmPageSetMask(PxmContext* ctx, PxmPageNode* node, pixr* mask);
/* Image regions (kinds 1-3) only: getting from another kind is
   PXM_ERR_BAD_ARG, setting PXM_ERR_NODE_KIND. */
PxmError pxmPageGetImage(PxmContext* ctx, const PxmPageNode* node, pixr** image);
PxmError pxmPageSetImage(PxmContext* ctx, PxmPageNode* node, pixr* image);
/* Pairs only (PXM_ERR_NOT_PAIR). */
PxmError pxmPageGetFirstPart(PxmContext* ctx, const PxmPageNode* node, PxmPageNode** part);
PxmError pxmPageGetSecondPart(PxmContext* ctx, const PxmPageNode* node, PxmPageNode** part);
PxmError pxmPageSetFirstPart(PxmContext* ctx, PxmPageNode* node, PxmPageNode* part);
PxmError pxmPageSetSecondPart(PxmContext* ctx, PxmPageNode* node, PxmPageNode* part);

/* Frees the node and everything below it (a page its regions in list
   order, a pair its sub-nodes) and clears *node; with releaseImages set
   also the images and masks of regions and the images of pairs.
   PXM_ERR_NULL_POINTER null pointer or node; PXM_ERR_NODE_KIND a kind
   outside 0-5. A failure below stops the release and is returned. */
PxmError pxmPageDestroy(PxmContext* ctx, int32_t releaseImages, PxmPageNode** node);

/* p pixels at the 16.16 resolution res in units; 0 for a resolution that
   rounds to 0 dpi. */
int32_t pxmPageUnits(int32_t pixels, uint32_t res);

#ifdef __cplusplus
}
#endif

#endif
