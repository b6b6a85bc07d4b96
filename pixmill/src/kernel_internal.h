// Internal view of the raw-buffer kernels of reduction, subsampling,
// expansion and table mapping: image-area addressing of bordered buffers,
// bit gathering helpers, and the switch between vector and word forms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pxm {

// Border of every bordered buffer the kernels see, in pixels and rows.
constexpr int32_t kBorder = 32;

// Whether the kernels may take their vector forms where the processor has
// them (the word forms give the same results); tests switch it off to run
// the word forms everywhere.
inline bool kernelSimd = true;

// Address of pixel (0, 0) of a bordered buffer of the given depth.
inline uint8_t* areaOf(void* data, int32_t stride, int32_t depth) {
    return static_cast<uint8_t*>(data) + (size_t)kBorder * (size_t)stride + 4 * (size_t)depth;
}
inline const uint8_t* areaOf(const void* data, int32_t stride, int32_t depth) {
    return static_cast<const uint8_t*>(data) + (size_t)kBorder * (size_t)stride + 4 * (size_t)depth;
}

// Compacts the bits at the odd positions (31, 29, .., 1) of each 32-bit half
// of x into the low 16 bits of that half, in order.
inline uint64_t oddBitsToLow(uint64_t x) {
    x = (x >> 1) & 0x5555555555555555ull;
    x = (x | (x >> 1)) & 0x3333333333333333ull;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    return (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
}

// Compacts the low nibble of every byte of x into a 16-bit value per 32-bit
// half (the nibble of the top byte first).
inline uint64_t lowNibblesToLow(uint64_t x) {
    x &= 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    return (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
}

// The top bit of every group of F pixels of a word (F = 2, 4, 8, 16, 32).
template <int F>
constexpr uint32_t groupTopMask() {
    return F == 32 ? 0x80000000u : (uint32_t)(0xFFFFFFFFull / ((1ull << F) - 1)) << (F - 1);
}

// Every group of F pixels of s folded onto the group's top bit, by OR or
// by AND; the other bits cleared.
template <int F, bool And>
inline uint32_t foldGroups(uint32_t s) {
    for (int sh = 1; sh < F; sh <<= 1) {
        if constexpr (And)
            s &= s << sh;
        else
            s |= s << sh;
    }
    return s & groupTopMask<F>();
}

// The top bits of the 32 / F groups of t (only those bits set), gathered
// into its low bits, the first group highest.
template <int F>
inline uint32_t gatherTops(uint32_t t) {
    if constexpr (F == 2) {
        return (uint32_t)oddBitsToLow(t);
    } else if constexpr (F == 4) {
        uint32_t x = t >> 3;
        x = (x | (x >> 3)) & 0x03030303u;
        x = (x | (x >> 6)) & 0x000F000Fu;
        return (x | (x >> 12)) & 0xFFu;
    } else if constexpr (F == 8) {
        uint32_t x = t >> 7;
        x = (x | (x >> 7)) & 0x00030003u;
        return (x | (x >> 14)) & 0xFu;
    } else if constexpr (F == 16) {
        return ((t >> 30) & 2u) | ((t >> 15) & 1u);
    } else {
        return t >> 31;
    }
}

}  // namespace pxm
