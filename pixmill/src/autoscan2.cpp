// Automatic scan analysis at the end of a pass: the first pass of two (the
// area and format of the second), the second pass, and a single pass; with
// the turning, straightening, cutting and clean-up steps they share.
#include <pixmill/autoscan.h>
#include <pixmill/binarize.h>
#include <pixmill/clean.h>
#include <pixmill/crop.h>
#include <pixmill/cut.h>
#include <pixmill/gsrot.h>
#include <pixmill/imginfo.h>
#include <pixmill/rect.h>
#include <pixmill/rotatop.h>
#include <pixmill/shear.h>
#include <pixmill/skew.h>

#include <algorithm>
#include <cmath>

#include "autoscan_internal.h"
#include "pxm_internal.h"

namespace {

constexpr char kSrcFile[] = "autoscan";

// Skews at or below this are not turned (radians).
constexpr float kNoSkew = 0.00001f;
// Largest skew turned in place.
constexpr float kInPlaceSkew = 0.12f;
// Contrast limit of the adaptive binarization of a first pass.
constexpr int32_t kFirstPassLimit = 28;
// Rows of the scratch of a quarter turn in place.
constexpr int32_t kTurnScratchWidth = 256;
// Row steps of the text checks: first pass, single pass.
constexpr int32_t kFirstPassRowStep = 2;
constexpr int32_t kOnePassRowStep = 4;

// Resolutions are 16.16 fixed point, so adding half a unit (32768) before the division rounds to
// the nearest whole dpi: 19660800 gives 300. The sum is taken in 64 bits because a value near the
// top of uint32_t would wrap.
uint32_t roundedDpi(uint32_t res) {
    return (uint32_t)(((uint64_t)res + 32768) / 65536);
}

// Half an inch at the larger resolution of the image, or 0.
int32_t marginOf(const pixr* image, bool early) {
    // Zero unless an early crop runs. At 300 dpi the margin is 150 pixels, and callers hand the
    // same value to both the early and the final content search.
    if (!early) return 0;
    const pixr* p = pxm::primaryOf(image);
    return (int32_t)(std::max(roundedDpi(p->xRes), roundedDpi(p->yRes)) / 2);
}

// The binarization enlargement of a first pass at its larger resolution.
int32_t enlargementFor(const PxmAutoscan* s) {
    // Both limits are inclusive: a 75 dpi pass is doubled, 76 to 100 dpi is enlarged by three
    // halves, and anything finer keeps its size. back() must undo exactly these factors.
    const uint32_t d = std::max(roundedDpi(s->xRes), roundedDpi(s->yRes));
    if (d <= 75) return PXM_ENLARGE_DOUBLE;
    if (d <= 100) return PXM_ENLARGE_THREE_HALVES;
    return PXM_ENLARGE_NONE;
}

// A rectangle on the enlarged copy brought back to the first-pass page.
int32_t back(int32_t v, int32_t enlargement) {
    // Integer division drops the fraction: 101 on a doubled copy becomes 50, and on a three-halves
    // copy 101 * 2 / 3 becomes 67.
    if (enlargement == PXM_ENLARGE_DOUBLE) return v / 2;
    if (enlargement == PXM_ENLARGE_THREE_HALVES) return v * 2 / 3;
    return v;
}

void setFields(PxmRect* r, int32_t x, int32_t y, int32_t width, int32_t height) {
    r->x = x;
    r->y = y;
    r->width = width;
    r->height = height;
}

// Clips rect to the image, the clipped values written back.
PxmError clipTo(PxmContext* ctx, const pixr* image, PxmRect* rect) {
    // The clipped rectangle arrives as a separate object, so its values are copied out before it
    // is destroyed. If clipping fails, rect keeps its old values.
    PxmRect* clipped = nullptr;
    PxmError err = pxmClipRectToImage(ctx, image, rect, &clipped);
    if (err) return err;
    setFields(rect, clipped->x, clipped->y, clipped->width, clipped->height);
    return pxmDestroyRect(ctx, &clipped);
}

// The content area of a bilevel image into rect, clipped to it.
PxmError contentArea(PxmContext* ctx, PxmAutoscan* s, const pixr* image, int32_t margin,
                     PxmRect* rect) {
    // The stage is set before the work it names, so after an error it still tells which step had
    // been started.
    s->stage = PXM_STAGE_CONTENT_AREA;
    // The search works on a copy, so rect is not touched unless the search succeeds.
    PxmRect found = *rect;
    PxmError err = pxmFindContentArea(ctx, image, nullptr, margin, 0, &found);
    if (err) return err;
    setFields(rect, found.x, found.y, found.width, found.height);
    s->stage = PXM_STAGE_CUT;
    return clipTo(ctx, image, rect);
}

// Replaces *image by made.
void replace(PxmContext* ctx, pixr** image, pixr* made) {
    // Takes over made and destroys the old image first, so made must be a different image from
    // *image. Callers do this only after the operation that filled made has succeeded, which keeps
    // the old image on failure.
    pxmDestroyImage(ctx, image);
    *image = made;
}

// Skew of a bilevel image; *none when no text lines were measured.
PxmError skewOf(PxmContext* ctx, const pixr* image, int32_t rowStep, float* angle, bool* none) {
    uint32_t confidence = 0;
    *angle = 0;
    // An angle of 0 alone is not enough to say there is no text, since a straight page measures 0
    // too; the confidence must also be 0. After an error *none is false, so callers must test the
    // error first.
    const PxmError err = pxmDetectSkew(ctx, image, rowStep, &confidence, angle);
    if (none) *none = !err && *angle == 0.0f && confidence == 0;
    return err;
}

// The bilevel copy of the first-pass page, released on every way out.
struct Scratch {
    PxmContext* ctx;
    pixr* image = nullptr;
    // Also runs after the image was destroyed by hand earlier in the function, so it depends on
    // pxmDestroyImage clearing the pointer and accepting a null one.
    ~Scratch() { pxmDestroyImage(ctx, &image); }
};

}  // namespace

extern "C" {

// Turns by a quarter when orientation is 90; any other value, or a null *image, is a successful
// no-op. That lets callers pass an absent picture layer without checking.
PxmError pxmAutoscanTurn(PxmContext* ctx, int32_t orientation, int32_t inPlace, pixr** image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (orientation != 90 || !*image) return PXM_OK;
    const pixr* p = pxm::primaryOf(*image);
    PxmError err;
    // The in-place turn works through a narrow scratch instead of a second full page: a page 2480
    // wide and 3508 high needs a scratch of 256 by 2480. Pages of 256 rows or fewer gain nothing
    // from it and are turned into a copy.
    if (inPlace && p->height > kTurnScratchWidth) {
        pixr* scratch = nullptr;
        err = pxmCreateImage(ctx, kTurnScratchWidth, p->width, p->depth, p->xRes, p->yRes, 32,
                             &scratch);
        if (!err) err = pxmRotate270(ctx, *image, scratch);
        pxmDestroyImage(ctx, &scratch);
    } else {
        pixr* turned = nullptr;
        err = pxmRotate270Copy(ctx, *image, &turned);
        // p points into the old image, so it must not be read after this replacement.
        if (!err) replace(ctx, image, turned);
    }
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

// Chooses the rotation by depth and angle. A null *image succeeds without work, as in
// pxmAutoscanTurn. allowGrey matters only for images deeper than 1 bit.
PxmError pxmAutoscanRotate(PxmContext* ctx, float angle, int32_t allowGrey, pixr** image) {
    if (!image) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!*image) return PXM_OK;
    PxmError err;
    if (pxm::primaryOf(*image)->depth == 1) {
        // The same image is source and output here, whatever the angle, so no replacement follows.
        err = pxmShearRotate(ctx, *image, angle, 1, 1, image);
    } else if (std::fabs(angle) <= kInPlaceSkew) {
        err = allowGrey ? pxmRotateGrey(ctx, angle, *image)
                        : pxmShearRotate(ctx, *image, angle, 1, 1, image);
    } else {
        // Beyond 0.12 radians (about 6.9 degrees) the result goes into a new image, and the old
        // one is released only once the rotation has succeeded.
        pixr* turned = nullptr;
        err = allowGrey ? pxmRotateGreyCopy(ctx, *image, angle, &turned)
                        : pxmShearRotate(ctx, *image, angle, 1, 1, &turned);
        if (!err) replace(ctx, image, turned);
    }
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

// Measures the orientation on the text layer and applies it to both layers, so that they stay
// aligned. The picture pointer must be given, but the picture it points to may be null.
PxmError pxmAutoscanOrient(PxmContext* ctx, PxmAutoscan* state, pixr** picture, pixr** text) {
    if (!state || !picture || !text || !*text) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    state->stage = PXM_STAGE_ORIENTATION;
    uint32_t angle = 0;
    PxmError err = pxmDetectLandscape(ctx, *text, &angle);
    if (err) return PXM_FAIL(ctx, err);
    // Any answer other than 90 is stored as 0 and leaves the page as it is. The stored value is
    // read again by pxmAutoscanEndAreaPass, which has to turn the second-pass text the same way.
    state->orientation = angle == 90 ? 90 : 0;
    if (state->orientation != 90) return PXM_OK;
    state->stage = PXM_STAGE_TURN;
    if ((err = pxmAutoscanTurn(ctx, 90, 1, picture)) || (err = pxmAutoscanTurn(ctx, 90, 1, text)))
        return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Cuts image to rect after scaling rect into the image's own coordinates. rect itself is not
// changed, so one rectangle can serve layers of different resolution.
PxmError pxmAutoscanCutScaled(PxmContext* ctx, const PxmRect* rect, float xFactor, float yFactor,
                              pixr* image) {
    if (!rect) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    if (!image) return PXM_OK;
    PxmRect scaled{};
    // Each value is truncated on its own: with a factor of 0.5, x = 301 becomes 150 and width =
    // 1001 becomes 500. The result is then clipped, because a scaled rectangle need not lie inside
    // this image.
    setFields(&scaled, (int32_t)std::trunc(rect->x * xFactor),
              (int32_t)std::trunc(rect->y * yFactor), (int32_t)std::trunc(rect->width * xFactor),
              (int32_t)std::trunc(rect->height * yFactor));
    PxmRect* clipped = nullptr;
    PxmError err = pxmClipRectToImage(ctx, image, &scaled, &clipped);
    if (!err) err = pxmCutRect(ctx, clipped->x, clipped->y, clipped->width, clipped->height, image);
    pxmDestroyRect(ctx, &clipped);
    return err ? PXM_FAIL(ctx, err) : PXM_OK;
}

// Runs the clean-up steps the flags ask for, each replacing state->text only when it succeeds.
// Shading goes first, so the line search sees the text with shading already removed.
PxmError pxmAutoscanCleanUp(PxmContext* ctx, PxmAutoscan* state) {
    if (!state) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const uint32_t flags = state->flags;
    // This test comes before the text check, so a state without text is accepted when no clean-up
    // is wanted.
    if (!(flags & (PXM_AUTOSCAN_REMOVE_SHADING | PXM_AUTOSCAN_REMOVE_LINES))) return PXM_OK;
    if (!state->text) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const int32_t d =
        (int32_t)std::max(roundedDpi(state->textXRes), roundedDpi(state->textYRes));
    PxmError err = PXM_OK;
    if (flags & PXM_AUTOSCAN_REMOVE_SHADING) {
        state->stage = PXM_STAGE_SHADING;
        pixr* clean = nullptr;
        // The strength argument follows the text resolution: 1 below 200 dpi, 2 from 200 to 299,
        // and 4 from 300 up.
        err = pxmRemoveShading(ctx, state->text, d < 200 ? 1 : d < 300 ? 2 : 4, &clean);
        if (err) return PXM_FAIL(ctx, err);
        replace(ctx, &state->text, clean);
    }
    if (flags & PXM_AUTOSCAN_REMOVE_LINES) {
        state->stage = PXM_STAGE_LINES;
        pixr* clean = nullptr;
        // The lengths scale with resolution to keep their physical size: at 300 dpi they are 150,
        // 9000 and 30 pixels, that is half an inch, thirty inches and a tenth of an inch.
        err = pxmRemoveLines(ctx, state->text, d / 2, d * 30, 1, d / 10, &clean);
        if (err) return PXM_FAIL(ctx, err);
        replace(ctx, &state->text, clean);
    }
    return PXM_OK;
}

// Ends the first of two passes. Decisions are measured on a bilevel copy B and applied to
// state->picture; orientation and skew are kept in the state for pxmAutoscanEndAreaPass. On
// success *area is a new rectangle in second-pass pixels and state->text is an empty layer ready
// for rows.
PxmError pxmAutoscanEndPreviewPass(PxmContext* ctx, PxmAutoscan* state, uint32_t secondXRes,
                                   uint32_t secondYRes, int32_t secondDepth, PxmRect** area,
                                   int32_t* stripRows) {
    if (!state || !area || !stripRows) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // A rectangle already present would be overwritten and lost, so the caller must pass a null
    // *area.
    if (*area) return PXM_FAIL(ctx, PXM_ERR_OUTPUT_SET);
    if (secondDepth != 1 && secondDepth != 4 && secondDepth != 8)
        return PXM_FAIL(ctx, PXM_ERR_DEPTH_NOT_ALLOWED);
    if (!state->picture || state->text) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    // 0x10000 is 1 dpi in 16.16 fixed point. The check also keeps zero away from the divisions
    // that set textXScale and textYScale.
    if (secondXRes < 0x10000 || secondYRes < 0x10000) return PXM_FAIL(ctx, PXM_ERR_RESOLUTION);
    state->secondDepth = secondDepth;
    state->stage = PXM_STAGE_BINARIZE_FIRST_PASS;
    const uint32_t flags = state->flags;

    // The bilevel copy B, at up to twice the size of a low-resolution pass.
    Scratch B{ctx};
    const int32_t enlargement = enlargementFor(state);
    pixr* plane = nullptr;
    PxmError err = pxmGetPrimaryPlane(ctx, state->picture, &plane);
    if (!err)
        err = plane->depth == 8
                  ? pxmBinarizeAdaptive(ctx, plane, enlargement, kFirstPassLimit, &B.image)
                  : pxmBinarizeImage(ctx, plane, enlargement, nullptr, 1, 0, 0, &B.image);
    if (err) return PXM_FAIL(ctx, err);

    state->stage = PXM_STAGE_TEXT_CHECK;
    float angle = 0;
    bool noText = false;
    if ((err = skewOf(ctx, B.image, kFirstPassRowStep, &angle, &noText)))
        return PXM_FAIL(ctx, err);
    // Without text lines the whole page is handled as a picture and no second pass is set up: the
    // call succeeds with *area still null and zero strip rows.
    if (noText) {
        pxmDestroyImage(ctx, &B.image);
        if ((err = pxmAutoscanProcessPicturePage(ctx, state))) return PXM_FAIL(ctx, err);
        *stripRows = 0;
        state->stage = PXM_STAGE_FIRST_PASS_DONE;
        return PXM_OK;
    }

    // Brings a rectangle of B back to the page and cuts the page to it.
    auto cutPage = [&](PxmRect* r) {
        // The rectangle is rewritten in page pixels, not just used, and the second-pass area
        // computed further down relies on that. Any cut of B itself must therefore come before
        // this call.
        setFields(r, back(r->x, enlargement), back(r->y, enlargement),
                  back(r->width, enlargement), back(r->height, enlargement));
        return pxmCutRect(ctx, r->x, r->y, r->width, r->height, state->picture);
    };
    // Two crops run only when turning or straightening is also requested; a crop alone uses just
    // the final search.
    const bool early =
        (flags & PXM_AUTOSCAN_CROP) && (flags & (PXM_AUTOSCAN_ORIENT | PXM_AUTOSCAN_DESKEW));
    const int32_t margin = marginOf(B.image, early);
    if (early) {
        err = contentArea(ctx, state, B.image, margin, &state->earlyCrop);
        if (!err)
            err = pxmCutRect(ctx, state->earlyCrop.x, state->earlyCrop.y, state->earlyCrop.width,
                             state->earlyCrop.height, B.image);
        if (!err) err = cutPage(&state->earlyCrop);
        if (err) return PXM_FAIL(ctx, err);
    }
    if ((err = pxmAutoscanUpdatePreview(ctx, state, state->picture))) return PXM_FAIL(ctx, err);

    if (flags & PXM_AUTOSCAN_ORIENT) {
        if ((err = pxmAutoscanOrient(ctx, state, &state->picture, &B.image)) ||
            (err = pxmAutoscanUpdatePreview(ctx, state, state->picture)))
            return PXM_FAIL(ctx, err);
    }
    if (flags & PXM_AUTOSCAN_DESKEW) {
        state->stage = PXM_STAGE_SKEW;
        // Measured again because the text check saw B before it was cut and turned. No text is not
        // treated specially here: the angle is then 0 and nothing is rotated.
        if ((err = skewOf(ctx, B.image, kFirstPassRowStep, &angle, nullptr)))
            return PXM_FAIL(ctx, err);
        if (std::fabs(angle) > kNoSkew) {
            state->stage = PXM_STAGE_ROTATE;
            if (std::fabs(angle) <= kInPlaceSkew) {
                // Only the page is straightened at this point. B keeps its skew until the crop
                // step, the one later step that still needs it.
                err = pxmRotateGrey(ctx, angle, state->picture);
            } else {
                pixr* turned = nullptr;
                err = pxmRotateGreyCopy(ctx, state->picture, angle, &turned);
                if (!err) replace(ctx, &state->picture, turned);
            }
            if (err) return PXM_FAIL(ctx, err);
        }
        // Stored even when it was too small to act on; pxmAutoscanEndAreaPass applies the kNoSkew
        // limit itself.
        state->skew = angle;
        if ((err = pxmAutoscanUpdatePreview(ctx, state, state->picture))) return PXM_FAIL(ctx, err);
    }
    if (flags & PXM_AUTOSCAN_CROP) {
        // B must be straightened by the same angle before the final search, or the rectangle found
        // on it would not fit the page that was already rotated.
        if ((flags & PXM_AUTOSCAN_DESKEW) && state->skew != 0.0f) {
            state->stage = PXM_STAGE_ROTATE;
            pixr* turned = nullptr;
            if ((err = pxmShearRotate(ctx, B.image, state->skew, 1, 0, &turned)))
                return PXM_FAIL(ctx, err);
            replace(ctx, &B.image, turned);
        }
        if ((err = contentArea(ctx, state, B.image, margin, &state->finalCrop)) ||
            (err = cutPage(&state->finalCrop)) ||
            (err = pxmAutoscanUpdatePreview(ctx, state, state->picture)))
            return PXM_FAIL(ctx, err);
    }
    // Frees B before the picture search rather than at the end of the function.
    pxmDestroyImage(ctx, &B.image);
    if ((err = pxmAutoscanFindPictures(ctx, state))) return PXM_FAIL(ctx, err);

    // The second pass: its area on the scanner's page, and the text layer
    // it fills. The area is what the scanner sees: the content found before
    // any turn (the early crop) whenever that ran, since the final search
    // worked on the page already cut to it (and turned).
    const float sx = (float)secondXRes / (float)state->xRes;
    // Factors from first-pass to second-pass pixels. From 75 to 300 dpi the factor is 4, so a crop
    // at x = 50 with width 400 asks for x = 200 and width 1600.
    const float sy = (float)secondYRes / (float)state->yRes;
    int32_t ax = 0, ay = 0, aw = 0, ah = 0;
    if (flags & PXM_AUTOSCAN_CROP) {
        const PxmRect& r = early ? state->earlyCrop : state->finalCrop;
        ax = (int32_t)std::trunc(r.x * sx);
        ay = (int32_t)std::trunc(r.y * sy);
        aw = (int32_t)std::trunc(r.width * sx);
        ah = (int32_t)std::trunc(r.height * sy);
    } else {
        // Without a crop the area is the whole page, starting at 0, 0.
        aw = (int32_t)std::trunc(state->pageWidth * sx);
        ah = (int32_t)std::trunc(state->pageHeight * sy);
    }
    // Factors from second-pass to text pixels. A 200 dpi pass filling a 300 dpi text layer gives
    // 1.5, so an area 1600 wide needs a text layer 2400 wide.
    state->textXScale = (float)state->textXRes / (float)secondXRes;
    state->textYScale = (float)state->textYRes / (float)secondYRes;
    const int32_t tw = (int32_t)std::trunc(aw * state->textXScale);
    const int32_t th = (int32_t)std::trunc(ah * state->textYScale);
    PxmRect* out = nullptr;
    err = pxmCreateImage(ctx, tw, th, 1, state->textXRes, state->textYRes, 32, &state->text);
    if (!err) {
        state->textWidth = tw;
        state->textHeight = th;
        state->rowsReceived = 0;
        state->textRow = 0;
        // A 1-bit second pass needs no binarizer. pxmAutoscanEndAreaPass tests the same
        // secondDepth before finishing one, so the two conditions must stay in step.
        if (secondDepth != 1)
            err = pxm::autoscan::startBinarizer(ctx, state, secondDepth,
                                                std::max(secondXRes, secondYRes));
    }
    if (!err) err = pxmAutoscanUpdatePreview(ctx, state, state->text);
    // Created last and handed over only on success, so a failure in any step leaves *area null.
    if (!err) err = pxmCreateRect(ctx, ax, ay, aw, ah, &out);
    if (err) return PXM_FAIL(ctx, err);
    *area = out;
    *stripRows = 64;
    state->stage = PXM_STAGE_FIRST_PASS_DONE;
    return PXM_OK;
}

// Ends the second pass by repeating on the text what the first pass did to the page: first the
// quarter turn, then the skew. Nothing is measured again; orientation and skew come from
// pxmAutoscanEndPreviewPass, which must have run before.
PxmError pxmAutoscanEndAreaPass(PxmContext* ctx, PxmAutoscan* state) {
    if (!state || !state->text) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    PxmError err = PXM_OK;
    // The binarizer has to be finished before the text is turned, since its rows belong to the
    // page as scanned.
    if (state->secondDepth != 1 && (err = pxm::autoscan::finishBinarizer(ctx, state)))
        return PXM_FAIL(ctx, err);
    if ((err = pxmAutoscanUpdatePreview(ctx, state, state->text))) return PXM_FAIL(ctx, err);
    state->stage = PXM_STAGE_TURN;
    if (state->orientation == 90) {
        pixr* turned = nullptr;
        if ((err = pxmRotate270Copy(ctx, state->text, &turned))) return PXM_FAIL(ctx, err);
        replace(ctx, &state->text, turned);
    }
    if ((err = pxmAutoscanUpdatePreview(ctx, state, state->text))) return PXM_FAIL(ctx, err);
    if ((state->flags & PXM_AUTOSCAN_DESKEW) && std::fabs(state->skew) > kNoSkew) {
        state->stage = PXM_STAGE_ROTATE;
        if ((err = pxmShearRotate(ctx, state->text, state->skew, 1, 1, &state->text)) ||
            (err = pxmAutoscanUpdatePreview(ctx, state, state->text)))
            return PXM_FAIL(ctx, err);
    }
    // Masking waits until the text is turned and straightened, because the pictures were searched
    // for on the first-pass page after those same steps. Clean-up then works on the masked text.
    if ((err = pxmAutoscanMaskPictures(ctx, state)) ||
        (err = pxmAutoscanUpdatePreview(ctx, state, state->text)) ||
        (err = pxmAutoscanCleanUp(ctx, state)) ||
        (err = pxmAutoscanUpdatePreview(ctx, state, state->text)))
        return PXM_FAIL(ctx, err);
    return PXM_OK;
}

// Ends a single pass, where text and picture come from the same scan. All measurements are made on
// the text and applied to both layers, which may differ in resolution; a bilevel scan can do
// without a picture layer.
PxmError pxmAutoscanEndPass(PxmContext* ctx, PxmAutoscan* state) {
    if (!state || !state->text) return PXM_FAIL(ctx, PXM_ERR_NULL_POINTER);
    const uint32_t flags = state->flags;
    const bool bilevel = state->depth == 1;
    PxmError err = PXM_OK;
    if (!bilevel && (err = pxm::autoscan::finishBinarizer(ctx, state))) return PXM_FAIL(ctx, err);

    state->stage = PXM_STAGE_TEXT_CHECK;
    float angle = 0;
    bool noText = false;
    if ((err = skewOf(ctx, state->text, kOnePassRowStep, &angle, &noText)))
        return PXM_FAIL(ctx, err);
    if (noText) {
        // For a grey or colour scan the binarized text is dropped before the page is handled as a
        // picture. A bilevel scan keeps it.
        if (!bilevel) pxmDestroyImage(ctx, &state->text);
        return pxmAutoscanProcessPicturePage(ctx, state);
    }

    // Both layers are cut alike: the picture layer at q times the text's
    // coordinates.
    const float q = (float)state->pictureXRes / (float)state->textXRes;
    // With a 150 dpi picture and 300 dpi text q is 0.5, so a cut at x = 300 with width 2000 on the
    // text becomes x = 150 with width 1000 on the picture. The stored crop stays in text pixels.
    auto cutLayers = [&](const PxmRect* r) {
        PxmError e = pxmAutoscanCutScaled(ctx, r, 1.0f, 1.0f, state->text);
        if (!e && state->picture) e = pxmAutoscanCutScaled(ctx, r, q, q, state->picture);
        return e;
    };
    auto preview = [&] {
        return pxmAutoscanUpdatePreview(ctx, state, bilevel ? state->text : state->picture);
    };
    const bool early =
        (flags & PXM_AUTOSCAN_CROP) && (flags & (PXM_AUTOSCAN_ORIENT | PXM_AUTOSCAN_DESKEW));
    const int32_t margin = marginOf(state->text, early);
    if (early && ((err = contentArea(ctx, state, state->text, margin, &state->earlyCrop)) ||
                  (err = cutLayers(&state->earlyCrop))))
        return PXM_FAIL(ctx, err);
    if ((err = preview())) return PXM_FAIL(ctx, err);

    if ((flags & PXM_AUTOSCAN_ORIENT) &&
        ((err = pxmAutoscanOrient(ctx, state, &state->picture, &state->text)) ||
         (err = preview())))
        return PXM_FAIL(ctx, err);
    if (flags & PXM_AUTOSCAN_DESKEW) {
        state->stage = PXM_STAGE_SKEW;
        // Measured on the text after the early cut and the turn; the earlier angle only served to
        // decide whether there is text.
        if ((err = skewOf(ctx, state->text, kOnePassRowStep, &angle, nullptr)))
            return PXM_FAIL(ctx, err);
        if (std::fabs(angle) > kNoSkew) {
            state->stage = PXM_STAGE_ROTATE;
            // Both layers get the same angle, or later rectangles would not match. An absent
            // picture is skipped inside pxmAutoscanRotate.
            if ((err = pxmAutoscanRotate(ctx, angle, 1, &state->picture)) ||
                (err = pxmAutoscanRotate(ctx, angle, 1, &state->text)))
                return PXM_FAIL(ctx, err);
        }
        state->skew = angle;
        if ((err = preview())) return PXM_FAIL(ctx, err);
    }
    if (flags & PXM_AUTOSCAN_CROP) {
        // This search sees text already cut, turned and straightened, so finalCrop is relative to
        // that page and not to the original scan.
        if ((err = contentArea(ctx, state, state->text, margin, &state->finalCrop)) ||
            (err = cutLayers(&state->finalCrop)) || (err = preview()))
            return PXM_FAIL(ctx, err);
    }
    // Pictures are searched for after the last cut, so that the masks line up with the final text
    // layer. Without a picture layer both steps are skipped.
    if (state->picture && ((err = pxmAutoscanFindPictures(ctx, state)) ||
                           (err = pxmAutoscanMaskPictures(ctx, state))))
        return PXM_FAIL(ctx, err);
    if ((err = pxmAutoscanCleanUp(ctx, state))) return PXM_FAIL(ctx, err);
    return PXM_OK;
}

}  // extern "C"
