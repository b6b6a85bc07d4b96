// Page operations: the dispatch that works in place or into a result page
// (never changing a shared segment), the per-segment operations, automatic
// orientation, deskew and crop, automatic enhancement of a page or a
// segment, the crop to a region and the automatic segmentation.
#ifndef ZPAGE_ZPOPERATIONS_H
#define ZPAGE_ZPOPERATIONS_H

#include <win/types.h>
#include <zpage/zprecords.h>

#include <cstdint>
#include <functional>

#include "zppage.h"
#include "zpsegment.h"

class CPageManager;

// Runs fn(source image, out image or null) on segment i of the page; with
// a result page the result goes into a new segment with an empty image at
// index i of it. onlyNew: the new segment is stored only when the image
// module made an image. Answers the segment that holds the result.
template <class Fn>
CSegment& ZpChangeSegment(CPageManager& m, CPage& page, CPage* result, int32_t i, Fn&& fn,
                          bool onlyNew = false) {
    CSegment& source = page.Segment(i);
    if (!result) {
        fn(source.Image(), nullptr);
        return source;
    }
    CSegment* made = new CSegment(m, source, kZpCopyEmptyImage);
    try {
        fn(source.Image(), &made->Image());
    } catch (...) {
        CSegment::Release(made);
        throw;
    }
    if (onlyNew && made->Image().Handle() == 0) {
        CSegment::Release(made);
        return source;
    }
    result->Segments().Set(i, made);
    return *made;
}

// The operation on (page, result page or null).
using ZpPageOperation = std::function<void(CPage&, CPage*)>;

// Looks the page up (5), makes a result page when out is given or a segment
// is shared, runs the operation; the result is added under a new handle
// stored through out, or takes over the page's handle. A failure deletes
// the result page.
void ZpDispatch(CPageManager& manager, int32_t page, int32_t* out, const ZpPageOperation& op);

// The per-segment operations.
enum class ZpSegmentOp {
    Blur,
    Sharpen,
    CorrectMoire,
    EnhancePictures,
    BrightnessContrast,
    Gamma,
    ConvertType,
    ColorCorrect,
    Invert,
    RemoveLines,
    RemoveShading,
    RemovePepper
};

// Arguments of the per-segment operations that take more than a segment.
struct ZpSegmentArgs {
    int32_t brightness = 0;
    int32_t contrast = 0;
    const uint8_t* table = nullptr;
    int32_t type = 0;
    int32_t option = 0;
};

void ZpSegmentOperation(CPageManager& manager, CPage& page, CPage* result, ZpSegmentOp op,
                        int32_t segment, const ZpSegmentArgs& args = {});
void ZpAutoOrient(CPageManager& manager, CPage& page, CPage* result);
void ZpAutoDeskew(CPageManager& manager, CPage& page, CPage* result);
void ZpAutoCrop(CPageManager& manager, CPage& page, CPage* result);
// The crop to a rectangle on the page grid.
void ZpCropToRegion(CPageManager& manager, CPage& page, const win::RECT* region, CPage* result);
void ZpAutoSegment(CPageManager& manager, CPage& page, int32_t textXDpi, int32_t textYDpi,
                   int32_t pictureXDpi, int32_t pictureYDpi, CPage* result);
void ZpAutoEnhancePage(CPageManager& manager, const ZP_ENHANCE_S& settings, CPage& page,
                       CPage* preview, CPage* result);
void ZpAutoEnhanceSegment(CPageManager& manager, const ZP_ENHANCE_S& settings, CPage& page,
                          int32_t segment, CPage* result);

#endif
