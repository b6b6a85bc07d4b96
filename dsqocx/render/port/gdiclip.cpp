// The GDI port's clip levels: changes are only recorded, and the next
// drawing builds one clip region of every level and selects it. Leaving a
// level returns the DC to the state saved at set-up and gives it the port's
// objects, colours and modes again.
#include <afx/dc.h>
#include <win/gdi.h>
#include <win/region.h>

#include <limits>
#include <new>

#include "core/objects/region.h"
#include "render/port/gdiport.h"

namespace dsq {

namespace {

// A region of the rectangle; an empty rectangle gives an empty region,
// whatever the order of its corners.
win::HRGN rectRegion(const Extent& e) {
    if (IsEmptyExtent(e)) return win::CreateRectRgn(0, 0, 0, 0);
    return win::CreateRectRgn(e.left, e.top, e.right, e.bottom);
}

// Adds one unit on each side: 10, 20, 30, 40 becomes 9, 19, 31, 41.
Extent grown(const Extent& e) {
    return {WrapSub(e.left, 1), WrapSub(e.top, 1), WrapAdd(e.right, 1), WrapAdd(e.bottom, 1)};
}

// The page rectangle's corners, held to the 32-bit range.
struct PageCorners {
    // Sixty-four bits keep position plus size exact: x 2000000000 with width 2000000000 ends at
    // 4000000000, which 32 bits cannot hold. Narrowing is left to clampFixed.
    int64_t left, top, right, bottom;
    explicit PageCorners(const Box& b)
        : left(b.x), top(b.y), right(int64_t{b.x} + b.width), bottom(int64_t{b.y} + b.height) {}
};

Fixed clampFixed(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Both the DC's output and attribute DC get the clip region.
void selectClip(afx::Dc& dc, win::HRGN region) {
    // GDI selects a copy of the region, so the caller still owns the handle and has to delete it.
    win::SelectClipRgn(dc.m_hDC, region);
    if (dc.m_hAttribDC && dc.m_hAttribDC != dc.m_hDC) win::SelectClipRgn(dc.m_hAttribDC, region);
}

}  // namespace

// A null rect makes a level without a rectangle of its own. The plain parent pointer stays good
// when the vector grows, because the records live on the heap and levels are taken off from the
// newest end.
void GdiDrawPortC::pushRecord(const Extent* rect) {
    auto record = std::make_unique<ClipRecord>();
    if (rect != nullptr) {
        record->hasRect = 1;
        record->rect = *rect;
    }
    record->parent = clipRecords.empty() ? nullptr : clipRecords.back().get();
    clipRecords.push_back(std::move(record));
}

// The first rectangle is taken as it is and later ones are intersected with it, so a level's
// rectangle can shrink but not grow.
void GdiDrawPortC::narrowNewest(const Extent& rect) {
    ClipRecord& r = newest();
    r.rect = r.hasRect ? IntersectExtents(r.rect, rect) : rect;
    r.hasRect = 1;
}

void GdiDrawPortC::readClipBox() {
    win::RECT box{0, 0, 0, 0};
    // An error counts as an empty clip. Both fields are set together, so pageClip is the page form
    // of deviceClip.
    if (dc->GetClipBox(&box) == win::RGN_ERROR) box = {0, 0, 0, 0};
    deviceClip = {box.left, box.top, box.right, box.bottom};
    pageClip = DeviceToPageRect(deviceClip);
}

Extent GdiDrawPortC::pathDeviceBounds(const PathObjectC& path) const {
    Box bounds;
    path.GetBounds(bounds);
    // The extra unit is harmless because this box only narrows the clip early; the path's own
    // region makes the exact cut in BuildClipRegion.
    return grown(PageToDeviceRect(bounds));
}

// Sends deviceClip to the DC and then reads back what the DC made of it, so the fields describe
// the clip really in force.
void GdiDrawPortC::syncClip() {
    Extent r = deviceClip;
    // A box flat in one direction gets one unit of thickness: 5, 0, 5, 10 becomes 5, 0, 6, 10. A
    // box flat in both stays empty.
    if (r.left == r.right && r.top != r.bottom) r.right = WrapAdd(r.right, 1);
    if (r.top == r.bottom && r.left != r.right) r.bottom = WrapAdd(r.bottom, 1);
    // A rectangle turned inside out (slot 21 outside its parent) is empty.
    if (r.right < r.left || r.bottom < r.top) r = {r.left, r.top, r.left, r.top};
    // IntersectClipRect can only shrink the DC's clip, so the old one has to go first.
    ResetClip();
    dc->IntersectClipRect(r.left, r.top, r.right, r.bottom);
    readClipBox();
    pageClipInStep = 1;
}

// Two flags drive this: pageClipInStep says that the DC has taken deviceClip, clipApplied that the
// recorded levels have been built. The rectangle goes first because the build starts from
// deviceClip.
void GdiDrawPortC::Prologue() {
    if (!pageClipInStep) syncClip();
    if (!clipApplied) ApplyClip();
}

void GdiDrawPortC::IntersectClipRect(const Box& rect) {
    narrowNewest(PageToDeviceRect(rect));
    clipApplied = 0;
}

// The region is read twice, its bounds now and its bands when the clip is built, so it must exist
// unchanged until then.
void GdiDrawPortC::ClipToRegion(RegionObjectC& region) {
    newest().clipRegions.push_back(&region);
    Box bounds;
    region.GetBounds(bounds);
    narrowNewest(grown(PageToDeviceRect(bounds)));
    clipApplied = 0;
}

void GdiDrawPortC::ClipToPath(PathObjectC& path) {
    ClipRecord& r = newest();
    r.clipPaths.push_back(&path);
    // The fill mode may change before the clip is built, so the present one is kept. Entry i here
    // belongs to clipPaths entry i, and the two lists must grow together.
    r.fillModes.push_back(dc->GetPolyFillMode());
    narrowNewest(pathDeviceBounds(path));
    clipApplied = 0;
}

// After the sync, deviceClip is the clip in force. It narrows the level being left and becomes the
// rectangle of the new one, which starts with no paths or regions. The clip itself does not
// change, so clipApplied is not cleared.
void GdiDrawPortC::SaveClip() {
    if (!pageClipInStep) syncClip();
    narrowNewest(deviceClip);
    pushRecord(&deviceClip);
}

// The DC must be restored before its clip box is read. The first level is never removed, and
// clearing clipApplied makes the next drawing rebuild the clip from the levels that remain.
void GdiDrawPortC::RestoreClip() {
    RestoreDeviceState();
    readClipBox();
    pageClipInStep = 1;
    if (clipRecords.size() > 1) clipRecords.pop_back();
    clipApplied = 0;
}

void GdiDrawPortC::SetClipRect(const Box& rect) {
    const ClipRecord& level = newest();
    // The first level has no parent and is bounded by its own rectangle.
    const ClipRecord& parent = level.parent != nullptr ? *level.parent : level;
    const PageCorners r(rect);
    const PageCorners p(DeviceToPageRect(parent.rect));
    const int64_t left = std::max(r.left, p.left);
    const int64_t top = std::max(r.top, p.top);
    const int64_t right = std::min(r.right, p.right);
    const int64_t bottom = std::min(r.bottom, p.bottom);
    // With a parent spanning 0 to 100, a request from 80 to 130 gives left 80 and width 20. One
    // from 120 to 150 gives width -20, an inside-out rectangle that syncClip makes empty.
    pageClip = {clampFixed(left), clampFixed(top), clampFixed(right - left),
                clampFixed(bottom - top)};
    deviceClip = PageToDeviceRect(pageClip);
    // The DC is not touched here; the next Prologue sees the flag and sends the rectangle.
    pageClipInStep = 0;
}

// Unlike the recorded changes, this cuts the DC's clip at once, so Prologue must bring that clip
// up to date first. No record keeps the hole, and it lasts until the clip is next built or reset.
void GdiDrawPortC::ExcludeClipRect(const Box& rect) {
    Prologue();
    const Extent e = PageToDeviceRect(rect);
    if (!IsEmptyExtent(e)) dc->ExcludeClipRect(e.left, e.top, e.right, e.bottom);
    readClipBox();
}

void GdiDrawPortC::ApplyClip() {
    if (clipApplied) return;
    if (!pageClipInStep) syncClip();
    const win::HRGN region = rectRegion(deviceClip);
    // Leaving here keeps clipApplied at 0, so the next drawing tries again.
    if (!region) return;
    BuildClipRegion(region);
    selectClip(*dc, region);
    win::DeleteObject(region);
    ++clipBuilds;
    // The clip box is now the bounding box of the built region, which can be smaller than the
    // rectangle it started from.
    readClipBox();
    pageClipInStep = 1;
    clipApplied = 1;
}

// Works in two passes, both from the newest level down. The first intersects plain rectangles and
// bounds, which is cheap and may already empty the clip; the second cuts region by the exact
// regions and paths.
void GdiDrawPortC::BuildClipRegion(win::HRGN region) {
    Extent b = deviceClip;
    for (auto it = clipRecords.rbegin(); it != clipRecords.rend(); ++it) {
        const ClipRecord& record = **it;
        if (record.hasRect) {
            b = IntersectExtents(b, record.rect);
            if (IsEmptyExtent(b)) break;
        }
        for (const PathObjectC* path : record.clipPaths) {
            b = IntersectExtents(b, pathDeviceBounds(*path));
            if (IsEmptyExtent(b)) break;
        }
    }
    const win::HRGN box = rectRegion(b);
    int result = box ? win::CombineRgn(region, region, box, win::RGN_AND) : win::RGN_ERROR;
    if (box) win::DeleteObject(box);

    // False ends both loops: an empty clip cannot shrink further, and an error stops the work.
    const auto combine = [&](win::HRGN other, bool made) {
        result = made ? win::CombineRgn(region, region, other, win::RGN_AND) : win::RGN_ERROR;
        return result != win::NULLREGION && result != win::RGN_ERROR;
    };
    for (auto it = clipRecords.rbegin();
         it != clipRecords.rend() && result != win::NULLREGION && result != win::RGN_ERROR; ++it) {
        const ClipRecord& record = **it;
        bool go = true;
        for (const RegionObjectC* object : record.clipRegions) {
            const win::HRGN t = win::CreateRectRgn(0, 0, 0, 0);
            const bool made = t && RegionFromBands(*object, t);
            go = combine(t, made);
            if (t) win::DeleteObject(t);
            if (!go) break;
        }
        for (size_t i = 0; go && i < record.clipPaths.size(); ++i) {
            win::RECT rb;
            win::GetRgnBox(region, &rb);
            // Only the part of the path near the clip built so far matters, so its box, one unit
            // larger on each side, limits the polygons fetched.
            const Box pageBox =
                DeviceToPageRect({rb.left - 1, rb.top - 1, rb.right + 1, rb.bottom + 1});
            // RegionFromPath takes the fill mode from the DC, so the mode recorded with the path
            // is set for the call and put back after it. SetPolyFillMode returns 0 on failure, and
            // then there is nothing to put back.
            const int previous = dc->SetPolyFillMode(record.fillModes[i]);
            const win::HRGN t = win::CreateRectRgn(0, 0, 0, 0);
            const bool made = t && RegionFromPath(*record.clipPaths[i], t, &pageBox);
            if (previous != 0) dc->SetPolyFillMode(previous);
            go = combine(t, made);
            if (t) win::DeleteObject(t);
        }
        if (!go) break;
    }
}

bool GdiDrawPortC::RegionFromBands(const RegionObjectC& object, win::HRGN out) {
    // A region minus itself is empty, which clears whatever the caller's region held.
    if (win::CombineRgn(out, out, out, win::RGN_DIFF) == win::RGN_ERROR) return false;
    for (const RegionBand* band : object.Bands()) {
        const int32_t top = PageToDeviceY(band->top);
        const int32_t bottom = PageToDeviceY(band->bottom);
        const int32_t* x = band->X();
        // The x values are start and end pairs: 10, 20, 30, 40 covers 10 to 20 and 30 to 40. A
        // last value without a partner is ignored.
        for (uint32_t i = 0; i + 1 < band->count; i += 2) {
            const Extent e{PageToDeviceX(x[i]), top, PageToDeviceX(x[i + 1]), bottom};
            if (IsEmptyExtent(e)) continue;
            const win::HRGN t = rectRegion(e);
            const int result = t ? win::CombineRgn(out, out, t, win::RGN_OR) : win::RGN_ERROR;
            if (t) win::DeleteObject(t);
            if (result == win::RGN_ERROR) return false;
        }
    }
    return true;
}

int32_t GdiDrawPortC::GatherPolygons(const DevicePolygonList& lists, win::POINT*& points,
                                     win::INT*& counts) {
    uint64_t total = 0;
    // One point more per polygon leaves room for the closing point added below.
    for (const auto& list : lists) total += list.size() + 1;
    const uint64_t n = lists.size();
    // Acquire is given a 32-bit size, so larger totals are refused before the casts could cut them
    // short.
    if (n * sizeof(win::INT) > UINT32_MAX || total * sizeof(win::POINT) > UINT32_MAX ||
        n > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
        throw std::bad_alloc();
    // The caller owns both buffers; RegionFromPath releases them in the reverse order of these
    // calls.
    counts = static_cast<win::INT*>(scratch.Acquire(static_cast<uint32_t>(n * sizeof(win::INT))));
    points = static_cast<win::POINT*>(
        scratch.Acquire(static_cast<uint32_t>(total * sizeof(win::POINT))));
    win::POINT* at = points;
    for (size_t i = 0; i < lists.size(); ++i) {
        const auto& list = lists[i];
        for (const Point& p : list) *at++ = {p.x, p.y};
        size_t count = list.size();
        // An open triangle of 3 points is stored as 4, the first repeated at the end; one already
        // closed keeps its count.
        if (!list.empty() && (list.back().x != list.front().x || list.back().y != list.front().y)) {
            *at++ = {list.front().x, list.front().y};
            ++count;
        }
        counts[i] = static_cast<win::INT>(std::min<size_t>(count, INT32_MAX));
    }
    return static_cast<int32_t>(n);
}

bool GdiDrawPortC::RegionFromPath(const PathObjectC& path, win::HRGN out, const Box* rect) {
    if (rect != nullptr) {
        Box b;
        path.GetBounds(b);
        const PageCorners p(b);
        const PageCorners r(*rect);
        // Boxes that merely touch do not count as apart. A path wholly outside is a success with
        // an empty region, not a failure.
        if (p.left > r.right || p.right < r.left || p.top > r.bottom || p.bottom < r.top) {
            const win::HRGN empty = win::CreateRectRgn(0, 0, 0, 0);
            if (!empty) return false;
            const int result = win::CombineRgn(out, empty, nullptr, win::RGN_COPY);
            win::DeleteObject(empty);
            return result != win::RGN_ERROR;
        }
    }
    DevicePolygonList lists;
    path.GetPolygons(1, placement, lists, rect);
    win::POINT* points = nullptr;
    win::INT* counts = nullptr;
    const int32_t n = GatherPolygons(lists, points, counts);
    const int mode = dc->GetPolyFillMode();
    win::HRGN made;
    if (n == 1) {
        Extent e;
        PointsExtent(counts[0], reinterpret_cast<const Point*>(points), e, true);
        bool degenerate = false;
        // A polygon without width or height would give an empty region, so it becomes a rectangle
        // one unit thick: a vertical line at 5 covers 5 to 6.
        if (e.left == e.right) {
            e.right = WrapAdd(e.right, 1);
            degenerate = true;
        }
        if (e.top == e.bottom) {
            e.bottom = WrapAdd(e.bottom, 1);
            degenerate = true;
        }
        if (degenerate) {
            if (rect != nullptr) e = IntersectExtents(e, PageToDeviceRect(*rect));
            made = rectRegion(e);
        } else {
            made = counts[0] >= 2 ? win::CreatePolygonRgn(points, counts[0], mode) : nullptr;
            // Too few points or a failed polygon call falls back to the rectangle around the
            // points.
            if (!made) made = rectRegion(e);
        }
    } else if (n > 1) {
        made = win::CreatePolyPolygonRgn(points, counts, n, mode);
    }
    scratch.Release(points);
    scratch.Release(counts);
    if (!made) return false;
    // The result is copied into out because the caller owns that handle; the temporary region is
    // deleted either way.
    const int result = win::CombineRgn(out, made, nullptr, win::RGN_COPY);
    win::DeleteObject(made);
    return result != win::RGN_ERROR;
}

void GdiDrawPortC::deselectObjects() {
    if (pen) dc->SelectStockObject(win::BLACK_PEN);
    if (brush) dc->SelectStockObject(win::WHITE_BRUSH);
    if (font) dc->SelectStockObject(win::DEVICE_DEFAULT_FONT);
}

void GdiDrawPortC::RestoreDeviceState() {
    deselectObjects();
    // This uses up the one state saved on the DC, so SaveDC below has to store a fresh one for the
    // next restore.
    dc->RestoreDC(-1);
    ReselectObjects();
    // The state is saved without the port's own pen, brush and font, so a later RestoreDC cannot
    // bring back one that has since been deleted.
    deselectObjects();
    dc->SaveDC();
    ReselectObjects();

    // RestoreDC changed the DC but not the cached fields, so the setters are called directly;
    // UpdateTextColor would find the colour unchanged and send nothing.
    SetTextColour(textColour);
    SetBackgroundColour(backgroundColour);
    // Codes still unknown have not been set since the reset, and the DC keeps its restored value
    // for them.
    if (rasterOp != kUnknownCode) SetRasterOp(rasterOp);
    if (miterLimit != kUnknownCode) SetMiterLimit(miterLimit);
    if (lineCap != kUnknownCode) SetLineCap(lineCap);
    if (lineJoin != kUnknownCode) SetLineJoin(lineJoin);
    if (fillMode != kUnknownCode) SetFillMode(fillMode);
    dc->SetBkMode(win::TRANSPARENT);
    dc->SetTextAlign(win::TA_BASELINE);
    // Cleared so that the palette counts as not realised on the restored DC.
    if (colourTable != nullptr) paletteRealised = 0;
}

// The port's own object comes before a stock one, and where there is neither the DC keeps what it
// has.
void GdiDrawPortC::ReselectObjects() {
    // Dc::SelectObject reaches the output DC and the attribute DC, which is
    // the display context when there is one.
    if (pen) {
        dc->SelectObject(win::HGDIOBJ(pen));
    } else if (stockPenObject) {
        dc->SelectObject(stockPenObject);
    }
    if (brush) {
        if (!stockBrush) alignBrush(brush);
        dc->SelectObject(win::HGDIOBJ(brush));
    } else if (stockBrushObject) {
        dc->SelectObject(stockBrushObject);
    }
    if (font) dc->SelectObject(win::HGDIOBJ(font));
}

}  // namespace dsq
