// The nearest-index rules of the standard colour tables, inline for the
// loops that map every pixel of an image. Each answers what
// ColorTableC::NearestIndex answers for a table of its kind.
#ifndef DSQ_RENDER_RASTER_NEAREST_H
#define DSQ_RENDER_RASTER_NEAREST_H

#include <array>
#include <cstdint>

namespace dsq::nearest {

// Per component value: (c + 8) / 17, the cube map's 4-bit level.
inline constexpr std::array<uint8_t, 256> kLevel17 = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>((c + 8) / 17);
    return t;
}();
// Per component value: whether it is a half-tone (below 8, or 123 to 132).
inline constexpr std::array<uint8_t, 256> kHalfTone = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = c < 8 || (c >= 123 && c <= 132);
    return t;
}();
// Per component value: the sixteen-colour map's 3-bit level of c + 4 (c
// itself from 252 up).
inline constexpr std::array<uint8_t, 256> kLevel32 = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>((c < 252 ? c + 4 : c) >> 5);
    return t;
}();

// The colour cube: the entries 247 to 253 for colours of half-tones only
// (black aside), 254 for (192, 192, 192), else the inverse map.
inline uint8_t CubeIndex(const uint8_t* map, uint8_t r, uint8_t g, uint8_t b) {
    if (kHalfTone[r] & kHalfTone[g] & kHalfTone[b]) {
        const int code = ((r < 8 ? -2 : 0) - (g < 8 ? 1 : 0) + 3) * 2 - (b < 8 ? 1 : 0) + 1;
        if (code != 0) return static_cast<uint8_t>(246 + code);
    }
    if (r == 192 && g == 192 && b == 192) return 254;
    return map[kLevel17[r] << 8 | kLevel17[g] << 4 | kLevel17[b]];
}

inline uint8_t SixteenIndex(const uint8_t* map, uint8_t r, uint8_t g, uint8_t b) {
    return map[kLevel32[r] << 6 | kLevel32[g] << 3 | kLevel32[b]];
}

// Black and white by luminance with the weights 30, 54 and 11.
constexpr int Luminance(uint8_t r, uint8_t g, uint8_t b) {
    return (30 * r + 54 * g + 11 * b + 50) / 100;
}
constexpr uint8_t BlackWhiteIndex(uint8_t r, uint8_t g, uint8_t b) {
    return Luminance(r, g, b) > 128 ? 1 : 0;
}

}  // namespace dsq::nearest

#endif
