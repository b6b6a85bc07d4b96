// Row kernels of grey rotation: one output row each, blending the 2 x 2
// source pixels around a position that steps through the turned grid.
#include <pixmill/gsrot.h>

#include <immintrin.h>

#include <algorithm>

#include "gsrot_internal.h"
#include "kernel_internal.h"

namespace {

constexpr int32_t kWhite8 = 254;
constexpr int32_t kWhite4 = 15;

template <int Depth>
inline int32_t pixelAt(const uint8_t* row, int32_t c) {
    if constexpr (Depth == 8) {
        return row[c ^ 3];
    } else {
        uint8_t b = row[(c >> 1) ^ 3];
        return (c & 1) ? (b & 15) : (b >> 4);
    }
}

// The pixels of a row whose four neighbours all lie inside form one run
// [x0, x1) (the walk is a straight line): estimated, then moved onto its
// ends. xm0 and ym0 are the first pixel's position less one unit.
void insideRun(int64_t xm0, int64_t ym0, int32_t c, int32_t sc, int32_t width, int32_t height,
               int64_t& x0, int64_t& x1) {
    auto inside = [&](int64_t x) {
        const int64_t cl = (xm0 + x * c) >> 16, rw = (ym0 - x * sc) >> 16;
        return cl >= 0 && cl < width - 1 && rw >= 0 && rw < height - 1;
    };
    double lo = 0, hi = width;
    if (c > 0) {
        lo = std::max(lo, -(double)xm0 / c);
        hi = std::min(hi, ((double)(width - 1) * 65536 - (double)xm0) / c);
    }
    if (sc > 0) {
        lo = std::max(lo, ((double)ym0 - (double)(height - 1) * 65536) / sc);
        hi = std::min(hi, (double)ym0 / sc + 1);
    } else if (sc < 0) {
        lo = std::max(lo, (double)ym0 / sc);
        hi = std::min(hi, ((double)ym0 - (double)(height - 1) * 65536) / sc + 1);
    } else if ((ym0 >> 16) < 0 || (ym0 >> 16) >= height - 1) {
        hi = 0;
    }
    x0 = std::clamp<int64_t>((int64_t)lo - 1, 0, width);
    x1 = std::clamp<int64_t>((int64_t)hi + 1, x0, width);
    while (x0 < x1 && !inside(x0)) ++x0;
    while (x1 > x0 && !inside(x1 - 1)) --x1;
}

// The source position steps (cos, -sin) per output pixel in 16.16; the
// right and lower pixels weigh (15 - 2k) / 16 and (15 - 2j) / 16, the left
// and upper ones (2k + 1) / 16 and (2j + 1) / 16.
template <int Depth>
void greyRow(const uint8_t* src, ptrdiff_t stride, uint32_t* out, int32_t width, int32_t c,
             int32_t sc, int64_t X, int64_t Y, const uint16_t* weights, int32_t height) {
    constexpr int32_t white = Depth == 8 ? kWhite8 : kWhite4;
    constexpr int kShift = Depth == 8 ? 10 : 7;  // horizontal phase
    constexpr int bShift = Depth == 8 ? 7 : 4;   // vertical phase
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    // The pixel pair (col, col + 1) holds X in (col, col + 1]; k counts
    // eighths from the right pixel (j from the lower one).
    const int64_t xm0 = X - 1, ym0 = Y - 1;
    int64_t x0 = 0, x1 = 0;
    insideRun(xm0, ym0, c, sc, width, height, x0, x1);
    uint32_t word = 0;
    auto put = [&](int32_t x, int32_t v) {
        if constexpr (Depth == 8) {
            bytes[x ^ 3] = (uint8_t)v;
        } else {
            word |= (uint32_t)((v + 8) >> 4) << (28 - 4 * (x & 7));
            if ((x & 7) == 7 || x == width - 1) {
                out[x >> 3] = word;
                word = 0;
            }
        }
    };
    auto blend = [&](int64_t xm, int64_t ym, int32_t a, int32_t a1, int32_t b, int32_t b1) {
        const int32_t k = 7 - (int32_t)((xm >> 13) & 7), j = 7 - (int32_t)((ym >> 13) & 7);
        const uint16_t* up = weights + (k << kShift) + ((7 - j) << bShift);
        const uint16_t* lo = weights + (k << kShift) + (j << bShift);
        if constexpr (Depth == 8)
            return (up[a >> 1] & 255) + (lo[b >> 1] & 255) + (up[a1 >> 1] >> 8) + (lo[b1 >> 1] >> 8);
        else
            return (up[a] & 255) + (lo[b] & 255) + (up[a1] >> 8) + (lo[b1] >> 8);
    };
    auto edge = [&](int32_t x) {
        const int64_t xm = xm0 + (int64_t)x * c, ym = ym0 - (int64_t)x * sc;
        const int32_t col = (int32_t)(xm >> 16), row = (int32_t)(ym >> 16);
        auto at = [&](int32_t cc, int32_t r) {
            if (cc < 0 || cc >= width || r < 0 || r >= height) return white;
            return pixelAt<Depth>(src + (ptrdiff_t)r * stride, cc);
        };
        put(x, blend(xm, ym, at(col, row), at(col + 1, row), at(col, row + 1),
                     at(col + 1, row + 1)));
    };
    for (int32_t x = 0; x < (int32_t)x0; ++x) edge(x);
    // Inside: no range tests.
    int64_t xm = xm0 + x0 * c, ym = ym0 - x0 * sc;
    for (int32_t x = (int32_t)x0; x < (int32_t)x1; ++x, xm += c, ym -= sc) {
        const int32_t col = (int32_t)(xm >> 16), row = (int32_t)(ym >> 16);
        const uint8_t* r0 = src + (ptrdiff_t)row * stride;
        const uint8_t* r1 = r0 + stride;
        put(x, blend(xm, ym, pixelAt<Depth>(r0, col), pixelAt<Depth>(r0, col + 1),
                     pixelAt<Depth>(r1, col), pixelAt<Depth>(r1, col + 1)));
    }
    for (int32_t x = (int32_t)x1; x < width; ++x) edge(x);
}

#define PXM_AVX2 __attribute__((target("avx2")))

// Byte shuffles that put pixels r .. r + 7 of 16 loaded bytes (pixel q at
// byte q ^ 3) in order, for r = 0 .. 4.
alignas(16) constexpr int8_t kOrder[5][16] = {
    {3, 2, 1, 0, 7, 6, 5, 4, -128, -128, -128, -128, -128, -128, -128, -128},
    {2, 1, 0, 7, 6, 5, 4, 11, -128, -128, -128, -128, -128, -128, -128, -128},
    {1, 0, 7, 6, 5, 4, 11, 10, -128, -128, -128, -128, -128, -128, -128, -128},
    {0, 7, 6, 5, 4, 11, 10, 9, -128, -128, -128, -128, -128, -128, -128, -128},
    {7, 6, 5, 4, 11, 10, 9, 8, -128, -128, -128, -128, -128, -128, -128, -128}};

// Pixels in order from the row of each lane (same: the start row, else the
// row above), widened to lanes and stripped of their lowest bit.
PXM_AVX2 inline __m256i widen(__m128i onRow, __m128i above, __m128i m, __m256i same,
                              __m256i even) {
    const __m256i x = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(onRow, m));
    const __m256i y = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(above, m));
    return _mm256_and_si256(_mm256_blendv_epi8(y, x, same), even);
}

// One neighbour's share: (w2 * ((w1 * p) >> 4)) >> 4 in every lane.
PXM_AVX2 inline __m256i blend(__m256i w1, __m256i p, __m256i w2) {
    const __m256i u = _mm256_srli_epi32(_mm256_mullo_epi16(w1, p), 4);
    return _mm256_srli_epi32(_mm256_mullo_epi16(w2, u), 4);
}

// Eight pixels a step from x (a multiple of 4) while x + 8 <= x1, all of
// them inside: the table's sums computed from the phases (left, right,
// upper and lower weights 15 - 2f and 2f + 1 of the fractions' top bits f,
// with the same truncations). Returns where it stopped.
PXM_AVX2 int64_t greyInsideAvx2(const uint8_t* src, int32_t stride, uint32_t* out, int64_t x,
                                int64_t x1, int32_t xm, int32_t ym, int32_t c, int32_t sc) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i offX = _mm256_mullo_epi32(lane, _mm256_set1_epi32(c));
    const __m256i offY = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sc));
    const __m256i seven = _mm256_set1_epi32(7), one = _mm256_set1_epi32(1);
    const __m256i three = _mm256_set1_epi32(3), fifteen = _mm256_set1_epi32(15);
    const __m256i even = _mm256_set1_epi32(0xFE), vstride = _mm256_set1_epi32(stride);
    const __m256i order = _mm256_setr_epi8(12, 8, 4, 0, -128, -128, -128, -128, -128, -128, -128,
                                           -128, -128, -128, -128, -128, 12, 8, 4, 0, -128, -128,
                                           -128, -128, -128, -128, -128, -128, -128, -128, -128,
                                           -128);
    const int* s0 = reinterpret_cast<const int*>(src);
    const int* s1 = reinterpret_cast<const int*>(src + stride);
    for (; x + 8 <= x1; x += 8, xm += 8 * c, ym -= 8 * sc) {
        const __m256i X = _mm256_add_epi32(_mm256_set1_epi32(xm), offX);
        const __m256i Y = _mm256_sub_epi32(_mm256_set1_epi32(ym), offY);
        const __m256i col = _mm256_srai_epi32(X, 16), row = _mm256_srai_epi32(Y, 16);
        const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(X, 13), seven);
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(Y, 13), seven);
        __m256i a, a1, b, b1;
        const int32_t c0 = xm >> 16, r0 = ym >> 16;
        if (((xm + 7 * c) >> 16) == c0 + 7 && ((ym - 7 * sc) >> 16) >= r0 - 1) {
            // Consecutive columns over at most one row step: three row loads,
            // shuffled into pixel order, each lane taking its row pair.
            const int32_t r = c0 & 3;
            const uint8_t* p0 = src + (ptrdiff_t)r0 * stride + (c0 - r);
            auto rowAt = [&](ptrdiff_t k) {
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + k * stride));
            };
            const __m128i up = rowAt(-1), mid = rowAt(0), down = rowAt(1);
            _mm_prefetch(reinterpret_cast<const char*>(p0 + 3 * (ptrdiff_t)stride), _MM_HINT_T0);
            const __m128i m0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kOrder[r]));
            const __m128i m1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kOrder[r + 1]));
            const __m256i same = _mm256_cmpeq_epi32(row, _mm256_set1_epi32(r0));
            a = widen(mid, up, m0, same, even);
            a1 = widen(mid, up, m1, same, even);
            b = widen(down, mid, m0, same, even);
            b1 = widen(down, mid, m1, same, even);
        } else {
            const __m256i base = _mm256_mullo_epi32(row, vstride);
            const __m256i o0 = _mm256_add_epi32(base, _mm256_xor_si256(col, three));
            const __m256i o1 =
                _mm256_add_epi32(base, _mm256_xor_si256(_mm256_add_epi32(col, one), three));
            a = _mm256_and_si256(_mm256_i32gather_epi32(s0, o0, 1), even);
            a1 = _mm256_and_si256(_mm256_i32gather_epi32(s0, o1, 1), even);
            b = _mm256_and_si256(_mm256_i32gather_epi32(s1, o0, 1), even);
            b1 = _mm256_and_si256(_mm256_i32gather_epi32(s1, o1, 1), even);
        }
        const __m256i fx2 = _mm256_slli_epi32(fx, 1), fy2 = _mm256_slli_epi32(fy, 1);
        const __m256i L = _mm256_sub_epi32(fifteen, fx2), R = _mm256_add_epi32(fx2, one);
        const __m256i U = _mm256_sub_epi32(fifteen, fy2), D = _mm256_add_epi32(fy2, one);
        __m256i sum = _mm256_add_epi32(blend(U, a, L), blend(D, b, L));
        sum = _mm256_add_epi32(sum, _mm256_add_epi32(blend(U, a1, R), blend(D, b1, R)));
        const __m256i bytes = _mm256_shuffle_epi8(sum, order);
        out[x >> 2] = (uint32_t)_mm256_extract_epi32(bytes, 0);
        out[(x >> 2) + 1] = (uint32_t)_mm256_extract_epi32(bytes, 4);
    }
    return x;
}

// Byte shuffles that widen pixels r + (i ^ 3) (i = 0 .. 7) of each 16-byte
// half to 16-bit lanes, pixel q of a half at byte q ^ 3, for r = 0 .. 4:
// lane i of a half makes output pixel i ^ 3, so that the packed results
// fall in the byte order of the output words.
struct WidenMasks {
    alignas(32) int8_t m[5][32];
};
constexpr WidenMasks makeWiden() {
    WidenMasks w{};
    for (int r = 0; r < 5; ++r)
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 8; ++i) {
                w.m[r][16 * h + 2 * i] = (int8_t)((r + (i ^ 3)) ^ 3);
                w.m[r][16 * h + 2 * i + 1] = -128;
            }
    return w;
}
constexpr WidenMasks kWiden = makeWiden();

// Pixels r + i and r + 1 + i (i = 0 .. 15, in the lane order above) of the
// row at q (pixel 0 of a word), lowest bit cleared, on 16-bit lanes.
PXM_AVX2 inline void rowPair(const uint8_t* q, __m256i m0, __m256i m1, __m256i even, __m256i& v0,
                             __m256i& v1) {
    const __m256i v = _mm256_and_si256(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(q + 8),
                                                           reinterpret_cast<const __m128i*>(q)),
                                       even);
    v0 = _mm256_shuffle_epi8(v, m0);
    v1 = _mm256_shuffle_epi8(v, m1);
}

// Sixteen pixels a step on 16-bit lanes from x (a multiple of 4) while
// x + 16 <= x1, all of them inside; needs 0 <= 15 * sc < 65536, so that a
// group's rows take at most one step. A group whose columns are consecutive
// reads three source rows; any other goes to the eight-lane form. The
// weights, pre-shifted by 12, make each truncated product (w * p) >> 4 one
// high-half multiply: (15 - 2f) << 12 = (fraction & 0xE000) ^ 0xF000 and
// (2f + 1) << 12 its negation in 16 bits. Returns where it stopped, xm and
// ym moved along.
PXM_AVX2 int64_t greyInside16Avx2(const uint8_t* src, int32_t stride, uint32_t* out, int64_t x,
                                  int64_t x1, int32_t& xmRef, int32_t& ymRef, int32_t c,
                                  int32_t sc) {
    alignas(32) int16_t lc[16], ls[16];
    for (int i = 0; i < 16; ++i) {
        const int k = (i & 8) | ((i & 7) ^ 3);  // the pixel lane i makes
        lc[i] = (int16_t)(uint16_t)(k * c);
        ls[i] = (int16_t)(uint16_t)(k * sc);
    }
    const __m256i laneC = _mm256_load_si256(reinterpret_cast<const __m256i*>(lc));
    const __m256i laneS = _mm256_load_si256(reinterpret_cast<const __m256i*>(ls));
    const __m256i phase = _mm256_set1_epi16((int16_t)0xE000);
    const __m256i flip = _mm256_set1_epi16((int16_t)0xF000);
    const __m256i even = _mm256_set1_epi8((char)0xFE);
    const __m256i stepX = _mm256_set1_epi16((int16_t)(uint16_t)(16 * c));
    const __m256i stepY = _mm256_set1_epi16((int16_t)(uint16_t)(16 * sc));
    int32_t xm = xmRef, ym = ymRef;
    // Fractions of the group's first pixel, in every lane.
    __m256i xLow = _mm256_set1_epi16((int16_t)xm), yLow = _mm256_set1_epi16((int16_t)ym);
    for (; x + 16 <= x1; x += 16, xm += 16 * c, ym -= 16 * sc,
                         xLow = _mm256_add_epi16(xLow, stepX),
                         yLow = _mm256_sub_epi16(yLow, stepY)) {
        const int32_t c0 = xm >> 16, r0 = ym >> 16;
        if (((xm + 15 * c) >> 16) != c0 + 15) {
            greyInsideAvx2(src, stride, out, x, x + 16, xm, ym, c, sc);
            continue;
        }
        const int32_t r = c0 & 3;
        const uint8_t* p = src + (ptrdiff_t)r0 * stride + (c0 - r);
        _mm_prefetch(reinterpret_cast<const char*>(p + 3 * (ptrdiff_t)stride), _MM_HINT_T0);
        const __m256i m0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWiden.m[r]));
        const __m256i m1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(kWiden.m[r + 1]));
        __m256i up0, up1, mid0, mid1, down0, down1;
        rowPair(p - stride, m0, m1, even, up0, up1);
        rowPair(p, m0, m1, even, mid0, mid1);
        rowPair(p + stride, m0, m1, even, down0, down1);
        // Lanes still on row r0 (the rest one row up).
        const __m256i same = _mm256_cmpeq_epi16(_mm256_max_epu16(yLow, laneS), yLow);
        const __m256i fy = _mm256_and_si256(_mm256_sub_epi16(yLow, laneS), phase);
        const __m256i fx = _mm256_and_si256(_mm256_add_epi16(xLow, laneC), phase);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i U = _mm256_xor_si256(fy, flip), D = _mm256_sub_epi16(zero, U);
        const __m256i L = _mm256_xor_si256(fx, flip), R = _mm256_sub_epi16(zero, L);
        const __m256i a = _mm256_blendv_epi8(up0, mid0, same);
        const __m256i a1 = _mm256_blendv_epi8(up1, mid1, same);
        const __m256i b = _mm256_blendv_epi8(mid0, down0, same);
        const __m256i b1 = _mm256_blendv_epi8(mid1, down1, same);
        __m256i sum = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_mulhi_epu16(a, U), L),
                                       _mm256_mulhi_epu16(_mm256_mulhi_epu16(b, D), L));
        sum = _mm256_add_epi16(sum, _mm256_mulhi_epu16(_mm256_mulhi_epu16(a1, U), R));
        sum = _mm256_add_epi16(sum, _mm256_mulhi_epu16(_mm256_mulhi_epu16(b1, D), R));
        const __m128i bytes =
            _mm_packus_epi16(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (x >> 2)), bytes);
    }
    xmRef = xm;
    ymRef = ym;
    return x;
}

// Pixels from .. to - 1 of a row whose neighbours may lie outside (white,
// 254), eight a step by masked gathers; a group with every neighbour outside
// takes no loads. Positions of the row (xm0 - x c, ym0 - x sc) fit 30 bits.
PXM_AVX2 void greyEdgeAvx2(const uint8_t* src, int32_t stride, uint8_t* bytes, int64_t from,
                           int64_t to, int64_t xm0, int64_t ym0, int32_t c, int32_t sc,
                           int32_t width, int32_t height) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i offX = _mm256_mullo_epi32(lane, _mm256_set1_epi32(c));
    const __m256i offY = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sc));
    const __m256i seven = _mm256_set1_epi32(7), one = _mm256_set1_epi32(1);
    const __m256i three = _mm256_set1_epi32(3), fifteen = _mm256_set1_epi32(15);
    const __m256i even = _mm256_set1_epi32(0xFE), white = _mm256_set1_epi32(kWhite8);
    const __m256i vstride = _mm256_set1_epi32(stride);
    const __m256i minus1 = _mm256_set1_epi32(-1), minus2 = _mm256_set1_epi32(-2);
    const __m256i w0 = _mm256_set1_epi32(width), w1 = _mm256_set1_epi32(width - 1);
    const __m256i h0 = _mm256_set1_epi32(height), h1 = _mm256_set1_epi32(height - 1);
    const int* s0 = reinterpret_cast<const int*>(src);
    const int* s1 = reinterpret_cast<const int*>(src + stride);
    for (int64_t x = from; x < to; x += 8) {
        const int32_t xm = (int32_t)(xm0 + x * c), ym = (int32_t)(ym0 - x * sc);
        const __m256i X = _mm256_add_epi32(_mm256_set1_epi32(xm), offX);
        const __m256i Y = _mm256_sub_epi32(_mm256_set1_epi32(ym), offY);
        const __m256i col = _mm256_srai_epi32(X, 16), row = _mm256_srai_epi32(Y, 16);
        // Neighbour columns col, col + 1 and rows row, row + 1 inside.
        const __m256i c0 =
            _mm256_and_si256(_mm256_cmpgt_epi32(col, minus1), _mm256_cmpgt_epi32(w0, col));
        const __m256i c1 =
            _mm256_and_si256(_mm256_cmpgt_epi32(col, minus2), _mm256_cmpgt_epi32(w1, col));
        const __m256i r0 =
            _mm256_and_si256(_mm256_cmpgt_epi32(row, minus1), _mm256_cmpgt_epi32(h0, row));
        const __m256i r1 =
            _mm256_and_si256(_mm256_cmpgt_epi32(row, minus2), _mm256_cmpgt_epi32(h1, row));
        __m256i a = white, a1 = white, b = white, b1 = white;
        if (!_mm256_testz_si256(_mm256_or_si256(c0, c1), _mm256_or_si256(r0, r1))) {
            const __m256i base = _mm256_mullo_epi32(row, vstride);
            const __m256i o0 = _mm256_add_epi32(base, _mm256_xor_si256(col, three));
            const __m256i o1 =
                _mm256_add_epi32(base, _mm256_xor_si256(_mm256_add_epi32(col, one), three));
            a = _mm256_mask_i32gather_epi32(white, s0, o0, _mm256_and_si256(c0, r0), 1);
            a1 = _mm256_mask_i32gather_epi32(white, s0, o1, _mm256_and_si256(c1, r0), 1);
            b = _mm256_mask_i32gather_epi32(white, s1, o0, _mm256_and_si256(c0, r1), 1);
            b1 = _mm256_mask_i32gather_epi32(white, s1, o1, _mm256_and_si256(c1, r1), 1);
            a = _mm256_and_si256(a, even);
            a1 = _mm256_and_si256(a1, even);
            b = _mm256_and_si256(b, even);
            b1 = _mm256_and_si256(b1, even);
        }
        const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(X, 13), seven);
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(Y, 13), seven);
        const __m256i fx2 = _mm256_slli_epi32(fx, 1), fy2 = _mm256_slli_epi32(fy, 1);
        const __m256i L = _mm256_sub_epi32(fifteen, fx2), R = _mm256_add_epi32(fx2, one);
        const __m256i U = _mm256_sub_epi32(fifteen, fy2), D = _mm256_add_epi32(fy2, one);
        __m256i sum = _mm256_add_epi32(blend(U, a, L), blend(D, b, L));
        sum = _mm256_add_epi32(sum, _mm256_add_epi32(blend(U, a1, R), blend(D, b1, R)));
        alignas(32) int32_t v[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(v), sum);
        const int n = (int)std::min<int64_t>(8, to - x);
        for (int i = 0; i < n; ++i) bytes[(x + i) ^ 3] = (uint8_t)v[i];
    }
}

bool haveAvx2() {
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2;
}

}  // namespace

namespace pxm {

// Depth 8 on the split tables: the same sums as the 16-bit table with fewer
// steps per pixel.
void greyRowSplit8(const uint8_t* src, ptrdiff_t stride, uint32_t* out, int32_t width, int32_t c,
                   int32_t sc, int64_t X, int64_t Y, const uint16_t* weights,
                   const uint8_t* split, int32_t height, int32_t xa, int32_t xb) {
    const int64_t xm0 = X - 1, ym0 = Y - 1;
    int64_t x0 = 0, x1 = 0;
    insideRun(xm0, ym0, c, sc, width, height, x0, x1);
    if (x1 - x0 < 8 || width >= 32000 || height >= 32000) {
        greyRow<8>(src, stride, out, width, c, sc, X, Y, weights, height);
        return;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(out);
    const uint8_t* loT = split;
    const uint8_t* hiT = split + 64 * 256;
    // One pixel inside: the phase pair indexes the byte tables directly
    // ((7 - k) and j come from the fractions' top bits). Positions inside
    // the image, and a group's steps past them, fit 32 bits (sizes below
    // 32000).
    auto pixel = [&](int32_t xm, int32_t ym) -> uint32_t {
        const int32_t col = xm >> 16;
        const uint8_t* r0 = src + (ptrdiff_t)(ym >> 16) * stride;
        const uint8_t* r1 = r0 + stride;
        const int32_t kk = (~xm >> 2) & 0x3800;
        const int32_t up = kk | ((ym >> 5) & 0x700), lo = kk | ((~ym >> 5) & 0x700);
        return (uint32_t)(loT[up + r0[col ^ 3]] + loT[lo + r1[col ^ 3]] +
                          hiT[up + r0[(col + 1) ^ 3]] + hiT[lo + r1[(col + 1) ^ 3]]);
    };
    const int64_t inFrom = std::max<int64_t>(x0, xa), inTo = std::min<int64_t>(x1, xb);
    int64_t x = inFrom;
    int32_t xm = (int32_t)(xm0 + x * c), ym = (int32_t)(ym0 - x * sc);
    for (; x < inTo && (x & 3); ++x, xm += c, ym -= sc) bytes[x ^ 3] = (uint8_t)pixel(xm, ym);
    if (pxm::kernelSimd && haveAvx2() && sc >= 0 &&
        (int64_t)height * std::abs(stride) < ((int64_t)1 << 30)) {
        if (15 * (int64_t)sc < 65536)
            x = greyInside16Avx2(src, (int32_t)stride, out, x, inTo, xm, ym, c, sc);
        const int64_t from = x;
        x = greyInsideAvx2(src, (int32_t)stride, out, x, inTo, xm, ym, c, sc);
        xm += (int32_t)(x - from) * c;
        ym -= (int32_t)(x - from) * sc;
    }
    for (; x + 4 <= inTo; x += 4) {
        uint32_t w = pixel(xm, ym) << 24;
        w |= pixel(xm + c, ym - sc) << 16;
        w |= pixel(xm + 2 * c, ym - 2 * sc) << 8;
        w |= pixel(xm + 3 * c, ym - 3 * sc);
        out[x >> 2] = w;
        xm += 4 * c;
        ym -= 4 * sc;
    }
    for (; x < inTo; ++x, xm += c, ym -= sc) bytes[x ^ 3] = (uint8_t)pixel(xm, ym);
    // The edges: the checked kernel pixel by pixel.
    auto edge = [&](int64_t x) {
        const int64_t exm = xm0 + x * c, eym = ym0 - x * sc;
        const int32_t col = (int32_t)(exm >> 16), row = (int32_t)(eym >> 16);
        auto at = [&](int32_t cc, int32_t r) -> int32_t {
            if (cc < 0 || cc >= width || r < 0 || r >= height) return kWhite8;
            return src[(ptrdiff_t)r * stride + (cc ^ 3)];
        };
        const int32_t k = 7 - (int32_t)((exm >> 13) & 7), j = 7 - (int32_t)((eym >> 13) & 7);
        const int32_t up = ((k << 3) | (7 - j)) << 8, lo = ((k << 3) | j) << 8;
        bytes[x ^ 3] = (uint8_t)(loT[up + at(col, row)] + loT[lo + at(col, row + 1)] +
                                 hiT[up + at(col + 1, row)] + hiT[lo + at(col + 1, row + 1)]);
    };
    const int64_t leftTo = std::min<int64_t>(x0, xb), rightFrom = std::max<int64_t>(x1, xa);
    // Vector edges while every position fits 30 bits.
    const int64_t lim = (int64_t)1 << 30;
    auto fits = [&](int64_t v) { return v > -lim && v < lim; };
    if (pxm::kernelSimd && haveAvx2() && (int64_t)height * std::abs(stride) < lim &&
        fits(xm0 + (int64_t)xa * c) && fits(xm0 + (int64_t)xb * c) &&
        fits(ym0 - (int64_t)xa * sc) && fits(ym0 - (int64_t)xb * sc)) {
        greyEdgeAvx2(src, (int32_t)stride, bytes, xa, leftTo, xm0, ym0, c, sc, width, height);
        greyEdgeAvx2(src, (int32_t)stride, bytes, rightFrom, xb, xm0, ym0, c, sc, width, height);
        return;
    }
    for (int64_t x = xa; x < leftTo; ++x) edge(x);
    for (int64_t x = rightFrom; x < xb; ++x) edge(x);
}

}  // namespace pxm

extern "C" {

void pxmRotateGreyRow8(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t cosine, int32_t colSlope, int64_t x, int64_t y,
                       const uint16_t* weights, int32_t height) {
    greyRow<8>(src, srcStride, out, width, cosine, colSlope, x, y, weights, height);
}

void pxmRotateGreyRow4(const uint8_t* src, ptrdiff_t srcStride, uint32_t* out, int32_t width,
                       int32_t cosine, int32_t colSlope, int64_t x, int64_t y,
                       const uint16_t* weights, int32_t height) {
    greyRow<4>(src, srcStride, out, width, cosine, colSlope, x, y, weights, height);
}

}  // extern "C"
