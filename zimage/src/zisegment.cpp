// Segment exports: finding picture regions, splitting a page along them
// and merging segment images. Lists are written when the worker did not
// fail.
#include <zimage/zisegment.h>

#include <algorithm>

#include "zicall.h"

namespace {

// Callers' lists carry their own entrySize, and it is compared with these values before the
// entries are walked by pointer. The assertion also pins the literal 24 and 12 that FindSegments
// and SegmentImage use when they allocate the lists.
constexpr uint32_t kSegmentEntry = sizeof(ZI_Segment);
constexpr uint32_t kPlacedEntry = sizeof(ZI_PlacedImage);
static_assert(kSegmentEntry == 24 && kPlacedEntry == 12);

const ZiOperationRow kAutoSegmentsFind = {"ZI_AutoSegmentsFind", ZI_OP_AUTO_SEGMENTS_FIND,
                                          kZiNoPalette, true};
const ZiOperationRow kAutoSegment = {"ZI_AutoSegment", ZI_OP_AUTO_SEGMENT, kZiNoPalette, true};
const ZiOperationRow kSegmentImage = {"ZI_SegmentImage", ZI_OP_SEGMENT_IMAGE, kZiNoPalette, false};

// A worker handing out a list: written unless the worker failed.
template <typename List, typename Run>
auto handOut(List** out, Run run) {
    // Both captures are by value, so the returned worker outlives this function. The inner run may
    // still hold references to an export's locals, so the worker is only usable while that export
    // is on the stack.
    return [out, run](ZiImage& image, ZiImage**) {
        List* list = nullptr;
        const ZI_Result r = run(image, &list);
        // A failure leaves the caller's pointer untouched. A run that ends without failing but
        // also without a list, such as one that found a blank page, stores null.
        if (!ZiFailed(r)) *out = list;
        return r;
    };
}

// Each resolution 0 keeps -999, in argument order, then the out pointer.
bool resolutionChecks(const ZiCall& call, const uint32_t (&dpi)[4], const void* out) {
    // The first zero ends the checks, so a later bad argument is not looked at.
    for (uint32_t d : dpi)
        if (!call.Check(d != 0, ZI_ERR_BAD_ARGUMENT)) return false;
    return call.Check(out != nullptr, ZI_ERR_BAD_ARGUMENT);
}

}  // namespace

extern "C" {

ZI_Result ZI_AutoSegmentsFind(ZI_Handle instance, ZI_Handle image, ZI_SegmentList** segments) {
    return ZiRunOperation(
        kAutoSegmentsFind, instance, image, nullptr,
        [&](const ZiCall& call, const ZiImage&) {
            // Null has to be refused here, because handOut writes through the pointer without a
            // test of its own.
            return call.Check(segments != nullptr, ZI_ERR_BAD_ARGUMENT);
        },
        handOut(segments, [](ZiImage& i, ZI_SegmentList** l) { return i.FindSegments(l); }));
}

ZI_Result ZI_AutoSegment(ZI_Handle instance, ZI_Handle image, uint32_t bilevelXDpi,
                         uint32_t bilevelYDpi, uint32_t pictureXDpi, uint32_t pictureYDpi,
                         ZI_PlacedImageList** placed) {
    // The lambdas below capture this array by reference. Its order must stay bilevel x, bilevel y,
    // picture x, picture y, since the worker passes the elements on by index.
    const uint32_t dpi[4] = {bilevelXDpi, bilevelYDpi, pictureXDpi, pictureYDpi};
    return ZiRunOperation(
        kAutoSegment, instance, image, nullptr,
        [&](const ZiCall& call, const ZiImage&) { return resolutionChecks(call, dpi, placed); },
        handOut(placed, [&dpi](ZiImage& i, ZI_PlacedImageList** l) {
            return i.AutoSegment(dpi[0], dpi[1], dpi[2], dpi[3], l);
        }));
}

ZI_Result ZI_SegmentImage(ZI_Handle instance, ZI_Handle image, const ZI_SegmentList* segments,
                          uint32_t bilevelXDpi, uint32_t bilevelYDpi, uint32_t pictureXDpi,
                          uint32_t pictureYDpi, ZI_PlacedImageList** placed) {
    const uint32_t dpi[4] = {bilevelXDpi, bilevelYDpi, pictureXDpi, pictureYDpi};
    return ZiRunOperation(
        kSegmentImage, instance, image, nullptr,
        [&](const ZiCall& call, const ZiImage& page) {
            // The short-circuit order matters: count and entrySize are only read once the list
            // pointer is known not to be null.
            if (!call.Check(segments && segments->count != 0 &&
                                segments->entrySize == kSegmentEntry,
                            ZI_ERR_BAD_ARGUMENT))
                return false;
            const ZI_Segment* entry = segments->entries;
            for (uint32_t i = 0; i < segments->count; ++i, ++entry) {
                const ZI_Rect rect = {entry->x, entry->y, entry->width, entry->height};
                // A mask of 0 is allowed and means that the whole rectangle counts as picture. Any
                // other handle must belong to this instance, because SegmentImage rescales the
                // mask and attaches it to a segment.
                if (!call.Check(entry->mask == 0 ||
                                    ZiImage::FindOwned(&call.Instance(), entry->mask),
                                ZI_ERR_BAD_IMAGE) ||
                    !call.Check(ZiRectInside(rect, page.Width(), page.Height()),
                                ZI_ERR_BAD_ARGUMENT))
                    return false;
            }
            // Resolutions come last, so a bad entry is reported before a zero resolution.
            return resolutionChecks(call, dpi, placed);
        },
        handOut(placed, [&dpi, segments](ZiImage& i, ZI_PlacedImageList** l) {
            return i.SegmentImage(segments, dpi[0], dpi[1], dpi[2], dpi[3], l);
        }));
}

// Merges into the target, or into the first entry's image when the target
// is 0. No analysis copy is released.
ZI_Result ZI_MergeSegments(ZI_Handle instance, const ZI_PlacedImageList* placed,
                           uint32_t destroyImages, ZI_Handle target, uint32_t options) {
    ZiCall call("ZI_MergeSegments");
    if (!call.Enter(instance)) return ZI_ERR_BAD_INSTANCE;
    if (!call.Check(placed && placed->count >= 1 && placed->entrySize == kPlacedEntry,
                    ZI_ERR_BAD_ARGUMENT))
        return call.Result();
    const ZI_PlacedImage* entry = placed->entries;
    // Size and resolution of the first image, which form the grid for all later entries.
    uint32_t width = 0, height = 0, xDpi = 0, yDpi = 0;
    for (uint32_t i = 0; i < placed->count; ++i, ++entry) {
        if (!call.Check(entry->image != 0, ZI_ERR_BAD_ARGUMENT)) return call.Result();
        const ZiImage* image = ZiImage::Find(entry->image);
        if (!call.Check(image != nullptr, ZI_ERR_BAD_IMAGE)) return call.Result();
        // The first entry only defines the grid. Its own x and y are not checked against anything
        // here.
        if (i == 0) {
            width = image->Width();
            height = image->Height();
            xDpi = image->XDpi();
            yDpi = image->YDpi();
            continue;
        }
        // Places are on the first image's grid: so are the sizes checked.
        const auto onGrid = [](uint32_t size, uint32_t to, uint32_t from) {
            // Converts a size between resolutions: 600 pixels at 300 dpi on a 150 dpi grid give
            // 600 * 150 / 300 = 300. An unknown resolution (0) keeps the size as it is, which also
            // avoids dividing by zero. Results too large for 32 bits saturate, so they cannot wrap
            // round to a small size that would pass the check.
            if (to == 0 || from == 0 || to == from) return size;
            return static_cast<uint32_t>(
                std::min<uint64_t>(uint64_t{size} * to / from, UINT32_MAX));
        };
        const ZI_Rect rect = {entry->x, entry->y, onGrid(image->Width(), xDpi, image->XDpi()),
                              onGrid(image->Height(), yDpi, image->YDpi())};
        if (!call.Check(ZiRectInside(rect, width, height), ZI_ERR_BAD_ARGUMENT))
            return call.Result();
    }
    // With no target, the first image is looked up again from the list, and the other entries are
    // then merged into it.
    ZiImage* into = target != 0 ? call.Image(target) : ZiImage::Find(placed->entries[0].image);
    if (!into) return call.Result();
    // When Announce returns false the merge is skipped, but the call is still concluded.
    if (call.Announce(ZI_OP_MERGE_SEGMENTS)) {
        // With destroy set, the merged images' handles in the list become 0.
        auto* list = const_cast<ZI_PlacedImageList*>(placed);
        call.Keep(into->MergeSegments(list, destroyImages != 0, options));
    }
    call.Conclude();
    return call.Result();
}

}  // extern "C"
