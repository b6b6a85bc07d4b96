// Combining an image of any depth with a bilevel mask.
#include <pixmill/expand.h>
#include <pixmill/grbinop.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include "kernel_internal.h"
#include "pxm_internal.h"

namespace {
// Merges a one-bit mask into an image of depth 1, 2, 4 or 8, into a separate output or over the
// image itself. Depth 1 uses raster operations; deeper images go row by row, a lookup table
// widening the mask bits to pixel size so that whole 32-bit words can be combined. The entry
// checks its arguments and prepares the output, then hands sizes with the border included to the
// core, which strips it and chooses by depth.
constexpr char kSrcFile[] = "grbinop";

// The widened mask of output word k of a row of depth D.
template <int D, typename T>
inline uint32_t widened(const uint32_t* mask, size_t k, const T* t) {
    if constexpr (D == 2) {
        // Sixteen mask bits make one output word, the high half for even k: k = 3 reads the low
        // half of mask word 1, pixels 48 to 63. A table entry covers eight of them, hence two
        // lookups.
        const uint32_t m = (mask[k / 2] >> ((k & 1) ? 0 : 16)) & 0xFFFFu;
        return ((uint32_t)t[m >> 8] << 16) | t[m & 0xFF];
    } else if constexpr (D == 4) {
        return t[(mask[k / 4] >> (24 - 8 * (k % 4))) & 0xFFu];
    } else {
        // Four mask bits make one word, so two successive k share a byte, high nibble first: k = 5
        // takes the low nibble of byte 2, pixels 20 to 23.
        const uint32_t byte = (mask[k / 8] >> (24 - 8 * ((k / 2) % 4))) & 0xFFu;
        return t[(k & 1) ? byte & 15u : byte >> 4];
    }
}

// Under ones of the widened mask Keep passes the image and the other form writes 0; under zeros
// Keep writes ones and the other form passes the image. Each word is read before it is written, so
// out may be the image row.
template <int D, bool Keep, typename T>
void maskRow(const uint32_t* image, const uint32_t* mask, uint32_t* out, int32_t rowBytes,
             const T* t) {
    // Rounded up to whole words: 5 bytes become 2 words, so rows need room for up to 3 bytes more
    // than rowBytes.
    const size_t words = rowBytes > 0 ? ((size_t)rowBytes + 3) / 4 : 0;
    for (size_t k = 0; k < words; ++k) {
        const uint32_t e = widened<D>(mask, k, t);
        out[k] = Keep ? image[k] | ~e : image[k] & ~e;
    }
}

template <int D, typename T, typename Build>
PxmError greyCore(const uint8_t* image, int32_t imageStride, const uint8_t* mask,
                  int32_t maskStride, uint8_t* out, int32_t outStride, int32_t width,
                  int32_t height, bool keep, Build build) {
    T* table = nullptr;
    PxmError err = build(1, &table);
    if (err != PXM_OK) return err;
    const int32_t rowBytes = (int32_t)(((int64_t)width * D + 7) / 8);
    auto row = keep ? maskRow<D, true, T> : maskRow<D, false, T>;
    for (int32_t y = 0; y < height; ++y)
        row(reinterpret_cast<const uint32_t*>(image + (size_t)y * imageStride),
            reinterpret_cast<const uint32_t*>(mask + (size_t)y * maskStride),
            reinterpret_cast<uint32_t*>(out + (size_t)y * outStride), rowBytes, table);
    pxm::heapFree(table);
    // Clear mask bits past the last pixel turn into ones under Keep, so the padding has to be
    // cleared again. The other form can only clear bits.
    if (keep) pxmClearRowPadding(reinterpret_cast<uint32_t*>(out), width, height, outStride, D);
    return PXM_OK;
}

}  // namespace

extern "C" {

// The parameter is maskRow_ because maskRow would hide the template that the body calls.
#define PXM_MASK_KERNEL(name, depth, keep, T)                                       \
    void name(const uint32_t* imageRow, const uint32_t* maskRow_, uint32_t* outRow, \
              int32_t rowBytes, const T* table) {                                   \
        maskRow<depth, keep>(imageRow, maskRow_, outRow, rowBytes, table);          \
    }
PXM_MASK_KERNEL(pxmMaskKeep2, 2, true, uint16_t)
PXM_MASK_KERNEL(pxmMaskKeep4, 4, true, uint32_t)
PXM_MASK_KERNEL(pxmMaskKeep8, 8, true, uint32_t)
PXM_MASK_KERNEL(pxmMaskPaint2, 2, false, uint16_t)
PXM_MASK_KERNEL(pxmMaskPaint4, 4, false, uint32_t)
PXM_MASK_KERNEL(pxmMaskPaint8, 8, false, uint32_t)
#undef PXM_MASK_KERNEL

PxmError pxmCombineWithMaskCore(const uint32_t* image, int32_t fullWidth, int32_t fullHeight,
                                int32_t imageStride, int32_t depth, const uint32_t* mask,
                                int32_t maskStride, uint32_t* out, int32_t outStride,
                                int32_t code) {
    constexpr int32_t b2 = 2 * pxm::kBorder;
    if (!image || !mask || !out || fullWidth < b2 || fullHeight < b2 ||
        (code != PXM_ROP_OR && code != PXM_ROP_AND))
        return PXM_ERR_BAD_ARG;
    const int32_t w = fullWidth - b2, h = fullHeight - b2;
    // Polarity differs by depth: outside the mask AND leaves 0 at depth 1 but all ones in deeper
    // pixels, and under the mask OR writes 1 at depth 1 but 0 in deeper ones.
    const bool keep = code == PXM_ROP_AND;
    const uint8_t* m = pxm::areaOf(mask, maskStride, 1);
    switch (depth) {
        case 1: {
            // The mask is applied to what out already holds, so a separate output first receives a
            // copy of the image.
            PxmError err = PXM_OK;
            if (out != image)
                err = pxmRasterop(out, w, h, 32, 32, 0, 0, w, h, 1, outStride,
                                  PXM_ROP_SRC | PXM_ROP_NOCLIP, image, w, h, 0, 0, 32, 32, 1,
                                  imageStride);
            if (err == PXM_OK)
                err = pxmRasterop(out, w, h, 32, 32, 0, 0, w, h, 1, outStride,
                                  code | PXM_ROP_NOCLIP, mask, w, h, 0, 0, 32, 32, 1, maskStride);
            return err;
        }
        case 2:
            return greyCore<2, uint16_t>(pxm::areaOf(image, imageStride, 2), imageStride, m,
                                         maskStride, pxm::areaOf(out, outStride, 2), outStride, w,
                                         h, keep, pxmBuildExpandTable2);
        case 4:
            return greyCore<4, uint32_t>(pxm::areaOf(image, imageStride, 4), imageStride, m,
                                         maskStride, pxm::areaOf(out, outStride, 4), outStride, w,
                                         h, keep, pxmBuildExpandTable4);
        case 8:
            return greyCore<8, uint32_t>(pxm::areaOf(image, imageStride, 8), imageStride, m,
                                         maskStride, pxm::areaOf(out, outStride, 8), outStride, w,
                                         h, keep, pxmBuildExpandTable8);
        default:
            return PXM_ERR_DEPTH;
    }
}

PxmError pxmCombineWithMask(PxmContext* ctx, pixr* image, pixr* mask, int32_t code, pixr** out) {
    if (!image || !mask || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (code != PXM_ROP_OR && code != PXM_ROP_AND) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTHS_1248, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // An output over the image's pixels must be the image itself; none may
    // lie over the mask's.
    if ((*out != image && pxm::sharesBuffer(*out, image)) || pxm::sharesBuffer(*out, mask))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t dx = 0, dy = 0;
    // The output check is borrowed to compare the mask with the image; whatever it objects to is
    // reported as a size difference.
    if (pxmCheckOutput(ctx, image->width, image->height, 1, image->xRes, image->yRes, 32, 1,
                       PXM_MODEL_PLAIN, 0, mask, &dx, &dy) != PXM_OK)
        return PXM_FAIL(ctx, PXM_ERR_SIZE_DIFFERS);
    pxm::CreatedOutput guard(ctx, out);
    err = pxmPrepareOutputLike(ctx, image, out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    err = pxmCombineWithMaskCore(image->data, image->width + 64, image->height + 64,
                                 (int32_t)image->bytesPerLine, image->depth, mask->data,
                                 (int32_t)mask->bytesPerLine, (*out)->data,
                                 (int32_t)(*out)->bytesPerLine, code);
    if (err == PXM_OK && *out != image)
        err = pxm::finishOutput(ctx, *out, image->width, image->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

}  // extern "C"
