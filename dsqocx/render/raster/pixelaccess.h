// Pixel access to rows of 1, 2, 4, 8 or 24 bits per pixel in a block the
// accessor does not own. Values are indices, or for 24 bits the pixel's
// bytes b0, b1, b2 as b0 << 16 | b1 << 8 | b2.
#ifndef DSQ_RENDER_RASTER_PIXELACCESS_H
#define DSQ_RENDER_RASTER_PIXELACCESS_H

#include <cstdint>
#include <type_traits>

#include "core/model/objectroot.h"

namespace dsq {

// Pixel x of a row at a depth known to the compiler (loops over pixels).
template <int Bits>
inline uint32_t GetRowPixel(const uint8_t* p, int32_t x) {
    if constexpr (Bits == 1) return p[x / 8] >> (7 - x % 8) & 1;
    if constexpr (Bits == 2) return p[x / 4] >> (6 - 2 * (x % 4)) & 3;
    if constexpr (Bits == 4) return x % 2 ? p[x / 2] & 15 : p[x / 2] >> 4;
    if constexpr (Bits == 8) return p[x];
    if constexpr (Bits == 24)
        return uint32_t(p[3 * x]) << 16 | uint32_t(p[3 * x + 1]) << 8 | p[3 * x + 2];
    return 0;
}

template <int Bits>
inline void SetRowPixel(uint8_t* p, int32_t x, uint32_t value) {
    const auto put = [&](int32_t byte, int shift, unsigned mask) {
        p[byte] = static_cast<uint8_t>((p[byte] & ~(mask << shift)) | (value & mask) << shift);
    };
    if constexpr (Bits == 1) put(x / 8, 7 - x % 8, 1);
    if constexpr (Bits == 2) put(x / 4, 6 - 2 * (x % 4), 3);
    if constexpr (Bits == 4) put(x / 2, x % 2 ? 0 : 4, 15);
    if constexpr (Bits == 8) p[x] = static_cast<uint8_t>(value);
    if constexpr (Bits == 24) {
        p[3 * x] = static_cast<uint8_t>(value >> 16);
        p[3 * x + 1] = static_cast<uint8_t>(value >> 8);
        p[3 * x + 2] = static_cast<uint8_t>(value);
    }
}

// Calls f(std::integral_constant<int, bits>) for a depth of 1, 2, 4, 8 or
// 24; answers false, calling nothing, for another.
template <typename F>
bool WithDepth(int32_t bits, F&& f) {
    switch (bits) {
        case 1:
            f(std::integral_constant<int, 1>{});
            return true;
        case 2:
            f(std::integral_constant<int, 2>{});
            return true;
        case 4:
            f(std::integral_constant<int, 4>{});
            return true;
        case 8:
            f(std::integral_constant<int, 8>{});
            return true;
        case 24:
            f(std::integral_constant<int, 24>{});
            return true;
        default:
            return false;
    }
}

class PixelAccessC : public ObjectC {
  public:
    // The stride is computed from the width and depth; the user sets rows.
    PixelAccessC(int32_t bits, int32_t width, int32_t height);

    // Pixel x of block row `row`; 0 for another depth.
    uint32_t GetPixel(int32_t x, int32_t row) const;
    // Sets only the pixel's bits; another depth changes nothing.
    void SetPixel(int32_t x, int32_t row, uint32_t value);

    uint8_t* Row(int32_t row) const { return rows + uint64_t(stride) * uint64_t(row); }

    int32_t bits;
    uint8_t* rows = nullptr;
    int32_t width;
    int32_t height;
    int32_t stride;
};

}  // namespace dsq

#endif
