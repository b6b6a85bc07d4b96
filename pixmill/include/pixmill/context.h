/* Library context, allocator sets, error numbers and the error report. */
#ifndef PIXMILL_CONTEXT_H
#define PIXMILL_CONTEXT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result numbers of the library; 0 is success. */
typedef int32_t PxmError;

enum {
    PXM_OK = 0,
    PXM_ERR_NO_MEMORY = 1,
    PXM_ERR_BAD_ARG = 2,
    PXM_ERR_NO_CODE = 5,
    PXM_ERR_NO_KERNEL = 6,
    PXM_ERR_LIST_FULL = 7,
    PXM_ERR_DEPTH = 8,
    PXM_ERR_ANGLE = 9,
    PXM_ERR_NOT_FOUND = 10,
    PXM_ERR_COUNTS_DIFFER = 11,
    PXM_ERR_NOT_PRESENT = 12,
    PXM_ERR_CALLBACK_STOP = 13,
    PXM_ERR_CANCELLED = 14,
    PXM_ERR_STRIP = 16,
    PXM_ERR_RECT_OUTSIDE = 100,
    PXM_ERR_PLANES_DIFFER = 111,
    PXM_ERR_OUTPUT_MISMATCH = 112,
    PXM_ERR_SIZE_DIFFERS = 113,
    PXM_ERR_MODE = 115,
    PXM_ERR_MODE_RANGE = 117,
    PXM_ERR_NULL_POINTER = 118,
    PXM_ERR_OUTPUT_SET = 120,
    PXM_ERR_NO_CONTEXT = 121,
    PXM_ERR_ATTRIBUTE = 1000,
    PXM_ERR_DEPTH_NOT_ALLOWED = 1001,
    PXM_ERR_PLANES_NOT_ALLOWED = 1002,
    PXM_ERR_NULL_IMAGE = 1003,
    PXM_ERR_BORDER_NOT_ALLOWED = 1004,
    PXM_ERR_NO_STREL_MANAGER = 4001,
    PXM_ERR_STREL_NOT_RECT = 4002,
    PXM_ERR_STREL_ID = 4003,
    PXM_ERR_STREL_NOT_BUILT = 4004,
    PXM_ERR_BLANK_PAGE = 5000,
    PXM_ERR_CURVE = 5001,
    PXM_ERR_SHADING_MODE = 7002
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

/* Makes a context. The pixel set comes first, the record set second; null
   routines are replaced by the defaults. The context gets its own
   structuring-element manager. Results: 0; 2 when *out already holds a
   context (nothing reported); 1 when memory runs out; the code of a failing
   sub-step (the context is freed again and *out left untouched). */
PxmError pxmCreateContext(PxmAllocFn alloc1, PxmCallocFn calloc1, PxmReallocFn realloc1,
                          PxmFreeFn free1, uintptr_t user1, PxmAllocFn alloc0,
                          PxmCallocFn calloc0, PxmReallocFn realloc0, PxmFreeFn free0,
                          uintptr_t user0, PxmErrorFn errorFn, uintptr_t errorUser,
                          PxmContext** out);

/* Releases the context's element manager and frees the context through its
   own record set; clears *context. 121 for no context; a manager failure is
   returned and the context kept. */
PxmError pxmDestroyContext(PxmContext** context);

/* Stores the routines of one set (0 records, 1 pixels) unchanged, null
   routines included. 121 for no context, 2 for another set index. */
PxmError pxmSetAllocators(PxmContext* context, int32_t set, PxmAllocFn alloc, PxmCallocFn calloc,
                          PxmReallocFn realloc, PxmFreeFn free, uintptr_t user);

/* 121 for no context. */
PxmError pxmSetErrorHandler(PxmContext* context, PxmErrorFn errorFn, uintptr_t errorUser);

/* Formats "--Pixmill Error-- File:%s Line:%ld Error: %ld\n" and hands it to
   the context's error callback; silent without context or callback. Always 0. */
PxmError pxmReportError(PxmContext* context, const char* file, long line, long code);

/* Allocates rowCount zero-filled rows of cellsPerRow 16-bit cells and the
   array of row pointers, all through set 0. 1 when any allocation fails or
   there is no context (nothing is left allocated, *out not written). */
PxmError pxmAllocCellRows(PxmContext* context, int32_t cellsPerRow, int32_t rowCount,
                          uint16_t*** out);

#ifdef __cplusplus
}
#endif

#endif
