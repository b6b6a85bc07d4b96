// Internals of the structuring-element family: the context that owns the
// standard elements, their shapes, and the standard sets.
#pragma once

#include <pixmill/strel.h>

#include <cstdint>

#include "pxm_internal.h"

namespace pxm {

// Context of C-heap routines owned by the shared manager: the shared
// manager, the standard elements it holds and their plans are allocated and
// freed through it, so that they outlive any one caller's allocators.
PxmContext* sharedHeapContext();

// Whether an element is one of the standard elements the manager built.
inline bool standardKind(const PxmStrel* s) {
    return s->kind >= PXM_STD_STREL_FIRST && s->kind <= PXM_STD_STREL_LAST;
}

// Builds standard element id (1-64) through ctx with its kind set to id.
// PXM_ERR_BAD_ARG for another id; the builders' codes otherwise (reports
// nothing).
PxmError buildStdStrel(PxmContext* ctx, int32_t id, PxmStrel** out);

// Loads or releases the standard ids first..last as one set whose loaded
// flag is *flag of the context's manager; failures are reported under file.
PxmError loadStdSet(PxmContext* ctx, int32_t first, int32_t last, uint32_t PxmStrelManager::*flag,
                    const char* file);
PxmError freeStdSet(PxmContext* ctx, int32_t first, int32_t last, uint32_t PxmStrelManager::*flag,
                    const char* file);

}  // namespace pxm
