// The resolution rule of the readers: a missing, zero or unitless density
// is 96 dpi, densities per centimetre are scaled by 2.54, and every result
// is clamped to 1..65535.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zf {

enum class DensityUnit { None, Inch, Centimetre };

inline int32_t dpiOf(double density, DensityUnit unit) {
    if (!(density > 0) || unit == DensityUnit::None) return 96;
    const double dpi = unit == DensityUnit::Centimetre ? density * 2.54 : density;
    return static_cast<int32_t>(std::clamp(std::lround(std::min(dpi, 1e9)), 1L, 65535L));
}

}  // namespace zf
