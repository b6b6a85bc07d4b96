// Run-count histogram of a grey image.
#include <pixmill/hist.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "kernel_internal.h"
#include "pxm_internal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr char kSrcFile[] = "cchisto";

// Rows scanned side by side, each into its own counts, so that their
// updates do not wait for one another: kLanes by the word scan, kVecRows
// (one per byte lane) by the vector scan of 8-bit rows.
constexpr int kLanes = 4;
constexpr int kVecRows = 16;
// Counts of levels -1 .. 256 at indexes 0 .. 257.
constexpr int kSlots = 258;

using Counts = int32_t[kSlots];

// Level of pixel i (from the left) of a word, 4-bit pixels scaled by 16;
// inverted for bright runs.
template <int D, bool Invert>
inline int32_t pixelOf(uint32_t word, int i) {
    int32_t v = (int32_t)((word >> (32 - D * (i + 1))) & ((1u << D) - 1));
    if constexpr (D == 4) v <<= 4;
    return Invert ? 255 - v : v;
}

// Scan state of one row: tracked level t and direction r (-1 rising, 0
// falling).
struct Lane {
    int32_t t, r;
    int32_t* counts;
};

// One pixel of a dark-run scan. A reversal changes the count of level
// t - 1 (index t) by -1 when it rises, +1 when it falls, and keeps t.
inline void step(Lane& l, int32_t p) {
    const int32_t e = ((p - l.t) ^ l.r) - l.r;  // p - t, negated while rising
    const int32_t reverse = -(int32_t)(e > 0);
    l.counts[l.t] += reverse & (-1 - 2 * l.r);
    l.t = e < 0 ? p : l.t;
    l.r ^= reverse;
}

// L rows side by side. The first pixel equals the tracked level it sets,
// so the scan may include it.
template <int D, bool Invert, int L>
void scanLanes(const uint32_t* const* rows, int32_t w, Counts* counts) {
    constexpr int per = 32 / D;
    Lane lane[L];
#pragma GCC unroll 4
    for (int l = 0; l < L; ++l) lane[l] = {pixelOf<D, Invert>(rows[l][0], 0), 0, counts[l]};
    const int32_t full = w / per, rest = w % per;
    for (int32_t k = 0; k <= full; ++k) {
        uint32_t word[L];
#pragma GCC unroll 4
        for (int l = 0; l < L; ++l) word[l] = rows[l][k];
        const int n = k < full ? per : rest;
#pragma GCC unroll 8
        for (int i = 0; i < per; ++i) {
            if (i >= n) break;
#pragma GCC unroll 4
            for (int l = 0; l < L; ++l) step(lane[l], pixelOf<D, Invert>(word[l], i));
        }
    }
#pragma GCC unroll 4
    for (int l = 0; l < L; ++l)
        if (!lane[l].r) lane[l].counts[lane[l].t] -= 1;
}

// Continues a row's scan at pixel from (8-bit rows) and ends it.
template <bool Invert>
void finishRow(const uint8_t* row, int32_t from, int32_t w, Lane& lane) {
    for (int32_t x = from; x < w; ++x) {
        const int32_t v = row[(size_t)x ^ 3];
        step(lane, Invert ? 255 - v : v);
    }
    if (!lane.r) lane.counts[lane.t] -= 1;
}

#if defined(__SSE2__)
// One stage of the 16 x 16 byte transpose (four stages transpose).
inline void shuffleStage(__m128i* x) {
    __m128i y[16];
    for (int i = 0; i < 8; ++i) {
        y[2 * i] = _mm_unpacklo_epi8(x[i], x[i + 8]);
        y[2 * i + 1] = _mm_unpackhi_epi8(x[i], x[i + 8]);
    }
    for (int i = 0; i < 16; ++i) x[i] = y[i];
}

// 16 rows of 8-bit pixels, one per byte lane, 16 pixels at a time; levels
// are biased by 128 for the signed compares. Lane l counts into counts[l].
template <bool Invert>
void scanVector(const uint8_t* const* rows, int32_t w, Counts* counts) {
    const __m128i flip = _mm_set1_epi8((char)(Invert ? 0x7F : 0x80));
    alignas(16) uint8_t tb[16], rb[16];
    for (int l = 0; l < kVecRows; ++l) tb[l] = rows[l][3];
    __m128i t = _mm_xor_si128(_mm_load_si128((const __m128i*)tb), flip);
    __m128i r = _mm_setzero_si128();  // 0xFF: rising
    const __m128i one = _mm_set1_epi8(1);
    const int32_t blocks = w / 16;
    for (int32_t j = 0; j < blocks; ++j) {
        __m128i c[16];
        for (int l = 0; l < kVecRows; ++l)
            c[l] = _mm_loadu_si128((const __m128i*)(rows[l] + 16 * (size_t)j));
        for (int k = 0; k < 4; ++k) shuffleStage(c);
        // c[b] holds byte b of every row, pixel b ^ 3 of the block.
        for (int q = 0; q < 16; ++q) {
            const __m128i p = _mm_xor_si128(c[q ^ 3], flip);
            const __m128i up = _mm_cmpgt_epi8(p, t), down = _mm_cmpgt_epi8(t, p);
            const __m128i reverse = _mm_or_si128(_mm_and_si128(r, down), _mm_andnot_si128(r, up));
            const __m128i follow = _mm_or_si128(_mm_and_si128(r, up), _mm_andnot_si128(r, down));
            // Minus the change of the count: -1 where a rise reverses, +1 where
            // a fall does, else 0.
            const __m128i delta = _mm_and_si128(reverse, _mm_or_si128(r, one));
            _mm_store_si128((__m128i*)tb, t);
            _mm_store_si128((__m128i*)rb, delta);
            for (int l = 0; l < kVecRows; ++l) counts[l][tb[l] ^ 0x80] -= (int8_t)rb[l];
            t = _mm_or_si128(_mm_and_si128(follow, p), _mm_andnot_si128(follow, t));
            r = _mm_xor_si128(r, reverse);
        }
    }
    _mm_store_si128((__m128i*)tb, t);
    _mm_store_si128((__m128i*)rb, r);
    for (int l = 0; l < kVecRows; ++l) {
        Lane lane{tb[l] ^ 0x80, rb[l] ? -1 : 0, counts[l]};
        finishRow<Invert>(rows[l], 16 * blocks, w, lane);
    }
}
#endif

#if defined(__x86_64__)
#define QV_RUNS_PACKED 1
#define QV_PACKED_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))
// Rows of the packing scan: four groups of 16, one per 128-bit lane.
constexpr int kWideRows = 64;
// Bytes read ahead in every row of it.
constexpr size_t kAhead = 256;
// Levels counted per block of the scan and kind: more than a block of the
// standard page yields.
constexpr uint32_t kChunk = 256;

// 16 x 16 byte transposes, one per 128-bit lane of a vector type, in four
// stages in registers.
#define QV_TRANSPOSE_LANES(name, Vec, target, unpacklo, unpackhi)              \
    target __attribute__((always_inline)) inline void name(Vec* x) {           \
        _Pragma("GCC unroll 4") for (int k = 0; k < 4; ++k) {                  \
            Vec y[16];                                                         \
            _Pragma("GCC unroll 8") for (int i = 0; i < 8; ++i) {              \
                y[2 * i] = unpacklo(x[i], x[i + 8]);                           \
                y[2 * i + 1] = unpackhi(x[i], x[i + 8]);                       \
            }                                                                  \
            _Pragma("GCC unroll 16") for (int i = 0; i < 16; ++i) x[i] = y[i]; \
        }                                                                      \
    }
QV_TRANSPOSE_LANES(transposeLanes, __m512i, QV_PACKED_TARGET, _mm512_unpacklo_epi8,
                   _mm512_unpackhi_epi8)

// Reversal levels of one kind (rises or falls), packed as they occur and
// counted by pairs: one count in a table of every two levels (a, b) stands
// for one of a and one of b.
struct Events {
    static constexpr uint32_t kRoom = 4096;
    uint8_t level[kRoom + 16 * kWideRows + 64];  // a block and a store's spill more
    uint32_t n = 0;
    uint32_t* pairs = nullptr;  // 65536 counts

    // Counts the pairs of bytes from .. from + bytes (bytes even).
    static void countPairs(uint32_t* to, const uint8_t* from, uint32_t bytes) {
        uint32_t i = 0;
        for (; i + 8 <= bytes; i += 8) {
            uint64_t four;
            std::memcpy(&four, from + i, 8);
            ++to[four & 0xFFFF];
            ++to[(four >> 16) & 0xFFFF];
            ++to[(four >> 32) & 0xFFFF];
            ++to[four >> 48];
        }
        for (; i < bytes; i += 2) ++to[from[i] | (uint32_t)from[i + 1] << 8];
    }

    // After a block of the scan, with n levels packed and those before c
    // counted: a chunk more is counted, and when the room is used up all
    // whole pairs are and what is left moves to the front.
    void follow(uint32_t& n, uint32_t& c) {
        if (n - c >= kChunk) countPairs(pairs, level + c, kChunk), c += kChunk;
        if (n > kRoom) {
            const uint32_t whole = (n - c) & ~1u;
            countPairs(pairs, level + c, whole);
            c += whole;
            std::memmove(level, level + c, n - c);
            n -= c;
            c = 0;
        }
    }

    // Count of every level: the pairs and an odd level left over.
    void total(uint32_t* hist) {
        countPairs(pairs, level, n & ~1u);
        for (uint32_t a = 0; a < 256; ++a) {
            uint32_t sum = 0;
            for (uint32_t b = 0; b < 256; ++b) {
                sum += pairs[a << 8 | b];
                hist[b] += pairs[a << 8 | b];
            }
            hist[a] += sum;
        }
        if (n & 1) ++hist[level[n - 1]];
        n = 0;
    }
};

// The vector scan of 64 rows, one per byte lane, with the levels of the
// reversals packed by byte compression, so that only the lanes that reverse
// reach the counts. Levels are compared unsigned; bright runs swap the
// compares (and the counts go to inverted levels). Lanes outside active
// (Full false) read a row of the first 16 again and count nothing.
template <bool Invert, bool Full>
QV_PACKED_TARGET void scanPacked(const uint8_t* const* rows, uint64_t active, int32_t w,
                                 Events& rises, Events& falls, Counts* counts) {
    alignas(64) uint8_t tb[kWideRows];
    for (int l = 0; l < kWideRows; ++l) tb[l] = rows[l][3];
    __m512i t = _mm512_load_si512((const void*)tb);
    __mmask64 r = 0;  // set: rising
    // Levels are counted a chunk a block behind their packing (from cr and
    // cf), so that the counting overlaps the scan.
    uint32_t nr = rises.n, nf = falls.n, cr = 0, cf = 0;
    uint8_t *const riseAt = rises.level, *const fallAt = falls.level;
    const int32_t blocks = w / 16;
    for (int32_t j = 0; j < blocks; ++j) {
        const size_t at = 16 * (size_t)j;
        // More rows than streams the processor follows ahead: a quarter of
        // them per block, each row once per 64 bytes.
        for (int l = (j & 3) * 16, e = l + 16; l < e; ++l)
            _mm_prefetch((const char*)(rows[l] + at + kAhead), _MM_HINT_T0);
        __m512i x[16];
        for (int l = 0; l < 16; ++l) {
            __m512i v = _mm512_castsi128_si512(_mm_loadu_si128((const __m128i*)(rows[l] + at)));
            v = _mm512_inserti32x4(v, _mm_loadu_si128((const __m128i*)(rows[l + 16] + at)), 1);
            v = _mm512_inserti32x4(v, _mm_loadu_si128((const __m128i*)(rows[l + 32] + at)), 2);
            x[l] = _mm512_inserti32x4(v, _mm_loadu_si128((const __m128i*)(rows[l + 48] + at)), 3);
        }
        transposeLanes(x);
        // x[b] holds byte b of every row, pixel b ^ 3 of the block.
#pragma GCC unroll 16
        for (int q = 0; q < 16; ++q) {
            const __m512i p = x[q ^ 3];
            const __mmask64 above = _mm512_cmpgt_epu8_mask(p, t),
                            below = _mm512_cmplt_epu8_mask(p, t);
            const __mmask64 up = Invert ? below : above, down = Invert ? above : below;
            // A rise while falling: count(t - 1) - 1; a fall while rising: + 1.
            const __mmask64 rise = up & ~r, fall = down & r;
            const __mmask64 riseSeen = Full ? rise : rise & active;
            const __mmask64 fallSeen = Full ? fall : fall & active;
            _mm512_storeu_si512((void*)(riseAt + nr), _mm512_maskz_compress_epi8(riseSeen, t));
            _mm512_storeu_si512((void*)(fallAt + nf), _mm512_maskz_compress_epi8(fallSeen, t));
            nr += (uint32_t)__builtin_popcountll(riseSeen);
            nf += (uint32_t)__builtin_popcountll(fallSeen);
            // t follows p where p goes on in r's direction; r turns where p
            // goes against it.
            t = _mm512_mask_mov_epi8(t, (up & r) | (down & ~r), p);
            r ^= rise | fall;
        }
        rises.follow(nr, cr);
        falls.follow(nf, cf);
    }
    std::memmove(riseAt, riseAt + cr, nr - cr);
    std::memmove(fallAt, fallAt + cf, nf - cf);
    rises.n = nr - cr;
    falls.n = nf - cf;
    _mm512_store_si512((void*)tb, t);
    for (int l = 0; l < kWideRows; ++l) {
        if (!Full && !((active >> l) & 1)) continue;
        Lane lane{Invert ? 255 - tb[l] : tb[l], (r >> l) & 1 ? -1 : 0, counts[l % kVecRows]};
        finishRow<Invert>(rows[l], 16 * blocks, w, lane);
    }
}

// The same scan with AVX2 over 32 rows, two groups of 16, one per 128-bit
// lane: levels compared with a bias of 128 for the signed compares, and the
// byte compression done per 8 lanes through a shuffle of their set lanes.
#define QV_MID_TARGET __attribute__((target("avx2,popcnt")))
constexpr int kMidRows = 32;

// For every 8-bit mask, the byte indexes of its set bits in order, within
// the low (0..7) and the high (8..15) half of a 16-byte lane.
struct CompressShuffles {
    uint64_t at[2][256];
    constexpr CompressShuffles() : at{} {
        for (int half = 0; half < 2; ++half)
            for (int m = 0; m < 256; ++m) {
                uint64_t v = 0;
                int n = 0;
                for (int b = 0; b < 8; ++b)
                    if (m & (1 << b)) v |= (uint64_t)(8 * half + b) << (8 * n++);
                at[half][m] = v;
            }
    }
};
constexpr CompressShuffles kCompress;

// The bytes of lo, hi (lanes 0..15, 16..31) whose bit of m is set, packed
// at out; gives their count. Up to 8 bytes past them are overwritten.
QV_MID_TARGET __attribute__((always_inline)) inline uint32_t compressLanes(uint8_t* out, uint32_t m,
                                                                           __m128i lo, __m128i hi) {
    const uint32_t g[4] = {m & 0xFF, (m >> 8) & 0xFF, (m >> 16) & 0xFF, m >> 24};
    const __m128i v[4] = {lo, lo, hi, hi};
    uint32_t n = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        const __m128i order = _mm_loadl_epi64((const __m128i*)&kCompress.at[k % 2][g[k]]);
        _mm_storel_epi64((__m128i*)(out + n), _mm_shuffle_epi8(v[k], order));
        n += (uint32_t)__builtin_popcount(g[k]);
    }
    return n;
}

QV_TRANSPOSE_LANES(transposeMid, __m256i, QV_MID_TARGET, _mm256_unpacklo_epi8, _mm256_unpackhi_epi8)

// scanPacked over 32 rows with AVX2.
template <bool Invert, bool Full>
QV_MID_TARGET void scanMid(const uint8_t* const* rows, uint32_t active, int32_t w, Events& rises,
                           Events& falls, Counts* counts) {
    const __m256i bias = _mm256_set1_epi8((char)0x80);
    alignas(32) uint8_t tb[kMidRows];
    for (int l = 0; l < kMidRows; ++l) tb[l] = rows[l][3];
    __m256i t = _mm256_xor_si256(_mm256_load_si256((const __m256i*)tb), bias);
    __m256i r = _mm256_setzero_si256();  // 0xFF: rising
    uint32_t nr = rises.n, nf = falls.n, cr = 0, cf = 0;
    uint8_t *const riseAt = rises.level, *const fallAt = falls.level;
    const int32_t blocks = w / 16;
    for (int32_t j = 0; j < blocks; ++j) {
        const size_t at = 16 * (size_t)j;
        for (int l = (j & 3) * 8, e = l + 8; l < e; ++l)
            _mm_prefetch((const char*)(rows[l] + at + kAhead), _MM_HINT_T0);
        __m256i x[16];
        for (int l = 0; l < 16; ++l)
            x[l] = _mm256_loadu2_m128i((const __m128i*)(rows[l + 16] + at),
                                       (const __m128i*)(rows[l] + at));
        transposeMid(x);
        // x[b] holds byte b of every row, pixel b ^ 3 of the block.
#pragma GCC unroll 16
        for (int q = 0; q < 16; ++q) {
            const __m256i p = _mm256_xor_si256(x[q ^ 3], bias);
            const __m256i above = _mm256_cmpgt_epi8(p, t), below = _mm256_cmpgt_epi8(t, p);
            const __m256i up = Invert ? below : above, down = Invert ? above : below;
            // A rise while falling: count(t - 1) - 1; a fall while rising: + 1.
            const __m256i rise = _mm256_andnot_si256(r, up), fall = _mm256_and_si256(down, r);
            uint32_t riseSeen = (uint32_t)_mm256_movemask_epi8(rise);
            uint32_t fallSeen = (uint32_t)_mm256_movemask_epi8(fall);
            if (!Full) riseSeen &= active, fallSeen &= active;
            const __m256i level = _mm256_xor_si256(t, bias);
            const __m128i lo = _mm256_castsi256_si128(level),
                          hi = _mm256_extracti128_si256(level, 1);
            nr += compressLanes(riseAt + nr, riseSeen, lo, hi);
            nf += compressLanes(fallAt + nf, fallSeen, lo, hi);
            // t follows p where p goes on in r's direction; r turns where p
            // goes against it.
            const __m256i follow =
                _mm256_or_si256(_mm256_and_si256(up, r), _mm256_andnot_si256(r, down));
            t = _mm256_blendv_epi8(t, p, follow);
            r = _mm256_xor_si256(r, _mm256_or_si256(rise, fall));
        }
        rises.follow(nr, cr);
        falls.follow(nf, cf);
    }
    std::memmove(riseAt, riseAt + cr, nr - cr);
    std::memmove(fallAt, fallAt + cf, nf - cf);
    rises.n = nr - cr;
    falls.n = nf - cf;
    alignas(32) uint8_t rb[kMidRows];
    _mm256_store_si256((__m256i*)tb, _mm256_xor_si256(t, bias));
    _mm256_store_si256((__m256i*)rb, r);
    for (int l = 0; l < kMidRows; ++l) {
        if (!Full && !((active >> l) & 1)) continue;
        Lane lane{Invert ? 255 - tb[l] : tb[l], rb[l] ? -1 : 0, counts[l % kVecRows]};
        finishRow<Invert>(rows[l], 16 * blocks, w, lane);
    }
}

bool midKernel() {
    static const bool ok =
        (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"));
    return ok && pxm::kernelSimd;
}

bool packedKernel() {
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi2") &&
                                                      __builtin_cpu_supports("avx512bw") &&
                                                      __builtin_cpu_supports("avx512f") &&
                                                      __builtin_cpu_supports("popcnt"));
    return ok && pxm::kernelSimd;
}

// Scratch of the packed scan: the two pair tables, then the two packing
// buffers.
constexpr size_t kPackedWords = 2 * 65536 + (2 * sizeof(Events) + 3) / 4;
#endif

#if defined(QV_RUNS_PACKED)
// The rows from 0 in groups of G for scan(rows, n) while at least 16 are
// left; a group of n < G rows repeats its first 16 for the rest. Gives the
// rows done.
template <int G, typename Scan>
int32_t scanGroups(const uint32_t* origin, size_t stride, int32_t h, const Scan& scan) {
    int32_t y = 0;
    for (; y + kVecRows <= h; y += G) {
        const int32_t n = std::min(G, h - y);
        const uint8_t* rows[G];
        for (int l = 0; l < G; ++l)
            rows[l] = reinterpret_cast<const uint8_t*>(
                pxm::rowAt(origin, (size_t)(y + (l < n ? l : l % kVecRows)), stride));
        scan(rows, n);
    }
    return std::min(y, h);
}
#endif

template <int D, bool Invert>
void scanRows(const uint32_t* origin, size_t stride, int32_t w, int32_t h, Counts* counts,
              [[maybe_unused]] uint32_t* scratch) {
    int32_t y = 0;
#if defined(QV_RUNS_PACKED)
    if (D == 8 && h >= kVecRows && scratch) {
        Events& rises = *new (scratch + 2 * 65536) Events;
        Events& falls = *new (&rises + 1) Events;
        rises.pairs = scratch;
        falls.pairs = scratch + 65536;
        // Groups of 64 rows (32 with AVX2), then one of 16 or more with its
        // missing rows standing in for nothing.
        if (packedKernel())
            y = scanGroups<kWideRows>(
                origin, stride, h, [&](const uint8_t* const* rows, int32_t n) {
                    if (n == kWideRows)
                        scanPacked<Invert, true>(rows, ~0ull, w, rises, falls, counts);
                    else
                        scanPacked<Invert, false>(rows, (1ull << n) - 1, w, rises, falls, counts);
                });
        else
            y = scanGroups<kMidRows>(origin, stride, h, [&](const uint8_t* const* rows, int32_t n) {
                if (n == kMidRows)
                    scanMid<Invert, true>(rows, ~0u, w, rises, falls, counts);
                else
                    scanMid<Invert, false>(rows, (1u << n) - 1, w, rises, falls, counts);
            });
        uint32_t up[256] = {}, down[256] = {};
        rises.total(up);
        falls.total(down);
        for (int v = 0; v < 256; ++v) counts[0][Invert ? 255 - v : v] += (int32_t)(down[v] - up[v]);
    }
#endif
#if defined(__SSE2__)
    if constexpr (D == 8) {
        for (; y + kVecRows <= h; y += kVecRows) {
            const uint8_t* rows[kVecRows];
            for (int l = 0; l < kVecRows; ++l)
                rows[l] =
                    reinterpret_cast<const uint8_t*>(pxm::rowAt(origin, (size_t)(y + l), stride));
            scanVector<Invert>(rows, w, counts);
        }
    }
#endif
    for (; y + kLanes <= h; y += kLanes) {
        const uint32_t* rows[kLanes];
        for (int l = 0; l < kLanes; ++l) rows[l] = pxm::rowAt(origin, (size_t)(y + l), stride);
        scanLanes<D, Invert, kLanes>(rows, w, counts);
    }
    for (; y < h; ++y) {
        const uint32_t* row = pxm::rowAt(origin, (size_t)y, stride);
        scanLanes<D, Invert, 1>(&row, w, counts);
    }
}

bool coversLevels(const PxmHist* h) {
    const intptr_t offset = ((intptr_t)h->base - (intptr_t)h->slots) / (intptr_t)sizeof(int32_t);
    return h->first == 0 && h->last == 255 && offset >= 1 && (int64_t)h->slotCount - offset >= 257;
}

}  // namespace

extern "C" {

PxmError pxmRunCountHist(PxmContext* ctx, const pixr* image, int32_t direction, int32_t raw,
                         PxmHist** hist) {
    PxmError err =
        pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                         PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!hist) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* plane = pxm::primaryOf(image);
    PxmHist* h = *hist;
    if (h) {
        if (!coversLevels(h)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
        pxmClearHist(ctx, h);
    } else {
        err = pxmCreateHistCleared(ctx, 0, 255, 1, &h);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }

    const int32_t w = plane->width, rows = plane->height;
    const bool dark = direction == PXM_RUNS_DARK;
    if (w > 0 && rows > 0) {
        Counts counts[kVecRows] = {};
        const uint32_t* origin = pxm::originOf(plane);
        const size_t stride = plane->bytesPerLine;
#if defined(QV_RUNS_PACKED)
        // Without its scratch the packed scan leaves all to the other forms.
        const bool packed =
            plane->depth == 8 && rows >= kVecRows && (packedKernel() || midKernel());
        pxm::Scratch scratch(ctx, packed ? kPackedWords : 0, sizeof(uint32_t));
        uint32_t* const words = scratch.as<uint32_t>();
#else
        uint32_t* const words = nullptr;
#endif
        if (plane->depth == 8)
            dark ? scanRows<8, false>(origin, stride, w, rows, counts, words)
                 : scanRows<8, true>(origin, stride, w, rows, counts, words);
        else
            dark ? scanRows<4, false>(origin, stride, w, rows, counts, words)
                 : scanRows<4, true>(origin, stride, w, rows, counts, words);
        // Bright runs were counted on inverted levels: level v at 256 - v.
        for (int32_t v = -1; v <= 256; ++v) {
            int32_t sum = 0;
            for (const Counts& c : counts) sum += c[dark ? v + 1 : 256 - v];
            h->base[v] += sum;
        }
        h->base[dark ? 255 : 0] += rows;
    }
    if (!raw) {
        if (dark)
            for (int32_t v = 254; v >= 0; --v) h->base[v] += h->base[v + 1];
        else
            for (int32_t v = 1; v <= 255; ++v) h->base[v] += h->base[v - 1];
    }
    *hist = h;
    return PXM_OK;
}

}  // extern "C"
