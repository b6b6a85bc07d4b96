/* Library context, allocator sets, result codes and the error report.

   Ownership. Whatever the library hands out belongs to the caller until it
   goes back through the destroyer its header names (pxmDestroyImage,
   pxmDestroyRect, pxmDestroyStrel, pxmFreeCellRows, pxmFreeHist, ...).
   Destroyers take the address of the caller's pointer and clear it. A block
   made through a context is freed through that context (or one with the
   same allocator sets), so a context must outlive everything made through
   it. Blocks that raw cores hand out (component lists, pools, pack and
   spread tables) come from the C heap and their destroyers need no
   context. What a caller passes in (tables, palettes, rectangles, elements,
   images) stays the caller's and is not copied; a call keeps no reference
   to it beyond its return unless its header says so.

   Threads. The library starts no threads. A context, and everything made
   through it, is used by one thread at a time; different contexts may be
   used on different threads at the same time. The standard structuring
   elements are shared by all contexts: the manager that holds them is
   locked inside the library, their plans are made when they are built,
   and callers only read them. Raw cores touch nothing but what they are
   given, and the tables the library keeps are constants. */
#ifndef PIXMILL_CONTEXT_H
#define PIXMILL_CONTEXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result numbers of the library; 0 is success. Entry functions report every
   failure through pxmReportError; raw cores return their small numbers
   without reports. */
typedef int32_t PxmError;

enum {
    PXM_OK = 0,
    PXM_ERR_NO_MEMORY = 1,         /* an allocation failed, or no context to allocate through */
    PXM_ERR_BAD_ARG = 2,           /* an argument out of range (also a null buffer to a core) */
    PXM_ERR_NO_CODE = 5,           /* an element cannot be compiled into a plan */
    PXM_ERR_NO_KERNEL = 6,         /* no row routine fits, or a core got a depth it does not take */
    PXM_ERR_LIST_FULL = 7,         /* a run list or plan storage is full */
    PXM_ERR_DEPTH = 8,             /* a raster core got a depth it does not take, or two differ */
    PXM_ERR_ANGLE = 9,             /* an angle beyond what a shear worker takes */
    PXM_ERR_NOT_FOUND = 10,        /* nothing found */
    PXM_ERR_COUNTS_DIFFER = 11,    /* two counted curves of different lengths */
    PXM_ERR_NOT_PRESENT = 12,      /* something required is missing (plane, element, table) */
    PXM_ERR_CALLBACK_STOP = 13,    /* a callback asked to stop */
    PXM_ERR_CANCELLED = 14,        /* the progress poll asked to stop */
    PXM_ERR_STRIP = 16,            /* a strip does not match the run under way */
    PXM_ERR_RECT_OUTSIDE = 100,    /* a position or rectangle not inside the image */
    PXM_ERR_PLANES_DIFFER = 111,   /* two images with different plane counts */
    PXM_ERR_OUTPUT_MISMATCH = 112, /* a given output does not fit the operation */
    PXM_ERR_SIZE_DIFFERS = 113,    /* two images (or planes) differ in size, depth or resolution */
    PXM_ERR_MODE = 115,            /* a mode or factor outside the accepted set */
    PXM_ERR_MODE_RANGE = 117,      /* a binarization mode outside 0-2 */
    PXM_ERR_NULL_POINTER = 118,    /* a required pointer is null */
    PXM_ERR_OUTPUT_SET = 120,      /* an output pointer that must be empty holds an object */
    PXM_ERR_NO_CONTEXT = 121,      /* no library context */
    PXM_ERR_ATTRIBUTE = 1000,      /* layout flag, stride or buffer the operation cannot take */
    PXM_ERR_DEPTH_NOT_ALLOWED = 1001,  /* depth not accepted (or unknown) */
    PXM_ERR_PLANES_NOT_ALLOWED = 1002, /* plane count not accepted (or planes malformed) */
    PXM_ERR_NULL_IMAGE = 1003,         /* null image, plane or pixel buffer */
    PXM_ERR_BORDER_NOT_ALLOWED = 1004, /* border not accepted */
    PXM_ERR_NO_STREL_MANAGER = 4001,
    PXM_ERR_STREL_NOT_RECT = 4002,
    PXM_ERR_STREL_ID = 4003,
    PXM_ERR_STREL_NOT_BUILT = 4004,
    PXM_ERR_BLANK_PAGE = 5000,
    PXM_ERR_CURVE = 5001,
    PXM_ERR_SHADING_MODE = 7002,

    /* The same numbers under the names of their other uses. */
    PXM_ERR_DEPTH_DIFFERS = PXM_ERR_SIZE_DIFFERS,      /* two images of different depths */
    PXM_ERR_RESOLUTION_DIFFERS = PXM_ERR_SIZE_DIFFERS, /* resolutions too far apart */
    PXM_ERR_SOURCE_ATTRIBUTE = PXM_ERR_OUTPUT_SET      /* a source's attribute word is not 0 */
};

/* Allocator routines. The reserved argument is always 0; the user value is
   the one stored with the set the routine belongs to. */
typedef void* (*PxmAllocFn)(size_t size, uintptr_t reserved, uintptr_t user);
typedef void* (*PxmCallocFn)(size_t count, size_t size, uintptr_t reserved, uintptr_t user);
typedef void* (*PxmReallocFn)(void* block, size_t size, uintptr_t reserved, uintptr_t user);
typedef void (*PxmFreeFn)(void* block, uintptr_t reserved, uintptr_t user);
/* Receives every formatted error line; the text is valid during the call only. */
typedef void (*PxmErrorFn)(uintptr_t user, const char* text);

struct PxmStrelManager;

/* Allocator set 0 serves records and tables, set 1 pixel buffers. The two
   sets are interleaved routine by routine. */
enum { PXM_SET_RECORDS = 0, PXM_SET_PIXELS = 1 };

typedef struct PxmContext {
    PxmAllocFn alloc[2];
    PxmCallocFn calloc[2];
    PxmReallocFn realloc[2];
    PxmFreeFn free[2];
    uintptr_t user[2];
    struct PxmStrelManager* strelManager;
    PxmErrorFn errorFn;
    uintptr_t errorUser;
} PxmContext;

/* C-heap defaults used wherever a creator passes a null routine. */
void* pxmDefaultAlloc(size_t size, uintptr_t reserved, uintptr_t user);
void* pxmDefaultCalloc(size_t count, size_t size, uintptr_t reserved, uintptr_t user);
void* pxmDefaultRealloc(void* block, size_t size, uintptr_t reserved, uintptr_t user);
void pxmDefaultFree(void* block, uintptr_t reserved, uintptr_t user);

/* Makes a context; the caller destroys it with pxmDestroyContext. The pixel
   set comes first, the record set second; null routines are replaced by the
   defaults. The context gets its own structuring-element manager.
   PXM_ERR_BAD_ARG when *out already holds a context (nothing reported);
   PXM_ERR_NO_MEMORY; the code of a failing sub-step (the context is freed
   again and *out left untouched). */
PxmError pxmCreateContext(PxmAllocFn alloc1, PxmCallocFn calloc1, PxmReallocFn realloc1,
                          PxmFreeFn free1, uintptr_t user1, PxmAllocFn alloc0, PxmCallocFn calloc0,
                          PxmReallocFn realloc0, PxmFreeFn free0, uintptr_t user0,
                          PxmErrorFn errorFn, uintptr_t errorUser, PxmContext** out);

/* Releases the context's element manager and frees the context through its
   own record set; clears *context. PXM_ERR_NO_CONTEXT for no context; a
   manager failure is returned and the context kept. */
PxmError pxmDestroyContext(PxmContext** context);

/* Stores the routines of one set (PXM_SET_RECORDS, PXM_SET_PIXELS)
   unchanged, null routines included; blocks already made must still be
   freed by routines that match. PXM_ERR_NO_CONTEXT; PXM_ERR_BAD_ARG for
   another set index. */
PxmError pxmSetAllocators(PxmContext* context, int32_t set, PxmAllocFn alloc, PxmCallocFn calloc,
                          PxmReallocFn realloc, PxmFreeFn free, uintptr_t user);

/* PXM_ERR_NO_CONTEXT for no context. */
PxmError pxmSetErrorHandler(PxmContext* context, PxmErrorFn errorFn, uintptr_t errorUser);

/* Formats "--Pixmill Error-- File:%s Line:%ld Error: %ld\n" and hands it to
   the context's error callback; silent without context or callback.
   Always PXM_OK. */
PxmError pxmReportError(PxmContext* context, const char* file, long line, long code);

/* Allocates rowCount zero-filled rows of cellsPerRow 16-bit cells and the
   array of row pointers, all through set 0; the caller frees them with
   pxmFreeCellRows. PXM_ERR_NULL_POINTER for a null out; PXM_ERR_NO_MEMORY
   when any allocation fails or there is no context (nothing is left
   allocated, *out not written). */
PxmError pxmAllocCellRows(PxmContext* context, int32_t cellsPerRow, int32_t rowCount,
                          uint16_t*** out);
/* Frees the rowCount rows and the row array made by pxmAllocCellRows and
   clears *rows; an empty pointer gives PXM_OK. PXM_ERR_NULL_POINTER for a
   null pointer, PXM_ERR_NO_CONTEXT without a context (nothing freed). */
PxmError pxmFreeCellRows(PxmContext* context, uint16_t*** rows, int32_t rowCount);

#ifdef __cplusplus
}
#endif

#endif
