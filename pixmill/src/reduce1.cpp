// Rank reduction of bilevel images: 2 x 2 rank stages and one-pass OR / AND
// over 4 x 4 to 16 x 16 blocks.
#include <pixmill/reduce.h>

#include <algorithm>
#include <cstring>

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {

int32_t normLevel(int32_t l) {
    return (l == 1 || l == 2 || l == 3) ? l : PXM_RANK_ALL;
}

struct Src {
    const uint32_t* origin;
    int32_t width, height, stride;
};
struct Dst {
    uint32_t* origin;
    int32_t width, height, stride;
};

struct Geom {
    int32_t lastOut, lastGroup, lastSrc;
};

// Offsets of the row kernels for blocks of b x b pixels.
Geom geomFor(int32_t b, int32_t outWidth, int32_t srcWidth) {
    const int64_t outWords = (int64_t)pxm::rowWords(outWidth, 1);
    const int64_t srcPixels = std::min<int64_t>(srcWidth, (int64_t)b * outWidth);
    const int64_t srcWords = (int64_t)pxm::rowWords((int32_t)srcPixels, 1);
    return {(int32_t)(4 * (outWords - 1)), (int32_t)(4 * b * (outWords - 1)),
            (int32_t)(4 * (srcWords - 1))};
}

// Words of the last group that lie in the row.
int32_t lastGroupWords(int32_t b, int32_t lastGroup, int32_t lastSrc) {
    return std::clamp((lastSrc - lastGroup) / 4 + 1, 0, b);
}

// 2 x 2 rank rule on two rows; the result stands at the left pixel of every
// pair (the odd bit positions of each 32-bit half).
template <int L>
inline uint64_t rank2(uint64_t a, uint64_t b) {
    const uint64_t o = a | b, n = a & b;
    if constexpr (L == 1) return o | (o << 1);
    if constexpr (L == 2) return (o & (o << 1)) | n | (n << 1);
    if constexpr (L == 3) return (o & (o << 1)) & (n | (n << 1));
    return n & (n << 1);
}

inline uint64_t load2(const uint32_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Output word of the word pair (w0 in the low half, w1 in the high half).
template <int L>
inline uint32_t rankWord(uint64_t a, uint64_t b) {
    const uint64_t c = pxm::oddBitsToLow(rank2<L>(a, b));
    return ((uint32_t)c << 16) | (uint32_t)(c >> 32);
}

template <int L>
void rankRow(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
             int32_t lastGroup, int32_t lastSrc) {
    const uint32_t* a = src;
    const uint32_t* b = pxm::rowAt(src, 1, (size_t)srcStride);
    const int32_t full = lastOut / 4;
    for (int32_t k = 0; k < full; ++k) out[k] = rankWord<L>(load2(a + 2 * k), load2(b + 2 * k));
    const int32_t g = lastGroup / 4, m = lastGroupWords(2, lastGroup, lastSrc);
    const uint64_t la = (m > 0 ? a[g] : 0u) | (m > 1 ? (uint64_t)a[g + 1] << 32 : 0u);
    const uint64_t lb = (m > 0 ? b[g] : 0u) | (m > 1 ? (uint64_t)b[g + 1] << 32 : 0u);
    out[full] = rankWord<L>(la, lb);
}

// Word i of B rows combined by OR or AND.
template <int B, bool And>
inline uint32_t column(const uint32_t* src, int32_t srcStride, size_t i) {
    uint32_t v = src[i];
    for (int r = 1; r < B; ++r) {
        const uint32_t w = pxm::rowAt(src, (size_t)r, (size_t)srcStride)[i];
        v = And ? (v & w) : (v | w);
    }
    return v;
}

// One output row of OR / AND over B x B blocks; columnTops gives the group
// tops of source word i.
template <int B, typename ColumnTops>
void blockRow(uint32_t* out, int32_t lastOut, int32_t lastGroup, int32_t lastSrc,
              ColumnTops columnTops) {
    constexpr int per = 32 / B;
    const int32_t outWords = lastOut / 4 + 1;
    const int64_t srcWords = (int64_t)lastGroup / 4 + lastGroupWords(B, lastGroup, lastSrc);
    for (int32_t k = 0; k < outWords; ++k) {
        uint32_t w = 0;
        for (int m = 0; m < B; ++m) {
            const int64_t i = (int64_t)k * B + m;
            if (i < srcWords)
                w |= pxm::gatherTops<B>(columnTops((size_t)i)) << (32 - per * (m + 1));
        }
        out[k] = w;
    }
}

template <int B, bool And>
void blockRowOf(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                int32_t lastGroup, int32_t lastSrc) {
    blockRow<B>(out, lastOut, lastGroup, lastSrc, [&](size_t i) {
        return pxm::foldGroups<B, And>(column<B, And>(src, srcStride, i));
    });
}

template <typename Row>
void eachRow(const Src& s, const Dst& d, int32_t b, Row row) {
    const Geom g = geomFor(b, d.width, s.width);
    const uint32_t mask = pxm::lastWordMask(d.width, 1);
    for (int32_t y = 0; y < d.height; ++y) {
        uint32_t* o = pxm::rowAt(d.origin, (size_t)y, (size_t)d.stride);
        row(pxm::rowAt(s.origin, (size_t)y * b, (size_t)s.stride), s.stride, o, g.lastOut,
            g.lastGroup, g.lastSrc);
        o[g.lastOut / 4] &= mask;
    }
}

void stagePass(int32_t level, const Src& s, const Dst& d) {
    switch (level) {
        case 1:
            eachRow(s, d, 2, rankRow<1>);
            break;
        case 2:
            eachRow(s, d, 2, rankRow<2>);
            break;
        case 3:
            eachRow(s, d, 2, rankRow<3>);
            break;
        default:
            eachRow(s, d, 2, rankRow<4>);
            break;
    }
}

template <int B>
void blockPass(bool isAnd, const Src& s, const Dst& d) {
    if (isAnd)
        eachRow(s, d, B, blockRowOf<B, true>);
    else
        eachRow(s, d, B, blockRowOf<B, false>);
}

// A scratch image without border, rows of whole words, from the standard
// heap.
struct Scratch {
    Scratch(int32_t w, int32_t h)
        : stride((int32_t)(4 * pxm::rowWords(w, 1))), mem((size_t)stride / 4 * (size_t)h) {
        dst = {mem.get(), w, h, stride};
    }
    Src src() const { return {dst.origin, dst.width, dst.height, dst.stride}; }
    int32_t stride;
    pxm::HeapArray<uint32_t> mem;
    Dst dst;
};

PxmError cascade(int stages, const int32_t* levels, const Src& s, const Dst& d) {
    if (d.width <= 0 || d.height <= 0) return PXM_OK;
    int32_t l[4];
    for (int i = 0; i < stages; ++i) l[i] = normLevel(levels[i]);
    if (stages == 1) {
        stagePass(l[0], s, d);
        return PXM_OK;
    }
    const bool same = std::all_of(l + 1, l + stages, [&](int32_t v) { return v == l[0]; });
    if (same && (l[0] == PXM_RANK_ANY || l[0] == PXM_RANK_ALL)) {
        const bool isAnd = l[0] == PXM_RANK_ALL;
        if (stages == 2) blockPass<4>(isAnd, s, d);
        if (stages == 3) blockPass<8>(isAnd, s, d);
        if (stages == 4) blockPass<16>(isAnd, s, d);
        return PXM_OK;
    }
    // Stage by stage: the first one or two stages into a scratch image, the
    // rest from it into the output.
    const int head = stages == 4 ? 2 : stages - 1;
    const int32_t scale = 1 << (stages - head);
    Scratch mid(d.width * scale, d.height * scale);
    if (!mid.mem.ok()) return PXM_ERR_NO_MEMORY;
    PxmError err = cascade(head, l, s, mid.dst);
    if (err == PXM_OK) err = cascade(stages - head, l + head, mid.src(), d);
    return err;
}

PxmError byStages(int stages, const int32_t* levels, uint32_t* outOrigin, int32_t outWidth,
                  int32_t outHeight, int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                  int32_t srcHeight, int32_t srcStride) {
    if (!outOrigin || !srcOrigin || outWidth < 0 || outHeight < 0) return PXM_ERR_BAD_ARG;
    const int64_t f = (int64_t)1 << stages;
    if (f * outWidth > (int64_t)srcWidth + f - 1 || f * outHeight > (int64_t)srcHeight + f - 1)
        return PXM_ERR_BAD_ARG;
    return cascade(stages, levels, {srcOrigin, srcWidth, srcHeight, srcStride},
                   {outOrigin, outWidth, outHeight, outStride});
}

PxmError coreStages(int stages, const int32_t* levels, uint32_t* out, int32_t outFullWidth,
                    int32_t outFullHeight, int32_t outStride, const uint32_t* src,
                    int32_t srcFullWidth, int32_t srcFullHeight, int32_t srcStride) {
    constexpr int32_t b2 = 2 * pxm::kBorder;
    if (!out || !src || outFullWidth < b2 || outFullHeight < b2 || srcFullWidth < b2 ||
        srcFullHeight < b2)
        return PXM_ERR_BAD_ARG;
    return byStages(stages, levels, reinterpret_cast<uint32_t*>(pxm::areaOf(out, outStride, 1)),
                    outFullWidth - b2, outFullHeight - b2, outStride,
                    reinterpret_cast<const uint32_t*>(pxm::areaOf(src, srcStride, 1)),
                    srcFullWidth - b2, srcFullHeight - b2, srcStride);
}

template <int B>
void rowByColumns(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                  int32_t lastGroup, int32_t lastSrc, PxmRankColumnFn columnFn) {
    blockRow<B>(out, lastOut, lastGroup, lastSrc, [&](size_t i) {
        const uint32_t r = columnFn(src + i, srcStride);
        if constexpr (B == 8) return r & pxm::groupTopMask<8>();
        // Bits 31 and 30 to the tops of the two halves.
        return (r & 0x80000000u) | ((r >> 15) & 0x8000u);
    });
}

}  // namespace

extern "C" {

PxmError pxmRankReduceBy2(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                          int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcStride, int32_t level1) {
    const int32_t l[] = {level1};
    return byStages(1, l, outOrigin, outWidth, outHeight, outStride, srcOrigin, srcWidth, srcHeight,
                    srcStride);
}
PxmError pxmRankReduceBy4(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                          int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcStride, int32_t level1, int32_t level2) {
    const int32_t l[] = {level1, level2};
    return byStages(2, l, outOrigin, outWidth, outHeight, outStride, srcOrigin, srcWidth, srcHeight,
                    srcStride);
}
PxmError pxmRankReduceBy8(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                          int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                          int32_t srcHeight, int32_t srcStride, int32_t level1, int32_t level2,
                          int32_t level3) {
    const int32_t l[] = {level1, level2, level3};
    return byStages(3, l, outOrigin, outWidth, outHeight, outStride, srcOrigin, srcWidth, srcHeight,
                    srcStride);
}
PxmError pxmRankReduceBy16(uint32_t* outOrigin, int32_t outWidth, int32_t outHeight,
                           int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                           int32_t srcHeight, int32_t srcStride, int32_t level1, int32_t level2,
                           int32_t level3, int32_t level4) {
    const int32_t l[] = {level1, level2, level3, level4};
    return byStages(4, l, outOrigin, outWidth, outHeight, outStride, srcOrigin, srcWidth, srcHeight,
                    srcStride);
}

PxmError pxmRankReduce1Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1) {
    const int32_t l[] = {level1};
    return coreStages(1, l, out, outFullWidth, outFullHeight, outStride, src, srcFullWidth,
                      srcFullHeight, srcStride);
}
PxmError pxmRankReduce2Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1,
                            int32_t level2) {
    const int32_t l[] = {level1, level2};
    return coreStages(2, l, out, outFullWidth, outFullHeight, outStride, src, srcFullWidth,
                      srcFullHeight, srcStride);
}
PxmError pxmRankReduce3Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1,
                            int32_t level2, int32_t level3) {
    const int32_t l[] = {level1, level2, level3};
    return coreStages(3, l, out, outFullWidth, outFullHeight, outStride, src, srcFullWidth,
                      srcFullHeight, srcStride);
}
PxmError pxmRankReduce4Core(uint32_t* out, int32_t outFullWidth, int32_t outFullHeight,
                            int32_t outStride, const uint32_t* src, int32_t srcFullWidth,
                            int32_t srcFullHeight, int32_t srcStride, int32_t level1,
                            int32_t level2, int32_t level3, int32_t level4) {
    const int32_t l[] = {level1, level2, level3, level4};
    return coreStages(4, l, out, outFullWidth, outFullHeight, outStride, src, srcFullWidth,
                      srcFullHeight, srcStride);
}

void pxmRankRowLevel1(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc) {
    rankRow<1>(src, srcStride, out, lastOut, lastGroup, lastSrc);
}
void pxmRankRowLevel2(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc) {
    rankRow<2>(src, srcStride, out, lastOut, lastGroup, lastSrc);
}
void pxmRankRowLevel3(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc) {
    rankRow<3>(src, srcStride, out, lastOut, lastGroup, lastSrc);
}
void pxmRankRowLevel4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                      int32_t lastGroup, int32_t lastSrc) {
    rankRow<4>(src, srcStride, out, lastOut, lastGroup, lastSrc);
}
void pxmRankRowOr4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                   int32_t lastGroup, int32_t lastSrc) {
    blockRowOf<4, false>(src, srcStride, out, lastOut, lastGroup, lastSrc);
}
void pxmRankRowAnd4(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                    int32_t lastGroup, int32_t lastSrc) {
    blockRowOf<4, true>(src, srcStride, out, lastOut, lastGroup, lastSrc);
}

uint32_t pxmRankColumnOr8(const uint32_t* src, int32_t srcStride) {
    return pxm::foldGroups<8, false>(column<8, false>(src, srcStride, 0));
}
uint32_t pxmRankColumnAnd8(const uint32_t* src, int32_t srcStride) {
    return pxm::foldGroups<8, true>(column<8, true>(src, srcStride, 0));
}
uint32_t pxmRankColumnOr16(const uint32_t* src, int32_t srcStride) {
    const uint32_t t = pxm::foldGroups<16, false>(column<16, false>(src, srcStride, 0));
    return (t & 0x80000000u) | ((t & 0x8000u) << 15);
}
uint32_t pxmRankColumnAnd16(const uint32_t* src, int32_t srcStride) {
    const uint32_t t = pxm::foldGroups<16, true>(column<16, true>(src, srcStride, 0));
    return (t & 0x80000000u) | ((t & 0x8000u) << 15);
}

void pxmRankRowBy8(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                   int32_t lastGroup, int32_t lastSrc, PxmRankColumnFn column) {
    rowByColumns<8>(src, srcStride, out, lastOut, lastGroup, lastSrc, column);
}
void pxmRankRowBy16(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                    int32_t lastGroup, int32_t lastSrc, PxmRankColumnFn column) {
    rowByColumns<16>(src, srcStride, out, lastOut, lastGroup, lastSrc, column);
}

}  // extern "C"
