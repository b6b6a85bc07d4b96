// The GDI port's polylines, polygons, paths and regions: objects of one
// pixel become one pixel, repeated device points are dropped, and on screen
// a solid fill without a visible pen is outlined in the fill colour.
#include <afx/dc.h>
#include <win/gdi.h>
#include <win/region.h>

#include "core/objects/graphicstate/fills.h"
#include "core/objects/graphicstate/pens.h"
#include "core/objects/path.h"
#include "core/objects/region.h"
#include "render/port/gdiport.h"

namespace dsq {

namespace {

constexpr win::COLORREF packed(RgbColor c) {
    return win::RGB(c.red, c.green, c.blue);
}

}  // namespace

// The placement scale is the page size of one device pixel, so both sides must fit within it. At
// 0.75 per pixel a box of 0.5 by 0.7 becomes a pixel, while 0.5 by 10 is drawn in the normal way.
// Null bounds or a null colour turn the shortcut off.
bool GdiDrawPortC::onePixel(const Box* bounds, const RgbColor* colour) {
    if (bounds == nullptr || colour == nullptr) return false;
    if (bounds->width > placement.scaleX || bounds->height > placement.scaleY) return false;
    const Point p = PageToDevicePoint({bounds->x, bounds->y});
    dc->SetPixel(p.x, p.y, packed(*colour));
    return true;
}

// The block belongs to the scratch buffer and the caller must release it, usually through
// ScratchHold. Room for at least one point is requested, even when count is 0.
win::POINT* GdiDrawPortC::convertPoints(const Point* points, int32_t count, bool keepAll,
                                        int32_t& kept) {
    kept = 0;
    auto* out = static_cast<win::POINT*>(
        scratch.Acquire(static_cast<uint32_t>(std::max(count, 1)) * sizeof(win::POINT)));
    for (int32_t i = 0; i < count; ++i) {
        const Point d = PageToDevicePoint(points[i]);
        // Compares with the last point kept, not with the whole list: device points (0,0), (0,0),
        // (7,7), (0,0) leave three, and the closing point survives.
        if (!keepAll && kept > 0 && out[kept - 1].x == d.x && out[kept - 1].y == d.y) continue;
        out[kept++] = {d.x, d.y};
    }
    return out;
}

void GdiDrawPortC::DrawPolyline(const Point* points, int32_t count, const Box* bounds) {
    // The prologue comes before the one-pixel shortcut because SetPixel has to obey the clip as
    // well.
    Prologue();
    if (lineState != nullptr && onePixel(bounds, &lineState->colour)) return;
    if (!lineSelected) SelectLine();
    int32_t kept;
    win::POINT* device = convertPoints(points, count, false, kept);
    ScratchHold hold(scratch, device);
    dc->Polyline(device, kept);
}

void GdiDrawPortC::DrawPathOutline(SegmentObjectI& object, const Box* bounds) {
    Prologue();
    if (lineState != nullptr && onePixel(bounds, &lineState->colour)) return;
    if (!lineSelected) SelectLine();
    int32_t count = 0;
    // These points are already in device units, so the block is handed to GDI through a cast,
    // without convertPoints. That relies on Point and win::POINT having the same layout.
    Point* device = GetPathDevicePoints(object, count, pageClip);
    if (device == nullptr) return;
    ScratchHold hold(scratch, device);
    dc->Polyline(reinterpret_cast<const win::POINT*>(device), count);
}

void GdiDrawPortC::DrawPolygon(const Point* points, int32_t count, const Box* bounds) {
    Prologue();
    if (fillState != nullptr && onePixel(bounds, &fillState->colour)) return;
    if (!fillSelected) SelectFill();
    // With a null pen GDI leaves out the right and bottom edge pixels of a polygon; a pen in the
    // fill colour covers them.
    if (FillNeedsOutline()) {
        SelectFillOutlinePen();
    } else if (!lineSelected) {
        SelectLine();
    }
    bool pattern, hatch;
    const RgbColor kept = openBrackets(pattern, hatch);
    int32_t n;
    win::POINT* device = convertPoints(points, count, false, n);
    {
        ScratchHold hold(scratch, device);
        dc->Polygon(device, n);
    }
    closeBrackets(pattern, hatch, kept);
}

void GdiDrawPortC::DrawPolygonWithBreaks(const Point* points, int32_t count, const uint16_t* breaks,
                                         int32_t breakCount, const Box* bounds) {
    // Breaks matter just for the outline in the fill colour, so without usable breaks or without
    // that outline the plain polygon does the work.
    if (breaks == nullptr || breakCount <= 0 || !FillNeedsOutline()) {
        DrawPolygon(points, count, bounds);
        return;
    }
    Prologue();
    if (fillState != nullptr && onePixel(bounds, &fillState->colour)) return;
    if (!lineSelected) SelectLine();
    if (!fillSelected) SelectFill();
    bool pattern, hatch;
    const RgbColor kept = openBrackets(pattern, hatch);
    int32_t n;
    // Repeated points are kept here because the breaks are indices into the original array;
    // dropping one would shift the later breaks.
    win::POINT* device = convertPoints(points, count, true, n);
    {
        ScratchHold hold(scratch, device);
        // The fill goes out before the outline pen is selected, so the edges that join separate
        // runs are not stroked in the fill colour.
        dc->Polygon(device, n);
        SelectFillOutlinePen();
        // Breaks come from the document: those outside the points or not
        // above the one before are skipped.
        int32_t s = 0;
        int32_t previous = -1;
        for (int32_t i = 0; i < breakCount; ++i) {
            // Read as signed 16-bit, so a value from 0x8000 upwards turns negative and is skipped
            // by the next test.
            const int32_t b = static_cast<int16_t>(breaks[i]);
            if (b < 0 || b >= n || b <= previous) continue;
            previous = b;
            // A break is the index of the last point of its run. With 8 points and a break at 3,
            // points 0 to 3 are stroked, s becomes 4, the tail strokes 4 to 7, and a last line
            // joins point 7 to point 0 if they differ. A run of one point draws nothing but still
            // moves s on.
            if (b != s) dc->Polyline(device + s, b - s + 1);
            s = b + 1;
        }
        if (n - s > 1) {
            dc->Polyline(device + s, n - s);
            s = n - 1;
        }
        if (s < n && (device[s].x != device[0].x || device[s].y != device[0].y)) {
            dc->MoveTo(device[s].x, device[s].y);
            dc->LineTo(device[0].x, device[0].y);
        }
    }
    closeBrackets(pattern, hatch, kept);
}

// Runs no prologue itself, so the caller must have done so. DrawPath passes its filled list back
// in, which saves flattening the path twice.
void GdiDrawPortC::StrokePolygons(PathObjectC& path, const Box* bounds, DevicePolygonList& list) {
    if (lineState != nullptr && onePixel(bounds, &lineState->colour)) return;
    if (list.empty()) path.GetPolygons(1, placement, list, &pageClip);
    if (!lineSelected) SelectLine();
    for (const auto& polygon : list) {
        if (polygon.empty()) continue;
        dc->Polyline(reinterpret_cast<const win::POINT*>(polygon.data()),
                     static_cast<int>(polygon.size()));
    }
}

void GdiDrawPortC::DrawPath(PathObjectC& path, const Box* bounds) {
    Prologue();
    DevicePolygonList list;
    // Without a visible fill there is just the stroke; the list is still empty, so StrokePolygons
    // fills it.
    if (fillState == nullptr || fillState->style == kFillHollow) {
        StrokePolygons(path, bounds, list);
        return;
    }
    if (onePixel(bounds, &fillState->colour)) return;
    path.GetPolygons(1, placement, list, &pageClip);
    const bool open = path.IsOpen() != 0;
    // PolyPolygon closes its figures, so an open path with a visible pen would get a closing edge
    // stroked. The pen is therefore swapped for the hollow one during the fill, and the sub-paths
    // are stroked as open lines afterwards.
    PenResourceC* remembered = nullptr;
    if (open && lineState != nullptr && lineState->style != kPenNone) {
        remembered = lineState;
        SelectStockPen(kStockHollow);
        penKind = kStockHollow;
        lineState = nullptr;
        // Marks the hollow pen as the valid selection; otherwise the check below would call
        // SelectLine during the fill.
        lineSelected = 1;
    }
    if (!fillSelected) SelectFill();
    if (!open && FillNeedsOutline()) {
        SelectFillOutlinePen();
    } else if (!lineSelected) {
        SelectLine();
    }
    bool pattern, hatch;
    const RgbColor kept = openBrackets(pattern, hatch);
    win::POINT* points = nullptr;
    win::INT* counts = nullptr;
    const int32_t n = GatherPolygons(list, points, counts);
    if (n > 0) dc->PolyPolygon(points, counts, n);
    scratch.Release(points);
    scratch.Release(counts);
    closeBrackets(pattern, hatch, kept);
    if (remembered != nullptr) {
        // Puts the line state back before stroking, since StrokePolygons takes its colour and pen
        // from it.
        SetLineState(remembered, false);
        StrokePolygons(path, bounds, list);
    }
}

// PaintRgn uses the brush alone, so no line is selected and no outline pen is needed.
void GdiDrawPortC::PaintRegion(RegionObjectC& region, const Box* bounds) {
    Prologue();
    if (fillState != nullptr && onePixel(bounds, &fillState->colour)) return;
    if (!fillSelected) SelectFill();
    const win::HRGN made = win::CreateRectRgn(0, 0, 0, 0);
    if (!made) return;
    RegionFromBands(region, made);
    bool pattern, hatch;
    const RgbColor kept = openBrackets(pattern, hatch);
    win::PaintRgn(dc->m_hDC, made);
    closeBrackets(pattern, hatch, kept);
    win::DeleteObject(made);
}

}  // namespace dsq
