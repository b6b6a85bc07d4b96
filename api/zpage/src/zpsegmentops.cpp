// Segmentation operations: the page's first segment split along given
// rectangles by the image module, and segments merged back into one.
#include "zpsegmentops.h"

#include <zpage/zptasks.h>

#include <algorithm>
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

int32_t ZpOnGrid(int64_t v, int64_t to, int64_t from) {
    if (from <= 0 || to == from) return int32_t(v);
    const int64_t t = v < 0 ? -v : v;
    const int64_t r = (t * to + from / 2) / from;
    return int32_t(v < 0 ? -r : r);
}

void ZpRegridSegments(CPageManager& m, CPage& page, int32_t fromX, int32_t fromY) {
    if (page.SegmentCount() == 0) return;
    CSegment& base = page.Segment(0);
    const int64_t x0 = base.XDpi(), y0 = base.YDpi();
    const int64_t w0 = base.Width(), h0 = base.Height();
    for (int32_t i = 1; i < page.SegmentCount(); ++i) {
        CSegment* s = &page.Segment(i);
        int64_t x = ZpOnGrid(s->X(), x0, fromX), y = ZpOnGrid(s->Y(), y0, fromY);
        // Rounding (of the offset, and of the size by one of the segment's
        // pixels) must not push a segment that fitted out of segment 1; one
        // sticking out further stays as it is.
        const int64_t xd = std::max(s->XDpi(), 1), yd = std::max(s->YDpi(), 1);
        const int64_t w = int64_t(s->Width()) * x0 / xd, h = int64_t(s->Height()) * y0 / yd;
        const int64_t slackX = (x0 + xd - 1) / xd + 1, slackY = (y0 + yd - 1) / yd + 1;
        if (x + w > w0 && x + w - w0 <= slackX) x = std::max<int64_t>(w0 - w, 0);
        if (y + h > h0 && y + h - h0 <= slackY) y = std::max<int64_t>(h0 - h, 0);
        if (x == s->X() && y == s->Y()) continue;
        if (s->UseCount() > 1) {
            // Held by another page too: a copy sharing the image moves.
            s = new CSegment(m, *s, kZpCopySharedImage);
            page.Segments().Set(i, s);
        }
        s->SetOffset(int32_t(x), int32_t(y));
    }
}

void ZpTakeSplit(CPageManager& m, CPage& target, CSegment& source, ZI_PlacedImageList* placed,
                 const ZI_SegmentList* corners) {
    const ZI_Handle instance = m.EnsureImageInstance();
    const ZI_Handle split = source.Image().Handle();
    const uint32_t count = placed ? placed->count : 0;
    std::vector<CSegment*> made;
    try {
        made.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
            const ZI_PlacedImage& entry = placed->entries[k];
            if (entry.image == split) {
                // The split image itself: shared with the segment that owns
                // it, which may end before this one.
                made.push_back(new CSegment(m, source, kZpCopySharedImage));
                made.back()->SetOffset(0, 0);
                continue;
            }
            made.push_back(new CSegment(m, entry));
            if (corners && k >= 1 && k <= corners->count)
                made.back()->SetOffset(int32_t(corners->entries[k - 1].x),
                                       int32_t(corners->entries[k - 1].y));
        }
    } catch (...) {
        for (CSegment* s : made) CSegment::Release(s);
        // Images not yet taken over by a segment are ended here.
        for (uint32_t k = uint32_t(made.size()); k < count; ++k)
            if (placed->entries[k].image != split)
                ZI_DestroyImage(instance, placed->entries[k].image);
        if (placed) ZI_MemFree(instance, placed);
        throw;
    }
    if (placed) ZI_MemFree(instance, placed);
    if (made.empty()) return;
    // The base becomes segment 1 (later segments keep their places after
    // it); the pictures follow.
    target.Segments().Set(0, made[0]);
    for (size_t k = 1; k < made.size(); ++k) target.AddSegment(made[k]);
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
        // Sizes beyond 32 bits cannot be passed on.
        const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
        if (w < INT32_MIN || w > INT32_MAX || h < INT32_MIN || h > INT32_MAX)
            ZpRaise(kZpBadArgument);
        list->entries[i] = {uint32_t(r.left), uint32_t(r.top), uint32_t(w), uint32_t(h), 0, 0};
    }
    // The image module turns the image it splits into the base entry: with
    // a result page a copy of segment 1 is split, so the page stays whole.
    CSegment* source = result ? new CSegment(m, page.Segment(0), kZpCopyDeep) : &page.Segment(0);
    if (result) source->AddRef();
    CPage& target = result ? *result : page;
    try {
        // The rectangles and later segments are on the grid of segment 1
        // as it was; the pictures go to their rectangles' corners, not to
        // the picture resolution's positions the image module gives.
        const int32_t xr = source->XDpi(), yr = source->YDpi();
        CPageImage& image = source->Image();
        image.RequireInMemory();
        ZI_PlacedImageList* placed = nullptr;
        ZpCheck(ZI_SegmentImage(instance, image.Handle(), list, uint32_t(textXDpi),
                                uint32_t(textYDpi), uint32_t(pictureXDpi), uint32_t(pictureYDpi),
                                &placed),
                kZpModuleZimage);
        ZpTakeSplit(m, target, *source, placed, list);
        ZpRegridSegments(m, target, xr, yr);
    } catch (...) {
        if (result) CSegment::Release(source);
        throw;
    }
    if (result) CSegment::Release(source);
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
    // The segments left unmerged sit on the old segment 1's grid.
    const int32_t x0 = page.Segment(0).XDpi(), y0 = page.Segment(0).YDpi();
    try {
        ZpCheck(ZI_MergeSegments(instance, placed, 0, merged->Image().Handle(), uint32_t(options)),
                kZpModuleZimage);
        target.Segments().Set(0, merged);
    } catch (...) {
        CSegment::Release(merged);
        throw;
    }
    if (list) {
        // From the highest number down, each once, so that exactly the
        // listed segments go whatever the list's order.
        std::vector<int32_t> gone(list->handles + 1, list->handles + n);
        std::sort(gone.begin(), gone.end());
        gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
        for (auto k = gone.rbegin(); k != gone.rend(); ++k)
            if (*k > 1) target.Segments().Remove(*k - 1);
    } else {
        target.Segments().Remove(1, target.SegmentCount() - 1);
    }
    ZpRegridSegments(m, target, x0, y0);
}
