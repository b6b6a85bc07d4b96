// Saturating difference of two grey images, word-parallel.
#include <pixmill/logicops.h>
#include <pixmill/props.h>

#include "pxm_internal.h"

namespace {
// Computes a - b per pixel, with 0 where b is larger, for depths 4 and 8. pxmSubtractImages checks
// two images, prepares an output of their common size and hands the raw data to
// pxmSubtractBuffers, which picks the row kernel by depth and walks the area inside the 32-pixel
// border. The kernels treat a 32-bit word as eight or four lanes and need no loop over pixels.
constexpr char kSrcFile[] = "intops2";

// max(a - b, 0) in every lane; top holds the top bit of every lane, shift
// is the lane width minus one.
template <uint32_t top, int shift>
inline uint32_t subtractLanes(uint32_t a, uint32_t b) {
    constexpr uint32_t low = ~top;
    // Top bit of d per lane: the low bits of a are >= those of b (no
    // borrow crosses lanes: a | top exceeds b & low in every lane).
    uint32_t d = (a | top) - (b & low);
    // ge is set where a has the top bit and b lacks it, or where the top bits match and d shows
    // that the low bits suffice. For 8-bit a = 5, b = 3: d = 0x85 - 0x03 = 0x82, so ge = 0x80.
    uint32_t ge = ((a & ~b) | (~(a ^ b) & d)) & top;
    // Widens ge to a full lane mask: 0x80 - 0x01 = 0x7F, and | 0x80 gives 0xFF; a lane with ge = 0
    // stays 0.
    uint32_t m = (ge - (ge >> shift)) | ge;
    // Lanes with a < b are zeroed on both sides and the others have a >= b, so no lane borrows
    // from its neighbour.
    return (a & m) - (b & m);
}

template <uint32_t top, int shift>
void subtractRow(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t wordCount) {
    // Word k of both inputs is read before out[k] is written, so out may be the same row as a or
    // b.
    for (int32_t k = 0; k < wordCount; ++k) out[k] = subtractLanes<top, shift>(a[k], b[k]);
}

uint32_t resDistance(uint32_t a, uint32_t b) {
    return a > b ? a - b : b - a;
}

}  // namespace

extern "C" {

void pxmSubtractRow8(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t wordCount) {
    subtractRow<0x80808080u, 7>(a, b, out, wordCount);
}

void pxmSubtractRow4(const uint32_t* a, const uint32_t* b, uint32_t* out, int32_t wordCount) {
    subtractRow<0x88888888u, 3>(a, b, out, wordCount);
}

PxmError pxmSubtractBuffers(const uint32_t* aData, int32_t aStride, const uint32_t* bData,
                            int32_t bStride, int32_t fullWidth, int32_t fullHeight, int32_t depth,
                            uint32_t* outData, int32_t outStride) {
    void (*kernel)(const uint32_t*, const uint32_t*, uint32_t*, int32_t) = nullptr;
    if (depth == 8) kernel = pxmSubtractRow8;
    if (depth == 4) kernel = pxmSubtractRow4;
    if (!kernel) return PXM_ERR_DEPTH;
    if (!aData || !bData || !outData) return PXM_ERR_BAD_ARG;
    if (aStride < 0 || bStride < 0 || outStride < 0) return PXM_ERR_BAD_ARG;
    const int32_t w = fullWidth - 64, h = fullHeight - 64;
    if (w < 0 || h < 0) return PXM_ERR_BAD_ARG;
    const size_t words = pxm::rowWords(w, depth);
    // An empty width must leave here, because the loop writes ro[words - 1].
    if (words == 0) return PXM_OK;
    const uint32_t mask = pxm::lastWordMask(w, depth);
    const size_t in = (size_t)depth;  // 32 pixels of border in words
    for (int32_t y = 0; y < h; ++y) {
        const uint32_t* ra = pxm::rowAt(aData, (size_t)y + 32, (size_t)aStride) + in;
        const uint32_t* rb = pxm::rowAt(bData, (size_t)y + 32, (size_t)bStride) + in;
        uint32_t* ro = pxm::rowAt(outData, (size_t)y + 32, (size_t)outStride) + in;
        kernel(ra, rb, ro, (int32_t)words);
        // The inputs may be wider than the result: keep the output's padding 0.
        ro[words - 1] &= mask;
    }
    return PXM_OK;
}

PxmError pxmSubtractImages(PxmContext* ctx, const pixr* a, const pixr* b, pixr** out) {
    if (!a || !b || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, a, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err == PXM_OK)
        err = pxmValidateImage(ctx, b, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_ANY_DEPTH,
                               PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (a->depth != b->depth) return PXM_FAIL(ctx, PXM_ERR_DEPTH_DIFFERS);
    if (resDistance(a->xRes, b->xRes) > 0x10000 || resDistance(a->yRes, b->yRes) > 0x10000)
        return PXM_FAIL(ctx, PXM_ERR_RESOLUTION_DIFFERS);

    int32_t w = a->width < b->width ? a->width : b->width;
    int32_t h = a->height < b->height ? a->height : b->height;
    int32_t dx = 0, dy = 0;
    pxm::CreatedOutput made(ctx, out);
    err = pxmPrepareOutput(ctx, w, h, a->depth, a->xRes, a->yRes, 32, out, &dx, &dy, made.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* o = *out;
    // Should the prepared output be smaller than asked, only the part it holds is computed.
    if (o->width < w) w = o->width;
    if (o->height < h) h = o->height;
    // pxmSubtractBuffers expects sizes that include the border on both sides, hence + 64. It also
    // refuses depths other than 4 and 8, which the validation above lets through.
    err = pxmSubtractBuffers(a->data, (int32_t)a->bytesPerLine, b->data, (int32_t)b->bytesPerLine,
                             w + 64, h + 64, a->depth, o->data, (int32_t)o->bytesPerLine);
    if (err == PXM_OK) err = pxm::finishOutput(ctx, o, w, h);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    return PXM_OK;
}

}  // extern "C"
