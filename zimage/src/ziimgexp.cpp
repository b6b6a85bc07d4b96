// Exports that create, inspect and configure images.
#include "zicall.h"

#include <pixmill/bctable.h>

namespace {

// The getters: a value of any image of the process, the instance unread;
// none when the handle names no image. They keep nothing.
template <typename T>
T imageValue(const char* name, ZI_Handle image, T none, T (ZiImage::*get)() const) {
    // T is deduced from both none and the getter, so a caller must pass exactly the getter's type:
    // 0u for the uint32_t getters, since a plain 0 would not compile.
    ZiTraceCall(name);
    const ZiImage* found = ZiImage::Find(image);
    return found ? (found->*get)() : none;
}

}  // namespace

extern "C" {

ZI_Result ZI_CreateImage(ZI_Handle instance, uint32_t width, uint32_t height, uint32_t xDpi,
                         uint32_t yDpi, ZI_ImageType type, ZI_Handle* image) {
    ZiCall call("ZI_CreateImage");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    // The chain stops at the first failing check. Sizes run from 1 to 2147483647, and a type
    // counts as known when ZiTypeBits gives it a non-zero depth. The resolutions are passed on
    // unchecked.
    if (!call.Check(width != 0 && width <= INT32_MAX, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(height != 0 && height <= INT32_MAX, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(ZiTypeBits(type) != 0, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(image != nullptr, ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    // On failure Create answers null with the reason kept in the instance, and *image is not
    // written, so callers must go by the result and not by the handle.
    if (ZiImage* made = ZiImage::Create(&call.Instance(), type, width, height, xDpi, yDpi))
        *image = made->Handle();
    return call.Result();
}

ZI_Result ZI_DestroyImage(ZI_Handle instance, ZI_Handle image) {
    ZiCall call("ZI_DestroyImage");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* found = call.Image(image, ZiCall::kAnyImage);
    // A mask belongs to the image that holds it and ends with that image or when ZI_AssignMask
    // puts something else in its place. Destroying it here would cut across that ownership.
    if (!found || !call.Check(!found->IsHeld(), ZI_ERR_BAD_IMAGE)) return call.Result();
    ZiOwnedObject::Destroy(found);
    return call.Result();
}

ZI_ImageType ZI_GetImageType(ZI_Handle, ZI_Handle image) {
    // The failure value is -1 because 0 is itself a type, the one of 1-bit images.
    return imageValue("ZI_GetImageType", image, ZI_ImageType{-1}, &ZiImage::Type);
}

uint32_t ZI_GetWidth(ZI_Handle, ZI_Handle image) {
    // 0 stands for an unknown handle and also for an image without a library image.
    return imageValue("ZI_GetWidth", image, 0u, &ZiImage::Width);
}

uint32_t ZI_GetHeight(ZI_Handle, ZI_Handle image) {
    return imageValue("ZI_GetHeight", image, 0u, &ZiImage::Height);
}

uint32_t ZI_GetXResolution(ZI_Handle, ZI_Handle image) {
    return imageValue("ZI_GetXResolution", image, 0u, &ZiImage::XDpi);
}

uint32_t ZI_GetYResolution(ZI_Handle, ZI_Handle image) {
    return imageValue("ZI_GetYResolution", image, 0u, &ZiImage::YDpi);
}

ZI_Result ZI_GetPalette(ZI_Handle instance, ZI_Handle image, uint8_t* buffer) {
    ZiCall call("ZI_GetPalette");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    const ZiImage* found = call.Image(image, ZiCall::kAnyImage);
    // The type is checked here because GetPalette has no failure answer of its own. An image
    // without a stored palette still passes and yields the default one.
    if (!found || !call.Check(buffer != nullptr, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(ZiHasPalette(found->Type()), ZI_ERR_TYPE_NOT_SUPPORTED))
        return call.Result();
    // No buffer size is passed in, so the caller must provide ZiPaletteBytes of the image's type.
    found->GetPalette(buffer);
    return call.Result();
}

ZI_Result ZI_GetDefaultPalette(ZI_Handle instance, uint32_t bits, uint8_t* buffer) {
    ZiCall call("ZI_GetDefaultPalette");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    // Only these depths have a default palette: 16 entries x 3 = 48 bytes, or 256 x 3 = 768 bytes,
    // which the buffer must hold.
    if (!call.Check(bits == 4 || bits == 8, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(buffer != nullptr, ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    ZiDefaultPalette(bits, buffer);
    return call.Result();
}

ZI_Result ZI_SetPalette(ZI_Handle instance, ZI_Handle image, const uint8_t* palette) {
    ZiCall call("ZI_SetPalette");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* found = call.Image(image, ZiCall::kAnyImage);
    if (!found || !call.Check(palette != nullptr, ZI_ERR_BAD_ARGUMENT)) return call.Result();
    // Unlike ZI_GetPalette there is no type check: for an image without a palette type the call
    // changes nothing. A palette image keeps a copy, so the caller's buffer may go afterwards.
    found->SetPalette(palette);
    return call.Result();
}

ZI_Result ZI_SetResolution(ZI_Handle instance, ZI_Handle image, uint32_t xDpi, uint32_t yDpi) {
    ZiCall call("ZI_SetResolution");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* found = call.Image(image, ZiCall::kAnyImage);
    // The masks down the chain get the same resolution, which keeps image and mask in step.
    if (found) found->SetResolution(xDpi, yDpi);
    return call.Result();
}

ZI_Result ZI_MakeBrightnessContrastMap(ZI_Handle instance, ZI_Handle image, int32_t contrast,
                                       int32_t brightness, ZI_BrightnessContrastMap* map) {
    ZiCall call("ZI_MakeBrightnessContrastMap");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    const ZiImage* found = call.Image(image);
    if (!found) return call.Result();
    const uint32_t bits = ZiTypeBits(found->Type());
    if (!call.Check(bits == 4 || bits == 8 || bits == 24, ZI_ERR_BAD_ARGUMENT) ||
        !call.Check(map != nullptr, ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    // The two slopes meet at factor 1 for contrast 0. Below it -50 gives 0.5 and -100 gives 0;
    // above it 50 gives 2.5 and 100 gives 4.
    const double factor = contrast < 0 ? (contrast + 100) * 0.01 : 1 + 0.03 * contrast;
    // Brightness is in hundredths: 25 becomes an offset of 0.25.
    const double offset = brightness * 0.01;
    // Only 4-bit images get 16 levels; 8-bit and 24-bit ones share the 256-level form.
    const int32_t levels = bits == 4 ? 16 : 256;
    *map = nullptr;
    // The library's result goes into the instance, which is how a failure reaches the caller.
    call.Instance().RecordLibrary(
        pxmMakeBrightnessContrastTable(found->Context(), factor, offset, levels, levels, 0, map));
    return call.Result();
}

ZI_Result ZI_AssignMask(ZI_Handle instance, ZI_Handle image, ZI_Handle mask) {
    ZiCall call("ZI_AssignMask");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    ZiImage* found = call.Image(image);
    if (!found) return call.Result();
    ZiImage* newMask = nullptr;
    // A zero handle is a valid request: newMask stays null and SetMask then destroys the mask held
    // so far.
    if (mask != 0) {
        newMask = call.Image(mask);
        // Everything is checked before SetMask, so a refused mask leaves the old one in place.
        // MayHold keeps the chain free of loops: if B already holds A as its mask, A may not take
        // B.
        if (!newMask || !call.Check(found->MayHold(*newMask), ZI_ERR_BAD_IMAGE) ||
            !call.Check(newMask->Type() == ZI_TYPE_BILEVEL, ZI_ERR_TYPE_NOT_SUPPORTED) ||
            !call.Check(newMask->Width() == found->Width() && newMask->Height() == found->Height(),
                        ZI_ERR_BAD_ARGUMENT))
            return call.Result();
    }
    // From here the image owns the mask, and ZI_DestroyImage refuses its handle. A different mask
    // held before is destroyed, so its handle must not be used again.
    found->SetMask(newMask);
    return call.Result();
}

ZI_Result ZI_GetMask(ZI_Handle instance, ZI_Handle image, ZI_Handle* mask) {
    ZiCall call("ZI_GetMask");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    const ZiImage* found = call.Image(image);
    // The handle handed out, 0 when there is no mask, gives no ownership; the mask still ends with
    // its image.
    if (!found || !call.Check(mask != nullptr, ZI_ERR_BAD_ARGUMENT)) return call.Result();
    *mask = found->Mask() ? found->Mask()->Handle() : 0;
    return call.Result();
}

}  // extern "C"
