// Exports of the page operations. Each checks its arguments, names its
// page and ends every progress task it left; the operations run through the
// dispatch, in place or into a result page.
#include <algorithm>

#include "zpentry.h"
#include "zplists.h"
#include "zpgeometry.h"
#include "zpoperations.h"
#include "zpsegmentops.h"

namespace {

// A per-segment operation through the dispatch.
ZPAGE_RESULT segmentOperation(int32_t page, int32_t* out, ZpSegmentOp op, int32_t segment,
                              const ZpSegmentArgs& args = {}) {
    // Both lambdas capture by reference, args included, and args may be the temporary made from
    // the default argument. The callable must therefore have run to its end before this function
    // returns; storing it for later would leave dangling references.
    return ZpLongExport([&](CPageManager& m) {
        // Zero is turned away before the dispatch starts. A non-zero handle that names no page is
        // caught later, by the dispatch's own lookup.
        ZpRequire(page != 0);
        ZpDispatch(m, page, out,
                   [&](CPage& p, CPage* r) { ZpSegmentOperation(m, p, r, op, segment, args); });
    });
}

// A page operation through the dispatch.
template <class Op>
ZPAGE_RESULT dispatched(int32_t page, int32_t* out, Op&& op) {
    // The operation runs only after the dispatch has found the page. A check placed inside op
    // therefore comes second: a call with both an unknown page and a bad argument reports the
    // page.
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        ZpDispatch(m, page, out, [&](CPage& p, CPage* r) { op(m, p, r); });
    });
}

}  // namespace

extern "C" {

// The settings are checked before the page handle, while ZP_AutoEnhanceSegment checks them the
// other way round. The order decides which error a caller sees when both are wrong.
ZPAGE_RESULT ZP_AutoEnhancePage(const ZP_ENHANCE_S* settings, int32_t page, int32_t previewPage,
                                int32_t* outPage) {
    return ZpLongExport([&](CPageManager& m) {
        CheckRecord(settings);
        ZpRequire(page != 0);
        // Preview handle 0 means no preview and becomes a null pointer. Any other value is looked
        // up here, ahead of the dispatch, so an unknown preview page fails before a result page
        // can be made.
        CPage* preview = previewPage != 0 ? &m.PageFromHandle(previewPage) : nullptr;
        ZpDispatch(m, page, outPage,
                   [&](CPage& p, CPage* r) { ZpAutoEnhancePage(m, *settings, p, preview, r); });
    });
}

ZPAGE_RESULT ZP_AutoEnhanceSegment(const ZP_ENHANCE_S* settings, int32_t page, int32_t segment,
                                   int32_t* outPage) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        CheckRecord(settings);
        // The settings are dereferenced only inside the operation, after CheckRecord has accepted
        // them. They are passed by reference to the caller's record, not copied here.
        ZpDispatch(m, page, outPage,
                   [&](CPage& p, CPage* r) { ZpAutoEnhanceSegment(m, *settings, p, segment, r); });
    });
}

ZPAGE_RESULT ZP_AutoCrop(int32_t page, int32_t* outPage) {
    return dispatched(page, outPage,
                      [](CPageManager& m, CPage& p, CPage* r) { ZpAutoCrop(m, p, r); });
}

ZPAGE_RESULT ZP_AutoDeskew(int32_t page, int32_t* outPage) {
    return dispatched(page, outPage,
                      [](CPageManager& m, CPage& p, CPage* r) { ZpAutoDeskew(m, p, r); });
}

ZPAGE_RESULT ZP_AutoOrient(int32_t page, int32_t* outPage) {
    return dispatched(page, outPage,
                      [](CPageManager& m, CPage& p, CPage* r) { ZpAutoOrient(m, p, r); });
}

// The four resolutions go through in declared order, text before picture and x before y. All are
// plain int32_t, so a swapped pair would compile without a warning.
ZPAGE_RESULT ZP_AutoSegment(int32_t page, int32_t textXDpi, int32_t textYDpi, int32_t pictureXDpi,
                            int32_t pictureYDpi, int32_t* outPage) {
    return dispatched(page, outPage, [&](CPageManager& m, CPage& p, CPage* r) {
        ZpAutoSegment(m, p, textXDpi, textYDpi, pictureXDpi, pictureYDpi, r);
    });
}

ZPAGE_RESULT ZP_Blur(int32_t page, int32_t segment, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::Blur, segment);
}

ZPAGE_RESULT ZP_ColorCorrect(int32_t page, int32_t segment, const ZP_PROFILE_S* profile,
                             int32_t* outPage) {
    return ZpLongExport([&](CPageManager& m) {
        CheckRecord(profile);
        ZpRequire(page != 0);
        ZpDispatch(m, page, outPage, [&](CPage& p, CPage* r) {
            ZpSegmentOperation(m, p, r, ZpSegmentOp::ColorCorrect, segment);
        });
    });
}

ZPAGE_RESULT ZP_ConvertType(int32_t page, int32_t segment, int32_t imageType, int32_t option,
                            int32_t* outPage) {
    // Only type and option are filled in; brightness, contrast and table keep the defaults of
    // ZpSegmentArgs, 0 and null.
    ZpSegmentArgs args;
    args.type = imageType;
    args.option = option;
    return segmentOperation(page, outPage, ZpSegmentOp::ConvertType, segment, args);
}

ZPAGE_RESULT ZP_CorrectMoire(int32_t page, int32_t segment, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::CorrectMoire, segment);
}

ZPAGE_RESULT ZP_EnhancePictures(int32_t page, int32_t segment, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::EnhancePictures, segment);
}

// The caller picks no segment here. Segment 0 is passed on, as in the three Remove exports below,
// and what it selects is decided in ZpSegmentOperation.
ZPAGE_RESULT ZP_Invert(int32_t page, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::Invert, 0);
}

ZPAGE_RESULT ZP_RemoveLines(int32_t page, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::RemoveLines, 0);
}

ZPAGE_RESULT ZP_RemoveShading(int32_t page, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::RemoveShading, 0);
}

ZPAGE_RESULT ZP_RemovePepper(int32_t page, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::RemovePepper, 0);
}

ZPAGE_RESULT ZP_Resize(int32_t page, int32_t width, int32_t height, int32_t method,
                       int32_t* outPage) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        // A zero width or height is refused before the page is looked up, so no result page is
        // ever made for it.
        ZpRequire(width != 0 && height != 0);
        ZpDispatch(m, page, outPage,
                   [&](CPage& p, CPage* r) { ZpResize(m, p, width, height, method, r); });
    });
}

ZPAGE_RESULT ZP_Sharpen(int32_t page, int32_t segment, int32_t* outPage) {
    return segmentOperation(page, outPage, ZpSegmentOp::Sharpen, segment);
}

ZPAGE_RESULT ZP_CropPageToRegion(int32_t page, const win::RECT* region, int32_t* outPage) {
    return dispatched(page, outPage, [&](CPageManager& m, CPage& p, CPage* r) {
        ZpCropToRegion(m, p, region, r);
    });
}

ZPAGE_RESULT ZP_CropPageToSegment(int32_t page, int32_t segment, int32_t* outPage) {
    return dispatched(page, outPage, [&](CPageManager& m, CPage& p, CPage* r) {
        ZpCropToSegment(m, p, segment, r);
    });
}

ZPAGE_RESULT ZP_ClearPageRegion(int32_t page, const win::RECT* region, int32_t* outPage) {
    return dispatched(page, outPage, [&](CPageManager& m, CPage& p, CPage* r) {
        // ZpClearRegion is given the rectangle itself, not a pointer, so null has to stop before
        // the dereference on the next line. ZP_CropPageToRegion differs: it hands its pointer on
        // as it is.
        if (!region) ZpRaise(kZpBadArgument);
        ZpClearRegion(m, p, *region, r);
    });
}

ZPAGE_RESULT ZP_Rotate(int32_t page, int32_t angle, int32_t* outPage) {
    return dispatched(page, outPage,
                      [&](CPageManager& m, CPage& p, CPage* r) { ZpRotate(m, p, angle, r); });
}

// This export goes round the dispatch because it has no result page to make: the page is looked up
// directly and the answer goes out through list.
ZPAGE_RESULT ZP_FindSegments(int32_t page, ZP_RECTLIST_S** list) {
    return ZpLongExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        ZpFindSegments(m, m.PageFromHandle(page), list);
    });
}

ZPAGE_RESULT ZP_FreeRectList(int32_t page) {
    // No check: page 0 names no page (5).
    return ZpExport([&](CPageManager& m) {
        // The lookup comes first, so an unknown handle fails here and RequirePageFree is only
        // asked about a page that exists.
        CPage& named = m.PageFromHandle(page);
        m.RequirePageFree(page);
        ZpFreeRectList(named);
    });
}

ZPAGE_RESULT ZP_Segment(int32_t page, const ZP_RECTLIST_S* list, int32_t textXDpi,
                        int32_t textYDpi, int32_t pictureXDpi, int32_t pictureYDpi,
                        int32_t* outPage) {
    // The list is not examined here. ZpSegmentAlong receives the caller's pointer as given, null
    // included.
    return dispatched(page, outPage, [&](CPageManager& m, CPage& p, CPage* r) {
        ZpSegmentAlong(m, p, list, textXDpi, textYDpi, pictureXDpi, pictureYDpi, r);
    });
}

ZPAGE_RESULT ZP_MergeSegments(int32_t page, int32_t imageType, int32_t xDpi, int32_t yDpi,
                              int32_t flag, const ZP_HANDLELIST_S* segments, int32_t* outPage) {
    return dispatched(page, outPage, [&](CPageManager& m, CPage& p, CPage* r) {
        // Image types 0 to 5 are accepted and both resolutions must be positive. This runs inside
        // the operation, so the page has already been found by the time an argument is refused.
        if (imageType < 0 || imageType > 5 || xDpi <= 0 || yDpi <= 0) ZpRaise(kZpBadArgument);
        // Segment 1 is the base of every merge.
        if (segments && (segments->count < 1 || segments->handles[0] != 1))
            ZpRaise(kZpBadArgument);
        // A merge needs at least two segments on the page. This is tested even when a list is
        // given, and has its own error code, apart from the bad arguments above.
        if (p.SegmentCount() < 2) ZpRaise(kZpSegmentCount);
        // Segment 1's information at the asked type and resolution.
        ZP_SEGINFO_S info{};
        // Segment(0) is the 0-based index of the segment that callers name 1. Its position fields
        // are kept as Info fills them in; only size, resolution and type are replaced below.
        p.Segment(0).Info(info);
        // The size is scaled so that the segment covers the same physical area: 2480 pixels at 300
        // dpi become 2480 * 150 / 300 = 1240 at 150. The 64-bit product avoids overflow, the
        // division drops any fraction, and max(..., 1) prevents a division by zero.
        info.width = int32_t(int64_t(info.width) * xDpi / std::max(info.xDpi, 1));
        info.height = int32_t(int64_t(info.height) * yDpi / std::max(info.yDpi, 1));
        // The resolutions may be overwritten only now, because the two lines above still divide by
        // the old values.
        info.xDpi = xDpi;
        info.yDpi = yDpi;
        info.imageType = imageType;
        ZpMergeSegments(m, p, info, flag, segments, r);
    });
}

ZPAGE_RESULT ZP_AdjustBrightnessContrast(int32_t page, int32_t segment, int32_t brightness,
                                         int32_t contrast, int32_t* outPage) {
    ZpSegmentArgs args;
    args.brightness = brightness;
    args.contrast = contrast;
    return segmentOperation(page, outPage, ZpSegmentOp::BrightnessContrast, segment, args);
}

ZPAGE_RESULT ZP_ApplyGamma(int32_t page, int32_t segment, const uint8_t* table, int32_t* outPage) {
    ZpSegmentArgs args;
    // Only the pointer is stored, so the caller's table must stay valid until the call returns.
    args.table = table;
    return segmentOperation(page, outPage, ZpSegmentOp::Gamma, segment, args);
}

ZPAGE_RESULT ZP_ChangeResolution(int32_t page, int32_t segment, int32_t xDpi, int32_t yDpi,
                                 int32_t* outPage) {
    return dispatched(page, outPage, [&](CPageManager& m, CPage& p, CPage* r) {
        ZpChangeResolution(m, p, segment, xDpi, yDpi, r);
    });
}

ZPAGE_RESULT ZP_DeleteSegment(int32_t page, int32_t segment, int32_t* outPage) {
    return ZpExport([&](CPageManager& m) {
        ZpRequire(page != 0);
        // Segment 1 carries the page grid and cannot be deleted. The upper limit depends on the
        // page, so CPage::DeleteSegment checks it. The deletion goes straight to the result page
        // when there is one, which relies on the dispatch handing over a page that already holds
        // the segments.
        ZpRequire(segment >= 2);
        // Removing a shared segment from a result page leaves it whole for
        // the pages that still hold it.
        ZpDispatch(m, page, outPage, [&](CPage& p, CPage* r) { (r ? *r : p).DeleteSegment(segment); });
    });
}

}  // extern "C"
