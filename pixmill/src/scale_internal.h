// What the scaling entries share: an output prepared for a validated source
// at a new size and resolution, filled plane by plane, its overhang cleared.
#pragma once

#include <pixmill/props.h>

#include "pxm_internal.h"

namespace pxm {

struct ScaledSize {
    int32_t width, height;
    uint32_t xRes, yRes;
};

// source passed the validator (primary is its primary plane). Prepares *out
// (created, or a given compatible image, never one over the source's
// pixels), runs perPlane(source plane, output plane) for every plane and
// clears what a given output holds beyond the size. A failure leaves no
// image made here. Reports nothing: the entry reports.
template <typename PerPlane>
PxmError scalePlanes(PxmContext* ctx, const pixr* source, const pixr* primary,
                     const ScaledSize& size, pixr** out, PerPlane perPlane) {
    if (*out && *out != source && sharesBuffer(*out, source)) return PXM_ERR_BAD_ARG;
    if (*out == source) return PXM_ERR_BAD_ARG;
    CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    PxmError err = pxmPrepareOutputEx(
        ctx, size.width, size.height, primary->depth, size.xRes, size.yRes, 32, source->planeCount,
        planeOf(source, 0)->colorModel, primary->attribute, out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return err;
    for (int32_t i = 0; i < source->planeCount; ++i) {
        err = perPlane(planeOf(source, i), planeOf(*out, i));
        if (err != PXM_OK) return err;
    }
    err = finishOutput(ctx, *out, size.width, size.height);
    if (err != PXM_OK) return err;
    guard.keep();
    return PXM_OK;
}

// Bordered-buffer view of a single plane for the cores.
struct Buffer {
    uint32_t* data;
    int32_t fullWidth, fullHeight, stride, depth;
};
inline Buffer bufferOf(const pixr* p) {
    return {p->data, p->width + 64, p->height + 64, (int32_t)p->bytesPerLine, p->depth};
}

// The output plane as the cores see it: the wanted size, which a given
// output up to its border smaller or larger holds.
inline Buffer outBufferOf(pixr* p, const ScaledSize& size) {
    return {p->data, size.width + 64, size.height + 64, (int32_t)p->bytesPerLine, p->depth};
}

// Pixel x of a row of depth d (1, 2, 4, 8), and writing one into a row
// whose pixel is still 0.
inline uint32_t pixelAt(const uint32_t* row, int64_t x, int32_t d) {
    const int64_t bit = x * d;
    return (row[bit >> 5] >> (32 - d - (bit & 31))) & ((1u << d) - 1);
}
inline void orPixelAt(uint32_t* row, int64_t x, int32_t d, uint32_t v) {
    const int64_t bit = x * d;
    row[bit >> 5] |= v << (32 - d - (bit & 31));
}

}  // namespace pxm
