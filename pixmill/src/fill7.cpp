// Nearest-value fill: 0 pixels of an 8-bit image take the value of a near
// non-zero pixel, by a forward and a backward raster pass.
#include <pixmill/fill.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <algorithm>
#include <cstring>

#include "kernel_internal.h"
#include "pxm_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {
constexpr char kSrcFile[] = "fill7";

constexpr uint32_t kNoDistance = 30000;

// 8-bit pixels: byte x ^ 3 of the row.
struct Values {
    uint8_t* origin;
    size_t stride;
    uint8_t& at(int32_t x, int32_t y) const { return origin[(size_t)y * stride + ((size_t)x ^ 3)]; }
};

// 16-bit distances, two per word, the left entry in the upper half.
struct Distances {
    uint8_t* origin;
    size_t stride;
    uint32_t& word(int32_t x, int32_t y) const {
        return *reinterpret_cast<uint32_t*>(origin + (size_t)y * stride + 4 * ((size_t)x >> 1));
    }
    uint32_t get(int32_t x, int32_t y) const { return (word(x, y) >> ((x & 1) ? 0 : 16)) & 0xFFFF; }
    void set(int32_t x, int32_t y, uint32_t d) const {
        if (d > 0xFFFF) d = 0xFFFF;  // saturate: never wrap to a short distance
        int shift = (x & 1) ? 0 : 16;
        uint32_t& w = word(x, y);
        w = (w & ~(0xFFFFu << shift)) | (d << shift);
    }
};

// The passes pixel by pixel through the accessors above.
void forwardPlain(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                  uint32_t* distanceOrigin, int32_t distanceStride) {
    Values P{reinterpret_cast<uint8_t*>(valueOrigin), (size_t)stride};
    Distances D{reinterpret_cast<uint8_t*>(distanceOrigin), (size_t)distanceStride};
    for (int32_t y = 1; y < height; ++y) {
        for (int32_t x = 1; x < width; ++x) {
            if (P.at(x, y) != 0) continue;
            uint32_t up = P.at(x, y - 1), left = P.at(x - 1, y);
            if (!up && !left) continue;
            uint32_t du = up ? D.get(x, y - 1) + 1 : kNoDistance;
            uint32_t dl = left ? D.get(x - 1, y) + 1 : kNoDistance;
            if (dl > du) {
                P.at(x, y) = (uint8_t)up;
                D.set(x, y, du);
            } else {
                P.at(x, y) = (uint8_t)left;
                D.set(x, y, dl);
            }
        }
    }
}

void backwardPlain(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                   uint32_t* distanceOrigin, int32_t distanceStride) {
    Values P{reinterpret_cast<uint8_t*>(valueOrigin), (size_t)stride};
    Distances D{reinterpret_cast<uint8_t*>(distanceOrigin), (size_t)distanceStride};
    for (int32_t y = height - 1; y >= 1; --y) {
        for (int32_t x = width - 1; x >= 1; --x) {
            uint32_t v = P.at(x, y);
            uint32_t d = v ? D.get(x, y) : kNoDistance;
            uint32_t below = P.at(x, y + 1);
            if (below && D.get(x, y + 1) + 1 < d) {
                v = below;
                d = D.get(x, y + 1) + 1;
            }
            uint32_t right = P.at(x + 1, y);
            if (right && D.get(x + 1, y) + 1 < d) {
                v = right;
                d = D.get(x + 1, y) + 1;
            }
            if (v) {
                P.at(x, y) = (uint8_t)v;
                D.set(x, y, d);
            }
        }
    }
}

// The same passes on rows turned into pixel order (values one byte, distances
// one 16-bit entry per pixel), the neighbour just written carried in
// registers; each row is turned back once done. Rows of more pixels than
// the stack holds take the heap, or the passes above when it fails.
constexpr int32_t kStackPixels = 2048;

inline uint32_t saturated(uint32_t d) {
    return d > 0xFFFF ? 0xFFFF : d;
}

// Words of a row that hold pixels 0 .. n (n included).
inline size_t wordsTo(int32_t n, int32_t perWord) {
    return (size_t)n / (size_t)perWord + 1;
}

// Values: bytes x ^ 3 of a word row; the byte order of every word reversed.
void swapValues(const uint8_t* from, uint8_t* to, size_t words) {
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= words; k += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * k));
        const __m128i b = _mm_or_si128(_mm_slli_epi16(w, 8), _mm_srli_epi16(w, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * k),
                         _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0xB1), 0xB1));
    }
#endif
    for (; k < words; ++k) {
        uint32_t w;
        std::memcpy(&w, from + 4 * k, 4);
        w = __builtin_bswap32(w);
        std::memcpy(to + 4 * k, &w, 4);
    }
}

// Distances: the left entry of a word in its upper half; the halves swapped.
void swapDistances(const uint8_t* from, uint8_t* to, size_t words) {
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= words; k += 4) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * k),
                         _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, 0xB1), 0xB1));
    }
#endif
    for (; k < words; ++k) {
        uint32_t w;
        std::memcpy(&w, from + 4 * k, 4);
        w = (w >> 16) | (w << 16);
        std::memcpy(to + 4 * k, &w, 4);
    }
}

struct PixelRows {
    alignas(16) uint8_t stack[2 * kStackPixels * 3 + 64];
    uint8_t* block = nullptr;
    uint8_t *v[2] = {}, *d[2] = {};
    bool ok = true;
    explicit PixelRows(int32_t width) {
        const size_t n = 4 * (wordsTo(width, 2) + 1);  // bytes of a distance row, and more
        uint8_t* base = stack;
        if (3 * n * 2 > sizeof stack) {
            block = static_cast<uint8_t*>(pxm::heapAlloc(3 * n * 2));
            ok = block != nullptr;
            base = block;
        }
        if (!ok) return;
        for (int i = 0; i < 2; ++i) v[i] = base + 3 * n * (size_t)i, d[i] = v[i] + n;
    }
    ~PixelRows() {
        if (block) pxm::heapFree(block);
    }
};

template <typename T>
inline T* as(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// Whether a row can take the fast forms below: every distance of the row and
// of its neighbour row (n entries each), grown by at most a row's width,
// stays below the no-distance mark, so that no mark is ever compared and no
// distance saturates.
bool fastRow(const uint16_t* other, const uint16_t* own, int32_t n, int32_t width) {
    // All entries below 2^14 (their bits OR-ed, which vectorizes).
    uint32_t bits = 0;
    for (int32_t x = 0; x < n; ++x) bits |= (uint32_t)(other[x] | own[x]);
    return bits < (1u << 14) && (1 << 14) + width + 2 < (int32_t)kNoDistance;
}

// The carried distance as distance - x (forward) or distance + x (backward):
// a neighbour's offer then needs no increment, and the chain from pixel to
// pixel is a single comparison. kNone: no value to offer.
constexpr int32_t kNone = 1 << 28;

#if defined(__SSE2__)
// Eight pixels at a time: the carried offers form a scan in which a later
// pixel replaces the carried one when it is set (forward) or strictly
// nearer, done in three shifted steps per eight and carried on from the
// last lane. Offsets fit 16 bits for rows of up to kVectorWidth pixels
// (distances below 2^14); kNone16 marks no value.
constexpr int32_t kVectorWidth = 8192;
constexpr int16_t kNone16 = 0x7FFF;

inline __m128i pick16(__m128i c, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(c, a), _mm_andnot_si128(c, b));
}
inline __m128i load8(const uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                             _mm_setzero_si128());
}
inline __m128i load16(const uint16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Every lane set to lane 7, or to lane 0.
inline __m128i lastLane(__m128i v) {
    const __m128i h = _mm_shufflehi_epi16(v, 0xFF);
    return _mm_unpackhi_epi64(h, h);
}
inline __m128i firstLane(__m128i v) {
    const __m128i l = _mm_shufflelo_epi16(v, 0x00);
    return _mm_unpacklo_epi64(l, l);
}

// Forward from x on, while eight pixels remain; m and val carried in and
// out. Returns where it stopped.
int32_t forwardVector(uint8_t* p, uint16_t* d, const uint8_t* pu, const uint16_t* du,
                      int32_t x, int32_t width, int32_t* m, int32_t* val) {
    const __m128i none = _mm_set1_epi16(kNone16), zero = _mm_setzero_si128();
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), one = _mm_set1_epi16(1);
    __m128i ck = _mm_set1_epi16((int16_t)(*m >= kNone ? kNone16 : *m));
    __m128i cu = _mm_set1_epi16((int16_t)*val);
    for (; x + 8 <= width; x += 8) {
        const __m128i xs = _mm_add_epi16(_mm_set1_epi16((int16_t)x), lanes);
        const __m128i v = load8(p + x), up = load8(pu + x), own = load16(d + x);
        const __m128i set = _mm_cmpgt_epi16(v, zero);
        const __m128i hasUp = _mm_cmpgt_epi16(up, zero);
        const __m128i fromUp = pick16(hasUp, _mm_sub_epi16(_mm_add_epi16(load16(du + x), one), xs), none);
        __m128i k = pick16(set, _mm_sub_epi16(own, xs), fromUp);
        __m128i u = pick16(set, v, up);
        __m128i r = set;
        // Lane i takes lane i - s (s = 1, 2, 4) unless set or strictly nearer.
        {
            const __m128i ka = _mm_or_si128(_mm_slli_si128(k, 2), _mm_srli_si128(none, 14));
            const __m128i take = _mm_or_si128(r, _mm_cmplt_epi16(k, ka));
            k = pick16(take, k, ka), u = pick16(take, u, _mm_slli_si128(u, 2));
            r = _mm_or_si128(r, _mm_slli_si128(r, 2));
        }
        {
            const __m128i ka = _mm_or_si128(_mm_slli_si128(k, 4), _mm_srli_si128(none, 12));
            const __m128i take = _mm_or_si128(r, _mm_cmplt_epi16(k, ka));
            k = pick16(take, k, ka), u = pick16(take, u, _mm_slli_si128(u, 4));
            r = _mm_or_si128(r, _mm_slli_si128(r, 4));
        }
        {
            const __m128i ka = _mm_or_si128(_mm_slli_si128(k, 8), _mm_srli_si128(none, 8));
            const __m128i take = _mm_or_si128(r, _mm_cmplt_epi16(k, ka));
            k = pick16(take, k, ka), u = pick16(take, u, _mm_slli_si128(u, 8));
            r = _mm_or_si128(r, _mm_slli_si128(r, 8));
        }
        const __m128i take = _mm_or_si128(r, _mm_cmplt_epi16(k, ck));
        k = pick16(take, k, ck), u = pick16(take, u, cu);
        const __m128i has = _mm_cmplt_epi16(k, none);
        const __m128i pv = pick16(has, u, v), dv = pick16(has, _mm_add_epi16(k, xs), own);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + x), _mm_packus_epi16(pv, pv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), dv);
        ck = lastLane(k), cu = lastLane(u);
    }
    const int32_t k = (int16_t)_mm_extract_epi16(ck, 0);
    *m = k == kNone16 ? kNone : k;
    *val = (int16_t)_mm_extract_epi16(cu, 0);
    return x;
}

// Backward over the blocks [hi - 8, hi) while hi - 8 >= 1; returns the hi
// where it stopped.
int32_t backwardVector(uint8_t* p, uint16_t* d, const uint8_t* pb, const uint16_t* db,
                       int32_t hi, int32_t* m, int32_t* val) {
    const __m128i none = _mm_set1_epi16(kNone16), zero = _mm_setzero_si128();
    const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7), one = _mm_set1_epi16(1);
    __m128i ck = _mm_set1_epi16((int16_t)(*m >= kNone ? kNone16 : *m));
    __m128i cu = _mm_set1_epi16((int16_t)*val);
    for (; hi - 8 >= 1; hi -= 8) {
        const int32_t x = hi - 8;
        const __m128i xs = _mm_add_epi16(_mm_set1_epi16((int16_t)x), lanes);
        const __m128i v = load8(p + x), below = load8(pb + x), own = load16(d + x);
        __m128i b = pick16(_mm_cmpgt_epi16(v, zero), own, none);
        const __m128i fromBelow = _mm_add_epi16(load16(db + x), one);
        const __m128i takeBelow =
            _mm_and_si128(_mm_cmpgt_epi16(below, zero), _mm_cmplt_epi16(fromBelow, b));
        __m128i u = pick16(takeBelow, below, v);
        b = pick16(takeBelow, fromBelow, b);
        __m128i k = pick16(_mm_cmplt_epi16(b, none), _mm_add_epi16(b, xs), none);
        // Lane i takes lane i + s (s = 1, 2, 4) when that is strictly nearer.
        {
            const __m128i ka = _mm_or_si128(_mm_srli_si128(k, 2), _mm_slli_si128(none, 14));
            const __m128i take = _mm_cmplt_epi16(ka, k);
            k = pick16(take, ka, k), u = pick16(take, _mm_srli_si128(u, 2), u);
        }
        {
            const __m128i ka = _mm_or_si128(_mm_srli_si128(k, 4), _mm_slli_si128(none, 12));
            const __m128i take = _mm_cmplt_epi16(ka, k);
            k = pick16(take, ka, k), u = pick16(take, _mm_srli_si128(u, 4), u);
        }
        {
            const __m128i ka = _mm_or_si128(_mm_srli_si128(k, 8), _mm_slli_si128(none, 8));
            const __m128i take = _mm_cmplt_epi16(ka, k);
            k = pick16(take, ka, k), u = pick16(take, _mm_srli_si128(u, 8), u);
        }
        const __m128i take = _mm_cmplt_epi16(ck, k);
        k = pick16(take, ck, k), u = pick16(take, cu, u);
        const __m128i has = _mm_cmplt_epi16(k, none);
        const __m128i pv = pick16(has, u, v), dv = pick16(has, _mm_sub_epi16(k, xs), own);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p + x), _mm_packus_epi16(pv, pv));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), dv);
        ck = firstLane(k), cu = firstLane(u);
    }
    const int32_t k = (int16_t)_mm_extract_epi16(ck, 0);
    *m = k == kNone16 ? kNone : k;
    *val = (int16_t)_mm_extract_epi16(cu, 0);
    return hi;
}
#endif

void forwardFast(uint8_t* p, uint16_t* d, const uint8_t* pu, const uint16_t* du, int32_t width) {
    int32_t m = p[0] ? (int32_t)d[0] : kNone;
    int32_t val = p[0];
    int32_t x = 1;
#if defined(__SSE2__)
    if (width <= kVectorWidth) x = forwardVector(p, d, pu, du, x, width, &m, &val);
#endif
    for (; x < width; ++x) {
        const int32_t v = p[x], up = pu[x], own = d[x];
        // A set pixel keeps its own value; a clear one takes the upper
        // pixel's when strictly nearer than the carried one.
        const int32_t offer = v ? own - x : up ? du[x] + 1 - x : kNone;
        const bool take = (v != 0) | (offer < m);
        m = take ? offer : m;
        val = take ? (v ? v : up) : val;
        const bool has = m < kNone;
        p[x] = (uint8_t)(has ? val : v);
        d[x] = (uint16_t)(has ? m + x : own);
    }
}

void backwardFast(uint8_t* p, uint16_t* d, const uint8_t* pb, const uint16_t* db, int32_t width) {
    int32_t m = p[width] ? (int32_t)d[width] + width : kNone;
    int32_t val = p[width];
    int32_t hi = width;
#if defined(__SSE2__)
    if (width <= kVectorWidth) hi = backwardVector(p, d, pb, db, hi, &m, &val);
#endif
    for (int32_t x = hi - 1; x >= 1; --x) {
        const int32_t v = p[x], below = pb[x], own = d[x];
        // Own value, or the lower pixel's when strictly nearer; then the
        // carried right one when strictly nearer than that.
        int32_t bv = v;
        int32_t b = v ? own : kNone;
        const int32_t fromBelow = db[x] + 1;
        const bool takeBelow = (below != 0) & (fromBelow < b);
        bv = takeBelow ? below : bv;
        b = takeBelow ? fromBelow : b;
        const int32_t offer = b < kNone ? b + x : kNone;
        const bool takeRight = m < offer;
        m = takeRight ? m : offer;
        val = takeRight ? val : bv;
        const bool has = m < kNone;
        p[x] = (uint8_t)(has ? val : v);
        d[x] = (uint16_t)(has ? m - x : own);
    }
}

bool forwardCarried(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                    uint32_t* distanceOrigin, int32_t distanceStride) {
    if (width < 2) return true;  // no pixel after the first column
    PixelRows rows(width);
    if (!rows.ok) return false;
    auto* values = reinterpret_cast<uint8_t*>(valueOrigin);
    auto* distances = reinterpret_cast<uint8_t*>(distanceOrigin);
    const size_t vw = wordsTo(width - 1, 4), dw = wordsTo(width - 1, 2);
    auto rowV = [&](int32_t y) { return values + (size_t)y * (size_t)stride; };
    auto rowD = [&](int32_t y) { return distances + (size_t)y * (size_t)distanceStride; };
    swapValues(rowV(0), rows.v[0], vw);
    swapDistances(rowD(0), rows.d[0], dw);
    for (int32_t y = 1; y < height; ++y) {
        const uint8_t* pu = rows.v[(y - 1) & 1];
        const uint16_t* du = as<uint16_t>(rows.d[(y - 1) & 1]);
        uint8_t* p = rows.v[y & 1];
        uint16_t* d = as<uint16_t>(rows.d[y & 1]);
        swapValues(rowV(y), p, vw);
        swapDistances(rowD(y), rows.d[y & 1], dw);
        if (fastRow(du, d, width, width)) {
            forwardFast(p, d, pu, du, width);
        } else {
            uint32_t left = p[0], dl = d[0];
            for (int32_t x = 1; x < width; ++x) {
                const uint32_t v = p[x];
            if (v != 0) {
                left = v, dl = d[x];
                continue;
            }
            const uint32_t up = pu[x];
            const uint32_t fromUp = up ? du[x] + 1u : kNoDistance;
            const uint32_t fromLeft = left ? dl + 1u : kNoDistance;
            const bool takeUp = fromLeft > fromUp;
            const bool fill = (up | left) != 0;  // else it stays 0, as left is
            const uint32_t nv = takeUp ? up : left;
            const uint32_t nd = fill ? saturated(takeUp ? fromUp : fromLeft) : d[x];
            p[x] = (uint8_t)nv;
            d[x] = (uint16_t)nd;
            left = nv, dl = nd;
            }
        }
        swapValues(p, rowV(y), vw);
        swapDistances(rows.d[y & 1], rowD(y), dw);
    }
    return true;
}

bool backwardCarried(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                     uint32_t* distanceOrigin, int32_t distanceStride) {
    if (width < 2) return true;  // no pixel after the first column
    PixelRows rows(width);
    if (!rows.ok) return false;
    auto* values = reinterpret_cast<uint8_t*>(valueOrigin);
    auto* distances = reinterpret_cast<uint8_t*>(distanceOrigin);
    // Pixel width (the right neighbour of the last) is read, not written.
    const size_t vw = wordsTo(width, 4), dw = wordsTo(width, 2);
    auto rowV = [&](int32_t y) { return values + (size_t)y * (size_t)stride; };
    auto rowD = [&](int32_t y) { return distances + (size_t)y * (size_t)distanceStride; };
    swapValues(rowV(height), rows.v[height & 1], vw);
    swapDistances(rowD(height), rows.d[height & 1], dw);
    for (int32_t y = height - 1; y >= 1; --y) {
        const uint8_t* pb = rows.v[(y + 1) & 1];
        const uint16_t* db = as<uint16_t>(rows.d[(y + 1) & 1]);
        uint8_t* p = rows.v[y & 1];
        uint16_t* d = as<uint16_t>(rows.d[y & 1]);
        swapValues(rowV(y), p, vw);
        swapDistances(rowD(y), rows.d[y & 1], dw);
        if (fastRow(db, d, width + 1, width)) {
            backwardFast(p, d, pb, db, width);
        } else {
            uint32_t right = p[width], dr = d[width];
            for (int32_t x = width - 1; x >= 1; --x) {
                uint32_t v = p[x];
            const uint32_t own = d[x];
            uint32_t dist = v ? own : kNoDistance;
            const uint32_t below = pb[x], fromBelow = db[x] + 1u;
            const bool takeBelow = (below != 0) & (fromBelow < dist);
            v = takeBelow ? below : v;
            dist = takeBelow ? fromBelow : dist;
            const bool takeRight = (right != 0) & (dr + 1u < dist);
            v = takeRight ? right : v;
            dist = saturated(takeRight ? dr + 1u : dist);
            p[x] = (uint8_t)v;  // 0 only where it was 0
            d[x] = (uint16_t)(v ? dist : own);
            right = v, dr = dist;
            }
        }
        swapValues(p, rowV(y), vw);
        swapDistances(rows.d[y & 1], rowD(y), dw);
    }
    return true;
}

}  // namespace

extern "C" {

PxmError pxmNearestFillForward(uint32_t* valueOrigin, int32_t width, int32_t height, int32_t stride,
                               uint32_t* distanceOrigin, int32_t distanceStride) {
    if (!valueOrigin || !distanceOrigin) return PXM_ERR_BAD_ARG;
    if (height < 2) return PXM_OK;
    if (!pxm::kernelSimd ||
        !forwardCarried(valueOrigin, width, height, stride, distanceOrigin, distanceStride))
        forwardPlain(valueOrigin, width, height, stride, distanceOrigin, distanceStride);
    return PXM_OK;
}

PxmError pxmNearestFillBackward(uint32_t* valueOrigin, int32_t width, int32_t height,
                                int32_t stride, uint32_t* distanceOrigin, int32_t distanceStride) {
    if (!valueOrigin || !distanceOrigin) return PXM_ERR_BAD_ARG;
    if (height < 2) return PXM_OK;
    if (!pxm::kernelSimd ||
        !backwardCarried(valueOrigin, width, height, stride, distanceOrigin, distanceStride))
        backwardPlain(valueOrigin, width, height, stride, distanceOrigin, distanceStride);
    return PXM_OK;
}

PxmError pxmNearestFillPasses(uint32_t* values, int32_t width, int32_t height, int32_t stride,
                              int32_t depth, uint32_t* distances, int32_t distanceStride) {
    if (depth != 8) return PXM_ERR_NO_KERNEL;
    if (!values || !distances) return PXM_ERR_BAD_ARG;
    uint32_t* v = pxm::rowAt(values, 32, (size_t)stride) + 8;
    uint32_t* d = pxm::rowAt(distances, 32, (size_t)distanceStride) + 8;
    pxmNearestFillForward(v, width, height, stride, d, distanceStride);
    pxmNearestFillBackward(v, width, height, stride, d, distanceStride);
    return PXM_OK;
}

PxmError pxmFillZerosFromNearest(PxmContext* ctx, pixr* image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int32_t count = image->planeCount;
    pixr* p0 = pxm::planeOf(image, 0);
    int32_t w = p0->width, h = p0->height;
    if ((int64_t)w * 2 > INT32_MAX) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    pixr* dist = nullptr;
    err = pxmCreateImage(ctx, 2 * w, h, 8, p0->xRes, p0->yRes, 32, &dist);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < count && err == PXM_OK; ++i) {
        pixr* p = pxm::planeOf(image, i);
        if (i > 0) err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_CLEAR, 0, 0, 2 * w, h, dist);
        if (err == PXM_OK)
            err = pxmNearestFillPasses(p->data, w, h, (int32_t)p->bytesPerLine, 8, dist->data,
                                       (int32_t)dist->bytesPerLine);
    }
    pxmDestroyImage(ctx, &dist);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
