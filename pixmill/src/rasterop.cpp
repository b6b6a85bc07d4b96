// Rasterop on packed rows: clipping, word geometry and the row workers, one
// template per boolean operation with a fill, an aligned and a shifted loop.
#include <pixmill/rasterop.h>

#include <array>
#include <cstring>
#include <utility>

#include "pxm_words.h"

namespace {

// Geometry of one call, fixed before the rows are processed. Destination word
// 0 of a row is its first word, words 1..midWords are whole, word midWords + 1
// is the last partial word when lastBits > 0. With shifts, destination word j
// joins source words j + srcLead and j + srcLead + 1.
struct PxmRasteropParams {
    int srcFirstBits;  // bits of the source row in its first word (1-32)
    // The shifts are 1-31 and add up to 32 when source and destination differ in bit offset.
    // Aligned rows get 0 and 32, and their loops use neither, as a shift by 32 is undefined.
    int rightShift;
    int leftShift;
    int dstFirstBits;  // bits of the destination row in its first word (1-32)
    int64_t widthBits;
    int64_t srcWords;  // words a source row spans
    int64_t midWords;
    int lastBits;  // 0: no last partial word
    uint32_t firstMask;
    uint32_t lastMask;
    const uint32_t* src;  // null: no source
    uint32_t* dst;
    int64_t srcStride;  // bytes
    int64_t dstStride;
    int64_t rows;
    uint32_t fill;
    int srcLead;      // -1 when the first destination word lies in the first source word
    bool firstHi;     // first word uses the first source word shifted left
    bool firstLo;     // first word uses source word srcLead + 1 shifted right
    bool lastLo;      // last partial word reads a second source word
    bool mayOverlap;  // source and destination rectangles share memory
};

using pxm::V4;

inline V4 load4(const uint32_t* p) {
    return pxm::loadWords<V4>(p);
}
inline void store4(uint32_t* p, V4 v) {
    pxm::storeWords(p, v);
}

template <class T>
inline T* advance(T* p, int64_t bytes) {
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(bytes));
}

// A shift by 32 is undefined, hence the separate case; lowBits(5) is 31 and lowBits(0) is 0.
inline uint32_t lowBits(int64_t n) {
    return n >= 32 ? ~0u : (1u << n) - 1u;
}

inline uint32_t merge(uint32_t d, uint32_t v, uint32_t mask) {
    return (d & ~mask) | (v & mask);
}

// The boolean function whose truth table is t: bit 2s+d holds f(s, d).
template <unsigned t>
struct Rop {
    static constexpr bool kConstant = t == 0 || t == 15;
    static constexpr bool kCopy = t == 12;
    // W is a word or a V4, so one table serves the single-word and the vector loops. For t = 6
    // bits 1 and 2 are set: f(0, 1) and f(1, 0) are 1, which is exclusive or.
    template <class W>
    static W apply([[maybe_unused]] W s, [[maybe_unused]] W d) {
        if constexpr (t == 0) return W{};
        if constexpr (t == 1) return ~(s | d);
        if constexpr (t == 2) return d & ~s;
        if constexpr (t == 3) return ~s;
        if constexpr (t == 4) return s & ~d;
        if constexpr (t == 5) return ~d;
        if constexpr (t == 6) return s ^ d;
        if constexpr (t == 7) return ~(s & d);
        if constexpr (t == 8) return s & d;
        if constexpr (t == 9) return ~(s ^ d);
        if constexpr (t == 10) return d;
        if constexpr (t == 11) return ~s | d;
        if constexpr (t == 12) return s;
        if constexpr (t == 13) return s | ~d;
        if constexpr (t == 14) return s | d;
        if constexpr (t == 15) return ~W{};
    }
};

enum class Src { none, aligned, shifted };

// True when words of this row may be read ahead of the writes before them:
// the rows do not share memory, or the destination starts far enough left
// that no later read lands on an earlier write.
inline bool readAheadSafe(const PxmRasteropParams& p, const uint32_t* s, const uint32_t* d) {
    if (!p.mayOverlap) return true;
    uintptr_t sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
    int64_t dstWords = p.midWords + 1 + (p.lastBits ? 1 : 0);
    if (da + 4 * static_cast<uintptr_t>(dstWords) <= sa) return true;
    if (sa + 4 * static_cast<uintptr_t>(p.srcWords) <= da) return true;
    // With srcLead 0, word j reads source words j and j + 1, so equal addresses still work. With
    // -1 it reads j - 1 and j; at equal addresses word j - 1 has been written by then, so the
    // destination must start strictly lower.
    return p.srcLead == 0 ? da <= sa : da < sa;
}

template <class Op>
inline void midNone(uint32_t* d, int64_t n, uint32_t fill) {
    if constexpr (Op::kConstant) {
        if (n >= 8) {
            std::memset(d, Op::apply(0u, 0u) ? 0xFF : 0x00, static_cast<size_t>(n) * 4);
            return;
        }
    }
    int64_t i = 0;
    V4 f = V4{} + fill;
    for (; i + 4 <= n; i += 4) store4(d + i, Op::apply(f, load4(d + i)));
    for (; i < n; ++i) d[i] = Op::apply(fill, d[i]);
}

template <class Op>
inline void midAligned(uint32_t* d, const uint32_t* s, int64_t n, bool ahead) {
    int64_t i = 0;
    if constexpr (Op::kCopy) {
        // memmove gives the result of reading the whole source first; without ahead that could
        // differ from the word loop, where a read sees earlier writes.
        if (ahead && n >= 8) {
            std::memmove(d, s, static_cast<size_t>(n) * 4);
            return;
        }
    }
    if (ahead) {
        // The four loads come before the two stores, so each round reads eight source words ahead
        // of its writes. Thirteen words go as 8, 4 and 1.
        for (; i + 8 <= n; i += 8) {
            V4 a = load4(s + i), b = load4(s + i + 4);
            V4 c = load4(d + i), e = load4(d + i + 4);
            store4(d + i, Op::apply(a, c));
            store4(d + i + 4, Op::apply(b, e));
        }
        for (; i + 4 <= n; i += 4) store4(d + i, Op::apply(load4(s + i), load4(d + i)));
    }
    for (; i < n; ++i) d[i] = Op::apply(s[i], d[i]);
}

// s is the word that gives the high bits of d[0]. For n above 0 this reads n + 1 source words,
// s[0] to s[n], as each destination word straddles two.
template <class Op>
inline void midShifted(uint32_t* d, const uint32_t* s, int64_t n, int l, int r, bool ahead) {
    int64_t i = 0;
    if (ahead) {
        for (; i + 8 <= n; i += 8) {
            V4 a = (load4(s + i) << l) | (load4(s + i + 1) >> r);
            V4 b = (load4(s + i + 4) << l) | (load4(s + i + 5) >> r);
            V4 c = load4(d + i), e = load4(d + i + 4);
            store4(d + i, Op::apply(a, c));
            store4(d + i + 4, Op::apply(b, e));
        }
        for (; i + 4 <= n; i += 4) {
            V4 a = (load4(s + i) << l) | (load4(s + i + 1) >> r);
            store4(d + i, Op::apply(a, load4(d + i)));
        }
    }
    for (; i < n; ++i) d[i] = Op::apply((s[i] << l) | (s[i + 1] >> r), d[i]);
}

// Source word standing in for the first destination word.
template <Src kSrc>
inline uint32_t firstSource(const PxmRasteropParams& p, const uint32_t* s) {
    if constexpr (kSrc == Src::none) return p.fill;
    if constexpr (kSrc == Src::aligned) return s[0];
    if constexpr (kSrc == Src::shifted) {
        // With srcLead -1 the index 1 + srcLead is 0, and the first source word supplies the bits
        // by the right shift alone. Bits that no source word supplies stay 0 and lie outside
        // firstMask.
        uint32_t v = p.firstHi ? s[0] << p.leftShift : 0u;
        return p.firstLo ? v | (s[1 + p.srcLead] >> p.rightShift) : v;
    }
}

template <Src kSrc>
inline uint32_t lastSource(const PxmRasteropParams& p, const uint32_t* s) {
    if constexpr (kSrc == Src::none) return p.fill;
    if constexpr (kSrc == Src::aligned) return s[p.midWords + 1];
    if constexpr (kSrc == Src::shifted) {
        const uint32_t* w = s + p.midWords + 1 + p.srcLead;
        uint32_t v = w[0] << p.leftShift;
        return p.lastLo ? v | (w[1] >> p.rightShift) : v;
    }
}

// Works rows from first to last and words from left to right, each row as masked first word, whole
// words, masked last word. A row that fits in one word has midWords and lastBits 0 and is finished
// by the first step.
template <class Op, Src kSrc>
void ropRows(const PxmRasteropParams& p) {
    const uint32_t* s = p.src;
    uint32_t* d = p.dst;
    for (int64_t y = 0; y < p.rows; ++y) {
        // Asked for each row, because with unequal strides the distance between source and
        // destination rows changes.
        [[maybe_unused]] bool ahead = kSrc == Src::none || readAheadSafe(p, s, d);
        d[0] = merge(d[0], Op::apply(firstSource<kSrc>(p, s), d[0]), p.firstMask);
        if constexpr (kSrc == Src::none) midNone<Op>(d + 1, p.midWords, p.fill);
        if constexpr (kSrc == Src::aligned) midAligned<Op>(d + 1, s + 1, p.midWords, ahead);
        if constexpr (kSrc == Src::shifted)
            midShifted<Op>(d + 1, s + 1 + p.srcLead, p.midWords, p.leftShift, p.rightShift, ahead);
        if (p.lastBits) {
            uint32_t* last = d + p.midWords + 1;
            *last = merge(*last, Op::apply(lastSource<kSrc>(p, s), *last), p.lastMask);
        }
        if constexpr (kSrc != Src::none) s = advance(s, p.srcStride);
        d = advance(d, p.dstStride);
    }
}

// Aligned copy, with loops for rows of one, two and three words.
void copyAligned(const PxmRasteropParams& p) {
    const uint32_t* s = p.src;
    uint32_t* d = p.dst;
    const uint32_t m0 = p.firstMask;
    // With lastBits 0 the final word is a whole one counted in midWords, so its mask is all ones
    // and the same loops serve both cases.
    const uint32_t m2 = p.lastBits ? p.lastMask : ~0u;
    const int64_t words = p.midWords + 1 + (p.lastBits ? 1 : 0);
    const int64_t rows = p.rows, ss = p.srcStride, ds = p.dstStride;
    switch (words) {
        case 1:
            for (int64_t y = 0; y < rows; ++y, s = advance(s, ss), d = advance(d, ds))
                d[0] = merge(d[0], s[0], m0);
            return;
        case 2:
            for (int64_t y = 0; y < rows; ++y, s = advance(s, ss), d = advance(d, ds)) {
                d[0] = merge(d[0], s[0], m0);
                d[1] = merge(d[1], s[1], m2);
            }
            return;
        case 3:
            for (int64_t y = 0; y < rows; ++y, s = advance(s, ss), d = advance(d, ds)) {
                d[0] = merge(d[0], s[0], m0);
                d[1] = s[1];
                d[2] = merge(d[2], s[2], m2);
            }
            return;
        default:
            ropRows<Rop<12>, Src::aligned>(p);
    }
}

using Worker = void (*)(const PxmRasteropParams&);

// Workers with a source; the functions of d alone have none.
template <Src kSrc, unsigned t>
constexpr Worker sourceWorker() {
    // These four tables give the same result for s = 0 and s = 1: t = 5 is binary 01 01, not d
    // either way. pickWorker sends them to the unary workers, so the null entries are never
    // called.
    if constexpr (t == 0 || t == 5 || t == 10 || t == 15)
        return nullptr;
    else if constexpr (kSrc == Src::aligned && t == 12)
        return &copyAligned;
    else
        return &ropRows<Rop<t>, kSrc>;
}

template <Src kSrc, unsigned... t>
constexpr std::array<Worker, 16> workerTable(std::integer_sequence<unsigned, t...>) {
    return {sourceWorker<kSrc, t>()...};
}

constexpr auto kAligned = workerTable<Src::aligned>(std::make_integer_sequence<unsigned, 16>());
constexpr auto kShifted = workerTable<Src::shifted>(std::make_integer_sequence<unsigned, 16>());

// Unary forms of a function of the destination alone.
constexpr Worker kClear = &ropRows<Rop<0>, Src::none>;
constexpr Worker kSet = &ropRows<Rop<15>, Src::none>;
constexpr Worker kInvert = &ropRows<Rop<5>, Src::none>;

// Cuts `excess` off the start of an axis: both positions advance.
inline void cutLeading(int64_t excess, int64_t& dstPos, int64_t& srcPos, int64_t& extent) {
    if (excess <= 0) return;
    dstPos += excess;
    srcPos += excess;
    extent -= excess;
}

// One direction of the call, in bits for x and in rows for y. Positions count from the origin,
// which is itself an offset into the buffer.
struct Axis {
    int64_t dstSize, dstOrigin, dstPos, extent, srcSize, srcOrigin, srcPos;
};

void clipAxis(Axis& a, bool noClip, bool hasSource) {
    // Cuts only what would start ahead of the buffer, so borders can be reached: origin 32 and
    // position -40 lose 8. The far end is not checked here, and the caller must keep the extent
    // within the buffer.
    if (noClip) {
        cutLeading(-(a.dstOrigin + a.dstPos), a.dstPos, a.srcPos, a.extent);
        if (hasSource) cutLeading(-(a.srcOrigin + a.srcPos), a.dstPos, a.srcPos, a.extent);
        return;
    }
    // The leading cuts come first because the limits below measure from the final positions:
    // destination -5, size 100, extent 120 and source 0, size 110 become 0, 5 and extent 115, then
    // 100.
    cutLeading(-a.dstPos, a.dstPos, a.srcPos, a.extent);
    if (hasSource) cutLeading(-a.srcPos, a.dstPos, a.srcPos, a.extent);
    if (a.extent > a.dstSize - a.dstPos) a.extent = a.dstSize - a.dstPos;
    if (hasSource && a.extent > a.srcSize - a.srcPos) a.extent = a.srcSize - a.srcPos;
}

Worker pickWorker(int32_t op, bool hasSource, bool aligned) {
    const unsigned t = (static_cast<uint32_t>(op) >> 1) & 15u;
    unsigned unary = t;  // the table as a function of d: bit 0 for d = 0, bit 1 for d = 1
    // Without a source, a set bit above bit 4 of op selects the half of the table for s = 1: t =
    // 12 then gives 3, set, and otherwise 0, clear.
    if (!hasSource) {
        unary = (static_cast<uint32_t>(op) & ~31u) ? t >> 2 : t & 3u;
    } else if (t != 0 && t != 5 && t != 10 && t != 15) {
        return aligned ? kAligned[t] : kShifted[t];
    } else {
        unary = t & 3u;
    }
    switch (unary) {
        case 0:
            return kClear;
        case 1:
            return kInvert;
        case 3:
            return kSet;
        // Leaves 2, d itself: the destination stays as it is and no worker runs.
        default:
            return nullptr;
    }
}

}  // namespace

// Turns the rectangle into bits and rows, clips it, fixes the word geometry once and runs one
// worker on all rows. An empty or fully clipped rectangle gives PXM_OK without a write.
extern "C" PxmError pxmRasterop(void* dstBase, int32_t dstWidth, int32_t dstHeight,
                                int32_t dstOriginX, int32_t dstOriginY, int32_t dstX, int32_t dstY,
                                int32_t width, int32_t height, int32_t depth, int32_t dstStride,
                                int32_t op, const void* srcBase, int32_t srcWidth,
                                int32_t srcHeight, int32_t srcX, int32_t srcY, int32_t srcOriginX,
                                int32_t srcOriginY, int32_t srcDepth, int32_t srcStride) {
    if ((depth != 1 && depth != 2 && depth != 4 && depth != 8) || (srcBase && srcDepth != depth))
        return PXM_ERR_DEPTH;
    if (!dstBase) return PXM_ERR_BAD_ARG;
    // Tested before the signs, so a zero width with a negative height still gives PXM_OK.
    if (width == 0 || height == 0) return PXM_OK;
    if (width < 0 || height < 0) return PXM_ERR_BAD_ARG;

    const bool hasSource = srcBase != nullptr;
    const bool noClip = (op & PXM_ROP_NOCLIP) != 0;
    const int64_t dp = depth;
    Axis x{dstWidth * dp, dstOriginX * dp, dstX * dp, width * dp,
           srcWidth * dp, srcOriginX * dp, srcX * dp};
    Axis y{dstHeight, dstOriginY, dstY, height, srcHeight, srcOriginY, srcY};
    clipAxis(x, noClip, hasSource);
    clipAxis(y, noClip, hasSource);
    if (x.extent <= 0 || y.extent <= 0) return PXM_OK;

    PxmRasteropParams p{};
    const int64_t w = x.extent;
    const int64_t dstBit = x.dstOrigin + x.dstPos;
    const int dstOff = static_cast<int>(dstBit & 31);
    p.dstFirstBits = 32 - dstOff;
    p.widthBits = w;
    p.rows = y.extent;
    p.dstStride = dstStride;
    p.dst = advance(static_cast<uint32_t*>(dstBase),
                    (y.dstOrigin + y.dstPos) * dstStride + 4 * (dstBit >> 5));
    // At bit offset 4 with w = 8 the mask is 0x0FF00000, and midWords and lastBits stay 0 from the
    // initialiser.
    if (w <= p.dstFirstBits) {
        p.firstMask = lowBits(p.dstFirstBits) & ~lowBits(p.dstFirstBits - w);
    } else {
        // At bit offset 4 with w = 100 the first word takes 28 bits and 72 are left, so midWords
        // is 2, lastBits 8 and lastMask 0xFF000000.
        p.firstMask = lowBits(p.dstFirstBits);
        p.midWords = (w - p.dstFirstBits) >> 5;
        p.lastBits = static_cast<int>((w - p.dstFirstBits) & 31);
        p.lastMask = p.lastBits ? ~lowBits(32 - p.lastBits) : 0u;
    }
    p.fill = (static_cast<uint32_t>(op) & ~31u) ? ~0u : 0u;

    bool aligned = true;
    if (hasSource) {
        const int64_t srcBit = x.srcOrigin + x.srcPos;
        const int srcOff = static_cast<int>(srcBit & 31);
        p.srcFirstBits = 32 - srcOff;
        p.srcWords = ((srcOff + w - 1) >> 5) + 1;
        p.srcStride = srcStride;
        p.src = advance(static_cast<const uint32_t*>(srcBase),
                        (y.srcOrigin + y.srcPos) * srcStride + 4 * (srcBit >> 5));
        // Destination offset 4 and source offset 12 give 28 - 20 = 8: srcLead 0, left shift 8,
        // right shift 24. Swapped offsets give -8: srcLead -1, left shift 24, right shift 8, and
        // the first word needs only the right shift.
        const int delta = p.dstFirstBits - p.srcFirstBits;
        aligned = delta == 0;
        p.srcLead = delta < 0 ? -1 : 0;
        p.leftShift = delta < 0 ? 32 + delta : delta;
        p.rightShift = 32 - p.leftShift;
        p.firstHi = delta > 0;
        p.firstLo = 1 + p.srcLead < p.srcWords;
        // With destination offset 4, source offset 12 and w = 100 the source spans 4 words; the
        // tail's second word would have index 4, so lastLo is false.
        p.lastLo = p.lastBits && p.midWords + 2 + p.srcLead < p.srcWords;

        const int64_t dstWords = p.midWords + 1 + (p.lastBits ? 1 : 0);
        const int64_t lastRow = p.rows - 1;
        uintptr_t d0 = reinterpret_cast<uintptr_t>(p.dst);
        uintptr_t d1 = reinterpret_cast<uintptr_t>(advance(p.dst, lastRow * p.dstStride));
        uintptr_t s0 = reinterpret_cast<uintptr_t>(p.src);
        uintptr_t s1 = reinterpret_cast<uintptr_t>(advance(p.src, lastRow * p.srcStride));
        // A negative stride puts the last row lowest, so the ends are ordered before the spans are
        // compared. The spans include the gaps between rows, so mayOverlap can be true for
        // rectangles side by side; readAheadSafe then decides per row.
        if (d1 < d0) std::swap(d0, d1);
        if (s1 < s0) std::swap(s0, s1);
        p.mayOverlap = d0 < s1 + 4 * static_cast<uintptr_t>(p.srcWords) &&
                       s0 < d1 + 4 * static_cast<uintptr_t>(dstWords);
    }

    Worker worker = pickWorker(op, hasSource, aligned);
    if (worker) worker(p);
    return PXM_OK;
}
