/* Structuring elements and the element manager.

   Ownership and threads. An element the caller builds (pxmCreateStrel and
   the builders below) is the caller's: destroy it with pxmDestroyStrel
   through the context that made it; its plans, made on first use, go with
   it, and like every object of a context it is used by one thread at a
   time. Standard elements belong to the process's shared manager, which is
   locked inside the library: they are built once, with their plans, when
   the first context loads them, and freed when the last reference goes.
   Contexts on any thread may use them at once, reading only: callers never
   change, compile or destroy a standard element. */
#ifndef PIXMILL_STREL_H
#define PIXMILL_STREL_H

#include <pixmill/context.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Cell values. */
enum { PXM_CELL_DONT_CARE = 0, PXM_CELL_HIT = 1, PXM_CELL_MISS = 2 };

enum {
    PXM_STD_STREL_FIRST = 1,
    PXM_STD_STREL_LAST = 64,
    PXM_STREL_KIND_CUSTOM = 65, /* kind of every element the manager did not build */
    PXM_STREL_SLOTS = 66
};

/* A grid of cells around a centre; cell (i, j) is cells[j][i] and lies at
   offset (i - centreX, j - centreY) from the pixel being computed. The
   compiled codes are single blocks (plans) from allocator set 0, made on
   first use by the morphology (at load for standard elements) and freed
   with the element. */
typedef struct PxmStrel {
    int32_t width;
    int32_t height;
    int32_t centreX;
    int32_t centreY;
    int32_t kind; /* standard id 1-64, or 65 */
    uint16_t** cells;
    void* erosionCode;
    void* dilationCode;
    uint32_t compileFlag; /* 1 while compiling may still be tried */
    uint32_t step;        /* bytes of a destination row one pass of a compiled code covers */
} PxmStrel;

typedef struct PxmStrelSlot {
    PxmStrel* strel;
    int32_t count;
} PxmStrelSlot;

/* The process has one shared manager that owns the standard elements; each
   context has a manager of its own holding the same pointers with that
   context's reference counts. Standard elements and their compiled codes
   are allocated through the C heap, not through any context. */
typedef struct PxmStrelManager {
    struct PxmStrelManager* shared; /* the shared manager points to itself */
    int32_t contextCount;           /* shared manager only */
    uint32_t baseLoaded;            /* standard elements 1-45 held */
    uint32_t extraLoaded;           /* standard elements 46-56 held */
    PxmStrelSlot* slots;            /* PXM_STREL_SLOTS slots, slot n for id n */
} PxmStrelManager;

/* New element of width x height don't-care cells, centre (0, 0), kind 65;
   the caller destroys it with pxmDestroyStrel. *out is written also on
   failure (then null). PXM_ERR_NULL_POINTER null out; PXM_ERR_BAD_ARG a
   size below 1; PXM_ERR_NO_MEMORY (also without a context). */
PxmError pxmCreateStrel(PxmContext* ctx, int32_t width, int32_t height, PxmStrel** out);
/* Frees cells, compiled codes and record; clears *strel. PXM_OK for an
   empty pointer; PXM_ERR_NULL_POINTER; PXM_ERR_NO_CONTEXT (nothing freed). */
PxmError pxmDestroyStrel(PxmContext* ctx, PxmStrel** strel);
/* Frees both compiled codes. PXM_ERR_NULL_POINTER for a null element. */
PxmError pxmFreeStrelCode(PxmContext* ctx, PxmStrel* strel);

/* Called by context creation and destruction. PXM_ERR_NO_CONTEXT;
   PXM_ERR_NO_STREL_MANAGER (detach without a manager); PXM_ERR_NO_MEMORY. */
PxmError pxmAttachStrelManager(PxmContext* ctx);
PxmError pxmDetachStrelManager(PxmContext* ctx);
/* A manager record with its zeroed slot table over the shared manager;
   *out must be empty (PXM_ERR_OUTPUT_SET). Free it with pxmFreeStrelManager
   through the same context. */
PxmError pxmAllocStrelManager(PxmContext* ctx, PxmStrelManager** out);
/* Releases everything the manager holds, frees it, clears *manager.
   PXM_ERR_BAD_ARG for the shared manager, which only the library frees. */
PxmError pxmFreeStrelManager(PxmContext* ctx, PxmStrelManager** manager);
/* Drops one reference of id (null manager: the context's); the element
   goes with the process's last reference. PXM_ERR_STREL_ID for an id
   outside 1-64, PXM_ERR_NOT_PRESENT when the manager holds none,
   PXM_ERR_NO_STREL_MANAGER, PXM_ERR_NO_CONTEXT. */
PxmError pxmReleaseStdStrel(PxmContext* ctx, PxmStrelManager* manager, int32_t id);
PxmError pxmReleaseAllStdStrels(PxmContext* ctx, PxmStrelManager* manager);
/* The process's shared manager, null while no context exists; for
   inspection while no other thread uses the library. */
PxmStrelManager* pxmSharedStrelManager(void);

/* Standard elements 1-64, built once per process through the shared manager
   and counted per context. The elements stay the manager's: callers never
   destroy them. */

/* Makes standard element id available to this context and counts one more
   reference; the first load in the process builds it with its plans.
   PXM_ERR_NO_CONTEXT; PXM_ERR_NO_STREL_MANAGER; PXM_ERR_BAD_ARG id outside
   1-64; PXM_ERR_NO_MEMORY when the element cannot be built (nothing
   stored). */
PxmError pxmLoadStdStrel(PxmContext* ctx, int32_t id);
/* *out = the context's element of standard id (the manager's: read it,
   never change or destroy it). PXM_ERR_NO_CONTEXT; PXM_ERR_NO_STREL_MANAGER;
   PXM_ERR_NULL_POINTER null out; PXM_ERR_BAD_ARG *out already set;
   PXM_ERR_STREL_ID id outside 1-65; PXM_ERR_STREL_NOT_BUILT not loaded by
   this context (always for 65). */
PxmError pxmGetStdStrel(PxmContext* ctx, int32_t id, PxmStrel** out);
/* Load or release ids 1-45 (base set) and 46-56 (extra set) as one set.
   Loading a loaded set does nothing; a failed load leaves the set released
   and its flag clear. Freeing releases every id in order and stops at the
   first failure (PXM_ERR_NOT_PRESENT for an id not held), leaving the flag
   as it was. PXM_ERR_NO_CONTEXT, PXM_ERR_NO_STREL_MANAGER. */
PxmError pxmLoadBaseStrels(PxmContext* ctx);
PxmError pxmFreeBaseStrels(PxmContext* ctx);
PxmError pxmLoadExtraStrels(PxmContext* ctx);
PxmError pxmFreeExtraStrels(PxmContext* ctx);

/* Element builders; the caller owns the element (pxmDestroyStrel). *out
   must be empty (else PXM_ERR_BAD_ARG); PXM_ERR_NULL_POINTER null out;
   PXM_ERR_BAD_ARG a size below 1; PXM_ERR_NO_MEMORY. */

/* All hits, centre ((width - 1) / 2, (height - 1) / 2). */
PxmError pxmCreateCenteredRectStrel(PxmContext* ctx, int32_t width, int32_t height, PxmStrel** out);
/* All hits with the given centre (which may lie outside the grid). */
PxmError pxmCreateRectStrel(PxmContext* ctx, int32_t width, int32_t height, int32_t centreX,
                            int32_t centreY, PxmStrel** out);
/* Thin horizontal line detector: 5 x (2n + 1), centre (2, n); hits at
   columns 0, 2, 4 of row n, misses at those columns of rows 0 and 2n (the
   hits win for n = 0). PXM_ERR_BAD_ARG for n < 0. */
PxmError pxmCreateThinHLineStrel(PxmContext* ctx, int32_t n, PxmStrel** out);
/* The transposed detector: (2n + 1) x 5, centre (n, 2). */
PxmError pxmCreateThinVLineStrel(PxmContext* ctx, int32_t n, PxmStrel** out);

/* Shape kinds of pxmClassifyStrel. */
enum {
    PXM_STREL_HLINE = 1,    /* one row of hits (also 1 x 1) */
    PXM_STREL_VLINE = 2,    /* one column of two or more hits */
    PXM_STREL_LINE_GAP = 3, /* one row or column with a cell that is not a hit */
    PXM_STREL_RECT = 4,     /* two or more rows and columns, all hits */
    PXM_STREL_OTHER = 6
};
/* *kind = the shape kind. PXM_ERR_BAD_ARG null element; PXM_ERR_NULL_POINTER
   null kind. */
PxmError pxmClassifyStrel(PxmContext* ctx, const PxmStrel* strel, int32_t* kind);
/* Splits an all-hit rectangle into the line width x 1 with the element's
   centre column and the line 1 x height with its centre row; the caller
   owns both. PXM_ERR_BAD_ARG null element, null or filled output;
   PXM_ERR_STREL_NOT_RECT not a rectangle; PXM_ERR_NO_MEMORY (nothing made). */
PxmError pxmSplitRectStrel(PxmContext* ctx, const PxmStrel* strel, PxmStrel** hline,
                           PxmStrel** vline);

#ifdef __cplusplus
}
#endif

#endif
