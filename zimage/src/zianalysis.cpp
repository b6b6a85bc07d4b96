// Page analysis exports: colour detection, crop, orientation and skew.
// Their workers are not offered yet: after the checks they keep -993.
#include <zimage/zianalysis.h>

#include "zicall.h"

namespace {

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
    return [out](const ZiCall& call, const ZiImage&) {
        return call.Check(out != nullptr, ZI_ERR_BAD_ARGUMENT);
    };
}

bool noChecks(const ZiCall&, const ZiImage&) {
    return true;
}

ZI_Result notOffered(ZiImage& image, ZiImage**) {
    return ZiNotOffered(image);
}

}  // namespace

extern "C" {

ZI_Result ZI_HasColorDetect(ZI_Handle instance, ZI_Handle image, uint32_t* hasColor) {
    return ZiRunOperation(kHasColorDetect, instance, image, nullptr, outGiven(hasColor),
                          notOffered);
}

ZI_Result ZI_AutoCropDetect(ZI_Handle instance, ZI_Handle image, ZI_Rect* rect) {
    return ZiRunOperation(kAutoCropDetect, instance, image, nullptr, outGiven(rect), notOffered);
}

ZI_Result ZI_AutoCrop(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage) {
    return ZiRunOperation(kAutoCrop, instance, image, newImage, noChecks, notOffered);
}

ZI_Result ZI_AutoOrientDetect(ZI_Handle instance, ZI_Handle image, uint32_t, int32_t* rotation) {
    return ZiRunOperation(kAutoOrientDetect, instance, image, nullptr, outGiven(rotation),
                          notOffered);
}

ZI_Result ZI_AutoOrient(ZI_Handle instance, ZI_Handle image, uint32_t, ZI_Handle* newImage) {
    return ZiRunOperation(kAutoOrient, instance, image, newImage, noChecks, notOffered);
}

ZI_Result ZI_AutoSkewDetect(ZI_Handle instance, ZI_Handle image, int32_t* angle) {
    return ZiRunOperation(kAutoSkewDetect, instance, image, nullptr, outGiven(angle), notOffered);
}

ZI_Result ZI_AutoDeskew(ZI_Handle instance, ZI_Handle image, int32_t, ZI_Handle* newImage) {
    return ZiRunOperation(kAutoDeskew, instance, image, newImage, noChecks, notOffered);
}

}  // extern "C"
