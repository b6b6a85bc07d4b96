// Replication tables and the both-direction replication kernels.
#include <pixmill/expand.h>

#include <algorithm>
#include <cstring>

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {

// Output word q (the 16 bits for factor 2) of index byte b at depth d,
// every pixel repeated f times, first pixel in the most significant bits.
uint32_t replicatedWord(int b, int d, int f, int q) {
    const int bits = f == 2 ? 16 : 32;
    uint32_t w = 0;
    for (int k = 0; k < bits; ++k) {
        const int p = bits * q + k;  // bit position from the top of the 8f bits
        const int i = p / d / f;     // source pixel
        const int shift = 8 - d * (i + 1) + (d - 1 - p % d);
        w = (w << 1) | ((uint32_t)(b >> shift) & 1u);
    }
    return w;
}

bool validDepth(int32_t d) {
    return d == 1 || d == 2 || d == 4 || d == 8;
}

// Fills (or allocates and fills) the table of factor f: words per byte
// f / 4 (one 16-bit entry for f = 2), run r of entry b holding output word
// runs - 1 - r.
template <typename T>
PxmError buildTable(int32_t depth, int f, T** table) {
    if (!table) return PXM_ERR_BAD_ARG;
    if (!validDepth(depth)) return PXM_ERR_DEPTH;
    const int runs = f == 2 ? 1 : f / 4;
    const size_t entries = 256 * (size_t)runs;
    T* t = *table;
    if (t)
        std::memset(t, 0, entries * sizeof(T));
    else
        t = static_cast<T*>(pxm::kernelCalloc(entries, sizeof(T)));
    if (!t) return PXM_ERR_NO_MEMORY;
    for (int b = 0; b < 256; ++b)
        for (int q = 0; q < runs; ++q)
            t[256 * (runs - 1 - q) + b] = (T)replicatedWord(b, depth, f, q);
    *table = t;
    return PXM_OK;
}

// The f output words of one source word.
template <int F, typename T>
inline void widenWord(uint32_t s, const T* t, uint32_t* o) {
    const uint32_t b[4] = {s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF};
    if constexpr (F == 2) {
        o[0] = ((uint32_t)t[b[0]] << 16) | t[b[1]];
        o[1] = ((uint32_t)t[b[2]] << 16) | t[b[3]];
    } else {
        constexpr int runs = F / 4;
        for (int i = 0; i < 4; ++i)
            for (int q = 0; q < runs; ++q) o[runs * i + q] = t[256 * (runs - 1 - q) + b[i]];
    }
}

constexpr size_t kChunkWords = 64;  // source words widened at a time

template <int F, bool And, typename T>
void expandRows(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                int32_t bitsPerRow, int32_t rows, const T* table) {
    if (bitsPerRow <= 0 || rows <= 0) return;
    const size_t srcWords = (size_t)(((int64_t)bitsPerRow + 31) / 32);
    const size_t outWords = (size_t)(((int64_t)F * bitsPerRow + 31) / 32);
    uint32_t buf[kChunkWords * F];
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* s = pxm::rowAt(src, (size_t)y, (size_t)srcStride);
        uint32_t* o = pxm::rowAt(out, (size_t)y * F, (size_t)outStride);
        for (size_t k0 = 0; k0 < srcWords; k0 += kChunkWords) {
            const size_t n = std::min(kChunkWords, srcWords - k0);
            for (size_t k = 0; k < n; ++k) widenWord<F>(s[k0 + k], table, buf + F * k);
            const size_t first = F * k0;
            const size_t count = std::min(F * n, outWords - first);
            for (int r = 0; r < F; ++r) {
                uint32_t* row = pxm::rowAt(o, (size_t)r, (size_t)outStride) + first;
                if constexpr (And) {
                    for (size_t k = 0; k < count; ++k) row[k] &= buf[k];
                } else {
                    std::memcpy(row, buf, count * sizeof(uint32_t));
                }
            }
        }
    }
}

}  // namespace

extern "C" {

PxmError pxmExpandTableBytes(int32_t factor, int32_t depth, uint32_t* size) {
    (void)depth;
    if (!size) return PXM_ERR_BAD_ARG;
    switch (factor) {
        case 2:
            *size = 512;
            return PXM_OK;
        case 4:
            *size = 1024;
            return PXM_OK;
        case 8:
            *size = 2048;
            return PXM_OK;
        case 16:
            *size = 4096;
            return PXM_OK;
        default:
            return PXM_ERR_BAD_ARG;
    }
}

PxmError pxmBuildExpandTable2(int32_t depth, uint16_t** table) {
    return buildTable(depth, 2, table);
}
PxmError pxmBuildExpandTable4(int32_t depth, uint32_t** table) {
    return buildTable(depth, 4, table);
}
PxmError pxmBuildExpandTable8(int32_t depth, uint32_t** table) {
    return buildTable(depth, 8, table);
}
PxmError pxmBuildExpandTable16(int32_t depth, uint32_t** table) {
    return buildTable(depth, 16, table);
}

void pxmFreeExpandTable2(uint16_t** table) {
    if (!table) return;
    std::free(*table);
    *table = nullptr;
}
void pxmFreeExpandTable(uint32_t** table) {
    if (!table) return;
    std::free(*table);
    *table = nullptr;
}

void pxmExpandRows2(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    int32_t bitsPerRow, int32_t rows, const uint16_t* table) {
    expandRows<2, false>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}
void pxmExpandRows2And(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                       int32_t bitsPerRow, int32_t rows, const uint16_t* table) {
    expandRows<2, true>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}
void pxmExpandRows4(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    int32_t bitsPerRow, int32_t rows, const uint32_t* table) {
    expandRows<4, false>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}
void pxmExpandRows4And(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                       int32_t bitsPerRow, int32_t rows, const uint32_t* table) {
    expandRows<4, true>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}
void pxmExpandRows8(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    int32_t bitsPerRow, int32_t rows, const uint32_t* table) {
    expandRows<8, false>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}
void pxmExpandRows8And(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                       int32_t bitsPerRow, int32_t rows, const uint32_t* table) {
    expandRows<8, true>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}
void pxmExpandRows16(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                     int32_t bitsPerRow, int32_t rows, const uint32_t* table) {
    expandRows<16, false>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}

}  // extern "C"
