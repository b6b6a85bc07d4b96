// Scan callback that turns each component into a bounding rectangle.
#include <pixmill/ccs.h>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "fill6";
}

extern "C" {

int pxmAddComponentRect(uintptr_t user, int32_t x, int32_t y, int32_t width, int32_t height,
                        int32_t pixels, int32_t runs, int32_t seedX, int32_t seedRow) {
    auto* collector = reinterpret_cast<PxmRectCollector*>(user);
    PxmRect* r = nullptr;
    // The scan counts columns and rows from the start of the bordered data, so 32 comes off:
    // column 37 becomes 5.
    PxmError err = pxmCreateRect(collector->ctx, x - 32, y - 32, width, height, &r);
    if (err != PXM_OK) {
        // Kept here because a non-zero return only makes the scan report a callback stop.
        collector->error = err;
        return PXM_FAIL(collector->ctx, err);
    }
    r->user[0] = (uint32_t)pixels;
    r->user[1] = (uint32_t)runs;
    r->user[2] = (uint32_t)(seedX - 32);
    r->user[3] = (uint32_t)(seedRow - 32);
    // Pushed at the front, so the list runs from last completed to first.
    r->next = collector->head;
    if (collector->head) collector->head->prev = r;
    collector->head = r;
    return 0;
}

}  // extern "C"
