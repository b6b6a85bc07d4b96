// ANDing a bilevel image with another enlarged by replication.
#include <pixmill/expand.h>

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {

bool validFrame(const void* a, const void* b, int32_t fullWidth, int32_t fullHeight) {
    return a && b && fullWidth >= 2 * pxm::kBorder && fullHeight >= 2 * pxm::kBorder;
}

template <typename T, typename Build, typename Kernel>
PxmError expandAnd(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                   int32_t srcFullHeight, int32_t outStride, Build build, Kernel kernel) {
    if (!validFrame(src, out, srcFullWidth, srcFullHeight)) return PXM_ERR_BAD_ARG;
    T* table = nullptr;
    PxmError err = build(1, &table);
    if (err != PXM_OK) return err;
    kernel(reinterpret_cast<uint32_t*>(pxm::areaOf(out, outStride, 1)), outStride,
           reinterpret_cast<const uint32_t*>(pxm::areaOf(src, srcStride, 1)), srcStride,
           srcFullWidth - 2 * pxm::kBorder, srcFullHeight - 2 * pxm::kBorder, table);
    pxm::heapFree(table);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmExpandAnd2(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride) {
    return expandAnd<uint16_t>(src, srcStride, out, srcFullWidth, srcFullHeight, outStride,
                               pxmBuildExpandTable2, pxmExpandRows2And);
}
PxmError pxmExpandAnd4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride) {
    return expandAnd<uint32_t>(src, srcStride, out, srcFullWidth, srcFullHeight, outStride,
                               pxmBuildExpandTable4, pxmExpandRows4And);
}
PxmError pxmExpandAnd8(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t srcFullWidth,
                       int32_t srcFullHeight, int32_t outStride) {
    return expandAnd<uint32_t>(src, srcStride, out, srcFullWidth, srcFullHeight, outStride,
                               pxmBuildExpandTable8, pxmExpandRows8And);
}

}  // extern "C"
