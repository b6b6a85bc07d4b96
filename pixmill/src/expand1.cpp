// Replication tables and the both-direction replication kernels.
#include <pixmill/expand.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

namespace {

// Output word q (the 16 bits for factor 2) of index byte b at depth d,
// every pixel repeated f times, first pixel in the most significant bits.
uint32_t replicatedWord(int b, int d, int f, int q) {
    const int bits = f == 2 ? 16 : 32;
    uint32_t w = 0;
    for (int k = 0; k < bits; ++k) {
        // The byte widens to 8f bits, and q picks which output word of them is built.
        const int p = bits * q + k;  // bit position from the top of the 8f bits
        const int i = p / d / f;     // source pixel
        // The term 8 - d * (i + 1) is the lowest bit of source pixel i, and the rest steps through
        // its bits from high to low. With d = 2, f = 4 and p = 9, i is 1 and shift is 4, the low
        // bit of the second pixel.
        const int shift = 8 - d * (i + 1) + (d - 1 - p % d);
        w = (w << 1) | ((uint32_t)(b >> shift) & 1u);
    }
    return w;
}

// The tables are indexed by a whole source byte, so a pixel must divide a byte evenly.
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
    // A non-null *table is filled in place and must have room for 256 * runs entries; a null one
    // is replaced by a heap block that the caller has to free. If that allocation fails, *table
    // stays null.
    T* t = *table;
    if (t)
        std::memset(t, 0, entries * sizeof(T));
    else
        t = static_cast<T*>(pxm::heapCalloc(entries, sizeof(T)));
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
    // The leftmost pixels sit in the top bits of a word, so the bytes are taken from the top down
    // whatever the byte order in memory.
    const uint32_t b[4] = {s >> 24, (s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF};
    if constexpr (F == 2) {
        // A byte doubles to only 16 bits, so two neighbouring bytes share an output word.
        o[0] = ((uint32_t)t[b[0]] << 16) | t[b[1]];
        o[1] = ((uint32_t)t[b[2]] << 16) | t[b[3]];
    } else {
        constexpr int runs = F / 4;
        // Here each byte fills runs whole words. For F = 8, byte 1 gives o[2] from t[256 + b] and
        // o[3] from t[b], because the runs are stored last word first.
        for (int i = 0; i < 4; ++i)
            for (int q = 0; q < runs; ++q) o[runs * i + q] = t[256 * (runs - 1 - q) + b[i]];
    }
}

constexpr size_t kChunkWords = 64;  // source words widened at a time

// Source words k0 .. srcWords - 1 of each row: a chunk of them is widened
// into a buffer, which is stored into (ANDed into) the f output rows; output
// rows hold outWords words.
template <int F, bool And, typename T>
void expandRowsFrom(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    size_t srcWords, size_t outWords, int32_t rows, size_t k0, const T* table) {
    // Widening once and storing the result F times saves repeating the table lookups for each
    // output row. The buffer is largest for F = 16, at 1024 words.
    uint32_t buf[kChunkWords * F];
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* s = pxm::rowAt(src, (size_t)y, (size_t)srcStride);
        uint32_t* o = pxm::rowAt(out, (size_t)y * F, (size_t)outStride);
        for (size_t c = k0; c < srcWords; c += kChunkWords) {
            const size_t n = std::min(kChunkWords, srcWords - c);
            for (size_t k = 0; k < n; ++k) widenWord<F>(s[c + k], table, buf + F * k);
            // The last source word can widen to more words than the output row holds. With F = 4
            // and 40 bits per row there are 2 source words but 5 output words, so 5 of the 8
            // widened words are stored. The subtraction cannot wrap, as a source word inside the
            // row always has at least one output word.
            const size_t count = std::min(F * n, outWords - F * c);
            for (int r = 0; r < F; ++r) {
                uint32_t* row = pxm::rowAt(o, (size_t)r, (size_t)outStride) + F * c;
                if constexpr (And) {
                    for (size_t k = 0; k < count; ++k) row[k] &= buf[k];
                } else {
                    std::memcpy(row, buf, count * sizeof(uint32_t));
                }
            }
        }
    }
}

// A doubling table whose entry b is D(b >> 4) << 8 | D(b & 15) for one
// nibble map D (the tables of depths 1, 2 and 4): D into lut.
bool nibbleMap(const uint16_t* t, uint8_t lut[16]) {
    // Entries 0 to 15 have a zero high nibble, so their low byte is D(n) itself. The loop below
    // then proves the split for the whole table. Depth 4 passes, with entry 0x12 equal to 0x1122;
    // depth 8 fails at entry 1, which is 0x0101 where the split would give 0x0001.
    for (int n = 0; n < 16; ++n) lut[n] = (uint8_t)t[n];
    for (int b = 0; b < 256; ++b)
        if (t[b] != ((lut[b >> 4] << 8) | lut[b & 15])) return false;
    return true;
}

#if defined(__x86_64__)
// 32 source bytes (8 words) give 64 output bytes per step: the bytes of each
// word in output order (2, 3, 0, 1), their nibbles through the map, low
// nibble first; the rest the plain way.
template <bool And>
__attribute__((target("avx2"))) inline void putTwo(__m256i* o, __m256i v) {
    // The unaligned load and store forms let rows start at any word address.
    if constexpr (And) v = _mm256_and_si256(v, _mm256_loadu_si256(o));
    _mm256_storeu_si256(o, v);
}

template <bool And>
__attribute__((target("avx2"))) void doubleRowsAvx2(uint32_t* out, int32_t outStride,
                                                    const uint32_t* src, int32_t srcStride,
                                                    size_t srcWords, size_t outWords, int32_t rows,
                                                    const uint8_t lut[16], const uint16_t* table) {
    // On this little-endian target the top half of a source word lies in bytes 2 and 3, and it has
    // to become the first output word. At depth 4, 0x12345678 turns into 0x11223344 followed by
    // 0x55667788.
    const __m256i order = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2,
                                           3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
    // The byte shuffle looks up within each 128-bit half separately, so both halves need a copy of
    // the map.
    const __m256i map =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lut)));
    const __m256i low = _mm256_set1_epi8(0x0F);
    // Derived from outWords so that a 16-word store never passes the end of the output row. A row
    // of 240 bits has 8 source words but only 15 output words, so it gets no block and is left to
    // the plain loop.
    const size_t blocks = outWords / 2 / 8;
    for (int32_t y = 0; y < rows; ++y) {
        const auto* s =
            reinterpret_cast<const __m256i*>(pxm::rowAt(src, (size_t)y, (size_t)srcStride));
        auto* o0 = reinterpret_cast<__m256i*>(pxm::rowAt(out, 2 * (size_t)y, (size_t)outStride));
        auto* o1 =
            reinterpret_cast<__m256i*>(pxm::rowAt(out, 2 * (size_t)y + 1, (size_t)outStride));
        for (size_t k = 0; k < blocks; ++k) {
            const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(s + k), order);
            const __m256i lo = _mm256_shuffle_epi8(map, _mm256_and_si256(v, low));
            // The shift works on 16-bit lanes and drags bits in from the neighbouring byte; the
            // mask removes them.
            const __m256i hi =
                _mm256_shuffle_epi8(map, _mm256_and_si256(_mm256_srli_epi16(v, 4), low));
            // Unpacking also stays within 128-bit halves: a holds the results for shuffled bytes
            // 0-7 and 16-23, b those for 8-15 and 24-31. The two permutes join the low halves,
            // then the high halves, to restore the running order.
            const __m256i a = _mm256_unpacklo_epi8(lo, hi), b = _mm256_unpackhi_epi8(lo, hi);
            const __m256i first = _mm256_permute2x128_si256(a, b, 0x20);
            const __m256i second = _mm256_permute2x128_si256(a, b, 0x31);
            putTwo<And>(o0 + 2 * k, first);
            putTwo<And>(o0 + 2 * k + 1, second);
            putTwo<And>(o1 + 2 * k, first);
            putTwo<And>(o1 + 2 * k + 1, second);
        }
    }
    // Finishes the words after the last full block in every row; with none left its inner loop
    // does not run.
    expandRowsFrom<2, And>(out, outStride, src, srcStride, srcWords, outWords, rows, 8 * blocks,
                           table);
}
#endif

template <int F, bool And, typename T>
void expandRows(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                int32_t bitsPerRow, int32_t rows, const T* table) {
    // An empty area is a no-op, which also keeps negative sizes out of the unsigned word counts
    // below.
    if (bitsPerRow <= 0 || rows <= 0) return;
    // Rows are processed in whole words, so source bits after bitsPerRow in the last word are
    // widened too and can land in the tail of the last output word.
    const size_t srcWords = (size_t)(((int64_t)bitsPerRow + 31) / 32);
    const size_t outWords = (size_t)(((int64_t)F * bitsPerRow + 31) / 32);
#if defined(__x86_64__)
    if constexpr (F == 2) {
        // The processor is queried once per instantiation, and the init call has to come before
        // the feature test.
        static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
        uint8_t lut[16];
        // The depth is not passed in, so the table's contents decide whether the nibble method
        // applies; a depth 8 table falls through to the plain loop.
        if (avx2 && pxm::kernelSimd && nibbleMap(table, lut)) {
            doubleRowsAvx2<And>(out, outStride, src, srcStride, srcWords, outWords, rows, lut,
                                table);
            return;
        }
    }
#endif
    expandRowsFrom<F, And>(out, outStride, src, srcStride, srcWords, outWords, rows, 0, table);
}

}  // namespace

extern "C" {

// A source byte widens to factor bytes, so the size is 256 * factor whatever the depth. Use it to
// size a table supplied to the builders.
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

// Clearing the pointer matters because pxmBuildExpandTable2 writes through any non-null one; after
// this call it allocates afresh.
void pxmFreeExpandTable2(uint16_t** table) {
    if (!table) return;
    pxm::heapFree(*table);
    *table = nullptr;
}
// Serves factors 4, 8 and 16, whose tables all have 32-bit entries.
void pxmFreeExpandTable(uint32_t** table) {
    if (!table) return;
    pxm::heapFree(*table);
    *table = nullptr;
}

// The table must have been built for factor 2, as neither factor nor depth can be checked here.
// The output needs 2 * rows rows, and the same rule holds for the other factors.
void pxmExpandRows2(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcStride,
                    int32_t bitsPerRow, int32_t rows, const uint16_t* table) {
    expandRows<2, false>(out, outStride, src, srcStride, bitsPerRow, rows, table);
}
// ANDing can only clear bits, so the output must already hold meaningful pixels.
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

namespace {

constexpr const char* kSrcFile = "expand1";

// Runs one replication with a table that lives only for this call. Build and Kernel must belong to
// the same factor F, since the table layout depends on it.
template <int F, typename T, typename Build, typename Kernel>
PxmError replicate(uint32_t* out, int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                   int32_t srcFullHeight, int32_t depth, int32_t srcStride, Build build,
                   Kernel kernel) {
    // Full sizes include a 32-pixel border on each side. Exactly 64 is accepted and means an empty
    // area, for which the kernel writes nothing.
    if (!out || !src || srcFullWidth < 64 || srcFullHeight < 64) return PXM_ERR_BAD_ARG;
    T* table = nullptr;
    // The null table makes the builder allocate, and a bad depth is reported here before any
    // output is touched.
    const PxmError err = build(depth, &table);
    if (err != PXM_OK) return err;
    // Only the area inside the border is replicated: a full width of 164 at depth 2 passes (164 -
    // 64) * 2 = 200 bits per row.
    kernel(reinterpret_cast<uint32_t*>(pxm::areaOf(out, outStride, depth)), outStride,
           reinterpret_cast<const uint32_t*>(pxm::areaOf(src, srcStride, depth)), srcStride,
           (srcFullWidth - 64) * depth, srcFullHeight - 64, table);
    pxm::heapFree(table);
    return PXM_OK;
}

// The extent comes from the source alone, so d must already be big enough for f times its area.
PxmError replicateBy(int32_t f, const pxm::Buffer& s, const pxm::Buffer& d) {
    switch (f) {
        case 2:
            return pxmReplicateBuffer2(d.data, d.stride, s.data, s.fullWidth, s.fullHeight, s.depth,
                                       s.stride);
        case 4:
            return pxmReplicateBuffer4(d.data, d.stride, s.data, s.fullWidth, s.fullHeight, s.depth,
                                       s.stride);
        case 8:
            return pxmReplicateBuffer8(d.data, d.stride, s.data, s.fullWidth, s.fullHeight, s.depth,
                                       s.stride);
        // Any other value is treated as 16, so callers have to limit f to 2, 4, 8 or 16.
        default:
            return pxmReplicateBuffer16(d.data, d.stride, s.data, s.fullWidth, s.fullHeight,
                                        s.depth, s.stride);
    }
}

}  // namespace

extern "C" {

PxmError pxmReplicateBuffer2(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                             int32_t srcStride) {
    return replicate<2, uint16_t>(out, outStride, src, srcFullWidth, srcFullHeight, depth,
                                  srcStride, pxmBuildExpandTable2, pxmExpandRows2);
}
PxmError pxmReplicateBuffer4(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                             int32_t srcStride) {
    return replicate<4, uint32_t>(out, outStride, src, srcFullWidth, srcFullHeight, depth,
                                  srcStride, pxmBuildExpandTable4, pxmExpandRows4);
}
PxmError pxmReplicateBuffer8(uint32_t* out, int32_t outStride, const uint32_t* src,
                             int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                             int32_t srcStride) {
    return replicate<8, uint32_t>(out, outStride, src, srcFullWidth, srcFullHeight, depth,
                                  srcStride, pxmBuildExpandTable8, pxmExpandRows8);
}
PxmError pxmReplicateBuffer16(uint32_t* out, int32_t outStride, const uint32_t* src,
                              int32_t srcFullWidth, int32_t srcFullHeight, int32_t depth,
                              int32_t srcStride) {
    return replicate<16, uint32_t>(out, outStride, src, srcFullWidth, srcFullHeight, depth,
                                   srcStride, pxmBuildExpandTable16, pxmExpandRows16);
}

PxmError pxmExpand(PxmContext* ctx, pixr* source, int32_t factor, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* src = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &src);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (factor != 2 && factor != 4 && factor != 8 && factor != 16 && factor != 32)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Depths that pass here still meet validDepth when the table is built, and a refusal there
    // comes back through the callback.
    if (!pxm::rasterDepth(src->depth)) return PXM_FAIL(ctx, PXM_ERR_DEPTH);
    // The products are formed in 64 bits so that the limit test sees the true size before it is
    // narrowed to int32_t.
    const int64_t w = (int64_t)src->width * factor, h = (int64_t)src->height * factor;
    if (w > PXM_MAX_DIMENSION || h > PXM_MAX_DIMENSION) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    // Resolution grows with the pixel count, which keeps the physical size: 100 pixels at 300 per
    // inch become 200 at 600.
    const pxm::ScaledSize size{(int32_t)w, (int32_t)h, src->xRes * (uint32_t)factor,
                               src->yRes * (uint32_t)factor};
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        // There is no table for 32, so that factor is split in two: a width of 100 goes to 400 and
        // then to 3200.
        if (factor != 32) return replicateBy(factor, b, d);
        // By 4 into a temporary image, then by 8 from it.
        pixr* four = nullptr;
        // The temporary image has the 32-pixel border that the replication step expects of its
        // source.
        PxmError e = pxmCreateImage(ctx, s->width * 4, s->height * 4, s->depth, s->xRes * 4,
                                    s->yRes * 4, 32, &four);
        if (e != PXM_OK) return e;
        e = replicateBy(4, b, pxm::bufferOf(four));
        if (e == PXM_OK) e = replicateBy(8, pxm::bufferOf(four), d);
        // Reached whether or not a step failed, so the temporary image is released before the
        // error is passed on.
        pxmDestroyImage(ctx, &four);
        return e;
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
