// Rank reduction of bilevel images: 2 x 2 rank stages and one-pass OR / AND
// over 4 x 4 to 16 x 16 blocks.
#include <pixmill/reduce.h>

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernel_internal.h"
#include "pxm_internal.h"
#include "scale_internal.h"

namespace {

// Shrinks 1-bit images by 2, 4, 8 or 16, setting an output pixel when enough pixels of its source
// block are set. The public calls check sizes and pass through byStages to cascade, which runs
// either one 2 x 2 stage, one OR / AND pass over larger blocks, or a chain of stages through a
// scratch image. eachRow then calls a row kernel, plain or AVX2, for each output row and clears
// the bits past its width. The leftmost pixel is the highest bit of a word, strides and kernel
// offsets count bytes, and levels other than 1 to 3 act as PXM_RANK_ALL.
int32_t normLevel(int32_t l) {
    return (l == 1 || l == 2 || l == 3) ? l : PXM_RANK_ALL;
}

// View of a source image that owns nothing: origin is the first word of the pixel area, past any
// border, width and height are in pixels and stride is in bytes.
struct Src {
    const uint32_t* origin;
    int32_t width, height, stride;
};
struct Dst {
    uint32_t* origin;
    int32_t width, height, stride;
};

// Byte offsets of a row's last output word, of the first source word feeding it, and of the last
// source word that may be read. For b = 2, 40 output and 80 source pixels they are 4, 8 and 8.
struct Geom {
    int32_t lastOut, lastGroup, lastSrc;
};

// Offsets of the row kernels for blocks of b x b pixels.
Geom geomFor(int32_t b, int32_t outWidth, int32_t srcWidth) {
    const int64_t outWords = (int64_t)pxm::rowWords(outWidth, 1);
    // The source may be wider than the output needs, or end inside the last block; the smaller
    // count bounds the reads in both cases. With b = 4, an output of 20 pixels needs 80, so 3
    // words are used even if the source is 100 wide.
    const int64_t srcPixels = std::min<int64_t>(srcWidth, (int64_t)b * outWidth);
    const int64_t srcWords = (int64_t)pxm::rowWords((int32_t)srcPixels, 1);
    return {(int32_t)(4 * (outWords - 1)), (int32_t)(4 * b * (outWords - 1)),
            (int32_t)(4 * (srcWords - 1))};
}

// Words of the last group that lie in the row.
int32_t lastGroupWords(int32_t b, int32_t lastGroup, int32_t lastSrc) {
    // With b = 4, lastGroup = 16 and lastSrc = 20 the last group starts at word 4 and the row ends
    // at word 5, which gives 2 words.
    return std::clamp((lastSrc - lastGroup) / 4 + 1, 0, b);
}

// 2 x 2 rank rule on two rows; the result stands at the left pixel of every
// pair (the odd bit positions of each 32-bit half).
template <int L>
inline uint64_t rank2(uint64_t a, uint64_t b) {
    // Per pixel column, o tells that at least one of the two pixels is set and n that both are.
    // Shifting left by 1 brings the right column onto the left one. Rows 10 and 11 give o = 11 and
    // n = 10: three pixels are set, so levels 1 to 3 yield 1 and level 4 yields 0. The other bit
    // positions hold mixtures of neighbouring pairs and must be dropped by the caller.
    const uint64_t o = a | b, n = a & b;
    if constexpr (L == 1) return o | (o << 1);
    if constexpr (L == 2) return (o & (o << 1)) | n | (n << 1);
    if constexpr (L == 3) return (o & (o << 1)) & (n | (n << 1));
    return n & (n << 1);
}

inline uint64_t load2(const uint32_t* p) {
    uint64_t v;
    // memcpy allows an address aligned to 4 bytes only; on a little-endian machine p[0] lands in
    // the low half.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Output word of the word pair (w0 in the low half, w1 in the high half).
template <int L>
inline uint32_t rankWord(uint64_t a, uint64_t b) {
    // Each source word yields 16 result bits. Those of the first word belong further left, so they
    // go to the upper half of the output word.
    const uint64_t c = pxm::oddBitsToLow(rank2<L>(a, b));
    return ((uint32_t)c << 16) | (uint32_t)(c >> 32);
}

// Output words k0 .. of one row of a 2 x 2 stage.
template <int L>
void rankRowFrom(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                 int32_t lastGroup, int32_t lastSrc, int32_t k0) {
    const uint32_t* a = src;
    const uint32_t* b = pxm::rowAt(src, 1, (size_t)srcStride);
    // Index of the last output word. Words before it have both source words in the row and need no
    // checks; the last one may not.
    const int32_t full = lastOut / 4;
    for (int32_t k = k0; k < full; ++k) out[k] = rankWord<L>(load2(a + 2 * k), load2(b + 2 * k));
    const int32_t g = lastGroup / 4, m = lastGroupWords(2, lastGroup, lastSrc);
    // A word is read only if it lies in the row; a missing one counts as clear pixels, which also
    // makes its blocks fail an AND.
    const uint64_t la = (m > 0 ? a[g] : 0u) | (m > 1 ? (uint64_t)a[g + 1] << 32 : 0u);
    const uint64_t lb = (m > 0 ? b[g] : 0u) | (m > 1 ? (uint64_t)b[g + 1] << 32 : 0u);
    out[full] = rankWord<L>(la, lb);
}

template <int L>
void rankRow(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
             int32_t lastGroup, int32_t lastSrc) {
    rankRowFrom<L>(src, srcStride, out, lastOut, lastGroup, lastSrc, 0);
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
// Output words k0 .. of one row of OR / AND over B x B blocks; columnTops
// gives the group tops of source word i.
template <int B, typename ColumnTops>
void blockRow(uint32_t* out, int32_t k0, int32_t lastOut, int32_t lastGroup, int32_t lastSrc,
              ColumnTops columnTops) {
    // Result bits per source word: B source words make one output word. For B = 4 each gives 8
    // bits, placed by shifts of 24, 16, 8 and 0.
    constexpr int per = 32 / B;
    const int32_t outWords = lastOut / 4 + 1;
    const int64_t srcWords = (int64_t)lastGroup / 4 + lastGroupWords(B, lastGroup, lastSrc);
    for (int32_t k = k0; k < outWords; ++k) {
        uint32_t w = 0;
        for (int m = 0; m < B; ++m) {
            const int64_t i = (int64_t)k * B + m;
            // Words past the row are not read and leave zeros in the output.
            if (i < srcWords)
                w |= pxm::gatherTops<B>(columnTops((size_t)i)) << (32 - per * (m + 1));
        }
        out[k] = w;
    }
}

// Two source words at once (the first in the low half): the B rows
// combined, every group folded onto its top, the tops gathered into the low
// 32 / B bits of each half.
template <int B, bool And>
inline uint64_t blockPair(const uint32_t* src, int32_t srcStride, size_t i) {
    uint64_t v = load2(src + i);
    for (int r = 1; r < B; ++r) {
        const uint64_t u = load2(pxm::rowAt(src, (size_t)r, (size_t)srcStride) + i);
        v = And ? (v & u) : (v | u);
    }
    // Doubling shifts fold a whole group onto its top bit: for B = 4, shift 1 joins pixels in twos
    // and shift 2 joins the twos. Bits carried from the low half into the high one stop short of
    // the first group top there, so the halves do not disturb each other.
    for (int sh = 1; sh < B; sh <<= 1) v = And ? (v & (v << sh)) : (v | (v << sh));
    if constexpr (B == 4) {
        // The eight tops of each half, at bits 3, 7 up to 31, move to bits 0, 4 up to 28. Each
        // step then closes the gaps between neighbours, giving runs of 2, 4 and finally 8 bits in
        // unchanged order.
        uint64_t x = (v >> 3) & 0x1111111111111111ull;
        x = (x | (x >> 3)) & 0x0303030303030303ull;
        x = (x | (x >> 6)) & 0x000F000F000F000Full;
        return (x | (x >> 12)) & 0x000000FF000000FFull;
    } else if constexpr (B == 8) {
        // Same gathering for four tops per half, which start at bits 7, 15, 23 and 31 and end in
        // bits 0 to 3.
        uint64_t x = (v >> 7) & 0x0101010101010101ull;
        x = (x | (x >> 7)) & 0x0003000300030003ull;
        return (x | (x >> 14)) & 0x0000000F0000000Full;
    } else {
        // Two tops per half: bit 31 goes to bit 1 and bit 15 to bit 0.
        return ((v >> 30) & 0x0000000200000002ull) | ((v >> 15) & 0x0000000100000001ull);
    }
}

// Output words k0 .. of one row of OR / AND over B x B blocks: those whose
// B source words all lie in the row two source words at a time, the rest
// word by word.
template <int B, bool And>
void blockRowFrom(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                  int32_t lastGroup, int32_t lastSrc, int32_t k0) {
    constexpr int per = 32 / B;
    const int64_t srcWords = (int64_t)lastGroup / 4 + lastGroupWords(B, lastGroup, lastSrc);
    // With B = 4, three output words and 10 source words, 10 / 4 = 2 output words take the fast
    // path and the third is built from words 8 and 9 plus zeros. The result is kept at k0 or
    // above, so that the tail does not rewrite words the caller has already produced.
    const int32_t full =
        (int32_t)std::max<int64_t>(k0, std::min<int64_t>(lastOut / 4 + 1, srcWords / B));
    for (int32_t k = k0; k < full; ++k) {
        uint32_t w = 0;
        for (int m = 0; m < B; m += 2) {
            const uint64_t v = blockPair<B, And>(src, srcStride, (size_t)k * B + m);
            // The low half belongs to source word m and the high half to m + 1, so the low one
            // takes the higher place: for B = 8 and m = 0 the shifts are 28 and 24.
            w |= ((uint32_t)v << (32 - per * (m + 1))) |
                 ((uint32_t)(v >> 32) << (32 - per * (m + 2)));
        }
        out[k] = w;
    }
    blockRow<B>(out, full, lastOut, lastGroup, lastSrc, [&](size_t i) {
        return pxm::foldGroups<B, And>(column<B, And>(src, srcStride, i));
    });
}

template <int B, bool And>
void blockRowOf(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                int32_t lastGroup, int32_t lastSrc) {
    blockRowFrom<B, And>(src, srcStride, out, lastOut, lastGroup, lastSrc, 0);
}

#if defined(__x86_64__)
// Eight source words of every row at a time. Per 32-bit lane: the rule (or
// the fold over groups of four), the result bits gathered into the lane's
// low 16 (8) bits, then the lanes' results put in output order with one
// byte shuffle per 128-bit half.
#define PXM_AVX2 __attribute__((target("avx2")))

PXM_AVX2 inline __m256i load8(const uint32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

template <int L>
PXM_AVX2 inline __m256i rank2x8(__m256i a, __m256i b) {
    // Must stay the same rule as rank2, because rankRowAvx2 finishes its rows with the plain
    // kernel. The shifts stay within each 32-bit lane.
    const __m256i o = _mm256_or_si256(a, b), n = _mm256_and_si256(a, b);
    const __m256i o1 = _mm256_slli_epi32(o, 1), n1 = _mm256_slli_epi32(n, 1);
    if constexpr (L == 1) return _mm256_or_si256(o, o1);
    if constexpr (L == 2) return _mm256_or_si256(_mm256_and_si256(o, o1), _mm256_or_si256(n, n1));
    if constexpr (L == 3) return _mm256_and_si256(_mm256_and_si256(o, o1), _mm256_or_si256(n, n1));
    return _mm256_and_si256(n, n1);
}

// One gathering step: lays the neighbouring run, moved down by sh, beside each run and masks away
// the leftovers.
PXM_AVX2 inline __m256i shiftAnd(__m256i x, int sh, uint32_t mask) {
    return _mm256_and_si256(_mm256_or_si256(x, _mm256_srli_epi32(x, sh)),
                            _mm256_set1_epi32((int)mask));
}

template <int L>
PXM_AVX2 void rankRowAvx2(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                          int32_t lastGroup, int32_t lastSrc) {
    const uint32_t* a = src;
    const uint32_t* b = pxm::rowAt(src, 1, (size_t)srcStride);
    // lastOut / 4 is the index of the last output word, so that word is left to the tail even when
    // the count is a multiple of four. Eight output words give 7 / 4 = 1 block, nine give 2. The
    // blocks can therefore load eight source words without passing the end of the row.
    const int32_t blocks = lastOut / 4 / 4;  // four whole output words each
    // Output word m of a lane pair = lane 2m's 16 bits above lane 2m + 1's.
    const __m256i order =
        _mm256_setr_epi8(4, 5, 0, 1, 12, 13, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 0, 1, 12,
                         13, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int32_t j = 0; j < blocks; ++j) {
        __m256i x = rank2x8<L>(load8(a + 8 * j), load8(b + 8 * j));
        // The results stand at the odd bits; they move to the even ones, and the four steps below
        // pack them into runs of 2, 4, 8 and 16 bits.
        x = _mm256_and_si256(_mm256_srli_epi32(x, 1), _mm256_set1_epi32(0x55555555));
        x = shiftAnd(x, 1, 0x33333333u);
        x = shiftAnd(x, 2, 0x0F0F0F0Fu);
        x = shiftAnd(x, 4, 0x00FF00FFu);
        x = shiftAnd(x, 8, 0x0000FFFFu);
        // After the shuffle each 128-bit half holds its two output words in its low 8 bytes. The
        // selector 0x08 takes 64-bit parts 0 and 2, which brings all four words together for the
        // store.
        x = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(x, order), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * j), _mm256_castsi256_si128(x));
    }
    // Writes the remaining words, among them the last one with its possibly short group.
    rankRowFrom<L>(src, srcStride, out, lastOut, lastGroup, lastSrc, 4 * blocks);
}

template <bool And>
PXM_AVX2 void block4RowAvx2(const uint32_t* src, int32_t srcStride, uint32_t* out, int32_t lastOut,
                            int32_t lastGroup, int32_t lastSrc) {
    const int64_t srcWords = (int64_t)lastGroup / 4 + lastGroupWords(4, lastGroup, lastSrc);
    // A block turns eight source words into two output words, and only output words with all four
    // source words count. Five output words fed by 18 source words give min(5, 4) / 2 = 2 blocks,
    // and blockRowFrom builds the fifth.
    const int32_t blocks = (int32_t)std::min<int64_t>(lastOut / 4 + 1, srcWords / 4) / 2;
    const __m256i order =
        _mm256_setr_epi8(12, 8, 4, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 12, 8, 4, 0,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (int32_t j = 0; j < blocks; ++j) {
        __m256i v = load8(src + 8 * j);
        for (int r = 1; r < 4; ++r) {
            const __m256i u = load8(pxm::rowAt(src, (size_t)r, (size_t)srcStride) + 8 * j);
            v = And ? _mm256_and_si256(v, u) : _mm256_or_si256(v, u);
        }
        // The same fold as in blockPair, but the shifts stop at the 32-bit lane borders.
        for (int sh = 1; sh < 4; sh <<= 1) {
            const __m256i u = _mm256_sll_epi32(v, _mm_cvtsi32_si128(sh));
            v = And ? _mm256_and_si256(v, u) : _mm256_or_si256(v, u);
        }
        // The gathering of blockPair for B = 4, leaving eight result bits in the low byte of each
        // lane.
        __m256i x = _mm256_and_si256(_mm256_srli_epi32(v, 3), _mm256_set1_epi32(0x11111111));
        x = shiftAnd(x, 3, 0x03030303u);
        x = shiftAnd(x, 6, 0x000F000Fu);
        x = shiftAnd(x, 12, 0x000000FFu);
        // The shuffle puts the bytes of lanes 0 to 3 in reverse order, as the leftmost source word
        // fills the highest byte. The permute then takes lane 4 next to lane 0, so the low 64 bits
        // hold both output words.
        x = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(x, order),
                                        _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * j), _mm256_castsi256_si128(x));
    }
    blockRowFrom<4, And>(src, srcStride, out, lastOut, lastGroup, lastSrc, 2 * blocks);
}
#undef PXM_AVX2

bool useAvx2() {
    // The processor is asked once, on the first call; pxm::kernelSimd stays outside the cached
    // value and is consulted on later calls too.
    static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
    return avx2 && pxm::kernelSimd;
}
#else
bool useAvx2() {
    return false;
}
#endif

using RowFn = void (*)(const uint32_t*, int32_t, uint32_t*, int32_t, int32_t, int32_t);

// Picks the row kernel for a whole pass. Both candidates must write identical bits, since the
// choice depends on the machine.
template <int L>
RowFn stageRow() {
#if defined(__x86_64__)
    if (useAvx2()) return rankRowAvx2<L>;
#endif
    return rankRow<L>;
}

// B = 4 is the one block size with an AVX2 kernel; 8 and 16 use the 64-bit path of blockRowFrom.
template <int B, bool And>
RowFn blockRowFn() {
#if defined(__x86_64__)
    if constexpr (B == 4)
        if (useAvx2()) return block4RowAvx2<And>;
#endif
    return blockRowOf<B, And>;
}

// Walks the output rows, handing the kernel the first of the b source rows each one needs. The
// output must not be empty, as the offsets from geomFor would turn negative; cascade returns
// earlier in that case.
template <typename Row>
void eachRow(const Src& s, const Dst& d, int32_t b, Row row) {
    const Geom g = geomFor(b, d.width, s.width);
    const uint32_t mask = pxm::lastWordMask(d.width, 1);
    for (int32_t y = 0; y < d.height; ++y) {
        uint32_t* o = pxm::rowAt(d.origin, (size_t)y, (size_t)d.stride);
        row(pxm::rowAt(s.origin, (size_t)y * b, (size_t)s.stride), s.stride, o, g.lastOut,
            g.lastGroup, g.lastSrc);
        // Kernels write whole words, so pixels past the output width are cleared here: at width 40
        // the second word keeps its 8 leftmost bits.
        o[g.lastOut / 4] &= mask;
    }
}

// Turns the level known at run time into a template argument, so the kernels carry no test of the
// level in their loops.
void stagePass(int32_t level, const Src& s, const Dst& d) {
    switch (level) {
        case 1:
            eachRow(s, d, 2, stageRow<1>());
            break;
        case 2:
            eachRow(s, d, 2, stageRow<2>());
            break;
        case 3:
            eachRow(s, d, 2, stageRow<3>());
            break;
        default:
            eachRow(s, d, 2, stageRow<4>());
            break;
    }
}

template <int B>
void blockPass(bool isAnd, const Src& s, const Dst& d) {
    eachRow(s, d, B, isAnd ? blockRowFn<B, true>() : blockRowFn<B, false>());
}

// A scratch image without border, rows of whole words, from the standard
// heap.
struct ScratchImage {
    // Owns its pixels through mem, while dst and src() are views that are valid as long as the
    // object lives. The allocation can fail, so mem has to be tested before either view is used.
    ScratchImage(int32_t w, int32_t h)
        : stride((int32_t)(4 * pxm::rowWords(w, 1))),
          mem(nullptr, (size_t)stride / 4 * (size_t)h, sizeof(uint32_t)) {
        dst = {mem.as<uint32_t>(), w, h, stride};
    }
    Src src() const { return {dst.origin, dst.width, dst.height, dst.stride}; }
    // Must stay declared before mem: members are initialised in declaration order and the size of
    // mem is computed from stride.
    int32_t stride;
    pxm::Scratch mem;
    Dst dst;
};

// Runs 1 to 4 stages and calls itself for mixed levels. Both calls get fewer stages than their
// caller, so the recursion ends at the single-stage case. The sizes must already have been
// checked, as byStages does.
PxmError cascade(int stages, const int32_t* levels, const Src& s, const Dst& d) {
    if (d.width <= 0 || d.height <= 0) return PXM_OK;
    int32_t l[4];
    for (int i = 0; i < stages; ++i) l[i] = normLevel(levels[i]);
    if (stages == 1) {
        stagePass(l[0], s, d);
        return PXM_OK;
    }
    // An OR of ORs is the OR of the whole block, and the same goes for AND, so equal stages merge
    // into one pass. Levels 2 and 3 do not merge: with two stages of level 2, four set pixels in
    // one 2 x 2 block yield 0, but two each in two blocks yield 1.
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
    // The scratch image has the size the remaining stages expect: a 10 x 10 output of four stages
    // needs 40 x 40 pixels, made by the first two.
    const int32_t scale = 1 << (stages - head);
    ScratchImage mid(d.width * scale, d.height * scale);
    if (!mid.mem) return PXM_ERR_NO_MEMORY;
    // The levels in l are already normalised; normalising them again changes nothing.
    PxmError err = cascade(head, l, s, mid.dst);
    if (err == PXM_OK) err = cascade(stages - head, l + head, mid.src(), d);
    return err;
}

PxmError byStages(int stages, const int32_t* levels, uint32_t* outOrigin, int32_t outWidth,
                  int32_t outHeight, int32_t outStride, const uint32_t* srcOrigin, int32_t srcWidth,
                  int32_t srcHeight, int32_t srcStride) {
    if (!outOrigin || !srcOrigin || outWidth < 0 || outHeight < 0) return PXM_ERR_BAD_ARG;
    const int64_t f = (int64_t)1 << stages;
    // The output may be at most the source size divided by f, rounded up: 100 source pixels at f =
    // 8 allow 13 (104 <= 107) but not 14 (112). The kernels do not look at the source height, so
    // when it is rounded up, the rows that complete the last blocks must be readable memory.
    if (f * outWidth > (int64_t)srcWidth + f - 1 || f * outHeight > (int64_t)srcHeight + f - 1)
        return PXM_ERR_BAD_ARG;
    return cascade(stages, levels, {srcOrigin, srcWidth, srcHeight, srcStride},
                   {outOrigin, outWidth, outHeight, outStride});
}

PxmError coreStages(int stages, const int32_t* levels, uint32_t* out, int32_t outFullWidth,
                    int32_t outFullHeight, int32_t outStride, const uint32_t* src,
                    int32_t srcFullWidth, int32_t srcFullHeight, int32_t srcStride) {
    // Full sizes include the border on both sides. A size of exactly b2 leaves an empty area, for
    // which cascade succeeds without writing.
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
    blockRow<B>(out, 0, lastOut, lastGroup, lastSrc, [&](size_t i) {
        // The callback receives the address of one source word and reaches the rows below through
        // the stride. For B = 8 its result counts at the group tops alone, and other bits are
        // masked off.
        const uint32_t r = columnFn(src + i, srcStride);
        if constexpr (B == 8) return r & pxm::groupTopMask<8>();
        // Bits 31 and 30 to the tops of the two halves.
        return (r & 0x80000000u) | ((r >> 15) & 0x8000u);
    });
}

}  // namespace

extern "C" {

// The four calls of this kind take pointers to the pixel area and sizes without border. Levels are
// not rejected here: a value outside 1 to 3 acts as PXM_RANK_ALL.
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

// The four Core calls take pointers to the whole buffer and sizes that include the border;
// coreStages steps to the pixel area before the same work is done.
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

// The exported row kernels use the plain code whatever the processor. They expect the byte offsets
// described at Geom and leave bits past the output width uncleared, which eachRow does for its own
// rows.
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

// The column functions combine one source word over 8 or 16 rows and fold each group of as many
// pixels onto its top bit. Their results suit the row functions of the same block size below.
uint32_t pxmRankColumnOr8(const uint32_t* src, int32_t srcStride) {
    return pxm::foldGroups<8, false>(column<8, false>(src, srcStride, 0));
}
uint32_t pxmRankColumnAnd8(const uint32_t* src, int32_t srcStride) {
    return pxm::foldGroups<8, true>(column<8, true>(src, srcStride, 0));
}
uint32_t pxmRankColumnOr16(const uint32_t* src, int32_t srcStride) {
    const uint32_t t = pxm::foldGroups<16, false>(column<16, false>(src, srcStride, 0));
    // Moves the right half's result from bit 15 to bit 30, next to the left one; rowByColumns<16>
    // reverses this.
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

// ---- Entries ----

}  // extern "C"

namespace {

constexpr const char* kSrcFile = "reduce1";

// n stages with the given levels (the first 1-4, the others 0-4; a 0 that
// reaches a stage acts as level 4).
PxmError rankEntry(PxmContext* ctx, pixr* source, int stages, const int32_t* levels, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* src = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &src);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The first level must name a rank, while a later one may be 0, which the callback below turns
    // into 4.
    if (levels[0] < 1 || levels[0] > 4) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (int i = 1; i < stages; ++i)
        if (levels[i] < 0 || levels[i] > 4) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    const int32_t f = 1 << stages;
    // Divisions drop the remainder, so just whole blocks are reduced: a width of 1003 at f = 8
    // gives 125, and the last 3 columns have no effect. The resolution shrinks by the same factor.
    const pxm::ScaledSize size{src->width / f, src->height / f, src->xRes / (uint32_t)f,
                               src->yRes / (uint32_t)f};
    err = pxm::scalePlanes(ctx, source, src, size, out, [&](const pixr* s, pixr* o) {
        const pxm::Buffer b = pxm::bufferOf(s), d = pxm::outBufferOf(o, size);
        int32_t l[4];
        // Entries past the requested stages are filled as well, though coreStages reads just the
        // first ones.
        for (int i = 0; i < 4; ++i) l[i] = i < stages && levels[i] != 0 ? levels[i] : 4;
        return coreStages(stages, l, d.data, d.fullWidth, d.fullHeight, d.stride, b.data,
                          b.fullWidth, b.fullHeight, b.stride);
    });
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmReduceRank1(PxmContext* ctx, pixr* source, int32_t level, pixr** out) {
    const int32_t l[1] = {level};
    return rankEntry(ctx, source, 1, l, out);
}
PxmError pxmReduceRank2(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2, pixr** out) {
    const int32_t l[2] = {level1, level2};
    return rankEntry(ctx, source, 2, l, out);
}
PxmError pxmReduceRank3(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2,
                        int32_t level3, pixr** out) {
    const int32_t l[3] = {level1, level2, level3};
    return rankEntry(ctx, source, 3, l, out);
}
PxmError pxmReduceRank4(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2,
                        int32_t level3, int32_t level4, pixr** out) {
    const int32_t l[4] = {level1, level2, level3, level4};
    return rankEntry(ctx, source, 4, l, out);
}

PxmError pxmReduceRankCascade(PxmContext* ctx, pixr* source, int32_t level1, int32_t level2,
                              int32_t level3, int32_t level4, pixr** out) {
    const int32_t l[4] = {level1, level2, level3, level4};
    // All four levels are checked, including those after a 0 that will not be used.
    if (level1 < 1 || level1 > 4) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (int i = 1; i < 4; ++i)
        if (l[i] < 0 || l[i] > 4) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // The first 0 ends the cascade: levels 2, 3, 0, 1 run two stages and the final 1 is ignored.
    const int stages = level2 == 0 ? 1 : level3 == 0 ? 2 : level4 == 0 ? 3 : 4;
    const PxmError err = rankEntry(ctx, source, stages, l, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
