// 4-connected reconstruction and the fill of the outer background.
#include <pixmill/fill.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstring>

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

template <bool kEight>
int32_t seedFillPass(uint32_t* out, const uint32_t* mask, int32_t outStride, int32_t maskStride,
                     const Area& a, bool rowsWhole, uint32_t* old) {
    int32_t changed = 0;
    uint32_t* origin = area0(out, outStride);
    const uint32_t* maskOrigin = area0(mask, maskStride);
    // whole: the row already is a union of whole mask runs (it was stepped
    // in the downward half, or by an earlier pass of ours), so only new
    // contacts need spreading.
    auto step = [&](int32_t y, const uint32_t* prev, bool whole) {
        uint32_t* o = rowAt(origin, (size_t)y, (size_t)outStride);
        const uint32_t* m = rowAt(maskOrigin, (size_t)y, (size_t)maskStride);
        if (old) std::memcpy(old, o, 4 * a.words);
        uint32_t grew = 0;
        for (size_t k = 0; k < a.words; ++k) {
            uint32_t s = (o[k] | touching<kEight>(prev, k, a.words)) & m[k];
            grew |= s ^ o[k];
            o[k] = s;
        }
        if (!grew && whole) return;
        spreadRowRight(o, m, a.words);
        spreadRowLeft(o, m, a.words);
        if (old) {
            for (size_t k = 0; k < a.words; ++k) changed += o[k] != old[k];
        } else {
            ++changed;
        }
    };
    // The rows above the first and below the last are clear border rows.
    const uint32_t* above = rowAt(origin, 0, (size_t)outStride) - outStride / 4;
    for (int32_t y = 0; y < a.height; ++y)
        step(y, y == 0 ? above : rowAt(origin, (size_t)(y - 1), (size_t)outStride), rowsWhole);
    for (int32_t y = a.height; y-- > 0;)
        step(y, rowAt(origin, (size_t)(y + 1), (size_t)outStride), true);
    return changed;
}

template int32_t seedFillPass<false>(uint32_t*, const uint32_t*, int32_t, int32_t, const Area&,
                                     bool, uint32_t*);
template int32_t seedFillPass<true>(uint32_t*, const uint32_t*, int32_t, int32_t, const Area&, bool,
                                    uint32_t*);

PxmError seedFillCore(PxmContext* scratchCtx, bool eight, uint32_t* out, const uint32_t* seed,
                      const uint32_t* mask, int32_t outStride, int32_t seedStride,
                      int32_t maskStride, int32_t fullWidth, int32_t fullHeight, bool firstPass,
                      int32_t* changed) {
    if (!out || !seed || !mask) return PXM_ERR_BAD_ARG;
    Area a = areaOf(fullWidth, fullHeight);
    Scratch old(scratchCtx, a.words, sizeof(uint32_t));
    if (scratchCtx && a.words && !old) return PXM_ERR_NO_MEMORY;
    prepareOutput(out, seed, mask, outStride, seedStride, maskStride, a, firstPass);
    int32_t n =
        eight ? seedFillPass<true>(out, mask, outStride, maskStride, a, false, old.as<uint32_t>())
              : seedFillPass<false>(out, mask, outStride, maskStride, a, false, old.as<uint32_t>());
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

PxmError repeatPasses(PxmContext* ctx, bool eight, const FillImages& f, int32_t maxPasses,
                      int32_t changed) {
    Area a = areaOf(f.out->width + 64, f.out->height + 64);
    Scratch old(ctx, a.words, sizeof(uint32_t));
    if (a.words && !old) return PXM_ERR_NO_MEMORY;
    int32_t os = (int32_t)f.out->bytesPerLine, ms = (int32_t)f.mask->bytesPerLine;
    uint32_t* row = old.as<uint32_t>();
    for (int32_t pass = 1; pass < maxPasses && changed > 0; ++pass)
        changed = eight ? seedFillPass<true>(f.out->data, f.mask->data, os, ms, a, true, row)
                        : seedFillPass<false>(f.out->data, f.mask->data, os, ms, a, true, row);
    return PXM_OK;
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
    err = seedFillCore(ctx, eight, f->out->data, f->seed->data, f->mask->data,
                       (int32_t)f->out->bytesPerLine, (int32_t)f->seed->bytesPerLine,
                       (int32_t)f->mask->bytesPerLine, w, h, true, &changed);
    if (err == PXM_OK) err = repeatPasses(ctx, eight, *f, maxPasses, changed);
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
        err = pxm::fill::seedFillCore(ctx, false, frame->data, frame->data, f.seed->data,
                                      (int32_t)frame->bytesPerLine, (int32_t)frame->bytesPerLine,
                                      (int32_t)f.seed->bytesPerLine, p->width + 64, p->height + 64,
                                      true, &changed);
        if (err == PXM_OK) err = pxm::fill::repeatPasses(ctx, false, g, maxPasses, changed);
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
