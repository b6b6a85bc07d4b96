// Page operations through one dispatch: in place, or into a result page
// whose changed segments are new and whose others stay shared.
#include "zpoperations.h"

#include <zimage/zimage.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "zpexcept.h"
#include "zpmanager.h"
#include "zpmaps.h"
#include "zppage.h"
#include "zpsegment.h"
#include "zpsegmentops.h"

namespace {

void requireSegments(const CPage& page) {
    if (page.SegmentCount() == 0) ZpRaise(kZpSegmentCount);
}

// Rectangles that do not meet give a result with right <= left or bottom <= top, not an empty one
// at zero. Spans 0-10 and 20-30 give left 20, right 10, so a caller has to test for that.
win::RECT intersection(const win::RECT& a, const win::RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The smallest rectangle that covers both, including any gap between them.
win::RECT unite(const win::RECT& a, const win::RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

struct SegmentOpRow {
    ZpSegmentOp op;
    int32_t task;
    bool noneFails;  // code 6 when no segment passed the filter
};

// ZpSegmentOperation indexes this table with the operation's numeric value, so the rows must stand
// in the order of the enumerators. A new operation needs its row at the matching place.
constexpr SegmentOpRow kSegmentOps[] = {
    {ZpSegmentOp::Blur, ZP_TASK_BLUR, false},
    {ZpSegmentOp::Sharpen, ZP_TASK_SHARPEN, true},
    {ZpSegmentOp::CorrectMoire, ZP_TASK_MOIRE, true},
    {ZpSegmentOp::EnhancePictures, ZP_TASK_ENHANCE, true},
    {ZpSegmentOp::BrightnessContrast, ZP_TASK_BRIGHTNESS_CONTRAST, true},
    {ZpSegmentOp::Gamma, ZP_TASK_GAMMA, false},
    {ZpSegmentOp::ConvertType, ZP_TASK_CONVERT_TYPE, false},
    {ZpSegmentOp::ColorCorrect, ZP_TASK_COLOR_CORRECT, false},
    {ZpSegmentOp::Invert, ZP_TASK_INVERT, false},
    {ZpSegmentOp::RemoveLines, ZP_TASK_REMOVE_LINES, false},
    {ZpSegmentOp::RemoveShading, ZP_TASK_REMOVE_SHADING, false},
    {ZpSegmentOp::RemovePepper, ZP_TASK_REMOVE_PEPPER, false},
};

// These operations work on the first segment alone and fail if it is not of type 0; see
// ZpSegmentOperation.
bool isBilevelOnly(ZpSegmentOp op) {
    return op == ZpSegmentOp::RemoveLines || op == ZpSegmentOp::RemoveShading ||
           op == ZpSegmentOp::RemovePepper;
}

// Whether a segment of that type is changed by the operation.
bool passes(ZpSegmentOp op, int32_t type, const ZpSegmentArgs& args) {
    switch (op) {
        case ZpSegmentOp::Sharpen:
            return type == 1 || type == 2 || type == 5;
        case ZpSegmentOp::BrightnessContrast:
            return type != 0 && type != 3 && type != 4;
        // A segment that already has the wanted type is left alone and counts as unchanged.
        case ZpSegmentOp::ConvertType:
            return type != args.type;
        case ZpSegmentOp::ColorCorrect:
        case ZpSegmentOp::Invert:
            return true;
        case ZpSegmentOp::RemoveLines:
        case ZpSegmentOp::RemoveShading:
        case ZpSegmentOp::RemovePepper:
            return type == 0;
        // Blur, CorrectMoire, EnhancePictures and Gamma end here and take every type but 0.
        default:
            return type != 0;
    }
}

// Only three operations read the arguments: BrightnessContrast its two values, Gamma the table,
// ConvertType the type and option. For the others a default-made args is enough.
void apply(ZpSegmentOp op, CPageImage& image, CPageImage* out, const ZpSegmentArgs& args) {
    switch (op) {
        case ZpSegmentOp::Blur:
            image.Blur(out);
            break;
        case ZpSegmentOp::Sharpen:
            image.Sharpen(out);
            break;
        case ZpSegmentOp::CorrectMoire:
            image.CorrectMoire(out);
            break;
        case ZpSegmentOp::EnhancePictures:
            image.AutoEnhance(out);
            break;
        case ZpSegmentOp::BrightnessContrast:
            image.AdjustBrightnessContrast(args.brightness, args.contrast, out);
            break;
        case ZpSegmentOp::Gamma:
            image.ApplyToneTable(args.table, out);
            break;
        case ZpSegmentOp::ConvertType:
            image.ConvertType(args.type, args.option, out);
            break;
        case ZpSegmentOp::ColorCorrect:
            image.ColorCorrect(out);
            break;
        case ZpSegmentOp::Invert:
            image.Invert(out);
            break;
        case ZpSegmentOp::RemoveLines:
            image.RemoveLines(out);
            break;
        case ZpSegmentOp::RemoveShading:
            image.RemoveShading(out);
            break;
        case ZpSegmentOp::RemovePepper:
            image.RemovePepper(out);
            break;
    }
}

// Segment n of the page converted to a size and type (nothing when it has
// them already).
void convertSegment(CPageManager& m, CPage& page, int32_t n, int32_t width, int32_t height,
                    int32_t type, int32_t method, CPage* result) {
    // n counts from 1 here, while Segment and ZpChangeSegment count from 0.
    if (n < 1 || n > page.SegmentCount()) ZpRaise(kZpBadArgument);
    CSegment& s = page.Segment(n - 1);
    if (s.Type() == type && s.Width() == width && s.Height() == height) return;
    CTaskScope task(m.Progress(), ZP_TASK_CONVERT_TYPE, -1);
    ZpChangeSegment(m, page, result, n - 1, [&](CPageImage& image, CPageImage* out) {
        image.ScaleAndConvert(width, height, type, method, out);
    });
}

// The failures that automatic page enhancement steps over.
bool skippable(const CZPageException& e) {
    // These are failures of a step that had nothing to work on or met the wrong number of
    // segments. Anything else must reach the caller, so ZpAutoEnhancePage rethrows it.
    return (e.module == kZpModuleZimage && (e.code == -996 || e.code == 1)) ||
           (e.module == 0 && (e.code == kZpNothingProcessed || e.code == kZpSegmentCount));
}

}  // namespace

// Runs op on the page and decides where the outcome goes. With out it goes to a new page whose
// handle is stored there; without it, the page behind the handle is changed or replaced. An
// operation sees the source page and a result that is null when it must work in place.
void ZpDispatch(CPageManager& m, int32_t handle, int32_t* out, const ZpPageOperation& op) {
    CPage& page = m.PageFromHandle(handle);
    // In place only on a page no running export outside this one holds.
    if (!out) m.RequirePageFree(handle);
    // Owned here until AddPage or ReplacePage takes it, so an operation that throws frees the
    // half-made result and leaves the source page in its place.
    std::unique_ptr<CPage> result;
    // A page with a shared segment is not edited directly even when no out is given, as the change
    // would show in whatever shares the segment. The work goes into a copy that takes the page's
    // place afterwards.
    if (out || page.HasSharedSegment())
        result = std::make_unique<CPage>(m, page, kZpCopySharedSegment);
    op(page, result.get());
    if (!result) return;
    // The handle is stored only after the operation succeeded; on failure the caller's variable is
    // not written here.
    if (out) {
        *out = m.AddPage(std::move(result));
    } else {
        m.ReplacePage(m.IndexOfPage(handle), std::move(result));
    }
}

void ZpSegmentOperation(CPageManager& m, CPage& page, CPage* result, ZpSegmentOp op, int32_t n,
                        const ZpSegmentArgs& args) {
    const SegmentOpRow& row = kSegmentOps[int(op)];
    const int32_t count = page.SegmentCount();
    // n is 0 for the whole page or a segment number from 1. This test comes before the one for an
    // empty page, so on such a page n = 1 raises kZpBadArgument and n = 0 raises kZpSegmentCount.
    if (n < 0 || n > count) ZpRaise(kZpBadArgument);
    requireSegments(page);
    // Indices from 0 of the segments to visit. Which ones depends on the operation first and on n
    // second: the bilevel operations and Invert ignore n.
    std::vector<int32_t> chosen;
    if (isBilevelOnly(op)) {
        chosen.push_back(0);
    } else if (op == ZpSegmentOp::Invert) {
        for (int32_t i = 0; i < count; ++i) chosen.push_back(i);
    } else if (op == ZpSegmentOp::ConvertType && count == 1) {
        // With a single segment n = 0 also means that segment; the general rule below would skip
        // it.
        chosen.push_back(0);
    } else if (n > 0) {
        chosen.push_back(n - 1);
    } else {
        // A type conversion of the whole page leaves out segment 0 when there are several: with
        // three segments it visits indices 1 and 2. The other operations visit all three.
        for (int32_t i = op == ZpSegmentOp::ConvertType ? 1 : 0; i < count; ++i)
            chosen.push_back(i);
    }
    // A type 0 segment named by number is refused before the task opens, instead of after the
    // loop.
    if (op == ZpSegmentOp::BrightnessContrast && n > 0 && page.Segment(n - 1).Type() == 0)
        ZpRaise(kZpNothingProcessed);
    int32_t total = int32_t(chosen.size());
    if (op == ZpSegmentOp::ColorCorrect) total = -1;
    if (isBilevelOnly(op)) total = 1;
    CTaskScope task(m.Progress(), row.task, total);
    int32_t changed = 0;
    for (const int32_t i : chosen) {
        // The type is read from the source page, also when the change goes into a result.
        if (passes(op, page.Segment(i).Type(), args)) {
            ZpChangeSegment(m, page, result, i, [&](CPageImage& image, CPageImage* out) {
                apply(op, image, out, args);
            });
            ++changed;
        } else if (isBilevelOnly(op)) {
            // The bilevel operations have just one candidate, so a wrong type fails at once.
            ZpRaise(kZpNothingProcessed);
        }
        // Skipped segments count as steps too, so that the steps add up to the total given above.
        task.Step();
    }
    // With noneFails set, a page without a fitting segment is an error: Sharpen on a page of type
    // 0 segments raises, while Blur on the same page returns with nothing changed.
    if (changed == 0 && row.noneFails) ZpRaise(kZpNothingProcessed);
}

void ZpAutoOrient(CPageManager& m, CPage& page, CPage* result) {
    requireSegments(page);
    CTaskScope task(m.Progress(), ZP_TASK_ORIENT, page.SegmentCount());
    for (int32_t i = 0; i < page.SegmentCount(); ++i) {
        ZpChangeSegment(
            m, page, result, i, [](CPageImage& image, CPageImage* out) { image.AutoOrient(out); },
            true);
        task.Step();
    }
}

// Works on a page of exactly one segment. The code raised otherwise is one that automatic page
// enhancement steps over.
void ZpAutoDeskew(CPageManager& m, CPage& page, CPage* result) {
    if (page.SegmentCount() != 1) ZpRaise(kZpSegmentCount);
    CTaskScope task(m.Progress(), ZP_TASK_DESKEW, -1);
    ZpChangeSegment(
        m, page, result, 0, [](CPageImage& image, CPageImage* out) { image.AutoDeskew(out); },
        true);
}

// One segment is cropped by the image itself. With several, the areas detected in each are joined
// into one region on the page's grid, which ZpCropToRegion then cuts out.
void ZpAutoCrop(CPageManager& m, CPage& page, CPage* result) {
    requireSegments(page);
    CTaskScope task(m.Progress(), ZP_TASK_CROP, -1);
    if (page.SegmentCount() == 1) {
        ZpChangeSegment(m, page, result, 0,
                        [](CPageImage& image, CPageImage* out) { image.AutoCrop(out); });
        return;
    }
    CSegment& first = page.Segment(0);
    const win::RECT own = first.Image().DetectCropArea();
    // The detected area is in the segment's own pixels; adding its offset moves it onto the page.
    // The page grid has the first segment's resolution, so no scaling is needed here.
    win::RECT area{own.left + first.X(), own.top + first.Y(), own.right + first.X(),
                   own.bottom + first.Y()};
    // 64-bit, so that the products of coordinate and resolution below do not overflow 32 bits.
    const int64_t x0 = first.XDpi();
    const int64_t y0 = first.YDpi();
    for (int32_t i = 1; i < page.SegmentCount(); ++i) {
        // A segment that already lies within the area cannot enlarge it, so its detection is
        // saved.
        if (page.SegmentInside(i, area)) continue;
        CSegment& s = page.Segment(i);
        const win::RECT r = s.Image().DetectCropArea();
        const int64_t xd = s.XDpi();
        const int64_t yd = s.YDpi();
        // Pixels are scaled from the segment's resolution to the first one's and then moved by the
        // offset, which is already on the page grid. With x0 = 150, xd = 300 and an offset of 20,
        // pixel 300 lands at 20 + 150 = 170.
        const win::RECT onGrid{int32_t(s.X() + r.left * x0 / xd), int32_t(s.Y() + r.top * y0 / yd),
                               int32_t(s.X() + r.right * x0 / xd),
                               int32_t(s.Y() + r.bottom * y0 / yd)};
        area = unite(area, onGrid);
    }
    ZpCropToRegion(m, page, &area, result);
}

// Keeps what lies in the region and makes its top left corner the new origin. Segments inside it
// are only moved, those outside are removed, and those across its edge are cropped. The region is
// in the first segment's pixels.
void ZpCropToRegion(CPageManager& m, CPage& page, const win::RECT* region, CPage* result) {
    if (!region || region->right <= region->left || region->bottom <= region->top)
        ZpRaise(kZpBadArgument);
    CTaskScope task(m.Progress(), ZP_TASK_CROP, -1);
    requireSegments(page);
    CSegment& first = page.Segment(0);
    const win::RECT firstRect = page.PageRect(0);
    // The region is clipped to the page; one that misses it leaves the page
    // as it was.
    const win::RECT g = intersection(*region, firstRect);
    if (g.right <= g.left || g.bottom <= g.top) ZpRaise(kZpBadArgument);
    // A region that covers the whole first segment leaves nothing to do; a result page then stays
    // the copy it was.
    if (RectEqual(g, firstRect)) return;
    // Copied before the loop, because the loop may replace or crop the first segment.
    const int64_t x0 = first.XDpi();
    const int64_t y0 = first.YDpi();
    // With a result the loop walks the result's own list, so removals do not touch the source
    // page.
    CPage& target = result ? *result : page;
    // i moves on only when a segment is kept. After a removal the next segment has slid into place
    // i.
    for (int32_t i = 0; i < target.SegmentCount();) {
        CSegment& s = target.Segment(i);
        if (target.SegmentInside(i, g)) {
            if (result) {
                // The segment may be shared with the source page, so its offset must not be
                // changed there. A new segment with the same shared image carries the new offset,
                // and both are read before Set replaces the old one.
                CSegment* moved = new CSegment(m, s, kZpCopySharedImage);
                moved->SetOffset(s.X() - g.left, s.Y() - g.top);
                target.Segments().Set(i, moved);
            } else {
                s.SetOffset(s.X() - g.left, s.Y() - g.top);
            }
            ++i;
            continue;
        }
        if (!target.SegmentMeets(i, g)) {
            target.Segments().Remove(i);
            continue;
        }
        win::RECT r = target.ToSegmentPixels(i, intersection(g, target.PageRect(i)));
        // The overlap may come to less than one pixel at the segment's own resolution; such a
        // segment is dropped.
        if (r.right - r.left < 1 || r.bottom - r.top < 1) {
            target.Segments().Remove(i);
            continue;
        }
        // The loops below trim the pixel rectangle until its size on the page grid fits the
        // region. With x0 = 100, xd = 300 and a region 10 wide, 33 pixels make 11 and are too
        // many; 32 make 10 after the division and stay.
        const int64_t xd = s.XDpi();
        const int64_t yd = s.YDpi();
        while (r.left < r.right && (r.right - r.left) * x0 / xd > g.right - g.left) --r.right;
        while (r.top < r.bottom && (r.bottom - r.top) * y0 / yd > g.bottom - g.top) --r.bottom;
        // A segment that began left of the region now starts at 0; one that began inside keeps its
        // distance: X 50 with g.left 20 gives 30. Both values are taken before the crop, which may
        // put another segment in the place of s.
        const int32_t x = std::max(0, s.X() - g.left);
        const int32_t y = std::max(0, s.Y() - g.top);
        CSegment& cropped = ZpChangeSegment(
            m, target, result, i, [&](CPageImage& image, CPageImage* out) { image.Crop(r, out); });
        cropped.SetOffset(x, y);
        ++i;
    }
}

// Splits a page's only segment into several, each placed on the page. Types 3 and 4 are refused
// with a code that automatic page enhancement steps over.
void ZpAutoSegment(CPageManager& m, CPage& page, int32_t textXDpi, int32_t textYDpi,
                   int32_t pictureXDpi, int32_t pictureYDpi, CPage* result) {
    CTaskScope task(m.Progress(), ZP_TASK_SEGMENT, -1);
    if (page.SegmentCount() != 1) ZpRaise(kZpSegmentCount);
    const int32_t type = page.Segment(0).Type();
    if (type == 3 || type == 4) ZpRaise(kZpNothingProcessed);
    const ZI_Handle instance = m.EnsureImageInstance();
    // With a result the split works from a deep copy, so the source page's segment is left alone.
    // The extra reference keeps the copy alive until the release at either exit.
    CSegment* copy = nullptr;
    if (result) {
        copy = new CSegment(m, page.Segment(0), kZpCopyDeep);
        copy->AddRef();
    }
    CSegment& source = copy ? *copy : page.Segment(0);
    CPage& target = result ? *result : page;
    try {
        CPageImage& image = source.Image();
        // The image must be in memory before its handle is passed to the image module.
        image.RequireInMemory();
        ZI_PlacedImageList* placed = nullptr;
        ZpCheck(ZI_AutoSegment(instance, image.Handle(), uint32_t(textXDpi), uint32_t(textYDpi),
                               uint32_t(pictureXDpi), uint32_t(pictureYDpi), &placed),
                kZpModuleZimage);
        ZpTakeSplit(m, target, source, placed, nullptr);
        // The pictures' places are in pixels of the picture resolution.
        ZpRegridSegments(m, target, pictureXDpi, pictureYDpi);
    } catch (...) {
        CSegment::Release(copy);
        throw;
    }
    CSegment::Release(copy);
}

// Runs the steps chosen by the flags one after another, each on the outcome of the one before.
// When a preview page is given, it is refreshed between steps, in the type and size it had on
// entry.
void ZpAutoEnhancePage(CPageManager& m, const ZP_ENHANCE_S& settings, CPage& page, CPage* preview,
                       CPage* result) {
    int32_t keptType = 0;
    int32_t keptWidth = 0;
    int32_t keptHeight = 0;
    if (preview) {
        requireSegments(*preview);
        // Noted now, because the preview's segments are replaced after the first step.
        CSegment& v = preview->Segment(0);
        keptType = v.Type();
        keptWidth = v.Width();
        keptHeight = v.Height();
    }
    CTaskScope task(m.Progress(), ZP_TASK_ENHANCE, -1);
    using Step = void (*)(CPageManager&, const ZP_ENHANCE_S&, CPage&, CPage*);
    struct Row {
        int32_t flag;
        Step step;
    };
    // The order of the rows is the order of work and not that of the flag bits. Deskew and
    // segmentation need a single segment, so both stand before anything here that could work on
    // the split page.
    static constexpr Row kSteps[] = {
        {8,
         [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c, CPage* r) { ZpAutoDeskew(mm, c, r); }},
        {4,
         [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c, CPage* r) { ZpAutoOrient(mm, c, r); }},
        {2,
         [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c, CPage* r) { ZpAutoCrop(mm, c, r); }},
        {16,
         [](CPageManager& mm, const ZP_ENHANCE_S& s, CPage& c, CPage* r) {
             ZpAutoSegment(mm, c, s.textXDpi, s.textYDpi, s.pictureXDpi, s.pictureYDpi, r);
         }},
        {32, [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c,
                CPage* r) { ZpSegmentOperation(mm, c, r, ZpSegmentOp::EnhancePictures, 0); }},
        {64, [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c,
                CPage* r) { ZpSegmentOperation(mm, c, r, ZpSegmentOp::CorrectMoire, 0); }},
        {128, [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c,
                 CPage* r) { ZpSegmentOperation(mm, c, r, ZpSegmentOp::RemoveLines, 0); }},
        {256, [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c,
                 CPage* r) { ZpSegmentOperation(mm, c, r, ZpSegmentOp::RemoveShading, 0); }},
        {512, [](CPageManager& mm, const ZP_ENHANCE_S&, CPage& c,
                 CPage* r) { ZpSegmentOperation(mm, c, r, ZpSegmentOp::RemovePepper, 0); }},
    };
    constexpr size_t kLast = sizeof kSteps / sizeof kSteps[0] - 1;
    // The first step reads the source page; later ones read the result, so that their effects add
    // up. Without a result all steps change the page itself.
    CPage* current = &page;
    for (size_t k = 0; k <= kLast; ++k) {
        if (settings.flags & kSteps[k].flag) {
            try {
                kSteps[k].step(m, settings, *current, result);
            } catch (const CZPageException& e) {
                // A step that finds nothing to do does not end the run: removing lines from a page
                // whose first segment is not type 0 raises kZpNothingProcessed, and the next step
                // follows.
                if (!skippable(e)) throw;
            }
        }
        if (result) current = result;
        // The preview is refreshed after every row but the last, also when that row's flag is not
        // set.
        if (preview && k != kLast) {
            CProgressTracker& progress = m.Progress();
            // Progress is switched off so that converting the preview is not reported as part of
            // the work. The old state is put back on both ways out.
            const int32_t enabled = progress.IsEnabled();
            progress.SetEnabled(0);
            try {
                // The preview takes over the current segments and its first one is converted back
                // to the noted type and size. It is passed as result too, so the converted segment
                // is stored as a new one in the preview.
                preview->ReplaceSegments(*current);
                convertSegment(m, *preview, 1, keptWidth, keptHeight, keptType, 8, preview);
            } catch (...) {
                progress.SetEnabled(enabled);
                throw;
            }
            progress.SetEnabled(enabled);
            task.Step();
        }
    }
}

// Runs the chosen steps on the image of one segment, counted from 1. Unlike the page version it
// steps over no failure: the first exception ends the run.
void ZpAutoEnhanceSegment(CPageManager& m, const ZP_ENHANCE_S& settings, CPage& page, int32_t n,
                          CPage* result) {
    if (n < 1 || n > page.SegmentCount()) ZpRaise(kZpBadArgument);
    // With a result page every step works on a copy, stored at the end.
    CSegment* work = result ? new CSegment(m, page.Segment(n - 1), kZpCopyDeep) : nullptr;
    try {
        CPageImage& image = work ? work->Image() : page.Segment(n - 1).Image();
        struct Row {
            int32_t flag;
            int32_t task;
        };
        // The order differs from the page version: crop, orient, deskew here, against deskew,
        // orient, crop there.
        static constexpr Row kSteps[] = {
            {2, ZP_TASK_CROP},
            {4, ZP_TASK_ORIENT},
            {8, ZP_TASK_DESKEW},
            {16, ZP_TASK_SEGMENT},
            {32, ZP_TASK_ENHANCE},
            {64, ZP_TASK_MOIRE},
            {128, ZP_TASK_REMOVE_LINES},
            {256, ZP_TASK_REMOVE_SHADING},
            {512, ZP_TASK_REMOVE_PEPPER},
        };
        for (const Row& row : kSteps) {
            if ((settings.flags & row.flag) == 0) continue;
            // The three bilevel steps are allowed for the first segment only. The test is made
            // when the loop reaches them, after the earlier steps have run: n = 2 with flags 2 and
            // 128 crops first and then raises.
            if (row.flag >= 128 && n != 1) ZpRaise(kZpBadArgument);
            // Each step is a task of its own with a single step, closed before the next one opens.
            CTaskScope task(m.Progress(), row.task, 1);
            switch (row.flag) {
                case 2:
                    image.AutoCrop(nullptr);
                    break;
                case 4:
                    image.AutoOrient(nullptr);
                    break;
                case 8:
                    image.AutoDeskew(nullptr);
                    break;
                case 16:
                    image.AutoSegment(nullptr);
                    break;
                case 32:
                    image.AutoEnhance(nullptr);
                    break;
                case 64:
                    image.CorrectMoire(nullptr);
                    break;
                case 128:
                    image.RemoveLines(nullptr);
                    break;
                case 256:
                    image.RemoveShading(nullptr);
                    break;
                default:
                    image.RemovePepper(nullptr);
                    break;
            }
            task.Step();
        }
    } catch (...) {
        // The copy is not yet in the result page here, so it has to be released by hand.
        if (work) CSegment::Release(work);
        throw;
    }
    // Set hands the finished copy to the result page; it must not be released here afterwards.
    if (work) result->Segments().Set(n - 1, work);
}
