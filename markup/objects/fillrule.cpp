// The fill rule of closed shapes.
#include <win/dc.h>
#include <win/gdiobj.h>

#include "engine/record.h"
#include "objects/types.h"

namespace mkp {

namespace {

// GetDeviceCaps(TECHNOLOGY) of a metafile DC.
constexpr int kTechnologyMetafile = 5;

}  // namespace

// Selects the raster operation and brush for the next shape and keeps the old ones in state for
// MKP_fill_end. With neither mode bit set the interior stays untouched; with both, opaque wins.
void MKP_fill_begin(win::HDC dc, win::HDC screen, uint16_t mode, uint16_t pattern,
                    win::COLORREF foreground, win::COLORREF background, win::POINT firstCorner,
                    FillState* state) noexcept {
    state->brush = win::HBRUSH();
    if ((mode & (MKP_PAINT_OPAQUE | MKP_PAINT_TINTED)) == 0) {
        state->rop = win::SetROP2(dc, win::R2_COPYPEN);
        state->previous = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
        return;
    }
    state->rop =
        win::SetROP2(dc, (mode & MKP_PAINT_OPAQUE) != 0 ? win::R2_COPYPEN : win::R2_MASKPEN);
    const bool hatched = pattern < MKP_PATTERN_SOLID;
    state->brush = hatched
                       ? win::CreateHatchBrush(pattern, win::GetNearestColor(screen, foreground))
                       : win::CreateSolidBrush(win::GetNearestColor(screen, background));
    if (hatched && state->brush) {
        win::UnrealizeObject(state->brush);
        if (win::GetDeviceCaps(dc, win::TECHNOLOGY) != kTechnologyMetafile) {
            win::POINT origin{};
            // Ties the 8-pixel hatch to the shape's corner, so the pattern moves with it. A corner
            // at x 21 with window origin 0 gives 21 % 8 = 5.
            win::GetWindowOrgEx(dc, &origin);
            win::SetBrushOrgEx(dc, int((int64_t(firstCorner.x) - origin.x) % 8),
                               int((int64_t(firstCorner.y) - origin.y) % 8), nullptr);
        }
    }
    // If no brush could be made, the shape is drawn unfilled.
    win::HGDIOBJ brush =
        state->brush ? win::HGDIOBJ(state->brush) : win::GetStockObject(win::NULL_BRUSH);
    state->previous = win::SelectObject(dc, brush);
}

// The old brush goes back first, as a selected brush must not be deleted. Clearing the handle
// keeps a second call from deleting it again.
void MKP_fill_end(win::HDC dc, FillState* state) noexcept {
    win::SelectObject(dc, state->previous);
    win::SetROP2(dc, state->rop);
    if (state->brush) win::DeleteObject(state->brush);
    state->brush = win::HBRUSH();
}

}  // namespace mkp
