// Resolution conversion of grey images by 3/2, 2, 1/2 and 1/3, with the
// row kernels and the 4-bit enlargement tables.
#include <pixmill/expand.h>
#include <pixmill/props.h>
#include <pixmill/resconv.h>

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

namespace {

constexpr const char* kSrcFile = "resconv";

// 4-bit pixel x of a row, 0 past the width.
inline uint32_t nib(const uint32_t* row, int64_t x, int32_t width) {
    return x < width ? pxm::pixelAt(row, x, 4) : 0u;
}
// Pixels fill a word from its top bits down, while the bytes of a word lie in memory lowest first.
// Pixel x of an 8-bit row is therefore byte x ^ 3 of this view: pixel 0 is at byte 3 and pixel 4
// at byte 7. Byte access here relies on this index.
inline uint8_t* bytesOf(uint32_t* row) {
    return reinterpret_cast<uint8_t*>(row);
}
inline const uint8_t* bytesOf(const uint32_t* row) {
    return reinterpret_cast<const uint8_t*>(row);
}

// Collects 4-bit pixels into whole output words.
struct NibbleWriter {
    uint32_t* out;
    uint32_t acc = 0;
    int n = 0;
    size_t word = 0;
    // Masks to four bits, so callers may pass a table entry shifted down without clearing what
    // lies above. The first pixel put ends in the top four bits of its word, after seven further
    // shifts.
    void put(uint32_t v) {
        acc = (acc << 4) | (v & 15);
        if (++n == 8) {
            out[word++] = acc;
            acc = 0, n = 0;
        }
    }
    // Pushes a partly filled word up to the top and fills the rest with zero: three pending pixels
    // are shifted by 20 bits. With nothing pending no word is written, so a row whose width is a
    // multiple of 8 does not touch the word after it. The counters are not reset, so this ends the
    // use of the writer.
    void flush() {
        if (n) out[word] = acc << (4 * (8 - n));
    }
};

// Refills the table that *table points to, or allocates 256 words when it is null and hands them
// to the caller. Depth 8 needs no table: it succeeds and leaves *table as it was. When allocation
// fails *table stays null.
PxmError buildTable(uint32_t** table, int32_t depth, bool twice) {
    if (!table) return PXM_ERR_BAD_ARG;
    if (depth == 8) return PXM_OK;
    uint32_t* t = *table ? *table : static_cast<uint32_t*>(pxm::heapCalloc(256, 4));
    if (!t) return PXM_ERR_NO_MEMORY;
    for (uint32_t v = 0; v < 256; ++v) {
        const uint32_t a = v >> 4, b = v & 15;
        // The index is a source byte with left pixel a and right pixel b. For 0x5A (5 and 10) the
        // doubling entry is 0x58A0, with the mean rounded up to 8 and the lowest four bits empty;
        // the 3/2 entry is 0x57A, with the mean rounded down to 7. The two layouts differ, so a
        // table fits just the widening it was built for.
        t[v] = twice ? (a << 12) | (((a + b + 1) / 2) << 8) | (b << 4)
                     : (a << 8) | (((a + b) / 2) << 4) | b;
    }
    *table = t;
    return PXM_OK;
}

// ---- 8-bit widening by 3/2 ----

// Pair k (source pixels 2k, 2k + 1) at position q = k mod 4 of its group.
inline void threeHalvesPair(uint32_t q, uint32_t a, uint32_t b, bool hasB, uint8_t* o, int64_t x) {
    // The rounding depends on q, and the vector forms must reproduce it exactly. For a = 5, b = 7
    // the three outputs are 4, 6, 7 at q = 0 or 3, then 5, 5, 6 at q = 1, and 4, 5, 7 at q = 2.
    // The half sums lose one when both pixels are odd.
    const bool exact = q == 0 || q == 3;
    o[(uint64_t)x ^ 3] = (uint8_t)(q == 1 ? a : a & 254);
    // A lone last pixel of an odd width gives one output pixel: 5 source pixels make two pairs and
    // a single, so 3 + 3 + 1 = 7, which equals 3 * 5 / 2 rounded down.
    if (!hasB) return;
    o[(uint64_t)(x + 1) ^ 3] = (uint8_t)(exact ? (a + b) / 2 : a / 2 + b / 2);
    o[(uint64_t)(x + 2) ^ 3] = (uint8_t)(q == 1 ? b & 254 : b);
}

// The scalar form, also used to finish a row after the AVX2 form. The pair number k counts from
// the start of the row, not from firstPair, so the rounding position k % 4 and the output position
// 3k stay right wherever it starts.
void threeHalves8From(const uint8_t* s, int64_t firstPair, int32_t w, uint8_t* o) {
    for (int64_t k = firstPair; 2 * k < w; ++k) {
        const int64_t p = 2 * k;
        const bool hasB = p + 1 < w;
        threeHalvesPair((uint32_t)(k % 4), s[(uint64_t)p ^ 3], hasB ? s[(uint64_t)(p + 1) ^ 3] : 0,
                        hasB, o, 3 * k);
    }
}

#if defined(__x86_64__)
// The compiler's own intrinsics leave unused lanes undefined on purpose.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// 64 source bytes (32 pairs, one per 16-bit lane: a in the high byte, b in
// the low) give 96 output bytes through two byte permutes of the pairs and
// their means.
struct ThreeHalvesVectors {
    uint8_t index0[64], index1[64];
    uint16_t exact[32], keep[32];
    ThreeHalvesVectors() {
        for (int o = 0; o < 96; ++o) {
            // Works back from output byte o to its pixel x, the pair k that makes it and its place
            // r among the three. Pairs 0 and 1 of a word sit in 16-bit lanes 1 and 0, so
            // neighbouring lanes are swapped. Byte 0 holds pixel 3, the first of pair 1, and so
            // comes from byte 1, where source pixel 2 lies.
            const int x = o ^ 3, k = x / 3, r = x % 3;
            const int lane = (k / 2) * 2 + (1 - k % 2);
            // Indices below 64 select from the masked pairs and indices from 64 up from the means,
            // as the two-source byte permute reads bit 6 as the choice of source.
            const int from = r == 0 ? 2 * lane + 1 : r == 2 ? 2 * lane : 64 + 2 * lane;
            (o < 64 ? index0[o] : index1[o - 64]) = (uint8_t)from;
        }
        // A chunk gives 96 bytes, so the upper half of the second permute is never stored; these
        // entries just need a defined value.
        for (int o = 32; o < 64; ++o) index1[o] = 0;
        for (int lane = 0; lane < 32; ++lane) {
            // The lane swap is its own inverse, so the same expression turns a lane back into its
            // pair number. In the mask, 0xFFFE clears the lowest bit of b and 0xFEFF the lowest
            // bit of a, matching threeHalvesPair.
            const int q = ((lane / 2) * 2 + (1 - lane % 2)) % 4;
            exact[lane] = (q == 0 || q == 3) ? 1 : 0;
            keep[lane] = q == 1 ? 0xFFFE : 0xFEFF;
        }
    }
};

// Does the whole row, tail included, so the caller has nothing left to finish. It needs the CPU
// features in its target list, which vbmi() must have confirmed first.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void threeHalves8Vbmi(const uint8_t* s,
                                                                             int32_t w,
                                                                             uint8_t* o) {
    static const ThreeHalvesVectors v;
    const __m512i i0 = _mm512_loadu_si512(v.index0), i1 = _mm512_loadu_si512(v.index1);
    const __m512i exact = _mm512_loadu_si512(v.exact), keep = _mm512_loadu_si512(v.keep);
    const __m512i low = _mm512_set1_epi16(0xFF);
    // The last part chunk goes through a zero-padded copy of itself.
    const int64_t chunks = ((int64_t)w + 63) / 64;
    alignas(64) uint8_t in[64], res[96];
    for (int64_t c = 0; c < chunks; ++c) {
        // True for a chunk that reaches past the width. At w = 100 chunk 1 is the last and holds
        // 36 pixels; at w = 128 both chunks are full and no copy is made.
        const bool last = 64 * (c + 1) > w;
        const uint8_t* from = s + 64 * c;
        uint8_t* to = o + 96 * c;
        if (last) {
            std::memset(in, 0, sizeof in);
            // The byte count is rounded up to whole words because of the x ^ 3 order: with 5
            // pixels left, pixel 4 lies at byte 7, so 8 bytes must be copied.
            std::memcpy(in, from, (size_t)(w - 64 * c + 3) / 4 * 4);
            from = in, to = res;
        }
        const __m512i l = _mm512_loadu_si512(from);
        const __m512i a = _mm512_srli_epi16(l, 8), b = _mm512_and_si512(l, low);
        const __m512i halves = _mm512_add_epi16(_mm512_srli_epi16(a, 1), _mm512_srli_epi16(b, 1));
        // Halving each pixel first drops both low bits. Where exact is 1 and both pixels are odd,
        // a & b & 1 puts the lost one back: 5 and 7 give 2 + 3 + 1 = 6, the same as (5 + 7) / 2.
        const __m512i m = _mm512_add_epi16(halves, _mm512_and_si512(_mm512_and_si512(a, b), exact));
        const __m512i pairs = _mm512_and_si512(l, keep);
        _mm512_storeu_si512(to, _mm512_permutex2var_epi8(pairs, i0, m));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 64),
                            _mm512_castsi512_si256(_mm512_permutex2var_epi8(pairs, i1, m)));
        if (last) {
            // Whole words of the output pixels (3 per pair, 1 for a lone pixel).
            const int64_t n = 3 * (w - 64 * c) / 2;
            // Storing all 96 bytes directly would run past the end of the output row, hence the
            // detour through res. With 5 pixels left n is 7 and 8 bytes are copied. The spare byte
            // can be nonzero, since it may hold the mean made from a lone pixel.
            std::memcpy(o + 96 * c, res, (size_t)(n + 3) / 4 * 4);
        }
    }
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// a/2 + b/2 in every byte, 64 bytes at a time.
__attribute__((target("avx512f,avx512bw"))) size_t meanBytesAvx512(const uint8_t* a,
                                                                   const uint8_t* b, uint8_t* o,
                                                                   size_t n) {
    // There is no shift of single bytes, so 16-bit lanes are shifted and the mask removes the bit
    // that came down from the upper byte into the lower one. Two halves sum to at most 254, so the
    // byte addition cannot overflow.
    const __m512i low7 = _mm512_set1_epi8(0x7F);
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        const __m512i x = _mm512_and_si512(_mm512_srli_epi16(_mm512_loadu_si512(a + i), 1), low7);
        const __m512i y = _mm512_and_si512(_mm512_srli_epi16(_mm512_loadu_si512(b + i), 1), low7);
        _mm512_storeu_si512(o + i, _mm512_add_epi8(x, y));
    }
    return i;
}

// The same in 32 source bytes at a time with 16-byte shuffles: output chunk
// c (16 bytes, 0..5 of every 96) takes its pairs from the 16 source bytes
// at kChunkFrom[c] of every 64, which hold all of them, each in one 128-bit
// lane. Pairs stay at the same position mod 4 in every lane.
constexpr int kChunkFrom[6] = {0, 8, 16, 32, 40, 48};

struct ThreeHalvesShuffles {
    uint8_t pairs[3][32], means[3][32];
    uint16_t exact[8], keep[8];
    ThreeHalvesShuffles() {
        for (int c = 0; c < 6; ++c)
            for (int j = 0; j < 16; ++j) {
                // Here k is the pair number relative to the 16 bytes loaded for this chunk. For c
                // = 1, j = 0 the pixel is 19, the mean of pair 6; the load starts at byte 8, which
                // is pair 4, so k = 2, lane 3, and the mask selects byte 6 of the means.
                const int x = (16 * c + j) ^ 3, k = x / 3 - kChunkFrom[c] / 2, r = x % 3;
                const int lane = (k / 2) * 2 + (1 - k % 2);
                pairs[c / 2][16 * (c % 2) + j] = (uint8_t)(r == 0   ? 2 * lane + 1
                                                           : r == 2 ? 2 * lane
                                                                    : 0x80);
                means[c / 2][16 * (c % 2) + j] = (uint8_t)(r == 1 ? 2 * lane : 0x80);
            }
        // Eight lanes are enough for both halves of the 256-bit vector: each entry of kChunkFrom
        // is a multiple of 8 bytes, or four pairs, so the position mod 4 repeats from one load to
        // the next.
        for (int lane = 0; lane < 8; ++lane) {
            const int q = ((lane / 2) * 2 + (1 - lane % 2)) % 4;
            exact[lane] = (q == 0 || q == 3) ? 1 : 0;
            keep[lane] = q == 1 ? 0xFFFE : 0xFEFF;
        }
    }
};

// Source pixels of whole chunks of 64 widened; gives the pixels done.
__attribute__((target("avx2"))) int64_t threeHalves8Avx2(const uint8_t* s, int32_t w, uint8_t* o) {
    static const ThreeHalvesShuffles v;
    const __m256i exact = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)v.exact));
    const __m256i keep = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)v.keep));
    const __m256i low = _mm256_set1_epi16(0xFF);
    __m256i sp[3], sm[3];
    for (int k = 0; k < 3; ++k) {
        sp[k] = _mm256_loadu_si256((const __m256i*)v.pairs[k]);
        sm[k] = _mm256_loadu_si256((const __m256i*)v.means[k]);
    }
    // Whole chunks only, so no load or store goes past the row. The caller finishes the remaining
    // w % 64 pixels with threeHalves8From, starting at half the returned count.
    const int64_t chunks = w / 64;
    for (int64_t c = 0; c < chunks; ++c) {
        const uint8_t* from = s + 64 * c;
        uint8_t* to = o + 96 * c;
#pragma GCC unroll 3
        for (int k = 0; k < 3; ++k) {
            // The first argument fills the upper half and the second the lower. Step k = 1 thus
            // loads bytes 16-31 below and 32-47 above, and makes output bytes 32-63.
            const __m256i l = _mm256_loadu2_m128i((const __m128i*)(from + kChunkFrom[2 * k + 1]),
                                                  (const __m128i*)(from + kChunkFrom[2 * k]));
            const __m256i a = _mm256_srli_epi16(l, 8), b = _mm256_and_si256(l, low);
            const __m256i halves =
                _mm256_add_epi16(_mm256_srli_epi16(a, 1), _mm256_srli_epi16(b, 1));
            const __m256i m =
                _mm256_add_epi16(halves, _mm256_and_si256(_mm256_and_si256(a, b), exact));
            // Each output byte is selected by exactly one of the two shuffles; the other has 0x80
            // there, which yields zero, so the OR merges them without loss.
            const __m256i pairs = _mm256_and_si256(l, keep);
            _mm256_storeu_si256(
                (__m256i*)(to + 32 * k),
                _mm256_or_si256(_mm256_shuffle_epi8(pairs, sp[k]), _mm256_shuffle_epi8(m, sm[k])));
        }
    }
    return 64 * chunks;
}

// a/2 + b/2 in every byte, 32 bytes at a time.
__attribute__((target("avx2"))) size_t meanBytesAvx2(const uint8_t* a, const uint8_t* b, uint8_t* o,
                                                     size_t n) {
    const __m256i low7 = _mm256_set1_epi8(0x7F);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i x = _mm256_and_si256(
            _mm256_srli_epi16(_mm256_loadu_si256((const __m256i*)(a + i)), 1), low7);
        const __m256i y = _mm256_and_si256(
            _mm256_srli_epi16(_mm256_loadu_si256((const __m256i*)(b + i)), 1), low7);
        _mm256_storeu_si256((__m256i*)(o + i), _mm256_add_epi8(x, y));
    }
    return i;
}

// Guards both AVX-512 kernels, hence the test for avx512bw as well. The CPU is probed once and the
// answer kept, while kernelSimd is tested on each call, outside the kept value.
bool vbmi() {
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi") &&
                                                      __builtin_cpu_supports("avx512bw"));
    return ok && pxm::kernelSimd;
}

bool ssse3() {
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return ok && pxm::kernelSimd;
}

bool avx2() {
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return ok && pxm::kernelSimd;
}

// Halving of whole output words, 16 output bytes at a time: the pairs of
// bytes in memory order give (a/2 + c/2 + b/2 + d/2) / 2, and the two
// halves of every output word are swapped back into pixel order. Returns
// the output pixels done.
int64_t halve8Sse2(const uint8_t* t, const uint8_t* u, uint8_t* o, int64_t whole) {
    const __m128i low7 = _mm_set1_epi8(0x7F), low8 = _mm_set1_epi16(0xFF);
    auto pairs = [&](const uint8_t* a, const uint8_t* c) {
        const __m128i v = _mm_add_epi8(
            _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128((const __m128i*)a), 1), low7),
            _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128((const __m128i*)c), 1), low7));
        // Adds the two neighbouring column sums in 16-bit lanes, as the total can reach 508 and
        // would not fit a byte. After halving it is at most 254, so the later pack with saturation
        // never clips.
        return _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v, low8), _mm_srli_epi16(v, 8)), 1);
    };
    int64_t x = 0;
    for (; x + 16 <= whole; x += 16) {
        const __m128i q =
            _mm_packus_epi16(pairs(t + 2 * x, u + 2 * x), pairs(t + 2 * x + 16, u + 2 * x + 16));
        // Within a word the lower 16 bits of the source hold pixels 2 and 3, so after packing the
        // output bytes stand in pixel order 1, 0, 3, 2. Swapping neighbouring 16-bit units gives
        // 3, 2, 1, 0, the order a word needs.
        const __m128i r = _mm_shufflehi_epi16(_mm_shufflelo_epi16(q, 0xB1), 0xB1);
        _mm_storeu_si128((__m128i*)(o + x), r);
    }
    return x;
}

// Byte indices of the three thirds: for output byte j of a group of 16
// (memory order; pixel j ^ 3), the byte of source vector v (0-2, 16 pixels
// each) that holds pixel 3 (j ^ 3) + k, or 0x80 where another vector has it.
struct ThirdIndices {
    uint8_t at[3][3][16];  // [k][v][j]
    ThirdIndices() {
        for (int k = 0; k < 3; ++k)
            for (int v = 0; v < 3; ++v)
                for (int j = 0; j < 16; ++j) {
                    // For j = 0 and k = 0 the output pixel is 3 and its first source column 9,
                    // which lies in vector 0 at byte 9 ^ 3 = 10. The result of the shuffle is then
                    // already in memory order and needs no swap afterwards.
                    const int p = 3 * (j ^ 3) + k;
                    at[k][v][j] = (uint8_t)(p / 16 == v ? (p % 16) ^ 3 : 0x80);
                }
    }
};

// The 1/3 reduction of x < whole, 16 output pixels (48 source columns) at a
// time: the column means of the three rows, then every third column with
// its two neighbours. Returns the output pixels done.
__attribute__((target("ssse3"))) int64_t third8Ssse3(const uint8_t* t, const uint8_t* m,
                                                     const uint8_t* b, uint8_t* o, int64_t whole) {
    static const ThirdIndices ix;
    __m128i sel[3][3];
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 3; ++v) sel[k][v] = _mm_loadu_si128((const __m128i*)ix.at[k][v]);
    const __m128i low6 = _mm_set1_epi8(0x3F), low7 = _mm_set1_epi8(0x7F);
    auto quarter = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 2), low6); };
    auto half = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 1), low7); };
    auto load = [](const uint8_t* p) { return _mm_loadu_si128((const __m128i*)p); };
    int64_t x = 0;
    for (; x + 16 <= whole; x += 16) {
        const size_t c = 3 * (size_t)x;
        __m128i col[3];
        for (int v = 0; v < 3; ++v) {
            const size_t i = c + 16 * (size_t)v;
            // The truncated parts sum to at most 63 + 127 + 63 = 253, so bytes are wide enough.
            // Each part is cut before adding, as in the scalar formula of pxmThirdRow8; rounding
            // the sum instead would make the result depend on the CPU.
            col[v] = _mm_add_epi8(_mm_add_epi8(quarter(load(t + i)), half(load(m + i))),
                                  quarter(load(b + i)));
        }
        // k3[k] gathers, for all 16 output pixels, the mean of source column 3x + k. Each byte
        // comes from one of the three loads and is zero in the other two shuffles.
        __m128i k3[3];
        for (int k = 0; k < 3; ++k)
            k3[k] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(col[0], sel[k][0]),
                                              _mm_shuffle_epi8(col[1], sel[k][1])),
                                 _mm_shuffle_epi8(col[2], sel[k][2]));
        const __m128i r = _mm_add_epi8(_mm_add_epi8(quarter(k3[0]), half(k3[1])), quarter(k3[2]));
        _mm_storeu_si128((__m128i*)(o + x), r);
    }
    return x;
}

// The same, 32 output pixels (96 source columns) at a time: each 128-bit
// lane works as the 16-byte form on 48 columns of its own, gathered from
// the three loads by lane swaps.
__attribute__((target("avx2"))) int64_t third8Avx2(const uint8_t* t, const uint8_t* m,
                                                   const uint8_t* b, uint8_t* o, int64_t whole) {
    static const ThirdIndices ix;
    __m256i sel[3][3];
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 3; ++v)
            sel[k][v] = _mm256_broadcastsi128_si256(_mm_loadu_si128((const __m128i*)ix.at[k][v]));
    const __m256i low6 = _mm256_set1_epi8(0x3F), low7 = _mm256_set1_epi8(0x7F);
#define PXM_QUARTER(v) _mm256_and_si256(_mm256_srli_epi16(v, 2), low6)
#define PXM_HALF(v) _mm256_and_si256(_mm256_srli_epi16(v, 1), low7)
#define PXM_LOAD(p) _mm256_loadu_si256((const __m256i*)(p))
    int64_t x = 0;
    for (; x + 32 <= whole; x += 32) {
        const size_t c = 3 * (size_t)x;
        __m256i col[3];
        for (int v = 0; v < 3; ++v) {
            const size_t i = c + 32 * (size_t)v;
            col[v] = _mm256_add_epi8(
                _mm256_add_epi8(PXM_QUARTER(PXM_LOAD(t + i)), PXM_HALF(PXM_LOAD(m + i))),
                PXM_QUARTER(PXM_LOAD(b + i)));
        }
        // Lane 0 takes columns 0-47 (col0 low, col0 high, col1 low), lane 1
        // columns 48-95 (col1 high, col2 low, col2 high).
        const __m256i v0 = _mm256_permute2x128_si256(col[0], col[1], 0x30);
        // The low four bits of the constant choose the lower half of the result and the high four
        // bits the upper: 0 and 1 are the halves of the first operand, 2 and 3 those of the
        // second. So 0x21 joins the upper half of col[0] with the lower half of col[2].
        const __m256i v1 = _mm256_permute2x128_si256(col[0], col[2], 0x21);
        const __m256i v2 = _mm256_permute2x128_si256(col[1], col[2], 0x30);
        __m256i k3[3];
        for (int k = 0; k < 3; ++k)
            k3[k] = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, sel[k][0]),
                                                    _mm256_shuffle_epi8(v1, sel[k][1])),
                                    _mm256_shuffle_epi8(v2, sel[k][2]));
        const __m256i r = _mm256_add_epi8(_mm256_add_epi8(PXM_QUARTER(k3[0]), PXM_HALF(k3[1])),
                                          PXM_QUARTER(k3[2]));
        _mm256_storeu_si256((__m256i*)(o + x), r);
    }
#undef PXM_QUARTER
#undef PXM_HALF
#undef PXM_LOAD
    return x;
}
#endif

// ---- Cores ----

struct Frame {
    // The area pointers s and o exclude the border. Lower-case w, h and ss describe the source, W
    // and H the output pixels to be made; both strides are in bytes, as srow and orow add them to
    // byte pointers.
    const uint8_t* s;
    uint8_t* o;
    int32_t w, h, ss, os, W, H;
};

// Checks the two buffers and the output's room for W x H; empty: nothing.
PxmError frameOf(const uint32_t* src, int32_t sfw, int32_t sfh, int32_t ss, int32_t sd,
                 uint32_t* out, int32_t ofw, int32_t ofh, int32_t os, int32_t od, int num, int den,
                 bool expand, Frame* f, bool* empty) {
    // Source and output must share one depth, 4 or 8. This is tested before the pointers and
    // sizes, so a wrong depth is reported even when other arguments are bad too.
    if ((sd != 4 && sd != 8) || sd != od) return PXM_ERR_DEPTH;
    if (!src || !out || sfw < 64 || sfh < 64 || ofw < 64 || ofh < 64) return PXM_ERR_BAD_ARG;
    // Full sizes count 64 more than the area in each direction. An area without width or height,
    // on either side, is a success with nothing to do: the other fields of the frame stay unset,
    // so callers must return on empty before using them.
    f->w = sfw - 64, f->h = sfh - 64;
    *empty = f->w == 0 || f->h == 0 || ofw == 64 || ofh == 64;
    if (*empty) return PXM_OK;
    // The products are formed in 64 bits because three times a 32-bit width can overflow. Sizes
    // round down: width 5 gives 7 at 3/2, width 100 gives 33 at 1/3. The output may be larger than
    // needed, and just W x H of it is then worked on.
    const int64_t W = expand ? (int64_t)f->w * num / den : f->w / den;
    const int64_t H = expand ? (int64_t)f->h * num / den : f->h / den;
    if (W > ofw - 64 || H > ofh - 64) return PXM_ERR_BAD_ARG;
    f->W = (int32_t)W, f->H = (int32_t)H;
    f->s = pxm::areaOf(src, ss, sd), f->o = pxm::areaOf(out, os, od);
    f->ss = ss, f->os = os;
    return PXM_OK;
}

inline const uint32_t* srow(const Frame& f, int64_t y) {
    return reinterpret_cast<const uint32_t*>(f.s + (size_t)y * f.ss);
}
inline uint32_t* orow(const Frame& f, int64_t y) {
    return reinterpret_cast<uint32_t*>(f.o + (size_t)y * f.os);
}

template <typename Body>
PxmError withTable(const uint32_t* given, int32_t depth, bool twice, Body body) {
    // Depth 8 and a table from the caller go straight to the body; at depth 8 the pointer may be
    // null, since the 8-bit kernels take no table. Otherwise a table is built for this one call
    // and freed after it, so the body must not keep the pointer.
    if (depth == 8 || given) return body(given);
    uint32_t* table = nullptr;
    const PxmError err = buildTable(&table, 4, twice);
    if (err != PXM_OK) return err;
    body(table);
    pxmFreeExpandTable(&table);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmExpandTableSize(int32_t from, int32_t to, int32_t depth, uint32_t* size) {
    if (!size) return PXM_ERR_BAD_ARG;
    *size = 0;
    // Accepts exact ratios of 2 or 3/2, compared by multiplication to avoid a rounded division:
    // 200 to 300 passes because both sides are 600. The 64-bit operands keep large resolutions
    // from overflowing. On a refusal *size is already 0.
    if (!((int64_t)to == 2 * (int64_t)from || 3 * (int64_t)from == 2 * (int64_t)to))
        return PXM_ERR_BAD_ARG;
    *size = depth == 8 ? 0 : 1024;
    return PXM_OK;
}

PxmError pxmBuildExpandDoubleTable4(uint32_t** table, int32_t depth) {
    return buildTable(table, depth, true);
}
PxmError pxmBuildExpandThreeHalvesTable4(uint32_t** table, int32_t depth) {
    return buildTable(table, depth, false);
}

// Each source byte holds two pixels and indexes the table directly. The table must be the 3/2 one,
// as the shifts below expect its three values at bits 8, 4 and 0.
void pxmWidenThreeHalves4(const uint32_t* src, int32_t srcWidth, uint32_t* out,
                          const uint32_t* table) {
    NibbleWriter wr{out};
    const uint8_t* s = bytesOf(src);
    for (int64_t p = 0; p < srcWidth; p += 2) {
        const uint32_t e = table[s[(uint64_t)(p / 2) ^ 3]];
        wr.put(e >> 8);
        // At an odd width the last byte has one real pixel. Its first value depends on the upper
        // four bits alone, so whatever lies in the padding does not reach the output.
        if (p + 1 < srcWidth) wr.put(e >> 4), wr.put(e);
    }
    wr.flush();
}

void pxmWidenThreeHalves8(const uint32_t* src, int32_t srcWidth, uint32_t* out) {
#if defined(__x86_64__)
    // The AVX-512 form covers the whole row and returns. The AVX2 form stops at a multiple of 64
    // pixels and the scalar form goes on from pair done / 2. All paths use the same rounding by
    // pair position, so the output pixels do not depend on the CPU.
    if (vbmi()) return threeHalves8Vbmi(bytesOf(src), srcWidth, bytesOf(out));
    if (avx2()) {
        const int64_t done = threeHalves8Avx2(bytesOf(src), srcWidth, bytesOf(out));
        return threeHalves8From(bytesOf(src), done / 2, srcWidth, bytesOf(out));
    }
#endif
    threeHalves8From(bytesOf(src), 0, srcWidth, bytesOf(out));
}

void pxmWidenDouble4(const uint32_t* src, int32_t srcWidth, uint32_t* out, const uint32_t* table) {
    NibbleWriter wr{out};
    const uint8_t* s = bytesOf(src);
    for (int64_t p = 0; p < srcWidth; p += 2) {
        const uint32_t e = table[s[(uint64_t)(p / 2) ^ 3]];
        // The doubling entry holds a, the mean and b at bits 12, 8 and 4. Each pair gives these
        // three and then a fourth pixel between b and the next pair, which the table cannot supply
        // because it sees one byte.
        const uint32_t a = e >> 12 & 15, b = e >> 4 & 15;
        wr.put(a);
        if (p + 1 >= srcWidth) {
            wr.put(a);  // the last pixel repeated
            break;
        }
        wr.put(e >> 8);
        wr.put(b);
        if (p + 2 >= srcWidth) {
            wr.put(b);
            break;
        }
        const uint32_t a2 = nib(src, p + 2, srcWidth), b2 = nib(src, p + 3, srcWidth);
        // This is the mean of b and a2, where b2 decides the rounding of a half: for b = 3, a2 = 4
        // it is 128 / 32 = 4 with b2 = 15, but 127 / 32 = 3 with b2 = 14. An even sum is not
        // affected. Past the width b2 counts as 0.
        wr.put((16 * (b + a2) + b2 + 1) / 32);
    }
    wr.flush();
}

void pxmWidenDouble8(const uint32_t* src, int32_t srcWidth, uint32_t* out) {
    const uint8_t* s = bytesOf(src);
    uint8_t* o = bytesOf(out);
    for (int64_t x = 0; x < srcWidth; ++x) {
        const uint32_t a = s[(uint64_t)x ^ 3];
        // The last pixel has no right neighbour, so it is written twice, and unlike the others it
        // keeps its lowest bit.
        if (x + 1 == srcWidth) {
            o[(uint64_t)(2 * x) ^ 3] = (uint8_t)a;
            o[(uint64_t)(2 * x + 1) ^ 3] = (uint8_t)a;
            break;
        }
        const uint32_t b = s[(uint64_t)(x + 1) ^ 3];
        o[(uint64_t)(2 * x) ^ 3] = (uint8_t)(a & 254);
        // The exact mean is used for the first pixel of each source word and the sum of halves for
        // the other three: 5 and 7 give 6 at x = 0 but 5 at x = 1.
        o[(uint64_t)(2 * x + 1) ^ 3] = (uint8_t)(x % 4 == 0 ? (a + b) / 2 : a / 2 + b / 2);
    }
}

// Fills the middle one of three consecutive rows from the two around it, so both outer rows must
// be complete before the call. The stride is in bytes.
void pxmMeanRows4(uint32_t* upper, int32_t stride, int32_t width) {
    uint32_t* mid = reinterpret_cast<uint32_t*>(bytesOf(upper) + stride);
    const uint32_t* lower = reinterpret_cast<const uint32_t*>(bytesOf(upper) + 2 * (size_t)stride);
    const size_t words = pxm::rowWords(width, 4);
    for (size_t k = 0; k < words; ++k) {
        const uint32_t a = upper[k], b = lower[k];
        // Eight means rounded up at once, without carries between pixels: for 5 and 10 it is 15 -
        // 7 = 8. The mask drops the bit that the shift moves in from the neighbouring pixel, and
        // no pixel's difference goes below zero, so nothing is borrowed.
        mid[k] = (a | b) - (((a ^ b) >> 1) & 0x77777777u);
    }
}

void pxmMeanRows8(uint32_t* upper, int32_t stride, int32_t width) {
    uint32_t* mid = reinterpret_cast<uint32_t*>(bytesOf(upper) + stride);
    const uint32_t* lower = reinterpret_cast<const uint32_t*>(bytesOf(upper) + 2 * (size_t)stride);
    const size_t words = pxm::rowWords(width, 8);
    size_t k = 0;
#if defined(__x86_64__)
    // The kernels return bytes done, which are divided by 4 to continue in words. The loop below
    // finishes what is left with the same formula; unlike the 4-bit form it rounds down, and 5 and
    // 7 give 5.
    if (vbmi())
        k = meanBytesAvx512(bytesOf(upper), bytesOf(lower), bytesOf(mid), 4 * words) / 4;
    else if (avx2())
        k = meanBytesAvx2(bytesOf(upper), bytesOf(lower), bytesOf(mid), 4 * words) / 4;
#endif
    for (; k < words; ++k)
        mid[k] = ((upper[k] >> 1) & 0x7F7F7F7Fu) + ((lower[k] >> 1) & 0x7F7F7F7Fu);
}

// Takes the mean of each 2 x 2 block, rounded to nearest: 1, 2, 2, 1 give 8 / 4 = 2. The source
// must have a second row below src and at least 2 * outWidth pixels in each; the width argument is
// not checked.
void pxmHalveRow4(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth) {
    (void)srcWidth;
    const auto* below = reinterpret_cast<const uint32_t*>(bytesOf(src) + srcStride);
    NibbleWriter wr{out};
    for (int64_t x = 0; x < outWidth; ++x)
        wr.put((pxm::pixelAt(src, 2 * x, 4) + pxm::pixelAt(src, 2 * x + 1, 4) +
                pxm::pixelAt(below, 2 * x, 4) + pxm::pixelAt(below, 2 * x + 1, 4) + 2) /
               4);
    wr.flush();
}

void pxmHalveRow8(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth) {
    (void)srcWidth;
    const uint8_t* t = bytesOf(src);
    const uint8_t* u = t + srcStride;
    uint8_t* o = bytesOf(out);
    const int64_t whole = outWidth / 4 * 4;
    int64_t x = 0;
#if defined(__x86_64__)
    if (pxm::kernelSimd) x = halve8Sse2(t, u, o, whole);
#endif
    for (; x < outWidth; ++x) {
        const uint32_t a = t[(uint64_t)(2 * x) ^ 3], b = t[(uint64_t)(2 * x + 1) ^ 3];
        const uint32_t c = u[(uint64_t)(2 * x) ^ 3], d = u[(uint64_t)(2 * x + 1) ^ 3];
        // Pixels in whole output words use truncated halves, the last outWidth % 4 the exact sum:
        // four pixels of 3 give 2 in the first case and 3 in the second. The vector form stops at
        // whole for this reason.
        o[(uint64_t)x ^ 3] =
            (uint8_t)(x < whole ? (a / 2 + c / 2 + b / 2 + d / 2) / 2 : (a + b + c + d) / 4);
    }
}

void pxmThirdRow4(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth) {
    (void)srcWidth;
    const auto* mid = reinterpret_cast<const uint32_t*>(bytesOf(src) + srcStride);
    const auto* low = reinterpret_cast<const uint32_t*>(bytesOf(src) + 2 * (size_t)srcStride);
    // Weights the three rows 1, 2, 1 and rounds to nearest. The horizontal step then applies the
    // same weights to three columns but rounds down, so rounding happens in the vertical step
    // alone.
    auto column = [&](int64_t c) {
        return (pxm::pixelAt(src, c, 4) + 2 * pxm::pixelAt(mid, c, 4) + pxm::pixelAt(low, c, 4) +
                2) /
               4;
    };
    NibbleWriter wr{out};
    for (int64_t x = 0; x < outWidth; ++x)
        wr.put((column(3 * x) + 2 * column(3 * x + 1) + column(3 * x + 2)) / 4);
    wr.flush();
}

void pxmThirdRow8(const uint32_t* src, int32_t srcWidth, int32_t srcStride, uint32_t* out,
                  int32_t outWidth) {
    (void)srcWidth;
    const uint8_t* t = bytesOf(src);
    const uint8_t* m = t + srcStride;
    const uint8_t* b = m + srcStride;
    uint8_t* o = bytesOf(out);
    // The last outWidth % 12 pixels follow a different formula, so the vector forms must not enter
    // them. For outWidth = 64 whole is 60: AVX2 does 32 pixels, SSSE3 16, the scalar loop 12, and
    // the last 4 use the other formula.
    const int64_t whole = outWidth - outWidth % 12;
    auto px = [](const uint8_t* r, int64_t c) { return (uint32_t)r[(uint64_t)c ^ 3]; };
    int64_t x = 0;
#if defined(__x86_64__)
    if (avx2()) x = third8Avx2(t, m, b, o, whole);
    // Continues where AVX2 stopped, or starts at 0 without it. The source moves three bytes per
    // output byte; as x is a multiple of 32 here, both pointers stay on word boundaries and the x
    // ^ 3 order still holds.
    if (ssse3()) x += third8Ssse3(t + 3 * x, m + 3 * x, b + 3 * x, o + x, whole - x);
#endif
    for (; x < outWidth; ++x) {
        const int64_t c = 3 * x;
        uint32_t v;
        if (x < whole) {
            auto col = [&](int64_t k) { return px(t, k) / 4 + px(m, k) / 2 + px(b, k) / 4; };
            v = col(c) / 4 + col(c + 1) / 2 + col(c + 2) / 4;
        } else {
            // Weights of 1/4, 1/8 and 1/16 for centre, edges and corners, each cut on its own, so
            // more is lost than above: a flat area of 255 gives 247 here and 252 with the column
            // formula.
            v = px(m, c + 1) / 4 + px(t, c + 1) / 8 + px(b, c + 1) / 8 + px(m, c) / 8 +
                px(m, c + 2) / 8 + px(t, c) / 16 + px(t, c + 2) / 16 + px(b, c) / 16 +
                px(b, c + 2) / 16;
        }
        o[(uint64_t)x ^ 3] = (uint8_t)v;
    }
}

PxmError pxmExpandGreyThreeHalves(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                                  int32_t srcStride, int32_t srcDepth, uint32_t* out,
                                  int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                                  int32_t outDepth, const uint32_t* table) {
    Frame f;
    bool empty = false;
    PxmError err = frameOf(src, srcFullWidth, srcFullHeight, srcStride, srcDepth, out, outFullWidth,
                           outFullHeight, outStride, outDepth, 3, 2, true, &f, &empty);
    if (err != PXM_OK || empty) return err;
    return withTable(table, srcDepth, false, [&](const uint32_t* t) {
        auto widen = [&](int64_t r, int64_t R) {
            if (srcDepth == 8)
                pxmWidenThreeHalves8(srow(f, r), f.w, orow(f, R));
            else
                pxmWidenThreeHalves4(srow(f, r), f.w, orow(f, R), t);
        };
        int64_t r = 0, R = 0;
        // Two source rows make three output rows. Rows R and R + 2 are widened first because the
        // mean for R + 1 is taken from the finished output rows, not from the source.
        for (; r + 1 < f.h; r += 2, R += 3) {
            widen(r, R);
            widen(r + 1, R + 2);
            if (srcDepth == 8)
                pxmMeanRows8(orow(f, R), f.os, f.W);
            else
                pxmMeanRows4(orow(f, R), f.os, f.W);
        }
        // An odd height leaves one source row, which gives one output row: 5 rows make 3 + 3 + 1 =
        // 7.
        if (r < f.h) widen(r, R);
        return pxmClearRowPadding(reinterpret_cast<uint32_t*>(f.o), f.W, f.H, f.os, srcDepth);
    });
}

PxmError pxmExpandGreyDouble(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                             int32_t srcStride, int32_t srcDepth, uint32_t* out,
                             int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                             int32_t outDepth, const uint32_t* table) {
    Frame f;
    bool empty = false;
    PxmError err = frameOf(src, srcFullWidth, srcFullHeight, srcStride, srcDepth, out, outFullWidth,
                           outFullHeight, outStride, outDepth, 2, 1, true, &f, &empty);
    if (err != PXM_OK || empty) return err;
    return withTable(table, srcDepth, true, [&](const uint32_t* t) {
        auto widen = [&](int64_t r) {
            if (srcDepth == 8)
                pxmWidenDouble8(srow(f, r), f.w, orow(f, 2 * r));
            else
                pxmWidenDouble4(srow(f, r), f.w, orow(f, 2 * r), t);
        };
        // frameOf has ruled out an empty area, so row 0 exists. From then on each source row r
        // goes to output row 2r, which completes the pair needed for the mean in row 2r - 1.
        widen(0);
        for (int64_t r = 1; r < f.h; ++r) {
            widen(r);
            if (srcDepth == 8)
                pxmMeanRows8(orow(f, 2 * r - 2), f.os, f.W);
            else
                pxmMeanRows4(orow(f, 2 * r - 2), f.os, f.W);
        }
        // The last output row has no source row beneath it to average with, so it repeats the one
        // above. This must follow the loop, which writes row 2h - 2 in its last step.
        std::memcpy(orow(f, 2 * (int64_t)f.h - 1), orow(f, 2 * (int64_t)f.h - 2),
                    4 * pxm::rowWords(f.W, srcDepth));
        return pxmClearRowPadding(reinterpret_cast<uint32_t*>(f.o), f.W, f.H, f.os, srcDepth);
    });
}

PxmError pxmReduceGreyHalf(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                           int32_t srcStride, int32_t srcDepth, uint32_t* out, int32_t outFullWidth,
                           int32_t outFullHeight, int32_t outStride, int32_t outDepth) {
    Frame f;
    bool empty = false;
    PxmError err = frameOf(src, srcFullWidth, srcFullHeight, srcStride, srcDepth, out, outFullWidth,
                           outFullHeight, outStride, outDepth, 1, 2, false, &f, &empty);
    if (err != PXM_OK || empty) return err;
    // Output row y reads source rows 2y and 2y + 1. As H is h / 2 rounded down, the second row
    // always exists; with 101 source rows the last one is not used.
    for (int64_t y = 0; y < f.H; ++y) {
        if (srcDepth == 8)
            pxmHalveRow8(srow(f, 2 * y), f.w, f.ss, orow(f, y), f.W);
        else
            pxmHalveRow4(srow(f, 2 * y), f.w, f.ss, orow(f, y), f.W);
    }
    return pxmClearRowPadding(reinterpret_cast<uint32_t*>(f.o), f.W, f.H, f.os, srcDepth);
}

PxmError pxmReduceGreyThird(const uint32_t* src, int32_t srcFullWidth, int32_t srcFullHeight,
                            int32_t srcStride, int32_t srcDepth, uint32_t* out,
                            int32_t outFullWidth, int32_t outFullHeight, int32_t outStride,
                            int32_t outDepth) {
    Frame f;
    bool empty = false;
    PxmError err = frameOf(src, srcFullWidth, srcFullHeight, srcStride, srcDepth, out, outFullWidth,
                           outFullHeight, outStride, outDepth, 1, 3, false, &f, &empty);
    if (err != PXM_OK || empty) return err;
    // Each output row reads three source rows from 3y on. With 100 source rows H is 33, rows 0 to
    // 98 are read and the last is dropped.
    for (int64_t y = 0; y < f.H; ++y) {
        if (srcDepth == 8)
            pxmThirdRow8(srow(f, 3 * y), f.w, f.ss, orow(f, y), f.W);
        else
            pxmThirdRow4(srow(f, 3 * y), f.w, f.ss, orow(f, y), f.W);
    }
    return pxmClearRowPadding(reinterpret_cast<uint32_t*>(f.o), f.W, f.H, f.os, srcDepth);
}

// Picks one of four fixed ratios from the two resolutions, computes the new size and image
// resolution, and passes the matching buffer function to scalePlanes as a callback. Other ratios
// are refused rather than approximated.
PxmError pxmConvertResolution(PxmContext* ctx, pixr* source, int32_t from, int32_t to, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* src = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &src);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // Equal resolutions (which the 3/2 test would take for 0 and 1) and
    // resolutions below 1 are no ratio.
    if (from < 1 || to < 1 || from == to) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Sizes and resolutions are widened to 64 bits so that doubling or tripling them below cannot
    // overflow.
    const int64_t f = from, t = to;
    const int64_t w = src->width, h = src->height;
    const uint64_t xr = src->xRes, yr = src->yRes;
    enum { ThreeHalves, Double, Half, Third } ratio;
    pxm::ScaledSize size;
    // The half is an integer division, so an odd resolution matches its rounded-down target: 75 to
    // 112 counts as 3/2, as 75 + 37 = 112. The sizes below also round down, in agreement with
    // frameOf.
    if (t == f + f / 2) {
        ratio = ThreeHalves;
        size = {(int32_t)(3 * w / 2), (int32_t)(3 * h / 2), (uint32_t)(3 * xr / 2),
                (uint32_t)(3 * yr / 2)};
    } else if (t == 2 * f) {
        ratio = Double;
        size = {(int32_t)(2 * w), (int32_t)(2 * h), (uint32_t)(2 * xr), (uint32_t)(2 * yr)};
    } else if (f == 2 * t) {
        ratio = Half;
        size = {(int32_t)(w / 2), (int32_t)(h / 2), (uint32_t)(xr / 2), (uint32_t)(yr / 2)};
    } else if (f == 3 * t) {
        ratio = Third;
        size = {(int32_t)(w / 3), (int32_t)(h / 3), (uint32_t)(xr / 3), (uint32_t)(yr / 3)};
    } else {
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    }
    // The limit is tested on the doubled size for 3/2 as well, so both enlargements refuse the
    // same source sizes. It comes before scalePlanes, which therefore never receives a size from
    // this function that exceeded the limit. Reductions need no such test.
    if ((ratio == ThreeHalves || ratio == Double) &&
        (2 * w > PXM_MAX_DIMENSION || 2 * h > PXM_MAX_DIMENSION))
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    // Passing a null table makes the enlargements build and free their own for 4-bit data on each
    // call of this function. The default case is the 1/3 reduction, the one ratio left.
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        switch (ratio) {
            case ThreeHalves:
                return pxmExpandGreyThreeHalves(b.data, b.fullWidth, b.fullHeight, b.stride,
                                                b.depth, d.data, d.fullWidth, d.fullHeight,
                                                d.stride, d.depth, nullptr);
            case Double:
                return pxmExpandGreyDouble(b.data, b.fullWidth, b.fullHeight, b.stride, b.depth,
                                           d.data, d.fullWidth, d.fullHeight, d.stride, d.depth,
                                           nullptr);
            case Half:
                return pxmReduceGreyHalf(b.data, b.fullWidth, b.fullHeight, b.stride, b.depth,
                                         d.data, d.fullWidth, d.fullHeight, d.stride, d.depth);
            default:
                return pxmReduceGreyThird(b.data, b.fullWidth, b.fullHeight, b.stride, b.depth,
                                          d.data, d.fullWidth, d.fullHeight, d.stride, d.depth);
        }
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
