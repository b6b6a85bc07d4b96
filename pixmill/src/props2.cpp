// Image record accessors and the image validator.
#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "props2";

PxmError validateAll(PxmContext* ctx, const pixr* img) {
    return pxmValidateImage(ctx, img, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                            PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_ANY_BORDER);
}

// Index of the primary plane of a multi-plane record.
int primaryIndex(const pixr* img) {
    const pixr* p0 = img->planes[0];
    return (p0 && (p0->colorModel == 1 || p0->colorModel == 2)) ? 1 : 0;
}

// Validates, checks the output and resolves the plane that answers.
template <typename Out>
PxmError getterPlane(PxmContext* ctx, const pixr* img, Out* out, const pixr** plane) {
    PxmError err = validateAll(ctx, img);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *plane = img->planeCount > 1 ? img->planes[primaryIndex(img)] : img;
    return PXM_OK;
}

// Applies store to the record or to every plane of a multi-plane record.
template <typename Fn>
PxmError setEvery(PxmContext* ctx, pixr* img, Fn store) {
    PxmError err = validateAll(ctx, img);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (img->planeCount > 1) {
        for (int i = 0; i < img->planeCount; ++i) {
            err = validateAll(ctx, img->planes[i]);
            if (err != PXM_OK) return PXM_FAIL(ctx, err);
            store(img->planes[i]);
        }
    } else {
        store(img);
    }
    return PXM_OK;
}

bool strideOf(int64_t width, int64_t depth, int64_t border, uint32_t* out) {
    int64_t s = 4 * ((width * depth + 31) / 32) + border * depth / 4;
    if (width < 0 || s > INT32_MAX) return false;
    *out = (uint32_t)s;
    return true;
}

}  // namespace

#define PXM_GETTER(name, Type, expr)                                   \
    PxmError name(PxmContext* ctx, const pixr* image, Type* out) {     \
        const pixr* p = nullptr;                                       \
        PxmError err = getterPlane(ctx, image, out, &p);               \
        if (err != PXM_OK) return err;                                 \
        *out = (expr);                                                 \
        return PXM_OK;                                                 \
    }

extern "C" {

PxmError pxmValidateImage(PxmContext* ctx, const pixr* image, uint32_t flagMask,
                          uint32_t depthMask, uint32_t planeMask, uint32_t borderMask) {
    (void)ctx;
    if (!image) return PXM_ERR_NULL_IMAGE;
    if (image->planeCount == 1) {
        if (!(planeMask & PXM_ACCEPT_ONE_PLANE)) return PXM_ERR_PLANES_NOT_ALLOWED;
    } else if (image->planeCount == 3) {
        if (!(planeMask & PXM_ACCEPT_THREE_PLANES)) return PXM_ERR_PLANES_NOT_ALLOWED;
        int idx = primaryIndex(image);
        if (idx >= image->planeCount) return PXM_ERR_NOT_PRESENT;
        image = image->planes[idx];
        if (!image) return PXM_ERR_NULL_IMAGE;
    } else {
        return PXM_ERR_PLANES_NOT_ALLOWED;
    }
    uint32_t bit = 0;
    switch (image->depth) {
        case 1: bit = PXM_ACCEPT_DEPTH_1; break;
        case 2: bit = PXM_ACCEPT_DEPTH_2; break;
        case 4: bit = PXM_ACCEPT_DEPTH_4; break;
        case 8: bit = PXM_ACCEPT_DEPTH_8; break;
        case 10: bit = PXM_ACCEPT_DEPTH_10; break;
        case 12: bit = PXM_ACCEPT_DEPTH_12; break;
        case 16: bit = PXM_ACCEPT_DEPTH_16; break;
        default: return PXM_ERR_DEPTH_NOT_ALLOWED;
    }
    if (!(depthMask & bit)) return PXM_ERR_DEPTH_NOT_ALLOWED;
    if (image->border == 0) {
        if (!(borderMask & PXM_ACCEPT_NO_BORDER)) return PXM_ERR_BORDER_NOT_ALLOWED;
    } else if (image->border == 32) {
        if (!(borderMask & PXM_ACCEPT_BORDER_32)) return PXM_ERR_BORDER_NOT_ALLOWED;
    } else {
        return PXM_ERR_BORDER_NOT_ALLOWED;
    }
    if (image->layoutFlag == 0) {
        if (!(flagMask & PXM_ACCEPT_FLAG_0)) return PXM_ERR_ATTRIBUTE;
    } else if (image->layoutFlag == 1) {
        if (!(flagMask & PXM_ACCEPT_FLAG_1)) return PXM_ERR_ATTRIBUTE;
    } else {
        return PXM_ERR_ATTRIBUTE;
    }
    return PXM_OK;
}

PXM_GETTER(pxmGetWidth, int32_t, p->width)
PXM_GETTER(pxmGetHeight, int32_t, p->height)
PXM_GETTER(pxmGetDepth, int32_t, p->depth)
PXM_GETTER(pxmGetBorder, uint32_t, p->border)
PXM_GETTER(pxmGetBytesPerLine, uint32_t, p->bytesPerLine)
PXM_GETTER(pxmGetColorModel, uint32_t, p->colorModel)
PXM_GETTER(pxmGetAttribute, uint32_t, p->attribute)
PXM_GETTER(pxmGetData, uint32_t*, p->data)
PXM_GETTER(pxmGetOrigin, uint32_t*, pxm::originOf(p))
PXM_GETTER(pxmGetFullWidth, int32_t, p->width + 2 * (int32_t)p->border)
PXM_GETTER(pxmGetFullHeight, int32_t, p->height + 2 * (int32_t)p->border)

PxmError pxmCalcBytesPerLine(PxmContext* ctx, const pixr* image, uint32_t* out) {
    const pixr* p = nullptr;
    PxmError err = getterPlane(ctx, image, out, &p);
    if (err != PXM_OK) return err;
    if (!strideOf(p->width, p->depth, p->border, out)) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    return PXM_OK;
}

PxmError pxmCalcImageBytes(PxmContext* ctx, const pixr* image, size_t* out) {
    const pixr* p = nullptr;
    PxmError err = getterPlane(ctx, image, out, &p);
    if (err != PXM_OK) return err;
    uint32_t stride = 0;
    if (!strideOf(p->width, p->depth, p->border, &stride)) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    *out = (size_t)stride * (size_t)((int64_t)p->height + 2 * (int64_t)p->border);
    return PXM_OK;
}

PxmError pxmGetResolution(PxmContext* ctx, const pixr* image, uint32_t* xRes, uint32_t* yRes) {
    const pixr* p = nullptr;
    PxmError err = getterPlane(ctx, image, xRes, &p);
    if (err != PXM_OK) return err;
    if (!yRes) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *xRes = p->xRes;
    *yRes = p->yRes;
    return PXM_OK;
}

PxmError pxmSetWidth(PxmContext* ctx, pixr* image, int32_t width) {
    if (image && width < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    return setEvery(ctx, image, [&](pixr* p) { p->width = width; });
}

PxmError pxmSetHeight(PxmContext* ctx, pixr* image, int32_t height) {
    if (image && height < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    return setEvery(ctx, image, [&](pixr* p) { p->height = height; });
}

PxmError pxmSetDepth(PxmContext* ctx, pixr* image, int32_t depth) {
    if (image && depth < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    return setEvery(ctx, image, [&](pixr* p) { p->depth = depth; });
}

PxmError pxmSetBytesPerLine(PxmContext* ctx, pixr* image, uint32_t bytesPerLine) {
    return setEvery(ctx, image, [&](pixr* p) { p->bytesPerLine = bytesPerLine; });
}

PxmError pxmSetResolution(PxmContext* ctx, pixr* image, uint32_t xRes, uint32_t yRes) {
    return setEvery(ctx, image, [&](pixr* p) {
        p->xRes = xRes;
        p->yRes = yRes;
    });
}

PxmError pxmSetData(PxmContext* ctx, pixr* image, uint32_t* data) {
    PxmError err = pxmValidateImage(ctx, image, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    image->data = data;
    return PXM_OK;
}

PxmError pxmGetPlaneCount(PxmContext* ctx, const pixr* image, int32_t* count) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    if (!count) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *count = image->planeCount;
    return PXM_OK;
}

PxmError pxmGetPlane(PxmContext* ctx, pixr* image, int32_t index, pixr** plane) {
    PxmError err = validateAll(ctx, image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!plane) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (image->planeCount == 1) {
        if (index != 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
        *plane = image;
        return PXM_OK;
    }
    if (index < 0 || index >= image->planeCount) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    *plane = image->planes[index];
    return PXM_OK;
}

PxmError pxmSetPlane(PxmContext* ctx, pixr* image, int32_t index, pixr* plane) {
    PxmError err = validateAll(ctx, image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (image->planeCount < 2 || index < 0 || index >= image->planeCount)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    image->planes[index] = plane;
    return PXM_OK;
}

PxmError pxmGetPrimaryPlane(PxmContext* ctx, pixr* image, pixr** plane) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    if (!plane) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (image->planeCount <= 1) {
        *plane = image;
        return PXM_OK;
    }
    int idx = primaryIndex(image);
    if (idx >= image->planeCount || !image->planes[idx]) return PXM_FAIL(ctx, PXM_ERR_NOT_PRESENT);
    *plane = image->planes[idx];
    return PXM_OK;
}

}  // extern "C"
