// Binary morphology entry operations: dilation, erosion, opening, closing.
#include <pixmill/morph.h>
#include <pixmill/props.h>

#include "pxm_internal.h"

namespace {
constexpr char kSrcFile[] = "morph1";

enum class Kind { dilate, erode };

PxmError validateSource(PxmContext* ctx, const pixr* source) {
    return pxmValidateImage(ctx, source, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_1,
                            PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
}

// Compiles the element for the operation on first use; an element that
// yields no plan is not tried again.
PxmError prepareElement(PxmContext* ctx, PxmStrel* s, Kind kind) {
    void* code = kind == Kind::erode ? s->erosionCode : s->dilationCode;
    if (s->compileFlag != 1 || code) return PXM_OK;
    PxmError err = kind == Kind::erode ? pxmCompileErosion(ctx, s, nullptr)
                                       : pxmCompileDilation(ctx, s, nullptr);
    if (err != PXM_OK) return err;
    code = kind == Kind::erode ? s->erosionCode : s->dilationCode;
    if (!code) s->compileFlag = 0;
    return PXM_OK;
}

PxmError runCore(PxmContext* ctx, Kind kind, const pixr* source, PxmStrel* s, pixr* dest) {
    return kind == Kind::erode ? pxmErodeCore(ctx, source, s, dest)
                               : pxmDilateCore(ctx, source, s, dest);
}

// Checks the arguments and prepares the output like the source in
// *result (from *out); made tracks whether the output was made here.
// Failures are reported.
PxmError begin(PxmContext* ctx, pixr* source, PxmStrel* s, pixr** out, pixr** result,
               pxm::CreatedOutput& made) {
    if (!source || !s || !out) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = validateSource(ctx, source);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    *result = *out;
    int32_t dx = 0, dy = 0;
    err = pxmPrepareOutputLike(ctx, source, result, &dx, &dy, made.flag());
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError morph(PxmContext* ctx, Kind kind, pixr* source, PxmStrel* s, pixr** out) {
    pixr* result = nullptr;
    pxm::CreatedOutput made(ctx, &result);
    PxmError err = begin(ctx, source, s, out, &result, made);
    if (err != PXM_OK) return err;
    pixr* copy = nullptr;
    err = prepareElement(ctx, s, kind);
    if (err == PXM_OK && result == source) {
        // In place: the result is computed from a copy of the source.
        err = pxmDuplicateImage(ctx, source, &copy);
        if (err == PXM_OK) err = runCore(ctx, kind, copy, s, source);
    } else if (err == PXM_OK) {
        err = runCore(ctx, kind, source, s, result);
    }
    pxmDestroyImage(ctx, &copy);
    if (err == PXM_OK) err = pxm::finishOutput(ctx, result, source->width, source->height);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    *out = result;
    return PXM_OK;
}

// Opening (erode, then dilate) or closing (dilate, then erode).
PxmError twoSteps(PxmContext* ctx, Kind first, pixr* source, PxmStrel* s, pixr** out) {
    pixr* result = nullptr;
    pxm::CreatedOutput made(ctx, &result);
    PxmError err = begin(ctx, source, s, out, &result, made);
    if (err != PXM_OK) return err;
    Kind second = first == Kind::erode ? Kind::dilate : Kind::erode;
    pixr* temp = nullptr;
    err = pxmCreateImageLike(ctx, source, &temp);
    if (err == PXM_OK) err = morph(ctx, first, source, s, &temp);
    if (err == PXM_OK) err = morph(ctx, second, temp, s, &result);
    pxmDestroyImage(ctx, &temp);
    if (err != PXM_OK) return PXM_FAIL(ctx, err);
    made.keep();
    *out = result;
    return PXM_OK;
}

}  // namespace

extern "C" {

PxmError pxmDilate(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out) {
    return morph(ctx, Kind::dilate, source, strel, out);
}

PxmError pxmErode(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out) {
    return morph(ctx, Kind::erode, source, strel, out);
}

PxmError pxmOpen(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out) {
    return twoSteps(ctx, Kind::erode, source, strel, out);
}

PxmError pxmClose(PxmContext* ctx, pixr* source, PxmStrel* strel, pixr** out) {
    return twoSteps(ctx, Kind::dilate, source, strel, out);
}

}  // extern "C"
