// Region objects: rectangles and polygons, their combinations, and painting
// them on a DC.
#include <win/error.h>
#include <win/region.h>

#include <algorithm>

#include "mapping.h"
#include "paint.h"
#include "scan.h"

namespace win {

using namespace gdi;

namespace {

// Polygon regions keep to half the coordinate range, so that every
// rectangle's edges stay representable.
constexpr int kLimit = INT32_MAX / 2;

// Callers hold the lock, as the region table is shared. A null handle from the table is reported
// as lack of memory.
HRGN insertRegion(QRegion region) {
    auto r = std::make_unique<Region>();
    r->region = std::move(region);
    HRGN h = regions().insert(std::move(r));
    if (!h) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return h;
}

// Takes the corners in either order and clamps them to kLimit on both sides, so a width is at most
// 2 * 1073741823 = 2147483646 and still fits an int. Corners (10, 5) and (2, 5) give x 2, width 8
// and height 0, an empty rectangle.
QRect boxOf(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    auto c = [](int64_t v) { return int(std::clamp<int64_t>(v, -kLimit, kLimit)); };
    const int l = c(std::min(left, right)), r = c(std::max(left, right));
    const int t = c(std::min(top, bottom)), b = c(std::max(top, bottom));
    return QRect(l, t, r - l, b - t);
}

// The interior of polygons as a region: bands of rows with the same spans,
// as the scanner gives them, merged with the band above when they match.
QRegion polygonRegion(const Polygons& polys, int mode) {
    // Clipped to the same limits as boxOf, so widths and heights computed from the spans cannot
    // overflow.
    PolygonScanner scanner(polys, mode, -kLimit, -kLimit, kLimit, kLimit);
    std::vector<QRect> rects;
    std::vector<Span> last;
    int lastBottom = INT32_MIN;
    size_t lastFirst = 0;
    int y0, y1;
    const std::vector<Span>* spans;
    while (scanner.next(&y0, &y1, &spans)) {
        // The scanner ends a band wherever some edge starts or ends, even when the spans go on
        // unchanged. Such a band only lengthens the rectangles of the one above: rows 0 to 2 and 2
        // to 3 with the same spans become one set of height 3. QRect's bottom is inclusive, hence
        // y1 - 1.
        if (y0 == lastBottom && *spans == last) {
            for (size_t k = lastFirst; k < rects.size(); ++k) rects[k].setBottom(y1 - 1);
        } else {
            // Marks where this band's rectangles begin, so that a later merge stretches these and
            // leaves the earlier bands alone.
            lastFirst = rects.size();
            for (const Span& s : *spans) rects.emplace_back(s.x0, y0, s.x1 - s.x0, y1 - y0);
            last = *spans;
        }
        lastBottom = y1;
    }
    QRegion region;
    // setRects needs rectangles sorted by row and then column, without overlap, and with one top
    // and height within a band. The scanner's order and the merging above keep to that, so a
    // change to either must too.
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}

// The arguments are checked before the lock is taken. The total is summed in 64 bits, so large
// counts cannot wrap past the limit test.
HRGN createPolygons(const POINT* points, const INT* counts, int polygons, int mode) {
    int64_t total = 0;
    bool ok = points != nullptr && counts != nullptr && polygons >= 1 &&
              (mode == ALTERNATE || mode == WINDING);
    for (int i = 0; ok && i < polygons; ++i) {
        // Two points pass the check although they enclose nothing: both edges cross a row at the
        // same x, so the result is a valid but empty region.
        ok = counts[i] >= 2;
        total += counts[i];
    }
    if (!ok || total > INT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return locked(HRGN(), [&]() -> HRGN {
        Polygons polys(static_cast<size_t>(polygons));
        // Runs on through all the polygons, whose points lie one after another in the array.
        const POINT* p = points;
        for (int k = 0; k < polygons; ++k)
            for (int i = 0; i < counts[k]; ++i, ++p)
                polys[size_t(k)].push_back({double(p->x), double(p->y)});
        return insertRegion(polygonRegion(polys, mode));
    });
}

// A region (logical coordinates) on the device.
QRegion deviceRegion(const Dc& dc, const QRegion& logical) {
    const Mapping& m = dc.mapping;
    // With equal extents the mapping is a pure shift, so moving the region by the device position
    // of the logical origin gives the result without mapping each rectangle.
    if (m.windowExt.cx == m.viewportExt.cx && m.windowExt.cy == m.viewportExt.cy) {
        const POINT o = toDevice(m, 0, 0);
        return logical.translated(o.x, o.y);
    }
    QRegion out;
    for (const QRect& r : logical) {
        const RECT d = deviceRect(dc, r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
        // boxOf puts the edges in order, so an axis that the mapping turns round still gives a
        // proper rectangle.
        out += boxOf(d.left, d.top, d.right, d.bottom);
    }
    return out;
}

// Paints a region's pixels by a raster operation with a tile.
BOOL paintRegion(HDC hdc, HRGN hrgn, GdiCall id, bool brush, uint8_t f) {
    return onDrawing(hdc, Call(id, {int32_t(hrgn.value)}), [&](Dc& dc) {
        // Looked up only here, once the call is really to be drawn; a recorder gets the bare
        // handle value and must check it itself.
        const Region* r = regions().find(hrgn);
        if (r == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        const Visible visible(dc.visible().intersected(deviceRegion(dc, r->region)));
        const PatternTile tile = brush ? brushTile(dc) : solidTile(kBlack);
        Painter painter(*dc.surface, visible);
        PatternRows ink(tile);
        const QRect& box = visible.box();
        // Only the bounding box is filled; the painter's clip, already cut to the region, gives
        // the shape.
        painter.rect(box.left(), box.top(), box.left() + box.width(), box.top() + box.height(), ink,
                     brush ? rop2Function(dc.rop2) : f);
        return true;
    });
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) noexcept {
    return locked(HRGN(), [&] { return insertRegion(QRegion(boxOf(left, top, right, bottom))); });
}

HRGN CreateRectRgnIndirect(const RECT* rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) noexcept {
    // The single count serves as an array of one.
    return createPolygons(points, &count, 1, mode);
}

HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int mode) noexcept {
    return createPolygons(points, counts, polygons, mode);
}

// The destination must be an existing region, whose contents are replaced. It may also be one of
// the sources, since each result is complete before it is assigned.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) noexcept {
    if (mode < RGN_AND || mode > RGN_COPY) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    return locked(RGN_ERROR, [&]() -> int {
        Region* d = regions().find(dst);
        const Region* ra = regions().find(a);
        // A copy ignores b, which may then be null; the first source stands in for it to pass the
        // check below.
        const Region* rb = mode == RGN_COPY ? ra : regions().find(b);
        if (d == nullptr || ra == nullptr || rb == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return RGN_ERROR;
        }
        switch (mode) {
            case RGN_AND:
                d->region = ra->region.intersected(rb->region);
                break;
            case RGN_OR:
                d->region = ra->region.united(rb->region);
                break;
            case RGN_XOR:
                d->region = ra->region.xored(rb->region);
                break;
            case RGN_DIFF:
                d->region = ra->region.subtracted(rb->region);
                break;
            // Only RGN_COPY gets here, as the range check has turned away the other values.
            default:
                d->region = ra->region;
                break;
        }
        return regionKind(d->region);
    });
}

int GetRgnBox(HRGN hrgn, RECT* rect) noexcept {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    return locked(RGN_ERROR, [&]() -> int {
        const Region* r = regions().find(hrgn);
        if (r == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return RGN_ERROR;
        }
        // An empty region succeeds with an all-zero rectangle. Otherwise right and bottom are x
        // plus width and y plus height, because QRect's own right() and bottom() are one less.
        const QRect box = r->region.boundingRect();
        *rect = box.isEmpty()
                    ? RECT{0, 0, 0, 0}
                    : RECT{box.x(), box.y(), box.x() + box.width(), box.y() + box.height()};
        return regionKind(r->region);
    });
}

BOOL PaintRgn(HDC hdc, HRGN region) noexcept {
    return paintRegion(hdc, region, GdiCall::PaintRgn, true, 0);
}

BOOL InvertRgn(HDC hdc, HRGN region) noexcept {
    // Operation 0x55 inverts the destination and does not depend on the pattern, so the black tile
    // has no effect.
    return paintRegion(hdc, region, GdiCall::InvertRgn, false, 0x55);
}

}  // namespace win
