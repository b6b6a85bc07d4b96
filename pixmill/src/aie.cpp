// Automatic image enhancement: the built-in settings, the plan entries over
// the plan cores, the apply entries over the mapping cores, and the plan's
// destroyer.
#include <pixmill/aie.h>
#include <pixmill/color.h>
#include <pixmill/props.h>

#include "aie_internal.h"
#include "pxm_internal.h"

namespace {
// Turns an 8-bit image into a plan of 256-entry curves plus a gain, and later runs images through
// those curves. The plan functions check their arguments, let a NewPlan own the half-built record
// while a core fills in its curves and reports a contrast, derive the gain from that contrast and
// only then hand the record over. A grey plan carries one curve and a colour plan three, and each
// apply function refuses a plan that lacks the curves it needs. Applying leaves the plan
// unchanged; it stays with the caller until pxmFreeEnhancePlan.
constexpr char kSrcFile[] = "aie";

// -1 below a contrast of 100, then 3 - (c - 100) / 60 to three decimals
// (the thousandths are (c - 100) * 50 / 3, never a half), 1 from 220 on.
struct GainTable {
    double v[256];
};
// Evaluated at compile time in whole thousandths. Adding 1 before the division by 3 rounds to the
// nearest: c = 101 gives 51 / 3 = 17 and so 2.983, c = 160 gives 3001 / 3 = 1000 and so 2.0.
constexpr GainTable makeGainTable() {
    GainTable t{};
    for (int c = 0; c < 256; ++c) {
        if (c < 100)
            t.v[c] = -1.0;
        else if (c >= 220)
            t.v[c] = 1.0;
        else
            t.v[c] = (double)(3000 - ((c - 100) * 50 + 1) / 3) / 1000.0;
    }
    return t;
}
constexpr GainTable kGain = makeGainTable();

// clang-format off
constexpr PxmEnhanceSettings kBuiltin = {
    {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00},
    55, 200, 55, 200,
    0.5, 2.0, 0.5, 2.0,
    0.5,
    100.0, 100.0, 100.0,
    4, 4, 10, 3,
    2.0, 0.2, 50.0, 100.0, 0.2, 200.0, 0.1, 0.0, 1.0,
    1.0, 3.0, 1.0, 0.0,
    256,
    kGain.v,
};
// clang-format on

double gainOf(const PxmEnhanceSettings* s, int32_t contrast) {
    double g = s->gainTable ? s->gainTable[contrast & 255] : -1.0;
    // -1 marks a contrast without a gain of its own, and also stands in for a missing table. It
    // has to become 1 before the factor and the offset, or they would work on the marker.
    if (g == -1.0) g = 1.0;
    if (s->gainFactor != 1.0) g *= s->gainFactor;
    if (s->gainOffset != 0.0) g += s->gainOffset;
    // The lower bound comes first, so the upper one wins if the two ever cross.
    if (g < s->gainMin) g = s->gainMin;
    if (g > s->gainMax) g = s->gainMax;
    return g;
}

// Serves both kinds of plan, since a null curve is accepted; each pointer is null afterwards.
void freeCurves(PxmEnhancePlan* p) {
    pxmEnhanceFreeCurve(&p->red);
    pxmEnhanceFreeCurve(&p->green);
    pxmEnhanceFreeCurve(&p->blue);
    pxmEnhanceFreeCurve(&p->grey);
}

// The plan record, freed with its curves unless kept.
class NewPlan {
  public:
    explicit NewPlan(PxmContext* ctx) : ctx_(ctx), plan_(pxm::newRecord<PxmEnhancePlan>(ctx)) {}
    // Covers the early returns of the plan functions: curves already stored go with the record.
    // Its curve pointers must therefore be null or valid at every moment.
    ~NewPlan() {
        if (plan_) {
            freeCurves(plan_);
            pxm::freeRecord(ctx_, plan_);
        }
    }
    NewPlan(const NewPlan&) = delete;
    NewPlan& operator=(const NewPlan&) = delete;
    PxmEnhancePlan* get() const { return plan_; }
    // Passes ownership on; the null left behind keeps the destructor away from what the caller now
    // holds.
    PxmEnhancePlan* release() {
        PxmEnhancePlan* p = plan_;
        plan_ = nullptr;
        return p;
    }

  private:
    PxmContext* ctx_;
    PxmEnhancePlan* plan_;
};

// An output pointer that is already set is refused, so that a live plan is not overwritten and
// lost.
PxmError checkPlanArgs(const PxmEnhanceSettings* s, const pixr* image, PxmEnhancePlan** plan) {
    if (!s || !image || !plan) return PXM_ERR_NULL_POINTER;
    if (*plan) return PXM_ERR_OUTPUT_SET;
    return PXM_OK;
}

// Both borders count: a width of 100 with a border of 32 gives 164. The plan cores take this full
// size and strip the border themselves.
int32_t fullWidthOf(const pixr* p) {
    return p->width + 2 * (int32_t)p->border;
}
int32_t fullHeightOf(const pixr* p) {
    return p->height + 2 * (int32_t)p->border;
}

// The colour core and the colour mapping take a single stride for all planes, so this has to hold
// before they are called. Fewer than two planes pass.
bool planesShareStride(const pixr* image) {
    for (int32_t k = 1; k < image->planeCount; ++k)
        if (image->planes[k]->bytesPerLine != image->planes[0]->bytesPerLine) return false;
    return true;
}

}  // namespace

extern "C" {

const PxmEnhanceSettings* pxmEnhanceBuiltinSettings(void) {
    return &kBuiltin;
}

const double* pxmEnhanceBuiltinGainTable(void) {
    return kGain.v;
}

PxmError pxmPlanEnhanceGrey(PxmContext* ctx, const PxmEnhanceSettings* settings, pixr* image,
                            PxmEnhancePlan** plan) {
    PxmError err = checkPlanArgs(settings, image, plan);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* p = nullptr;
    err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_ONE_PLANE,
                          PXM_ACCEPT_BORDER_32, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    NewPlan np(ctx);
    if (!np.get()) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    int32_t contrast = 0;
    err = pxm::enhancePlanGrey(settings, p->data, (int32_t)p->bytesPerLine, fullWidthOf(p),
                               fullHeightOf(p), &np.get()->grey, &contrast);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    np.get()->gain = gainOf(settings, contrast);
    *plan = np.release();
    return PXM_OK;
}

PxmError pxmPlanEnhanceColor(PxmContext* ctx, const PxmEnhanceSettings* settings, pixr* image,
                             PxmEnhancePlan** plan) {
    PxmError err = checkPlanArgs(settings, image, plan);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* p = nullptr;
    err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_THREE_PLANES,
                          PXM_ACCEPT_BORDER_32, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    NewPlan np(ctx);
    if (!np.get()) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    pixr* grey = nullptr;
    err = pxmColorToGrey(ctx, image, &grey);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    // The core also reads the grey image with that one stride. This exit must destroy the grey
    // image by hand, because np owns only the plan.
    if (!planesShareStride(image) || grey->bytesPerLine != image->planes[0]->bytesPerLine) {
        pxmDestroyImage(ctx, &grey);
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    }
    int32_t contrast = 0;
    PxmEnhancePlan* r = np.get();
    err = pxm::enhancePlanColor(settings, image->planes[0]->data, image->planes[1]->data,
                                image->planes[2]->data, grey->data, (int32_t)grey->bytesPerLine,
                                fullWidthOf(p), fullHeightOf(p), &r->red, &r->green, &r->blue,
                                &contrast);
    // Done before the error test so that both outcomes release it; the curves hold no reference to
    // the pixels.
    pxmDestroyImage(ctx, &grey);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    r->gain = gainOf(settings, contrast);
    *plan = np.release();
    return PXM_OK;
}

PxmError pxmApplyEnhanceGrey(PxmContext* ctx, const PxmEnhancePlan* plan, pixr* image, pixr** out) {
    if (!plan || !image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_ONE_PLANE,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!plan->grey) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);  // a colour plan
    // Mapping an image onto itself is allowed; a different output image that shares its buffer is
    // not.
    if (*out && *out != image && pxm::sharesBuffer(*out, image))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutput(ctx, p->width, p->height, 8, p->xRes, p->yRes, 32, out, &dx, &dy,
                           guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* o = *out;
    // The full frame is mapped, border pixels included, so both sides are given full sizes rather
    // than the inner ones.
    err = pxmEnhanceMapPlane(p->data, (int32_t)p->bytesPerLine, o->data, (int32_t)o->bytesPerLine,
                             fullWidthOf(p), fullHeightOf(p), plan->grey);
    if (err == PXM_OK && o != image) err = pxm::finishOutput(ctx, o, p->width, p->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

PxmError pxmApplyEnhanceColor(PxmContext* ctx, pixr* image, const PxmEnhancePlan* plan,
                              pixr** out) {
    if (!plan || !image || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* p = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTH_8, PXM_ACCEPT_THREE_PLANES,
                                   PXM_ACCEPT_BORDER_32, &p);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    if (!plan->red || !plan->green || !plan->blue) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (!planesShareStride(image)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    if (*out && *out != image && pxm::sharesBuffer(*out, image))
        return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    pxm::CreatedOutput guard(ctx, out);
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutputEx(ctx, p->width, p->height, 8, p->xRes, p->yRes, 32, 3, PXM_MODEL_RGB, 0,
                             out, &dx, &dy, guard.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    pixr* o = *out;
    // This can only be tested once the output exists. The guard has not been told to keep it yet,
    // so it still covers this return.
    if (!planesShareStride(o)) return PXM_FAIL(ctx, PXM_ERR_BAD_ARG);
    err = pxmEnhanceMapColor(image->planes[0]->data, image->planes[1]->data, image->planes[2]->data,
                             (int32_t)p->bytesPerLine, o->planes[0]->data, o->planes[1]->data,
                             o->planes[2]->data, (int32_t)o->planes[0]->bytesPerLine,
                             fullWidthOf(p), fullHeightOf(p), plan->red, plan->green, plan->blue);
    if (err == PXM_OK && o != image) err = pxm::finishOutput(ctx, o, p->width, p->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    guard.keep();
    return PXM_OK;
}

PxmError pxmFreeEnhancePlan(PxmContext* ctx, PxmEnhancePlan** plan) {
    if (!plan) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // Tested before the context, so that freeing an empty plan succeeds even when the context is
    // null.
    if (!*plan) return PXM_OK;
    if (!ctx) return PXM_FAIL(ctx, PXM_ERR_NO_CONTEXT);
    freeCurves(*plan);
    pxm::freeRecord(ctx, *plan);
    *plan = nullptr;
    return PXM_OK;
}

}  // extern "C"
