/* Connected components of set pixels in bilevel images, found in one pass
   over the runs of each row, and the row-run finders they are built on. */
#ifndef PIXMILL_CCS_H
#define PIXMILL_CCS_H

#include <pixmill/rect.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Columns and rows are counted from the buffer start, border included.
   Columns are 32-bit; the row-list sentinels lie at -/+ 2^30, so an area
   must end below column 2^30 - 2. */
enum { PXM_RUN_HEAD_COLUMN = -0x40000000, PXM_RUN_TAIL_COLUMN = 0x40000000 };

/* Connectivity of the component scans: the value is how far beyond a run's
   ends a run of the next row may begin and still touch it. */
enum { PXM_CONNECT_4 = 0, PXM_CONNECT_8 = 1 };

struct PxmOpenComponent;

/* One run of set pixels (first and last column, both inclusive). */
typedef struct PxmRunNode {
    struct PxmRunNode* next;
    int32_t start;
    int32_t end;
    struct PxmOpenComponent* owner; /* working record; null until assigned */
} PxmRunNode;

typedef struct PxmComponentRun {
    int32_t start;
    int32_t end;
} PxmComponentRun;

/* A collected component: bounding box in buffer coordinates and its runs,
   bottom row first and right to left within a row. A run lies on the row
   above the run before it when its end >= that run's start - 1, else on the
   same row. One block of the C heap holds the record and its runs. */
typedef struct PxmComponent {
    struct PxmComponent* next;
    int32_t runCount;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    PxmComponentRun* runs; /* runCount runs, in the same block */
} PxmComponent;

/* Component callbacks; a non-zero answer stops the scan. x is the leftmost
   column, y the top row. Counts beyond 2^31 - 1 are passed as 2^31 - 1. */
typedef int (*PxmComponentScanFn)(uintptr_t user, int32_t x, int32_t y, int32_t width,
                                  int32_t height, int32_t pixels, int32_t runs, int32_t seedX,
                                  int32_t seedRow);
/* runList is the newest node of the component's run list, in the order of
   PxmComponent runs; it is valid during the call only. */
typedef int (*PxmComponentFn)(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t pixels, int32_t runs, const PxmRunNode* runList);

/* Pool of equal elements in blocks of the C heap; the first pointer-sized
   word of a free element links the free list. The caller owns the pool and
   ends it with pxmPoolDestroy, which frees every block and clears *pool.
   Create: PXM_OK; PXM_ERR_BAD_ARG for a null holder, a size below a pointer
   or one whose blocks would not fit the address space; PXM_ERR_NO_MEMORY.
   Get: PXM_OK, or PXM_ERR_NO_MEMORY when the pool cannot grow (nothing
   handed out); PXM_ERR_BAD_ARG null pool or holder. Put clears the
   caller's pointer. */
typedef struct PxmPool PxmPool;
PxmError pxmPoolCreate(PxmPool** pool, size_t elementSize, int32_t perBlock);
PxmError pxmPoolGet(PxmPool* pool, void** element);
void pxmPoolPut(PxmPool* pool, void** element);
void pxmPoolDestroy(PxmPool** pool);

/* Writes the runs of columns firstColumn..lastColumn of a buffer row into
   the list starting at node first (nodes taken from the pool when the list
   ends); the node after the last run becomes the tail. The row must hold
   the words up to lastColumn. PXM_OK; PXM_ERR_BAD_ARG no row, node or pool,
   or a negative first column; PXM_ERR_NO_MEMORY the pool cannot grow. */
PxmError pxmRowRunsToList(const uint32_t* row, int32_t lastColumn, int32_t firstColumn,
                          PxmRunNode* first, PxmPool* pool);
/* The same into start/end pairs with offset added to every column; *end
   receives the end of the written pairs. PXM_OK; PXM_ERR_BAD_ARG null row,
   array or end, no capacity or a negative first column; PXM_ERR_LIST_FULL
   when a further run does not fit (the pairs so far stay). */
PxmError pxmRowRunsToArray(const uint32_t* row, int32_t lastColumn, int32_t firstColumn,
                           int32_t* pairs, int32_t capacity, int32_t offset, int32_t** end);

/* Raw extractors over the width x height area at column x, row y of a
   packed bilevel buffer; connectivity PXM_CONNECT_4 or PXM_CONNECT_8.
   Components whose width and height reach the minimums (compared as
   unsigned numbers) go to the callback once complete. Results: PXM_OK;
   PXM_ERR_BAD_ARG null buffer, bad connectivity, callback or area;
   PXM_ERR_NO_MEMORY; PXM_ERR_CALLBACK_STOP (its answer in *value when value
   is not null). Working records come from the C heap and are released
   before returning. */
PxmError pxmScanComponents(const void* base, int32_t stride, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t minWidth, int32_t minHeight,
                           int32_t connectivity, uintptr_t user, PxmComponentScanFn fn, int* value);
PxmError pxmExtractComponents(const void* base, int32_t stride, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t minWidth, int32_t minHeight,
                              int32_t connectivity, uintptr_t user, PxmComponentFn fn, int* value);

/* pxmExtractComponents over the image area of a bilevel image (one or three
   planes, the primary plane used; border 32); callback coordinates are in
   buffer terms (subtract 32 for image terms). Its codes and the
   validator's, reported. */
PxmError pxmForEachComponent(PxmContext* ctx, const pixr* image, int32_t minWidth,
                             int32_t minHeight, int32_t connectivity, uintptr_t user,
                             PxmComponentFn fn, int* value);

/* User value of pxmAddComponentRect. */
typedef struct PxmRectCollector {
    PxmContext* ctx;
    PxmRect* head;
    PxmError error; /* what stopped the scan */
} PxmRectCollector;

/* Bounding rectangles (image coordinates) of the 8-connected components of
   at least minWidth x minHeight; user words: pixel count, run count, seed x,
   seed row (image coordinates). *out receives the list (null when nothing
   passed); the caller frees it with pxmDestroyRectList. PXM_ERR_NULL_POINTER
   null out; PXM_ERR_NO_MEMORY; validator codes; nothing is left allocated
   on failure. */
PxmError pxmFindComponentRects(PxmContext* ctx, const pixr* image, int32_t minWidth,
                               int32_t minHeight, PxmRect** out);
/* Scan callback: puts a rectangle at the front of the collector's list.
   Returns the creation failure (reported) to stop the scan. */
int pxmAddComponentRect(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t pixels, int32_t runs, int32_t seedX, int32_t seedRow);

/* User value of pxmCollectOneComponent. */
typedef struct PxmComponentCollector {
    PxmContext* ctx;
    PxmComponent* head;
    PxmError error;
} PxmComponentCollector;

/* Collects the components of at least minWidth x minHeight of a bilevel
   one-plane image; *out receives the list, last completed first (null when
   nothing passed); the caller frees it with pxmFreeComponentList (no
   context: the records come from the C heap). PXM_ERR_NULL_POINTER null
   out; PXM_ERR_BAD_ARG bad connectivity; PXM_ERR_NO_MEMORY; validator codes. */
PxmError pxmCollectComponents(PxmContext* ctx, const pixr* image, int32_t minWidth,
                              int32_t minHeight, int32_t connectivity, PxmComponent** out);
/* One C-heap block holding the box and up to runCount runs of the list
   (newest first), freed with pxmFreeComponentList. PXM_OK;
   PXM_ERR_NO_MEMORY; PXM_ERR_NULL_POINTER null out. */
PxmError pxmMakeComponent(int32_t x, int32_t y, int32_t width, int32_t height, int32_t runCount,
                          const PxmRunNode* runList, PxmComponent** out);
/* Extraction callback: puts a new component at the front of the
   collector's list; PXM_ERR_NO_MEMORY (reported) when memory runs out. */
int pxmCollectOneComponent(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t pixels, int32_t runs, const PxmRunNode* runList);

/* Sets the component's pixels, moved by the offsets, in a bilevel one-plane
   image; pixels outside the image area are left out. PXM_ERR_NULL_POINTER
   null component; validator codes. */
PxmError pxmDrawComponent(PxmContext* ctx, const PxmComponent* component, int32_t columnOffset,
                          int32_t rowOffset, pixr* image);
/* Core: the same on a buffer, clipped to the clip rectangle (buffer
   coordinates). PXM_OK; PXM_ERR_BAD_ARG null buffer or component. */
PxmError pxmDrawComponentRuns(uint32_t* base, int32_t stride, const PxmComponent* component,
                              int32_t columnOffset, int32_t rowOffset, int32_t clipX, int32_t clipY,
                              int32_t clipWidth, int32_t clipHeight);
/* Frees every record and clears *head; PXM_OK (an empty list too),
   PXM_ERR_NULL_POINTER null holder. */
PxmError pxmFreeComponentList(PxmComponent** head);

#ifdef __cplusplus
}
#endif

#endif
