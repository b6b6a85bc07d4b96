// Ternary raster operations on rows of 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win::gdi {

// The truth table of a raster operation code: bit (4p + 2s + d) is the
// result for pattern bit p, source bit s and destination bit d.
constexpr uint8_t ropFunction(uint32_t rop) {
    return uint8_t(rop >> 16);
}
constexpr bool ropUsesSource(uint8_t f) {
    return (((f >> 2) ^ f) & 0x33) != 0;
}
constexpr bool ropUsesPattern(uint8_t f) {
    return (((f >> 4) ^ f) & 0x0F) != 0;
}

// d[i] = f(p[i], s[i], d[i]) on every bit; the results' top bytes are set.
// s and p may be null when f does not use them; s must not overlap d unless
// it is d itself.
void ropRow(uint8_t f, uint32_t* d, const uint32_t* s, const uint32_t* p, size_t n) noexcept;

}  // namespace win::gdi
