// Words of packed rows, shared by the kernels: row addressing, word loads
// and stores at any alignment, the four-word vector, masks of bit ranges,
// setting and clearing ranges of bits, and 8-bit pixels in their bytes.
// Pixel words hold the leftmost pixel in the most significant bits and are
// stored little-endian, so 8-bit pixel x of a row is byte x ^ 3.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "pixel words are stored little-endian");

namespace pxm {

// Four 32-bit words, processed lane by lane.
using V4 = uint32_t __attribute__((vector_size(16)));
// Sixteen bytes, processed lane by lane.
using V16 = uint8_t __attribute__((vector_size(16)));
// Eight 16-bit lanes.
using V8 = uint16_t __attribute__((vector_size(16)));

// Lane-wise largest of two byte vectors.
inline V16 maxV16(V16 a, V16 b) {
    return a > b ? a : b;
}

// Reverses the bytes of each 32-bit word of a vector: turns four pixel words
// of 8-bit pixels into the pixels in order, and back.
inline V16 swapWordBytes(V16 v) {
    V8 h = (V8)v;
    h = (V8)((h << 8) | (h >> 8));
    V4 w = (V4)h;
    w = (w << 16) | (w >> 16);
    return (V16)w;
}

// Address of row y of a buffer with the given stride in bytes.
inline uint32_t* rowAt(void* base, size_t y, size_t stride) {
    return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(base) + y * stride);
}
inline const uint32_t* rowAt(const void* base, size_t y, size_t stride) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(base) + y * stride);
}

// A value of type T (a word, a vector) at any address.
template <class T>
inline T loadAt(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class T>
inline void storeAt(void* p, T v) {
    std::memcpy(p, &v, sizeof v);
}
inline uint32_t load32(const void* p) {
    return loadAt<uint32_t>(p);
}
inline void store32(void* p, uint32_t v) {
    storeAt(p, v);
}

// W (uint32_t or V4) words starting at a word of a row.
template <class W>
inline W loadWords(const uint32_t* p) {
    if constexpr (sizeof(W) == sizeof(uint32_t))
        return *p;
    else
        return loadAt<W>(p);
}
template <class W>
inline void storeWords(uint32_t* p, W v) {
    if constexpr (sizeof(W) == sizeof(uint32_t))
        *p = v;
    else
        storeAt(p, v);
}

// Bits of a word from bit position `first` (0 = most significant) to the
// end of the word, and from the word's start to `last` inclusive; positions
// are taken modulo 32.
inline uint32_t headMask(int64_t first) {
    return 0xFFFFFFFFu >> (first & 31);
}
inline uint32_t tailMask(int64_t last) {
    return ~(0xFFFFFFFFu >> (last & 31) >> 1);
}

// Words holding the pixels of a row of width pixels.
inline size_t rowWords(int32_t width, int32_t depth) {
    return (size_t)(((int64_t)width * depth + 31) >> 5);
}

// The pixel bits (the high bits) of the last word of a row of width pixels.
inline uint32_t lastWordMask(int32_t width, int32_t depth) {
    int32_t bits = (int32_t)(((int64_t)width * depth) & 31);
    return bits == 0 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
}

// Sets or clears bits first..last (both inclusive, counted from the row's
// first word) of a packed row.
inline void setRowBits(uint32_t* row, int64_t first, int64_t last) {
    int64_t w0 = first >> 5, w1 = last >> 5;
    uint32_t head = headMask(first), tail = tailMask(last);
    if (w0 == w1) {
        row[w0] |= head & tail;
        return;
    }
    row[w0] |= head;
    for (int64_t k = w0 + 1; k < w1; ++k) row[k] = 0xFFFFFFFFu;
    row[w1] |= tail;
}
inline void clearRowBits(uint32_t* row, int64_t first, int64_t last) {
    int64_t w0 = first >> 5, w1 = last >> 5;
    uint32_t head = headMask(first), tail = tailMask(last);
    if (w0 == w1) {
        row[w0] &= ~(head & tail);
        return;
    }
    row[w0] &= ~head;
    for (int64_t k = w0 + 1; k < w1; ++k) row[k] = 0;
    row[w1] &= ~tail;
}

// 8-bit pixel x of a row.
inline uint8_t pixel8(const uint32_t* row, int64_t x) {
    return reinterpret_cast<const uint8_t*>(row)[(uint64_t)x ^ 3u];
}
inline void setPixel8(uint32_t* row, int64_t x, uint32_t v) {
    reinterpret_cast<uint8_t*>(row)[(uint64_t)x ^ 3u] = (uint8_t)v;
}

// Depths the raster kernels take.
inline bool rasterDepth(int32_t d) {
    return d == 1 || d == 2 || d == 4 || d == 8;
}

}  // namespace pxm
