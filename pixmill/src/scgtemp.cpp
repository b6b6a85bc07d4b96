// Plans of the scale-to-grey reduction: the column records and the row
// routine, one template instance per window shape chosen through a table.
#include <pixmill/reduce.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel_internal.h"
#include "pxm_internal.h"

struct PxmGreyReducePlan {
    int32_t columns;  // output columns with records (a multiple of 8)
    int32_t count;    // output columns asked for
    int32_t c0, fullWidth, srcWidth;
    int32_t windowWidth, windowRows;
    int32_t window;      // 1: the eight windows of every output word lie in one 64-bit span
    int32_t lastOffset;  // largest byte offset of a window word among the asked columns
    int32_t routine;     // index into the routine table
    int32_t counted;     // 1: box windows of width 2 or 4, counted where they follow one another
    int32_t uniform;     // 1: 2 x 2 box windows one after another across the row, from firstBit
    int32_t firstBit;
    int32_t boxed;  // 1: other box windows in one span, counted by popcount (levels in the map)
};

namespace {

// What the routines read per output word (window form) or per column (pixel
// form): the byte offset of the first source word from the row start and
// the right shifts that bring each window to the low bits of the 64 pixels
// starting there.
struct GroupSpan {
    int32_t offset;
    uint8_t shift[8];
    uint8_t regular;  // the eight windows follow one another (box plans of width 2 and 4)
    uint8_t unused;
    uint16_t run;  // width 4: groups from this one on that continue its windows word by word
};
struct ColumnSpan {
    int32_t offset;
    int32_t shift;
};

inline int32_t* recordsOf(PxmGreyReducePlan* p) {
    return reinterpret_cast<int32_t*>(p + 1);
}
inline const int32_t* recordsOf(const PxmGreyReducePlan* p) {
    return reinterpret_cast<const int32_t*>(p + 1);
}
inline void* spansOf(const PxmGreyReducePlan* p) {
    return const_cast<int32_t*>(recordsOf(p)) + 2 * (size_t)p->columns;
}
// The count map of the 4-wide box windows, after the spans.
inline uint8_t* mapOf(const PxmGreyReducePlan* p) {
    return static_cast<uint8_t*>(spansOf(p)) + 8 * (size_t)p->columns;
}

// The 64 pixels from a word of a row: that word in the high half and the
// next one in the low half.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return (v << 32) | (v >> 32);
}

template <int CW, int CH>
inline uint32_t cellSum(const uint64_t (&w)[CH], int shift, const uint32_t* tables) {
    constexpr uint32_t mask = (1u << CW) - 1;
    uint32_t sum = 0;
#pragma GCC unroll 3
    for (int k = 0; k < CH; ++k) sum += tables[(k << CW) + ((uint32_t)(w[k] >> shift) & mask)];
    return sum;
}

template <int CW, int CH>
void rowWindow(uint32_t* out, const uint8_t* row, size_t stride, const uint32_t* tables,
               const void* spans, int32_t words) {
    const GroupSpan* g = static_cast<const GroupSpan*>(spans);
    for (int32_t n = 0; n < words; ++n, ++g) {
        const uint8_t* p = row + g->offset;
        uint64_t w[CH];
        for (int k = 0; k < CH; ++k) w[k] = load64(p + k * stride);
        uint32_t acc = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            acc = (acc << 4) | (cellSum<CW, CH>(w, g->shift[i], tables) >> 24);
        out[n] = acc;
    }
}

template <int CW, int CH>
void rowPixel(uint32_t* out, const uint8_t* row, size_t stride, const uint32_t* tables,
              const void* spans, int32_t words) {
    const ColumnSpan* c = static_cast<const ColumnSpan*>(spans);
    for (int32_t n = 0; n < words; ++n) {
        uint32_t acc = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i, ++c) {
            const uint8_t* p = row + c->offset;
            uint64_t w[CH];
            for (int k = 0; k < CH; ++k) w[k] = load64(p + k * stride);
            acc = (acc << 4) | (cellSum<CW, CH>(w, c->shift, tables) >> 24);
        }
        out[n] = acc;
    }
}

// Every 2-bit field of x spread into a nibble of the result, in order.
inline uint64_t spread2(uint32_t x) {
    uint64_t v = x;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    return (v | (v << 2)) & 0x3333333333333333ull;
}

// Box windows 2 or 4 pixels wide that follow one another in a group: the
// set pixels of all eight windows of a row are counted at once, in nibbles.
template <int CW>
inline uint32_t nibbleCounts(uint64_t w, int start) {
    if constexpr (CW == 2) {
        uint32_t x = (uint32_t)((w << start) >> 48);  // eight 2-bit windows
        x = x - ((x >> 1) & 0x5555u);
        x = (x | (x << 8)) & 0x00FF00FFu;
        x = (x | (x << 4)) & 0x0F0F0F0Fu;
        return (x | (x << 2)) & 0x33333333u;
    } else {
        uint32_t x = (uint32_t)((w << start) >> 32);  // eight 4-bit windows
        x = x - ((x >> 1) & 0x55555555u);
        return (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    }
}

// Grey levels of eight nibble counts n of 12-pixel windows at once:
// floor(15 (12 - n) / 12) = floor((60 - 5n) / 4), in bytes so that 5n fits.
inline uint32_t levels12(uint32_t count) {
    uint64_t v = count;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
    v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
    uint64_t g = ((0x3C3C3C3C3C3C3C3Cull - ((v << 2) + v)) >> 2) & 0x0F0F0F0F0F0F0F0Full;
    g = (g | (g >> 4)) & 0x00FF00FF00FF00FFull;
    g = (g | (g >> 8)) & 0x0000FFFF0000FFFFull;
    return (uint32_t)(g | (g >> 16));
}

#if defined(__x86_64__)
// Width-4 windows over a run of words (a multiple of eight), eight output
// words at a time: the 32 window bits of each word from bit `bit` of each
// row on, their set pixels counted per nibble and the counts turned into
// levels by a 16-entry table.
__attribute__((target("avx2"))) void countedRun4(uint32_t* out, const uint8_t* row, size_t stride,
                                                 int rows, int64_t bit, int32_t words,
                                                 const uint8_t* map) {
    alignas(16) uint8_t levels[16];
    for (int n = 0; n < 16; ++n) levels[n] = map[n] & 15;
    const __m256i lut = _mm256_broadcastsi128_si256(_mm_load_si128((const __m128i*)levels));
    const __m256i m1 = _mm256_set1_epi32(0x55555555), m2 = _mm256_set1_epi32(0x33333333);
    const __m256i m4 = _mm256_set1_epi32(0x0F0F0F0F);
    const __m128i left = _mm_cvtsi32_si128((int)(bit & 31));
    const __m128i right = _mm_cvtsi32_si128((int)(32 - (bit & 31)));
    const uint8_t* base = row + (size_t)(bit >> 5) * 4;
    for (int32_t i = 0; i < words; i += 8) {
        __m256i count = _mm256_setzero_si256();
        for (int k = 0; k < rows; ++k) {
            const uint8_t* r = base + k * stride + 4 * (size_t)i;
            const __m256i a = _mm256_loadu_si256((const __m256i*)r);
            const __m256i b = _mm256_loadu_si256((const __m256i*)(r + 4));
            __m256i x = _mm256_or_si256(_mm256_sll_epi32(a, left), _mm256_srl_epi32(b, right));
            x = _mm256_sub_epi32(x, _mm256_and_si256(_mm256_srli_epi32(x, 1), m1));
            x = _mm256_add_epi32(_mm256_and_si256(x, m2),
                                 _mm256_and_si256(_mm256_srli_epi32(x, 2), m2));
            count = _mm256_add_epi32(count, x);
        }
        const __m256i lo = _mm256_shuffle_epi8(lut, _mm256_and_si256(count, m4));
        const __m256i hi =
            _mm256_shuffle_epi8(lut, _mm256_and_si256(_mm256_srli_epi32(count, 4), m4));
        _mm256_storeu_si256((__m256i*)(out + i), _mm256_or_si256(lo, _mm256_slli_epi32(hi, 4)));
    }
}

bool avx2() {
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return ok && pxm::kernelSimd;
}
#endif

#if defined(__x86_64__)
// Box windows of any other shape that lie in one 64-bit span per group:
// the window's bits of all rows side by side in one word, their set
// pixels counted at once, the count turned into its level by the map.
template <int CW, int CH>
__attribute__((target("popcnt,bmi2"))) void rowBoxed(uint32_t* out, const uint8_t* row,
                                                     size_t stride, const void* spans,
                                                     int32_t words, const uint8_t* levels) {
    constexpr uint64_t mask = (1u << CW) - 1;
    const GroupSpan* g = static_cast<const GroupSpan*>(spans);
    for (int32_t n = 0; n < words; ++n, ++g) {
        // The rows in registers (an array here goes through memory), summed
        // per pixel into a low and a high bit: the count of a window is the
        // low bits' count plus twice the high bits'.
        const uint8_t* p = row + g->offset;
        const uint64_t w0 = load64(p);
        const uint64_t w1 = CH > 1 ? load64(p + stride) : 0;
        const uint64_t w2 = CH > 2 ? load64(p + 2 * stride) : 0;
        const uint64_t low = w0 ^ w1 ^ w2;
        const uint64_t high = (w0 & w1) | (w2 & (w0 ^ w1));
        uint32_t acc = 0;
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            const int shift = g->shift[i];
            uint64_t bits = (low >> shift) & mask;
            if constexpr (CH > 1) bits |= ((high >> shift) & mask) * ((1u << CW) | (1u << 2 * CW));
            acc = (acc << 4) | levels[__builtin_popcountll(bits)];
        }
        out[n] = acc;
    }
}

// The same four windows at a time in the lanes of a vector (windows of
// at most 15 pixels, so that a count indexes a 16-entry level table); the
// eight levels are moved to their nibbles and gathered into the word.
template <int CW, int CH>
__attribute__((target("avx2,popcnt,bmi2"))) void rowBoxedVector(uint32_t* out, const uint8_t* row,
                                                                size_t stride, const void* spans,
                                                                int32_t words,
                                                                const uint8_t* levels) {
    constexpr uint64_t mask = (1u << CW) - 1;
    const GroupSpan* g = static_cast<const GroupSpan*>(spans);
    alignas(16) uint8_t table[16];
    std::memcpy(table, levels, 16);
    const __m256i lut = _mm256_broadcastsi128_si256(_mm_load_si128((const __m128i*)table));
    const __m256i bitCounts = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1,
                                               1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i windowMask = _mm256_set1_epi64x((long long)mask);
    const __m256i levelMask = _mm256_set1_epi64x(15);
    const __m256i firstPlaces = _mm256_setr_epi64x(28, 24, 20, 16);
    const __m256i lastPlaces = _mm256_setr_epi64x(12, 8, 4, 0);
    const __m256i zero = _mm256_setzero_si256();
    for (int32_t n = 0; n < words; ++n, ++g) {
        const uint8_t* p = row + g->offset;
        const uint64_t w0 = load64(p);
        const uint64_t w1 = CH > 1 ? load64(p + stride) : 0;
        const uint64_t w2 = CH > 2 ? load64(p + 2 * stride) : 0;
        const __m256i low = _mm256_set1_epi64x((long long)(w0 ^ w1 ^ w2));
        const __m256i high = _mm256_set1_epi64x((long long)((w0 & w1) | (w2 & (w0 ^ w1))));
        uint64_t shifts;
        std::memcpy(&shifts, g->shift, 8);
        const __m128i s = _mm_cvtsi64_si128((long long)shifts);
        __m256i v = zero;
        for (int half = 0; half < 2; ++half) {
            const __m256i shift = _mm256_cvtepu8_epi64(half ? _mm_srli_si128(s, 4) : s);
            const __m256i a = _mm256_and_si256(_mm256_srlv_epi64(low, shift), windowMask);
            const __m256i b = _mm256_and_si256(_mm256_srlv_epi64(high, shift), windowMask);
            const __m256i x = _mm256_or_si256(
                a, _mm256_or_si256(_mm256_slli_epi64(b, CW), _mm256_slli_epi64(b, 2 * CW)));
            const __m256i bytes = _mm256_add_epi8(
                _mm256_shuffle_epi8(bitCounts, _mm256_and_si256(x, nibble)),
                _mm256_shuffle_epi8(bitCounts, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble)));
            const __m256i count = _mm256_sad_epu8(bytes, zero);
            const __m256i level = _mm256_and_si256(_mm256_shuffle_epi8(lut, count), levelMask);
            v = _mm256_or_si256(v, _mm256_sllv_epi64(level, half ? lastPlaces : firstPlaces));
        }
        __m128i h = _mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        h = _mm_or_si128(h, _mm_unpackhi_epi64(h, h));
        out[n] = (uint32_t)_mm_cvtsi128_si32(h);
    }
}

template <int CH, int... CW>
constexpr void fillBoxedVector(void (*(&boxed)[8])(uint32_t*, const uint8_t*, size_t, const void*,
                                                   int32_t, const uint8_t*),
                               std::integer_sequence<int, CW...>) {
    ((boxed[CW] = rowBoxedVector<CW + 1, CH>), ...);
}

template <int CH, int... CW>
constexpr void fillBoxed(void (*(&boxed)[8])(uint32_t*, const uint8_t*, size_t, const void*,
                                             int32_t, const uint8_t*),
                         std::integer_sequence<int, CW...>) {
    ((boxed[CW] = rowBoxed<CW + 1, CH>), ...);
}

struct BoxedTable {
    void (*fn[3][8])(uint32_t*, const uint8_t*, size_t, const void*, int32_t, const uint8_t*);
    void (*vector[3][8])(uint32_t*, const uint8_t*, size_t, const void*, int32_t, const uint8_t*);
    constexpr BoxedTable() : fn{}, vector{} {
        fillBoxed<1>(fn[0], std::make_integer_sequence<int, 8>{});
        fillBoxed<2>(fn[1], std::make_integer_sequence<int, 8>{});
        fillBoxed<3>(fn[2], std::make_integer_sequence<int, 8>{});
        fillBoxedVector<1>(vector[0], std::make_integer_sequence<int, 8>{});
        fillBoxedVector<2>(vector[1], std::make_integer_sequence<int, 8>{});
        fillBoxedVector<3>(vector[2], std::make_integer_sequence<int, 8>{});
    }
};
constexpr BoxedTable kBoxed;

// A word form: it needs no vectors.
bool popcount() {
    static const bool ok =
        (__builtin_cpu_init(), __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi2"));
    return ok;
}
#endif

// Row routine of box plans of width 2 or 4: counted groups where the
// windows follow one another, table lookups elsewhere. map turns a byte of
// two nibble counts into the byte of their two grey levels.
template <int CW, int CH>
void rowCounted(uint32_t* out, const uint8_t* row, size_t stride, const uint32_t* tables,
                const void* spans, int32_t words, const uint8_t* map) {
    const GroupSpan* g = static_cast<const GroupSpan*>(spans);
#if defined(__x86_64__)
    const bool vector = CW == 4 && avx2();
#endif
    for (int32_t n = 0; n < words; ++n, ++g) {
#if defined(__x86_64__)
        if (vector && g->run >= 8) {
            const int32_t count = std::min<int32_t>(g->run, words - n) / 8 * 8;
            if (count > 0) {
                countedRun4(out + n, row, stride, CH, g->offset * 8 + (64 - CW - g->shift[0]),
                            count, map);
                n += count - 1, g += count - 1;
                continue;
            }
        }
#endif
        const uint8_t* p = row + g->offset;
        uint64_t w[CH];
        for (int k = 0; k < CH; ++k) w[k] = load64(p + k * stride);
        if (CW == 2 && CH == 2 && g->regular == 2 && n + 1 < words) {
            // This group and the next: 16 windows from 32 bits of each row.
            const int start = 64 - CW - g->shift[0];
            uint64_t count = 0;
            for (int k = 0; k < CH; ++k) {
                const uint32_t x = (uint32_t)((w[k] << start) >> 32);
                count += spread2(x - ((x >> 1) & 0x55555555u));
            }
            const uint64_t full = (count & 0x4444444444444444ull) >> 2;
            const uint64_t grey = ~((count & 0x3333333333333333ull) << 2) & ~(full * 15);
            out[n] = (uint32_t)(grey >> 32);
            out[n + 1] = (uint32_t)grey;
            ++n, ++g;
        } else if (g->regular) {
            const int start = 64 - CW - g->shift[0];
            uint32_t count = 0;
#pragma GCC unroll 3
            for (int k = 0; k < CH; ++k) count += nibbleCounts<CW>(w[k], start);
            if constexpr (CW == 2 && CH == 2) {
                // n set pixels of 4: 15 - 4n, and 0 for n = 4.
                const uint32_t full = (count & 0x44444444u) >> 2;
                out[n] = ~((count & 0x33333333u) << 2) & ~(full * 15);
            } else if constexpr (CW == 4 && CH == 3) {
                out[n] = levels12(count);
            } else {
                out[n] = ((uint32_t)map[count >> 24] << 24) |
                         ((uint32_t)map[(count >> 16) & 255] << 16) |
                         ((uint32_t)map[(count >> 8) & 255] << 8) | map[count & 255];
            }
        } else {
            uint32_t acc = 0;
#pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                acc = (acc << 4) | (cellSum<CW, CH>(w, g->shift[i], tables) >> 24);
            out[n] = acc;
        }
    }
}

// 2 x 2 box windows one after another along the whole row: 16 windows from
// 32 bits of each of the two rows at a time, levels by nibble arithmetic.
// count: the 2-bit fields of the two rows' pair counts, spread into nibbles.
#define PXM_UNIFORM2_LEVELS(spread)                                                  \
    const size_t at = (size_t)(bit >> 5) * 4;                                        \
    const int sh = (int)(bit & 31);                                                  \
    const uint32_t a = (uint32_t)((load64(row + at) << sh) >> 32);                   \
    const uint32_t b = (uint32_t)((load64(lower + at) << sh) >> 32);                 \
    const uint64_t count =                                                           \
        spread(a - ((a >> 1) & 0x55555555u)) + spread(b - ((b >> 1) & 0x55555555u)); \
    /* n set pixels of 4: 15 - 4n, and 0 for n = 4. */                               \
    const uint64_t full = (count & 0x4444444444444444ull) >> 2;                      \
    return ~((count & 0x3333333333333333ull) << 2) & ~(full * 15);

#define PXM_UNIFORM2_BODY(levels)                                             \
    const uint8_t* lower = row + stride;                                      \
    int32_t n = 0;                                                            \
    for (; n + 1 < words; n += 2) {                                           \
        const uint64_t grey = levels(row, lower, firstBit + 16 * (int64_t)n); \
        out[n] = (uint32_t)(grey >> 32);                                      \
        out[n + 1] = (uint32_t)grey;                                          \
    }                                                                         \
    if (n < words) out[n] = (uint32_t)(levels(row, lower, firstBit + 16 * (int64_t)n) >> 32);

inline uint64_t uniform2Levels(const uint8_t* row, const uint8_t* lower, int64_t bit) {
    PXM_UNIFORM2_LEVELS(spread2)
}
void rowUniform2(uint32_t* out, const uint8_t* row, size_t stride, int64_t firstBit,
                 int32_t words) {
    PXM_UNIFORM2_BODY(uniform2Levels)
}

#if defined(__x86_64__)
__attribute__((target("bmi2"))) inline uint64_t depositFields(uint32_t x) {
    return _pdep_u64(x, 0x3333333333333333ull);
}
__attribute__((target("bmi2"))) inline uint64_t uniform2LevelsDeposit(const uint8_t* row,
                                                                      const uint8_t* lower,
                                                                      int64_t bit) {
    PXM_UNIFORM2_LEVELS(depositFields)
}
__attribute__((target("bmi2"))) void rowUniform2Deposit(uint32_t* out, const uint8_t* row,
                                                        size_t stride, int64_t firstBit,
                                                        int32_t words) {
    PXM_UNIFORM2_BODY(uniform2LevelsDeposit)
}
// Four source words from bit `bit` of a row (a multiple of 16 bits), each
// widened to a 64-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i fourWords(const uint8_t* row,
                                                                        int64_t bit) {
    const size_t at = (size_t)(bit >> 5) * 4;
    const __m128i sh = _mm_cvtsi32_si128((int)(bit & 31)),
                  back = _mm_cvtsi32_si128(32 - (int)(bit & 31));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at + 4));
    return _mm256_cvtepu32_epi64(_mm_or_si128(_mm_sll_epi32(w, sh), _mm_srl_epi32(next, back)));
}

// The pair counts of every 2-bit field of the low words of x spread into
// nibbles, in order (spread2 lane by lane).
__attribute__((target("avx2"), always_inline)) inline __m256i spreadPairs(__m256i x) {
    __m256i v = _mm256_sub_epi64(
        x, _mm256_and_si256(_mm256_srli_epi64(x, 1), _mm256_set1_epi64x(0x55555555ll)));
    v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi64(v, 16)),
                         _mm256_set1_epi64x(0x0000FFFF0000FFFFll));
    v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi64(v, 8)),
                         _mm256_set1_epi64x(0x00FF00FF00FF00FFll));
    v = _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi64(v, 4)),
                         _mm256_set1_epi64x(0x0F0F0F0F0F0F0F0Fll));
    return _mm256_and_si256(_mm256_or_si256(v, _mm256_slli_epi64(v, 2)),
                            _mm256_set1_epi64x(0x3333333333333333ll));
}

// The levels of rowUniform2, eight output words a step (each 64-bit lane
// two words, the first in its high half); the rest by the word forms.
__attribute__((target("avx2"))) int32_t rowUniform2Vector(uint32_t* out, const uint8_t* row,
                                                          size_t stride, int64_t firstBit,
                                                          int32_t words) {
    const uint8_t* lower = row + stride;
    const __m256i threes = _mm256_set1_epi64x(0x3333333333333333ll);
    const __m256i fours = _mm256_set1_epi64x(0x4444444444444444ll);
    int32_t n = 0;
    for (; n + 8 <= words; n += 8) {
        const int64_t bit = firstBit + 16 * (int64_t)n;
        const __m256i count =
            _mm256_add_epi64(spreadPairs(fourWords(row, bit)), spreadPairs(fourWords(lower, bit)));
        // n set pixels of 4: 15 - 4n, and 0 for n = 4.
        const __m256i full = _mm256_srli_epi64(_mm256_and_si256(count, fours), 2);
        const __m256i clear = _mm256_sub_epi64(_mm256_slli_epi64(full, 4), full);
        const __m256i levels = _mm256_andnot_si256(
            _mm256_or_si256(_mm256_slli_epi64(_mm256_and_si256(count, threes), 2), clear),
            _mm256_set1_epi8(-1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + n),
                            _mm256_shuffle_epi32(levels, 0xB1));
    }
    return n;
}

bool vectorUniform2() {
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return ok && pxm::kernelSimd;
}

// Bit deposit where the processor has it and does it in a few cycles.
bool fastDeposit() {
    static const bool fast = __builtin_cpu_supports("bmi2") && !__builtin_cpu_is("znver1") &&
                             !__builtin_cpu_is("znver2");
    return fast;
}
#endif
#undef PXM_UNIFORM2_LEVELS
#undef PXM_UNIFORM2_BODY

using RowFn = void (*)(uint32_t*, const uint8_t*, size_t, const uint32_t*, const void*, int32_t);

template <int CH, int... CW>
constexpr void fillRoutines(RowFn (&window)[8], RowFn (&pixel)[8],
                            std::integer_sequence<int, CW...>) {
    ((window[CW] = rowWindow<CW + 1, CH>, pixel[CW] = rowPixel<CW + 1, CH>), ...);
}

struct RoutineTable {
    RowFn window[3][8];
    RowFn pixel[3][8];
    constexpr RoutineTable() : window{}, pixel{} {
        fillRoutines<1>(window[0], pixel[0], std::make_integer_sequence<int, 8>{});
        fillRoutines<2>(window[1], pixel[1], std::make_integer_sequence<int, 8>{});
        fillRoutines<3>(window[2], pixel[2], std::make_integer_sequence<int, 8>{});
    }
};
constexpr RoutineTable kRoutines;

inline int32_t roundUp8(int32_t n) {
    return (int32_t)(((int64_t)n + 7) / 8 * 8);
}

// Whether the tables are those of the box filter: every entry the clear
// pixels' share of the 15 levels.
bool boxTables(const PxmGreyReduceFilter* f) {
    const int32_t p = (int32_t)f->windowWidth, t = (int32_t)f->windowRows;
    const uint32_t* tables = pxmGreyReduceTables(f);
    for (int32_t r = 0; r < t; ++r)
        for (uint32_t b = 0; b < (1u << p); ++b) {
            // Summed weight by weight, as the filter builder sums them.
            double w = 0;
            for (int clear = p - __builtin_popcount(b); clear > 0; --clear) w += 1.0 / (t * p);
            if (tables[(r << p) + b] != (uint32_t)(15.0 * 16777216.0 * w + 0.9)) return false;
        }
    return true;
}

}  // namespace

extern "C" {

size_t pxmGreyReducePlanSize(const PxmGreyReduceFilter* filter, int32_t c0, int32_t count,
                             int32_t fullWidth, int32_t srcWidth, int32_t srcStride) {
    (void)filter, (void)c0, (void)fullWidth, (void)srcWidth, (void)srcStride;
    const size_t columns = (size_t)roundUp8(count < 1 ? 1 : count);
    // Records, then the larger of the two span forms.
    return sizeof(PxmGreyReducePlan) + 8 * columns + sizeof(ColumnSpan) * columns + 256;
}

PxmError pxmBuildGreyReducePlan(const PxmGreyReduceFilter* filter, int32_t c0, int32_t count,
                                int32_t fullWidth, int32_t srcWidth, int32_t srcStride,
                                PxmGreyReducePlan* plan) {
    if (!filter || !plan || count < 1 || fullWidth < 1 || c0 < 0 || srcWidth < 0)
        return PXM_ERR_BAD_ARG;
    const int32_t cw = (int32_t)filter->windowWidth, ch = (int32_t)filter->windowRows;
    if (cw < 1 || cw > 8 || ch < 1 || ch > 3) return PXM_ERR_BAD_ARG;
    (void)srcStride;
    const int32_t columns = roundUp8(count);
    plan->columns = columns;
    plan->count = count;
    plan->c0 = c0;
    plan->fullWidth = fullWidth;
    plan->srcWidth = srcWidth;
    plan->windowWidth = cw;
    plan->windowRows = ch;
    int32_t* rec = recordsOf(plan);
    // First bit of every column's window, counted from the bordered row's
    // start; the columns past the count repeat the last asked one in the
    // spans, so that no routine reads further than the asked columns.
    const double step = (double)srcWidth / fullWidth;
    double pos = c0 * step + 32.0;
    int64_t prevWord = 0;
    int64_t lastBit = 0;
    bool window = true;
    int64_t groupBase = 0;
    GroupSpan* groups = static_cast<GroupSpan*>(spansOf(plan));
    ColumnSpan* cols = static_cast<ColumnSpan*>(spansOf(plan));
    // The bits are gathered in the span area (8 bytes per column) and then
    // turned into spans in place: a span never lies after the bits it is
    // made of.
    int64_t* bits = static_cast<int64_t*>(spansOf(plan));
    for (int32_t i = 0; i < columns; ++i) {
        const int64_t p = (int64_t)(pos - std::floor(cw / 2) + 0.01);
        const int64_t word = p >> 5;
        const int32_t b = (int32_t)(p & 31), c = 32 - b;
        rec[2 * i] = (int32_t)((word - prevWord) * 4);
        rec[2 * i + 1] =
            cw <= c ? c - cw : (int32_t)(((uint32_t)(c - cw + 32) << 24) | (uint32_t)(cw - c));
        prevWord = word;
        if (i < count) lastBit = p;
        bits[i] = i < count ? p : lastBit;
        pos += step;
    }
    int64_t lastOffset = 0;
    for (int32_t i = 0; i < columns; ++i) {
        if (i % 8 == 0) groupBase = bits[i] >> 5;
        if ((bits[i] - groupBase * 32) + cw > 64) window = false;
        if (i < count && (bits[i] >> 5) * 4 > lastOffset) lastOffset = (bits[i] >> 5) * 4;
    }
    plan->lastOffset = (int32_t)lastOffset;
    const bool counted = window && (cw == 2 || cw == 4) && boxTables(filter);
    plan->counted = counted ? 1 : 0;
    bool uniform = counted && cw == 2 && ch == 2 && bits[0] <= INT32_MAX;
    for (int32_t i = 1; i < count && uniform; ++i) uniform = bits[i] == bits[0] + 2 * (int64_t)i;
    plan->uniform = uniform ? 1 : 0;
    plan->firstBit = (int32_t)bits[0];
    const bool boxed = window && !counted && boxTables(filter);
    plan->boxed = boxed ? 1 : 0;
    if (boxed) {
        // The level of every count of set pixels.
        const int32_t n = cw * ch;
        uint8_t* map = mapOf(plan);
        for (int32_t c = 0; c <= n; ++c) map[c] = (uint8_t)(15 * (n - c) / n);
    }
    if (counted) {
        const int32_t n = cw * ch;
        uint8_t* map = mapOf(plan);
        for (int32_t b = 0; b < 256; ++b) {
            const int32_t hi = std::min(b >> 4, n), lo = std::min(b & 15, n);
            map[b] = (uint8_t)(((15 * (n - hi) / n) << 4) | (15 * (n - lo) / n));
        }
    }
    plan->window = window ? 1 : 0;
    plan->routine = (ch - 1) * 8 + (cw - 1);
    if (window) {
        for (int32_t g = 0; g < columns / 8; ++g) {
            int64_t b[8];
            std::memcpy(b, bits + 8 * g, sizeof b);
            const int64_t base = b[0] >> 5;
            GroupSpan span;
            span.offset = (int32_t)(base * 4);
            span.regular = 1;
            for (int i = 0; i < 8; ++i) {
                span.shift[i] = (uint8_t)(64 - (b[i] - base * 32) - cw);
                if (b[i] != b[0] + (int64_t)cw * i) span.regular = 0;
            }
            span.unused = 0;
            span.run = 0;
            std::memcpy(&groups[g], &span, sizeof span);
        }
        // Width 2: a group whose run goes on through the next group is
        // counted together with it.
        for (int32_t g = 0; cw == 2 && g + 1 < columns / 8; ++g)
            if (groups[g].regular && groups[g + 1].regular &&
                groups[g + 1].offset * 8 + (64 - cw - groups[g + 1].shift[0]) ==
                    groups[g].offset * 8 + (64 - cw - groups[g].shift[0]) + 16)
                groups[g].regular = 2;
        // Width 4: the runs of groups whose windows go on word by word.
        for (int32_t g = columns / 8 - 1; cw == 4 && g >= 0; --g) {
            if (!groups[g].regular) continue;
            const int64_t first = groups[g].offset * 8 + (64 - cw - groups[g].shift[0]);
            uint32_t run = 1;
            if (g + 1 < columns / 8 && groups[g + 1].regular &&
                groups[g + 1].offset * 8 + (64 - cw - groups[g + 1].shift[0]) == first + 32)
                run = std::min<uint32_t>(groups[g + 1].run + 1u, 65535u);
            groups[g].run = (uint16_t)run;
        }
    } else {
        for (int32_t i = 0; i < columns; ++i) {
            const int64_t b = bits[i];
            ColumnSpan span{(int32_t)((b >> 5) * 4), (int32_t)(64 - (b & 31) - cw)};
            std::memcpy(&cols[i], &span, sizeof span);
        }
    }
    return PXM_OK;
}

const int32_t* pxmGreyReducePlanRecords(const PxmGreyReducePlan* plan, int32_t* columns) {
    if (columns) *columns = plan ? plan->columns : 0;
    return plan ? recordsOf(plan) : nullptr;
}

void pxmGreyReduceRow(uint32_t* outRow, const uint32_t* srcRow, int32_t srcStrideWords,
                      int32_t windowWidth, int32_t windowRows, int32_t outWidth,
                      const PxmGreyReducePlan* plan, const uint32_t* tables) {
    (void)windowWidth, (void)windowRows;
    const int32_t words = (outWidth + 7) / 8;
    const uint8_t* row = reinterpret_cast<const uint8_t*>(srcRow);
    const size_t stride = (size_t)srcStrideWords * 4;
    if (plan->uniform) {
#if defined(__x86_64__)
        if (vectorUniform2()) {
            const int32_t n = rowUniform2Vector(outRow, row, stride, plan->firstBit, words);
            rowUniform2(outRow + n, row, stride, plan->firstBit + 16 * (int64_t)n, words - n);
        } else if (pxm::kernelSimd && fastDeposit())
            rowUniform2Deposit(outRow, row, stride, plan->firstBit, words);
        else
#endif
            rowUniform2(outRow, row, stride, plan->firstBit, words);
    } else if (plan->counted) {
        using CountFn = void (*)(uint32_t*, const uint8_t*, size_t, const uint32_t*, const void*,
                                 int32_t, const uint8_t*);
        static constexpr CountFn kCounted[2][3] = {
            {rowCounted<2, 1>, rowCounted<2, 2>, rowCounted<2, 3>},
            {rowCounted<4, 1>, rowCounted<4, 2>, rowCounted<4, 3>}};
        kCounted[plan->windowWidth == 4][plan->windowRows - 1](outRow, row, stride, tables,
                                                               spansOf(plan), words, mapOf(plan));
    } else {
        const int r = plan->routine;
#if defined(__x86_64__)
        if (plan->boxed && popcount()) {
            const bool vector = avx2() && plan->windowWidth * plan->windowRows <= 15;
            (vector ? kBoxed.vector : kBoxed.fn)[r / 8][r % 8](outRow, row, stride, spansOf(plan),
                                                               words, mapOf(plan));
            if (outWidth % 8) outRow[outWidth / 8] &= ~((1u << (32 - 4 * (outWidth % 8))) - 1);
            return;
        }
#endif
        const RowFn fn =
            plan->window ? kRoutines.window[r / 8][r % 8] : kRoutines.pixel[r / 8][r % 8];
        fn(outRow, row, stride, tables, spansOf(plan), words);
    }
    if (outWidth % 8) outRow[outWidth / 8] &= ~((1u << (32 - 4 * (outWidth % 8))) - 1);
}

}  // extern "C"

// Shape and reach of a plan, for the entry's checks.
namespace pxm {
void greyReducePlanShape(const PxmGreyReducePlan* plan, int32_t* windowWidth, int32_t* windowRows,
                         int32_t* srcWidth, int32_t* count, int32_t* lastOffset) {
    *windowWidth = plan->windowWidth;
    *windowRows = plan->windowRows;
    *srcWidth = plan->srcWidth;
    *count = plan->count;
    *lastOffset = plan->lastOffset;
}
}  // namespace pxm
