// The rubber band of interactive creation: a modal loop on the host window
// with the mouse captured and held to the client area, the figure drawn in
// XOR so that each pointer move costs two small drawings.
#include <win/cursor.h>
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/geometry.h>
#include <win/input.h>
#include <win/message.h>
#include <win/module.h>
#include <win/paint.h>
#include <win/subclass.h>
#include <win/window.h>

#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/tracking.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Lets the user drag a figure on the host window and returns its two corners. MKP_rubber_band_run
// draws the figure once, then pumps messages while bandProc erases and redraws it, until a button
// message sets the state's end to a nonzero value. The state is shared through the caller's slot,
// which is non-null for as long as the band runs and so blocks a second one.
constexpr int kCreationCursor = 101;

win::LRESULT bandProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<RubberBandState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            // Once end is set the figure has been erased, and drawing it again would leave marks
            // on the window.
            if (s->end == 0) {
                // Drawing the old figure again erases it, so current may change only between the
                // two calls.
                s->draw(s->dc, s->anchor, s->current);
                s->current = MKP_track_pointer(lParam);
                s->draw(s->dc, s->anchor, s->current);
            }
            return 0;
        case win::WM_LBUTTONUP:
            s->draw(s->dc, s->anchor, s->current);
            s->current = MKP_track_pointer(lParam);
            // A click without movement spans no area and counts as cancelled.
            s->end = s->current.x != s->anchor.x || s->current.y != s->anchor.y ? kBandAccepted
                                                                                : kBandCancelled;
            return 0;
        case win::WM_RBUTTONDOWN:
            s->draw(s->dc, s->anchor, s->current);
            s->end = kBandCancelled;
            return 0;
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int MKP_rubber_band_run(Annotation* ann, win::HWND host, win::POINT logical, win::COLORREF colour,
                        int penStyle, RubberBandState** slot,
                        void (*draw)(win::HDC, win::POINT, win::POINT), win::POINT* anchor,
                        win::POINT* current) noexcept {
    if (*slot != nullptr) return kBandRunning;
    win::HDC dc = win::GetDC(host);
    if (!dc) return MKP_ERR_OUT_OF_MEMORY;
    auto* s = static_cast<RubberBandState*>(MKP_mem_alloc(sizeof(RubberBandState)));
    if (s == nullptr) {
        win::ReleaseDC(host, dc);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    *slot = s;
    win::POINT origin = MKP_view_origin_get(ann, host);
    win::POINT press = MKP_view_to_device(ann, logical);
    // The state is kept in client coordinates, as the DC and the pointer messages are.
    press = {press.x - origin.x, press.y - origin.y};
    *s = RubberBandState{press, press, dc, 0, draw};

    MKP_track_session session{};
    MKP_track_begin(host, &session, bandProc, s, kCreationCursor);

    win::SetROP2(dc, win::R2_XORPEN);
    // XOR with the inverse colour shows the wanted colour on white: for 0x0000FF the pen is
    // 0xFFFF00, and white becomes 0x0000FF.
    win::HPEN pen = win::CreatePen(penStyle, 1, ~colour & 0xFFFFFF);
    win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    win::SetBkColor(dc, colour);
    win::HGDIOBJ previousBrush = win::SelectObject(dc, win::GetStockObject(win::NULL_BRUSH));
    draw(dc, s->anchor, s->current);

    MKP_track_pump(host, &s->end);

    // The pen must be out of the DC before it can be deleted.
    win::SelectObject(dc, previousBrush);
    win::SelectObject(dc, previousPen);
    win::DeleteObject(pen);
    win::ReleaseDC(host, dc);
    MKP_track_release(&session);

    // Copied because s is freed before the return.
    const int end = s->end;
    if (end == kBandAccepted) {
        // The origin is read again after the loop, so the corners match the view as it is at the
        // end. Without acceptance the caller's points stay untouched.
        origin = MKP_view_origin_get(ann, host);
        *anchor = {s->anchor.x + origin.x, s->anchor.y + origin.y};
        *current = {s->current.x + origin.x, s->current.y + origin.y};
    }
    MKP_track_finish(host, &session);
    *slot = nullptr;
    MKP_mem_free(s);
    return end;
}

// Paints straight to the host's DC, without waiting for a paint message.
void MKP_paint_new_object(Annotation* ann, win::HWND host, const MKP_object_ops& ops,
                          uint8_t* rec) noexcept {
    if (ops.paint == nullptr) return;
    MKP_host_dc h(ann, host);
    if (h.dc) ops.paint(ann, rec, h.dc);
}

}  // namespace mkp
