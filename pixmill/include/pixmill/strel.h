/* Structuring elements and the element manager. */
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
   compiled codes are single blocks from allocator set 0, made on first use
   by the morphology and freed with the element. */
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
   context's reference counts. */
typedef struct PxmStrelManager {
    struct PxmStrelManager* shared; /* the shared manager points to itself */
    int32_t contextCount;           /* shared manager only */
    uint32_t baseLoaded;            /* standard elements 1-45 held */
    uint32_t extraLoaded;           /* standard elements 46-56 held */
    PxmStrelSlot* slots;            /* PXM_STREL_SLOTS slots, slot n for id n */
} PxmStrelManager;

/* New element of width x height don't-care cells, centre (0, 0), kind 65.
   *out is written also on failure (then null). 1 when memory runs out. */
PxmError pxmCreateStrel(PxmContext* ctx, int32_t width, int32_t height, PxmStrel** out);
/* Frees cells, compiled codes and record; clears *strel. Empty pointer: 0. */
PxmError pxmDestroyStrel(PxmContext* ctx, PxmStrel** strel);
/* Frees both compiled codes. 118 for a null element. */
PxmError pxmFreeStrelCode(PxmContext* ctx, PxmStrel* strel);

/* Called by context creation and destruction. */
PxmError pxmAttachStrelManager(PxmContext* ctx);
PxmError pxmDetachStrelManager(PxmContext* ctx);
/* A manager record with its zeroed slot table; *out must be empty. */
PxmError pxmAllocStrelManager(PxmContext* ctx, PxmStrelManager** out);
/* Releases everything the manager holds, frees it, clears *manager. */
PxmError pxmFreeStrelManager(PxmContext* ctx, PxmStrelManager** manager);
/* Drops one reference of id (null manager: the context's). 4003 for an id
   outside 1-64, 12 when the manager holds none. */
PxmError pxmReleaseStdStrel(PxmContext* ctx, PxmStrelManager* manager, int32_t id);
PxmError pxmReleaseAllStdStrels(PxmContext* ctx, PxmStrelManager* manager);
/* The process's shared manager, null while no context exists. */
PxmStrelManager* pxmSharedStrelManager(void);

#ifdef __cplusplus
}
#endif

#endif
