// 8-connected reconstruction and the spreads along mask rows and columns.
#include <pixmill/fill.h>
#include <pixmill/props.h>

#include "fill_internal.h"

namespace {
// Grows seed pixels inside a mask, either as an 8-connected reconstruction or just along the
// mask's rows or columns. Reconstruction is handed to the shared fill code. The directional
// spreads first set the output to seed AND mask, then sweep it in one or both directions; their
// image-level versions share a wrapper that checks the images and owns a newly made output until
// the core succeeds.
constexpr char kSrcFile[] = "fill1";

using pxm::fill::Area;

// Runs a spread core over the checked images; an output made here is
// destroyed again on failure.
template <typename Core>
PxmError spreadEntry(PxmContext* ctx, long line, pixr* seed, pixr* mask, int32_t mode, pixr** out,
                     Core core) {
    pxm::fill::FillImages f;
    pxm::CreatedOutput made(ctx, out);
    // prepareFill accepts a null mask and leaves f.mask unset, but the core call below reads it,
    // so null is refused first.
    PxmError err =
        mask ? pxm::fill::prepareFill(ctx, seed, mask, out, made, &f) : PXM_ERR_NULL_POINTER;
    if (err == PXM_OK)
        err = core(f.out->data, f.seed->data, f.mask->data, (int32_t)f.out->bytesPerLine,
                   (int32_t)f.seed->bytesPerLine, (int32_t)f.mask->bytesPerLine, f.out->width + 64,
                   f.out->height + 64, mode);
    if (err != PXM_OK) return pxm::fail(ctx, kSrcFile, line, err);
    made.keep();
    return PXM_OK;
}

}  // namespace

extern "C" {

// maxPasses must be at least 1 and includes the first pass. Passes end early once one changes
// nothing; running out of passes still returns PXM_OK, with the fill as far as it got.
PxmError pxmSeedFill8(PxmContext* ctx, pixr* seed, pixr* mask, int32_t maxPasses, pixr** out) {
    return pxm::fill::reconstructEntry(ctx, kSrcFile, __LINE__, true, seed, mask, maxPasses, out);
}

// Each call copies seed over out unless they are the same pointer, so a caller continuing a fill
// passes out as the seed. With no context, failed scratch allocation falls back to a slower pass
// instead of an error. The unit of changed depends on the route taken, so compare it only with
// zero.
PxmError pxmSeedFillPass8(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                          int32_t outStride, int32_t seedStride, int32_t maskStride,
                          int32_t fullWidth, int32_t fullHeight, int32_t firstPass,
                          int32_t* changed) {
    return pxm::fill::seedFillCore(nullptr, true, out, seed, mask, outStride, seedStride,
                                   maskStride, fullWidth, fullHeight, firstPass != 0, changed);
}

PxmError pxmFillRowRunsCore(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                            int32_t outStride, int32_t seedStride, int32_t maskStride,
                            int32_t fullWidth, int32_t fullHeight, int32_t mode) {
    if (!out || !seed || !mask) return PXM_ERR_BAD_ARG;
    Area a = pxm::fill::areaOf(fullWidth, fullHeight);
    pxm::fill::prepareOutput(out, seed, mask, outStride, seedStride, maskStride, a, true);
    // Tested after the output is prepared: an unknown mode still yields seed AND mask with PXM_OK.
    if (mode < PXM_SPREAD_FORWARD || mode > PXM_SPREAD_BOTH) return PXM_OK;
    for (int32_t y = 0; y < a.height; ++y) {
        uint32_t* o = pxm::rowAt(pxm::fill::area0(out, outStride), (size_t)y, (size_t)outStride);
        const uint32_t* m =
            pxm::rowAt(pxm::fill::area0(mask, maskStride), (size_t)y, (size_t)maskStride);
        if (mode & PXM_SPREAD_FORWARD) pxm::fill::spreadRowRight(o, m, a.words);
        if (mode & PXM_SPREAD_BACKWARD) pxm::fill::spreadRowLeft(o, m, a.words);
    }
    return PXM_OK;
}

PxmError pxmFillColumnRunsCore(uint32_t* out, const uint32_t* seed, const uint32_t* mask,
                               int32_t outStride, int32_t seedStride, int32_t maskStride,
                               int32_t fullWidth, int32_t fullHeight, int32_t mode) {
    if (!out || !seed || !mask) return PXM_ERR_BAD_ARG;
    Area a = pxm::fill::areaOf(fullWidth, fullHeight);
    // The mask is ANDed in here because the first row of a sweep never goes through combine as a
    // target.
    pxm::fill::prepareOutput(out, seed, mask, outStride, seedStride, maskStride, a, true);
    uint32_t* origin = pxm::fill::area0(out, outStride);
    const uint32_t* maskOrigin = pxm::fill::area0(mask, maskStride);
    auto combine = [&](int32_t y, int32_t from) {
        uint32_t* o = pxm::rowAt(origin, (size_t)y, (size_t)outStride);
        const uint32_t* p = pxm::rowAt(origin, (size_t)from, (size_t)outStride);
        const uint32_t* m = pxm::rowAt(maskOrigin, (size_t)y, (size_t)maskStride);
        for (size_t k = 0; k < a.words; ++k) o[k] = (o[k] | p[k]) & m[k];
    };
    // Going down, each row takes from one already finished, so a single sweep fills a whole run.
    // With mask rows 1 to 4 and a seed in row 2, this sets rows 3 and 4, and the mask stops it at
    // row 5.
    if (mode == PXM_SPREAD_FORWARD || mode == PXM_SPREAD_BOTH)
        for (int32_t y = 1; y < a.height; ++y) combine(y, y - 1);
    // The decrement in the condition makes height - 2 the first row handled and 0 the last; a
    // height of 0 or 1 runs no step.
    if (mode == PXM_SPREAD_BACKWARD || mode == PXM_SPREAD_BOTH)
        for (int32_t y = a.height - 1; y-- > 0;) combine(y, y + 1);
    return PXM_OK;
}

PxmError pxmFillRowRuns(PxmContext* ctx, pixr* seed, pixr* mask, int32_t mode, pixr** out) {
    return spreadEntry(ctx, __LINE__, seed, mask, mode, out, pxmFillRowRunsCore);
}

PxmError pxmFillColumnRuns(PxmContext* ctx, pixr* seed, pixr* mask, int32_t mode, pixr** out) {
    return spreadEntry(ctx, __LINE__, seed, mask, mode, out, pxmFillColumnRunsCore);
}

}  // extern "C"
