// Page analysis exports: colour detection, crop, orientation and skew.
// Detected values are written only when the worker answered 0.
#include <zimage/zianalysis.h>

#include "zicall.h"

namespace {

// Each row pairs an export's name with its progress operation code and the set of image types it
// takes, and is handed to ZiRunOperation as the first argument. Colour detection lists only 24-bit
// images; the other six rows share kZiNoPalette.
const ZiOperationRow kHasColorDetect = {"ZI_HasColorDetect", ZI_OP_HAS_COLOR_DETECT,
                                        ZiTypeBit(ZI_TYPE_RGB24), true};
const ZiOperationRow kAutoCropDetect = {"ZI_AutoCropDetect", ZI_OP_AUTO_CROP_DETECT, kZiNoPalette,
                                        true};
const ZiOperationRow kAutoCrop = {"ZI_AutoCrop", ZI_OP_AUTO_CROP, kZiNoPalette, true};
const ZiOperationRow kAutoOrientDetect = {"ZI_AutoOrientDetect", ZI_OP_AUTO_ORIENT_DETECT,
                                          kZiNoPalette, true};
const ZiOperationRow kAutoOrient = {"ZI_AutoOrient", ZI_OP_AUTO_ORIENT, kZiNoPalette, true};
const ZiOperationRow kAutoSkewDetect = {"ZI_AutoSkewDetect", ZI_OP_AUTO_SKEW_DETECT, kZiNoPalette,
                                        true};
const ZiOperationRow kAutoDeskew = {"ZI_AutoDeskew", ZI_OP_AUTO_DESKEW, kZiNoPalette, true};

// A detecting export: its out pointer must not be null.
template <typename T>
auto outGiven(const T* out) {
    // Tests the pointer alone and never reads through it, so the caller's variable may be
    // uninitialised. The pointer is captured by value because the lambda outlives this function's
    // parameter.
    return [out](const ZiCall& call, const ZiImage&) {
        return call.Check(out != nullptr, ZI_ERR_BAD_ARGUMENT);
    };
}

// Stands in for the check where a null out pointer is legal: the exports with an optional
// newImage.
bool noChecks(const ZiCall&, const ZiImage&) {
    return true;
}

// A detecting worker writing *out only on 0.
template <typename T, typename Detect>
auto detect(T* out, Detect run) {
    // The second parameter stays unnamed because a detection makes no image. Writing through out
    // relies on outGiven having refused null first.
    return [out, run](ZiImage& image, ZiImage**) {
        // The worker fills this zeroed local, never the caller's variable, so a value left by a
        // failed run cannot leak out.
        T value{};
        const ZI_Result r = run(image, &value);
        // Compares with ZI_OK rather than using ZI_Failed, because ZI_BLANK_PAGE (1) counts as
        // success yet brings no value. If DetectSkew answers 1, the caller's angle keeps its old
        // content and 1 is returned.
        if (r == ZI_OK) *out = value;
        return r;
    };
}

}  // namespace

extern "C" {

ZI_Result ZI_HasColorDetect(ZI_Handle instance, ZI_Handle image, uint32_t* hasColor) {
    // The null in the newImage position goes with a worker that only reports a value.
    return ZiRunOperation(
        kHasColorDetect, instance, image, nullptr, outGiven(hasColor),
        detect(hasColor, [](ZiImage& i, uint32_t* v) { return i.HasColor(v); }));
}

ZI_Result ZI_AutoCropDetect(ZI_Handle instance, ZI_Handle image, ZI_Rect* rect) {
    return ZiRunOperation(
        kAutoCropDetect, instance, image, nullptr, outGiven(rect),
        detect(rect, [](ZiImage& i, ZI_Rect* v) { return i.DetectCropRect(v); }));
}

ZI_Result ZI_AutoCrop(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage) {
    // newImage goes on unchecked, null included; the worker reports a new image through made.
    return ZiRunOperation(kAutoCrop, instance, image, newImage, noChecks,
                          [](ZiImage& i, ZiImage** made) { return i.AutoCrop(made); });
}

ZI_Result ZI_AutoOrientDetect(ZI_Handle instance, ZI_Handle image, uint32_t option,
                              int32_t* rotation) {
    return ZiRunOperation(kAutoOrientDetect, instance, image, nullptr, outGiven(rotation),
                          detect(rotation, [option](ZiImage& i, int32_t* v) {
                              // option reaches the worker by capture, as detect passes only the
                              // image and the value slot; its range is not checked here.
                              return i.DetectOrientation(option, v);
                          }));
}

ZI_Result ZI_AutoOrient(ZI_Handle instance, ZI_Handle image, uint32_t option,
                        ZI_Handle* newImage) {
    return ZiRunOperation(
        kAutoOrient, instance, image, newImage, noChecks,
        [option](ZiImage& i, ZiImage** made) { return i.AutoOrient(option, made); });
}

ZI_Result ZI_AutoSkewDetect(ZI_Handle instance, ZI_Handle image, int32_t* angle) {
    return ZiRunOperation(
        kAutoSkewDetect, instance, image, nullptr, outGiven(angle),
        detect(angle, [](ZiImage& i, int32_t* v) { return i.DetectSkew(v); }));
}

ZI_Result ZI_AutoDeskew(ZI_Handle instance, ZI_Handle image, int32_t minimumAngle,
                        ZI_Handle* newImage) {
    // minimumAngle is forwarded as given, negative values included.
    return ZiRunOperation(
        kAutoDeskew, instance, image, newImage, noChecks,
        [minimumAngle](ZiImage& i, ZiImage** made) { return i.AutoDeskew(minimumAngle, made); });
}

}  // extern "C"
