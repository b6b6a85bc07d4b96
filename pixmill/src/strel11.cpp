// The extra set of standard structuring elements: ids 46-56.
#include <pixmill/strel.h>

#include "strel_internal.h"

namespace {
constexpr char kSrcFile[] = "strel11";
constexpr int32_t kFirst = 46;
constexpr int32_t kLast = 56;
}  // namespace

extern "C" {

PxmError pxmLoadExtraStrels(PxmContext* ctx) {
    return pxm::loadStdSet(ctx, kFirst, kLast, &PxmStrelManager::extraLoaded, kSrcFile);
}

PxmError pxmFreeExtraStrels(PxmContext* ctx) {
    return pxm::freeStdSet(ctx, kFirst, kLast, &PxmStrelManager::extraLoaded, kSrcFile);
}

}  // extern "C"
