// Segmentation operations: the page's first segment split along given
// rectangles by the image module, and segments merged back into one.
#include "zpsegmentops.h"

#include <zpage/zptasks.h>

#include <memory>
#include <vector>

#include "zpentry.h"
#include "zplists.h"
#include "zpmanager.h"
#include "zppage.h"

void ZpFindSegments(CPageManager& m, CPage& page, ZP_RECTLIST_S** out) {
    if (out == nullptr) ZpRaise(kZpBadArgument);
    CTaskScope task(m.Progress(), ZP_TASK_FIND_SEGMENTS);
    page.SetRectList(nullptr);
    *out = nullptr;
    if (page.SegmentCount() == 0) ZpRaise(kZpSegmentCount);
    const ZI_Handle instance = m.EnsureImageInstance();
    ZI_SegmentList* found = nullptr;
    // The list and the masks the search made for its entries (no one else
    // holds them).
    auto release = [&] {
        if (!found) return;
        for (uint32_t i = 0; i < found->count; ++i)
            if (found->entries[i].mask != 0) ZI_DestroyImage(instance, found->entries[i].mask);
        ZI_MemFree(instance, found);
        found = nullptr;
    };
    try {
        CPageImage& image = page.Segment(0).Image();
        image.RequireInMemory();
        ZpCheck(ZI_AutoSegmentsFind(instance, image.Handle(), &found), kZpModuleZimage);
        const int32_t n = found ? int32_t(found->count) : 0;
        ZP_RECTLIST_S* list = NewRectList(n);
        for (int32_t i = 0; i < n; ++i) {
            const ZI_Segment& e = found->entries[i];
            list->rects[i] = {int32_t(e.x), int32_t(e.y), int32_t(e.x + e.width),
                              int32_t(e.y + e.height)};
        }
        page.SetRectList(list);
        *out = list;
    } catch (...) {
        release();
        throw;
    }
    release();
}

void ZpFreeRectList(CPage& page) {
    if (page.RectList() == nullptr) ZpRaise(kZpBadArgument);
    page.SetRectList(nullptr);
}

void ZpSegmentAlong(CPageManager& m, CPage& page, const ZP_RECTLIST_S* rects, int32_t textXDpi,
                    int32_t textYDpi, int32_t pictureXDpi, int32_t pictureYDpi, CPage* result) {
    CTaskScope task(m.Progress(), ZP_TASK_SEGMENT);
    if (rects == nullptr || rects->count < 1) ZpRaise(kZpBadArgument);
    if (page.SegmentCount() == 0) ZpRaise(kZpSegmentCount);
    const ZI_Handle instance = m.EnsureImageInstance();
    const uint32_t n = uint32_t(rects->count);
    std::vector<uint8_t> storage(offsetof(ZI_SegmentList, entries) + size_t(n) * sizeof(ZI_Segment));
    auto* list = reinterpret_cast<ZI_SegmentList*>(storage.data());
    list->count = n;
    list->entrySize = uint32_t(sizeof(ZI_Segment));
    for (uint32_t i = 0; i < n; ++i) {
        const win::RECT& r = rects->rects[i];
        list->entries[i] = {uint32_t(r.left), uint32_t(r.top), uint32_t(r.right - r.left),
                            uint32_t(r.bottom - r.top), 0, 0};
    }
    // The image module turns the image it splits into the base entry: with
    // a result page a copy of segment 1 is split, so the page stays whole.
    CSegment* source = result ? new CSegment(m, page.Segment(0), kZpCopyDeep) : &page.Segment(0);
    if (result) source->AddRef();
    CPage& target = result ? *result : page;
    const int32_t before = target.SegmentCount();
    ZI_PlacedImageList* placed = nullptr;
    uint32_t wrapped = 0;
    try {
        CPageImage& image = source->Image();
        image.RequireInMemory();
        ZpCheck(ZI_SegmentImage(instance, image.Handle(), list, uint32_t(textXDpi),
                                uint32_t(textYDpi), uint32_t(pictureXDpi), uint32_t(pictureYDpi),
                                &placed),
                kZpModuleZimage);
        for (; placed && wrapped < placed->count; ++wrapped) {
            const ZI_PlacedImage& entry = placed->entries[wrapped];
            CSegment* made;
            if (entry.image == image.Handle()) {
                // The split image itself: shared with the segment that owns it.
                made = new CSegment(m, *source, kZpCopySharedImage);
                made->SetOffset(int32_t(entry.x), int32_t(entry.y));
            } else {
                made = new CSegment(m, entry);
            }
            target.AddSegment(made);
        }
        if (placed) ZI_MemFree(instance, placed);
        placed = nullptr;
        target.Segments().Remove(0);
        if (result) CSegment::Release(source);
    } catch (...) {
        if (placed) {
            // Images not yet taken over by a segment are ended here.
            for (uint32_t i = wrapped; i < placed->count; ++i)
                if (placed->entries[i].image != source->Image().Handle())
                    ZI_DestroyImage(instance, placed->entries[i].image);
            ZI_MemFree(instance, placed);
        }
        if (!result && target.SegmentCount() > before)
            target.Segments().Remove(before, target.SegmentCount() - before);
        if (result) CSegment::Release(source);
        throw;
    }
}

void ZpMergeSegments(CPageManager& m, CPage& page, const ZP_SEGINFO_S& info, int32_t options,
                     const ZP_HANDLELIST_S* list, CPage* result) {
    if (list != nullptr && (list->count < 1 || list->handles[0] != 1)) ZpRaise(kZpBadArgument);
    const int32_t count = page.SegmentCount();
    if (count < 2) ZpRaise(kZpSegmentCount);
    CTaskScope task(m.Progress(), ZP_TASK_MERGE_SEGMENTS);
    const int32_t n = list ? list->count : count;
    for (int32_t k = 0; list && k < n; ++k)
        if (list->handles[k] < 1 || list->handles[k] > count) ZpRaise(kZpBadArgument);
    const ZI_Handle instance = m.EnsureImageInstance();
    std::vector<uint8_t> storage(offsetof(ZI_PlacedImageList, entries) +
                                 size_t(n) * sizeof(ZI_PlacedImage));
    auto* placed = reinterpret_cast<ZI_PlacedImageList*>(storage.data());
    placed->count = uint32_t(n);
    placed->entrySize = uint32_t(sizeof(ZI_PlacedImage));
    for (int32_t k = 0; k < n; ++k) {
        CSegment& s = page.Segment(list ? list->handles[k] - 1 : k);
        s.Image().RequireInMemory();
        placed->entries[k] = {uint32_t(s.X()), uint32_t(s.Y()), s.Image().Handle()};
    }
    CSegment* merged = new CSegment(m, info);
    CPage& target = result ? *result : page;
    try {
        ZpCheck(ZI_MergeSegments(instance, placed, 0, merged->Image().Handle(), uint32_t(options)),
                kZpModuleZimage);
        target.Segments().Set(0, merged);
    } catch (...) {
        CSegment::Release(merged);
        throw;
    }
    if (list) {
        for (int32_t k = n - 1; k >= 1; --k) target.Segments().Remove(list->handles[k] - 1);
    } else {
        target.Segments().Remove(1, target.SegmentCount() - 1);
    }
}
