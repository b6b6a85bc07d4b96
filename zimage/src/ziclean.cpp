// Clean-up exports: line, shading and pepper removal and automatic
// enhancement. The middle word of the clean-up exports is not read.
#include <zimage/zianalysis.h>

#include "zicall.h"

namespace {

// Exports that hand their work to ZiRunOperation, each pairing a constant row (trace name,
// operation code, accepted types) with a small lambda that calls the ZiImage method doing the
// work. A null newImage reaches that method as a null made, which selects cleaning in place;
// otherwise the method makes a new image. With releaseCopy set, the analysis copy goes once the
// image has passed its checks, even if the worker failed.
const ZiOperationRow kRemoveLines = {"ZI_RemoveLines", ZI_OP_REMOVE_LINES,
                                     ZiTypeBit(ZI_TYPE_BILEVEL), true};
const ZiOperationRow kRemoveShading = {"ZI_RemoveShading", ZI_OP_REMOVE_SHADING,
                                       ZiTypeBit(ZI_TYPE_BILEVEL), true};
const ZiOperationRow kRemovePepper = {"ZI_RemovePepper", ZI_OP_REMOVE_PEPPER,
                                      ZiTypeBit(ZI_TYPE_BILEVEL), true};
// Must stay in step with the types ZiImage::AutoEnhance accepts; a bilevel image is answered -996
// before the worker starts.
const ZiOperationRow kAutoImageEnhance = {"ZI_AutoImageEnhance", ZI_OP_AUTO_IMAGE_ENHANCE,
                                          kZiGreyAndColour, true};

// Fills the checks slot of ZiRunOperation; answering true lets the run go on from the type check
// to the announcement.
bool noChecks(const ZiCall&, const ZiImage&) {
    return true;
}

}  // namespace

extern "C" {

ZI_Result ZI_RemoveLines(ZI_Handle instance, ZI_Handle image, uint32_t, ZI_Handle* newImage) {
    return ZiRunOperation(kRemoveLines, instance, image, newImage, noChecks,
                          [](ZiImage& i, ZiImage** made) { return i.RemoveLines(made); });
}

ZI_Result ZI_RemoveShading(ZI_Handle instance, ZI_Handle image, uint32_t, ZI_Handle* newImage) {
    return ZiRunOperation(kRemoveShading, instance, image, newImage, noChecks,
                          [](ZiImage& i, ZiImage** made) { return i.RemoveShading(made); });
}

ZI_Result ZI_RemovePepper(ZI_Handle instance, ZI_Handle image, uint32_t, ZI_Handle* newImage) {
    return ZiRunOperation(kRemovePepper, instance, image, newImage, noChecks,
                          [](ZiImage& i, ZiImage** made) { return i.RemovePepper(made); });
}

ZI_Result ZI_AutoImageEnhance(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage) {
    return ZiRunOperation(kAutoImageEnhance, instance, image, newImage, noChecks,
                          [](ZiImage& i, ZiImage** made) { return i.AutoEnhance(made); });
}

}  // extern "C"
