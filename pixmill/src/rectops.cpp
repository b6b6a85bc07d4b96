// Rectangles and rectangle chains.
#include <pixmill/rect.h>

#include <cmath>
#include <cstring>

#include "pxm_internal.h"

namespace {
// Creates, copies, frees, transforms and clips pixel rectangles, singly or in chains linked
// through next. Copying and clipping both end in pxmCreateRect, so its rules hold for them too:
// *out must be null on entry, a size may be zero but not negative, and the caller frees the new
// record. Sums of a position and a size are formed in 64 bits, so a rectangle near the end of the
// int32_t range cannot wrap.
constexpr char kSrcFile[] = "rectops";

// A scale the transforms refuse: negative (-0.0 is accepted), or not a
// finite number.
bool badScale(float s) {
    return (std::signbit(s) && s != 0.0f) || !std::isfinite(s);
}

// Rounds a product formed in single precision half away from zero; false
// when the result does not fit 32 bits.
bool roundScaled(int64_t v, float scale, int32_t* out) {
    float p = (float)v * scale;
    float r = p > 0.0f ? p + 0.5f : p - 0.5f;
    // The lower bound is the float just below -2^31, so -2^31 itself passes, while 2^31 fails.
    // Written as a negated test, it refuses NaN as well. With v = 5 and scale 0.5, 2.5 becomes 3.0
    // and gives 3; v = -5 gives -3.
    if (!(r > -2147483904.0f && r < 2147483648.0f)) return false;
    *out = (int32_t)r;
    return true;
}

}  // namespace

extern "C" {

PxmError pxmCreateRect(PxmContext* ctx, int32_t x, int32_t y, int32_t width, int32_t height,
                       PxmRect** out) {
    if (!out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (width < 0 || height < 0) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    auto* r = pxm::newRecord<PxmRect>(ctx);
    if (!r) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    r->x = x;
    r->y = y;
    r->width = width;
    r->height = height;
    *out = r;
    return PXM_OK;
}

// Frees one record without following next, so a chain must go through pxmDestroyRectList. Without
// a context nothing is freed and *rect keeps its value, yet the result is PXM_OK; the list version
// reports PXM_ERR_NO_CONTEXT instead.
PxmError pxmDestroyRect(PxmContext* ctx, PxmRect** rect) {
    if (!rect) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!*rect || !ctx) return PXM_OK;
    pxm::freeRecord(ctx, *rect);
    *rect = nullptr;
    return PXM_OK;
}

PxmError pxmDestroyRectList(PxmContext* ctx, PxmRect** head) {
    if (!head) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!*head) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    for (PxmRect* r = *head; r;) {
        // Read before the record is freed, because next lives inside it.
        PxmRect* next = r->next;
        pxm::freeRecord(ctx, r);
        r = next;
    }
    *head = nullptr;
    return PXM_OK;
}

// Copies position and size but not the link to the next rectangle.
PxmError pxmCopyRect(PxmContext* ctx, const PxmRect* rect, PxmRect** out) {
    if (!rect) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = pxmCreateRect(ctx, rect->x, rect->y, rect->width, rect->height, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmTransformRect(PxmContext* ctx, int32_t dx, int32_t dy, float xScale, float yScale,
                          PxmRect* rect) {
    if (!rect) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (badScale(xScale) || badScale(yScale)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    int32_t x = 0, y = 0, w = 0, h = 0;
    // The offset is added before scaling: x = 10, dx = 2, xScale = 1.5 gives 18. All four results
    // go to locals first, so a value that does not fit leaves the rectangle unchanged.
    if (!roundScaled((int64_t)rect->x + dx, xScale, &x) ||
        !roundScaled((int64_t)rect->y + dy, yScale, &y) || !roundScaled(rect->width, xScale, &w) ||
        !roundScaled(rect->height, yScale, &h))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    rect->x = x;
    rect->y = y;
    // A rectangle does not vanish when shrunk: width 3 at scale 0.1 rounds to 0 and becomes 1.
    rect->width = w < 1 ? 1 : w;
    rect->height = h < 1 ? 1 : h;
    return PXM_OK;
}

PxmError pxmTransformRectList(PxmContext* ctx, int32_t dx, int32_t dy, float xScale, float yScale,
                              PxmRect* head) {
    if (!head) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (badScale(xScale) || badScale(yScale)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    for (PxmRect* r = head; r; r = r->next) {
        PxmError err = pxmTransformRect(ctx, dx, dy, xScale, yScale, r);
        // Rectangles ahead of the failing one have already been transformed.
        if (err != PXM_OK) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

PxmError pxmClipRect(PxmContext* ctx, const PxmRect* rect, int32_t width, int32_t height,
                     PxmRect** out) {
    if (!rect || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (width < 1 || height < 1) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    auto clamp = [](int64_t v, int64_t hi) { return (int32_t)(v < 0 ? 0 : (v > hi ? hi : v)); };
    int32_t x = clamp(rect->x, width - 1);
    int32_t y = clamp(rect->y, height - 1);
    // Inclusive far edges. In an image 100 wide, x = -10 with width 30 has right = 19, so the
    // clipped x is 0 and the width 20.
    int64_t right = (int64_t)rect->x + rect->width - 1;
    int64_t bottom = (int64_t)rect->y + rect->height - 1;
    int32_t w = 0, h = 0;
    // Without overlap the call still succeeds and yields a 0 x 0 rectangle at the clamped corner:
    // x = 120 in that image gives x = 99.
    if (right >= 0 && bottom >= 0 && rect->x < width && rect->y < height) {
        w = clamp(right, width - 1) - x + 1;
        h = clamp(bottom, height - 1) - y + 1;
    }
    PxmError err = pxmCreateRect(ctx, x, y, w, h, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmClipRectToImage(PxmContext* ctx, const pixr* image, const PxmRect* rect,
                            PxmRect** out) {
    int32_t w = 0, h = 0;
    PxmError err = pxmGetWidth(ctx, image, &w);
    if (err == PXM_OK) err = pxmGetHeight(ctx, image, &h);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!rect || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (*out) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    err = pxmClipRect(ctx, rect, w, h, out);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Touching the far edges counts as inside, and so does an empty rectangle lying on them. *inside
// is written only on success.
PxmError pxmIsRectInImage(PxmContext* ctx, const pixr* image, const PxmRect* rect,
                          uint8_t* inside) {
    if (!rect || !inside) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t w = 0, h = 0;
    PxmError err = pxmGetWidth(ctx, image, &w);
    if (err == PXM_OK) err = pxmGetHeight(ctx, image, &h);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    *inside = rect->x >= 0 && rect->y >= 0 && (int64_t)rect->x + rect->width <= w &&
              (int64_t)rect->y + rect->height <= h;
    return PXM_OK;
}

}  // extern "C"

namespace pxm {

// A null rect selects the whole image. The caller picks the error for a rectangle that sticks out,
// while an empty one inside the image gives PXM_ERR_RECT_OUTSIDE; *area is written only on
// success.
PxmError rectArea(const pixr* p, const PxmRect* rect, PxmError notInside, Area* area) {
    if (!rect) {
        *area = Area{0, 0, p->width, p->height};
        return PXM_OK;
    }
    const bool inside = rect->x >= 0 && rect->y >= 0 &&
                        (int64_t)rect->x + rect->width <= p->width &&
                        (int64_t)rect->y + rect->height <= p->height;
    if (!inside) return notInside;
    if (rect->width < 1 || rect->height < 1) return PXM_ERR_RECT_OUTSIDE;
    *area = Area{rect->x, rect->y, rect->width, rect->height};
    return PXM_OK;
}

}  // namespace pxm
