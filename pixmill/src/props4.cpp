// Duplication and the bordered-buffer cores.
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstring>

#include "pxm_internal.h"

namespace {
// Copies images whose pixels sit inside a 32-pixel border and keeps the bits outside the pixels
// clear. The buffer functions take raw word pointers and sizes that include the border, except for
// the in-place expansion, which takes the plain image size. pxmDuplicateImage ties the parts
// together: it obtains an output, copies each plane into it and lets finishOutput clear whatever
// the size difference leaves over.
constexpr char kSrcFile[] = "props4";

using pxm::rasterDepth;

}  // namespace

extern "C" {

PxmError pxmClearRowPadding(uint32_t* origin, int32_t width, int32_t height, int32_t stride,
                            int32_t depth) {
    if (!rasterDepth(depth) || !origin) return PXM_ERR_BAD_ARG;
    uint32_t mask = pxm::lastWordMask(width, depth);
    // Nothing to clear when the last word is full. An empty row has no last word, and the index
    // computed next would wrap below zero.
    if (mask == 0xFFFFFFFFu || width <= 0) return PXM_OK;
    size_t last = pxm::rowWords(width, depth) - 1;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t& w = pxm::rowAt(origin, (size_t)y, (size_t)stride)[last];
        // Writes only where a padding bit is set, so words that are already clean are not
        // modified. At width 5 and depth 8 a row has 40 bits, so its second word keeps 8 bits and
        // loses 24.
        if (w & ~mask) w &= mask;
    }
    return PXM_OK;
}

// Copies the interior only; the destination's top, left and bottom borders stay as they are. Both
// buffers are addressed with the source's size but their own strides.
PxmError pxmCopyBordered(const uint32_t* srcData, int32_t fullWidth, int32_t fullHeight,
                         int32_t depth, int32_t srcStride, uint32_t* dstData, int32_t dstStride) {
    if (!rasterDepth(depth) || !srcData || !dstData) return PXM_ERR_BAD_ARG;
    int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w <= 0 || h <= 0) return PXM_OK;
    size_t bytes = 4 * pxm::rowWords(w, depth);
    // Width of the left border in bytes: 32 pixels of depth bits are 4 x depth bytes, or depth
    // words, hence the + depth on the word pointer below.
    size_t in = 4 * (size_t)depth;
    for (int32_t y = 0; y < h; ++y) {
        const auto* s = reinterpret_cast<const uint8_t*>(pxm::rowAt(srcData, y + 32, srcStride));
        auto* d = reinterpret_cast<uint8_t*>(pxm::rowAt(dstData, y + 32, dstStride));
        std::memmove(d + in, s + in, bytes);
    }
    // Whole words were copied, so the last one may have brought along source border pixels; they
    // are cleared here.
    return pxmClearRowPadding(pxm::rowAt(dstData, 32, dstStride) + depth, w, h, dstStride, depth);
}

// Clears the dx columns right of the image and the dy rows below it, both lying in the border.
PxmError pxmClearOverhangBuffer(uint32_t* data, int32_t fullWidth, int32_t fullHeight,
                                int32_t stride, int32_t depth, int32_t dx, int32_t dy) {
    if (!rasterDepth(depth) || !data) return PXM_ERR_BAD_ARG;
    int32_t w = fullWidth - 64, h = fullHeight - 64;
    const int32_t op = PXM_ROP_CLEAR + PXM_ROP_NOCLIP;
    if (dx > 0) {
        int64_t lastBit = (int64_t)(w + 32) * depth - 1;  // column w - 1, buffer coordinates
        int64_t endBit = (int64_t)(w + 32 + dx) * depth - 1;
        // When the strip ends in the word that holds the last pixel, masking that word is enough.
        // With depth 1, width 5 and dx 3, bits 36 and 39 are both in word 1; with width 30 and dx
        // 4, bits 61 and 65 fall in words 1 and 2, so the raster operation is used.
        if (w > 0 && lastBit / 32 == endBit / 32) {
            pxmClearRowPadding(pxm::rowAt(data, 32, stride) + depth, w, h, stride, depth);
        } else {
            PxmError err = pxmRasterop(data, fullWidth, fullHeight, 32, 32, w, 0, dx, h, depth,
                                       stride, op, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
            if (err != PXM_OK) return err;
        }
    }
    // This strip spans the full buffer width, so it also covers the corner where both overhangs
    // meet.
    if (dy > 0)
        return pxmRasterop(data, fullWidth, fullHeight, 0, 32, 0, h, fullWidth, dy, depth, stride,
                           op, nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    return PXM_OK;
}

// Spreads tightly packed rows at the start of the buffer into the bordered layout. The buffer must
// already hold (height + 64) rows of the new stride.
PxmError pxmExpandToBorderedInPlace(uint32_t* buffer, int32_t width, int32_t height, int32_t depth,
                                    int32_t packedRowBytes) {
    if (!rasterDepth(depth) || !buffer) return PXM_ERR_BAD_ARG;
    if (width < 0 || height < 0 || packedRowBytes < 0) return PXM_ERR_BAD_ARG;
    // For 10 packed bytes at depth 8 this gives 12, and a stride of 64 + 12 = 76.
    size_t rowBytes = 4 * (((size_t)packedRowBytes + 3) / 4);
    size_t stride = 8 * (size_t)depth + rowBytes;
    size_t side = 4 * (size_t)depth;
    size_t pixelBytes = 4 * pxm::rowWords(width, depth);
    if (pixelBytes > rowBytes) pixelBytes = rowBytes;
    uint32_t mask = pxm::lastWordMask(width, depth);
    auto* base = reinterpret_cast<uint8_t*>(buffer);
    // Goes bottom-up, because each row moves to a higher address. In the example above row 0 lands
    // at byte 32 x 76 = 2432, inside packed row 243, which must have been moved by then.
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* src = base + (size_t)y * (size_t)packedRowBytes;
        uint8_t* row = base + (size_t)(y + 32) * stride;
        // Limited to the packed size, so that rounding up to words does not read into the next
        // packed row.
        size_t take = pixelBytes < (size_t)packedRowBytes ? pixelBytes : (size_t)packedRowBytes;
        std::memmove(row + side, src, take);
        std::memset(row + side + take, 0, stride - side - take);
        std::memset(row, 0, side);
        if (pixelBytes >= 4) {
            auto* lastWord = reinterpret_cast<uint32_t*>(row + side + pixelBytes - 4);
            *lastWord &= mask;
        }
    }
    // Comes last, since the top border lies over the packed source rows.
    std::memset(base, 0, 32 * stride);
    std::memset(base + (size_t)(height + 32) * stride, 0, 32 * stride);
    return PXM_OK;
}

PxmError pxmDuplicateImage(PxmContext* ctx, const pixr* source, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTHS_1248, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_ANY_BORDER, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (*out == source) return PXM_OK;
    const int32_t count = source->planeCount;
    // Required by the call below but not used further; finishOutput works out the differences
    // again.
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    err = pxmPrepareOutputEx(ctx, primary->width, primary->height, primary->depth, primary->xRes,
                             primary->yRes, primary->border, count,
                             pxm::planeOf(source, 0)->colorModel, primary->attribute, out, &dx, &dy,
                             made.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < count && err == PXM_OK; ++i) {
        const pixr* s = pxm::planeOf(source, i);
        pixr* d = pxm::planeOf(*out, i);
        if (s->border == 32) {
            // A reused output may be up to 32 pixels smaller than the source in each direction;
            // the excess then lands in its border, and finishOutput clears it afterwards.
            err = pxmCopyBordered(s->data, s->width + 64, s->height + 64, s->depth,
                                  (int32_t)s->bytesPerLine, d->data, (int32_t)d->bytesPerLine);
        } else {
            size_t bytes = 0;
            err = pxmCalcImageBytes(ctx, s, &bytes);
            if (err == PXM_OK) std::memcpy(d->data, s->data, bytes);
        }
    }
    if (err == PXM_OK && primary->border == 32)
        err = pxm::finishOutput(ctx, *out, primary->width, primary->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

}  // extern "C"
