// Thresholding of grey images: pack tables, row kernels, cores and the two
// entry functions.
#include <pixmill/packtables.h>
#include <pixmill/props.h>
#include <pixmill/thrshold.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "kernel_internal.h"
#include "pxm_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace {
constexpr char kSrcFile[] = "thrshold";

// The kTop masks select the top bit of each 8-, 4- or 2-bit pixel in a word, where the comparisons
// leave their results.
constexpr uint32_t kTop8 = 0x80808080u;
constexpr uint32_t kLow8 = 0x7F7F7F7Fu;
constexpr uint32_t kTop4 = 0x88888888u;
constexpr uint32_t kTop2 = 0xAAAAAAAAu;
// Multiplying by these copies a small value into each field: 0x35 * kBytes is 0x35353535.
constexpr uint32_t kBytes = 0x01010101u;
constexpr uint32_t kNibbles = 0x11111111u;

// ---- pack tables ----

// Entry x of plain table q for source depth d.
uint32_t packEntry(int d, int q, int x) {
    // A gathered word interleaves the results of d source words: bit s, counted from the left,
    // belongs to pixel s / d of source word s % d. With per pixels to a word, that is output pixel
    // per * (s % d) + s / d. For d = 8, q = 1 and x = 0x40, s is 9, so the pixel is 4 * 1 + 1 = 5
    // and v is 1 << 26.
    const int per = 32 / d;
    uint32_t v = 0;
    for (int g = 0; g < 8; ++g) {
        if (!(x & (0x80 >> g))) continue;
        const int s = 8 * q + g;
        v |= 1u << (31 - (per * (s % d) + s / d));
    }
    return v;
}

// Allocates what is missing before writing to any holder, so running out of memory leaves the
// caller's pointers and tables as they were. Tables already present are filled again and need room
// for 256 words.
PxmError buildTables(int d, bool inv, uint32_t** const holders[4]) {
    for (int q = 0; q < 4; ++q)
        if (!holders[q]) return PXM_ERR_BAD_ARG;
    uint32_t* made[4] = {};
    for (int q = 0; q < 4; ++q) {
        if (*holders[q]) continue;
        made[q] = static_cast<uint32_t*>(pxm::heapCalloc(256, sizeof(uint32_t)));
        if (!made[q]) {
            for (uint32_t* m : made) pxm::heapFree(m);
            return PXM_ERR_NO_MEMORY;
        }
    }
    for (int q = 0; q < 4; ++q) {
        // 255 - x flips the eight index bits, so a complemented table yields the output for the
        // opposite comparison and the kernels need no code for it.
        uint32_t* t = made[q] ? made[q] : *holders[q];
        for (int x = 0; x < 256; ++x) t[x] = packEntry(d, q, inv ? 255 - x : x);
        *holders[q] = t;
    }
    return PXM_OK;
}

// The tables a core works with: the caller's, or its own for the call.
class CoreTables {
  public:
    CoreTables() = default;
    // Copying is ruled out because the destructor releases own_, and a copy would release the same
    // tables again.
    CoreTables(const CoreTables&) = delete;
    CoreTables& operator=(const CoreTables&) = delete;
    ~CoreTables() { pxmFreePackTables(&own_[0], &own_[1], &own_[2], &own_[3]); }
    // The caller's tables are borrowed, and only when all four are there; with one missing, a full
    // set is built instead. inv has no influence on borrowed tables, so these must already be of
    // the right kind, plain or complemented.
    PxmError acquire(int d, bool inv, const uint32_t* const given[4]) {
        if (given[0] && given[1] && given[2] && given[3]) {
            for (int q = 0; q < 4; ++q) t[q] = given[q];
            return PXM_OK;
        }
        uint32_t** const holders[4] = {&own_[0], &own_[1], &own_[2], &own_[3]};
        PxmError err = buildTables(d, inv, holders);
        if (err != PXM_OK) return err;
        for (int q = 0; q < 4; ++q) t[q] = own_[q];
        return PXM_OK;
    }
    // Points either at the caller's tables or at own_, so it must not be used after this object is
    // gone.
    const uint32_t* t[4] = {};

  private:
    // Stays null when the tables are borrowed, which keeps the destructor away from the caller's
    // memory.
    uint32_t* own_[4] = {};
};

// Output word of a gathered word through table 3 shifted per byte.
template <int D>
inline uint32_t packShifted(uint32_t g, const uint32_t* t3) {
    // The same bits one byte further left belong to pixels 8 / D places earlier in the same source
    // words. Table 3 can therefore stand in for the others after a shift: at D = 8 the top byte
    // needs 3 places, at D = 4 it needs 6.
    constexpr int sh = 8 / D;
    return (t3[g >> 24] << (3 * sh)) | (t3[(g >> 16) & 0xFF] << (2 * sh)) |
           (t3[(g >> 8) & 0xFF] << sh) | t3[g & 0xFF];
}

// Output word of a gathered word through all four tables.
inline uint32_t packAll(uint32_t g, const uint32_t* const t[4]) {
    // Gives the same word as packShifted, but each table already holds its bits in their final
    // place, so all four must be present.
    return t[0][g >> 24] | t[1][(g >> 16) & 0xFF] | t[2][(g >> 8) & 0xFF] | t[3][g & 0xFF];
}

// ---- per-word comparisons: result bits at each pixel's top bit ----

template <uint32_t Mask>
struct TopBit {
    // The top bit alone decides whether a value lies in the upper half of its range, such as 128
    // and up at depth 8.
    uint32_t operator()(uint32_t w) const { return w & Mask; }
};

// v >= t at depth 8; t7 holds the low seven bits of t in every byte, High
// tells whether t >= 128.
template <bool High>
struct AtLeast8 {
    uint32_t t7;
    uint32_t operator()(uint32_t w) const {
        // Every byte on the left is at least 128 and every byte of t7 at most 127, so no byte
        // borrows from its neighbour. For v = 200 and t = 150 it is 200 - 22 = 178, top bit set.
        const uint32_t x = (w | kTop8) - t7;  // top bit: low7(v) >= low7(t), no borrow out
        // If t is 128 or more, v needs its own top bit as well; if t is below 128, that top bit is
        // enough. With t = 150, v = 100 passes the low-bit test (228 - 22 = 206) but fails here.
        return (High ? (x & w) : (x | w)) & kTop8;
    }
};

// v >= t at depth 4.
struct AtLeast4 {
    uint32_t half, low;  // t / 2 and t & 1 in every field
    uint32_t operator()(uint32_t w) const {
        // Holds 1 in the fields where the low bit of v is 0 and that of t is 1. Adding 2 first
        // keeps the difference between 1 and 3, and its bit 1 is clear just when a borrow is due.
        const uint32_t borrow = (~(((w & kNibbles) | 0x22222222u) - low) & 0x22222222u) >> 1;
        // Computes 8 + v / 2 - t / 2 - borrow, which lies between 0 and 15 and so stays in its
        // field. The OR also overwrites the bit that the shift brings in from the neighbouring
        // pixel. For t = 7, v = 6 gives 8 + 3 - 3 - 1 = 7 (clear) and v = 7 gives 8 (set).
        return (((w >> 1) | kTop4) - half - borrow) & kTop4;
    }
};

// lo <= v <= hi at depth 8: (v - lo) mod 256 <= hi - lo, byte by byte.
// SpanHigh tells whether hi - lo >= 128.
template <bool SpanHigh>
struct InBand8 {
    uint32_t lo, span;  // lo and hi - lo in every byte
    uint32_t operator()(uint32_t w) const {
        // Subtracts the low seven bits with the top bit set as a guard, then corrects the top bit
        // by XOR, so nothing crosses a byte boundary. Values below lo wrap round to large numbers:
        // with lo = 100, v = 90 gives 246.
        const uint32_t d = ((w | kTop8) - (lo & kLow8)) ^ ((w ^ ~lo) & kTop8);
        const uint32_t y = (span | kTop8) - (d & kLow8);  // top bit: low7(span) >= low7(d)
        // A span below 128 demands a difference below 128 that also passes the low-bit test. With
        // a span of 128 or more, a difference below 128 passes at once. For the band 100 to 150, v
        // = 120 gives 20 against 50 and passes, while 246 fails by its top bit.
        return (SpanHigh ? (~d | y) : (~d & y)) & kTop8;
    }
};

// lo <= v <= hi at depth 4, in the variant R = 2 * ((hi - lo) & 1) + (lo & 1).
template <int R>
struct InBand4 {
    uint32_t span, half;  // 8 + (hi - lo) / 2 and lo / 2 in every field
    uint32_t operator()(uint32_t w) const {
        // With q = (v - lo) / 2 modulo 8, each variant tests q against half the span; l or n is
        // the low bit of v - lo, for lo even or odd. That bit counts only when the span is even,
        // so R = 2 and 3 leave it out of the last subtraction.
        const uint32_t l = w & kNibbles, n = ~w & kNibbles;
        const uint32_t h = (w >> 1) | kTop4;
        if constexpr (R == 0) return (span - ((h - half) & 0x77777777u) - l) & kTop4;
        // For the band 3 to 9, span is 11 and half is 1. v = 5 gives q = 1 and 11 - 1 - 0 = 10,
        // top bit set; v = 2 wraps to q = 7 and 11 - 7 - 1 = 3, clear.
        if constexpr (R == 1) return (span - ((h - half - n) & 0x77777777u) - n) & kTop4;
        // The OR sets the guard bit of the lower seven fields only. The leftmost field has no
        // neighbour to borrow from, and the mask removes its top bit anyway.
        if constexpr (R == 2)
            return (span - ((((w | 0x11111110u) >> 1) - half) & 0x77777777u)) & kTop4;
        return (span - ((h - half - n) & 0x77777777u)) & kTop4;
    }
};

// ---- row kernel frame ----

struct RowGeom {
    // These are byte offsets of the last output word, the first source word of the last group and
    // the last source word, not word counts.
    int32_t lastOut, lastGroup, lastSrc;
};

// The width must be at least 1, or the offsets turn negative. A width of 70 at depth 8 has 3
// output and 18 source words, giving offsets 8, 64 and 68, so the last group has (68 - 64) / 4 + 1
// = 2 words.
RowGeom rowGeom(int32_t width, int32_t depth) {
    const int64_t outWords = ((int64_t)width + 31) / 32;
    const int64_t srcWords = ((int64_t)width * depth + 31) / 32;
    return {(int32_t)(4 * (outWords - 1)), (int32_t)(4 * depth * (outWords - 1)),
            (int32_t)(4 * (srcWords - 1))};
}

// Turns D source words into one output word: cmp leaves a result at the top of every pixel, and
// moving word j right by j puts the D results side by side in the D bits of a field. Packing then
// sorts them into pixel order.
template <int D, bool AllTables, typename Cmp>
inline void kernelRow(const uint32_t* src, uint32_t* dst, int32_t lastOut, int32_t lastGroup,
                      int32_t lastSrc, const uint32_t* const t[4], Cmp cmp) {
    auto pack = [t](uint32_t g) {
        if constexpr (AllTables)
            return packAll(g, t);
        else
            return packShifted<D>(g, t[3]);
    };
    const int32_t last = lastOut / 4;
    for (int32_t k = 0; k < last; ++k) {
        const uint32_t* s = src + (size_t)D * (size_t)k;
        uint32_t g = 0;
        for (int j = 0; j < D; ++j) g |= cmp(s[j]) >> j;
        dst[k] = pack(g);
    }
    // The last group may have fewer words; the missing ones give 0 bits.
    const uint32_t* s = src + lastGroup / 4;
    const int32_t n = (lastSrc - lastGroup) / 4 + 1;
    uint32_t g = 0;
    // Stops at the last word the row has. Complemented tables turn the missing zero bits into
    // ones, so the output word can carry set bits past the width until the padding is cleared.
    for (int32_t j = 0; j < n && j < D; ++j) g |= cmp(s[j]) >> j;
    dst[last] = pack(g);
}

// Frame of the word-based cores: takes buffers with a 32-pixel border on every side and thresholds
// the image inside. A width below 1 is no error and leaves the output untouched.
template <int D, bool Inv, bool AllTables, typename Cmp>
PxmError runCore(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight, int32_t srcStride,
                 uint32_t* dstData, int32_t dstStride, const uint32_t* const given[4], Cmp cmp) {
    if (!srcData || !dstData) return PXM_ERR_BAD_ARG;
    const int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w < 1) return PXM_OK;
    CoreTables tables;
    PxmError err = tables.acquire(D, Inv, given);
    if (err != PXM_OK) return err;
    const RowGeom g = rowGeom(w, D);
    // Skips 32 border rows, then 32 pixels of D bits, which are 4 * D bytes; in the bilevel output
    // the same border is 4 bytes wide.
    const auto* srcArea =
        reinterpret_cast<const uint8_t*>(srcData) + 32 * (size_t)srcStride + 4 * D;
    auto* dstArea = reinterpret_cast<uint8_t*>(dstData) + 32 * (size_t)dstStride + 4;
    for (int32_t y = 0; y < h; ++y)
        kernelRow<D, AllTables>(pxm::rowAt(srcArea, (size_t)y, (size_t)srcStride),
                                pxm::rowAt(dstArea, (size_t)y, (size_t)dstStride), g.lastOut,
                                g.lastGroup, g.lastSrc, tables.t, cmp);
    // The kernels write whole words, so bits past the width come from source padding or from
    // complemented zeros and have to go.
    pxmClearRowPadding(reinterpret_cast<uint32_t*>(dstArea), w, h, dstStride, 1);
    return PXM_OK;
}

// ---- 16 pixels per operation at depth 8 ----
//
// Where SSE2 is there, the 8-bit cores compare 16 bytes at once and take
// the result bits with a byte mask; the results are those of the word
// kernels, which serve everywhere else.

#if defined(__SSE2__)
struct VecTop {
    // The byte mask takes the top bit of each byte, so the pixels themselves already are the
    // result.
    __m128i operator()(__m128i v) const { return v; }
};
struct VecAtLeast {
    __m128i t;
    // SSE2 has no unsigned "at least" for bytes, but the larger of v and t equals v exactly when v
    // >= t.
    __m128i operator()(__m128i v) const { return _mm_cmpeq_epi8(_mm_max_epu8(v, t), v); }
};
struct VecInBand {
    __m128i lo, hi;
    __m128i operator()(__m128i v) const {
        // Clamping to lo..hi leaves a byte unchanged exactly when it lies in the band.
        return _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(v, lo), hi), v);
    }
};
VecTop vecTop() {
    return {};
}
VecAtLeast vecAtLeast(int32_t t) {
    // The cast keeps the bit pattern, and the unsigned maximum reads it back as 0 to 255.
    return {_mm_set1_epi8((char)t)};
}
VecInBand vecInBand(int32_t lo, int32_t hi) {
    return {_mm_set1_epi8((char)lo), _mm_set1_epi8((char)hi)};
}

// Byte-mask bits (bit b = byte b of 32 bytes in memory) in pixel order:
// byte b holds pixel b ^ 3, which goes to bit 31 - (b ^ 3); that reverses
// the order of the nibbles.
inline uint32_t maskToPixels(uint32_t m) {
    // The byte swap takes bit b to b ^ 24 and the nibble swap on to b ^ 28, which is 31 - (b ^ 3).
    // Byte 0 in memory is pixel 3, and its bit 0 lands at bit 28.
    m = __builtin_bswap32(m);
    return ((m >> 4) & 0x0F0F0F0Fu) | ((m & 0x0F0F0F0Fu) << 4);
}

template <typename Pred>
inline uint32_t packBytes(const Pred& pred, const uint8_t* p) {
    // Reads 32 bytes from p with no demand on alignment; callers must make sure that many are
    // readable.
    const uint32_t lo = (uint32_t)_mm_movemask_epi8(pred(_mm_loadu_si128((const __m128i*)p)));
    const uint32_t hi =
        (uint32_t)_mm_movemask_epi8(pred(_mm_loadu_si128((const __m128i*)(p + 16))));
    return maskToPixels(lo | (hi << 16));
}

// Bytes of the last group of a row of width pixels, and the number of
// output words.
inline void groupsOf(int32_t width, int32_t* words, size_t* tailBytes) {
    *words = (int32_t)(((int64_t)width + 31) / 32);
    *tailBytes = 4 * (size_t)(((int64_t)width + 3) / 4) - 32 * (size_t)(*words - 1);
}

// Vector counterpart of runCore, with the same borders and the same results for null pointers and
// empty widths. It needs no pack tables, as the byte mask comes out packed.
template <bool Inv, typename Pred>
PxmError runVector8(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                    int32_t srcStride, uint32_t* dstData, int32_t dstStride, Pred pred) {
    if (!srcData || !dstData) return PXM_ERR_BAD_ARG;
    const int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w < 1) return PXM_OK;
    int32_t words = 0;
    size_t tailBytes = 0;
    groupsOf(w, &words, &tailBytes);
    const auto* srcArea = reinterpret_cast<const uint8_t*>(srcData) + 32 * (size_t)srcStride + 32;
    auto* dstArea = reinterpret_cast<uint8_t*>(dstData) + 32 * (size_t)dstStride + 4;
    // pred tests the plain condition; the complement is made by inverting the finished word.
    const uint32_t flip = Inv ? 0xFFFFFFFFu : 0;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = srcArea + (size_t)y * (size_t)srcStride;
        uint32_t* o = pxm::rowAt(dstArea, (size_t)y, (size_t)dstStride);
        for (int32_t k = 0; k + 1 < words; ++k) o[k] = packBytes(pred, s + 32 * (size_t)k) ^ flip;
        // The last group may be shorter than the 32 bytes packBytes loads, so it is copied into a
        // zeroed block. A width of 70 has 3 groups, and the last copies 72 - 64 = 8 bytes.
        alignas(16) uint8_t tail[32] = {};
        std::memcpy(tail, s + 32 * (size_t)(words - 1), tailBytes);
        o[words - 1] = packBytes(pred, tail) ^ flip;
    }
    pxmClearRowPadding(reinterpret_cast<uint32_t*>(dstArea), w, h, dstStride, 1);
    return PXM_OK;
}
#else
// Stands in for the vector predicates where SSE2 is missing, so that the level and band cores read
// the same in both builds; run8 ignores it.
struct NoVec {};
NoVec vecTop() {
    return {};
}
NoVec vecAtLeast(int32_t) {
    return {};
}
NoVec vecInBand(int32_t, int32_t) {
    return {};
}
#endif

// fullWidth and fullHeight include the borders, and the strides are in bytes. The tables may be
// null, in which case a word core builds its own.
struct Buffers {
    const uint32_t* src;
    int32_t fullWidth, fullHeight, srcStride;
    uint32_t* dst;
    int32_t dstStride;
    const uint32_t* tables[4];
};

template <int D, bool Inv, bool AllTables = false, typename Cmp>
PxmError run(const Buffers& b, Cmp cmp) {
    return runCore<D, Inv, AllTables>(b.src, b.fullWidth, b.fullHeight, b.srcStride, b.dst,
                                      b.dstStride, b.tables, cmp);
}

// Depth 8: the vector form where there is one, else the word kernel.
template <bool Inv, typename Cmp, typename Vec>
PxmError run8(const Buffers& b, Cmp cmp, Vec vec) {
#if defined(__SSE2__)
    (void)cmp;
    // The tables in b are not looked at on this path; Inv alone decides about the complement.
    return runVector8<Inv>(b.src, b.fullWidth, b.fullHeight, b.srcStride, b.dst, b.dstStride, vec);
#else
    (void)vec;
    return run<8, Inv>(b, cmp);
#endif
}

template <int D>
PxmError halfCore(const Buffers& b, bool lower) {
    // Thresholds at the middle of the range, where testing one bit per pixel is enough. lower
    // selects the complement, the values below the middle.
    constexpr uint32_t mask = D == 8 ? kTop8 : D == 4 ? kTop4 : kTop2;
    if constexpr (D == 8)
        return lower ? run8<true>(b, TopBit<mask>{}, vecTop())
                     : run8<false>(b, TopBit<mask>{}, vecTop());
    return lower ? run<D, true>(b, TopBit<mask>{}) : run<D, false>(b, TopBit<mask>{});
}

// Sets every pixel (all) or none; needs no tables.
PxmError constantCore(const Buffers& b, bool all) {
    // The source is not read, but null is refused as in the other cores, so an extreme level does
    // not change which arguments are accepted.
    if (!b.src || !b.dst) return PXM_ERR_BAD_ARG;
    const int32_t w = b.fullWidth - 64, h = b.fullHeight - 64;
    if (w < 1) return PXM_OK;
    auto* area = reinterpret_cast<uint8_t*>(b.dst) + 32 * (size_t)b.dstStride + 4;
    const size_t words = pxm::rowWords(w, 1);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = pxm::rowAt(area, (size_t)y, (size_t)b.dstStride);
        std::memset(row, all ? 0xFF : 0, 4 * words);
    }
    // The fill covers whole words, so the ones past the width are removed again.
    pxmClearRowPadding(reinterpret_cast<uint32_t*>(area), w, h, b.dstStride, 1);
    return PXM_OK;
}

// v >= level (below = false) or v < level (below = true).
PxmError levelCore8(const Buffers& b, int32_t level, bool below) {
    // Levels outside 1 to 255 give the same answer for every pixel and would not fit into a byte.
    // At level 0 or less v >= level holds throughout; at 300 it is v < level that does, so below =
    // true gives (false != true), all pixels set.
    if (level <= 0 || level > 255) return constantCore(b, (level <= 0) != below);
    if (level == 128) return halfCore<8>(b, below);
    // Level 200 has the low bits 72, so t7 is 0x48484848; its top bit goes into the template
    // argument below.
    const uint32_t t7 = (uint32_t)(level & 0x7F) * kBytes;
    const auto vec = vecAtLeast(level);
    if (level > 128)
        return below ? run8<true>(b, AtLeast8<true>{t7}, vec)
                     : run8<false>(b, AtLeast8<true>{t7}, vec);
    return below ? run8<true>(b, AtLeast8<false>{t7}, vec)
                 : run8<false>(b, AtLeast8<false>{t7}, vec);
}

PxmError levelCore4(const Buffers& b, int32_t level, bool below) {
    // As at depth 8, levels that no 4-bit value can separate are answered without a comparison.
    if (level <= 0 || level > 15) return constantCore(b, (level <= 0) != below);
    // Level 11 is split into 5 and 1, giving 0x55555555 and 0x11111111.
    const AtLeast4 cmp{(uint32_t)(level >> 1) * kNibbles, (uint32_t)(level & 1) * kNibbles};
    return below ? run<4, true>(b, cmp) : run<4, false>(b, cmp);
}

// lo <= v <= hi (outside = false) or its complement; an empty band selects
// nothing.
PxmError bandCore8(const Buffers& b, int32_t lo, int32_t hi, bool outside) {
    // Clamping comes before the test for an empty band, so a band wholly outside the range, such
    // as 300 to 400, becomes 300 to 255 and counts as empty. It also makes both bounds fit into a
    // byte.
    if (lo < 0) lo = 0;
    if (hi > 255) hi = 255;
    if (lo > hi) return constantCore(b, outside);
    const uint32_t span = (uint32_t)(hi - lo);
    const uint32_t low = (uint32_t)lo * kBytes, spanWord = span * kBytes;
    const auto vec = vecInBand(lo, hi);
    // The comparison needs the top bit of the span as a template argument: 20 to 200 has span 180
    // and takes the true form.
    if (span >= 128)
        return outside ? run8<true>(b, InBand8<true>{low, spanWord}, vec)
                       : run8<false>(b, InBand8<true>{low, spanWord}, vec);
    return outside ? run8<true>(b, InBand8<false>{low, spanWord}, vec)
                   : run8<false>(b, InBand8<false>{low, spanWord}, vec);
}

template <int R>
PxmError band4Variant(const Buffers& b, uint32_t span, uint32_t half, bool outside) {
    // The depth 4 band is the one comparison here that packs through all four tables.
    const InBand4<R> cmp{span, half};
    return outside ? run<4, true, true>(b, cmp) : run<4, false, true>(b, cmp);
}

PxmError bandCore4(const Buffers& b, int32_t lo, int32_t hi, bool outside) {
    if (lo < 0) lo = 0;
    if (hi > 15) hi = 15;
    if (lo > hi) return constantCore(b, outside);
    // For 3 to 9 the words are 0xBBBBBBBB (8 + 3) and 0x11111111 (3 / 2), and the variant below is
    // 2 * 0 + 1 = 1. The added 8 is the guard bit that InBand4 tests.
    const uint32_t span = (uint32_t)(8 + ((hi - lo) >> 1)) * kNibbles;
    const uint32_t half = (uint32_t)(lo >> 1) * kNibbles;
    switch (2 * ((hi - lo) & 1) + (lo & 1)) {
        case 0:
            return band4Variant<0>(b, span, half, outside);
        case 1:
            return band4Variant<1>(b, span, half, outside);
        case 2:
            return band4Variant<2>(b, span, half, outside);
        default:
            return band4Variant<3>(b, span, half, outside);
    }
}

Buffers buffers(const uint32_t* src, int32_t fullWidth, int32_t fullHeight, int32_t srcStride,
                uint32_t* dst, int32_t dstStride, const uint32_t* t1, const uint32_t* t2,
                const uint32_t* t3, const uint32_t* t4) {
    // table1 to table4 become indices 0 to 3, so the table packShifted uses is the caller's
    // table4.
    return {src, fullWidth, fullHeight, srcStride, dst, dstStride, {t1, t2, t3, t4}};
}

// ---- core choice of pxmThresholdImage ----

enum class Core { Upper, Lower, Above, Below, Inside, Outside };

// Above and Below use a as their level, Inside and Outside use a and b as inclusive bounds, and
// Upper and Lower need neither.
struct Choice {
    Core core;
    int32_t a = 0, b = 0;
};

// Reduces a band to the simplest core with the same result: half tests first, then a single level
// where the band touches an end of the range, and a real band test last. At depth 8, inside 0 to
// 99 becomes Below 100, and outside 0 to 99 becomes Above 100.
bool chooseCore(int32_t d, int32_t lo, int32_t hi, bool inside, Choice* c) {
    const int32_t half = 1 << (d - 1), maxv = (1 << d) - 1;
    const bool upperBand = lo == half && hi == maxv, lowerBand = lo == 0 && hi == half - 1;
    if ((upperBand && inside) || (lowerBand && !inside)) {
        *c = {Core::Upper};
        return true;
    }
    if ((lowerBand && inside) || (upperBand && !inside)) {
        *c = {Core::Lower};
        return true;
    }
    // Depth 2 has just the half cores, so bands other than 0 to 1 and 2 to 3 cannot be served.
    if (d == 2) return false;
    // The full range has no level hi + 1 within the pixel range, so it is expressed through level
    // 0: Above 0 sets everything, Below 0 nothing.
    if (lo == 0 && inside)
        *c = hi == maxv ? Choice{Core::Above, 0} : Choice{Core::Below, hi + 1};
    else if (lo == 0)
        *c = hi == maxv ? Choice{Core::Below, 0} : Choice{Core::Above, hi + 1};
    else if (hi == maxv)
        *c = {inside ? Core::Above : Core::Below, lo};
    else
        *c = {inside ? Core::Inside : Core::Outside, lo, hi};
    // A reversed pair such as 9 and 4 ends up as Inside or Outside, and the band cores treat it as
    // empty.
    return true;
}

// Depth 2 arrives here only with Upper or Lower, since chooseCore refuses the rest; the level and
// band branches therefore tell just 8 from 4.
PxmError runChoice(const Choice& c, int32_t d, const Buffers& b) {
    switch (c.core) {
        case Core::Upper:
        case Core::Lower: {
            const bool lower = c.core == Core::Lower;
            return d == 8   ? halfCore<8>(b, lower)
                   : d == 4 ? halfCore<4>(b, lower)
                            : halfCore<2>(b, lower);
        }
        case Core::Above:
        case Core::Below: {
            const bool below = c.core == Core::Below;
            return d == 8 ? levelCore8(b, c.a, below) : levelCore4(b, c.a, below);
        }
        default: {
            const bool outside = c.core == Core::Outside;
            return d == 8 ? bandCore8(b, c.a, c.b, outside) : bandCore4(b, c.a, c.b, outside);
        }
    }
}

bool validMode(int32_t mode) {
    return mode == PXM_THRESH_INSIDE || mode == PXM_THRESH_OUTSIDE;
}

PxmError validateGrey(PxmContext* ctx, const pixr* img, uint32_t depths) {
    // The cores address the image area through the 32-pixel border.
    return pxmValidateImage(ctx, img, PXM_ACCEPT_FLAG_0, depths, PXM_ACCEPT_ONE_PLANE,
                            PXM_ACCEPT_BORDER_32);
}

// In place: the result goes to a fresh bilevel buffer, which then replaces
// the grey one in the source and in every record sharing it. Until the swap
// the source is untouched, so every failure leaves it intact.
PxmError thresholdInPlace(PxmContext* ctx, pixr* source, const Choice& c) {
    // fresh is created without clearing; the core then writes the image area.
    pixr* fresh = nullptr;
    PxmError err = pxmCreateImageNoClear(ctx, source->width, source->height, 1, source->xRes,
                                         source->yRes, 32, &fresh);
    if (err != PXM_OK) return err;
    const Buffers b{source->data,
                    source->width + 64,
                    source->height + 64,
                    (int32_t)source->bytesPerLine,
                    fresh->data,
                    (int32_t)fresh->bytesPerLine,
                    {}};
    err = runChoice(c, source->depth, b);
    if (err != PXM_OK) {
        pxmDestroyImage(ctx, &fresh);
        return err;
    }
    // The old buffer is noted before the loop, which overwrites these fields in source as well.
    uint32_t* grey = source->data;
    const size_t greyBytes = source->bufferBytes;
    // Records sharing the buffer are linked through next. The walk ends on returning to source or
    // at a null link, so a record on its own works too.
    pixr* r = source;
    do {
        r->data = fresh->data;
        r->bufferBytes = fresh->bufferBytes;
        r->depth = 1;
        r->bytesPerLine = fresh->bytesPerLine;
        r = r->next;
    } while (r && r != source);
    // fresh takes over the grey buffer, so destroying it disposes of the old pixels and not of the
    // ones source now uses.
    fresh->data = grey;
    fresh->bufferBytes = greyBytes;
    pxmDestroyImage(ctx, &fresh);
    return PXM_OK;
}

// ---- pxmThresholdByImage ----

#if defined(__SSE2__)
// v <= t for 32 source and threshold bytes, in pixel order.
inline uint32_t packAtMost(const uint8_t* s, const uint8_t* t) {
    // The smaller of v and t equals v exactly when v <= t, so equal values count as set.
    uint32_t m[2];
    for (int h = 0; h < 2; ++h) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(s + 16 * h));
        const __m128i u = _mm_loadu_si128((const __m128i*)(t + 16 * h));
        m[h] = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, u), v));
    }
    return maskToPixels(m[0] | (m[1] << 16));
}

PxmError compareSameSize(const pixr* src, const pixr* thr, pixr* out, bool inv) {
    const int32_t w = src->width, h = src->height;
    if (w < 1 || h < 1) return PXM_OK;
    int32_t words = 0;
    size_t tailBytes = 0;
    groupsOf(w, &words, &tailBytes);
    // Plain output marks v <= t, so the inverted one marks v > t.
    const uint32_t flip = inv ? 0xFFFFFFFFu : 0;
    const auto* so = reinterpret_cast<const uint8_t*>(pxm::originOf(src));
    const auto* to = reinterpret_cast<const uint8_t*>(pxm::originOf(thr));
    uint32_t* oo = pxm::originOf(out);
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = so + (size_t)y * src->bytesPerLine;
        const uint8_t* t = to + (size_t)y * thr->bytesPerLine;
        uint32_t* o = pxm::rowAt(oo, (size_t)y, out->bytesPerLine);
        for (int32_t k = 0; k + 1 < words; ++k)
            o[k] = packAtMost(s + 32 * (size_t)k, t + 32 * (size_t)k) ^ flip;
        alignas(16) uint8_t sTail[32] = {}, tTail[32] = {};
        // Both rows go through zeroed copies, as the last group may have fewer than 32 bytes in
        // either.
        std::memcpy(sTail, s + 32 * (size_t)(words - 1), tailBytes);
        std::memcpy(tTail, t + 32 * (size_t)(words - 1), tailBytes);
        o[words - 1] = packAtMost(sTail, tTail) ^ flip;
    }
    pxmClearRowPadding(oo, w, h, (int32_t)out->bytesPerLine, 1);
    return PXM_OK;
}
#else
// Same-size comparison: v <= t per byte, four pixels per word.
inline uint32_t atMost8(uint32_t w, uint32_t t) {
    // If the top bits differ, v <= t holds when t has the set one; if they agree, the low seven
    // bits in y decide. v = 0x90 against t = 0x85 gives 0x85 - 0x10 = 0x75, top bit clear, so v is
    // larger.
    const uint32_t y = (t | kTop8) - (w & kLow8);  // top bit: low7(t) >= low7(v)
    return ((t & ~w) | (~(t ^ w) & y)) & kTop8;
}

PxmError compareSameSize(const pixr* src, const pixr* thr, pixr* out, bool inv) {
    const int32_t w = src->width, h = src->height;
    if (w < 1 || h < 1) return PXM_OK;
    // No tables are at hand here, so acquire builds a set for this call, complemented if inv is
    // set.
    const uint32_t* none[4] = {};
    CoreTables tables;
    PxmError err = tables.acquire(8, inv, none);
    if (err != PXM_OK) return err;
    const RowGeom g = rowGeom(w, 8);
    const int32_t last = g.lastOut / 4, tail = (g.lastSrc - g.lastGroup) / 4 + 1;
    const uint32_t* t3 = tables.t[3];
    const uint32_t* so = pxm::originOf(src);
    const uint32_t* to = pxm::originOf(thr);
    uint32_t* oo = pxm::originOf(out);
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* s = pxm::rowAt(so, (size_t)y, src->bytesPerLine);
        const uint32_t* t = pxm::rowAt(to, (size_t)y, thr->bytesPerLine);
        uint32_t* o = pxm::rowAt(oo, (size_t)y, out->bytesPerLine);
        for (int32_t k = 0; k < last; ++k) {
            uint32_t gw = 0;
            // Same gathering as in kernelRow, with a threshold word beside each source word.
            for (int j = 0; j < 8; ++j) gw |= atMost8(s[8 * k + j], t[8 * k + j]) >> j;
            o[k] = packShifted<8>(gw, t3);
        }
        uint32_t gw = 0;
        for (int32_t j = 0; j < tail; ++j) gw |= atMost8(s[8 * last + j], t[8 * last + j]) >> j;
        o[last] = packShifted<8>(gw, t3);
    }
    pxmClearRowPadding(oo, w, h, (int32_t)out->bytesPerLine, 1);
    return PXM_OK;
}
#endif

// Nearest position of every one of n source positions in a span of m.
void fillMap(int32_t* map, int32_t n, int32_t m) {
    // Rounds i * m / n to the nearest position, in floating point so that the product cannot
    // overflow. For n = 200 and m = 100, i = 3 gives 1.5 and maps to 2; i = 199 would give 100 and
    // is held at 99. The map never decreases, which compareWidened makes use of.
    for (int32_t i = 0; i < n; ++i) {
        double p = std::floor((double)i * (double)m / (double)n + 0.5);
        int32_t v = p > (double)(m - 1) ? m - 1 : (int32_t)p;
        map[i] = v < 0 ? 0 : v;
    }
}

#if defined(__SSE2__)
bool hasSsse3() {
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return ok;
}

// Widening a threshold row (pixels in order, 16 readable bytes past its
// width) by byte shuffles: output group g of 16 bytes (memory order) takes
// the 16 pixels from first[g] on, byte j of the group being pixel
// pick[16 g + j] of them. Only for maps no wider than the source, where a
// group spans at most 16 pixels.
__attribute__((target("ssse3"))) void widenShuffled(const uint8_t* pixels, const int32_t* first,
                                                    const uint8_t* pick, uint8_t* wide,
                                                    size_t groups) {
    // Each load takes 16 bytes from first[g], which can be the last pixel of the row, hence the 16
    // spare bytes behind it. The entries of pick must lie between 0 and 15.
    for (size_t g = 0; g < groups; ++g) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(pixels + first[g]));
        const __m128i m = _mm_loadu_si128((const __m128i*)(pick + 16 * g));
        _mm_storeu_si128((__m128i*)(wide + 16 * g), _mm_shuffle_epi8(v, m));
    }
}

bool hasAvx2() {
    static const bool ok = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return ok && pxm::kernelSimd;
}

// Words [0, words) of a row of v <= t, 32 bytes of the source and the
// widened thresholds at a time.
__attribute__((target("avx2"))) void atMostRowAvx2(const uint8_t* s, const uint8_t* t,
                                                   uint32_t* o, int32_t words, uint32_t flip) {
    // Loads a full 32 bytes of the source for each word, so the caller leaves out the last group,
    // which may be shorter.
    for (int32_t k = 0; k < words; ++k) {
        const __m256i v = _mm256_loadu_si256((const __m256i*)(s + 32 * (size_t)k));
        const __m256i u = _mm256_loadu_si256((const __m256i*)(t + 32 * (size_t)k));
        // The 256-bit mask has bit b for byte b, the same order as two 16-byte masks joined, so
        // maskToPixels applies unchanged.
        const uint32_t m =
            (uint32_t)_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, u), v));
        o[k] = maskToPixels(m) ^ flip;
    }
}

// The scaled comparison row by row: each threshold row is widened once to
// the source's width (bytes in the source's order) and compared 32 pixels
// at a time like a threshold image of the same size. work holds the
// widened row, the threshold row in pixel order and the byte sources.
void compareWidened(const pixr* src, const pixr* thr, pixr* out, bool inv, const int32_t* cx,
                    const int32_t* cy, uint8_t* work) {
    const int32_t sw = src->width, sh = src->height, tw = thr->width;
    int32_t words = 0;
    size_t tailBytes = 0;
    groupsOf(sw, &words, &tailBytes);
    const uint32_t flip = inv ? 0xFFFFFFFFu : 0;
    const size_t wideBytes = 32 * (size_t)words, groups = wideBytes / 16;
    // work is divided into the widened row, the threshold row, pick, from and first, in this
    // order. The sizes must agree with the sum that compareScaled allocates.
    uint8_t* wide = work;
    uint8_t* pixels = wide + wideBytes;  // tw + 16 bytes
    // Rounding up to 16 keeps the following parts at offsets that suit int32_t: tw = 100 needs 116
    // bytes and takes 128.
    uint8_t* pick = pixels + (((size_t)tw + 16 + 15) & ~(size_t)15);
    auto* from = reinterpret_cast<int32_t*>(pick + wideBytes);
    std::memset(wide, 0, wideBytes);
    std::memset(pixels, 0, (size_t)tw + 16);
    // Byte i of a widened row is pixel from[i] of its threshold row; the
    // bytes past the width (their bits are cleared) repeat the last.
    for (int32_t i = 0; i < (int32_t)wideBytes; ++i) from[i] = cx[std::min(i ^ 3, sw - 1)];
    // A threshold row wider than the source would spread 16 output bytes over more than 16 pixels,
    // out of reach of one shuffle, so such rows are widened byte by byte.
    const bool shuffled = hasSsse3() && tw <= sw, avx2 = hasAvx2();
    auto* first = reinterpret_cast<int32_t*>(from + wideBytes);
    if (shuffled)
        for (size_t g = 0; g < groups; ++g) {
            // The byte order within a word makes the positions run backwards in fours, so the
            // lowest has to be searched for and is not simply the first.
            int32_t lo = from[16 * g];
            for (int j = 1; j < 16; ++j) lo = std::min(lo, from[16 * g + j]);
            first[g] = lo;
            for (int j = 0; j < 16; ++j) pick[16 * g + j] = (uint8_t)(from[16 * g + j] - lo);
        }
    const auto* so = reinterpret_cast<const uint8_t*>(pxm::originOf(src));
    const auto* to = reinterpret_cast<const uint8_t*>(pxm::originOf(thr));
    uint32_t* oo = pxm::originOf(out);
    // No row has number -1, so the first pass widens one. As cy never decreases, source rows
    // sharing a threshold row follow one another and the widened row is reused.
    int32_t widened = -1;
    for (int32_t y = 0; y < sh; ++y) {
        if (cy[y] != widened) {
            widened = cy[y];
            const uint8_t* t = to + (size_t)widened * thr->bytesPerLine;
            // Brings the threshold row into pixel order, so that positions from the map can index
            // it directly.
            for (int32_t x = 0; x < tw; ++x) pixels[x] = t[x ^ 3];
            if (shuffled)
                widenShuffled(pixels, first, pick, wide, groups);
            else
                for (size_t i = 0; i < wideBytes; ++i) wide[i] = pixels[from[i]];
        }
        const uint8_t* s = so + (size_t)y * src->bytesPerLine;
        uint32_t* o = pxm::rowAt(oo, (size_t)y, out->bytesPerLine);
        if (avx2)
            atMostRowAvx2(s, wide, o, words - 1, flip);
        else
            for (int32_t k = 0; k + 1 < words; ++k)
                o[k] = packAtMost(s + 32 * (size_t)k, wide + 32 * (size_t)k) ^ flip;
        alignas(16) uint8_t sTail[32] = {};
        std::memcpy(sTail, s + 32 * (size_t)(words - 1), tailBytes);
        // wide consists of whole groups, so only the source needs the padded copy.
        o[words - 1] = packAtMost(sTail, wide + 32 * (size_t)(words - 1)) ^ flip;
    }
    pxmClearRowPadding(oo, sw, sh, (int32_t)out->bytesPerLine, 1);
}
#endif

// Compares against thresholds stretched or shrunk to the source's size by nearest position. The
// maps are worked out once per call, and both ways below share them.
PxmError compareScaled(PxmContext* ctx, const pixr* src, const pixr* thr, pixr* out, bool inv) {
    const int32_t sw = src->width, sh = src->height;
    if (sw < 1 || sh < 1) return PXM_OK;
    auto* cx = static_cast<int32_t*>(pxm::allocIn(ctx, PXM_SET_RECORDS, sizeof(int32_t) * sw));
    auto* cy = static_cast<int32_t*>(pxm::allocIn(ctx, PXM_SET_RECORDS, sizeof(int32_t) * sh));
    // The two requests are checked together, so one may have succeeded and still has to be
    // released.
    if (!cx || !cy) {
        pxm::freeRecord(ctx, cx);
        pxm::freeRecord(ctx, cy);
        return PXM_ERR_NO_MEMORY;
    }
    fillMap(cx, sw, thr->width);
    fillMap(cy, sh, thr->height);
#if defined(__SSE2__)
    if (pxm::kernelSimd) {
        // A widened row (whole groups of 32 bytes), the threshold row, the
        // shuffles and the byte sources.
        const size_t wideBytes = 32 * (((size_t)sw + 31) / 32);
        // Widened row, threshold row with its 16 spare bytes rounded up, pick at one byte per
        // output byte, from at four, and first with four bytes per group of 16. A change in the
        // layout of compareWidened must be repeated here.
        const size_t bytes = wideBytes + (((size_t)thr->width + 31) & ~(size_t)15) + wideBytes +
                             4 * wideBytes + 4 * (wideBytes / 16);
        auto* work = static_cast<uint8_t*>(pxm::allocIn(ctx, PXM_SET_RECORDS, bytes));
        PxmError err = PXM_ERR_NO_MEMORY;
        if (work) {
            compareWidened(src, thr, out, inv, cx, cy, work);
            err = PXM_OK;
        }
        pxm::freeRecord(ctx, work);
        pxm::freeRecord(ctx, cx);
        pxm::freeRecord(ctx, cy);
        return err;
    }
#endif
    const auto* so = reinterpret_cast<const uint8_t*>(pxm::originOf(src));
    const auto* to = reinterpret_cast<const uint8_t*>(pxm::originOf(thr));
    uint32_t* oo = pxm::originOf(out);
    for (int32_t y = 0; y < sh; ++y) {
        const uint8_t* s = so + (size_t)y * src->bytesPerLine;
        const uint8_t* t = to + (size_t)cy[y] * thr->bytesPerLine;
        uint32_t* o = pxm::rowAt(oo, (size_t)y, out->bytesPerLine);
        uint32_t word = 0;
        for (int32_t x = 0; x < sw; ++x) {
            // With inv false a pixel is set when s > t is false, that is for s <= t; with inv true
            // it is set for s > t.
            const bool set = (s[(size_t)x ^ 3] > t[(size_t)cx[x] ^ 3]) == inv;
            word |= (uint32_t)set << (31 - (x & 31));
            // Writes a word when it is full or the row ends. Bits past the width were not set, so
            // this path needs no clearing afterwards.
            if ((x & 31) == 31 || x == sw - 1) {
                o[x >> 5] = word;
                word = 0;
            }
        }
    }
    pxm::freeRecord(ctx, cx);
    pxm::freeRecord(ctx, cy);
    return PXM_OK;
}

}  // namespace

extern "C" {

// Null holders are skipped, so a partial set can be passed. Released pointers are reset, and the
// build functions then allocate anew.
void pxmFreePackTables(uint32_t** table1, uint32_t** table2, uint32_t** table3, uint32_t** table4) {
    for (uint32_t** t : {table1, table2, table3, table4}) {
        if (!t) continue;
        pxm::heapFree(*t);
        *t = nullptr;
    }
}

PxmError pxmPackTableSize(int32_t sourceDepth, int32_t outputDepth, int32_t complemented,
                          uint32_t* size) {
    (void)complemented;
    // Gives the size of one table in bytes: 1024, or 0 for 8 to 4 bits. Complemented tables have
    // the same size, so that argument does not matter.
    const bool srcOk = sourceDepth == 8 || sourceDepth == 4 || sourceDepth == 2;
    const bool outOk = outputDepth == 4 || outputDepth == 2 || outputDepth == 1;
    if (!srcOk || !outOk || !size) return PXM_ERR_BAD_ARG;
    *size = (sourceDepth == 8 && outputDepth == 4) ? 0 : 256 * sizeof(uint32_t);
    return PXM_OK;
}

// The builders differ just in depth and complement. Each allocates the tables whose pointers are
// null and refills the others.
#define PXM_PACK_BUILDER(name, depth, inv)                                                      \
    PxmError name(uint32_t** table1, uint32_t** table2, uint32_t** table3, uint32_t** table4) { \
        uint32_t** const holders[4] = {table1, table2, table3, table4};                         \
        return buildTables(depth, inv, holders);                                                \
    }

PXM_PACK_BUILDER(pxmBuildPackTables8To1, 8, false)
PXM_PACK_BUILDER(pxmBuildPackTables4To1, 4, false)
PXM_PACK_BUILDER(pxmBuildPackTables2To1, 2, false)
PXM_PACK_BUILDER(pxmBuildPackTablesInv8To1, 8, true)
PXM_PACK_BUILDER(pxmBuildPackTablesInv4To1, 4, true)
PXM_PACK_BUILDER(pxmBuildPackTablesInv2To1, 2, true)

#define PXM_KERNEL_ARGS                                                                      \
    const uint32_t *src, uint32_t *dst, int32_t lastOut, int32_t lastGroup, int32_t lastSrc, \
        const uint32_t *table1, const uint32_t *table2, const uint32_t *table3,              \
        const uint32_t *table4
#define PXM_KERNEL_PASS src, dst, lastOut, lastGroup, lastSrc, t

void pxmThresholdKernelHalf8(PXM_KERNEL_ARGS) {
    // PXM_KERNEL_PASS refers to a local array t, so each kernel has to declare one under that
    // name. The tables decide whether the output is complemented, and padding bits are left to the
    // caller.
    const uint32_t* t[4] = {table1, table2, table3, table4};
    kernelRow<8, false>(PXM_KERNEL_PASS, TopBit<kTop8>{});
}

void pxmThresholdKernelHalf4(PXM_KERNEL_ARGS) {
    const uint32_t* t[4] = {table1, table2, table3, table4};
    kernelRow<4, false>(PXM_KERNEL_PASS, TopBit<kTop4>{});
}

void pxmThresholdKernelHalf2(PXM_KERNEL_ARGS) {
    const uint32_t* t[4] = {table1, table2, table3, table4};
    kernelRow<2, false>(PXM_KERNEL_PASS, TopBit<kTop2>{});
}

void pxmThresholdKernelLevel8(PXM_KERNEL_ARGS, uint32_t levelWord) {
    const uint32_t* t[4] = {table1, table2, table3, table4};
    // levelWord carries the level in every byte. Its lowest byte is enough to choose the
    // comparison, whose top bit must not remain in the word itself.
    if (levelWord & 0x80)
        kernelRow<8, false>(PXM_KERNEL_PASS, AtLeast8<true>{levelWord & kLow8});
    else
        kernelRow<8, false>(PXM_KERNEL_PASS, AtLeast8<false>{levelWord & kLow8});
}

void pxmThresholdKernelLevel4(PXM_KERNEL_ARGS, uint32_t halfWord, uint32_t lowWord) {
    const uint32_t* t[4] = {table1, table2, table3, table4};
    // For level 11 the two words are 0x55555555 and 0x11111111, as levelCore4 makes them.
    kernelRow<4, false>(PXM_KERNEL_PASS, AtLeast4{halfWord, lowWord});
}

void pxmThresholdKernelBand8(PXM_KERNEL_ARGS, uint32_t lowWord, uint32_t spanWord) {
    const uint32_t* t[4] = {table1, table2, table3, table4};
    // The top bit of the span chooses the form, matching the test for 128 in bandCore8.
    if (spanWord & 0x80)
        kernelRow<8, false>(PXM_KERNEL_PASS, InBand8<true>{lowWord, spanWord});
    else
        kernelRow<8, false>(PXM_KERNEL_PASS, InBand8<false>{lowWord, spanWord});
}

void pxmThresholdKernelBand4(PXM_KERNEL_ARGS, uint32_t spanWord, uint32_t lowWord,
                             int32_t variant) {
    const uint32_t* t[4] = {table1, table2, table3, table4};
    // variant is 2 * ((hi - lo) & 1) + (lo & 1), and values other than 0 to 2 count as 3. Here
    // lowWord holds lo / 2, not lo, and spanWord holds 8 + (hi - lo) / 2.
    switch (variant) {
        case 0:
            kernelRow<4, true>(PXM_KERNEL_PASS, InBand4<0>{spanWord, lowWord});
            break;
        case 1:
            kernelRow<4, true>(PXM_KERNEL_PASS, InBand4<1>{spanWord, lowWord});
            break;
        case 2:
            kernelRow<4, true>(PXM_KERNEL_PASS, InBand4<2>{spanWord, lowWord});
            break;
        default:
            kernelRow<4, true>(PXM_KERNEL_PASS, InBand4<3>{spanWord, lowWord});
            break;
    }
}

// The parameters come in two parts because the level or the bounds stand between the source and
// the destination.
#define PXM_CORE_ARGS \
    const uint32_t *srcData, int32_t fullWidth, int32_t fullHeight, int32_t srcStride
#define PXM_CORE_DST                                                                      \
    uint32_t *dstData, int32_t dstStride, const uint32_t *table1, const uint32_t *table2, \
        const uint32_t *table3, const uint32_t *table4
#define PXM_CORE_BUFFERS                                                                           \
    buffers(srcData, fullWidth, fullHeight, srcStride, dstData, dstStride, table1, table2, table3, \
            table4)

PxmError pxmThresholdUpperHalf8(PXM_CORE_ARGS, PXM_CORE_DST) {
    return halfCore<8>(PXM_CORE_BUFFERS, false);
}
PxmError pxmThresholdLowerHalf8(PXM_CORE_ARGS, PXM_CORE_DST) {
    return halfCore<8>(PXM_CORE_BUFFERS, true);
}
PxmError pxmThresholdUpperHalf4(PXM_CORE_ARGS, PXM_CORE_DST) {
    return halfCore<4>(PXM_CORE_BUFFERS, false);
}
PxmError pxmThresholdLowerHalf4(PXM_CORE_ARGS, PXM_CORE_DST) {
    return halfCore<4>(PXM_CORE_BUFFERS, true);
}
PxmError pxmThresholdUpperHalf2(PXM_CORE_ARGS, PXM_CORE_DST) {
    return halfCore<2>(PXM_CORE_BUFFERS, false);
}
PxmError pxmThresholdLowerHalf2(PXM_CORE_ARGS, PXM_CORE_DST) {
    return halfCore<2>(PXM_CORE_BUFFERS, true);
}
// The level may lie outside the pixel range; levelCore8 then sets or clears the whole image.
PxmError pxmThresholdAbove8(PXM_CORE_ARGS, int32_t level, PXM_CORE_DST) {
    return levelCore8(PXM_CORE_BUFFERS, level, false);
}
PxmError pxmThresholdBelow8(PXM_CORE_ARGS, int32_t level, PXM_CORE_DST) {
    return levelCore8(PXM_CORE_BUFFERS, level, true);
}
PxmError pxmThresholdAbove4(PXM_CORE_ARGS, int32_t level, PXM_CORE_DST) {
    return levelCore4(PXM_CORE_BUFFERS, level, false);
}
PxmError pxmThresholdBelow4(PXM_CORE_ARGS, int32_t level, PXM_CORE_DST) {
    return levelCore4(PXM_CORE_BUFFERS, level, true);
}
// Both bounds are inclusive and are clamped to the pixel range; a reversed pair selects nothing,
// or everything in the Outside form.
PxmError pxmThresholdInside8(PXM_CORE_ARGS, int32_t low, int32_t high, PXM_CORE_DST) {
    return bandCore8(PXM_CORE_BUFFERS, low, high, false);
}
PxmError pxmThresholdOutside8(PXM_CORE_ARGS, int32_t low, int32_t high, PXM_CORE_DST) {
    return bandCore8(PXM_CORE_BUFFERS, low, high, true);
}
PxmError pxmThresholdInside4(PXM_CORE_ARGS, int32_t low, int32_t high, PXM_CORE_DST) {
    return bandCore4(PXM_CORE_BUFFERS, low, high, false);
}
PxmError pxmThresholdOutside4(PXM_CORE_ARGS, int32_t low, int32_t high, PXM_CORE_DST) {
    return bandCore4(PXM_CORE_BUFFERS, low, high, true);
}

PxmError pxmThresholdImage(PxmContext* ctx, pixr* source, int32_t low, int32_t high, int32_t mode,
                           pixr** out) {
    if (!source || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err =
        validateGrey(ctx, source, PXM_ACCEPT_DEPTH_2 | PXM_ACCEPT_DEPTH_4 | PXM_ACCEPT_DEPTH_8);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const int32_t d = source->depth, maxv = (1 << d) - 1;
    // Stricter than the cores, which clamp: here bounds outside the pixel range are an error.
    if (low < 0 || low > maxv || high < 0 || high > maxv || !validMode(mode))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    Choice c{};
    if (!chooseCore(d, low, high, mode == PXM_THRESH_INSIDE, &c))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Passing the source as its own output asks for the conversion in place, which has its own
    // error handling and needs no prepared output.
    if (*out == source) {
        err = thresholdInPlace(ctx, source, c);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        return PXM_OK;
    }
    int32_t dx = 0, dy = 0;
    // Keeps track of whether pxmPrepareOutput made the image. keep is reached only after the last
    // step has succeeded, so the error returns in between leave the decision to its destructor.
    pxm::CreatedOutput made(ctx, out);
    err = pxmPrepareOutput(ctx, source->width, source->height, 1, source->xRes, source->yRes, 32,
                           out, &dx, &dy, made.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const Buffers b{source->data,
                    source->width + 64,
                    source->height + 64,
                    (int32_t)source->bytesPerLine,
                    (*out)->data,
                    (int32_t)(*out)->bytesPerLine,
                    {}};
    err = runChoice(c, d, b);
    if (err == PXM_OK) err = pxm::finishOutput(ctx, *out, source->width, source->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

PxmError pxmThresholdByImage(PxmContext* ctx, pixr* source, pixr* thresholds, int32_t mode,
                             pixr** out) {
    if (!source || !thresholds || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = validateGrey(ctx, source, PXM_ACCEPT_DEPTH_8);
    if (err == PXM_OK) err = validateGrey(ctx, thresholds, PXM_ACCEPT_DEPTH_8);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!validMode(mode)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int64_t sw = source->width, sh = source->height;
    const int64_t tw = thresholds->width, th = thresholds->height;
    // Thresholds may exceed the source by up to 32 pixels each way; the comparison then uses their
    // top-left part as long as the other axis is not scaled.
    if (tw - sw > 32 || th - sh > 32) return PXM_FAIL(ctx, PXM_ERR_SIZE_DIFFERS);
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    err = pxmPrepareOutput(ctx, source->width, source->height, 1, source->xRes, source->yRes, 32,
                           out, &dx, &dy, made.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const bool inv = mode == PXM_THRESH_ABOVE;
    // Thresholds up to 31 pixels smaller are still compared one to one, and the missing columns
    // and rows are read from their 32-pixel border. With a source 100 wide, a width of 69 is
    // compared directly and 68 is scaled. One axis that is too small is enough to scale both.
    if (sw - tw < 32 && sh - th < 32)
        err = compareSameSize(source, thresholds, *out, inv);
    else
        err = compareScaled(ctx, source, thresholds, *out, inv);
    if (err == PXM_OK) err = pxm::finishOutput(ctx, *out, source->width, source->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

}  // extern "C"
