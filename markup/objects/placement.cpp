// Placing a box of a fixed size: a modal loop on the host in which the box
// follows the pointer, drawn inverted, until the left button is released.
#include <win/dc.h>
#include <win/draw.h>
#include <win/message.h>
#include <win/paint.h>
#include <win/subclass.h>
#include <win/window.h>

#include "engine/memory.h"
#include "engine/tracking.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Lets the user position a box of given width and height and reports its top left corner.
// MKP_placement_run allocates the state, hooks placementProc into the host window and pumps
// messages until the procedure sets end. The procedure moves the box by inverting it twice, once
// to erase and once to draw, so each figure call must be paired with another at the same position.
constexpr int kCreationCursor = 101;

struct PlacementState {
    win::POINT pointer;  // the box's centre, client coordinates
    int width, height;
    win::HDC dc;
    int end;
};

void figure(const PlacementState& s) {
    // Halves are cut to whole pixels: a width of 25 reaches 12 to each side and draws 24 wide.
    const win::RECT r{s.pointer.x - s.width / 2, s.pointer.y - s.height / 2,
                      s.pointer.x + s.width / 2, s.pointer.y + s.height / 2};
    win::InvertRect(s.dc, &r);
}

win::LRESULT placementProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam,
                           win::LPARAM lParam, win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<PlacementState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            // Once end is set the box has been erased, and a late move would leave an inverted one
            // behind.
            if (s->end == 0) {
                figure(*s);
                s->pointer = MKP_track_pointer(lParam);
                figure(*s);
            }
            return 0;
        case win::WM_LBUTTONUP:
            figure(*s);
            // The release position counts, even if no move message came before it.
            s->pointer = MKP_track_pointer(lParam);
            s->end = kBandAccepted;
            return 0;
        case win::WM_RBUTTONDOWN:
            figure(*s);
            s->end = kBandCancelled;
            return 0;
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

int MKP_placement_run(Annotation* ann, win::HWND host, win::POINT logical, int width, int height,
                      void** slot, win::POINT* corner) noexcept {
    if (*slot != nullptr) return kBandRunning;
    win::HDC dc = win::GetDC(host);
    if (!dc) return MKP_ERR_OUT_OF_MEMORY;
    auto* s = static_cast<PlacementState*>(MKP_mem_alloc(sizeof(PlacementState)));
    if (s == nullptr) {
        win::ReleaseDC(host, dc);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    *slot = s;
    win::POINT origin = MKP_view_origin_get(ann, host);
    const win::POINT press = MKP_view_to_device(ann, logical);
    *s = PlacementState{{press.x - origin.x, press.y - origin.y}, width, height, dc, 0};

    MKP_track_session session{};
    MKP_track_begin(host, &session, placementProc, s, kCreationCursor);
    figure(*s);
    MKP_track_pump(host, &s->end);
    win::ReleaseDC(host, dc);
    MKP_track_release(&session);

    const int end = s->end;
    if (end == kBandAccepted) {
        // The origin is read again in case the view moved during the loop. Pointer 100, width 25
        // and origin 300 give 100 - 12 + 300 = 388.
        origin = MKP_view_origin_get(ann, host);
        *corner = {s->pointer.x - width / 2 + origin.x, s->pointer.y - height / 2 + origin.y};
    }
    // The window procedure uses the state, so tracking ends before it is freed.
    MKP_track_finish(host, &session);
    *slot = nullptr;
    MKP_mem_free(s);
    return end;
}

}  // namespace mkp
