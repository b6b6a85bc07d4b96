// Scaling: the plan of ScaleAndConvert for a new size, resampling (fast by
// exact factors, smooth through the library's scaling driver), scaling to a
// resolution and the scale-to-grey reduction of bilevel images.
#include <pixmill/expand.h>
#include <pixmill/props.h>
#include <pixmill/pxm_scale.h>
#include <pixmill/reduce.h>
#include <pixmill/rescale.h>
#include <pixmill/subsmpl.h>
#include <zimage/ziconvert.h>

#include "zicall.h"

namespace {

// Resizes images, with or without a change of type. ScaleToOtherSize picks the route from source
// type, target type and quality; Resample scales smoothly or passes on to ResampleByFactor, and
// ScaleToGrey reduces bilevel pixels to 4-bit grey. The resolution variants work out a pixel size,
// use those routes and then set the new resolution. A null out means in place, otherwise a new
// image is made; a mask is scaled along with its image, and failures are kept in the owner's
// result.
constexpr uint32_t kBorder = 32;
constexpr uint32_t kFixedOne = 65536;
// Factors of the fast resampling: enlargement positive, reduction negative.
constexpr float kFactors[] = {2, 4, 8, 16, 32, -2, -4, -8, -16, -32};

uint32_t quality(uint32_t options) {
    return options & ZI_CONV_QUALITY_MASK;
}

float factor(uint32_t from, uint32_t to) {
    // Going from 100 to 50 gives -2 and from 50 to 200 gives 4. Equal sizes give -1, which is not
    // in the table. Both sizes must be non-zero.
    const double f = from >= to ? -(double(from) / double(to)) : double(to) / double(from);
    return static_cast<float>(f);
}

bool inTable(float f) {
    // The comparison is exact on purpose: 101 to 50 gives -2.02 and must not be treated as a
    // reduction by 2.
    for (float k : kFactors)
        if (f == k) return true;
    return false;
}

}  // namespace

// A step that works in place with out null, else makes *out; then a second
// step in place on the image the first one left. Out receives the new image
// only when both succeeded.
template <typename First, typename Second>
static ZI_Result twoSteps(ZiImage& image, ZiImage** out, First first, Second second) {
    ZiInstance* owner = image.Owner();
    if (!out) {
        first(nullptr);
        // The test reads the owner's kept result, so a failure kept earlier in the same call also
        // skips the second step.
        if (!ZiFailed(owner->Result())) second(image);
        return owner->Result();
    }
    ZiImage* made = nullptr;
    first(&made);
    if (made && !ZiFailed(owner->Result())) second(*made);
    // The new image is ended here because the caller never sees it: *out stays untouched on
    // failure.
    if (made && ZiFailed(owner->Result())) ZiOwnedObject::Destroy(made);
    else if (made) *out = made;
    return owner->Result();
}

ZI_Result ZiImage::ScaleToOtherSize(uint32_t width, uint32_t height, ZI_ImageType type,
                                    uint32_t options, ZiImage** out) {
    // Working in place changes the pixels the analysis was made from, so it is dropped first. With
    // out set this image stays as it is.
    if (!out) analysis_.Invalidate();
    const ZI_ImageType t = type_;
    const uint32_t w = Width(), h = Height();
    if (type == t) return Resample(width, height, options, out);
    // Only the width decides, matching ScaleToGrey, which refuses a width above the source's. A
    // bilevel image that does not get narrower takes the general route at the end.
    const bool reduces = w > width;
    if (t == ZI_TYPE_BILEVEL && type == ZI_TYPE_GREY4 && reduces)
        return ScaleToGrey(width, height, out);
    // The reduction yields 4-bit grey whatever is asked for, so these types need a conversion as
    // the second step.
    if (t == ZI_TYPE_BILEVEL && reduces &&
        (type == ZI_TYPE_GREY8 || type == ZI_TYPE_PALETTE8 || type == ZI_TYPE_RGB24))
        return twoSteps(
            *this, out, [&](ZiImage** o) { ScaleToGrey(width, height, o); },
            [&](ZiImage& i) { i.ConvertType(type, options, nullptr); });
    if (t == ZI_TYPE_RGB24 && ZiHasPalette(type) && quality(options) != ZI_CONV_BEST)
        return DitherToPalette(width, height, type, out);
    // Colour goes to 8-bit grey before scaling, so the scaling works on grey pixels and the final
    // type is settled by the second call.
    if (t == ZI_TYPE_RGB24 &&
        (type == ZI_TYPE_BILEVEL || type == ZI_TYPE_GREY4 || type == ZI_TYPE_GREY8))
        return twoSteps(
            *this, out, [&](ZiImage** o) { ConvertType(ZI_TYPE_GREY8, options, o); },
            [&](ZiImage& i) { i.ScaleAndConvert(width, height, type, options, nullptr); });
    if ((t == ZI_TYPE_GREY4 || t == ZI_TYPE_GREY8) && type == ZI_TYPE_BILEVEL &&
        quality(options) == ZI_CONV_BEST && (options & ZI_CONV_BIN_ADAPTIVE)) {
        // Integer division rounds down, so 101 x 201 matches 151 x 301 here. Both sides must
        // match, otherwise the general route is taken.
        if (width == w * 3 / 2 && height == h * 3 / 2) return Binarize(options, 1, out);
        if (width == 2 * w && height == 2 * h) return Binarize(options, 2, out);
    }
    // Scaling comes first, in the source type, and the conversion then works on pixels of the
    // final size.
    return twoSteps(
        *this, out, [&](ZiImage** o) { Resample(width, height, options, o); },
        [&](ZiImage& i) { i.ConvertType(type, options, nullptr); });
}

ZI_Result ZiImage::Resample(uint32_t width, uint32_t height, uint32_t options, ZiImage** out) {
    // Palette images come here at any quality, because their pixels are indices and a blend of two
    // indices is not a blend of their colours.
    if (quality(options) == 0 || ZiHasPalette(type_))
        return ResampleByFactor(width, height, options, out);
    if (!out) analysis_.Invalidate();
    // The library takes signed 32-bit sizes, so larger values are refused before the casts below.
    if (width > INT32_MAX || height > INT32_MAX) return Keep(ZI_ERR_BAD_ARGUMENT);
    PxmContext* ctx = Context();
    // A bilevel image has no values between its two to interpolate with.
    const int32_t mode = type_ == ZI_TYPE_BILEVEL ? PXM_SCALE_NEAREST : PXM_SCALE_INTERPOLATE;
    pixr* scaled = nullptr;
    if (!Done(pxmScaleToSize(ctx, library_, static_cast<int32_t>(width),
                             static_cast<int32_t>(height), 0, mode, &scaled)))
        return Owner()->Result();
    ZiImage* mask = nullptr;
    if (mask_) {
        uint32_t xRes = 0, yRes = 0;
        bool ok = Done(pxmGetResolution(ctx, scaled, &xRes, &yRes));
        ZiImage* resampled = nullptr;
        // With out set the scaled mask is a new object and this image's own mask stays as it was;
        // in place the own mask is scaled and resampled stays null.
        if (ok) ok = !ZiFailed(mask_->Resample(width, height, options, out ? &resampled : nullptr));
        ZiImage* m = out ? resampled : mask_;
        // The mask takes over the resolution the library gave the scaled image, so the two agree
        // in size and resolution.
        if (ok && m) ok = Done(pxmSetResolution(ctx, m->library_, xRes, yRes));
        if (!ok) {
            Destroy(resampled);
            pxmDestroyImage(ctx, &scaled);
            return Owner()->Result();
        }
        mask = resampled;
    }
    if (out) {
        ZiImage* made = Derive(*this, scaled);
        if (!made) {
            Destroy(mask);
            return Keep(ZI_ERR_NO_MEMORY);
        }
        made->SetMask(mask);
        if (made->mask_ && ZiFailed(made->ApplyMask())) {
            Destroy(made);
            return Owner()->Result();
        }
        *out = made;
        return Owner()->Result();
    }
    Replace(scaled, type_);
    // The pixels are new, so the mask has to be applied to them again; it was scaled above and
    // already fits.
    if (mask_) ApplyMask();
    return Owner()->Result();
}

ZI_Result ZiImage::ResampleByFactor(uint32_t width, uint32_t height, uint32_t options,
                                    ZiImage** out) {
    if (!out) analysis_.Invalidate();
    const uint32_t w = Width(), h = Height();
    // Zero sizes are refused before factor divides by them.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX || w == 0 || h == 0)
        return Keep(ZI_ERR_BAD_ARGUMENT);
    PxmContext* ctx = Context();
    const float fx = factor(w, width), fy = factor(h, height);
    pixr* scaled = nullptr;
    bool ok;
    // Exact factors need both sides to agree: 200 x 100 to 100 x 50 gives -2 twice and subsamples
    // by 2, while 200 x 100 to 100 x 25 gives -2 and -4 and goes to pxmRescale.
    if (fx == fy && inTable(fx))
        ok = fx > 0 ? Done(pxmExpand(ctx, library_, static_cast<int32_t>(fx), &scaled))
                    : Done(pxmSubsample(ctx, library_, static_cast<int32_t>(-fx), &scaled));
    else
        ok = Done(pxmRescale(ctx, library_, static_cast<int32_t>(width),
                             static_cast<int32_t>(height), &scaled));
    if (!ok) {
        pxmDestroyImage(ctx, &scaled);
        return Owner()->Result();
    }
    ZiImage* mask = nullptr;
    if (mask_) {
        uint32_t xRes = 0, yRes = 0;
        ok = Done(pxmGetResolution(ctx, scaled, &xRes, &yRes));
        if (ok) ok = !ZiFailed(mask_->Resample(width, height, options, out ? &mask : nullptr));
        // The mask just scaled: the new one when an image is made, this image's own when working
        // in place.
        ZiImage* m = out ? mask : mask_;
        if (ok && m) ok = Done(pxmSetResolution(ctx, m->library_, xRes, yRes));
        if (!ok) {
            Destroy(mask);
            pxmDestroyImage(ctx, &scaled);
            return Owner()->Result();
        }
    }
    if (out) return Hand(scaled, mask, out);
    Replace(scaled, type_);
    return Owner()->Result();
}

// The size at another resolution, rounded; false with -992 kept for a zero
// resolution, -999 for a size beyond the library's.
static bool sizeAt(const ZiImage& image, uint32_t xDpi, uint32_t yDpi, uint32_t* width,
                   uint32_t* height) {
    // The source resolutions are divisors below, and a zero target would give an empty image.
    if (image.XDpi() == 0 || image.YDpi() == 0 || xDpi == 0 || yDpi == 0) {
        image.Keep(ZI_ERR_PROCESSING);
        return false;
    }
    // Half the divisor is added to round to nearest: 1000 pixels from 300 to 200 dpi give 200150 /
    // 300 = 667. The 64-bit product cannot overflow.
    const uint64_t w = (uint64_t{image.Width()} * xDpi + image.XDpi() / 2) / image.XDpi();
    const uint64_t h = (uint64_t{image.Height()} * yDpi + image.YDpi() / 2) / image.YDpi();
    if (w > INT32_MAX || h > INT32_MAX) {
        image.Keep(ZI_ERR_BAD_ARGUMENT);
        return false;
    }
    *width = static_cast<uint32_t>(w);
    *height = static_cast<uint32_t>(h);
    return true;
}

ZI_Result ZiImage::ScaleToResolution(uint32_t xDpi, uint32_t yDpi, uint32_t options,
                                     ZiImage** out) {
    uint32_t width = 0, height = 0;
    if (!sizeAt(*this, xDpi, yDpi, &width, &height)) return Owner()->Result();
    // The requested resolution is set only after the scaling succeeded, since on failure *out may
    // hold no image.
    if (ZiFailed(Resample(width, height, options, out))) return Owner()->Result();
    (out ? *out : this)->SetResolution(xDpi, yDpi);
    return Owner()->Result();
}

ZI_Result ZiImage::ScaleConvertToResolution(uint32_t xDpi, uint32_t yDpi, ZI_ImageType type,
                                            uint32_t options, ZiImage** out) {
    uint32_t width = 0, height = 0;
    if (!sizeAt(*this, xDpi, yDpi, &width, &height)) return Owner()->Result();
    // The same order as in ScaleToResolution, with the type change done in the scaling call.
    if (ZiFailed(ScaleAndConvert(width, height, type, options, out))) return Owner()->Result();
    (out ? *out : this)->SetResolution(xDpi, yDpi);
    return Owner()->Result();
}

ZI_Result ZiImage::ScaleToGrey(uint32_t width, uint32_t height, ZiImage** out) {
    if (type_ != ZI_TYPE_BILEVEL || width == 0 || height == 0 || width > Width() ||
        height > INT32_MAX)
        return Keep(ZI_ERR_PROCESSING);
    if (!out) analysis_.Invalidate();
    ZiImage* mask = nullptr;
    // The mask is scaled into a new object even in place, so the old one stays valid until the
    // reduction has succeeded. The test is on the object, not on the result.
    if (mask_ && (mask_->Resample(width, height, ZI_CONV_BEST, &mask), !mask))
        return Owner()->Result();
    PxmContext* ctx = Context();
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    PxmGreyReduceFilter* filter = nullptr;
    PxmGreyReducePlan* plan = nullptr;
    pixr* target = nullptr;
    // The chain stops at the first failure, and each step needs what the earlier ones made: the
    // plan uses the filter, the reduction uses both and the target.
    const bool ok =
        Done(pxmCreateGreyReduceFilter(ctx, w, static_cast<int32_t>(Width()), 4, 8, 3, &filter)) &&
        Done(pxmCreateGreyReducePlan(ctx, filter, 0, w, w, library_, &plan)) &&
        Done(pxmCreateImage(ctx, w, h, 4, xDpi_ * kFixedOne, yDpi_ * kFixedOne, kBorder,
                            &target)) &&
        Done(pxmReduceToGrey(ctx, library_, 0, filter, plan, target));
    // Filter and plan serve this one reduction and are given back whether it succeeded or not;
    // only the target lives on.
    pxmFreeGreyReducePlan(ctx, &plan);
    pxmFreeGreyReduceFilter(ctx, &filter);
    if (!ok) {
        pxmDestroyImage(ctx, &target);
        Destroy(mask);
        return Owner()->Result();
    }
    if (!out) {
        Replace(target, ZI_TYPE_GREY4);
        // The new mask goes in after the new pixels, so image and mask have the same size again.
        SetMask(mask);
        return Owner()->Result();
    }
    ZiImage* made = Wrap(Owner(), ZI_TYPE_GREY4, xDpi_, yDpi_, target);
    if (!made) {
        Destroy(mask);
        return Owner()->Result();
    }
    made->SetMask(mask);
    *out = made;
    return Owner()->Result();
}
