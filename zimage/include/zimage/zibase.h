/* Handles, result codes, instances, progress and the blocks the image
   module hands out. Every export takes 32-bit arguments (and pointers), the
   instance or object handle first, and returns a ZI_Result unless it says
   otherwise. No export may run while another runs, and a progress callback
   must not call back into the module. */
#ifndef ZIMAGE_ZIBASE_H
#define ZIMAGE_ZIBASE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A 32-bit serial number naming an instance, image or stream; never 0, and
   never issued twice in the life of the process. */
typedef uint32_t ZI_Handle;

/* Result of an export: a failure exactly when it lies in -1000..-989;
   every other value, 1 included, counts as success. */
typedef int32_t ZI_Result;

enum {
    ZI_BLANK_PAGE = 1, /* the content search found nothing */
    ZI_OK = 0,
    ZI_ERR_NO_MEMORY = -1000,
    ZI_ERR_BAD_ARGUMENT = -999,
    ZI_ERR_BAD_INSTANCE = -998,
    ZI_ERR_BAD_IMAGE = -997, /* unknown, without pixels, of another instance, or a held mask */
    ZI_ERR_TYPE_NOT_SUPPORTED = -996,
    ZI_ERR_BAD_HANDLE = -995, /* unknown stream or session */
    ZI_ERR_NO_AREA = -994,
    ZI_ERR_NOT_SUPPORTED = -993,
    ZI_ERR_PROCESSING = -992,
    ZI_ERR_CANCELLED = -991,
    ZI_ERR_COLOR = -990,
    ZI_ERR_NO_COLOR_LIBRARY = -989
};

static inline int ZI_Failed(ZI_Result result) {
    return result >= ZI_ERR_NO_MEMORY && result <= ZI_ERR_NO_COLOR_LIBRARY;
}

/* Allocator callbacks of an instance; each receives the instance's user
   data first. A null callback is replaced by the standard heap routine of
   the same role. */
typedef void* (*ZI_AllocFn)(uint32_t userData, uint32_t size);
typedef void* (*ZI_CallocFn)(uint32_t userData, uint32_t count, uint32_t size);
typedef void* (*ZI_ReallocFn)(uint32_t userData, void* block, uint32_t size);
typedef void (*ZI_FreeFn)(uint32_t userData, void* block);

/* Optional settings of ZI_InitInstance. */
typedef struct ZI_InstanceSettings {
    uint32_t size; /* sizeof(ZI_InstanceSettings) */
    uint32_t userData;
    ZI_AllocFn alloc;
    ZI_CallocFn calloc;
    ZI_ReallocFn realloc;
    ZI_FreeFn free;
} ZI_InstanceSettings;

/* The operation an instance runs, as the progress callback learns it. */
typedef int32_t ZI_Operation;

enum {
    ZI_OP_IDLE = 0,
    ZI_OP_ADJUST_BRIGHTNESS_CONTRAST = 1,
    ZI_OP_APPLY_MASK = 2,
    ZI_OP_AUTO_CROP = 3,
    ZI_OP_AUTO_CROP_DETECT = 4,
    ZI_OP_AUTO_DESKEW = 5,
    ZI_OP_AUTO_IMAGE_ENHANCE = 6,
    ZI_OP_AUTO_ORIENT = 7,
    ZI_OP_AUTO_ORIENT_DETECT = 8,
    ZI_OP_AUTOSCAN = 9,
    ZI_OP_AUTO_SEGMENT = 10,
    ZI_OP_AUTO_SEGMENTS_FIND = 11,
    ZI_OP_AUTO_SKEW_DETECT = 12,
    ZI_OP_BLUR = 13,
    ZI_OP_CLEAR = 14,
    ZI_OP_CROP = 15,
    ZI_OP_GET = 16,
    ZI_OP_HAS_COLOR_DETECT = 17,
    ZI_OP_INVERT = 18,
    ZI_OP_MERGE_SEGMENTS = 19,
    ZI_OP_MOIRE_CORRECT = 20,
    ZI_OP_PUT = 21,
    ZI_OP_REMOVE_LINES = 22,
    ZI_OP_REMOVE_PEPPER = 23,
    ZI_OP_REMOVE_SHADING = 24,
    ZI_OP_ROTATE = 25,
    ZI_OP_SCALE_AND_DEPTH_CONV = 26,
    ZI_OP_SEGMENT_IMAGE = 27,
    ZI_OP_SHARPEN = 28,
    ZI_OP_COLOR_MATCH = 29
};

/* Receives the progress instance's handle and the running operation; a
   non-zero answer stops the operation, which then returns
   ZI_ERR_CANCELLED. Called at most about three times a second. */
typedef int32_t (*ZI_ProgressFn)(ZI_Handle instance, ZI_Operation operation);

/* Starts an instance and writes its handle to *instance. reserved is not
   read; settings may be null. Every allocation of the instance goes through
   its callbacks. Restarts the debug trace. Results: 0; -999 for a settings
   record of another size or a null instance pointer; -1000 or -992 when the
   instance, its library context or its structuring elements cannot be made
   (no instance is left). */
ZI_Result ZI_InitInstance(uint32_t reserved, const ZI_InstanceSettings* settings,
                          ZI_Handle* instance);

/* Ends the instance together with every image and stream it still owns.
   Results: 0; -998 when the handle names no instance. */
ZI_Result ZI_EndInstance(ZI_Handle instance);

/* Frees a block the module handed out on behalf of the instance (a
   brightness/contrast map) through the instance's free routine.
   Results: 0; -998. */
ZI_Result ZI_MemFree(ZI_Handle instance, void* block);

/* Makes the instance the one whose callback receives every progress report
   of the process (null: none), replacing any earlier one. Results: 0; -998. */
ZI_Result ZI_SetProgressFunc(ZI_Handle instance, ZI_ProgressFn progress);

#ifdef __cplusplus
}
#endif

#endif
