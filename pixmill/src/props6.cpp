// Inversion, border fills, crop and rectangle fill.
#include <pixmill/progress.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>

#include <cstring>

#include "pxm_internal.h"

namespace {
// Inverts, crops and fills images, along with the 32-pixel frame around them. The image entry
// points check their arguments first, then loop over words plane by plane or hand the pixels to
// raster operations; in pxmImageRasterop coordinates count from the top-left pixel, so the frame
// begins at -32. Rows are 32-bit words with the leftmost pixel in the top bits, which puts 8-bit
// pixel x at byte x ^ 3. Inversion works in place or into an output, the crop builds a new image,
// and the fills write straight into the caller's pixels.
constexpr char kSrcFile[] = "props6";

// Flips one plane a word at a time. The last word is XORed with a mask of the bits inside the
// width, so the padding keeps its value: at width 5 and depth 8 a row has two words, and just the
// top byte of the second one flips.
void invertInPlace(pixr* p) {
    size_t words = pxm::rowWords(p->width, p->depth);
    uint32_t mask = pxm::lastWordMask(p->width, p->depth);
    uint32_t* origin = pxm::originOf(p);
    for (int32_t y = 0; y < p->height; ++y) {
        uint32_t* row = pxm::rowAt(origin, (size_t)y, p->bytesPerLine);
        for (size_t k = 0; k + 1 < words; ++k) row[k] = ~row[k];
        if (words) row[words - 1] ^= mask;
    }
}

}  // namespace

extern "C" {

PxmError pxmInvertImage(PxmContext* ctx, pixr* source, pixr** out) {
    const pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, source, PXM_ACCEPT_DEPTHS_1248, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    // With *out equal to source nothing is prepared or finished; each plane then meets itself in
    // the loop and is inverted in place.
    if (*out != source) {
        err = pxmPrepareOutputLike(ctx, source, out, &dx, &dy, made.flag());
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    for (int32_t i = 0; i < source->planeCount; ++i) {
        pixr* s = pxm::planeOf(source, i);
        pixr* d = pxm::planeOf(*out, i);
        if (s == d) {
            invertInPlace(s);
            continue;
        }
        err = pxmRasterop(d->data, d->width, d->height, 32, 32, 0, 0, s->width, s->height, s->depth,
                          (int32_t)d->bytesPerLine, PXM_ROP_NOT_SRC, s->data, s->width, s->height,
                          0, 0, 32, 32, s->depth, (int32_t)s->bytesPerLine);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    if (*out != source) {
        err = pxm::finishOutput(ctx, *out, primary->width, primary->height);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    made.keep();
    return PXM_OK;
}

// Works on a raw 8-bit buffer with rows of stride bytes. Border rows are filled over their full
// stride; the rows between get the left border, the unused pixels of the last word and the rest of
// the stride, so the inner pixels stay as they were.
PxmError pxmFillBorder8(PxmContext* ctx, uint32_t* buffer, int32_t fullWidth, int32_t fullHeight,
                        int32_t stride, int32_t border, uint8_t value) {
    if (!buffer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (border < 0 || fullWidth < 2 * border || fullHeight < 2 * border)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    auto* base = reinterpret_cast<uint8_t*>(buffer);
    int32_t w = fullWidth - 2 * border;
    size_t used = (size_t)border + 4 * pxm::rowWords(w, 8);  // left border + pixel words
    // The stride must hold the left border and the row's words.
    if (stride < 0 || (size_t)stride < used) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    std::memset(base, value, (size_t)border * stride);
    std::memset(base + (size_t)(fullHeight - border) * stride, value, (size_t)border * stride);
    for (int32_t y = border; y < fullHeight - border; ++y) {
        uint8_t* row = base + (size_t)y * stride;
        std::memset(row, value, (size_t)border);
        // Inner pixels lie in reversed byte order within a word, so a plain memset from w would
        // hit real pixels. With border 32 and w = 5, used is 40 and x = 5, 6, 7 write bytes 38,
        // 37, 36, while byte 39 holds pixel 4 and is spared.
        for (int32_t x = w; (size_t)border + (size_t)x < used; ++x)
            row[(size_t)border + ((size_t)x ^ 3)] = value;
        std::memset(row + used, value, (size_t)stride - used);
    }
    return PXM_OK;
}

// Paints the frame as four bands that don't overlap: top and bottom take the corners, left and
// right the height between. For a 100 x 50 image W is 164 and H is 114, so the bottom band starts
// at y = 50 and the right one at x = 100.
PxmError pxmFillBorder(PxmContext* ctx, pixr* image, int32_t flag) {
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int32_t W = 0, H = 0;
    pxmGetFullWidth(ctx, image, &W);
    pxmGetFullHeight(ctx, image, &H);
    int32_t b = 32;
    // The bands lie outside the image, so clipping to its bounds would drop them.
    int32_t op = (flag ? PXM_ROP_SET : PXM_ROP_CLEAR) + PXM_ROP_NOCLIP;
    auto band = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        return pxmImageRasterop(ctx, 0, 0, nullptr, op, x, y, w, h, image);
    };
    err = band(-b, -b, W, b);
    if (err == PXM_OK) err = band(-b, 0, b, H - 2 * b);
    if (err == PXM_OK) err = band(-b, H - 2 * b, W, b);
    if (err == PXM_OK) err = band(W - 2 * b, 0, b, H - 2 * b);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmCropImage(PxmContext* ctx, pixr* image, const PxmRect* rect, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!rect) {
        err = pxmDuplicateImage(ctx, image, out);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        return PXM_OK;
    }
    uint8_t inside = 0;
    PxmRect* area = nullptr;
    err = pxmIsRectInImage(ctx, image, rect, &inside);
    if (err == PXM_OK)
        err = inside ? pxmCopyRect(ctx, rect, &area) : pxmClipRectToImage(ctx, image, rect, &area);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);

    // The new image stays in this local until the copy has worked, so a failure on the way leaves
    // *out null. From here errors are kept in err instead of returned at once, so that area is
    // destroyed on either path.
    pixr* result = nullptr;
    pixr* primary = nullptr;
    const pixr* p0 = pxm::planeOf(image, 0);
    if (ZiReportProgress() != 0) err = PXM_ERR_CANCELLED;
    if (err == PXM_OK) err = pxmGetPrimaryPlane(ctx, image, &primary);
    if (err == PXM_OK)
        err = pxmCreateImageEx(ctx, area->width, area->height, primary->depth, primary->xRes,
                               primary->yRes, 32, image->planeCount, p0->colorModel,
                               primary->attribute, &result);
    if (err == PXM_OK && ZiReportProgress() != 0) err = PXM_ERR_CANCELLED;
    if (err == PXM_OK && area->width > 0 && area->height > 0)
        err = pxmImageRasterop(ctx, area->x, area->y, image, PXM_ROP_SRC, 0, 0, area->width,
                               area->height, result);
    pxmDestroyRect(ctx, &area);
    if (err != PXM_OK) {
        pxmDestroyImage(ctx, &result);
        return PXM_FAIL(ctx, err);
    }
    *out = result;
    return PXM_OK;
}

PxmError pxmFillRect(PxmContext* ctx, pixr* image, const PxmRect* rect, const uint8_t* values) {
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTHS_1248,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!values) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int count = image->planeCount;
    pixr* p0 = pxm::planeOf(image, 0);
    int32_t depth = p0->depth;
    // The area, clipped to the image.
    int64_t x0 = 0, y0 = 0, x1 = p0->width, y1 = p0->height;
    if (rect) {
        x0 = rect->x > 0 ? rect->x : 0;
        y0 = rect->y > 0 ? rect->y : 0;
        // The sums are made in 64 bits because x + width can exceed int32_t. In a wide enough
        // image, x = -3 with width 10 gives x0 = 0 and x1 = 7.
        int64_t rx = (int64_t)rect->x + rect->width, ry = (int64_t)rect->y + rect->height;
        x1 = rx < x1 ? rx : x1;
        y1 = ry < y1 ? ry : y1;
    }
    if (rect && (rect->width < 0 || rect->height < 0)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // A value too large for the depth would spill into neighbouring pixels when shifted: depth 2
    // takes 0 to 3, depth 4 takes 0 to 15. Depth 1 is exempt, as any nonzero values[0] means set.
    for (int i = 0; i < count; ++i)
        if (depth < 8 && values[i] >= (1u << depth) && depth != 1)
            return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (x1 <= x0 || y1 <= y0) return PXM_OK;
    int32_t x = (int32_t)x0, y = (int32_t)y0, w = (int32_t)(x1 - x0), h = (int32_t)(y1 - y0);
    if (depth == 1) {
        int32_t op = values[0] ? PXM_ROP_SET : PXM_ROP_CLEAR;
        err = pxmImageRasterop(ctx, 0, 0, nullptr, op, x, y, w, h, image);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        return PXM_OK;
    }
    // Write the first row of every plane, then copy it down.
    int32_t perWord = 32 / depth;
    for (int i = 0; i < count; ++i) {
        pixr* p = pxm::planeOf(image, i);
        uint32_t* row = pxm::rowAt(pxm::originOf(p), (size_t)y, p->bytesPerLine);
        uint32_t v = values[i];
        for (int32_t k = x; k < x + w; ++k) {
            // At depth 4, k = 10 is pixel 2 of word 1, and its shift is 32 - 4 * 3 = 20.
            int shift = 32 - depth * (k % perWord + 1);
            uint32_t mask = ((1u << depth) - 1) << shift;
            row[k / perWord] = (row[k / perWord] & ~mask) | (v << shift);
        }
    }
    for (int32_t r = y + 1; r < y + h; ++r) {
        err = pxmImageRasterop(ctx, x, y, image, PXM_ROP_SRC, x, r, w, 1, image);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

}  // extern "C"
