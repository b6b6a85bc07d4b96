// The base set of standard structuring elements: ids 1-45.
#include <pixmill/strel.h>

#include "strel_internal.h"

namespace {
constexpr char kSrcFile[] = "strel1";
constexpr int32_t kFirst = 1;
constexpr int32_t kLast = 45;
}  // namespace

extern "C" {

PxmError pxmLoadBaseStrels(PxmContext* ctx) {
    return pxm::loadStdSet(ctx, kFirst, kLast, &PxmStrelManager::baseLoaded, kSrcFile);
}

PxmError pxmFreeBaseStrels(PxmContext* ctx) {
    return pxm::freeStdSet(ctx, kFirst, kLast, &PxmStrelManager::baseLoaded, kSrcFile);
}

}  // extern "C"
