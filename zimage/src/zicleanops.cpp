// Clean-up of bilevel pages (shading, pepper and line removal) and the
// automatic enhancement of grey and colour pages, with the library's
// parameters chosen from the image's resolution and type.
#include <pixmill/aie.h>
#include <pixmill/clean.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/rasterop.h>

#include <algorithm>

#include "zianalysisops.h"
#include "ziinstance.h"

namespace {

// Clean-up workers that share one convention: a null out changes the image itself, while a
// non-null one leaves its pixels alone and receives a new image only on success. Library calls
// pass through Done, and the methods then answer the owner's kept result, which ZiRunOperation
// also consults. Bilevel pages taller than kTallPage lose their pepper in place through a sliding
// strip, whose steps depend on reading lines before they are overwritten.
constexpr uint32_t kBorder = 32;
constexpr uint32_t kSpeckSize = 3;
// Windowed pepper removal of tall pages: windows of 512 lines, 32 lines of
// context shared with the window above, 448 new lines written per window.
constexpr int32_t kWindow = 512;
constexpr int32_t kContext = 32;
// The window less its context at both ends, 512 - 32 - 32 = 448. Change the three together, or
// lines between windows are skipped or written without context.
constexpr int32_t kStep = 448;
// The windowed loop relies on pages being taller than this: its first copy takes 512 lines
// unasked, and its first window is never the last.
constexpr int32_t kTallPage = 1024;

// Picks the level by resolution band: 199 dpi gives 1, 200 and 299 give 2, 300 and above give 4.
int32_t shadingLevel(uint32_t xDpi) {
    return xDpi < 200 ? 1 : xDpi < 300 ? 2 : 4;
}

// Lines [from, from + n) of source to lines [to, to + n) of dest.
bool copyLines(const ZiImage& image, const pixr* source, int32_t from, pixr* dest, int32_t to,
               int32_t n, int32_t width) {
    return image.Done(
        pxmImageRasterop(image.Context(), 0, from, source, PXM_ROP_SRC, 0, to, width, n, dest));
}

}  // namespace

ZI_Result ZiImage::RemoveShading(ZiImage** out) {
    if (type_ != ZI_TYPE_BILEVEL) return Keep(ZI_ERR_PROCESSING);
    pixr* cleaned = nullptr;
    if (!Done(pxmRemoveShading(Context(), library_, shadingLevel(xDpi_), &cleaned)))
        return Owner()->Result();
    // The library delivered a separate image, so working in place means putting it in the place of
    // the old pixels.
    if (!out) {
        Replace(cleaned, type_);
        return Owner()->Result();
    }
    ZiImage* made = Wrap(Owner(), ZI_TYPE_BILEVEL, xDpi_, yDpi_, cleaned);
    if (!made) return Keep(ZI_ERR_NO_MEMORY);
    *out = made;
    return Owner()->Result();
}

ZI_Result ZiImage::RemoveLines(ZiImage** out) {
    if (type_ != ZI_TYPE_BILEVEL) return Keep(ZI_ERR_PROCESSING);
    PxmContext* ctx = Context();
    const uint32_t w = Width(), h = Height();
    pixr* output = library_;
    if (out) {
        output = nullptr;
        if (!Done(pxmCreateImage(ctx, static_cast<int32_t>(w), static_cast<int32_t>(h), 1,
                                 library_->xRes, library_->yRes, kBorder, &output)))
            return Owner()->Result();
    }
    // The lengths scale with resolution: at 300 dpi they are 150 and 300 / 28 + 1 = 11. The added
    // 1 keeps the last one above zero at very low resolutions.
    const PxmError err =
        pxmRemoveLines(ctx, library_, static_cast<int32_t>(xDpi_ / 2),
                       static_cast<int32_t>(std::max(w, h)), 1,
                       static_cast<int32_t>(xDpi_ / 28 + 1), &output);
    // In place, output was library_ itself, so the pixels are already where they belong and only
    // the error needs keeping.
    if (!out) {
        Done(err);
        return Owner()->Result();
    }
    if (!Done(err)) {
        pxmDestroyImage(ctx, &output);
        return Owner()->Result();
    }
    ZiImage* made = Derive(*this, output);
    if (!made) return Keep(ZI_ERR_NO_MEMORY);
    *out = made;
    return Owner()->Result();
}

ZI_Result ZiImage::RemovePepper(ZiImage** out) {
    if (type_ != ZI_TYPE_BILEVEL) return Keep(ZI_ERR_PROCESSING);
    PxmContext* ctx = Context();
    if (out) {
        pixr* copy = nullptr;
        // The duplicate is the destination while library_ remains the source, so the original page
        // keeps its pepper.
        if (!Done(pxmDuplicateImage(ctx, library_, &copy))) return Owner()->Result();
        if (!Done(pxmRemovePepper(ctx, library_, kSpeckSize, &copy))) {
            pxmDestroyImage(ctx, &copy);
            return Owner()->Result();
        }
        ZiImage* made = Derive(*this, copy);
        if (!made) return Keep(ZI_ERR_NO_MEMORY);
        *out = made;
        return Owner()->Result();
    }
    // A page of exactly 1024 lines is still cleaned in one call, with source and destination the
    // same image.
    if (Height() <= static_cast<uint32_t>(kTallPage)) {
        pixr* self = library_;
        Done(pxmRemovePepper(ctx, library_, kSpeckSize, &self));
        return Owner()->Result();
    }
    return RemovePepperWindowed();
}

// Pepper removal of a tall page through one working strip of 512 lines:
// each window is cleaned with 32 lines of context above and below the
// lines it writes back.
ZI_Result ZiImage::RemovePepperWindowed() {
    PxmContext* ctx = Context();
    const auto H = static_cast<int32_t>(Height());
    const auto W = static_cast<int32_t>(Width());
    pixr* work = nullptr;
    if (!Done(pxmCreateImageNoClear(ctx, W, kWindow, 1, library_->xRes,
                                    library_->yRes, kBorder, &work)))
        return Owner()->Result();
    bool ok = copyLines(*this, library_, 0, work, 0, kWindow, W);
    int32_t y = 0;
    bool last = false;
    while (ok && y < H) {
        ++gZiAnalysisCalls.pepperWindows;
        pixr* self = work;
        if (!(ok = Done(pxmRemovePepper(ctx, work, kSpeckSize, &self)))) break;
        // The last window has no context below it, so it writes everything after its upper
        // context, down to the page's end.
        int32_t n = last ? H - y - kContext : kStep;
        if (!last) {
            // The first window has no predecessor to write its top 32 lines, so they are saved
            // here, before the next context overwrites them in work.
            if (y == 0 && !(ok = copyLines(*this, work, 0, library_, 0, kContext, W))) break;
            // Still uncleaned: the next window's context above.
            if (!(ok = copyLines(*this, library_, y + kStep, work, 0, kContext, W))) break;
        }
        // Must follow the context copy above, because this overwrites those page lines with
        // cleaned ones. Work's lines from 32 on are untouched by that copy.
        if (!(ok = copyLines(*this, work, kContext, library_, y + kContext, n, W))) break;
        if (last) break;
        y += n;
        // Chosen for the window about to be loaded. With 1100 lines and y = 896, 1408 passes the
        // end, so n = 1100 - 896 - 32 = 172 lines remain to load.
        if (y + kWindow >= H) {
            last = true;
            n = H - y - kContext;
        } else {
            n = kWindow - kContext;
        }
        if (!(ok = copyLines(*this, library_, y + kContext, work, kContext, n, W))) break;
        // A short last window leaves lines of the previous one at the bottom of work. Cutting the
        // height (to 204 in the example) keeps them out of the cleaning, and the border is cleared
        // to match the new edge.
        if (last && n + kContext < kWindow)
            ok = Done(pxmSetHeight(ctx, work, n + kContext)) && Done(pxmFillBorder(ctx, work, 0));
    }
    pxmDestroyImage(ctx, &work);
    return Owner()->Result();
}

// Plans the enhancement from the pixels, then applies it. Colour and 8-bit grey go straight to the
// library; 4-bit grey takes a detour through 8 bits and comes back, so the image type never
// changes.
ZI_Result ZiImage::AutoEnhance(ZiImage** out) {
    if (type_ != ZI_TYPE_GREY4 && type_ != ZI_TYPE_GREY8 && type_ != ZI_TYPE_RGB24)
        return Keep(ZI_ERR_PROCESSING);
    PxmContext* ctx = Context();
    const PxmEnhanceSettings* settings = pxmEnhanceBuiltinSettings();
    PxmEnhancePlan* plan = nullptr;
    pixr* output = nullptr;
    bool ok = true;
    if (type_ == ZI_TYPE_RGB24) {
        output = out ? nullptr : library_;
        ok = Done(pxmPlanEnhanceColor(ctx, settings, library_, &plan)) &&
             Done(pxmApplyEnhanceColor(ctx, library_, plan, &output));
    } else {
        pixr* analysed = library_;
        if (type_ == ZI_TYPE_GREY4) {
            analysed = nullptr;
            ok = Done(pxmConvertGrey4To8(ctx, library_, &analysed));
            // The 8-bit intermediate is private to this call, so the enhancement can overwrite it
            // whether or not the caller wants a new image.
            output = analysed;
        } else {
            output = out ? nullptr : library_;
        }
        ok = ok && Done(pxmPlanEnhanceGrey(ctx, settings, analysed, &plan)) &&
             Done(pxmApplyEnhanceGrey(ctx, plan, analysed, &output));
        if (type_ == ZI_TYPE_GREY4) {
            // The 8-bit intermediate is the output so far; back to 4 bits.
            pixr* four = nullptr;
            ok = ok && Done(pxmConvertGrey8To4(ctx, output, &four));
            pxmDestroyImage(ctx, &output);
            output = four;
        }
    }
    pxmFreeEnhancePlan(ctx, &plan);
    if (!ok) {
        // In place, output may be the image's own pixels, which must survive a failure; anything
        // else belongs to this call and is released.
        if (output != library_) pxmDestroyImage(ctx, &output);
        return Owner()->Result();
    }
    if (!out) {
        Replace(output, type_);
        return Owner()->Result();
    }
    ZiImage* made = Derive(*this, output);
    if (!made) return Keep(ZI_ERR_NO_MEMORY);
    // The new image must carry the mask too. If that fails it is destroyed with out still unset,
    // so the caller never sees a half-made image.
    if (ZiFailed(CopyMaskTo(*made))) {
        Destroy(made);
        return Owner()->Result();
    }
    *out = made;
    return Owner()->Result();
}
