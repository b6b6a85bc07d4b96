// Geometric page operations: segments keep their places on the page grid
// while the page is resized, changes resolution, rotates or is cropped to
// one segment.
#include "zpgeometry.h"

#include <zpage/zptasks.h>

#include <algorithm>

#include "zpentry.h"
#include "zpmanager.h"
#include "zpoperations.h"
#include "zppage.h"

namespace {

// (p + (q + 1) / 2) / q, unsigned.
int32_t nearest(int64_t p, int64_t q) {
    // Both operands are cut to 32 bits, so p must be non-negative and fit in 32 bits, and q must
    // not be 0. Exact halves go up: 7 over 2 is (7 + 1) / 2 = 4. With an odd q the added half is
    // itself rounded up, so 4 over 3 is (4 + 2) / 3 = 2.
    const uint32_t uq = uint32_t(q);
    return int32_t((uint32_t(p) + (uq + 1) / 2) / uq);
}

// Segment i keeping its pixels: with a result page a segment sharing the
// image stored at index i of it.
CSegment& samePixels(CPageManager& m, CPage& page, CPage* result, int32_t i) {
    // Callers set the offset on the segment returned here, so with a result page the source
    // segment keeps its own place.
    CSegment& source = page.Segment(i);
    if (!result) return source;
    CSegment* made = new CSegment(m, source, kZpCopySharedImage);
    result->Segments().Set(i, made);
    return *made;
}

}  // namespace

void ZpResize(CPageManager& m, CPage& page, int32_t a, int32_t b, int32_t method, CPage* result) {
    if (a == 0 || b == 0) ZpRaise(kZpBadArgument);
    if (page.SegmentCount() == 0) ZpRaise(kZpSegmentCount);
    CSegment& first = page.Segment(0);
    // Segment 0 defines the page grid. Its size and resolution are copied before the loop because
    // iteration 0 may rescale it, and the later segments still need the old ratio.
    const int64_t w0 = first.Width(), h0 = first.Height();
    const int64_t x0 = first.XDpi(), y0 = first.YDpi();
    // Method 1 lowers the page resolution in step with its pixels: 2000 pixels at 300 dpi brought
    // to 1000 give 1000 * 300 / 2000 = 150.
    const int32_t nxPage = method == 1 ? nearest(a * x0, w0) : int32_t(x0);
    const int32_t nyPage = method == 1 ? nearest(b * y0, h0) : int32_t(y0);
    int32_t cx = int32_t(x0), cy = int32_t(y0);
    // cx and cy are the highest resolutions a segment may have afterwards. They differ from the
    // page's present ones only under method 1, since method 2 computes nxPage and nyPage as x0 and
    // y0.
    if (method != 0 && (a < w0 || b < h0)) {
        cx = nxPage;
        cy = nyPage;
    }
    const int32_t count = page.SegmentCount();
    CTaskScope task(m.Progress(), ZP_TASK_RESIZE, count);
    for (int32_t i = 0; i < count; ++i) {
        CSegment& s = page.Segment(i);
        const int64_t x = s.X(), y = s.Y(), w = s.Width(), h = s.Height();
        const int64_t xd = s.XDpi(), yd = s.YDpi();
        int32_t nx = int32_t(xd), ny = int32_t(yd);
        if (method != 0) {
            // Method 2 lets a coarse segment keep its pixels on the smaller page by raising its
            // resolution up to the cap. On a 300 dpi page halved in width, 100 dpi becomes 200,
            // while 200 dpi would become 400 and is held at 300.
            if (method == 2) {
                if (a < w0) nx = nearest(w0 * xd, a);
                if (b < h0) ny = nearest(h0 * yd, b);
            }
            nx = std::min(nx, cx);
            ny = std::min(ny, cy);
        }
        // Segment 0 takes exactly the requested size; only the segments on it are computed by
        // ratio.
        int32_t nw = a, nh = b;
        if (i > 0) {
            // A growing page, or method 0, scales the pixels by the page ratio. Method 1 scales by
            // the change of the segment's own resolution. Method 2 resamples only a segment that
            // ends at the cap: 400 pixels at 200 dpi on a halved 300 dpi page become 400 * 300 /
            // 200 / 2 = 300. Below the cap the width stays as it is.
            nw = method == 0 || w0 < a ? nearest(a * w, w0)
                 : method == 1         ? nearest(w * nx, xd)
                 : nx == cx            ? int32_t(w * nx * a / xd / w0)
                                       : int32_t(w);
            nh = method == 0 || h0 < b ? nearest(b * h, h0)
                 : method == 1         ? nearest(h * ny, yd)
                 : ny == cy            ? int32_t(h * ny * b / yd / h0)
                                       : int32_t(h);
        }
        const bool changesResolution = nx != xd || ny != yd;
        CSegment* done;
        // Whatever fails this test keeps its pixel size, so its image can be shared and only its
        // offset moves.
        if (method == 0 || i == 0 || w0 < a || h0 < b || changesResolution) {
            done = &ZpChangeSegment(m, page, result, i, [&](CPageImage& image, CPageImage* out) {
                image.Scale(nw, nh, out);
            });
            if (method != 0 && changesResolution && !(method == 2 && i == 0))
                done->SetResolution(nx, ny);
        } else {
            done = &samePixels(m, page, result, i);
        }
        // Offsets count in page grid units, so they follow the page ratio whatever the segment's
        // own resolution: 100 on a halved page becomes 50.
        done->SetOffset(nearest(a * x, w0), nearest(b * y, h0));
        task.Step();
    }
}

void ZpChangeResolution(CPageManager& m, CPage& page, int32_t n, int32_t rx, int32_t ry,
                        CPage* result) {
    const int32_t count = page.SegmentCount();
    if (n < 0 || n > count) ZpRaise(kZpBadArgument);
    if (count == 0) return;
    CSegment& first = page.Segment(0);
    const int64_t x0 = first.XDpi(), y0 = first.YDpi();
    const bool all = n <= 1;
    // u and t are the grid resolution after the call: the new one when segment 0 changes,
    // otherwise the present one.
    const int64_t u = all ? rx : x0, t = all ? ry : y0;
    CTaskScope task(m.Progress(), ZP_TASK_RESOLUTION, count);
    // d and f hold the page size that segments must fit. Iteration 0 updates them; when a later
    // segment is named, segment 0 is passed over and they keep its present size.
    int64_t d = first.Width(), f = first.Height();
    for (int32_t i = 0; i < count; ++i) {
        if (!all && i != n - 1) continue;
        CSegment& s = page.Segment(i);
        const int64_t x = s.X(), y = s.Y(), w = s.Width(), h = s.Height();
        const int64_t xd = s.XDpi(), yd = s.YDpi();
        int64_t e = w, g = h;
        // 0 rescales every segment. 1 rescales segment 0 alone, and the others keep their pixels
        // but are still placed anew on the changed grid.
        if (!(n == 1 && i > 0)) {
            e = rx * w / xd;
            g = ry * h / yd;
        }
        if (i == 0) {
            d = e;
            f = g;
        }
        CSegment* done;
        int64_t px = xd, py = yd;
        if (e == w && g == h) {
            done = &samePixels(m, page, result, i);
        } else {
            // Position and size are each rounded down on their own, so their sum can pass the page
            // edge. With d 500, a position of 450 and e 51 at the grid's resolution, e drops to
            // 50.
            if (i > 0) {
                while (e > 0 && d < u * x / x0 + u * e / rx) --e;
                while (g > 0 && f < t * y / y0 + t * g / ry) --g;
            }
            done = &ZpChangeSegment(m, page, result, i, [&](CPageImage& image, CPageImage* out) {
                image.Scale(int32_t(e), int32_t(g), out);
            });
            done->SetResolution(rx, ry);
            px = rx;
            py = ry;
        }
        // A segment that kept its pixels may still overhang, so it is moved left, at most to 0.
        // With d 500, k 450 and 120 pixels at 300 dpi on a 150 dpi grid (60 units), k ends at 440.
        int64_t k = u * x / x0;
        while (k > 0 && k + u * e / px > d) --k;
        int64_t l = t * y / y0;
        while (l > 0 && l + t * g / py > f) --l;
        done->SetOffset(int32_t(k), int32_t(l));
        task.Step();
    }
}

void ZpRotate(CPageManager& m, CPage& page, int32_t angle, CPage* result) {
    if (angle == 0 || angle == 3600 || angle == -3600) return;
    const int32_t count = page.SegmentCount();
    // The offset formulas below cover only quarter turns, so other angles need a page of one
    // segment. This test precedes the range test: with two segments 3650 raises
    // kZpNothingProcessed, while 4500 passes here and raises kZpBadArgument.
    if (count > 1 && angle % 900 != 0) ZpRaise(kZpNothingProcessed);
    if (angle < -3599 || angle >= 3600) ZpRaise(kZpBadArgument);
    if (count == 0) return;
    // Taken before the loop because the offsets are mirrored against the page as it was before
    // segment 0 turned.
    const int64_t wPage = page.Segment(0).Width(), hPage = page.Segment(0).Height();
    CTaskScope task(m.Progress(), ZP_TASK_ROTATE, count);
    CPage& target = result ? *result : page;
    for (int32_t i = 0; i < count; ++i) {
        CSegment& s = page.Segment(i);
        const int64_t x = s.X(), y = s.Y(), w = s.Width(), h = s.Height();
        CSegment& done =
            ZpChangeSegment(m, page, result, i,
                            [&](CPageImage& image, CPageImage* out) { image.Rotate(angle, out); });
        if (i > 0) {
            // Segment 0 of the target has been turned by iteration 0. The segment's size is
            // converted to grid units: 200 pixels at 100 dpi cover 600 units of a 300 dpi page.
            // The divisor is kept at 1 or more.
            const int64_t x0 = target.Segment(0).XDpi(), y0 = target.Segment(0).YDpi();
            const int64_t u = w * x0 / std::max(done.XDpi(), 1);
            const int64_t v = h * y0 / std::max(done.YDpi(), 1);
            int64_t nx = x, ny = y;
            // A half turn measures from the opposite edges: on a page 2000 wide, a segment at 100
            // covering 600 goes to 2000 - 600 - 100 = 1300.
            if (angle == 1800 || angle == -1800) {
                nx = wPage - u - x;
                ny = hPage - v - y;
            } else if (angle == 900 || angle == -2700) {
                // Counter-clockwise, the old top edge becomes the left and the old right edge
                // becomes the top.
                nx = y;
                ny = wPage - u - x;
            } else if (angle == -900 || angle == 2700) {
                // Clockwise, the old bottom edge becomes the left and the old left edge becomes
                // the top.
                nx = hPage - v - y;
                ny = x;
            }
            done.SetOffset(int32_t(std::max<int64_t>(nx, 0)), int32_t(std::max<int64_t>(ny, 0)));
        }
        task.Step();
    }
}

void ZpCropToSegment(CPageManager& m, CPage& page, int32_t n, CPage* result) {
    const int32_t count = page.SegmentCount();
    if (n < 1 || n > count) ZpRaise(kZpBadArgument);
    if (count == 1) return;
    if (result) {
        CSegment* kept = new CSegment(m, page.Segment(n - 1), kZpCopySharedImage);
        kept->SetOffset(0, 0);
        result->Segments().RemoveAll();
        result->AddSegment(kept);
        return;
    }
    // The order matters: once the n - 1 segments before it are gone, the kept one is at index 0
    // and the rest start at 1. With 5 segments and n 3, two go from the front, then two from index
    // 1.
    page.Segments().Remove(0, n - 1);
    page.Segments().Remove(1, count - n);
    page.Segment(0).SetOffset(0, 0);
}

namespace {

// How b sticks out of g: 7 on the right only, 11 the left only, 13 below
// only, 14 above only, 0 on several sides; 15 when it lies inside.
int32_t relation(const win::RECT& b, const win::RECT& g) {
    // Each side owns one bit: 8 right, 4 left, 2 below, 1 above. Sticking out on right and left
    // leaves 3, which matches none of the crop cases, so the caller clears pixels instead.
    int32_t k = 15;
    if (b.right > g.right) k = 7;
    if (b.left < g.left) k &= ~4;
    if (b.top < g.top) k &= ~1;
    if (b.bottom > g.bottom) k &= ~2;
    return k == 0 ? -1 : k;
}

}  // namespace

void ZpClearRegion(CPageManager& m, CPage& page, const win::RECT& g, CPage* result) {
    CTaskScope task(m.Progress(), ZP_TASK_CLEAR, -1);
    // With a result page the segments are read from it, not from page, so it must already hold
    // them.
    CPage& target = result ? *result : page;
    // Runs backwards so that a removal does not shift segments still to be tested, and stops
    // before segment 0, which carries the page grid.
    for (int32_t i = target.SegmentCount() - 1; i >= 1; --i)
        if (target.SegmentInside(i, g)) target.Segments().Remove(i);
    for (int32_t i = 0; i < target.SegmentCount(); ++i) {
        if (!target.SegmentMeets(i, g)) continue;
        const win::RECT b = target.PageRect(i);
        const win::RECT onGrid{std::max(b.left, g.left), std::max(b.top, g.top),
                               std::min(b.right, g.right), std::min(b.bottom, g.bottom)};
        const win::RECT px = target.ToSegmentPixels(i, onGrid);
        const int32_t w = target.Segment(i).Width(), h = target.Segment(i).Height();
        // Segment 0 is never cropped, only cleared, because a crop would change the page size.
        const int32_t k = i == 0 ? -1 : relation(b, g);
        if (k == 0) continue;
        win::RECT keep{0, 0, w, h};
        switch (k) {
            case 7:
                keep.left = px.right;
                break;
            case 11:
                keep.right = px.left;
                break;
            case 13:
                keep.top = px.bottom;
                break;
            case 14:
                keep.bottom = px.top;
                break;
            default:
                break;
        }
        const bool crops = k == 7 || k == 11 || k == 13 || k == 14;
        CSegment& done =
            ZpChangeSegment(m, target, result, i, [&](CPageImage& image, CPageImage* out) {
                if (crops)
                    image.Crop(keep, out);
                else
                    image.Clear(px, out);
            });
        // Cutting away the left or top part moves the segment's corner to the region's edge. Cuts
        // on the right or bottom leave the corner where it was.
        if (k == 7) done.SetOffset(onGrid.right, done.Y());
        if (k == 13) done.SetOffset(done.X(), onGrid.bottom);
    }
}
