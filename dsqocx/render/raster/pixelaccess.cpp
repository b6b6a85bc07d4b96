/*
 * Each call turns the run-time depth into the compile-time one the row templates need, through
 * WithDepth; rows starts null, so it must be set before pixels of a supported depth are touched.
 */
#include "render/raster/pixelaccess.h"

#include "render/raster/bitmap.h"

namespace dsq {

PixelAccessC::PixelAccessC(int32_t depth, int32_t w, int32_t h)
    : bits(depth), width(w), height(h), stride(int32_t(RowStride(uint32_t(w), uint32_t(depth)))) {}

uint32_t PixelAccessC::GetPixel(int32_t x, int32_t row) const {
    uint32_t value = 0;
    WithDepth(bits, [&](auto depth) { value = GetRowPixel<decltype(depth)::value>(Row(row), x); });
    return value;
}

void PixelAccessC::SetPixel(int32_t x, int32_t row, uint32_t value) {
    WithDepth(bits, [&](auto depth) { SetRowPixel<decltype(depth)::value>(Row(row), x, value); });
}

}  // namespace dsq
