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
#define QV_RUNS_COMPRESS 1
#define QV_WIDE_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")))
// Rows of the compressing scan: two groups of 16, one per 128-bit half.
constexpr int kWideRows = 32;
// Bytes read ahead in every row of it.
constexpr size_t kAhead = 512;
constexpr int kTables = 8;

// Two 16 x 16 byte transposes at once, one per half; four stages in
// registers.
QV_WIDE_TARGET __attribute__((always_inline)) inline void transposeHalves(__m256i* x) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        __m256i y[16];
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i) {
            y[2 * i] = _mm256_unpacklo_epi8(x[i], x[i + 8]);
            y[2 * i + 1] = _mm256_unpackhi_epi8(x[i], x[i + 8]);
        }
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) x[i] = y[i];
    }
}

// Reversal levels of one kind, packed as they occur and counted now and
// then.
struct Events {
    static constexpr uint32_t kRoom = 4096;
    uint8_t level[kRoom + 16 * kWideRows + 32];  // a block and a store's spill more
    uint32_t n = 0;
    uint32_t hist[kTables][256] = {};  // tables in turn keep repeated levels apart

    void flush() {
        uint32_t i = 0;
        for (; i + kTables <= n; i += kTables)
#pragma GCC unroll 8
            for (int k = 0; k < kTables; ++k) ++hist[k][level[i + k]];
        for (; i < n; ++i) ++hist[0][level[i]];
        n = 0;
    }
};

// The vector scan of 32 rows with the reversals packed by byte compression,
// so that only the lanes that reverse reach the counts. Levels biased by 128
// as above. Lanes outside active read a row of the first half again and
// count nothing.
template <bool Invert>
QV_WIDE_TARGET void scanCompress(const uint8_t* const* rows, uint32_t active, int32_t w,
                                 Events& rises, Events& falls, Counts* counts) {
    const __m256i flip = _mm256_set1_epi8((char)(Invert ? 0x7F : 0x80));
    alignas(32) uint8_t tb[kWideRows];
    for (int l = 0; l < kWideRows; ++l) tb[l] = rows[l][3];
    __m256i t = _mm256_xor_si256(_mm256_load_si256((const __m256i*)tb), flip);
    __m256i r = _mm256_setzero_si256();  // 0xFF: rising
    uint32_t nr = rises.n, nf = falls.n;
    uint8_t *const riseAt = rises.level, *const fallAt = falls.level;
    const int32_t blocks = w / 16;
    for (int32_t j = 0; j < blocks; ++j) {
        const size_t at = 16 * (size_t)j;
        // More rows than streams the processor follows ahead.
        if ((j & 3) == 0)
            for (int l = 0; l < kWideRows; ++l)
                _mm_prefetch((const char*)(rows[l] + at + kAhead), _MM_HINT_T0);
        __m256i c[16];
        for (int l = 0; l < 16; ++l)
            c[l] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128((const __m128i*)(rows[l] + at))),
                _mm_loadu_si128((const __m128i*)(rows[l + 16] + at)), 1);
        transposeHalves(c);
        // c[b] holds byte b of every row, pixel b ^ 3 of the block.
#pragma GCC unroll 16
        for (int q = 0; q < 16; ++q) {
            const __m256i p = _mm256_xor_si256(c[q ^ 3], flip);
            const __m256i up = _mm256_cmpgt_epi8(p, t), down = _mm256_cmpgt_epi8(t, p);
            // A rise while falling: count(t - 1) - 1; a fall while rising: + 1.
            const __mmask32 rise = _mm256_movepi8_mask(_mm256_andnot_si256(r, up)) & active;
            const __mmask32 fall = _mm256_movepi8_mask(_mm256_and_si256(r, down)) & active;
            _mm256_storeu_si256((__m256i*)(riseAt + nr), _mm256_maskz_compress_epi8(rise, t));
            _mm256_storeu_si256((__m256i*)(fallAt + nf), _mm256_maskz_compress_epi8(fall, t));
            nr += (uint32_t)__builtin_popcount(rise);
            nf += (uint32_t)__builtin_popcount(fall);
            // t follows p where p goes on in r's direction (r ? up : down);
            // r turns where p goes against it (r ? ~down : up).
            const __m256i follow = _mm256_ternarylogic_epi32(r, up, down, 0xCA);
            t = _mm256_ternarylogic_epi32(follow, p, t, 0xCA);
            r = _mm256_ternarylogic_epi32(r, down, up, 0x3A);
        }
        if (nr > Events::kRoom) rises.n = nr, rises.flush(), nr = 0;
        if (nf > Events::kRoom) falls.n = nf, falls.flush(), nf = 0;
    }
    rises.n = nr;
    falls.n = nf;
    _mm256_store_si256((__m256i*)tb, t);
    const uint32_t rm = (uint32_t)_mm256_movemask_epi8(r);
    for (int l = 0; l < kWideRows; ++l) {
        if (!((active >> l) & 1)) continue;
        Lane lane{tb[l] ^ 0x80, (rm >> l) & 1 ? -1 : 0, counts[l % kVecRows]};
        finishRow<Invert>(rows[l], 16 * blocks, w, lane);
    }
}

bool compressKernel() {
    static const bool ok =
        (__builtin_cpu_init(), __builtin_cpu_supports("avx512vbmi2") &&
                                   __builtin_cpu_supports("avx512vl") &&
                                   __builtin_cpu_supports("avx512bw") &&
                                   __builtin_cpu_supports("popcnt"));
    return ok && pxm::kernelSimd;
}
#endif

template <int D, bool Invert>
void scanRows(const uint32_t* origin, size_t stride, int32_t w, int32_t h, Counts* counts) {
    int32_t y = 0;
#if defined(QV_RUNS_COMPRESS)
    if (D == 8 && h >= kVecRows && compressKernel()) {
        Events* ev = static_cast<Events*>(pxm::heapAlloc(2 * sizeof(Events)));
        if (ev) {
            Events& rises = *new (ev) Events;
            Events& falls = *new (ev + 1) Events;
            // Groups of 32 rows, then one of 16 to 31 with its missing rows
            // standing in for nothing.
            for (; y + kVecRows <= h; y += kWideRows) {
                const int32_t n = std::min(kWideRows, h - y);
                const uint8_t* rows[kWideRows];
                for (int l = 0; l < kWideRows; ++l)
                    rows[l] = reinterpret_cast<const uint8_t*>(
                        pxm::rowAt(origin, (size_t)(y + (l < n ? l : l - kVecRows)), stride));
                scanCompress<Invert>(rows, n == 32 ? ~0u : (1u << n) - 1, w, rises, falls, counts);
            }
            if (y > h) y = h;
            rises.flush();
            falls.flush();
            for (int v = 0; v < 256; ++v)
                for (int k = 0; k < kTables; ++k)
                    counts[0][v ^ 0x80] += (int32_t)(falls.hist[k][v] - rises.hist[k][v]);
            pxm::heapFree(ev);
        }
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
        if (plane->depth == 8)
            dark ? scanRows<8, false>(origin, stride, w, rows, counts)
                 : scanRows<8, true>(origin, stride, w, rows, counts);
        else
            dark ? scanRows<4, false>(origin, stride, w, rows, counts)
                 : scanRows<4, true>(origin, stride, w, rows, counts);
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
