// Mapping modes: logical to device coordinates and back.
#include "mapping.h"

#include <algorithm>

#include "gdi_internal.h"

namespace win::gdi {

namespace {

// a x b / c rounded to the nearest, halves away from zero, clamped to LONG.
LONG mulDivRound(int64_t a, int64_t b, int64_t c) {
    if (c < 0) {
        b = -b;
        c = -c;
    }
    __int128 n = __int128(a) * b;
    __int128 q = ((n < 0 ? -n : n) * 2 + c) / (2 * __int128(c));
    if (n < 0) q = -q;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < INT32_MIN) return INT32_MIN;
    return LONG(q);
}

}  // namespace

POINT toDevice(const Mapping& m, LONG x, LONG y) {
    return {mulDivRound(int64_t(x) - m.windowOrg.x, m.viewportExt.cx, m.windowExt.cx) +
                m.viewportOrg.x - m.surfaceOrigin.x,
            mulDivRound(int64_t(y) - m.windowOrg.y, m.viewportExt.cy, m.windowExt.cy) +
                m.viewportOrg.y - m.surfaceOrigin.y};
}

POINT toLogical(const Mapping& m, LONG x, LONG y) {
    return {mulDivRound(int64_t(x) + m.surfaceOrigin.x - m.viewportOrg.x, m.windowExt.cx,
                        m.viewportExt.cx) +
                m.windowOrg.x,
            mulDivRound(int64_t(y) + m.surfaceOrigin.y - m.viewportOrg.y, m.windowExt.cy,
                        m.viewportExt.cy) +
                m.windowOrg.y};
}

Box deviceBox(const Dc& dc, int x, int y, int w, int h) {
    POINT a = toDevice(dc.mapping, x, y);
    POINT b = toDevice(dc.mapping, LONG(std::clamp<int64_t>(int64_t(x) + w, INT32_MIN, INT32_MAX)),
                       LONG(std::clamp<int64_t>(int64_t(y) + h, INT32_MIN, INT32_MAX)));
    return {a.x, a.y, int64_t(b.x) - a.x, int64_t(b.y) - a.y};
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
        case MM_ANISOTROPIC:
            m.mode = mode;
            return true;
        default:
            return false;
    }
    m.windowExt = {units, units};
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
    return locked(FALSE, [&]() -> BOOL {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return FALSE;
        f(dc->mapping);
        return TRUE;
    });
}

BOOL setOrigin(HDC hdc, POINT Mapping::*origin, int x, int y, POINT* old) {
    return onMapping(hdc, [&](Mapping& m) {
        if (old != nullptr) *old = m.*origin;
        m.*origin = {x, y};
    });
}

BOOL convert(HDC hdc, POINT* points, int count, POINT (*f)(const Mapping&, LONG, LONG)) {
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
    return locked(0, [&]() -> int {
        Dc* dc = findDc(hdc);
        if (dc == nullptr) return 0;
        int old = dc->mapping.mode;
        if (!setMapMode(*dc, mode)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        return old;
    });
}

int GetMapMode(HDC hdc) noexcept {
    int mode = 0;
    onMapping(hdc, [&](Mapping& m) { mode = m.mode; });
    return mode;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) noexcept {
    return setOrigin(hdc, &Mapping::windowOrg, x, y, old);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) noexcept {
    return setOrigin(hdc, &Mapping::viewportOrg, x, y, old);
}

BOOL GetWindowOrgEx(HDC hdc, POINT* org) noexcept {
    return onMapping(hdc, [&](Mapping& m) {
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
        return toLogical(m, x - m.surfaceOrigin.x, y - m.surfaceOrigin.y);
    });
}

BOOL LPtoDP(HDC hdc, POINT* points, int count) noexcept {
    return convert(hdc, points, count, [](const Mapping& m, LONG x, LONG y) {
        POINT p = toDevice(m, x, y);
        return POINT{p.x + m.surfaceOrigin.x, p.y + m.surfaceOrigin.y};
    });
}

}  // namespace win
