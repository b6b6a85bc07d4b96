// Automatic threshold selection for grey pages: the stroke-mask threshold,
// the run-count threshold and the steepest-edge estimate of an area.
#include <pixmill/ccthresh.h>
#include <pixmill/expand.h>
#include <pixmill/fthresh.h>
#include <pixmill/hist.h>
#include <pixmill/logicops.h>
#include <pixmill/morph.h>
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/rasterop.h>
#include <pixmill/reduce.h>
#include <pixmill/rescale.h>
#include <pixmill/thrshold.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "analysis_internal.h"
#include "kernel_internal.h"
#include "pxm_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Derives thresholds for 4- and 8-bit grey images in three ways. pxmStrokeMaskThreshold repeats
// strokePass at falling darkness limits, takes a histogram under the resulting mask and lets
// flankThreshold read the threshold off its slope. pxmAutoThreshold adds the run-count threshold
// to that. pxmEdgeThreshold leads through pxmEdgeThresholdCore to edgeThreshold, which averages
// the neighbouring pixel pairs with the largest level difference. Level8 and Level4 let one
// template serve both depths.
constexpr char kSrcFile[] = "fthresh";

// Standard elements of the stroke search.
constexpr int32_t kSquare2 = 40, kSquare4 = 42, kSquare5 = 43, kHLine9 = 15, kVLine9 = 16;

int32_t roundedDpi(uint32_t res) {
    // Resolutions are 16.16 fixed point, and adding one half first rounds to nearest: 300.5
    // becomes 301. The 64-bit sum cannot wrap for large values.
    return (int32_t)(((uint64_t)res + 0x8000) >> 16);
}

// Level of pixel x of a bordered row, 8 or 4 bits.
struct Level8 {
    static constexpr bool kEight = true;
    // Rows are 32-bit words with the leftmost pixel in the top byte, so on a little-endian machine
    // pixel x is at byte x ^ 3: pixel 0 at byte 3, pixel 5 at byte 6.
    static int32_t at(const uint8_t* row, int32_t x) { return row[x ^ 3]; }
};
struct Level4 {
    static constexpr bool kEight = false;
    static int32_t at(const uint8_t* row, int32_t x) {
        // The even pixel of a byte is in its high half. Pixel 5 is in byte 2 ^ 3 = 1, low half.
        const uint8_t b = row[(x >> 1) ^ 3];
        return (x & 1) ? (b & 15) : (b >> 4);
    }
};

inline int32_t absDiff(int32_t a, int32_t b) {
    return a > b ? a - b : b - a;
}

// Calls take(a, b) for the pairs that the area row c (columns x0..x1 - 1)
// forms with its right, lower-left, lower and lower-right neighbours in
// the row n below it, both pixels inside the area.
template <typename Px, typename Take>
inline void rowPairs(const uint8_t* c, const uint8_t* n, int32_t x0, int32_t x1, Take take) {
    // Handling the lower-left pair from its right-hand pixel keeps both columns inside the area.
    // With a single column this loop does nothing, and the vertical pair below is the only one.
    for (int32_t i = x0; i + 1 < x1; ++i) {
        const int32_t a = Px::at(c, i), b = Px::at(c, i + 1);
        take(a, b);
        take(a, Px::at(n, i + 1));
        take(b, Px::at(n, i));
    }
    for (int32_t i = x0; i < x1; ++i) take(Px::at(c, i), Px::at(n, i));
}

// Unpacks the area's pixels of a bordered row, one byte each.
void unpack8(const uint8_t* row, int32_t x, int32_t width, uint8_t* out) {
    int32_t i = 0;
    // Single pixels are copied until x + i is a multiple of 4, because a whole word can be swapped
    // only from its first pixel on.
    for (; i < width && ((x + i) & 3); ++i) out[i] = row[(x + i) ^ 3];
    for (; i + 4 <= width; i += 4) {
        uint32_t w;
        std::memcpy(&w, row + x + i, 4);
        // The word's bytes hold pixels 3, 2, 1, 0 in memory order; the swap puts them into reading
        // order.
        w = __builtin_bswap32(w);
        std::memcpy(out + i, &w, 4);
    }
    for (; i < width; ++i) out[i] = row[(x + i) ^ 3];
}
void unpack4(const uint8_t* row, int32_t x, int32_t width, uint8_t* out) {
    for (int32_t i = 0; i < width; ++i) out[i] = (uint8_t)Level4::at(row, x + i);
}

inline uint8_t diff8(uint8_t a, uint8_t b) {
    return (uint8_t)(std::max(a, b) - std::min(a, b));
}

// Largest difference of the pairs between the unpacked row c and the row n
// below it.
uint8_t rowMax(const uint8_t* c, const uint8_t* n, int32_t w) {
    uint8_t m = 0;
    for (int32_t i = 0; i + 1 < w; ++i) {
        const uint8_t d =
            std::max(std::max(diff8(c[i], c[i + 1]), diff8(c[i], n[i + 1])), diff8(c[i + 1], n[i]));
        m = std::max(m, d);
    }
    for (int32_t i = 0; i < w; ++i) m = std::max(m, diff8(c[i], n[i]));
    return m;
}

// Adds to *S both levels of each pair that differs by exactly D, and to *N the number of such
// pairs. It visits the same four neighbour directions as rowMax, so D must come from there for the
// pairs to be found.
void rowSums(const uint8_t* c, const uint8_t* n, int32_t w, int32_t D, int64_t* S, int64_t* N) {
    int64_t s = 0, k = 0;
    auto take = [&](int32_t a, int32_t b) {
        if (absDiff(a, b) == D) {
            s += a + b;
            ++k;
        }
    };
    for (int32_t i = 0; i + 1 < w; ++i) {
        take(c[i], c[i + 1]);
        take(c[i], n[i + 1]);
        take(c[i + 1], n[i]);
    }
    for (int32_t i = 0; i < w; ++i) take(c[i], n[i]);
    *S += s;
    *N += k;
}

// The mean midpoint of the steepest pairs, or -1.
inline int32_t edgeResult(int32_t D, int64_t S, int64_t N, int32_t minContrast) {
    // No pair at all (D = 0, N = 0) is no edge, whatever the minimum.
    if (N == 0 || D < minContrast) return -1;
    // S holds two levels per pair, hence the factor 2. Pairs (20, 120) and (30, 130) give S = 300
    // and N = 2, so the result is 75.
    return (int32_t)(S / (2 * N));
}

// Per-pixel form, for rows too wide for the unpacked rows' storage.
template <typename Px>
int32_t edgeThresholdDirect(const uint8_t* base, int32_t stride, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t minContrast) {
    auto row = [&](int32_t r) { return base + (size_t)(y + r) * (size_t)stride; };
    int32_t D = 0;
    int64_t S = 0, N = 0;
    for (int32_t r = 0; r + 1 < height; ++r) {
        const uint8_t* c = row(r);
        const uint8_t* n = row(r + 1);
        int32_t m = 0;
        rowPairs<Px>(c, n, x, x + width, [&](int32_t a, int32_t b) {
            const int32_t d = absDiff(a, b);
            m = d > m ? d : m;
        });
        // A larger difference makes the pairs gathered so far worthless, so the sums start again.
        // With row maxima 40, 90, 90, 60 the second row restarts, the third adds to it and the
        // fourth is skipped.
        if (m > D) {
            D = m;
            S = N = 0;
        }
        if (m == D && D > 0)
            rowPairs<Px>(c, n, x, x + width, [&](int32_t a, int32_t b) {
                if (absDiff(a, b) == D) {
                    S += a + b;
                    ++N;
                }
            });
    }
    return edgeResult(D, S, N, minContrast);
}

#if defined(__SSE2__)
// The vector forms work on unpacked rows followed by kPad copies of their
// last pixel: the copies only repeat the vertical pair of the last column,
// which leaves the largest difference as it is.
constexpr int32_t kPad = 16;

inline __m128i absDiff16(__m128i a, __m128i b) {
    // Saturating subtraction leaves 0 in one of the two directions, so the OR is the absolute
    // difference: for 10 and 250 the parts are 0 and 240.
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}
inline __m128i load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// rowMax of padded rows, as the bytes of a vector.
inline __m128i rowMaxVector(const uint8_t* c, const uint8_t* n, int32_t w, __m128i m) {
    // The last block may begin at column w - 1 and its shifted load then reaches byte w + 15, the
    // last of the kPad bytes behind the row. A shorter padding would be overrun.
    for (int32_t i = 0; i < w; i += 16) {
        const __m128i a = load16(c + i), b = load16(c + i + 1);
        const __m128i u = load16(n + i), v = load16(n + i + 1);
        m = _mm_max_epu8(m, _mm_max_epu8(_mm_max_epu8(absDiff16(a, b), absDiff16(a, v)),
                                         _mm_max_epu8(absDiff16(b, u), absDiff16(a, u))));
    }
    return m;
}

inline int32_t largestByte(__m128i m) {
    // Each step folds the upper half of what is left onto the lower, 16 bytes to 8, 4, 2 and 1,
    // until byte 0 holds the maximum.
    m = _mm_max_epu8(m, _mm_srli_si128(m, 8));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 4));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 2));
    m = _mm_max_epu8(m, _mm_srli_si128(m, 1));
    return _mm_cvtsi128_si32(m) & 0xFF;
}

// rowSums of padded rows: the lanes past the row (and, for the pairs with
// the next column, its last lane) are masked off.
void rowSumsVector(const uint8_t* c, const uint8_t* n, int32_t w, int32_t D, int64_t* S,
                   int64_t* N) {
    const __m128i d = _mm_set1_epi8((char)D), zero = _mm_setzero_si128();
    const __m128i lane = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i one = _mm_set1_epi8(1);
    __m128i sum = zero, count = zero;
    auto take = [&](__m128i x, __m128i y, __m128i keep) {
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(absDiff16(x, y), d), keep);
        // Hits become ones, and the sum of absolute differences against zero adds them up into two
        // 64-bit halves, so byte lanes cannot overflow. The levels are summed the same way, and
        // both halves are joined at the end.
        count = _mm_add_epi64(count, _mm_sad_epu8(_mm_and_si128(hit, one), zero));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(x, hit), zero));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(y, hit), zero));
    };
    for (int32_t i = 0; i < w; i += 16) {
        // Lanes inside the row, and those whose next column is inside too.
        const __m128i all = _mm_cmplt_epi8(lane, _mm_set1_epi8((char)std::min(w - i, 16)));
        // With w = 20 and i = 16, lanes 0..3 are inside the row but only 0..2 have a right
        // neighbour. Without the masks the padding would be counted as further pairs.
        const __m128i next = _mm_cmplt_epi8(lane, _mm_set1_epi8((char)std::min(w - 1 - i, 16)));
        const __m128i a = load16(c + i), b = load16(c + i + 1);
        const __m128i u = load16(n + i), v = load16(n + i + 1);
        take(a, b, next);
        take(a, v, next);
        take(b, u, next);
        take(a, u, all);
    }
    *S += _mm_cvtsi128_si64(sum) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum));
    *N += _mm_cvtsi128_si64(count) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(count, count));
}
#endif

// Finds the largest difference D between neighbouring pixels and averages the pairs that reach it;
// -1 means no usable edge. The vector route, the unpacked scalar route and edgeThresholdDirect
// look at the same pairs and differ in storage and speed, so a change to the choice of pairs has
// to be made in each.
template <typename Px>
int32_t edgeThreshold(const uint32_t* data, int32_t stride, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t minContrast) {
    // Pairs need a row below, and the padding copies the last pixel of a row, so at least two rows
    // and one column are required.
    if (height < 2 || width < 1) return -1;
    const auto* base = reinterpret_cast<const uint8_t*>(data);
    constexpr int32_t kStackRow = 4096;
#if defined(__SSE2__)
    constexpr int32_t kRowPad = kPad;
#else
    constexpr int32_t kRowPad = 0;
#endif
    uint8_t stackRows[2 * (kStackRow + kRowPad)];
    uint8_t* rows = stackRows;
    const int32_t room = (width > kStackRow ? width : kStackRow) + kRowPad;
    if (width > kStackRow) {
        rows = static_cast<uint8_t*>(pxm::heapAlloc(2 * (size_t)room));
        // Without memory for wide rows the answer is still computed, directly from the packed
        // pixels, so this function has no error to report.
        if (!rows) return edgeThresholdDirect<Px>(base, stride, x, y, width, height, minContrast);
    }
    uint8_t* cur = rows;
    uint8_t* nxt = rows + room;
    auto unpack = [&](int32_t r, uint8_t* out) {
        const uint8_t* row = base + (size_t)(y + r) * (size_t)stride;
        if (Px::kEight)
            unpack8(row, x, width, out);
        else
            unpack4(row, x, width, out);
        std::memset(out + width, out[width - 1], kRowPad);
    };
    int32_t D = 0;
    int64_t S = 0, N = 0;
#if defined(__SSE2__)
    // The vector route is compiled in with SSE2 but also depends on this run-time switch, so the
    // scalar route below must stay complete.
    if (pxm::kernelSimd) {
        // A row read right after it is written waits for the stores: small
        // areas are unpacked whole before they are read, larger ones into
        // a ring of four rows, three rows ahead of the pair in hand. In a
        // small area the largest difference comes first, then the pairs
        // that reach it (all of them lie in rows whose own largest
        // difference it is).
        constexpr int32_t kRing = 4;
        constexpr size_t kStackArea = 16384;
        alignas(16) uint8_t stackArea[kStackArea];
        // Room for the pixels and their padding, rounded up to 16: width 100 gives a pitch of 128,
        // and then up to 128 rows fit into the stack area whole.
        const size_t pitch = ((size_t)width + kPad + 15) & ~(size_t)15;
        const bool whole = pitch * (size_t)height <= kStackArea;
        uint8_t* area = stackArea;
        if (!whole && pitch * kRing > kStackArea)
            area = static_cast<uint8_t*>(pxm::heapAlloc(pitch * kRing));
        // If the ring could not be allocated, control falls through to the scalar loop, which has
        // its own row buffers.
        if (area) {
            auto slot = [&](int32_t r) {
                return area + pitch * (size_t)(whole ? r : r % kRing);
            };
            if (whole)
                for (int32_t r = 0; r < height; ++r) unpack(r, slot(r));
            // Calls pair(c, n) for rows r, r + 1 of the area, top to bottom.
            auto pairs = [&](auto pair) {
                if (!whole)
                    for (int32_t r = 0; r < kRing - 1 && r < height; ++r) unpack(r, slot(r));
                for (int32_t r = 0; r + 1 < height; ++r) {
                    pair(slot(r), slot(r + 1));
                    // After the pair r, r + 1 the row r + 3 is unpacked into the slot of row r -
                    // 1, which has no further use. Rows r + 1 and r + 2, needed next, are
                    // untouched.
                    if (!whole && r + kRing - 1 < height) unpack(r + kRing - 1, slot(r + kRing - 1));
                }
            };
            if (whole) {
                __m128i m = _mm_setzero_si128();
                pairs([&](const uint8_t* c, const uint8_t* n) { m = rowMaxVector(c, n, width, m); });
                D = largestByte(m);
                // When the contrast is too low the second pass is skipped; N stays 0 and
                // edgeResult answers -1.
                if (D > 0 && D >= minContrast)
                    pairs([&](const uint8_t* c, const uint8_t* n) {
                        // The row's own maximum is tested first, so that the costlier summing runs
                        // just for rows that contain such a pair.
                        if (largestByte(rowMaxVector(c, n, width, _mm_setzero_si128())) == D)
                            rowSumsVector(c, n, width, D, &S, &N);
                    });
            } else {
                // Wide rows: one pass, as the word form goes.
                pairs([&](const uint8_t* c, const uint8_t* n) {
                    const int32_t m = largestByte(rowMaxVector(c, n, width, _mm_setzero_si128()));
                    if (m > D) D = m, S = N = 0;
                    if (m == D && D > 0) rowSumsVector(c, n, width, D, &S, &N);
                });
            }
            if (area != stackArea) pxm::heapFree(area);
            if (rows != stackRows) pxm::heapFree(rows);
            return edgeResult(D, S, N, minContrast);
        }
    }
#endif
    unpack(0, cur);
    for (int32_t r = 0; r + 1 < height; ++r) {
        unpack(r + 1, nxt);
        const int32_t m = rowMax(cur, nxt, width);
        if (m > D) {
            D = m;
            S = N = 0;
        }
        if (m == D && D > 0) rowSums(cur, nxt, width, D, &S, &N);
        // The lower row becomes the upper one of the next pair, so each row is unpacked once. The
        // swap moves cur and nxt, while rows keeps the address to be freed.
        std::swap(cur, nxt);
    }
    if (rows != stackRows) pxm::heapFree(rows);
    return edgeResult(D, S, N, minContrast);
}

// Fetches a standard element of the base set, loading the set first.
PxmError baseStrel(PxmContext* ctx, int32_t id, PxmStrel** out) {
    *out = nullptr;
    // The base set has to be loaded by now; pxmStrokeMaskThreshold does that ahead of its first
    // lookup.
    return pxmGetStdStrel(ctx, id, out);
}

struct Strokes {
    PxmContext* ctx;
    pixr* grey;  // primary plane
    int32_t levels;
    PxmStrel *sq2 = nullptr, *sq4 = nullptr, *sq5 = nullptr, *hl = nullptr, *vl = nullptr;
};

// One pass of the stroke search at darkness limit t: *O the reduced
// stroke mask at factor *f.
PxmError strokePass(Strokes& s, int32_t t, pxm::OwnedImage& O, int32_t* f) {
    PxmContext* ctx = s.ctx;
    pxm::OwnedImage B(ctx), R(ctx);
    // The range is inclusive, so t - 1 selects the levels strictly below t.
    PxmError err = pxmThresholdImage(ctx, s.grey, 0, t - 1, PXM_THRESH_INSIDE, B.out());
    if (err) return PXM_FAIL(ctx, err);
    const int32_t xr = roundedDpi(s.grey->xRes), yr = roundedDpi(s.grey->yRes);
    const int32_t r = xr > yr ? xr : yr;
    // The finer of the two resolutions decides how far to reduce, so that the fixed-size elements
    // below meet strokes of similar size. The nonzero ranks match the factor, one halving each:
    // two for 4, three for 8, four for 16.
    if (r <= 100) {
        *f = 4;
        err = pxmReduceRankCascade(ctx, B.get(), 1, 2, 0, 0, R.out());
    } else if (r <= 200) {
        *f = 8;
        err = pxmReduceRankCascade(ctx, B.get(), 1, 1, 2, 0, R.out());
    } else {
        *f = 16;
        err = pxmReduceRankCascade(ctx, B.get(), 1, 1, 1, 2, R.out());
    }
    if (err) return PXM_FAIL(ctx, err);
    B.reset();
    if (int32_t answer = ZiReportProgress()) return PXM_FAIL(ctx, answer);
    pixr* rp = R.get();
    err = pxmOpen(ctx, rp, s.sq2, &rp);
    if (!err) err = pxmOpen(ctx, rp, s.hl, O.out());
    pixr* op = O.get();
    // After both line openings op keeps what is long in each direction. An opening adds no pixels,
    // so op is a subset of rp and the XOR below is a plain difference.
    if (!err) err = pxmOpen(ctx, op, s.vl, &op);
    // What the line openings removed: the thin strokes.
    if (!err) err = pxmCombineBinaryImages(ctx, rp, PXM_COMBINE_XOR, op);
    if (err) return PXM_FAIL(ctx, err);
    R.reset();
    if (int32_t answer = ZiReportProgress()) return PXM_FAIL(ctx, answer);
    // Closing joins neighbouring strokes, and the dilation widens the mask so that it also takes
    // in pixels around them.
    err = pxmClose(ctx, op, s.sq4, &op);
    if (!err) err = pxmDilate(ctx, op, s.sq5, &op);
    if (err) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// The threshold from the slope curve D of the histogram with peak p.
int32_t flankThreshold(const int32_t* D, int32_t p, int32_t levels) {
    const bool four = levels == 16;
    const int32_t Q = levels / 4;
    int32_t i = p;
    while (i > 0 && D[i] < 0) --i;
    // Walking down in level from the peak, after any falling slope there, m becomes the steepest
    // rise of the flank. A quarter of it, q, is the measure for what still counts as steep.
    int32_t m = 0;
    while (i > 0 && D[i] >= 1) {
        m = D[i] > m ? D[i] : m;
        --i;
    }
    const int32_t q = m / 4;
    // A peak in the darkest quarter has no flank to search above Q, so the middle level is
    // returned: 128 or 8.
    if (p < Q) return levels / 2;
    i = p;
    if (p > Q) {
        do {
            // Skips the flat top of the peak. With m = 40, q is 10 and the walk stops at the first
            // slope above 12; with 16 levels any positive slope ends it.
            if (D[i] > q + 2 || (four && D[i] > 0)) break;
            --i;
        } while (i > Q);
    }
    int32_t repeats = 0, previous = -1;
    while (i > Q) {
        // The foot of the flank is reached when three slopes in a row are below q. Since i stays
        // above Q, which is at least 4, the index i - 2 is valid.
        if (D[i] < q && D[i - 1] < q && D[i - 2] < q) break;
        if (D[i] == previous) {
            // Eight equal slopes in a row, seven of them repeats, also end the walk.
            if (++repeats > 6) break;
        } else {
            repeats = 0;
        }
        previous = D[i];
        --i;
    }
    // i is at least Q here once p is not below Q, so the result is no lower than 66 for 256 levels
    // and 6 for 16.
    return i + 2;
}

}  // namespace

extern "C" {

// The stroke search and the mask handed out cover the whole page; area restricts just the
// histogram from which the threshold is taken.
PxmError pxmStrokeMaskThreshold(PxmContext* ctx, pixr* image, const PxmRect* area, int32_t wantMask,
                                int32_t* threshold, int32_t* peak, int32_t* dense, pixr** mask) {
    if (!threshold || !peak || !dense || (wantMask && !mask))
        return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* grey = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &grey);
    if (err) return PXM_FAIL(ctx, err);
    pxm::Area a;
    err = pxm::rectArea(grey, area, PXM_ERR_RECT_OUTSIDE, &a);
    if (err) return PXM_FAIL(ctx, err);
    err = pxmLoadBaseStrels(ctx);
    if (err) return PXM_FAIL(ctx, err);
    Strokes s{ctx, grey, grey->depth == 8 ? 256 : 16};
    err = baseStrel(ctx, kSquare2, &s.sq2);
    if (!err) err = baseStrel(ctx, kSquare4, &s.sq4);
    if (!err) err = baseStrel(ctx, kSquare5, &s.sq5);
    if (!err) err = baseStrel(ctx, kHLine9, &s.hl);
    if (!err) err = baseStrel(ctx, kVLine9, &s.vl);
    if (err) return PXM_FAIL(ctx, err);

    const int32_t L = s.levels;
    int32_t t = L / 2, f = 16, isDense = 0;
    pxm::OwnedImage O(ctx);
    for (;;) {
        if (int32_t answer = ZiReportProgress()) return PXM_FAIL(ctx, answer);
        O.reset();
        err = strokePass(s, t, O, &f);
        if (err) return PXM_FAIL(ctx, err);
        uint64_t c = 0;
        err = pxmCountSetPixels(ctx, O.get(), &c);
        if (err) return PXM_FAIL(ctx, err);
        // Dense means that at least a tenth of the reduced mask is set: 2000 pixels of a 200 by
        // 100 mask suffice.
        if ((uint64_t)O.get()->width * (uint64_t)O.get()->height <= 10 * c) {
            isDense = 1;
            break;
        }
        // The limit runs through 128, 112, 96, 80 for 8 bits and 8, 7, 6, 5 for 4 bits, so there
        // are four passes at most. The mask of the last pass is the one used.
        if (t <= L / 3) break;
        t -= L == 256 ? 16 : 1;
    }

    // Back to page resolution.
    pxm::OwnedImage X(ctx);
    const int32_t wr = O.get()->width, hr = O.get()->height;
    // A page too small to survive the reduction gets a blank mask of page size, so the steps below
    // still have an image to work on.
    if (wr < 1 || hr < 1)
        err =
            pxmCreateImage(ctx, grey->width, grey->height, 1, grey->xRes, grey->yRes, 32, X.out());
    else if ((int64_t)f * wr >= 33)
        err = pxmExpand(ctx, O.get(), f, X.out());
    else
        err = pxmRescale(ctx, O.get(), f * wr, f * hr, X.out());
    if (err) return PXM_FAIL(ctx, err);
    O.reset();
    if (int32_t answer = ZiReportProgress()) return PXM_FAIL(ctx, answer);

    // A new mask is handed out only when the call succeeds.
    pxm::OwnedImage newMask(ctx);
    if (wantMask) {
        // An existing mask is overwritten here, so it may have changed even if a later step fails.
        // A new one stays in newMask until the end.
        if (*mask) {
            err = pxmCombineBinaryImages(ctx, X.get(), PXM_COMBINE_COPY, *mask);
        } else {
            err = pxmCreateImage(ctx, grey->width, grey->height, 1, grey->xRes, grey->yRes, 32,
                                 newMask.out());
            if (!err) err = pxmCombineBinaryImages(ctx, X.get(), PXM_COMBINE_COPY, newMask.get());
        }
        if (err) return PXM_FAIL(ctx, err);
    }

    // Histogram of the area under the mask.
    if (area) {
        pxm::OwnedImage inArea(ctx);
        err = pxmCreateImage(ctx, X.get()->width, X.get()->height, 1, X.get()->xRes, X.get()->yRes,
                             32, inArea.out());
        if (!err)
            err = pxmImageRasterop(ctx, a.x, a.y, X.get(), PXM_ROP_SRC, a.x, a.y, a.width, a.height,
                                   inArea.get());
        if (err) return PXM_FAIL(ctx, err);
        X.swap(inArea);
    }
    uint32_t* counts = nullptr;
    err = pxmHistogramMasked(ctx, grey, X.get(), &counts);
    if (err) return PXM_FAIL(ctx, err);
    X.reset();
    pxm::Scratch hs(ctx, (size_t)L, sizeof(int32_t));
    if (!hs) {
        pxmFreeHistogram(ctx, &counts);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    int32_t* h = hs.as<int32_t>();
    // Counts are unsigned and the curve functions take signed values, so larger counts are held at
    // INT32_MAX instead of turning negative.
    for (int32_t v = 0; v < L; ++v)
        h[v] = counts[v] > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)counts[v];
    pxmFreeHistogram(ctx, &counts);
    // The count of pure white is dropped before the curve is built, so a large white background
    // cannot itself become the peak.
    if (L == 256) h[255] = 0;
    pxmFillCurveGaps(ctx, h, L);
    int32_t* D = nullptr;
    err = pxmFilterCurve(ctx, h, L, 1, L == 256 ? 2 : 0, &D);
    if (err) {
        pxmFreeCurve(ctx, &D);
        return PXM_FAIL(ctx, err);
    }
    int32_t p = 0;
    // The strict comparison lets the lowest level win among equal peaks.
    for (int32_t v = 1; v < L; ++v)
        if (h[v] > h[p]) p = v;
    const int32_t result = flankThreshold(D, p, L);
    pxmFreeCurve(ctx, &D);
    // This is the last point of failure; the three results and a new mask are stored after it, so
    // the caller does not see half a result.
    if (int32_t answer = ZiReportProgress()) return PXM_FAIL(ctx, answer);
    *threshold = result;
    *peak = p;
    *dense = isDense;
    if (newMask) *mask = newMask.release();
    return PXM_OK;
}

PxmError pxmDefaultRunCountThreshold(PxmContext* ctx, pixr* image, int32_t* threshold,
                                     int32_t* valid) {
    if (!threshold || !valid) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* grey = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &grey);
    if (err) return PXM_FAIL(ctx, err);
    // valid is set only after this succeeds, so on failure it keeps the caller's value.
    err = pxmRunCountThreshold(ctx, grey, 30, threshold);
    if (err) return PXM_FAIL(ctx, err);
    *valid = 1;
    return PXM_OK;
}

PxmError pxmAutoThreshold(PxmContext* ctx, pixr* image, const PxmRect* area, int32_t wantMask,
                          int32_t* strokeThreshold, int32_t* runThreshold, int32_t* valid,
                          int32_t* dense, pixr** mask) {
    if (!strokeThreshold || !runThreshold || !valid || !dense)
        return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t peak = 0;
    // Noted before the call, because afterwards a mask created there looks the same as one the
    // caller supplied.
    const bool makesMask = wantMask && mask && !*mask;
    PxmError err =
        pxmStrokeMaskThreshold(ctx, image, area, wantMask, strokeThreshold, &peak, dense, mask);
    if (err) return PXM_FAIL(ctx, err);
    // The run-count step gets no area and works on the whole image.
    err = pxmDefaultRunCountThreshold(ctx, image, runThreshold, valid);
    if (err) {
        // Only a mask made during this call is destroyed; one passed in by the caller stays.
        if (makesMask) pxmDestroyImage(ctx, mask);
        return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

PxmError pxmEdgeThreshold(PxmContext* ctx, pixr* image, const PxmRect* area, int32_t minContrast,
                          int32_t* threshold) {
    if (!threshold) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* grey = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8,
                                   PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &grey);
    if (err) return PXM_FAIL(ctx, err);
    pxm::Area a;
    err = pxm::rectArea(grey, area, PXM_ERR_RECT_OUTSIDE, &a);
    if (err) return PXM_FAIL(ctx, err);
    uint32_t* data = nullptr;
    err = pxmGetData(ctx, grey, &data);
    // The data starts at the border, 32 pixels before the image on the left and at the top, so the
    // area is shifted by that much. An area without a usable edge is still a success, with
    // *threshold at -1.
    if (!err)
        err = pxmEdgeThresholdCore(data, grey->depth, (int32_t)grey->bytesPerLine, a.x + 32,
                                   a.y + 32, a.width, a.height, minContrast, threshold);
    if (err) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmEdgeThresholdCore(const uint32_t* data, int32_t depth, int32_t stride, int32_t x,
                              int32_t y, int32_t width, int32_t height, int32_t minContrast,
                              int32_t* threshold) {
    // A width or height of 0 is accepted and leads to -1. x and y count from the start of data,
    // border included, and are not compared with the image size, so the caller answers for the
    // area lying inside.
    if (!data || !threshold || x < 0 || y < 0 || width < 0 || height < 0 || stride < 0)
        return PXM_ERR_BAD_ARG;
    *threshold = depth == 8 ? pxmEdgeThreshold8(data, stride, x, y, width, height, minContrast)
                            : pxmEdgeThreshold4(data, stride, x, y, width, height, minContrast);
    return PXM_OK;
}

int32_t pxmEdgeThreshold8(const uint32_t* data, int32_t stride, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t minContrast) {
    // Arguments are not validated on this direct entry; pxmEdgeThresholdCore is the one that tests
    // the pointer and the signs.
    return edgeThreshold<Level8>(data, stride, x, y, width, height, minContrast);
}

int32_t pxmEdgeThreshold4(const uint32_t* data, int32_t stride, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t minContrast) {
    return edgeThreshold<Level4>(data, stride, x, y, width, height, minContrast);
}

}  // extern "C"
