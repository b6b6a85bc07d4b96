// Image records: creation, sharing, destruction and buffer sizing.
#include <cstring>

#include <pixmill/rasterop.h>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "props3";

enum SizeMode { kAlloc = 0, kAllocZeroed = 1, kRealloc = 2 };

bool buildableDepth(int32_t d) {
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

// Allocates (mode 0), allocates zeroed (1) or reallocates (2) the pixel buffer
// of the given geometry through the pixel set.
PxmError sizeBuffer(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                    uint32_t border, int mode, uint32_t** buffer) {
    if (!buffer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if ((mode == kAlloc || mode == kAllocZeroed) && *buffer) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (mode == kRealloc && !*buffer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (mode < kAlloc || mode > kRealloc) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (width < 0 || height < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);

    pixr probe{};
    probe.planeCount = 1;
    probe.width = width;
    probe.height = height;
    probe.depth = depth;
    probe.border = border;
    uint32_t stride = 0;
    PxmError err = pxmCalcBytesPerLine(ctx, &probe, &stride);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!buildableDepth(depth)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);

    uint64_t bits = ((uint64_t)height * (uint64_t)depth + 31) & ~uint64_t{31};
    uint64_t rows = bits / (uint64_t)depth + 2 * (uint64_t)border;
    size_t size = 0;
    if (__builtin_mul_overflow((uint64_t)stride, rows, &size) || size > (size_t)PTRDIFF_MAX)
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);

    void* block = nullptr;
    if (mode == kAlloc)
        block = pxm::allocIn(ctx, PXM_SET_PIXELS, size);
    else if (mode == kAllocZeroed)
        block = pxm::callocIn(ctx, PXM_SET_PIXELS, stride, (size_t)rows);
    else
        block = pxm::reallocIn(ctx, PXM_SET_PIXELS, *buffer, size);
    if (!block) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    *buffer = static_cast<uint32_t*>(block);
    return PXM_OK;
}

void freeBuffer(PxmContext* ctx, uint32_t* buffer) { pxm::freeIn(ctx, PXM_SET_PIXELS, buffer); }

// Fills a single-plane record; takes *rec when it holds one, else allocates.
PxmError buildPlane(PxmContext* ctx, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                    uint32_t yRes, uint32_t border, uint32_t* data, pixr** rec) {
    if (!rec || !data) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (((int64_t)border * depth) % 32 != 0 || !buildableDepth(depth))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    bool made = false;
    pixr* r = *rec;
    if (!r) {
        r = pxm::newRecord<pixr>(ctx);
        if (!r) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
        made = true;
    }
    std::memset(r, 0, sizeof *r);
    r->planeCount = 1;
    r->width = width;
    r->height = height;
    r->depth = depth;
    r->border = border;
    r->xRes = xRes;
    r->yRes = yRes;
    r->colorModel = PXM_MODEL_PLAIN;
    uint32_t stride = 0;
    PxmError err = pxmCalcBytesPerLine(ctx, r, &stride);
    if (err != PXM_OK) {
        if (made) pxm::freeRecord(ctx, r);
        return PXM_FAIL(ctx, err);
    }
    r->bytesPerLine = stride;
    r->data = data;
    r->next = r;
    r->prev = r;
    *rec = r;
    return PXM_OK;
}

// Fills a record of planeCount planes over the given buffers (one per plane).
PxmError buildFull(PxmContext* ctx, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                   uint32_t yRes, uint32_t border, int32_t planeCount, uint32_t model,
                   uint32_t attribute, uint32_t* const* buffers, pixr** rec) {
    if (!rec || !buffers) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (((int64_t)border * depth) % 32 != 0 || !buildableDepth(depth))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (model < 1 || model > 6 || planeCount < 1 || planeCount > PXM_BUILD_MAX_PLANES)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (planeCount == 1) {
        PxmError err = buildPlane(ctx, width, height, depth, xRes, yRes, border, buffers[0], rec);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        (*rec)->colorModel = model;
        (*rec)->attribute = attribute;
        return PXM_OK;
    }
    bool made = false;
    pixr* r = *rec;
    if (!r) {
        r = pxm::newRecord<pixr>(ctx);
        if (!r) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
        made = true;
    }
    pixr* planes[PXM_BUILD_MAX_PLANES] = {};
    for (int32_t i = 0; i < planeCount; ++i) {
        PxmError err =
            buildPlane(ctx, width, height, depth, xRes, yRes, border, buffers[i], &planes[i]);
        if (err != PXM_OK) {
            for (int32_t k = 0; k < i; ++k) pxm::freeRecord(ctx, planes[k]);
            if (made) pxm::freeRecord(ctx, r);
            return PXM_FAIL(ctx, err);
        }
        planes[i]->colorModel = model;
        planes[i]->attribute = attribute;
    }
    std::memset(r, 0, sizeof *r);
    r->planeCount = (uint16_t)planeCount;
    for (int32_t i = 0; i < planeCount; ++i) r->planes[i] = planes[i];
    *rec = r;
    return PXM_OK;
}

// Clears everything of a fresh buffer but the pixels of the image area:
// border, row padding and the rounding rows below the image.
void clearAllButPixels(pixr* img) {
    auto* base = reinterpret_cast<uint8_t*>(img->data);
    size_t stride = img->bytesPerLine;
    size_t b = img->border;
    uint64_t bits = ((uint64_t)img->height * (uint64_t)img->depth + 31) & ~uint64_t{31};
    size_t rows = (size_t)(bits / (uint64_t)img->depth) + 2 * b;
    size_t leftBytes = b * (size_t)img->depth / 8;
    size_t words = pxm::rowWords(img->width, img->depth);
    uint32_t mask = pxm::lastWordMask(img->width, img->depth);
    std::memset(base, 0, b * stride);
    for (size_t y = b; y < b + (size_t)img->height; ++y) {
        uint8_t* row = base + y * stride;
        std::memset(row, 0, leftBytes);
        uint32_t* pix = reinterpret_cast<uint32_t*>(row + leftBytes);
        if (words) pix[words - 1] &= mask;
        size_t used = leftBytes + 4 * words;
        std::memset(row + used, 0, stride - used);
    }
    size_t below = b + (size_t)img->height;
    std::memset(base + below * stride, 0, (rows - below) * stride);
}

// A single-plane image over a buffer from sizing mode kAlloc or
// kAllocZeroed; *out is written only on success. The caller reports.
PxmError createPlain(PxmContext* ctx, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                     uint32_t yRes, uint32_t border, int mode, pixr** out) {
    if (!out) return PXM_ERR_NULL_POINTER;
    uint32_t* buffer = nullptr;
    PxmError err = sizeBuffer(ctx, width, height, depth, border, mode, &buffer);
    if (err != PXM_OK) return err;
    pixr* rec = nullptr;
    err = buildPlane(ctx, width, height, depth, xRes, yRes, border, buffer, &rec);
    if (err != PXM_OK) {
        freeBuffer(ctx, buffer);
        return err;
    }
    *out = rec;
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmCreateImage(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                        uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out) {
    PxmError err = createPlain(ctx, width, height, depth, xRes, yRes, border, kAllocZeroed, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmCreateImageNoClear(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                               uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out) {
    PxmError err = createPlain(ctx, width, height, depth, xRes, yRes, border, kAlloc, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    clearAllButPixels(*out);
    return PXM_OK;
}

PxmError pxmCreateImageEx(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                          uint32_t colorModel, uint32_t attribute, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (planeCount < 1 || planeCount > PXM_BUILD_MAX_PLANES) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    uint32_t* buffers[PXM_BUILD_MAX_PLANES] = {};
    PxmError err = PXM_OK;
    for (int32_t i = 0; i < planeCount && err == PXM_OK; ++i)
        err = sizeBuffer(ctx, width, height, depth, border, kAllocZeroed, &buffers[i]);
    pixr* rec = nullptr;
    if (err == PXM_OK)
        err = buildFull(ctx, width, height, depth, xRes, yRes, border, planeCount, colorModel,
                        attribute, buffers, &rec);
    if (err != PXM_OK) {
        for (uint32_t* b : buffers) freeBuffer(ctx, b);
        return PXM_FAIL(ctx, err);
    }
    *out = rec;
    return PXM_OK;
}

PxmError pxmCreatePlaneSet(PxmContext* ctx, pixr** planes, int32_t count, uint32_t colorModel,
                           pixr** out) {
    if (!out || !planes) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (count < 1 || count > PXM_MAX_PLANES) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (colorModel < 1 || colorModel > 6) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (int32_t i = 0; i < count; ++i) {
        PxmError err = pxmValidateImage(ctx, planes[i], PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                                        PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_ANY_BORDER);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    auto* r = pxm::newRecord<pixr>(ctx);
    if (!r) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    uint32_t xRes = planes[0]->xRes, yRes = planes[0]->yRes;
    r->planeCount = (uint16_t)count;
    for (int32_t i = 0; i < count; ++i) {
        r->planes[i] = planes[i];
        planes[i]->colorModel = colorModel;
        planes[i]->xRes = xRes;
        planes[i]->yRes = yRes;
    }
    *out = r;
    return PXM_OK;
}

PxmError pxmCreateImageLike(PxmContext* ctx, const pixr* source, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const pixr* p = source->planeCount > 1 ? source->planes[0] : source;
    pixr* primary = nullptr;
    err = pxmGetPrimaryPlane(ctx, const_cast<pixr*>(source), &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    err = pxmCreateImageEx(ctx, primary->width, primary->height, primary->depth, primary->xRes,
                           primary->yRes, primary->border, source->planeCount, p->colorModel,
                           primary->attribute, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmCreateSharedImage(PxmContext* ctx, pixr* source, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmValidateImage(ctx, source, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (*out == source) return PXM_OK;
    int32_t count = source->planeCount;
    if (count > PXM_BUILD_MAX_PLANES) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pixr* srcPlanes[PXM_BUILD_MAX_PLANES] = {};
    uint32_t* buffers[PXM_BUILD_MAX_PLANES] = {};
    for (int32_t i = 0; i < count; ++i) {
        srcPlanes[i] = count > 1 ? source->planes[i] : source;
        if (!srcPlanes[i]) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
        buffers[i] = srcPlanes[i]->data;
    }
    const pixr* p0 = srcPlanes[0];
    // A reused single-plane record leaves its ring first; when it was the
    // last holder of its buffer, that buffer goes with it.
    pixr* reuse = *out;
    if (reuse && reuse->planeCount == 1) {
        if (reuse->next == reuse) {
            bool shared = false;
            for (int32_t i = 0; i < count; ++i) shared |= buffers[i] == reuse->data;
            if (!shared) freeBuffer(ctx, reuse->data);
        } else {
            reuse->prev->next = reuse->next;
            reuse->next->prev = reuse->prev;
        }
        reuse->next = reuse->prev = reuse;
        reuse->data = nullptr;
    }
    pixr* rec = reuse;
    err = buildFull(ctx, p0->width, p0->height, p0->depth, p0->xRes, p0->yRes, p0->border, count,
                    p0->colorModel, p0->attribute, buffers, &rec);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < count; ++i) {
        pixr* np = count > 1 ? rec->planes[i] : rec;
        pixr* sp = srcPlanes[i];
        // Copy the plane's own attributes and stride, then join its ring.
        np->width = sp->width;
        np->height = sp->height;
        np->depth = sp->depth;
        np->bytesPerLine = sp->bytesPerLine;
        np->xRes = sp->xRes;
        np->yRes = sp->yRes;
        np->colorModel = sp->colorModel;
        np->attribute = sp->attribute;
        np->layoutFlag = sp->layoutFlag;
        np->next = sp;
        np->prev = sp->prev;
        sp->prev->next = np;
        sp->prev = np;
    }
    *out = rec;
    return PXM_OK;
}

PxmError pxmDestroyImage(PxmContext* ctx, pixr** image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* r = *image;
    if (!r) return PXM_OK;
    PxmError result = PXM_OK;
    if (r->planeCount > 1) {
        for (int i = 0; i < r->planeCount && i < PXM_MAX_PLANES; ++i) {
            PxmError err = pxmDestroyImage(ctx, &r->planes[i]);
            if (err != PXM_OK && result == PXM_OK) result = PXM_FAIL(ctx, err);
        }
    } else if (r->next == r || !r->next) {
        freeBuffer(ctx, r->data);
    } else {
        r->prev->next = r->next;
        r->next->prev = r->prev;
    }
    pxm::freeRecord(ctx, r);
    *image = nullptr;
    return result;
}

PxmError pxmReallocImageData(PxmContext* ctx, pixr* image) {
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int32_t count = image->planeCount;
    for (int32_t i = 0; i < count; ++i) {
        pixr* p = count > 1 ? image->planes[i] : image;
        uint32_t* data = p->data;
        err = sizeBuffer(ctx, p->width, p->height, p->depth, p->border, kRealloc, &data);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        pixr* q = p;
        do {
            q->data = data;
            q = q->next;
        } while (q && q != p);
    }
    return PXM_OK;
}

PxmError pxmClearBorder(uint32_t* data, int32_t fullWidth, int32_t fullHeight, int32_t stride,
                        int32_t depth) {
    const int32_t op = PXM_ROP_CLEAR + PXM_ROP_NOCLIP;
    auto clear = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
        return pxmRasterop(data, fullWidth, fullHeight, 0, 0, x, y, w, h, depth, stride, op,
                           nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
    };
    PxmError err = clear(0, 0, fullWidth, 32);
    if (err == PXM_OK) err = clear(0, 32, 32, fullHeight - 64);
    if (err == PXM_OK) err = clear(fullWidth - 32, 32, 32, fullHeight - 64);
    if (err == PXM_OK) err = clear(0, fullHeight - 32, fullWidth, 32);
    return err;
}

}  // extern "C"
