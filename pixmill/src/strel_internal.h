// Internal view of the element manager.
#pragma once

#include <pixmill/strel.h>

namespace pxm {

// Context of C-heap routines owned by the shared manager: the shared
// manager and the standard elements it holds are allocated and freed through
// it, so that they outlive any one caller's allocators.
PxmContext* sharedHeapContext();

}  // namespace pxm
