// The Hot Spot (object code 13): a click target shown as a red frame with a
// red pattern while editing and not drawn at all in run mode.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/module.h>
#include <win/paint.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/record.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Paints a framed, patterned box, lets the user drag out a new one, and leaves geometry such as
// hit testing, moving and resizing to the shared MKP_sized functions. The table at the end ties
// these together for the engine. create runs a modal drag that calls bandFigure back with only a
// DC and two points, so the pattern brush is handed over in a file-level variable that is set just
// for that drag. Painting and dragging both line the pattern up through alignPattern before they
// select the brush.
constexpr uint32_t kSize = 30;
constexpr int kPatternBitmap = 202;
constexpr win::COLORREF kRed = 0x0000FF, kWhite = 0xFFFFFF;

// The pattern brush lined up with the box's left, top against the window
// origin.
void alignPattern(win::HDC dc, win::HBRUSH brush, int32_t left, int32_t top) {
    // Call this before selecting the brush, since GDI applies a new origin to the next brush
    // selected. The offsets are distances modulo 8: a left of 21 with the window origin at 0 gives
    // 5.
    win::POINT org{};
    win::GetWindowOrgEx(dc, &org);
    win::UnrealizeObject(brush);
    win::SetBrushOrgEx(dc, int(std::llabs(int64_t(left) - org.x) % 8),
                       int(std::llabs(int64_t(top) - org.y) % 8), nullptr);
}

void paint(Annotation* ann, uint8_t* rec, win::HDC dc) {
    if (ann->run_mode == 2) return;
    const SizedBox b = MKP_sized_get(rec);
    const win::POINT a = MKP_view_to_device(ann, {b.left, b.top});
    const win::POINT c =
        MKP_view_to_device(ann, {MKP_add32(b.left, b.width), MKP_add32(b.top, b.height)});
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    // A monochrome pattern brush has no colours of its own: its 0 bits take the text colour and
    // its 1 bits the background colour.
    const win::COLORREF text = win::SetTextColor(dc, kRed);
    const win::COLORREF back = win::SetBkColor(dc, kWhite);
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, kRed);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    const win::HGDIOBJ previousBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    win::Rectangle(dc, a.x, a.y, c.x, c.y);

    // R2_MASKPEN ANDs the pattern with the pixels already there. White leaves a pixel as it was
    // and red keeps only its red part, so 0x80C040 becomes 0x000040. The frame stays red under
    // either colour.
    win::SetROP2(dc, win::R2_MASKPEN);
    win::SelectObject(dc, win::GetStockObject(win::NULL_PEN));
    win::HBITMAP bitmap =
        win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(kPatternBitmap));
    win::HBRUSH brush = bitmap ? win::CreatePatternBrush(bitmap) : win::HBRUSH();
    // Without the bitmap or the brush the box still shows, as a frame alone.
    if (brush) {
        alignPattern(dc, brush, a.x, a.y);
        win::SelectObject(dc, brush);
        win::Rectangle(dc, a.x, a.y, c.x, c.y);
    }
    // The old brush and pen go back first, because a GDI object must not be deleted while it is
    // selected.
    win::SelectObject(dc, previousBrush);
    win::SelectObject(dc, previousPen);
    if (brush) win::DeleteObject(brush);
    if (bitmap) win::DeleteObject(bitmap);
    win::DeleteObject(pen);
    win::SetBkColor(dc, back);
    win::SetTextColor(dc, text);
    win::SetROP2(dc, rop);
}

int attributeSet(Annotation*, uint8_t*, uint16_t, uintptr_t) {
    return 0;
}
int attributeGet(Annotation*, uint8_t*, uint16_t, uintptr_t*) {
    return 0;
}

MKP_error_code prepare(Annotation*, uint8_t*) {
    return MKP_SUCCESS;
}

// Non-null while a drag is under way. create tests it before loading anything, because a nested
// call would replace the brush the running drag still draws with.
RubberBandState* runningBand = nullptr;
win::HBRUSH bandBrush{};

// The band is drawn in XOR with a white pen and the pattern in white on
// black, so that a second drawing erases it.
void bandFigure(win::HDC dc, win::POINT a, win::POINT b) {
    win::SetTextColor(dc, kWhite);
    const win::HGDIOBJ previous = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    alignPattern(dc, bandBrush, b.x, b.y);
    win::SelectObject(dc, bandBrush);
    // The drag may go in any direction: a (50, 60) and b (20, 90) give the rectangle 20, 60, 50,
    // 90.
    win::Rectangle(dc, std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                   std::max(a.y, b.y));
    win::SelectObject(dc, previous);
}

MKP_error_code create(Annotation* ann, win::HWND host, win::POINT logical, uint8_t* rec) {
    if (runningBand != nullptr) return MKP_SUCCESS;
    win::HBITMAP bitmap =
        win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(kPatternBitmap));
    if (!bitmap) return MKP_ERR_OUT_OF_MEMORY;
    bandBrush = win::CreatePatternBrush(bitmap);
    if (!bandBrush) {
        win::DeleteObject(bitmap);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    win::POINT a, b;
    // Black inverted: the white pen on a black background.
    const int end = MKP_rubber_band_run(ann, host, logical, 0x000000, win::PS_SOLID, &runningBand,
                                        bandFigure, &a, &b);
    // Freed before the result is examined, so that accepted, cancelled and failed drags all
    // release the brush and the bitmap.
    win::DeleteObject(bandBrush);
    bandBrush = {};
    win::DeleteObject(bitmap);
    if (end == kBandRunning) return MKP_SUCCESS;
    if (end < 0) return end;
    // A band of no width or no height is cancelled.
    if (end != kBandAccepted || a.x == b.x || a.y == b.y) return MKP_ERR_INTERRUPTED;
    MKP_sized_store(ann, rec, a, b);
    rec[kOffReady] = 1;
    MKP_paint_new_object(ann, host, kHotSpotType.ops, rec);
    return MKP_SUCCESS;
}

}  // namespace

const MKP_object_type kHotSpotType = {
    MKP_OBJECT_HOT_SPOT,
    kSize,
    {
        paint,
        MKP_sized_hit_test,
        MKP_sized_bounds_get,
        MKP_sized_move,
        MKP_sized_resize,
        MKP_sized_pen_extent_get,
        MKP_sized_rotate_bounding,
        MKP_sized_mirror,
        MKP_sized_flip,
        attributeSet,
        attributeGet,
        nullptr,  // edit
        nullptr,  // activate
        MKP_sized_frame_get,
    },
    prepare,
    create,
    MKP_sized_from_block,
    MKP_sized_describe,
};

}  // namespace mkp
