// A DC's saved states, mix and fill modes, brush origin, text alignment and
// current position.
#include <win/error.h>

#include <utility>

#include "gdi_internal.h"

namespace win {

using namespace gdi;

namespace {

// A COLORREF of a surface pixel.
COLORREF colourOf(uint32_t px) {
    // A pixel holds red in its high byte and a COLORREF holds it in the low one, so 0xFF8000
    // becomes 0x0080FF.
    return RGB(BYTE(px >> 16), BYTE(px >> 8), BYTE(px));
}

// The false answered here turns into the 0 or FALSE that the callers return for failure.
bool refused() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

}  // namespace

int SaveDC(HDC hdc) noexcept {
    return setState(hdc, 0, Call(GdiCall::SaveDC, {}), [&](Dc& dc) -> int {
        // The cast copies just the DcState part of the DC, without the list of saved states. The
        // copy needs holds of its own, since the DC may select other objects and release the
        // present ones while it is saved.
        dc.saved.push_back(static_cast<const DcState&>(dc));
        holdState(dc.saved.back(), hdc.value);
        return int(dc.saved.size());
    });
}

BOOL RestoreDC(HDC hdc, int level) noexcept {
    return setState(hdc, FALSE, Call(GdiCall::RestoreDC, {level}), [&](Dc& dc) -> BOOL {
        const int64_t n = int64_t(dc.saved.size());
        // Positive levels count from the oldest state, starting at 1, as SaveDC returned them;
        // negative ones count back from the newest. With three saved, level 1 gives index 0 and
        // level -1 gives index 2. Level 0 names no state and is refused.
        const int64_t at = level > 0 ? int64_t(level) - 1 : n + level;
        if (level == 0 || at < 0 || at >= n) return refused();
        // The state at `at` becomes the DC's own, with its holds; the DC's
        // present state and the later saved ones let go of theirs.
        releaseState(dc);
        for (int64_t k = at + 1; k < n; ++k) releaseState(dc.saved[size_t(k)]);
        static_cast<DcState&>(dc) = std::move(dc.saved[size_t(at)]);
        // The restored state goes from the list as well, so it can be restored only once. Its
        // holds went to the DC with the move and must not be released here.
        dc.saved.resize(size_t(at));
        // The restored state may have another bitmap selected, and a memory DC draws through this
        // pointer, so it has to follow the bitmap.
        if (dc.kind == DcKind::Memory) dc.surface = &dc.bitmap->surface;
        return TRUE;
    });
}

int SetROP2(HDC hdc, int mode) noexcept {
    if (mode < R2_BLACK || mode > R2_WHITE) return refused();
    return setState(hdc, 0, Call(GdiCall::SetROP2, {mode}),
                    [&](Dc& dc) { return std::exchange(dc.rop2, mode); });
}

int GetROP2(HDC hdc) noexcept {
    return withDc(hdc, 0, [](Dc& dc) { return dc.rop2; });
}

int SetPolyFillMode(HDC hdc, int mode) noexcept {
    if (mode != ALTERNATE && mode != WINDING) return refused();
    return setState(hdc, 0, Call(GdiCall::SetPolyFillMode, {mode}),
                    [&](Dc& dc) { return std::exchange(dc.polyFillMode, mode); });
}

int GetPolyFillMode(HDC hdc) noexcept {
    return withDc(hdc, 0, [](Dc& dc) { return dc.polyFillMode; });
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) noexcept {
    return setState(hdc, FALSE, Call(GdiCall::SetBrushOrgEx, {x, y}), [&](Dc& dc) {
        if (old != nullptr) *old = dc.brushOrg;
        dc.brushOrg = {x, y};
        return TRUE;
    });
}

BOOL GetBrushOrgEx(HDC hdc, POINT* org) noexcept {
    if (org == nullptr) return refused();
    return withDc(hdc, FALSE, [&](Dc& dc) {
        *org = dc.brushOrg;
        return TRUE;
    });
}

UINT SetTextAlign(HDC hdc, UINT align) noexcept {
    // Failure is GDI_ERROR because 0 is a valid alignment, left and top. The flags are stored
    // unchecked.
    return setState(hdc, GDI_ERROR, Call(GdiCall::SetTextAlign, {int32_t(align)}),
                    [&](Dc& dc) { return std::exchange(dc.textAlign, align); });
}

UINT GetTextAlign(HDC hdc) noexcept {
    return withDc(hdc, GDI_ERROR, [](Dc& dc) { return dc.textAlign; });
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) noexcept {
    return setState(hdc, FALSE, Call(GdiCall::MoveToEx, {x, y}), [&](Dc& dc) {
        if (old != nullptr) *old = dc.position;
        dc.position = {x, y};
        return TRUE;
    });
}

COLORREF GetNearestColor(HDC hdc, COLORREF colour) noexcept {
    return withDc(hdc, CLR_INVALID, [&](Dc& dc) {
        const uint32_t px = resolveColour(dc, colour);
        // The surface decides when there is one, since a monochrome bitmap may be selected into a
        // DC whose device has colours. The device's depth counts only without a surface.
        const bool mono = dc.surface != nullptr ? dc.surface->monochrome : dc.device.depth() == 1;
        return colourOf(mono ? toMono(px) : px);
    });
}

}  // namespace win
