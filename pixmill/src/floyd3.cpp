// Whole-image grey diffusion from 8 bits to 2 bits.
#include <pixmill/floyd.h>

#include "floyd_internal.h"
#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "floyd3";
}  // namespace

extern "C" {

PxmError pxmFloydGrey8To2(PxmContext* ctx, const pixr* source, const PxmRect* rect,
                          const uint8_t* tone, pixr** out) {
    return pxm::floyd::diffuseImage(ctx, kSrcFile, 8, 2, source, rect, tone, out);
}

}  // extern "C"
