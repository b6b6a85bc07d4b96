// Mapping modes: logical to device coordinates and back.
#include "mapping.h"

#include <algorithm>
#include <cstdlib>

#include "gdi_internal.h"

namespace win::gdi {

namespace {

// a x b / c rounded to the nearest, halves away from zero, clamped to LONG.
LONG mulDivRound(int64_t a, int64_t b, int64_t c) {
    // The sign moves to b because the rounding below adds half of c, which works only for a
    // positive divisor. c must not be zero; setExtent refuses zero extents for this reason.
    if (c < 0) {
        b = -b;
        c = -c;
    }
    __int128 n = __int128(a) * b;
    // Rounds the magnitude and restores the sign afterwards: 5 x 1 / 2 gives (10 + 2) / 4 = 3, and
    // -5 gives -3. 128 bits are needed since makeIsotropic passes products of two extents as a and
    // c.
    __int128 q = ((n < 0 ? -n : n) * 2 + c) / (2 * __int128(c));
    if (n < 0) q = -q;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < INT32_MIN) return INT32_MIN;
    return LONG(q);
}

}  // namespace

POINT toDevice(const Mapping& m, LONG x, LONG y) {
    // The window origin comes off before scaling and the viewport origin goes on after it. With
    // window origin 10, viewport origin 5, extents 100 to 200 and no surface origin, x = 60
    // becomes 50 x 200 / 100 + 5 = 105.
    return {mulDivRound(int64_t(x) - m.windowOrg.x, m.viewportExt.cx, m.windowExt.cx) +
                m.viewportOrg.x - m.surfaceOrigin.x,
            mulDivRound(int64_t(y) - m.windowOrg.y, m.viewportExt.cy, m.windowExt.cy) +
                m.viewportOrg.y - m.surfaceOrigin.y};
}

POINT toLogical(const Mapping& m, LONG x, LONG y) {
    // Undoes toDevice in reverse order with the extents swapped: 105 goes back to 100 x 100 / 200
    // + 10 = 60. Where the mapping shrinks, rounding loses the way back: at 3 units to a pixel, 1
    // maps to 0 and returns as 0.
    return {mulDivRound(int64_t(x) + m.surfaceOrigin.x - m.viewportOrg.x, m.windowExt.cx,
                        m.viewportExt.cx) +
                m.windowOrg.x,
            mulDivRound(int64_t(y) + m.surfaceOrigin.y - m.viewportOrg.y, m.windowExt.cy,
                        m.viewportExt.cy) +
                m.windowOrg.y};
}

Box deviceBox(const Dc& dc, int x, int y, int w, int h) {
    POINT a = toDevice(dc.mapping, x, y);
    // The far corner is added in 64 bits and clamped, so that a large x + w stops at the edge of
    // the range instead of wrapping to the other side.
    POINT b = toDevice(dc.mapping, LONG(std::clamp<int64_t>(int64_t(x) + w, INT32_MIN, INT32_MAX)),
                       LONG(std::clamp<int64_t>(int64_t(y) + h, INT32_MIN, INT32_MAX)));
    // The differences keep their sign, which tells the caller of mirroring: a height of 254 in
    // MM_LOMETRIC at 96 dots per inch gives h = -96.
    return {a.x, a.y, int64_t(b.x) - a.x, int64_t(b.y) - a.y};
}

RECT deviceRect(const Dc& dc, int left, int top, int right, int bottom) {
    const POINT a = toDevice(dc.mapping, left, top), b = toDevice(dc.mapping, right, bottom);
    // A negative extent swaps the corners on its axis, so they are sorted after mapping, not
    // before.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

int deviceWidth(const Mapping& m, LONG width) {
    // Absolute extents keep a mirrored axis from affecting the width. A width of 1 at 10 units to
    // a pixel rounds to 0 and is raised to 1 below.
    const LONG w =
        mulDivRound(width, std::abs(int64_t(m.viewportExt.cx)), std::abs(int64_t(m.windowExt.cx)));
    return std::max<LONG>(w < 0 ? -w : w, 1);
}

bool setMapMode(Dc& dc, int mode) {
    Mapping& m = dc.mapping;
    // Units per inch of the fixed modes, against the device's dots per inch.
    int units = 0;
    switch (mode) {
        case MM_TEXT:
            m.windowExt = {1, 1};
            m.viewportExt = {1, 1};
            m.mode = mode;
            return true;
        // MM_ISOTROPIC starts out with the extents of MM_LOMETRIC, but setExtent may change them
        // later.
        case MM_LOMETRIC:
        case MM_ISOTROPIC:
            units = 254;
            break;
        case MM_HIMETRIC:
            units = 2540;
            break;
        case MM_LOENGLISH:
            units = 100;
            break;
        case MM_HIENGLISH:
            units = 1000;
            break;
        case MM_TWIPS:
            units = 1440;
            break;
        // The extents of the previous mode stay in force until the caller sets others.
        case MM_ANISOTROPIC:
            m.mode = mode;
            return true;
        default:
            return false;
    }
    m.windowExt = {units, units};
    // One inch of logical units maps to one inch of device dots. The vertical extent is negative
    // because y grows upwards in these modes and downwards on the device.
    m.viewportExt = {dc.device.dpiX, -dc.device.dpiY};
    m.mode = mode;
    return true;
}

}  // namespace win::gdi

namespace win {

using namespace gdi;

namespace {

template <class F>
BOOL onMapping(HDC hdc, F&& f) {
    // Goes through withDc, not setState: the callers here only read the mapping or convert points
    // with it.
    return withDc(hdc, FALSE, [&](Dc& dc) {
        f(dc.mapping);
        return TRUE;
    });
}

BOOL setOrigin(HDC hdc, GdiCall call, POINT Mapping::*origin, int x, int y, POINT* old) {
    return setState(hdc, FALSE, Call(call, {x, y}), [&](Dc& dc) {
        // The old origin is read before it is overwritten; callers who don't want it pass null.
        if (old != nullptr) *old = dc.mapping.*origin;
        dc.mapping.*origin = {x, y};
        return TRUE;
    });
}

// MM_ISOTROPIC: the viewport extent narrowed on the axis whose logical unit
// is longer on the device, so that units are as long on both.
void makeIsotropic(Dc& dc) {
    Mapping& m = dc.mapping;
    // setExtent calls this for MM_ANISOTROPIC too, where the two scales are independent and must
    // stay as set.
    if (m.mode != MM_ISOTROPIC) return;
    const int64_t wx = std::abs(int64_t(m.windowExt.cx)), wy = std::abs(int64_t(m.windowExt.cy));
    const int64_t vx = std::abs(int64_t(m.viewportExt.cx)),
                  vy = std::abs(int64_t(m.viewportExt.cy));
    const int64_t dx = dc.device.dpiX, dy = dc.device.dpiY;
    // Unit lengths in inches: vx / (wx dx) and vy / (wy dy).
    const __int128 ux = __int128(vx) * wy * dy, uy = __int128(vy) * wx * dx;
    auto sign = [](LONG v) { return v < 0 ? -1 : 1; };
    if (ux > uy) {
        // With a window of 100 x 100, a viewport of 300 x 200 and equal resolutions, cx becomes
        // 200. The direction of the axis is kept, and the floor of 1 keeps the extent from
        // becoming zero, by which toLogical would divide.
        const LONG nx = std::max<LONG>(mulDivRound(vy * wx, dx, wy * dy), 1);
        m.viewportExt.cx = sign(m.viewportExt.cx) * nx;
    } else if (uy > ux) {
        const LONG ny = std::max<LONG>(mulDivRound(vx * wy, dy, wx * dx), 1);
        m.viewportExt.cy = sign(m.viewportExt.cy) * ny;
    }
}

BOOL setExtent(HDC hdc, GdiCall call, SIZE Mapping::*extent, int x, int y, SIZE* old) {
    // Extents serve as divisors in both directions, so zero is refused in every mode, even where
    // the extents would not change.
    if (x == 0 || y == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return setState(hdc, FALSE, Call(call, {x, y}), [&](Dc& dc) {
        Mapping& m = dc.mapping;
        if (old != nullptr) *old = m.*extent;
        // In the other modes the extents follow from the mode: the call succeeds and reports the
        // old extent, but changes nothing.
        if (m.mode == MM_ISOTROPIC || m.mode == MM_ANISOTROPIC) {
            m.*extent = {x, y};
            // Runs after either extent changes and only ever narrows the viewport. Setting the
            // window extent last can therefore shrink a viewport chosen earlier.
            makeIsotropic(dc);
        }
        return TRUE;
    });
}

BOOL getExtent(HDC hdc, SIZE Mapping::*extent, SIZE* out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return onMapping(hdc, [&](Mapping& m) { *out = m.*extent; });
}

BOOL convert(HDC hdc, POINT* points, int count, POINT (*f)(const Mapping&, LONG, LONG)) {
    // A count of zero succeeds even with a null array. The points are converted in place.
    if (count < 0 || (count > 0 && points == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return onMapping(hdc, [&](Mapping& m) {
        for (int i = 0; i < count; ++i) points[i] = f(m, points[i].x, points[i].y);
    });
}

}  // namespace

int SetMapMode(HDC hdc, int mode) noexcept {
    // The modes are consecutive and setMapMode handles each of them, so its result needs no check
    // below. 0 is free to mean failure, as MM_TEXT is 1.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return setState(hdc, 0, Call(GdiCall::SetMapMode, {mode}), [&](Dc& dc) {
        const int old = dc.mapping.mode;
        setMapMode(dc, mode);
        return old;
    });
}

int GetMapMode(HDC hdc) noexcept {
    // Remains 0, the failure value, when the lambda does not run.
    int mode = 0;
    onMapping(hdc, [&](Mapping& m) { mode = m.mode; });
    return mode;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) noexcept {
    return setOrigin(hdc, GdiCall::SetWindowOrgEx, &Mapping::windowOrg, x, y, old);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) noexcept {
    return setOrigin(hdc, GdiCall::SetViewportOrgEx, &Mapping::viewportOrg, x, y, old);
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) noexcept {
    return setExtent(hdc, GdiCall::SetWindowExtEx, &Mapping::windowExt, x, y, old);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) noexcept {
    return setExtent(hdc, GdiCall::SetViewportExtEx, &Mapping::viewportExt, x, y, old);
}

BOOL GetWindowExtEx(HDC hdc, SIZE* extent) noexcept {
    return getExtent(hdc, &Mapping::windowExt, extent);
}

BOOL GetViewportExtEx(HDC hdc, SIZE* extent) noexcept {
    return getExtent(hdc, &Mapping::viewportExt, extent);
}

BOOL GetWindowOrgEx(HDC hdc, POINT* org) noexcept {
    return onMapping(hdc, [&](Mapping& m) {
        // A null pointer is tolerated here, whereas getExtent fails on it.
        if (org != nullptr) *org = m.windowOrg;
    });
}

BOOL GetViewportOrgEx(HDC hdc, POINT* org) noexcept {
    return onMapping(hdc, [&](Mapping& m) {
        if (org != nullptr) *org = m.viewportOrg;
    });
}

// Device points as callers see them: a window DC's client coordinates, not
// its surface's.
BOOL DPtoLP(HDC hdc, POINT* points, int count) noexcept {
    return convert(hdc, points, count, [](const Mapping& m, LONG x, LONG y) {
        // toLogical adds the surface origin, so it is subtracted first and the two cancel out:
        // client point (0, 0) stays the client's corner wherever the window lies on its surface.
        return toLogical(m, x - m.surfaceOrigin.x, y - m.surfaceOrigin.y);
    });
}

BOOL LPtoDP(HDC hdc, POINT* points, int count) noexcept {
    return convert(hdc, points, count, [](const Mapping& m, LONG x, LONG y) {
        POINT p = toDevice(m, x, y);
        // Adds back the surface origin that toDevice took off, giving client coordinates again.
        return POINT{p.x + m.surfaceOrigin.x, p.y + m.surfaceOrigin.y};
    });
}

}  // namespace win
