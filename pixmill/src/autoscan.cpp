// Automatic scan analysis: the state, the two starts, strip intake, the
// preview, picture regions, pages without text and the page description.
#include <pixmill/aie.h>
#include <pixmill/autoscan.h>
#include <pixmill/crop.h>
#include <pixmill/cut.h>
#include <pixmill/fthresh.h>
#include <pixmill/gsrot.h>
#include <pixmill/morph.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>
#include <pixmill/pxm_scale.h>
#include <pixmill/rasterop.h>
#include <pixmill/rescale.h>
#include <pixmill/resconv.h>
#include <pixmill/shear.h>

#include <algorithm>
#include <cmath>

#include "autoscan_internal.h"
#include "pxm_internal.h"

namespace {

// Collects a scanned page strip by strip into a bilevel text layer, a grey or colour picture layer
// or both, and turns them into a page description. A start function creates the state and its
// first layers, and the strip functions fill them while refreshing an optional preview. Afterwards
// the picture layer can be split into regions whose masks erase them from the text, or a page
// without text can be cut, straightened and enhanced. Getting the page passes the images to a node
// tree, and the handedOut mark tells the destroy function what is left to free.
constexpr char kSrcFile[] = "autoscan";

// Scale factors count as a conversion's ratio within this distance.
constexpr double kRatioTolerance = 0.00001;
// Strip rows of the one-pass intake before the text scale: plain, adaptive.
constexpr int32_t kStripRows = 64;
constexpr int32_t kAdaptiveStripRows = 128;
// The adaptive binarizer's contrast limit.
constexpr int32_t kAdaptiveLimit = 32;
// Skews whose cosine corrects the picture positions (radians, exclusive).
constexpr double kCorrectedSkewLow = 0.069813;
constexpr double kCorrectedSkewHigh = 0.12;
// Largest skew rotated in place.
constexpr double kInPlaceSkew = 0.12;

// The factors are float quotients, so 100/300 is not equal to the double 1.0/3; the tolerance lets
// such a factor still choose the fixed conversion.
bool near(float factor, double ratio) {
    return std::fabs((double)factor - ratio) < kRatioTolerance;
}

// Resolutions are 16.16 fixed point. Adding half a unit rounds to the nearest whole dpi: 299.5 dpi
// is 19628032, and (19628032 + 32768) / 65536 = 300. The 64-bit sum cannot wrap for values near
// the top of uint32_t.
uint32_t roundedDpi(uint32_t res) {
    return (uint32_t)(((uint64_t)res + 32768) / 65536);
}

// trunc(n x factor) as a size.
PxmError scaledSize(int32_t n, float factor, int32_t* out) {
    const double v = std::trunc((double)n * (double)factor);
    // Written as a negated range test so that NaN is refused along with negative and oversized
    // values, for which the cast to int32_t would be undefined. Zero passes; the strip functions
    // test for it themselves.
    if (!(v >= 0 && v <= (double)PXM_MAX_DIMENSION)) return PXM_ERR_BAD_ARG;
    *out = (int32_t)v;
    return PXM_OK;
}

float ratio(uint32_t a, uint32_t b) {
    return (float)a / (float)b;
}

bool adaptive(const PxmAutoscan* s) {
    return (s->flags & PXM_AUTOSCAN_ADAPTIVE) != 0;
}

// Copies width x height of src at (0, 0) into dest at (0, y).
PxmError copyRows(PxmContext* ctx, const pixr* src, int32_t width, int32_t height, pixr* dest,
                  int32_t y) {
    return pxmImageRasterop(ctx, 0, 0, src, PXM_ROP_SRC, 0, y, width, height, dest);
}

// Hands a grey plane to the binarization run of the text layer.
PxmError binarizeStrip(PxmContext* ctx, PxmAutoscan* s, pixr* plane, bool wantPlacement) {
    // Either run was started with the text layer as its output, so no copy follows here and
    // textRow is not advanced. The adaptive flag picks the run here and in startBinarizer, and
    // must not change between the two.
    if (!adaptive(s)) return pxmBinarizeStrip(ctx, s->binarizer, plane);
    PxmRect placement{};
    return pxmBinarizeAdaptiveStrip(ctx, s->adaptive, plane, wantPlacement ? &placement : nullptr);
}

using pxm::autoscan::finishBinarizer;

void destroyRegionImages(PxmContext* ctx, PxmPictureComponent* regions, int32_t count) {
    for (int32_t i = 0; regions && i < count; ++i) pxmDestroyImage(ctx, &regions[i].image);
}

// Everything the state owns before a page description takes it.
void releaseOwned(PxmContext* ctx, PxmAutoscan* s) {
    // The binarizer goes first because it was started with the text layer as its output, which the
    // next line destroys.
    finishBinarizer(ctx, s);
    pxmDestroyImage(ctx, &s->text);
    pxmDestroyImage(ctx, &s->picture);
    destroyRegionImages(ctx, s->regions, s->regionCount);
    if (s->masks) pxmFreePictureComponents(ctx, &s->masks, s->regionCount);
}

void freeState(PxmContext* ctx, PxmAutoscan* s) {
    // The record goes last, since the steps before it read their pointers from it. The preview is
    // not touched, as it stays the caller's.
    releaseOwned(ctx, s);
    pxm::freeRecord(ctx, s->regions);
    pxm::freeRecord(ctx, s);
}

void setRect(PxmRect* r, int32_t x, int32_t y, int32_t width, int32_t height) {
    *r = PxmRect{};
    r->x = x;
    r->y = y;
    r->width = width;
    r->height = height;
}

// The refusals and the fields both starts share.
PxmError checkStart(PxmAutoscan** out, int32_t* stripRows, uint32_t xRes, uint32_t yRes,
                    uint32_t textXRes, uint32_t textYRes, uint32_t pictureXRes,
                    uint32_t pictureYRes) {
    // A non-null *out is refused too, so a start cannot overwrite the pointer to a state that is
    // still in use.
    if (!out || *out || !stripRows) return PXM_ERR_NULL_POINTER;
    constexpr uint32_t kOneDpi = 0x10000;
    // Resolutions below 1 dpi in 16.16 form are refused, which also keeps zero out of the divisors
    // of the scale factors.
    if (xRes < kOneDpi || yRes < kOneDpi) return PXM_ERR_RESOLUTION;
    if (textXRes < kOneDpi || textYRes < kOneDpi || pictureXRes < kOneDpi ||
        pictureYRes < kOneDpi)
        return PXM_ERR_RESOLUTION;
    return PXM_OK;
}

PxmAutoscan* newState(PxmContext* ctx, int32_t width, int32_t height, uint32_t xRes,
                      uint32_t yRes, int32_t depth, int32_t mode, uint32_t textXRes,
                      uint32_t textYRes, uint32_t pictureXRes, uint32_t pictureYRes,
                      uint32_t flags, pixr* preview) {
    // Fields not set below, such as the layers, the regions and the row counters, have to come
    // zeroed from newRecord: freeState and the strip functions read them as they are.
    auto* s = pxm::newRecord<PxmAutoscan>(ctx);
    if (!s) return nullptr;
    s->pageWidth = width;
    s->pageHeight = height;
    s->xRes = xRes;
    s->yRes = yRes;
    s->depth = depth;
    s->mode = mode;
    s->flags = flags;
    setRect(&s->finalCrop, 0, 0, width, height);
    setRect(&s->earlyCrop, 0, 0, width, height);
    s->textXRes = textXRes;
    s->textYRes = textYRes;
    s->pictureXRes = pictureXRes;
    s->pictureYRes = pictureYRes;
    s->pictureXScale = ratio(pictureXRes, xRes);
    s->pictureYScale = ratio(pictureYRes, yRes);
    s->preview = preview;
    s->stage = PXM_STAGE_SETUP;
    return s;
}

// Scale the strip into the picture layer (one-pass grey and colour scans).
PxmError takePictureStrip(PxmContext* ctx, PxmAutoscan* s, pixr* strip, int32_t sw, int32_t h) {
    int32_t w2 = 0, h2 = 0;
    PxmError err = scaledSize(sw, s->pictureXScale, &w2);
    if (!err) err = scaledSize(h, s->pictureYScale, &h2);
    if (err) return err;
    const float exact = (float)h * s->pictureYScale;
    // A strip too short to give a picture row leaves it to the catch-up
    // copy below.
    if (w2 > 0 && h2 > 0) {
        pixr* scaled = nullptr;
        // The two fixed conversions apply only when both axes have the ratio; a mixed pair goes to
        // the free scaler.
        if (near(s->pictureXScale, 1.0 / 3) && near(s->pictureYScale, 1.0 / 3))
            err = pxmConvertResolution(ctx, strip, 300, 100, &scaled);
        else if (near(s->pictureXScale, 0.5) && near(s->pictureYScale, 0.5))
            err = pxmConvertResolution(ctx, strip, 200, 100, &scaled);
        else
            err = pxmScaleToSize(ctx, strip, w2, h2, 0, PXM_SCALE_INTERPOLATE, &scaled);
        if (!err) err = copyRows(ctx, scaled, w2, h2, s->picture, s->pictureRow);
        pxmDestroyImage(ctx, &scaled);
        if (err) return err;
    }
    // Each strip adds whole rows, so the exact height is summed alongside. With 64-row strips at a
    // scale of 1/3, each adds 21 rows against 21.33; after the third, pictureRow is 63 and the sum
    // 64, and row 62 is repeated as row 63. Truncation loses less than one row per strip, so one
    // extra row is enough to catch up.
    s->pictureRow += h2;
    s->pictureRowsExact += exact;
    if (s->pictureRow < (int32_t)s->pictureRowsExact) {
        // At row 0 there is no row above to repeat, so only the counter moves on.
        if (s->pictureRow < s->pageHeight && s->pictureRow > 0) {
            err = pxmImageRasterop(ctx, 0, s->pictureRow - 1, s->picture, PXM_ROP_SRC, 0,
                                   s->pictureRow, pxm::primaryOf(s->picture)->width, 1,
                                   s->picture);
            if (err) return err;
        }
        s->pictureRow += 1;
    }
    return PXM_OK;
}

// Copies a bilevel strip into the text layer at its write row, without
// specks under the despeckle flag.
PxmError copyTextStrip(PxmContext* ctx, PxmAutoscan* s, pixr* strip, int32_t w, int32_t h,
                       bool despeckle) {
    pixr* clean = nullptr;
    pixr* src = strip;
    if (despeckle) {
        if (PxmError err = pxmRemoveSpecks(ctx, strip, 4, &clean)) return err;
        src = clean;
    }
    const PxmError err = copyRows(ctx, src, w, h, s->text, s->textRow);
    pxmDestroyImage(ctx, &clean);
    if (err) return err;
    s->textRow += h;
    return PXM_OK;
}

// The strip into the text layer (one-pass scans).
PxmError takeTextStrip(PxmContext* ctx, PxmAutoscan* s, pixr* strip, int32_t sw, int32_t h) {
    pixr* plane = nullptr;
    // Text is taken from the primary plane alone, also for a colour strip. The plane belongs to
    // the strip and is not released here.
    PxmError err = pxmGetPrimaryPlane(ctx, strip, &plane);
    if (err) return err;
    const bool bilevel = s->depth == 1;
    if (near(s->textXScale, 1.0) && near(s->textYScale, 1.0)) {
        if (bilevel)
            return copyTextStrip(ctx, s, plane, sw, h, (s->flags & PXM_AUTOSCAN_DESPECKLE) != 0);
        return binarizeStrip(ctx, s, plane, true);
    }
    int32_t W = 0, H = 0;
    err = scaledSize(sw, s->textXScale, &W);
    if (!err) err = scaledSize(h, s->textYScale, &H);
    if (err) return err;
    // A strip that scales to less than one row or column adds nothing to the text layer and is not
    // an error.
    if (W < 1 || H < 1) return PXM_OK;
    pixr* scaled = nullptr;
    if (!bilevel && near(s->textXScale, 1.5) && near(s->textYScale, 1.5))
        err = pxmConvertResolution(ctx, plane, 200, 300, &scaled);
    else if (!bilevel && near(s->textXScale, 2.0) && near(s->textYScale, 2.0))
        err = pxmConvertResolution(ctx, plane, 100, 200, &scaled);
    else
        err = pxmScaleToSize(ctx, plane, W, H, 0, PXM_SCALE_INTERPOLATE, &scaled);
    if (!err) {
        if (bilevel) {
            err = copyRows(ctx, scaled, W, H, s->text, s->textRow);
            if (!err) s->textRow += H;
        } else {
            err = binarizeStrip(ctx, s, scaled, true);
        }
    }
    pxmDestroyImage(ctx, &scaled);
    return err;
}

// Rotation of a page without text by angle: in place up to the in-place
// limit either way, else into a new image that replaces it.
PxmError rotatePage(PxmContext* ctx, pixr** layer, double angle) {
    const bool bilevel = pxm::primaryOf(*layer)->depth == 1;
    const float a = (float)angle;
    // At 0.1 radians the layer is turned in place; at 0.2 a new image is made and swapped in
    // through layer, so the state's own pointer follows. If that second kind of turn fails, the
    // old image is kept.
    if (std::fabs(angle) <= kInPlaceSkew)
        return bilevel ? pxmShearRotate(ctx, *layer, a, 1, 1, layer) : pxmRotateGrey(ctx, a, *layer);
    pixr* turned = nullptr;
    const PxmError err = bilevel ? pxmShearRotate(ctx, *layer, a, 0, 1, &turned)
                                 : pxmRotateGreyCopy(ctx, *layer, a, &turned);
    if (err) return err;
    pxmDestroyImage(ctx, layer);
    *layer = turned;
    return PXM_OK;
}

// The automatic enhancement of a grey or colour image, in place.
PxmError enhance(PxmContext* ctx, PxmAutoscan* s, pixr* image) {
    const PxmEnhanceSettings* settings = pxmEnhanceBuiltinSettings();
    PxmEnhancePlan* plan = nullptr;
    // Starting out at the image itself makes the apply step write into it, so callers keep using
    // their pointer.
    pixr* out = image;
    PxmError err;
    if (image->planeCount == 3) {
        s->stage = PXM_STAGE_ENHANCE_PLAN;
        err = pxmPlanEnhanceColor(ctx, settings, image, &plan);
        s->stage = PXM_STAGE_ENHANCE_APPLY;
        if (!err) err = pxmApplyEnhanceColor(ctx, image, plan, &out);
    } else if (image->planeCount == 1) {
        s->stage = PXM_STAGE_ENHANCE_PLAN;
        err = pxmPlanEnhanceGrey(ctx, settings, image, &plan);
        s->stage = PXM_STAGE_ENHANCE_APPLY;
        if (!err) err = pxmApplyEnhanceGrey(ctx, plan, image, &out);
    } else {
        return PXM_ERR_PLANE_COUNT;
    }
    pxmFreeEnhancePlan(ctx, &plan);
    return err;
}

// Component search parameters by the picture resolution in whole dpi.
struct ComponentParams {
    int32_t reduction, lineSize, minWidth, minHeight;
};

// The steps keep one proportion: 99/300, 66/200 and 33/100 are equal, as are 15/300, 10/200 and
// 5/100. A layer at 299 dpi uses the 200 row, and one below 200 uses the last.
ComponentParams componentParams(uint32_t dpi) {
    if (dpi >= 300) return {4, 8, 99, 15};
    if (dpi >= 200) return {2, 4, 66, 10};
    return {1, 2, 33, 5};
}

}  // namespace

namespace pxm::autoscan {

PxmError startBinarizer(PxmContext* ctx, PxmAutoscan* s, int32_t depth, uint32_t res) {
    // The text layer must already exist, as its size sets that of the run. One of the two handles
    // is filled, by the adaptive flag. Despeckling is passed to the plain binarizer here; the
    // adaptive one gets the contrast limit instead.
    const int32_t tw = s->text->width, th = s->text->height;
    if (adaptive(s))
        return pxmBinarizeAdaptiveStart(ctx, tw, th, depth, res, PXM_ENLARGE_NONE, kAdaptiveLimit,
                                        &s->text, &s->adaptive);
    return pxmBinarizeStart(ctx, tw, th, depth, res, PXM_ENLARGE_NONE, nullptr, 1, 0,
                            (s->flags & PXM_AUTOSCAN_DESPECKLE) ? 1 : 0, &s->text, &s->binarizer);
}

PxmError finishBinarizer(PxmContext* ctx, PxmAutoscan* s) {
    // Both handles are tried even when the first finish fails, and the first error is returned.
    // With neither run open the result is PXM_OK.
    PxmError err = PXM_OK;
    if (s->binarizer) err = pxmBinarizeFinish(ctx, &s->binarizer);
    if (s->adaptive) {
        const PxmError e = pxmBinarizeAdaptiveFinish(ctx, &s->adaptive);
        if (!err) err = e;
    }
    return err;
}

}  // namespace pxm::autoscan

extern "C" {

// Starts the pass that collects the page at scan resolution into the picture layer through
// pxmAutoscanPutPreviewStrip. No text layer or binarizer is created here; pxmAutoscanPutAreaStrip
// needs both in the state before it can take grey strips.
PxmError pxmAutoscanStartTwoPass(PxmContext* ctx, int32_t width, int32_t height, uint32_t xRes,
                                 uint32_t yRes, int32_t depth, int32_t mode, uint32_t textXRes,
                                 uint32_t textYRes, uint32_t pictureXRes, uint32_t pictureYRes,
                                 int32_t planeCount, uint32_t colorModel, uint32_t attribute,
                                 uint32_t flags, pixr* preview, PxmAutoscan** out,
                                 int32_t* stripRows) {
    PxmError err =
        checkStart(out, stripRows, xRes, yRes, textXRes, textYRes, pictureXRes, pictureYRes);
    if (err) return PXM_FAIL(ctx, err);
    if (depth != 4 && depth != 8) return PXM_FAIL(ctx, PXM_ERR_DEPTH_NOT_ALLOWED);
    if (preview && (err = pxmValidateImage(ctx, preview, PXM_ACCEPT_FLAG_0, PXM_ACCEPT_DEPTH_8,
                                           PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32)))
        return PXM_FAIL(ctx, err);
    PxmAutoscan* s = newState(ctx, width, height, xRes, yRes, depth, mode, textXRes, textYRes,
                              pictureXRes, pictureYRes, flags, preview);
    if (!s) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    err = pxmCreateImageEx(ctx, width, height, depth, xRes, yRes, 32, planeCount, colorModel,
                           attribute, &s->picture);
    // Drawing the still empty layer also tests the preview's format against it, so a mismatch ends
    // the start rather than a later strip.
    if (!err) err = pxmAutoscanUpdatePreview(ctx, s, s->picture);
    if (err) {
        freeState(ctx, s);
        return PXM_FAIL(ctx, err);
    }
    s->stage = PXM_STAGE_STRIPS;
    *stripRows = kStripRows;
    *out = s;
    return PXM_OK;
}

// Starts a one-pass scan, in which each strip feeds the text layer and, unless the scan is 1-bit,
// the picture layer, both at their own resolutions. The outputs are written only after the last
// step that can fail.
PxmError pxmAutoscanStart(PxmContext* ctx, int32_t width, int32_t height, uint32_t xRes,
                          uint32_t yRes, int32_t depth, int32_t mode, uint32_t textXRes,
                          uint32_t textYRes, uint32_t pictureXRes, uint32_t pictureYRes,
                          int32_t planeCount, uint32_t colorModel, uint32_t attribute,
                          uint32_t /*reserved0*/, uint32_t /*reserved1*/, uint32_t /*reserved2*/,
                          uint32_t /*reserved3*/, uint32_t flags, pixr* preview,
                          PxmAutoscan** out, int32_t* stripRows) {
    PxmError err =
        checkStart(out, stripRows, xRes, yRes, textXRes, textYRes, pictureXRes, pictureYRes);
    if (err) return PXM_FAIL(ctx, err);
    if (depth != 1 && depth != 4 && depth != 8) return PXM_FAIL(ctx, PXM_ERR_DEPTH_NOT_ALLOWED);
    PxmAutoscan* s = newState(ctx, width, height, xRes, yRes, depth, mode, textXRes, textYRes,
                              pictureXRes, pictureYRes, flags, preview);
    if (!s) return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    s->textXScale = ratio(textXRes, xRes);
    s->textYScale = ratio(textYRes, yRes);
    int32_t tw = 0, th = 0;
    err = scaledSize(width, s->textXScale, &tw);
    if (!err) err = scaledSize(height, s->textYScale, &th);
    if (!err) err = pxmCreateImage(ctx, tw, th, 1, textXRes, textYRes, 32, &s->text);
    // A 1-bit scan gets no picture layer; pxmAutoscanPutStrip and pxmAutoscanProcessPicturePage
    // test the depth and use the text layer instead.
    if (!err && depth == 1) {
        s->pictureXScale = 1.0f;
        s->pictureYScale = 1.0f;
    } else if (!err) {
        // The text resolution is passed, not the scan's, because strips are scaled before they are
        // binarized; the larger axis counts.
        err = pxm::autoscan::startBinarizer(ctx, s, depth, std::max(textXRes, textYRes));
        int32_t pw = 0, ph = 0;
        if (!err) err = scaledSize(width, s->pictureXScale, &pw);
        if (!err) err = scaledSize(height, s->pictureYScale, &ph);
        if (!err)
            err = pxmCreateImageEx(ctx, pw, ph, depth, pictureXRes, pictureYRes, 32, planeCount,
                                   colorModel, attribute, &s->picture);
    }
    if (!err) {
        const int32_t k = adaptive(s) ? kAdaptiveStripRows : kStripRows;
        s->stage = PXM_STAGE_STRIPS;
        err = pxmAutoscanUpdatePreview(ctx, s, depth == 1 ? s->text : s->picture);
        // Asks for as many scan rows as give about 64 or 128 text rows. At a text scale of 1.5 the
        // plain case gives trunc(42.67 + 0.5) = 43, which takeTextStrip turns into trunc(64.5) =
        // 64 rows.
        if (!err) *stripRows = (int32_t)std::trunc(k / s->textYScale + 0.5);
    }
    if (err) {
        freeState(ctx, s);
        return PXM_FAIL(ctx, err);
    }
    *out = s;
    return PXM_OK;
}

PxmError pxmAutoscanPutPreviewStrip(PxmContext* ctx, PxmAutoscan* state, pixr* strip) {
    if (!state || !strip) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t sw = 0, h = 0;
    PxmError err = pxmGetWidth(ctx, strip, &sw);
    if (!err) err = pxmGetHeight(ctx, strip, &h);
    if (err) return PXM_FAIL(ctx, err);
    if (sw != state->pageWidth) return PXM_FAIL(ctx, PXM_ERR_STRIP_WIDTH);
    if (h > state->pageHeight - state->rowsReceived) return PXM_FAIL(ctx, PXM_ERR_STRIP_ROWS);
    if (h < 1) return PXM_OK;
    if ((err = copyRows(ctx, strip, sw, h, state->picture, state->pictureRow)))
        return PXM_FAIL(ctx, err);
    state->rowsReceived += h;
    state->pictureRow += h;
    // Redraws on every second strip of equal height: with 64 rows, pictureRow / h is 1 after the
    // first strip and 2 after the second, which draws.
    if ((state->pictureRow / h) % 2 == 0 &&
        (err = pxmAutoscanUpdatePreview(ctx, state, state->picture)))
        return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmAutoscanPutAreaStrip(PxmContext* ctx, PxmAutoscan* state, pixr* strip) {
    if (!state || !strip) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const int32_t depth = state->secondDepth;
    const uint32_t depthMask = depth == 1 || depth == 4 || depth == 8 ? (uint32_t)depth : 0;
    PxmError err = pxmValidateImage(ctx, strip, PXM_ACCEPT_FLAG_0, depthMask,
                                    PXM_ACCEPT_ONE_PLANE, PXM_ACCEPT_BORDER_32);
    if (err) return PXM_FAIL(ctx, err);
    const int32_t h = strip->height;
    // Bilevel strips are copied, so their width and the rows left are checked against the text
    // area first. Grey strips go to the open binarizer run, and rowsReceived then counts their own
    // rows, not those of the text layer.
    if (depth == 1) {
        if (strip->width != state->textWidth) return PXM_FAIL(ctx, PXM_ERR_STRIP_WIDTH);
        if (h > state->textHeight - state->rowsReceived) return PXM_FAIL(ctx, PXM_ERR_STRIP_ROWS);
        if (h < 1) return PXM_OK;
        err = copyTextStrip(ctx, state, strip, strip->width, h,
                            (state->flags & PXM_AUTOSCAN_DESPECKLE) != 0);
    } else {
        if (h < 1) return PXM_OK;
        err = binarizeStrip(ctx, state, strip, false);
    }
    if (err) return PXM_FAIL(ctx, err);
    state->rowsReceived += h;
    // The count has already moved here: with 64-row strips a bilevel area redraws after strips 1,
    // 3 and 5, a grey one after 1, 7 and 13.
    if ((state->rowsReceived / h) % (depth == 1 ? 2 : 6) == 1 &&
        (err = pxmAutoscanUpdatePreview(ctx, state, state->text)))
        return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmAutoscanPutStrip(PxmContext* ctx, PxmAutoscan* state, pixr* strip) {
    if (!state || !strip) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    int32_t sw = 0, h = 0;
    PxmError err = pxmGetWidth(ctx, strip, &sw);
    if (!err) err = pxmGetHeight(ctx, strip, &h);
    if (err) return PXM_FAIL(ctx, err);
    if (sw != state->pageWidth) return PXM_FAIL(ctx, PXM_ERR_STRIP_WIDTH);
    if (h > state->pageHeight - state->rowsReceived) return PXM_FAIL(ctx, PXM_ERR_STRIP_ROWS);
    if (h < 1) return PXM_OK;
    // Taken before rowsReceived moves, so strips 1, 3 and 5 of equal height draw, and the first
    // one shows at once.
    const bool drawPreview = (state->rowsReceived / h) % 2 == 0;
    if (state->depth != 1 && (err = takePictureStrip(ctx, state, strip, sw, h)))
        return PXM_FAIL(ctx, err);
    if ((err = takeTextStrip(ctx, state, strip, sw, h))) return PXM_FAIL(ctx, err);
    if (drawPreview && (err = pxmAutoscanUpdatePreview(
                            ctx, state, state->depth == 1 ? state->text : state->picture)))
        return PXM_FAIL(ctx, err);
    state->rowsReceived += h;
    return PXM_OK;
}

PxmError pxmAutoscanUpdatePreview(PxmContext* ctx, PxmAutoscan* state, pixr* image) {
    if (!state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* preview = state->preview;
    if (!preview) return PXM_OK;
    pixr* primary = nullptr;
    const pixr* target = nullptr;
    PxmError err = pxm::checkImage(ctx, image, PXM_ACCEPT_DEPTHS_1248, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (!err)
        err = pxm::checkImage(ctx, static_cast<const pixr*>(preview), PXM_ACCEPT_DEPTHS_1248,
                              PXM_ACCEPT_ANY_PLANES, PXM_ACCEPT_BORDER_32, &target);
    if (err) return PXM_FAIL(ctx, err);
    const int32_t iw = primary->width, ih = primary->height;
    const int32_t pw = target->width, ph = target->height;
    if (iw < 1 || ih < 1 || pw < 1 || ph < 1) return PXM_OK;
    // r compares the two aspect ratios, and the image is fitted inside the preview. A 2550 x 3300
    // page in a 400 x 400 preview gives r = 0.773, so the width becomes 309 and the height stays
    // 400. A very long shape keeps at least one pixel.
    const double r = ((double)iw / ih) / ((double)pw / ph);
    int32_t w = pw, h = ph;
    if (r < 1.0)
        w = std::max(1, (int32_t)std::trunc(r * pw));
    else
        h = std::max(1, (int32_t)std::trunc(ph / r));
    const int32_t from = primary->depth, to = target->depth;
    // Depths may differ only where a conversion follows below: to 4 bits from 1 or 8, to 8 bits
    // from 1 or 4.
    const bool convertible = from == to || (to == 4 && (from == 1 || from == 8)) ||
                             (to == 8 && (from == 1 || from == 4));
    if (!convertible || image->planeCount > preview->planeCount)
        return PXM_FAIL(ctx, PXM_ERR_PREVIEW_FORMAT);
    // One side keeps the preview's full size, so at most one margin, right or below, is filled.
    // Otherwise an older drawing of another shape could stay visible there.
    if (w < pw) err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_SET, w, 0, pw - w + 1, h, preview);
    if (!err && h < ph)
        err = pxmImageRasterop(ctx, 0, 0, nullptr, PXM_ROP_SET, 0, h, pw, ph - h + 1, preview);
    if (err) return PXM_FAIL(ctx, err);
    pixr* copy = nullptr;
    if ((err = pxmRescale(ctx, image, w, h, &copy))) return PXM_FAIL(ctx, err);
    // Each conversion replaces the copy by a new image.
    auto replace = [&](pixr* made) {
        pxmDestroyImage(ctx, &copy);
        copy = made;
    };
    pixr* next = nullptr;
    // A bilevel copy goes to 8 bits first, so a 4-bit preview needs two steps, 1 to 8 and then 8
    // to 4.
    if (from != to && from == 1) {
        if (!(err = pxmConvertBilevelTo8(ctx, copy, PXM_BILEVEL_SET_BLACK, &next))) replace(next);
    }
    // After replace, next still points at the image that copy now owns; it is cleared before it
    // serves as an output again.
    next = nullptr;
    if (!err && from != to && to == 4) {
        if (!(err = pxmConvertGrey8To4(ctx, copy, &next))) replace(next);
    } else if (!err && from != to && from == 4) {
        if (!(err = pxmConvertGrey4To8(ctx, copy, &next))) replace(next);
    }
    // With fewer planes than the preview, the copy is written to each preview plane, which shows a
    // grey image on a colour preview.
    if (!err && copy->planeCount < preview->planeCount) {
        for (int32_t i = 0; !err && i < preview->planeCount; ++i) {
            pixr* plane = nullptr;
            err = pxmGetPlane(ctx, preview, i, &plane);
            if (!err) err = pxmImageRasterop(ctx, 0, 0, copy, PXM_ROP_SRC, 0, 0, w, h, plane);
        }
    } else if (!err) {
        err = pxmImageRasterop(ctx, 0, 0, copy, PXM_ROP_SRC, 0, 0, w, h, preview);
    }
    pxmDestroyImage(ctx, &copy);
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

PxmError pxmAutoscanGetStage(PxmContext* ctx, const PxmAutoscan* state, int32_t* stage) {
    // The stage keeps its last value when a step fails, so it can still be read after an error.
    if (!state || !stage) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    *stage = state->stage;
    return PXM_OK;
}

PxmError pxmAutoscanDestroy(PxmContext* ctx, PxmAutoscan** state) {
    if (!state || !*state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmAutoscan* s = *state;
    // Once pxmAutoscanGetPage has succeeded, the node tree holds the images, so the other path
    // frees the arrays and the record but not what was handed over. Destroying those images here
    // would leave the tree with dangling pointers.
    if (!s->handedOut) {
        freeState(ctx, s);
    } else {
        // The description holds the text layer and the regions, or the
        // picture layer when there is no text layer.
        finishBinarizer(ctx, s);
        // With a text layer present the tree was built on it, and a picture layer that was never
        // split into regions is still the state's own.
        if (s->text) pxmDestroyImage(ctx, &s->picture);
        pxm::freeRecord(ctx, s->regions);
        pxm::freeRecord(ctx, s->masks);
        pxm::freeRecord(ctx, s);
    }
    *state = nullptr;
    return PXM_OK;
}

PxmError pxmAutoscanFindPictures(PxmContext* ctx, PxmAutoscan* state) {
    if (!state || !state->picture) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* P = state->picture;
    state->stage = PXM_STAGE_PICTURE_SEARCH;
    pixr* plane = nullptr;
    int32_t stroke = 0, runs = 0, valid = 0, dense = 0;
    PxmError err = pxmGetPrimaryPlane(ctx, P, &plane);
    if (!err) err = pxmAutoThreshold(ctx, plane, nullptr, 0, &stroke, &runs, &valid, &dense, nullptr);
    if (err) return PXM_FAIL(ctx, err);
    const ComponentParams p = componentParams(
        std::max(roundedDpi(state->pictureXRes), roundedDpi(state->pictureYRes)));
    PxmPictureComponent* masks = nullptr;
    int32_t count = 0;
    err = pxmFindPictureComponents(ctx, plane, runs, stroke, p.reduction, p.lineSize, 1,
                                   p.minWidth, p.minHeight, 1, &masks, &count);
    if (err) return PXM_FAIL(ctx, err);
    state->stage = PXM_STAGE_PICTURE_IMAGES;
    if (count < 1 || !masks) {
        if (masks) pxmFreePictureComponents(ctx, &masks, count);
        // Without pictures the layer has no further use, and a later page description holds the
        // text layer alone.
        pxmDestroyImage(ctx, &state->picture);
        return PXM_OK;
    }
    auto* regions = pxm::newRecord<PxmPictureComponent>(ctx, (size_t)count);
    if (!regions) {
        pxmFreePictureComponents(ctx, &masks, count);
        return PXM_FAIL(ctx, PXM_ERR_NO_MEMORY);
    }
    // Positions are scaled by the cosine of a skew in the corrected band,
    // clockwise or counter-clockwise alike.
    const double skew = std::fabs((double)state->skew);
    const double c = std::cos((double)state->skew);
    // Both ends are excluded. At a skew of 0.1 the cosine is 0.995, so x = 1000 becomes 995; at
    // 0.05 it stays 1000. The masks keep the uncorrected positions, which the cuts below and
    // pxmAutoscanMaskPictures use.
    const bool correct = skew > kCorrectedSkewLow && skew < kCorrectedSkewHigh;
    for (int32_t i = 0; i < count; ++i) {
        regions[i].x = correct ? (int32_t)std::trunc(masks[i].x * c) : masks[i].x;
        regions[i].y = correct ? (int32_t)std::trunc(masks[i].y * c) : masks[i].y;
    }
    // The copies first: the first region then cuts the layer itself.
    for (int32_t i = 1; !err && i < count; ++i) {
        PxmRect r{};
        setRect(&r, masks[i].x, masks[i].y, masks[i].image->width, masks[i].image->height);
        err = pxmCropImage(ctx, P, &r, &regions[i].image);
    }
    if (!err)
        err = pxmCutRect(ctx, masks[0].x, masks[0].y, masks[0].image->width,
                         masks[0].image->height, P);
    if (err) {
        // regions[0].image is still null here, so the cleanup frees the copies and leaves P with
        // the state.
        destroyRegionImages(ctx, regions, count);
        pxm::freeRecord(ctx, regions);
        pxmFreePictureComponents(ctx, &masks, count);
        return PXM_FAIL(ctx, err);
    }
    regions[0].image = P;
    // The layer now belongs to regions[0]; clearing the pointer keeps releaseOwned from destroying
    // the same image twice.
    state->picture = nullptr;
    state->regions = regions;
    state->masks = masks;
    state->regionCount = count;
    // Enhancement waits until the state owns the regions, so an error can return without cleanup;
    // pxmAutoscanDestroy frees them.
    if (state->flags & PXM_AUTOSCAN_ENHANCE)
        for (int32_t i = 0; i < count; ++i)
            if ((err = enhance(ctx, state, regions[i].image))) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

PxmError pxmAutoscanMaskPictures(PxmContext* ctx, PxmAutoscan* state) {
    if (!state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    state->stage = PXM_STAGE_CLEAR_PICTURES;
    if (state->regionCount < 1 || !state->masks) return PXM_OK;
    if (!state->text) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // Mask units divided by q are text units: with pictures at 100 dpi and text at 300 dpi, q is
    // 0.333 and a mask 50 wide at x = 10 covers 150 at x = 30.
    const double q = (double)state->pictureXRes / (double)state->textXRes;
    for (int32_t i = 0; i < state->regionCount; ++i) {
        const PxmPictureComponent& m = state->masks[i];
        const int32_t W = (int32_t)std::trunc(m.image->width / q + 0.5);
        const int32_t H = (int32_t)std::trunc(m.image->height / q + 0.5);
        const int32_t X = (int32_t)std::trunc(m.x / q + 0.5);
        const int32_t Y = (int32_t)std::trunc(m.y / q + 0.5);
        if (W < 1 || H < 1) continue;
        pixr* scaled = nullptr;
        PxmError err = pxmRescale(ctx, m.image, W, H, &scaled);
        if (!err) err = pxmImageRasterop(ctx, 0, 0, scaled, PXM_ROP_ERASE, X, Y, W, H, state->text);
        pxmDestroyImage(ctx, &scaled);
        if (err) return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

PxmError pxmAutoscanProcessPicturePage(PxmContext* ctx, PxmAutoscan* state) {
    if (!state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // A pointer to the state's own field, because rotatePage may replace the image behind it.
    pixr** layer = state->depth == 1 ? &state->text : &state->picture;
    if (!*layer) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = PXM_OK;
    double fit = 0;
    if (!(state->flags & PXM_AUTOSCAN_DESKEW)) {
        state->stage = PXM_STAGE_PAGE_RECT;
        PxmRect r{};
        if ((err = pxmFindPageRect(ctx, *layer, nullptr, &fit, &r))) return PXM_FAIL(ctx, err);
        state->stage = PXM_STAGE_PAGE_CUT;
        if ((err = pxmCutRect(ctx, r.x, r.y, r.width, r.height, *layer)))
            return PXM_FAIL(ctx, err);
    } else {
        state->stage = PXM_STAGE_PAGE_CORNERS;
        PxmPointList* corners = nullptr;
        double a = 0;
        if ((err = pxmCreatePointList(ctx, 4, &corners))) return PXM_FAIL(ctx, err);
        err = pxmFindPageCorners(ctx, *layer, nullptr, &fit, &a, corners);
        if (err) {
            pxmFreePointList(ctx, &corners);
            return PXM_FAIL(ctx, err);
        }
        const int32_t* cx = corners->x;
        const int32_t* cy = corners->y;
        int32_t xmin = 1000000, xmax = -1000000, ymin = 1000000, ymax = -1000000;
        for (int32_t i = 0; i < 4; ++i) {
            xmin = std::min(xmin, cx[i]);
            xmax = std::max(xmax, cx[i]);
            ymin = std::min(ymin, cy[i]);
            ymax = std::max(ymax, cy[i]);
        }
        if (state->flags & PXM_AUTOSCAN_CROP) {
            state->stage = PXM_STAGE_PAGE_CUT;
            // The box is inclusive, hence the + 1: corners from 10 to 109 are 100 wide. Cutting
            // first leaves fewer pixels to rotate.
            err = pxmCutRect(ctx, xmin, ymin, xmax - xmin + 1, ymax - ymin + 1, *layer);
            state->stage = PXM_STAGE_PAGE_ROTATE;
            if (!err) err = rotatePage(ctx, layer, -a);
            // The wedges the turn leaves at the sides (corners: top left,
            // top right, bottom left, bottom right).
            const double c = std::cos(a);
            int32_t mx, my;
            // The direction of the turn decides which corners bound the wedges. With a = 0.05, a
            // difference of 40 between ymax and cy[2] gives mx = trunc(40 x 0.99875) = 39, and the
            // cut below takes 39 columns off each side.
            if (a > 0) {
                mx = (int32_t)std::trunc((ymax - cy[2]) * c);
                my = (int32_t)std::trunc((cx[0] - xmin) * c);
            } else {
                mx = (int32_t)std::trunc((cy[0] - ymin) * c);
                my = (int32_t)std::trunc((xmax - cx[1]) * c);
            }
            // cx and cy point into the list, so it is freed only after the margins are computed,
            // and before the error test so that a failed turn frees it too.
            pxmFreePointList(ctx, &corners);
            if (err) return PXM_FAIL(ctx, err);
            state->stage = PXM_STAGE_PAGE_CUT;
            // Read again after the turn, which may have put a new image of another size in the
            // layer.
            const pixr* p = pxm::primaryOf(*layer);
            if ((err = pxmCutRect(ctx, mx, my, p->width - 2 * mx, p->height - 2 * my, *layer)))
                return PXM_FAIL(ctx, err);
        } else {
            pxmFreePointList(ctx, &corners);
            state->stage = PXM_STAGE_PAGE_ROTATE;
            if ((err = rotatePage(ctx, layer, -a))) return PXM_FAIL(ctx, err);
        }
    }
    if (state->flags & PXM_AUTOSCAN_ENHANCE) {
        // A bilevel page has nothing to enhance: the flag goes, as for
        // 4-bit scans.
        if (pxm::primaryOf(*layer)->depth == 1)
            state->flags &= ~(uint32_t)PXM_AUTOSCAN_ENHANCE;
        else if ((err = enhance(ctx, state, *layer)))
            return PXM_FAIL(ctx, err);
    }
    return PXM_OK;
}

PxmError pxmAutoscanGetPage(PxmContext* ctx, PxmAutoscan* state, PxmPageNode** page) {
    if (!state || !page) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    pixr* base = state->text ? state->text : state->picture;
    if (!base) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    state->stage = PXM_STAGE_PAGE;
    pixr* primary = nullptr;
    PxmError err = pxm::checkImage(ctx, base, PXM_ACCEPT_ANY_DEPTH, PXM_ACCEPT_ANY_PLANES,
                                   PXM_ACCEPT_BORDER_32, &primary);
    if (err) return PXM_FAIL(ctx, err);
    PxmPageNode* root = nullptr;
    err = pxmPageCreate(ctx, pxmPageUnits(primary->width, primary->xRes),
                        pxmPageUnits(primary->height, primary->yRes), &root);
    if (err) return PXM_FAIL(ctx, err);
    // Creates one region and links it into the tree. If linking fails, the region does not hang on
    // root, so it is destroyed here.
    auto add = [&](int32_t x, int32_t y, pixr* image, pixr* mask, int32_t kind,
                   int32_t position) {
        PxmPageNode* region = nullptr;
        PxmError e = pxmPageCreateRegion(ctx, x, y, image, mask, kind, &region);
        if (!e && (e = pxmPageAddRegion(ctx, root, region, position)))
            pxmPageDestroy(ctx, 0, &region);
        return e;
    };
    if (!state->text) {
        err = add(0, 0, base, nullptr, PXM_NODE_PICTURE, PXM_PAGE_APPEND);
    } else {
        // Prepending puts the text node first, and the pictures follow in region order.
        err = add(0, 0, base, nullptr, PXM_NODE_TEXT, PXM_PAGE_PREPEND);
        for (int32_t i = 0; !err && i < state->regionCount; ++i) {
            pixr* image = state->regions[i].image;
            pixr* mask = state->masks ? state->masks[i].image : nullptr;
            // Positions convert at each region image's own resolution, so a region without an
            // image ends the build with an error.
            const pixr* ip = image ? pxm::primaryOf(image) : nullptr;
            if (!ip) {
                err = PXM_ERR_NULL_POINTER;
                break;
            }
            err = add(pxmPageUnits(state->regions[i].x, ip->xRes),
                      pxmPageUnits(state->regions[i].y, ip->yRes), image, mask, PXM_NODE_PICTURE,
                      PXM_PAGE_APPEND);
        }
    }
    if (err) {
        pxmPageDestroy(ctx, 0, &root);
        return PXM_FAIL(ctx, err);
    }
    // Set only when the whole tree stands. After an earlier failure it stays as it was, and the
    // images still belong to the state.
    state->handedOut = 1;
    *page = root;
    return PXM_OK;
}

}  // extern "C"
