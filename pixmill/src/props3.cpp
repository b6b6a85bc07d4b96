// Image records: creation, sharing, destruction and buffer sizing.
#include <pixmill/rasterop.h>

#include <cstring>

#include "pxm_internal.h"

namespace {
// Builds and tears down image records on top of word-aligned pixel buffers. A creating call sizes
// and allocates one buffer per plane with sizeBuffer, then buildPlane or buildFull wraps records
// around them; until that succeeds the buffers still belong to the caller, who frees them on
// failure. Records that share a buffer are linked in a circular list through next and prev, and a
// record alone in its ring points at itself. Sharing adds a record to the ring, destruction
// removes it through leaveRing, and the buffer goes when its last holder leaves.
constexpr char kSrcFile[] = "props3";

enum SizeMode { kAlloc = 0, kAllocZeroed = 1, kRealloc = 2 };

// Each accepted depth divides 32, so a whole number of words always holds a whole number of
// pixels; bufferRows needs that for an exact division.
bool buildableDepth(int32_t d) {
    return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

bool planeCountBuilt(int32_t n) {
    return n == 1 || n == PXM_COLOUR_PLANES;
}

// Rows a buffer of the geometry holds: the height rounded up so that
// height x depth is a whole number of words, and the border rows.
uint64_t bufferRows(int32_t height, int32_t depth, uint32_t border) {
    // For height 5 and depth 1, 5 bits round up to 32, giving 32 rows; with border 32 the result
    // is 32 + 64 = 96. For height 5 and depth 8, 40 bits round to 64, giving 8 rows plus the
    // borders. The casts to 64 bits come before the multiplication, so it cannot overflow 32 bits.
    uint64_t bits = ((uint64_t)height * (uint64_t)depth + 31) & ~uint64_t{31};
    return bits / (uint64_t)depth + 2 * (uint64_t)border;
}

// Allocates (mode 0), allocates zeroed (1) or reallocates (2) the pixel buffer
// of the given geometry through the pixel set; *bytes receives its size.
PxmError sizeBuffer(PxmContext* ctx, int32_t width, int32_t height, int32_t depth, uint32_t border,
                    int mode, uint32_t** buffer, size_t* bytes) {
    if (!buffer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The allocating modes refuse a pointer that is already set, since storing the new block would
    // drop it; reallocation needs one.
    if ((mode == kAlloc || mode == kAllocZeroed) && *buffer)
        return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (mode == kRealloc && !*buffer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (mode < kAlloc || mode > kRealloc) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (width < 0 || height < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Sizes whose full width or height would not fit 32 bits are not
    // addressable.
    if (width > PXM_MAX_DIMENSION || height > PXM_MAX_DIMENSION)
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);

    // A throwaway record carries the geometry, because pxmCalcBytesPerLine reads it from a record
    // and none exists yet at this point.
    pixr probe{};
    probe.planeCount = 1;
    probe.width = width;
    probe.height = height;
    probe.depth = depth;
    probe.border = border;
    uint32_t stride = 0;
    PxmError err = pxmCalcBytesPerLine(ctx, &probe, &stride);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // This has to come before bufferRows, which divides by the depth and would divide by zero for
    // depth 0.
    if (!buildableDepth(depth)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);

    uint64_t rows = bufferRows(height, depth, border);
    size_t size = 0;
    // The product must fit size_t and also PTRDIFF_MAX, so that the difference of two pointers
    // into the block stays representable. On any failure *buffer and *bytes are left as they were,
    // so in kRealloc mode the caller's pointer is not replaced.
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
    if (bytes) *bytes = size;
    return PXM_OK;
}

void freeBuffer(PxmContext* ctx, uint32_t* buffer) {
    pxm::freeIn(ctx, PXM_SET_PIXELS, buffer);
}

// A buffer and its size.
struct Buffer {
    uint32_t* data = nullptr;
    size_t bytes = 0;
};

// Fills a single-plane record; takes *rec when it holds one, else allocates.
PxmError buildPlane(PxmContext* ctx, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                    uint32_t yRes, uint32_t border, Buffer buffer, pixr** rec) {
    if (!rec || !buffer.data) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // The left border must end on a word boundary so that pixels start at a whole word. Border 4
    // at depth 8 is 32 bits and passes; border 4 at depth 1 is 4 bits and is refused. Border 32
    // passes at every depth.
    if (((int64_t)border * depth) % 32 != 0 || !buildableDepth(depth))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // Remembers whether the record was allocated here, since a failure may free only that one and
    // not a record the caller passed in.
    bool made = false;
    pixr* r = *rec;
    if (!r) {
        r = pxm::newRecord<pixr>(ctx);
        if (!r) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
        made = true;
    }
    // A passed-in record is wiped without releasing what it held, so it must already have left its
    // ring and given up its buffer.
    std::memset(r, 0, sizeof *r);
    r->planeCount = 1;
    r->width = width;
    r->height = height;
    r->depth = depth;
    r->border = border;
    r->xRes = xRes;
    r->yRes = yRes;
    r->colorModel = PXM_MODEL_PLAIN;
    // A ring of one: the record starts as the sole holder of its buffer. Callers that share the
    // buffer link the rings afterwards.
    r->next = r;
    r->prev = r;
    uint32_t stride = 0;
    PxmError err = pxmCalcBytesPerLine(ctx, r, &stride);
    if (err != PXM_OK) {
        if (made) pxm::freeRecord(ctx, r);
        return PXM_FAIL(ctx, err);
    }
    r->bytesPerLine = stride;
    // Ownership of the buffer passes to the record only here, after the last step that can fail;
    // on an error return the caller still has to free it.
    r->data = buffer.data;
    r->bufferBytes = buffer.bytes;
    *rec = r;
    return PXM_OK;
}

// Fills a record of planeCount planes over the given buffers (one per plane).
PxmError buildFull(PxmContext* ctx, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                   uint32_t yRes, uint32_t border, int32_t planeCount, uint32_t model,
                   uint32_t attribute, const Buffer* buffers, pixr** rec) {
    if (!rec || !buffers) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (((int64_t)border * depth) % 32 != 0 || !buildableDepth(depth))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (model < 1 || model > 6 || !planeCountBuilt(planeCount))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    // A single plane is the record itself, with no container around it, so model and attribute are
    // set directly on it.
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
    // Null entries make buildPlane allocate a fresh record for each plane.
    pixr* planes[PXM_BUILD_MAX_PLANES] = {};
    for (int32_t i = 0; i < planeCount; ++i) {
        PxmError err =
            buildPlane(ctx, width, height, depth, xRes, yRes, border, buffers[i], &planes[i]);
        if (err != PXM_OK) {
            // Frees only the plane records, not their buffers, which stay with the caller. Plane i
            // itself needs nothing, as buildPlane has already released it.
            for (int32_t k = 0; k < i; ++k) pxm::freeRecord(ctx, planes[k]);
            if (made) pxm::freeRecord(ctx, r);
            return PXM_FAIL(ctx, err);
        }
        planes[i]->colorModel = model;
        planes[i]->attribute = attribute;
    }
    // The container is wiped only once all planes exist, so a failure above leaves a passed-in
    // record untouched. It carries just the plane count and plane pointers; geometry, data and
    // rings live in the planes.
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
    size_t rows = (size_t)bufferRows(img->height, img->depth, img->border);
    // Exact, and a multiple of 4, because buildPlane accepts only borders whose width in bits is a
    // multiple of 32. The cast to a word pointer below depends on it.
    size_t leftBytes = b * (size_t)img->depth / 8;
    size_t words = pxm::rowWords(img->width, img->depth);
    uint32_t mask = pxm::lastWordMask(img->width, img->depth);
    std::memset(base, 0, b * stride);
    for (size_t y = b; y < b + (size_t)img->height; ++y) {
        uint8_t* row = base + y * stride;
        std::memset(row, 0, leftBytes);
        uint32_t* pix = reinterpret_cast<uint32_t*>(row + leftBytes);
        // The last pixel word can also hold the first pixels of the right border, so it is masked
        // rather than cleared. With width 5, depth 1 and border 32, the pixel word is bytes 4 to 7
        // of a 12-byte row; 5 of its bits are kept and bytes 8 to 11 are cleared whole.
        if (words) pix[words - 1] &= mask;
        size_t used = leftBytes + 4 * words;
        std::memset(row + used, 0, stride - used);
    }
    // First row below the image; clearing from here to the end covers the bottom border and the
    // rounding rows together.
    size_t below = b + (size_t)img->height;
    std::memset(base + below * stride, 0, (rows - below) * stride);
}

// A single-plane image over a buffer from sizing mode kAlloc or
// kAllocZeroed; *out is written only on success. The caller reports.
PxmError createPlain(PxmContext* ctx, int32_t width, int32_t height, int32_t depth, uint32_t xRes,
                     uint32_t yRes, uint32_t border, int mode, pixr** out) {
    if (!out) return PXM_ERR_NULL_POINTER;
    Buffer buffer;
    PxmError err = sizeBuffer(ctx, width, height, depth, border, mode, &buffer.data, &buffer.bytes);
    if (err != PXM_OK) return err;
    pixr* rec = nullptr;
    err = buildPlane(ctx, width, height, depth, xRes, yRes, border, buffer, &rec);
    if (err != PXM_OK) {
        freeBuffer(ctx, buffer.data);
        return err;
    }
    *out = rec;
    return PXM_OK;
}

// Takes a record out of its ring; when it was the last holder of its
// buffer, the buffer is freed unless keep holds the same one.
void leaveRing(PxmContext* ctx, pixr* r, const Buffer* keep, int32_t keepCount) {
    // A null next counts as being alone too. The buffer is spared if keep lists it, which lets a
    // reused record be rebuilt over the very buffer it was the last in its ring to hold.
    if (r->next == r || !r->next) {
        bool kept = false;
        for (int32_t i = 0; i < keepCount; ++i) kept |= keep[i].data == r->data;
        if (!kept) freeBuffer(ctx, r->data);
    } else {
        r->prev->next = r->next;
        r->next->prev = r->prev;
    }
    // Leaves the record detached and without data, so that leaving again would not touch its
    // former ring.
    r->next = r->prev = r;
    r->data = nullptr;
    r->bufferBytes = 0;
}

// Whether a and b are one record, or one is a plane of the other.
bool related(const pixr* a, const pixr* b) {
    // Plane pointers are consulted only when planeCount is above 1, as a single-plane record has
    // no planes of its own.
    if (a == b) return true;
    for (int32_t i = 0; a->planeCount > 1 && i < a->planeCount; ++i)
        if (a->planes[i] == b) return true;
    for (int32_t i = 0; b->planeCount > 1 && i < b->planeCount; ++i)
        if (b->planes[i] == a) return true;
    return false;
}

}  // namespace

extern "C" {

// All pixels start at zero, since the buffer comes from the zeroing allocation mode.
PxmError pxmCreateImage(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                        uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out) {
    PxmError err = createPlain(ctx, width, height, depth, xRes, yRes, border, kAllocZeroed, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Image pixels are left uninitialised for the caller to overwrite, while borders and padding are
// cleared, so that operations reading whole words or border pixels find defined values there.
PxmError pxmCreateImageNoClear(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                               uint32_t xRes, uint32_t yRes, uint32_t border, pixr** out) {
    PxmError err = createPlain(ctx, width, height, depth, xRes, yRes, border, kAlloc, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    clearAllButPixels(*out);
    return PXM_OK;
}

// Creates a zeroed image of one plane or PXM_COLOUR_PLANES planes. All buffers are allocated
// before any record is built, and *out is assigned only when everything has succeeded.
PxmError pxmCreateImageEx(PxmContext* ctx, int32_t width, int32_t height, int32_t depth,
                          uint32_t xRes, uint32_t yRes, uint32_t border, int32_t planeCount,
                          uint32_t colorModel, uint32_t attribute, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!planeCountBuilt(planeCount)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    Buffer buffers[PXM_BUILD_MAX_PLANES];
    PxmError err = PXM_OK;
    for (int32_t i = 0; i < planeCount && err == PXM_OK; ++i)
        err = sizeBuffer(ctx, width, height, depth, border, kAllocZeroed, &buffers[i].data,
                         &buffers[i].bytes);
    pixr* rec = nullptr;
    if (err == PXM_OK)
        err = buildFull(ctx, width, height, depth, xRes, yRes, border, planeCount, colorModel,
                        attribute, buffers, &rec);
    if (err != PXM_OK) {
        // buildFull has freed its own records but no buffers, so they are released here.
        for (const Buffer& b : buffers) freeBuffer(ctx, b.data);
        return PXM_FAIL(ctx, err);
    }
    *out = rec;
    return PXM_OK;
}

// Groups existing plane records under a new container without copying them: the set holds the
// caller's own records, and destroying the set destroys them. Every check runs before the first
// write, so a refused call leaves the planes unchanged.
PxmError pxmCreatePlaneSet(PxmContext* ctx, pixr** planes, int32_t count, uint32_t colorModel,
                           pixr** out) {
    if (!out || !planes) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (count != PXM_COLOUR_PLANES) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (colorModel < 1 || colorModel > 6) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (int32_t i = 0; i < count; ++i) {
        if (!planes[i]) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
        PxmError err = pxmValidateImage(ctx, planes[i], PXM_ACCEPT_ANY_FLAG, PXM_ACCEPT_ANY_DEPTH,
                                        PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_ANY_BORDER);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        const pixr* p = planes[i];
        const pixr* q = planes[0];
        if (p->width != q->width || p->height != q->height || p->depth != q->depth ||
            p->border != q->border)
            return PXM_FAIL(ctx, PXM_ERR_SIZE_DIFFERS);
        // The same record twice would be destroyed twice with the set, so duplicates are refused.
        for (int32_t k = 0; k < i; ++k)
            if (planes[k] == p) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    }
    auto* r = pxm::newRecord<pixr>(ctx);
    if (!r) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    // Plane 0 sets the resolution for the whole set; the other planes' own values are overwritten.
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

// Copies geometry and attributes but not pixels, which start at zero. The colour model comes from
// plane 0, the rest from the primary plane.
PxmError pxmCreateImageLike(PxmContext* ctx, const pixr* source, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    PxmError err = pxm::checkRecord(source);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    const pixr* p = pxm::planeOf(source, 0);
    pixr* primary = nullptr;
    err = pxmGetPrimaryPlane(ctx, const_cast<pixr*>(source), &primary);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    err = pxmCreateImageEx(ctx, primary->width, primary->height, primary->depth, primary->xRes,
                           primary->yRes, primary->border, source->planeCount, p->colorModel,
                           primary->attribute, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Makes *out a second holder of the source's buffers, plane by plane, without copying pixels. An
// existing *out is emptied and its record reused, so the caller's pointer stays valid.
PxmError pxmCreateSharedImage(PxmContext* ctx, pixr* source, pixr** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxm::checkRecord(source);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (*out == source) return PXM_OK;
    const int32_t count = source->planeCount;
    pixr* srcPlanes[PXM_BUILD_MAX_PLANES] = {};
    Buffer buffers[PXM_BUILD_MAX_PLANES];
    for (int32_t i = 0; i < count; ++i) {
        srcPlanes[i] = pxm::planeOf(source, i);
        if (!srcPlanes[i]) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
        // Emptying a record that is the source's container or one of its planes would destroy what
        // is about to be shared.
        if (*out && related(*out, srcPlanes[i])) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
        // Taken before the reused record is emptied, so that leaveRing can recognise the source's
        // buffers and keep them.
        buffers[i] = Buffer{srcPlanes[i]->data, srcPlanes[i]->bufferBytes};
    }
    const pixr* p0 = srcPlanes[0];
    // A reused record gives up what it held, and is an empty single-plane
    // record until it is rebuilt (a failure leaves it so, destroyable).
    pixr* reuse = *out;
    if (reuse) {
        if (reuse->planeCount > 1) {
            for (int32_t i = 0; i < reuse->planeCount && i < PXM_MAX_PLANES; ++i)
                pxmDestroyImage(ctx, &reuse->planes[i]);
        } else {
            leaveRing(ctx, reuse, buffers, count);
        }
        std::memset(reuse, 0, sizeof *reuse);
        reuse->planeCount = 1;
        reuse->next = reuse->prev = reuse;
    }
    pixr* rec = reuse;
    err = buildFull(ctx, p0->width, p0->height, p0->depth, p0->xRes, p0->yRes, p0->border, count,
                    p0->colorModel, p0->attribute, buffers, &rec);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    for (int32_t i = 0; i < count; ++i) {
        pixr* np = pxm::planeOf(rec, i);
        pixr* sp = srcPlanes[i];
        // Copy the plane's own attributes and stride, then join its ring.
        np->width = sp->width;
        np->height = sp->height;
        np->depth = sp->depth;
        // buildPlane computed a stride from the geometry; the source's own stride replaces it,
        // because that is how the shared buffer is laid out.
        np->bytesPerLine = sp->bytesPerLine;
        np->xRes = sp->xRes;
        np->yRes = sp->yRes;
        np->colorModel = sp->colorModel;
        np->attribute = sp->attribute;
        np->layoutFlag = sp->layoutFlag;
        // Inserts the new plane just before sp. The old predecessor must be linked to np before
        // sp->prev is overwritten, or it could no longer be reached. In a ring of one, sp->prev is
        // sp itself, and the result is a ring of two.
        np->next = sp;
        np->prev = sp->prev;
        sp->prev->next = np;
        sp->prev = np;
    }
    *out = rec;
    return PXM_OK;
}

// Destroys planes first, then the record, and sets the caller's pointer to null. A null *image
// counts as success even without a context. A shared buffer survives as long as another record in
// the ring holds it.
PxmError pxmDestroyImage(PxmContext* ctx, pixr** image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* r = *image;
    if (!r) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    PxmError result = PXM_OK;
    if (r->planeCount > 1) {
        for (int i = 0; i < r->planeCount && i < PXM_MAX_PLANES; ++i) {
            PxmError err = pxmDestroyImage(ctx, &r->planes[i]);
            // Keeps the first error but goes on, so the remaining planes are still released.
            if (err != PXM_OK && result == PXM_OK) result = PXM_FAIL(ctx, err);
        }
    } else {
        leaveRing(ctx, r, nullptr, 0);
    }
    pxm::freeRecord(ctx, r);
    *image = nullptr;
    return result;
}

// Resizes each plane's buffer to match the geometry now stored in its record, so the caller sets
// the new size first. If a later plane fails, earlier ones keep their new buffers.
PxmError pxmReallocImageData(PxmContext* ctx, pixr* image) {
    PxmError err = pxm::checkRecord(image);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    int32_t count = image->planeCount;
    for (int32_t i = 0; i < count; ++i) {
        pixr* p = pxm::planeOf(image, i);
        if (!p) return PXM_FAIL(ctx, PXM_ERR_NULL_IMAGE);
        uint32_t* data = p->data;
        size_t bytes = 0;
        err = sizeBuffer(ctx, p->width, p->height, p->depth, p->border, kRealloc, &data, &bytes);
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
        // Reallocation may move the block, so every record in the ring gets the new pointer and
        // size; otherwise the sharers would point at released memory.
        pixr* q = p;
        do {
            q->data = data;
            q->bufferBytes = bytes;
            q = q->next;
        } while (q && q != p);
    }
    return PXM_OK;
}

// Clears a 32-pixel border given the full buffer size, border included. For 164 by 114 the strips
// are rows 0 to 31, columns 0 to 31 and 132 to 163 over the 50 rows between, and rows 82 to 113.
// The top and bottom strips cover the corners.
PxmError pxmClearBorder(uint32_t* data, int32_t fullWidth, int32_t fullHeight, int32_t stride,
                        int32_t depth) {
    if (!data) return PXM_ERR_BAD_ARG;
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
