// Tone, filter and mask operations: look-up tables, level stretch,
// inversion, blur and sharpen, moire correction, carrying and applying
// masks; and their exports.
#include <pixmill/grbinop.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/rasterop.h>
#include <pixmill/sharpen.h>
#include <zimage/ziconvert.h>
#include <zimage/zitone.h>

#include "zicall.h"

namespace {

constexpr uint32_t kBorder = 32;
constexpr int32_t kBlurAmount = 2;
constexpr int32_t kSharpenAmount = 1;
// The types Filter can work on. The sharpen, blur and moire rows below use the same set, and
// StretchLevels and MoireCorrect test it themselves for callers that don't come through an export.
constexpr uint32_t kFilterTypes = ZiTypeBit(ZI_TYPE_GREY4) | ZiTypeBit(ZI_TYPE_GREY8) |
                                  ZiTypeBit(ZI_TYPE_RGB24);

}  // namespace

// Sends each pixel value through the table, in place when out is null, else into a new image that
// also gets a copy of the mask. The table needs an entry for every value the type can hold; a
// bilevel image reads just the first two. The analysis findings are dropped before the pixels
// change, and a new image leaves this one's findings alone.
ZI_Result ZiImage::MapThroughTable(const uint8_t* table, ZiImage** out) {
    if (!out) analysis_.Invalidate();
    PxmContext* ctx = Context();
    pixr* mapped = out ? nullptr : library_;
    if (type_ != ZI_TYPE_BILEVEL) {
        if (!Done(pxmMapThroughTable(ctx, library_, table, &mapped))) return Owner()->Result();
    } else {
        // Entry 0 is the new black, entry 1 the new white (0: black).
        const bool black = table[0] == 0, white = table[1] != 0;
        // Ink is a set bit, so a page turned all black is a SET and one turned all white a CLEAR.
        // Any entry other than 0 counts as white: {0, 255} copies, {255, 0} complements, {0, 0}
        // sets every pixel and {255, 255} clears them.
        const int32_t op = black ? (white ? PXM_ROP_SRC : PXM_ROP_SET)
                                 : (white ? PXM_ROP_CLEAR : PXM_ROP_NOT_SRC);
        const auto width = static_cast<int32_t>(Width()), height = static_cast<int32_t>(Height());
        if (out) {
            uint32_t xRes = 0, yRes = 0;
            if (!Done(pxmGetResolution(ctx, library_, &xRes, &yRes)) ||
                !Done(pxmCreateImage(ctx, width, height, 1, xRes, yRes, kBorder, &mapped)) ||
                !Done(pxmImageRasterop(ctx, 0, 0, library_, op, 0, 0, width, height, mapped))) {
                // If the rasterop fails, the new image already exists and nobody else holds it
                // yet, so it is released here.
                pxmDestroyImage(ctx, &mapped);
                return Owner()->Result();
            }
        } else if (op != PXM_ROP_SRC) {
            // In place the destination is the source: its complement, or a fill.
            const int32_t inPlace = op == PXM_ROP_NOT_SRC ? PXM_ROP_NOT_DST : op;
            // The source can be null because SET, CLEAR and NOT_DST don't read one. A plain copy
            // onto itself would change nothing and is skipped above.
            if (!Done(pxmImageRasterop(ctx, 0, 0, nullptr, inPlace, 0, 0, width, height, library_)))
                return Owner()->Result();
        }
    }
    if (!out) return Owner()->Result();
    ZiImage* made = Derive(*this, mapped);
    if (!made) return Keep(ZI_ERR_NO_MEMORY);
    // A new image that could not get its mask is not handed out: it is destroyed and *out stays
    // unwritten.
    if (ZiFailed(CopyMaskTo(*made))) {
        Destroy(made);
        return Owner()->Result();
    }
    *out = made;
    return Owner()->Result();
}

// Spreads the values from low to high over the full range and clips what lies outside. Equal
// limits are refused, since the slope divides by their difference; low above high gives a falling
// ramp, which also inverts.
ZI_Result ZiImage::StretchLevels(int32_t low, int32_t high, ZiImage** out) {
    if ((kFilterTypes & ZiTypeBit(type_)) == 0 || low == high) return Keep(ZI_ERR_PROCESSING);
    const int32_t n = type_ == ZI_TYPE_GREY4 ? 16 : 256;
    uint8_t table[256] = {};
    for (int32_t i = 0; i < n; ++i) {
        // With 256 levels, low 50 and high 200, the value 125 gives 75 * 255 / 150 = 127, while 40
        // gives -17 and 210 gives 272.
        const int32_t v = (i - low) * (n - 1) / (high - low);
        // Clipping has to come before the cast, which would wrap 272 round to 16.
        table[i] = static_cast<uint8_t>(v > n - 1 ? n - 1 : v < 1 ? 0 : v);
    }
    return MapThroughTable(table, out);
}

// Makes the negative. A mask is applied again afterwards, because the inversion also turns the
// pixels that the mask had cleared.
ZI_Result ZiImage::Invert(ZiImage** out) {
    if (ZiHasPalette(type_)) return InvertPalette(out);
    PxmContext* ctx = Context();
    if (!out) {
        analysis_.Invalidate();
        if (Done(pxmInvertImage(ctx, library_, &library_)) && mask_) ApplyMask();
        return Owner()->Result();
    }
    ZiImage* mask = nullptr;
    // The copy is judged by the pointer it leaves, not by its result. Until Hand receives it, the
    // mask copy belongs to this method and must be destroyed on failure.
    if (mask_ && (mask_->Copy(&mask), !mask)) return Owner()->Result();
    pixr* inverted = nullptr;
    if (!Done(pxmInvertImage(ctx, library_, &inverted))) {
        Destroy(mask);
        return Owner()->Result();
    }
    ZiImage* made = nullptr;
    Hand(inverted, mask, &made);
    if (!made) return Owner()->Result();
    // The new image stays local until its mask is applied, so *out is written only on success.
    if (made->Mask() && ZiFailed(made->ApplyMask())) {
        Destroy(made);
        return Owner()->Result();
    }
    *out = made;
    return Owner()->Result();
}

// Complemented indices would scramble a palette image's colours: its
// negative keeps the indices and complements every palette entry.
ZI_Result ZiImage::InvertPalette(ZiImage** out) {
    ZiImage* target = this;
    if (out) {
        if (Copy(out), !*out) return Owner()->Result();
        target = *out;
    } else {
        analysis_.Invalidate();
    }
    uint8_t palette[768];
    const uint32_t bytes = ZiPaletteBytes(type_);
    target->GetPalette(palette);
    // An entry of (10, 0, 200) becomes (245, 255, 55); the pixel indices stay as they are.
    for (uint32_t i = 0; i < bytes; ++i) palette[i] = static_cast<uint8_t>(255 - palette[i]);
    target->SetPalette(palette);
    // This must follow SetPalette: for palette types ApplyMask ends by remapping the fill to the
    // lightest colour, and complementing the entries changes which one that is.
    if (!ZiFailed(Owner()->Result()) && target->mask_) target->ApplyMask();
    if (out && ZiFailed(Owner()->Result())) {
        Destroy(*out);
        *out = nullptr;
    }
    return Owner()->Result();
}

// Blurs or sharpens. GREY8 and RGB24 go straight to the library; GREY4 is widened to GREY8,
// filtered by one recursive call and narrowed again.
ZI_Result ZiImage::Filter(bool blur, ZiImage** out) {
    PxmContext* ctx = Context();
    auto run = [&](pixr* source, pixr** into) {
        return Done(blur ? pxmBlur(ctx, source, kBlurAmount, into)
                         : pxmSharpen(ctx, source, kSharpenAmount, into));
    };
    if (type_ == ZI_TYPE_GREY8 || type_ == ZI_TYPE_RGB24) {
        // The result goes into a separate image even for work in place, so a failed filter leaves
        // library_ attached.
        pixr* filtered = nullptr;
        if (!run(library_, &filtered)) return Owner()->Result();
        if (!out) {
            Replace(filtered, type_);
            return Owner()->Result();
        }
        ZiImage* made = Derive(*this, filtered);
        if (!made) return Keep(ZI_ERR_NO_MEMORY);
        if (ZiFailed(CopyMaskTo(*made))) {
            Destroy(made);
            return Owner()->Result();
        }
        *out = made;
        return Owner()->Result();
    }
    if (type_ != ZI_TYPE_GREY4) return Keep(ZI_ERR_PROCESSING);
    // 4-bit grey through 8 bits and back.
    ConvertType(ZI_TYPE_GREY8, ZI_CONV_BEST, out);
    ZiImage* wide = out ? *out : this;
    if (!wide || ZiFailed(Owner()->Result())) return Owner()->Result();
    // From here both steps work in place on the widened image, be it *out or this one.
    if (ZiFailed(wide->Filter(blur, nullptr)) ||
        ZiFailed(wide->ConvertType(ZI_TYPE_GREY4, ZI_CONV_BEST, nullptr))) {
        if (out) {
            Destroy(*out);
            *out = nullptr;
        }
    }
    return Owner()->Result();
}

ZI_Result ZiImage::Blur(ZiImage** out) {
    return Filter(true, out);
}

ZI_Result ZiImage::Sharpen(ZiImage** out) {
    return Filter(false, out);
}

// The correction is the ordinary blur at kBlurAmount; no pattern is measured.
ZI_Result ZiImage::MoireCorrect(ZiImage** out) {
    if ((kFilterTypes & ZiTypeBit(type_)) == 0) return Keep(ZI_ERR_PROCESSING);
    return Blur(out);
}

// Gives the other image its own copy of the mask instead of sharing it. The sizes must agree even
// when there is no mask to copy.
ZI_Result ZiImage::CopyMaskTo(ZiImage& other) {
    if (other.Width() != Width() || other.Height() != Height()) return Keep(ZI_ERR_PROCESSING);
    if (!mask_) return Owner()->Result();
    ZiImage* copy = nullptr;
    mask_->Copy(&copy);
    if (copy) other.SetMask(copy);
    return Owner()->Result();
}

// Combines the mask into the pixels in place; having no mask is not an error.
ZI_Result ZiImage::ApplyMask() {
    if (!mask_) return Owner()->Result();
    PxmContext* ctx = Context();
    pixr* mask = mask_->library_;
    uint32_t x = 0, y = 0, maskX = 0, maskY = 0;
    int32_t depth = 0;
    // The mask must be 1 bit deep and match the image's resolution both ways: a 200 dpi mask on a
    // 300 dpi image is refused. A failed query here also ends as ZI_ERR_PROCESSING.
    if (pxmGetResolution(ctx, library_, &x, &y) != PXM_OK ||
        pxmGetResolution(ctx, mask, &maskX, &maskY) != PXM_OK ||
        pxmGetDepth(ctx, mask, &depth) != PXM_OK || x != maskX || y != maskY || depth != 1)
        return Keep(ZI_ERR_PROCESSING);
    if (type_ == ZI_TYPE_BILEVEL) {
        Done(pxmImageRasterop(ctx, 0, 0, mask, PXM_ROP_AND, 0, 0, static_cast<int32_t>(Width()),
                              static_cast<int32_t>(Height()), library_));
        return Owner()->Result();
    }
    int32_t planes = 0;
    if (!Done(pxmGetPlaneCount(ctx, library_, &planes))) return Owner()->Result();
    for (int32_t p = 0; p < planes; ++p) {
        pixr* plane = nullptr;
        // The plane is source and destination at once, so the result lands in it and is not set
        // back. A failure part way leaves the earlier planes masked.
        if (!Done(pxmGetPlane(ctx, library_, p, &plane)) ||
            !Done(pxmCombineWithMask(ctx, plane, mask, PXM_ROP_AND, &plane)))
            return Owner()->Result();
    }
    // The AND leaves index 0 in the cleared pixels, and in a palette image that index can be any
    // colour.
    if (ZiHasPalette(type_)) RemapFillToLightest(library_);
    return Owner()->Result();
}

namespace {

const ZiOperationRow kInvert = {"ZI_Invert", ZI_OP_INVERT, kZiAllTypes, true};
const ZiOperationRow kAdjust = {"ZI_AdjustBrightnessContrast", ZI_OP_ADJUST_BRIGHTNESS_CONTRAST,
                                kZiAllTypes, true};
const ZiOperationRow kSharpen = {"ZI_Sharpen", ZI_OP_SHARPEN, kFilterTypes, false};
const ZiOperationRow kBlur = {"ZI_Blur", ZI_OP_BLUR, kFilterTypes, false};
const ZiOperationRow kMoire = {"ZI_MoireCorrect", ZI_OP_MOIRE_CORRECT, kFilterTypes, true};
const ZiOperationRow kApplyMask = {"ZI_ApplyMask", ZI_OP_APPLY_MASK, kZiAllTypes, false};

bool noChecks(const ZiCall&, const ZiImage&) {
    return true;
}

}  // namespace

extern "C" {

ZI_Result ZI_Invert(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage) {
    return ZiRunOperation(kInvert, instance, image, newImage, noChecks,
                          [](ZiImage& found, ZiImage** made) { return found.Invert(made); });
}

ZI_Result ZI_AdjustBrightnessContrast(ZI_Handle instance, ZI_Handle image,
                                      ZI_BrightnessContrastMap map, ZI_Handle* newImage) {
    return ZiRunOperation(
        kAdjust, instance, image, newImage,
        [&](const ZiCall& call, const ZiImage&) {
            // MapThroughTable reads the table without testing it, so a null map has to be stopped
            // here.
            return call.Check(map != nullptr, ZI_ERR_BAD_ARGUMENT);
        },
        [&](ZiImage& found, ZiImage** made) { return found.MapThroughTable(map, made); });
}

ZI_Result ZI_Sharpen(ZI_Handle instance, ZI_Handle image, uint32_t reserved, ZI_Handle* newImage) {
    return ZiRunOperation(
        kSharpen, instance, image, newImage,
        [&](const ZiCall& call, const ZiImage&) {
            // A reserved value other than 0 is a bad argument here, whereas ZI_PutStart answers
            // ZI_ERR_NOT_SUPPORTED.
            return call.Check(reserved == 0, ZI_ERR_BAD_ARGUMENT);
        },
        [](ZiImage& found, ZiImage** made) { return found.Sharpen(made); });
}

ZI_Result ZI_Blur(ZI_Handle instance, ZI_Handle image, uint32_t reserved, ZI_Handle* newImage) {
    return ZiRunOperation(
        kBlur, instance, image, newImage,
        [&](const ZiCall& call, const ZiImage&) {
            return call.Check(reserved == 0, ZI_ERR_BAD_ARGUMENT);
        },
        [](ZiImage& found, ZiImage** made) { return found.Blur(made); });
}

ZI_Result ZI_MoireCorrect(ZI_Handle instance, ZI_Handle image, ZI_Handle* newImage) {
    return ZiRunOperation(kMoire, instance, image, newImage, noChecks,
                          [](ZiImage& found, ZiImage** made) { return found.MoireCorrect(made); });
}

ZI_Result ZI_ApplyMask(ZI_Handle instance, ZI_Handle image) {
    // There is no new image to ask for: ApplyMask changes the image itself, so the second argument
    // goes unused.
    return ZiRunOperation(kApplyMask, instance, image, nullptr, noChecks,
                          [](ZiImage& found, ZiImage**) { return found.ApplyMask(); });
}

}  // extern "C"
