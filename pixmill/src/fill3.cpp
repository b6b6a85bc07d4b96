// 4-connected reconstruction and the fill of the outer background.
#include <pixmill/fill.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstring>
#include <optional>

#include "fill_internal.h"

namespace {
constexpr char kSrcFile[] = "fill3";
}

namespace pxm::fill {

void prepareOutput(uint32_t* out, const uint32_t* seed, const uint32_t* mask, int32_t outStride,
                   int32_t seedStride, int32_t maskStride, const Area& a, bool andMask) {
    for (int32_t y = 0; y < a.height; ++y) {
        uint32_t* o = rowAt(area0(out, outStride), (size_t)y, (size_t)outStride);
        const uint32_t* m = rowAt(area0(mask, maskStride), (size_t)y, (size_t)maskStride);
        if (out != seed) {
            const uint32_t* s = rowAt(area0(seed, seedStride), (size_t)y, (size_t)seedStride);
            std::memmove(o, s, 4 * a.words);
        }
        if (andMask)
            for (size_t k = 0; k < a.words; ++k) o[k] &= m[k];
    }
}

// Pixels of the previous row that a pixel of this row touches.
template <bool kEight>
inline uint32_t touching(const uint32_t* prev, size_t k, size_t n) {
    uint32_t p = prev[k];
    if (!kEight) return p;
    uint32_t left = k > 0 ? prev[k - 1] : 0;
    uint32_t right = k + 1 < n ? prev[k + 1] : 0;
    return p | (p >> 1) | (left << 31) | (p << 1) | (right >> 31);
}

// Word by word, without scratch; counts the rows that changed.
template <bool kEight>
int32_t plainPass(uint32_t* out, const uint32_t* mask, int32_t outStride, int32_t maskStride,
                  const Area& a, bool rowsWhole) {
    int32_t changed = 0;
    uint32_t* origin = area0(out, outStride);
    const uint32_t* maskOrigin = area0(mask, maskStride);
    // whole: the row already is a union of whole mask runs (it was stepped
    // in the downward half, or by an earlier pass of ours), so only new
    // contacts need spreading.
    auto step = [&](int32_t y, const uint32_t* prev, bool whole) {
        uint32_t* o = rowAt(origin, (size_t)y, (size_t)outStride);
        const uint32_t* m = rowAt(maskOrigin, (size_t)y, (size_t)maskStride);
        uint32_t grew = 0;
        for (size_t k = 0; k < a.words; ++k) {
            uint32_t s = (o[k] | touching<kEight>(prev, k, a.words)) & m[k];
            grew |= s ^ o[k];
            o[k] = s;
        }
        if (!grew && whole) return;
        uint32_t carry = 0;
        for (size_t k = 0; k < a.words; ++k) {
            uint32_t s = o[k] | (carry & m[k]);
            if (s) s = spreadRight(s, m[k]);
            grew |= s ^ o[k];
            o[k] = s;
            carry = (s & kRightPixel) ? kLeftPixel : 0;
        }
        carry = 0;
        for (size_t k = a.words; k-- > 0;) {
            uint32_t s = o[k] | (carry & m[k]);
            if (s) s = spreadLeft(s, m[k]);
            grew |= s ^ o[k];
            o[k] = s;
            carry = (s & kLeftPixel) ? kRightPixel : 0;
        }
        changed += grew != 0;
    };
    // The rows above the first and below the last are clear border rows.
    const uint32_t* above = rowAt(origin, 0, (size_t)outStride) - outStride / 4;
    for (int32_t y = 0; y < a.height; ++y)
        step(y, y == 0 ? above : rowAt(origin, (size_t)(y - 1), (size_t)outStride), rowsWhole);
    for (int32_t y = a.height; y-- > 0;)
        step(y, rowAt(origin, (size_t)(y + 1), (size_t)outStride), true);
    return changed;
}

// Two row words as one 64-bit word, the first word's pixels leftmost (in
// the high half), and back.
inline uint64_t load2(const uint32_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return (v << 32) | (v >> 32);
}
inline void store2(uint32_t* p, uint64_t v) {
    v = (v << 32) | (v >> 32);
    std::memcpy(p, &v, 8);
}

constexpr uint64_t kLeft64 = 1ull << 63;
constexpr uint64_t kAll64 = ~0ull;

// Spreads s rightward (towards the low bits) through the set bits of m.
inline uint64_t spreadRight64(uint64_t s, uint64_t m) {
    if (m == kAll64) return s ? kAll64 >> __builtin_clzll(s) : 0;
    uint64_t p = m;
    s &= m;
    s |= p & (s >> 1);
    p &= p >> 1;
    s |= p & (s >> 2);
    p &= p >> 2;
    s |= p & (s >> 4);
    p &= p >> 4;
    s |= p & (s >> 8);
    p &= p >> 8;
    s |= p & (s >> 16);
    p &= p >> 16;
    s |= p & (s >> 32);
    return s;
}
// Leftward (towards the high bits): the carry of m + s.
inline uint64_t spreadLeft64(uint64_t s, uint64_t m) {
    s &= m;
    return (((m + s) ^ m) & m) | s;
}

template <bool kEight>
inline uint64_t touching64(const uint32_t* prev, size_t k, size_t n) {
    const uint64_t p = load2(prev + 2 * k);
    if (!kEight) return p;
    const uint64_t left = k > 0 ? load2(prev + 2 * k - 2) : 0;
    const uint64_t right = k + 1 < n ? load2(prev + 2 * k + 2) : 0;
    return p | (p >> 1) | (left << 63) | (p << 1) | (right >> 63);
}

// One row step on 64-bit words: the row gains the mask runs that hold a
// pixel of the row or one touching the previous row. Spreading starts only
// from the words where a set pixel meets a clear pixel of the mask (beside
// it in the word, or across the word's edge); elsewhere the set pixels
// already are whole runs. Each way it goes on past those words only while
// words keep changing. Returns the 32-bit words changed, or without old
// (scratch for the row's words) whether any did.
template <bool kEight>
int32_t rowStep64(uint32_t* o, const uint32_t* m, const uint32_t* prev, size_t n, uint64_t* old) {
    ptrdiff_t grewFirst = -1, grewLast = -1, first = -1, last = -1;
    uint64_t sPrev = 0, mPrev = 0;
    auto mark = [&](ptrdiff_t k) {
        if (first < 0) first = k;
        last = k > last ? k : last;
    };
    for (size_t k = 0; k < n; ++k) {
        const uint64_t ov = load2(o + 2 * k), mk = load2(m + 2 * k);
        if (old) old[k] = ov;
        const uint64_t s = (ov | touching64<kEight>(prev, k, n)) & mk;
        if (s != ov) {
            if (grewFirst < 0) grewFirst = (ptrdiff_t)k;
            grewLast = (ptrdiff_t)k;
            store2(o + 2 * k, s);
        }
        // A set pixel beside a clear mask pixel, within the word or at the
        // edge to the word on the left (either side of it).
        const bool inside = (((s << 1) | (s >> 1)) & mk & ~s) != 0;
        const bool intoLeft = (s >> 63) & mPrev & ~sPrev & 1;
        const bool fromLeft = (sPrev & 1) && (mk >> 63) && !(s >> 63);
        if (fromLeft) mark((ptrdiff_t)k - 1);
        if (inside || intoLeft) mark((ptrdiff_t)k);
        sPrev = s;
        mPrev = mk;
    }
    bool any = grewFirst >= 0;
    ptrdiff_t lo = grewFirst < 0 ? (ptrdiff_t)n : grewFirst, hi = grewLast;
    if (first >= 0) {
        uint64_t carry = 0;
        for (ptrdiff_t k = first; k < (ptrdiff_t)n; ++k) {
            const uint64_t mk = load2(m + 2 * k), ov = load2(o + 2 * k);
            uint64_t s = ov | (carry & mk);
            if (s) s = spreadRight64(s, mk);
            if (s != ov) {
                store2(o + 2 * k, s);
                lo = k < lo ? k : lo;
                hi = k > hi ? k : hi;
                any = true;
            } else if (k > last) {
                break;
            }
            carry = (s & 1) ? kLeft64 : 0;
        }
        carry = 0;
        for (ptrdiff_t k = last; k >= 0; --k) {
            const uint64_t mk = load2(m + 2 * k), ov = load2(o + 2 * k);
            uint64_t s = ov | (carry & mk);
            if (s) s = spreadLeft64(s, mk);
            if (s != ov) {
                store2(o + 2 * k, s);
                lo = k < lo ? k : lo;
                hi = k > hi ? k : hi;
                any = true;
            } else if (k < first) {
                break;
            }
            carry = s >> 63;
        }
    }
    if (!old) return any;
    int32_t changed = 0;
    for (ptrdiff_t k = lo; k <= hi; ++k) {
        const uint64_t d = load2(o + 2 * k) ^ old[k];
        changed += (d >> 32 != 0) + ((uint32_t)d != 0);
    }
    return changed;
}

// Whether a step from prev adds a pixel to the row: some pixel of the mask
// that the row lacks touches prev (four words at a time).
template <bool kEight>
bool grows(const uint32_t* o, const uint32_t* m, const uint32_t* prev, size_t n) {
    V4 acc = {0, 0, 0, 0};
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        V4 t = loadAt<V4>(prev + k);
        if (kEight) {
            // The words beside: the clear border word before the first, and
            // the border word after the last (clear too, as the word-wise
            // step takes it).
            const V4 left = loadAt<V4>(prev + k - 1), right = loadAt<V4>(prev + k + 1);
            t = t | (t >> 1) | (t << 1) | (left << 31) | (right >> 31);
        }
        acc |= t & loadAt<V4>(m + k) & ~loadAt<V4>(o + k);
    }
    uint32_t any = acc[0] | acc[1] | acc[2] | acc[3];
    for (; k < n; ++k) any |= touching<kEight>(prev, k, n) & m[k] & ~o[k];
    return any != 0;
}

template <bool kEight>
int32_t seedFillPass(uint32_t* out, const uint32_t* mask, int32_t outStride, int32_t maskStride,
                     const Area& a, bool rowsWhole, PassState* state) {
    if (!state) return plainPass<kEight>(out, mask, outStride, maskStride, a, rowsWhole);
    PassState& st = *state;
    // 64-bit words; with an odd count the last takes the clear border word
    // after the row (the mask's is clear too, so it stays clear).
    const size_t n = (a.words + 1) / 2;
    int32_t changed = 0;
    uint32_t* origin = area0(out, outStride);
    const uint32_t* maskOrigin = area0(mask, maskStride);
    auto row = [&](int32_t y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(origin) +
                                           (ptrdiff_t)y * outStride);
    };
    auto step = [&](int32_t y, int32_t from, bool whole) {
        // from: the previous row, whose changes the row has seen.
        uint32_t& seen = from < y ? st.seenAbove(y) : st.seenBelow(y);
        const uint32_t now = st.changes(from);
        if (whole && seen == now) return;
        seen = now;
        const uint32_t* m = rowAt(maskOrigin, (size_t)y, (size_t)maskStride);
        if (whole && !grows<kEight>(row(y), m, row(from), a.words)) return;
        // The rows above the first and below the last are clear border rows.
        const int32_t c = rowStep64<kEight>(row(y), m, row(from), n, st.old());
        if (c) {
            ++st.changes(y);
            changed += c;
        }
    };
    for (int32_t y = 0; y < a.height; ++y) step(y, y - 1, rowsWhole);
    for (int32_t y = a.height; y-- > 0;) step(y, y + 1, true);
    return changed;
}

template int32_t seedFillPass<false>(uint32_t*, const uint32_t*, int32_t, int32_t, const Area&,
                                     bool, PassState*);
template int32_t seedFillPass<true>(uint32_t*, const uint32_t*, int32_t, int32_t, const Area&, bool,
                                    PassState*);

PassState::PassState(PxmContext* ctx, const Area& a, bool countWords)
    : block_(ctx, 2 * ((a.words + 1) / 2) + 3 * (size_t)a.height + 2, sizeof(uint32_t)),
      countWords_(countWords) {
    if (!block_) return;
    const size_t n = (a.words + 1) / 2;
    old_ = block_.as<uint64_t>();
    changes_ = reinterpret_cast<uint32_t*>(old_ + n);
    seenAbove_ = changes_ + a.height + 2;
    seenBelow_ = seenAbove_ + a.height;
    // Counts start at 1 and what a row has seen at 0, so that every row
    // takes its first step.
    for (int32_t r = 0; r < a.height + 2; ++r) changes_[r] = 1;
}

PxmError seedFillCore(PxmContext* scratchCtx, bool eight, uint32_t* out, const uint32_t* seed,
                      const uint32_t* mask, int32_t outStride, int32_t seedStride,
                      int32_t maskStride, int32_t fullWidth, int32_t fullHeight, bool firstPass,
                      int32_t* changed, PassState* state) {
    if (!out || !seed || !mask) return PXM_ERR_BAD_ARG;
    Area a = areaOf(fullWidth, fullHeight);
    std::optional<PassState> own;
    if (!state) {
        own.emplace(scratchCtx, a);
        if (own->ok())
            state = &*own;
        else if (scratchCtx)
            return PXM_ERR_NO_MEMORY;
    }
    prepareOutput(out, seed, mask, outStride, seedStride, maskStride, a, firstPass);
    int32_t n = eight ? seedFillPass<true>(out, mask, outStride, maskStride, a, false, state)
                      : seedFillPass<false>(out, mask, outStride, maskStride, a, false, state);
    if (changed) *changed = n;
    return PXM_OK;
}

PxmError prepareFill(PxmContext* ctx, pixr* seed, pixr* mask, pixr** out, CreatedOutput& made,
                     FillImages* f) {
    if (!out) return PXM_ERR_NULL_POINTER;
    auto check = [&](pixr* img, pixr** plane) {
        return checkImage(ctx, img, PXM_ACCEPT_DEPTH_1, PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32,
                          plane);
    };
    PxmError err = check(seed, &f->seed);
    if (err == PXM_OK && *out) err = check(*out, &f->out);
    if (err == PXM_OK && mask) err = check(mask, &f->mask);
    if (err != PXM_OK) return err;
    auto sameSize = [&](const pixr* p) {
        return !p || (p->width == f->seed->width && p->height == f->seed->height);
    };
    if (!sameSize(f->mask) || !sameSize(f->out)) return PXM_ERR_SIZE_DIFFERS;
    // The output may be the seed itself, but no other record over an
    // input's pixels: the passes read the mask while they write.
    if (*out && (sharesBuffer(*out, mask) || (*out != seed && sharesBuffer(*out, seed))))
        return PXM_ERR_BAD_ARG;
    if (!*out) {
        err = pxmCreateImageLike(ctx, seed, out);
        if (err != PXM_OK) return err;
        *made.flag() = 1;
        err = pxmGetPrimaryPlane(ctx, *out, &f->out);
    }
    return err;
}

void repeatPasses(bool eight, const FillImages& f, int32_t maxPasses, int32_t changed,
                  PassState& state) {
    Area a = areaOf(f.out->width + 64, f.out->height + 64);
    int32_t os = (int32_t)f.out->bytesPerLine, ms = (int32_t)f.mask->bytesPerLine;
    for (int32_t pass = 1; pass < maxPasses && changed > 0; ++pass)
        changed = eight ? seedFillPass<true>(f.out->data, f.mask->data, os, ms, a, true, &state)
                        : seedFillPass<false>(f.out->data, f.mask->data, os, ms, a, true, &state);
}

// Runs the first pass with the mask ANDed in, then the further passes.
static PxmError reconstruct(PxmContext* ctx, bool eight, pixr* seed, pixr* mask, int32_t maxPasses,
                            pixr** out, CreatedOutput& made, FillImages* f) {
    if (!mask) return PXM_ERR_NULL_POINTER;
    if (maxPasses < 1) return PXM_ERR_BAD_ARG;
    PxmError err = prepareFill(ctx, seed, mask, out, made, f);
    if (err != PXM_OK) return err;
    int32_t changed = 0;
    int32_t w = f->out->width + 64, h = f->out->height + 64;
    PassState state(ctx, areaOf(w, h), false);
    if (!state.ok()) return PXM_ERR_NO_MEMORY;
    err = seedFillCore(ctx, eight, f->out->data, f->seed->data, f->mask->data,
                       (int32_t)f->out->bytesPerLine, (int32_t)f->seed->bytesPerLine,
                       (int32_t)f->mask->bytesPerLine, w, h, true, &changed, &state);
    if (err == PXM_OK) repeatPasses(eight, *f, maxPasses, changed, state);
    return err;
}

PxmError reconstructEntry(PxmContext* ctx, const char* file, long line, bool eight, pixr* seed,
                          pixr* mask, int32_t maxPasses, pixr** out) {
    FillImages f;
    CreatedOutput made(ctx, out);
    PxmError err = reconstruct(ctx, eight, seed, mask, maxPasses, out, made, &f);
    if (err != PXM_OK) return pxm::fail(ctx, file, line, err);
    made.keep();
    return PXM_OK;
}

}  // namespace pxm::fill

extern "C" {

PxmError pxmSeedFill(PxmContext* ctx, pixr* seed, pixr* mask, int32_t maxPasses, pixr** out) {
    return pxm::fill::reconstructEntry(ctx, kSrcFile, __LINE__, false, seed, mask, maxPasses, out);
}

PxmError pxmFillOuterBackground(PxmContext* ctx, pixr* image, int32_t maxPasses, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (maxPasses < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::fill::FillImages f;
    pxm::CreatedOutput made(ctx, out);
    PxmError err = pxm::fill::prepareFill(ctx, image, nullptr, out, made, &f);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const pixr* p = f.seed;
    pixr* frame = nullptr;
    err = pxmCreateImage(ctx, p->width, p->height, 1, p->xRes, p->yRes, 32, &frame);
    if (err == PXM_OK) {
        const int32_t set = PXM_ROP_SET;
        err = pxmImageRasterop(ctx, 0, 0, nullptr, set, 0, 0, p->width, 1, frame);
        if (err == PXM_OK)
            err = pxmImageRasterop(ctx, 0, 0, nullptr, set, 0, p->height - 1, p->width, 1, frame);
        if (err == PXM_OK)
            err = pxmImageRasterop(ctx, 0, 0, nullptr, set, 0, 0, 1, p->height, frame);
        if (err == PXM_OK)
            err = pxmImageRasterop(ctx, 0, 0, nullptr, set, p->width - 1, 0, 1, p->height, frame);
    }
    pixr* inverted = f.seed;
    if (err == PXM_OK) err = pxmInvertImage(ctx, inverted, &inverted);
    if (err == PXM_OK) {
        // The frame grows through the background, which the inversion made
        // the mask.
        pxm::fill::FillImages g{frame, f.seed, frame};
        int32_t changed = 0;
        pxm::fill::PassState state(ctx, pxm::fill::areaOf(p->width + 64, p->height + 64), false);
        err = state.ok() ? PXM_OK : PXM_ERR_NO_MEMORY;
        if (err == PXM_OK)
            err = pxm::fill::seedFillCore(
                ctx, false, frame->data, frame->data, f.seed->data, (int32_t)frame->bytesPerLine,
                (int32_t)frame->bytesPerLine, (int32_t)f.seed->bytesPerLine, p->width + 64,
                p->height + 64, true, &changed, &state);
        if (err == PXM_OK) pxm::fill::repeatPasses(false, g, maxPasses, changed, state);
        PxmError back = pxmInvertImage(ctx, inverted, &inverted);
        if (err == PXM_OK) err = back;
    }
    if (err == PXM_OK && f.out != f.seed)
        err = pxmImageRasterop(ctx, 0, 0, f.seed, PXM_ROP_SRC, 0, 0, p->width, p->height, f.out);
    if (err == PXM_OK)
        err = pxmImageRasterop(ctx, 0, 0, frame, PXM_ROP_OR, 0, 0, p->width, p->height, f.out);
    pxmDestroyImage(ctx, &frame);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

PxmError pxmSeedFillPass4(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                          int32_t outStride, int32_t seedStride, int32_t maskStride,
                          int32_t fullWidth, int32_t fullHeight, int32_t firstPass,
                          int32_t* changed) {
    return pxm::fill::seedFillCore(nullptr, false, out, seed, mask, outStride, seedStride,
                                   maskStride, fullWidth, fullHeight, firstPass != 0, changed);
}

}  // extern "C"
