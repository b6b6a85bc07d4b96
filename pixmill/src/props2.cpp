// Image record accessors and the image validator.
#include "pxm_internal.h"

namespace {
// Reads, changes and validates image records, which hold either one plane or three plane pointers.
// Accessors mostly run shapeOnly first, then getters answer from the primary plane and setters
// store into every plane. pxmValidateImage is stricter: it also demands that the planes agree and
// that each buffer holds the rows its fields describe. Setters do not adjust dependent fields, so
// set size, depth and bytesPerLine before pxmSetData, which derives the buffer size from them.
constexpr char kSrcFile[] = "props2";

// Stride, resolution and layout flag are not compared, so planes may differ in those.
bool sameGeometry(const pixr* a, const pixr* b) {
    return a->width == b->width && a->height == b->height && a->depth == b->depth &&
           a->border == b->border;
}

// Every plane of a three-plane record is a single-plane record of the
// primary plane's geometry.
PxmError checkPlanes(const pixr* image, const pixr* primary) {
    for (int32_t i = 0; i < image->planeCount; ++i) {
        const pixr* p = image->planes[i];
        if (!p) return PXM_ERR_NULL_IMAGE;
        // A plane that has planes of its own is refused, so records cannot be nested.
        if (p->planeCount != 1) return PXM_ERR_PLANES_NOT_ALLOWED;
        if (!sameGeometry(p, primary)) return PXM_ERR_SIZE_DIFFERS;
    }
    return PXM_OK;
}

// The validator's steps that read the record's shape: plane count (and,
// with planesAgree, that the planes of a three-plane record agree), then
// the primary plane's depth, border and layout flag. The accessors skip the
// agreement, so that a record can be edited field by field.
PxmError checkShape(const pixr* image, uint32_t flagMask, uint32_t depthMask, uint32_t planeMask,
                    uint32_t borderMask, bool planesAgree, const pixr** primary) {
    // The first failing test decides the error code, so the order of the tests is part of the
    // behaviour callers see.
    if (!image) return PXM_ERR_NULL_IMAGE;
    const pixr* p = image;
    if (image->planeCount == 1) {
        if (!(planeMask & PXM_ACCEPT_ONE_PLANE)) return PXM_ERR_PLANES_NOT_ALLOWED;
    } else if (image->planeCount == PXM_COLOUR_PLANES) {
        if (!(planeMask & PXM_ACCEPT_THREE_PLANES)) return PXM_ERR_PLANES_NOT_ALLOWED;
        int idx = pxm::primaryIndex(image);
        // The index has to be checked before it is used on the planes array.
        if (idx >= image->planeCount) return PXM_ERR_NOT_PRESENT;
        p = image->planes[idx];
        if (!p) return PXM_ERR_NULL_IMAGE;
        if (planesAgree) {
            PxmError err = checkPlanes(image, p);
            if (err != PXM_OK) return err;
        }
    } else {
        return PXM_ERR_PLANES_NOT_ALLOWED;
    }
    // Turns the depth into its mask bit. A depth outside this list, such as 0 or 24, is refused
    // whatever the mask allows.
    uint32_t bit = 0;
    switch (p->depth) {
        case 1:
            bit = PXM_ACCEPT_DEPTH_1;
            break;
        case 2:
            bit = PXM_ACCEPT_DEPTH_2;
            break;
        case 4:
            bit = PXM_ACCEPT_DEPTH_4;
            break;
        case 8:
            bit = PXM_ACCEPT_DEPTH_8;
            break;
        case 10:
            bit = PXM_ACCEPT_DEPTH_10;
            break;
        case 12:
            bit = PXM_ACCEPT_DEPTH_12;
            break;
        case 16:
            bit = PXM_ACCEPT_DEPTH_16;
            break;
        default:
            return PXM_ERR_DEPTH_NOT_ALLOWED;
    }
    if (!(depthMask & bit)) return PXM_ERR_DEPTH_NOT_ALLOWED;
    // Only borders of 0 and 32 exist; the mask chooses between them and cannot admit another
    // width.
    if (p->border == 0) {
        if (!(borderMask & PXM_ACCEPT_NO_BORDER)) return PXM_ERR_BORDER_NOT_ALLOWED;
    } else if (p->border == 32) {
        if (!(borderMask & PXM_ACCEPT_BORDER_32)) return PXM_ERR_BORDER_NOT_ALLOWED;
    } else {
        return PXM_ERR_BORDER_NOT_ALLOWED;
    }
    if (p->layoutFlag == 0) {
        if (!(flagMask & PXM_ACCEPT_FLAG_0)) return PXM_ERR_ATTRIBUTE;
    } else if (p->layoutFlag == 1) {
        if (!(flagMask & PXM_ACCEPT_FLAG_1)) return PXM_ERR_ATTRIBUTE;
    } else {
        return PXM_ERR_ATTRIBUTE;
    }
    // Written only on success, so a caller's pointer is unchanged after an error.
    if (primary) *primary = p;
    return PXM_OK;
}

// Accepts any supported shape and looks neither at the buffer nor at the agreement of planes. For
// a three-plane record it needs a primary plane that is not null, but other planes may still be
// null.
PxmError shapeOnly(const pixr* img) {
    return checkShape(img, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ANY_PLANES,
                      PXM_ACCEPT_ANY_BORDER, false, nullptr);
}

bool strideOf(int64_t width, int64_t depth, int64_t border, uint32_t* out) {
    // Pixels are rounded up to whole 32-bit words, then both borders are added: 2 * border * depth
    // bits are border * depth / 4 bytes. Width 100, depth 1 and border 32 give 16 + 8 = 24 bytes.
    // The 64-bit arithmetic lets the limit be tested before the result is narrowed.
    int64_t s = 4 * ((width * depth + 31) / 32) + border * depth / 4;
    if (width < 0 || s > INT32_MAX) return false;
    *out = (uint32_t)s;
    return true;
}

// The plane's pixels can be addressed as its fields say: a buffer, a stride
// that holds a row, a buffer that holds every row of the full height.
PxmError checkLayout(const pixr* p) {
    if (!p->data) return PXM_ERR_NULL_IMAGE;
    if (p->width < 0 || p->height < 0 || p->width > PXM_MAX_DIMENSION ||
        p->height > PXM_MAX_DIMENSION)
        return PXM_ERR_ATTRIBUTE;
    uint32_t stride = 0;
    // A longer stride than needed is allowed, a shorter one is not.
    if (!strideOf(p->width, p->depth, p->border, &stride) || p->bytesPerLine < stride)
        return PXM_ERR_ATTRIBUTE;
    uint64_t rows = (uint64_t)p->height + 2 * (uint64_t)p->border;
    // Border rows above and below count too: height 50 with border 32 is 114 rows, so a stride of
    // 24 needs 2736 bytes.
    if ((uint64_t)p->bytesPerLine * rows > p->bufferBytes) return PXM_ERR_ATTRIBUTE;
    return PXM_OK;
}

// Validates, checks the output and resolves the plane that answers.
template <typename Out>
PxmError getterPlane(PxmContext* ctx, const pixr* img, Out* out, const pixr** plane) {
    // The record is checked before the output pointer, so with both null the error is the one for
    // the image.
    PxmError err = shapeOnly(img);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *plane = img->planeCount > 1 ? img->planes[pxm::primaryIndex(img)] : img;
    return PXM_OK;
}

// Applies store to the record or to every plane of a multi-plane record.
template <typename Fn>
PxmError setEvery(PxmContext* ctx, pixr* img, Fn store) {
    // For a multi-plane record the values go into the planes, not into the record that holds them.
    // Each plane is checked just before its store, so if one fails, the planes before it keep the
    // new value.
    PxmError err = shapeOnly(img);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (img->planeCount > 1) {
        for (int i = 0; i < img->planeCount; ++i) {
            err = shapeOnly(img->planes[i]);
            if (err != PXM_OK) return PXM_FAIL(ctx, err);
            store(img->planes[i]);
        }
    } else {
        store(img);
    }
    return PXM_OK;
}

// A size setter's value: 0 .. PXM_MAX_DIMENSION.
bool sizeValue(int32_t v) {
    return v >= 0 && v <= PXM_MAX_DIMENSION;
}

}  // namespace

namespace pxm {

PxmError checkRecord(const pixr* img) {
    return shapeOnly(img);
}

// Runs the full validation for layout flag 0 and yields the primary plane. The error code is
// returned without PXM_FAIL, and primary is not written on failure.
PxmError checkImage(PxmContext* ctx, const pixr* img, uint32_t depths, uint32_t planes,
                    uint32_t borders, const pixr** primary) {
    PxmError err = pxmValidateImage(ctx, img, PXM_ACCEPT_FLAG_0, depths, planes, borders);
    if (err != PXM_OK) return err;
    *primary = primaryOf(img);
    return PXM_OK;
}

PxmError checkImage(PxmContext* ctx, pixr* img, uint32_t depths, uint32_t planes, uint32_t borders,
                    pixr** primary) {
    const pixr* p = nullptr;
    PxmError err = checkImage(ctx, static_cast<const pixr*>(img), depths, planes, borders, &p);
    // The cast only restores the access the caller already had through its non-const record.
    if (err == PXM_OK) *primary = const_cast<pixr*>(p);
    return err;
}

// Compares the start addresses of all plane pairs. Buffers that overlap but start at different
// addresses do not count as shared, and neither do null buffers.
bool sharesBuffer(const pixr* a, const pixr* b) {
    if (!a || !b) return false;
    for (int32_t i = 0; i < a->planeCount; ++i) {
        const pixr* p = planeOf(a, i);
        for (int32_t j = 0; p && j < b->planeCount; ++j) {
            const pixr* q = planeOf(b, j);
            if (q && p->data && p->data == q->data) return true;
        }
    }
    return false;
}

}  // namespace pxm

// Defines a getter whose expr reads the resolved plane p. The error from getterPlane has already
// been through PXM_FAIL, so it is returned as it is.
#define PXM_GETTER(name, Type, expr)                               \
    PxmError name(PxmContext* ctx, const pixr* image, Type* out) { \
        const pixr* p = nullptr;                                   \
        PxmError err = getterPlane(ctx, image, out, &p);           \
        if (err != PXM_OK) return err;                             \
        *out = (expr);                                             \
        return PXM_OK;                                             \
    }

extern "C" {

// The shape check comes first because it ensures that all plane pointers are non-null before
// checkLayout follows them. The code is returned without PXM_FAIL, which leaves that to the
// caller.
PxmError pxmValidateImage(PxmContext* ctx, const pixr* image, uint32_t flagMask, uint32_t depthMask,
                          uint32_t planeMask, uint32_t borderMask) {
    (void)ctx;
    PxmError err = checkShape(image, flagMask, depthMask, planeMask, borderMask, true, nullptr);
    if (err != PXM_OK) return err;
    for (int32_t i = 0; i < image->planeCount; ++i) {
        err = checkLayout(pxm::planeOf(image, i));
        if (err != PXM_OK) return err;
    }
    return PXM_OK;
}

// For three planes these answer from the primary plane. The full sizes include the border on both
// sides: width 100 with border 32 gives 164.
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
    // The result is the smallest stride for the current width, depth and border; the stored
    // bytesPerLine is neither read nor changed.
    if (!strideOf(p->width, p->depth, p->border, out)) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    return PXM_OK;
}

// Uses the computed stride and the full height, so the result can be smaller than bufferBytes,
// which follows the stored stride and may include rounding rows.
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
    // Both pointers are checked before either value is written; getterPlane has tested xRes.
    if (!yRes) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *xRes = p->xRes;
    *yRes = p->yRes;
    return PXM_OK;
}

PxmError pxmSetWidth(PxmContext* ctx, pixr* image, int32_t width) {
    // A null image skips the range test, so that setEvery reports the missing image rather than a
    // bad argument.
    if (image && !sizeValue(width)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    return setEvery(ctx, image, [&](pixr* p) { p->width = width; });
}

PxmError pxmSetHeight(PxmContext* ctx, pixr* image, int32_t height) {
    if (image && !sizeValue(height)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    return setEvery(ctx, image, [&](pixr* p) { p->height = height; });
}

PxmError pxmSetDepth(PxmContext* ctx, pixr* image, int32_t depth) {
    // Only negative values are refused here; whether the depth is a supported one is tested by
    // checkShape on the next access.
    if (image && depth < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    return setEvery(ctx, image, [&](pixr* p) { p->depth = depth; });
}

// Takes any value; checkLayout compares it with the width later, during full validation.
PxmError pxmSetBytesPerLine(PxmContext* ctx, pixr* image, uint32_t bytesPerLine) {
    return setEvery(ctx, image, [&](pixr* p) { p->bytesPerLine = bytesPerLine; });
}

PxmError pxmSetResolution(PxmContext* ctx, pixr* image, uint32_t xRes, uint32_t yRes) {
    return setEvery(ctx, image, [&](pixr* p) {
        p->xRes = xRes;
        p->yRes = yRes;
    });
}

// Attaches the caller's buffer without copying it and works on one-plane records only; the planes
// of a larger record are set one at a time. The caller has to supply at least the number of bytes
// computed here, since the pointer does not tell its size.
PxmError pxmSetData(PxmContext* ctx, pixr* image, uint32_t* data) {
    PxmError err = checkShape(image, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                              PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_ANY_BORDER, false, nullptr);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!data) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The buffer holds the record's geometry, rounding rows included.
    uint32_t stride = 0;
    // Only the range test matters here; the size below uses the record's own bytesPerLine.
    if (!strideOf(image->width, image->depth, image->border, &stride))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Rounds the height as if columns were packed into 32-bit words. At depth 1, height 50 becomes
    // 64 rows, or 128 with two borders of 32; at depth 8 it becomes 52. The division is sound
    // because checkShape has refused depth 0.
    uint64_t bits = ((uint64_t)image->height * (uint64_t)image->depth + 31) & ~uint64_t{31};
    uint64_t rows = bits / (uint64_t)image->depth + 2 * (uint64_t)image->border;
    image->data = data;
    image->bufferBytes = (size_t)((uint64_t)image->bytesPerLine * rows);
    return PXM_OK;
}

// Reads the count without a shape check, so it also answers for a record whose other fields are
// not yet valid.
PxmError pxmGetPlaneCount(PxmContext* ctx, const pixr* image, int32_t* count) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    if (!count) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *count = image->planeCount;
    return PXM_OK;
}

PxmError pxmGetPlane(PxmContext* ctx, pixr* image, int32_t index, pixr** plane) {
    PxmError err = shapeOnly(image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!plane) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // A one-plane record is its own plane 0, so the caller gets the same pointer back.
    if (image->planeCount == 1) {
        if (index != 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
        *plane = image;
        return PXM_OK;
    }
    // The pointer handed out is the record's own entry, so changes made through it change the
    // image. It can be null for a plane other than the primary.
    if (index < 0 || index >= image->planeCount) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    *plane = image->planes[index];
    return PXM_OK;
}

// Stores the pointer without copying the plane, so the plane must outlive its use in this record.
// The plane it replaces is not freed.
PxmError pxmSetPlane(PxmContext* ctx, pixr* image, int32_t index, pixr* plane) {
    PxmError err = shapeOnly(image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (image->planeCount < 2 || index < 0 || index >= image->planeCount)
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!plane) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // Unlike the record itself, the new plane gets the full validation and needs a buffer that
    // fits its fields.
    err = pxmValidateImage(ctx, plane, PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                           PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_ANY_BORDER);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The slot being replaced and empty slots are skipped. Each other plane must have the new
    // one's geometry, so planes cannot be moved to another size one by one through this call.
    for (int32_t i = 0; i < image->planeCount; ++i) {
        const pixr* other = image->planes[i];
        if (i == index || !other) continue;
        if (other == plane) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
        if (!sameGeometry(other, plane)) return PXM_FAIL(ctx, PXM_ERR_SIZE_DIFFERS);
    }
    image->planes[index] = plane;
    return PXM_OK;
}

PxmError pxmGetPrimaryPlane(PxmContext* ctx, pixr* image, pixr** plane) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
    if (!plane) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // Without a shape check, a record with at most one plane is returned as its own primary.
    if (image->planeCount <= 1) {
        *plane = image;
        return PXM_OK;
    }
    int idx = pxm::primaryIndex(image);
    if (idx >= image->planeCount || !image->planes[idx]) return PXM_FAIL(ctx, PXM_ERR_NOT_PRESENT);
    *plane = image->planes[idx];
    return PXM_OK;
}

}  // extern "C"
