// Geometry helpers shared by the object types.
#include "engine/geometry.h"

#include <win/bitblt.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>

#include <cmath>

#include "engine/view.h"

namespace mkp {

// Does plane geometry on 32-bit points and stretches bitmaps through a memory DC. Coordinates are
// widened to 64-bit integers or doubles before they are subtracted, since the difference of two
// int32 values can need 33 bits. The functions keep no state between calls and do not call one
// another; results go back through the return value, the caller's points or the DC.
void MKP_geom_rotate_point(win::POINT* p, double cos, double sin, win::POINT pivot,
                           win::POINT offset) noexcept {
    const double dx = double(int64_t(p->x) + offset.x - pivot.x);
    const double dy = double(int64_t(p->y) + offset.y - pivot.y);
    // The rotated difference is truncated before the pivot is added: with pivot 10 and a rotated x
    // of -2.7 the result is 8, where truncating only the sum 7.3 would give 7.
    p->x = MKP_trunc(pivot.x + double(MKP_trunc(cos * dx - sin * dy)));
    p->y = MKP_trunc(pivot.y + double(MKP_trunc(dy * cos + dx * sin)));
}

double MKP_geom_point_line_distance(win::POINT p, win::POINT a, win::POINT b,
                                    int* onSegment) noexcept {
    // Differences reach 2^32: their products are formed in doubles.
    const double dx = double(int64_t(a.x) - b.x), dy = double(int64_t(a.y) - b.y);
    const double squared = dx * dx + dy * dy;
    // A segment of no length has no direction and would divide by zero below.
    if (squared == 0) {
        *onSegment = 1;
        return 0.0;
    }
    const double ax = double(int64_t(a.x) - p.x), ay = double(int64_t(a.y) - p.y);
    // Position of the foot along the segment, 0 at a and 1 at b. For a (0, 0), b (10, 0), p (5, 3)
    // it is 50 / 100 = 0.5 and the distance is -30 / 10 = -3; swapping a and b turns the sign.
    const double t = (dx * ax + dy * ay) / squared;
    *onSegment = t >= 0.0 && t <= 1.0 ? 1 : 0;
    return (dy * ax - dx * ay) / std::sqrt(squared);
}

void MKP_geom_offset_points(int32_t x1, int32_t y1, int32_t x2, int32_t y2, double angle,
                            int whichEnd, int32_t length, win::POINT out[2]) noexcept {
    const win::POINT base = whichEnd == 1 ? win::POINT{x1, y1} : win::POINT{x2, y2};
    // atan2(0, 0) would answer 0 and pass for a real direction.
    if (x1 == x2 && y1 == y2) {
        out[0] = out[1] = base;
        return;
    }
    const double a = std::atan2(double(y2) - y1, double(x2) - x1) + angle;
    const int32_t ox = MKP_trunc(std::cos(a) * length + 0.5);
    const int32_t oy = MKP_trunc(std::sin(a) * length + 0.5);
    out[0] = {int32_t(int64_t(base.x) + ox), int32_t(int64_t(base.y) + oy)};
    out[1] = {int32_t(int64_t(base.x) - ox), int32_t(int64_t(base.y) - oy)};
}

int MKP_geom_point_in_polygon(const win::POINT* vertices, int count, win::POINT p) noexcept {
    if (count <= 0) return 0;
    bool inside = false;
    // Starting from the last vertex makes the closing edge the first one tested.
    win::POINT e0 = vertices[count - 1];
    bool above0 = e0.y >= p.y;
    for (int i = 0; i < count; ++i) {
        const win::POINT e1 = vertices[i];
        const bool above1 = e1.y >= p.y;
        // A vertex level with p counts as above, so a horizontal edge is skipped and the divisor
        // below is not zero.
        if (above0 != above1) {
            const bool right0 = e0.x >= p.x, right1 = e1.x >= p.x;
            if (right0 == right1) {
                if (right0) inside = !inside;
            } else {
                // Where the edge meets the ray (the ends differ in y here);
                // the product of two 33-bit differences needs 128 bits.
                const __int128 x = __int128(e1.x) - __int128(int64_t(e1.y) - p.y) *
                                                        (int64_t(e0.x) - e1.x) /
                                                        (int64_t(e0.y) - e1.y);
                // For p (5, 5) and the edge (10, 0) to (0, 10), x = 0 - 5 * 10 / -10 = 5, which
                // counts as a crossing.
                if (x >= p.x) inside = !inside;
            }
        }
        e0 = e1;
        above0 = above1;
    }
    return inside ? 1 : 0;
}

void MKP_geom_masked_blit(win::HDC dc, int x, int y, int width, int height, win::HBITMAP bitmap,
                          win::HBITMAP mask, uint32_t rop) noexcept {
    win::HDC memory = win::CreateCompatibleDC(dc);
    if (!memory) return;
    // A monochrome source takes its colours from the DC's text and background colours, so both are
    // set here and put back at the end.
    const win::COLORREF text = win::SetTextColor(dc, 0x000000);
    const win::COLORREF back = win::SetBkColor(dc, 0xFFFFFF);
    auto stretch = [&](win::HBITMAP b, uint32_t op) {
        win::BITMAP info{};
        win::GetObject(b, sizeof info, &info);
        const win::HGDIOBJ held = win::SelectObject(memory, b);
        win::StretchBlt(dc, x, y, width, height, memory, 0, 0, info.bmWidth, info.bmHeight, op);
        win::SelectObject(memory, held);
    };
    // The mask must come first: it blackens the pixels under its black parts and keeps those under
    // white, and the bitmap is then combined with that result.
    if (mask) stretch(mask, win::SRCAND);
    stretch(bitmap, rop);
    win::SetBkColor(dc, back);
    win::SetTextColor(dc, text);
    win::DeleteDC(memory);
}

void MKP_draw_line(win::HDC dc, int x1, int y1, int x2, int y2) noexcept {
    win::MoveToEx(dc, x1, y1, nullptr);
    win::LineTo(dc, x2, y2);
}

}  // namespace mkp
