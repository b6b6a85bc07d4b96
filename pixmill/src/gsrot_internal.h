// Internals of grey rotation that the worker, the row kernels and the tests
// share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pxm {

// The depth-8 weights split into byte tables by phase pair: 64 x 256 low
// bytes, then 64 x 256 high bytes, indexed by the whole pixel.
constexpr size_t kGreySplitBytes = 2 * 64 * 256;
void buildGreySplit8(const uint16_t* weights, uint8_t* split);

// pxmRotateGreyRow8 on the split tables for output pixels xa .. xb - 1 (the
// same sums), with vector forms where kernelSimd allows; colSlope >= 0.
void greyRowSplit8(const uint8_t* src, ptrdiff_t stride, uint32_t* out, int32_t width, int32_t c,
                   int32_t sc, int64_t X, int64_t Y, const uint16_t* weights, const uint8_t* split,
                   int32_t height, int32_t xa, int32_t xb);

}  // namespace pxm
