// Entering point lists on the host: the Polygon and the Polyline vertex by
// vertex with clicks, the Freehand stroke from every pointer move while the
// button is held. The points collect in window client coordinates in a
// buffer that grows geometrically; each figure is drawn in XOR.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/input.h>
#include <win/message.h>
#include <win/paint.h>
#include <win/system.h>
#include <win/update.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/tracking.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

namespace {

// Runs one modal entry at a time per figure type: MKP_point_list_create allocates a
// PointEntryState, hands it to a window procedure as reference data and pumps messages on the
// address of its end field. The procedures append to points, draw through the shared dc and set
// end to accepted or cancelled. On acceptance the points are turned into logical coordinates and
// the buffer passes to the caller; otherwise it is freed. Because drawing is XOR, each segment
// must be redrawn with exactly the same ends to vanish, so anchor and current may change only
// after the old line is erased.
constexpr int kCreationCursor = 101;

// PointListClickState and FreehandCaptureState in one: the click fields
// stay unused by the Freehand.
struct PointEntryState {
    // The ends of the rubber line now on screen; equal ends mean the pointer has not moved since
    // the last click.
    win::POINT anchor, current;
    win::HDC dc;
    // The procedures act only while this is kTrackRunning, so messages arriving after the end
    // change nothing. It is never set before the pump and starts from the zeroed allocation.
    int end;
    win::POINT* points;  // engine memory
    uint32_t count, capacity;
    win::DWORD lastClick;  // 0 for none
    win::UINT doubleClickTime;
};

// One slot per figure type, indexed by object code minus MKP_OBJECT_POLYGON and shared by all
// hosts. A filled slot stops a second entry of that type from starting while the first one pumps
// messages.
PointEntryState* running[3] = {};

void segment(win::HDC dc, win::POINT a, win::POINT b) {
    MKP_draw_line(dc, a.x, a.y, b.x, b.y);
}

// Room for at least `needed` points, the capacity doubling.
bool reserve(PointEntryState* s, uint32_t needed) {
    if (needed <= s->capacity) return true;
    // Computed in 64 bits so the doubling cannot wrap: capacity 2 with 3 needed gives 4, then 5
    // needed gives 8. On failure the old buffer, count and capacity stay valid, so a caller may
    // simply drop the point.
    const uint64_t capacity = std::max<uint64_t>(needed, uint64_t(s->capacity) * 2);
    if (capacity > UINT32_MAX / sizeof(win::POINT)) return false;
    auto* grown = static_cast<win::POINT*>(MKP_mem_alloc(size_t(capacity) * sizeof(win::POINT)));
    if (grown == nullptr) return false;
    std::memcpy(grown, s->points, size_t(s->count) * sizeof(win::POINT));
    MKP_mem_free(s->points);
    s->points = grown;
    s->capacity = uint32_t(capacity);
    return true;
}

// The limit is exclusive and holds for each axis separately: within 3 accepts differences up to 2.
// The 64-bit differences cannot overflow.
bool near(win::POINT a, win::POINT b, int64_t within) {
    return std::llabs(int64_t(a.x) - b.x) < within && std::llabs(int64_t(a.y) - b.y) < within;
}

// A second XOR pass over the same edges restores the pixels beneath. Comparing i + 1 with count
// avoids the unsigned wrap that count - 1 would have on an empty list.
void eraseEdges(PointEntryState* s) {
    for (uint32_t i = 0; i + 1 < s->count; ++i) segment(s->dc, s->points[i], s->points[i + 1]);
}

// Either adds a vertex or closes the figure. A click within 2 pixels of the first vertex, a
// double-click message or a second press inside the double-click time closes it, and p itself is
// then not stored.
void polygonClick(PointEntryState* s, win::UINT message, win::POINT p) {
    const win::POINT first = s->points[0];
    const bool nearFirst = near(first, p, 3);
    // Moving 4 or more pixels on either axis since the last vertex breaks up a quick pair: with
    // lastClick at 0 the elapsed time becomes the whole tick count, normally far above
    // doubleClickTime.
    if (!near(s->current, s->anchor, 4)) s->lastClick = 0;
    const win::DWORD now = win::GetTickCount();
    // The unsigned 32-bit difference stays right when the tick count wraps between two clicks.
    if (message == win::WM_LBUTTONDOWN && !nearFirst &&
        win::DWORD(now - s->lastClick) > s->doubleClickTime) {
        if (reserve(s, std::max<uint32_t>(s->count + 1, 3))) s->points[s->count++] = p;
        s->lastClick = now;
        s->anchor = s->current = p;
        // The rubber line to the clicked point is left standing as the finished edge; the new one
        // starts with no length, which the next move erases before drawing its own.
        segment(s->dc, s->anchor, s->current);
        return;
    }
    if (message == win::WM_LBUTTONDOWN && !nearFirst) {
        // The second click of a quick pair takes its vertex back.
        if (s->count > 1) --s->count;
        // With the count already lowered, this is the vertex before the one taken back, so the XOR
        // line from anchor removes the edge between the two.
        s->current = s->points[s->count - 1];
        segment(s->dc, s->anchor, s->current);
    } else {
        // Erases the open rubber line; current then becomes the last stored vertex, from which the
        // closing edge starts.
        segment(s->dc, s->anchor, s->current);
        s->current = s->points[s->count - 1];
    }
    // A Polygon is accepted with at least three points: closing with one vertex stores the first
    // three times. The padding needs no reserve, as its buffer starts with room for three and
    // never shrinks.
    s->anchor = first;
    while (s->count < 3) s->points[s->count++] = first;
    s->end = kTrackAccepted;
    segment(s->dc, first, s->current);
}

// A click adds its point when it comes later than the double-click time after lastClick, and ends
// the line when it is quick or a double-click message. With a time of 500, a click at tick 10000
// after a move adds its point; an unmoved one at 10200 has 200 elapsed, so it ends the line
// without storing a duplicate.
void polylineClick(PointEntryState* s, win::UINT message, win::POINT p) {
    const bool moved = s->current.x != s->anchor.x || s->current.y != s->anchor.y;
    // A click after a move is always measured from 0, so even a double-click message then stores
    // its point before ending the line.
    if (moved) s->lastClick = 0;
    const win::DWORD now = win::GetTickCount();
    const win::DWORD elapsed = now - s->lastClick;
    if (elapsed > s->doubleClickTime && reserve(s, std::max<uint32_t>(s->count + 1, 2))) {
        s->points[s->count++] = p;
    }
    if (message == win::WM_LBUTTONDBLCLK || elapsed <= s->doubleClickTime) s->end = kTrackAccepted;
    s->anchor = s->current = p;
    // Only a click that followed a move starts the timing of a quick pair.
    if (moved) s->lastClick = now;
    segment(s->dc, s->anchor, s->current);
}

// Shared body of the two click-driven procedures. refData is the PointEntryState given to
// MKP_track_begin, so that state must outlive the subclass.
win::LRESULT clickProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                       win::UINT_PTR, win::DWORD_PTR refData, bool polygon) {
    auto* s = reinterpret_cast<PointEntryState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            if (s->end == kTrackRunning) {
                // Erase, move, redraw: the old line has to go while current still holds its end.
                segment(s->dc, s->anchor, s->current);
                s->current = MKP_track_pointer(lParam);
                segment(s->dc, s->anchor, s->current);
            }
            return 0;
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONDBLCLK:
            if (s->end == kTrackRunning) {
                if (polygon)
                    polygonClick(s, message, MKP_track_pointer(lParam));
                else
                    polylineClick(s, message, MKP_track_pointer(lParam));
            }
            return 0;
        case win::WM_RBUTTONDOWN:
            if (s->end == kTrackRunning) {
                // Cancelling wipes the finished edges first, then the rubber line, which is not
                // among the stored points.
                if (s->count >= 2) eraseEdges(s);
                segment(s->dc, s->anchor, s->current);
                s->end = kTrackCancelled;
            }
            return 0;
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

win::LRESULT polygonProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                         win::UINT_PTR id, win::DWORD_PTR refData) {
    return clickProc(hwnd, message, wParam, lParam, id, refData, true);
}
win::LRESULT polylineProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                          win::UINT_PTR id, win::DWORD_PTR refData) {
    return clickProc(hwnd, message, wParam, lParam, id, refData, false);
}

win::LRESULT freehandProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                          win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<PointEntryState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            // Room is made before drawing. If it fails, the move is skipped with nothing drawn,
            // and the next stored point joins straight to the last one kept.
            if (s->end == kTrackRunning && reserve(s, s->count + 1)) {
                const win::POINT p = MKP_track_pointer(lParam);
                segment(s->dc, s->points[s->count - 1], p);
                s->points[s->count++] = p;
            }
            return 0;
        case win::WM_LBUTTONUP:
            if (s->end == kTrackRunning) s->end = kTrackAccepted;
            return 0;
        case win::WM_RBUTTONDOWN:
            if (s->end == kTrackRunning) {
                if (s->count > 1) eraseEdges(s);
                s->end = kTrackCancelled;
            }
            return 0;
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Returns interrupted when the user cancels, with *points null. A success with *points null means
// an entry of this type is already running, so callers must test the pointer too. On a completed
// entry the caller owns *points, which is engine memory.
MKP_error_code MKP_point_list_create(Annotation* ann, win::HWND host, win::POINT logical,
                                     uint8_t* rec, win::POINT** points, uint32_t* count) noexcept {
    *points = nullptr;
    *count = 0;
    const uint16_t code = MKP_rec_code(rec);
    // Also keeps the slot index within 0 to 2.
    if (code < MKP_OBJECT_POLYGON || code > MKP_OBJECT_FREEHAND) return MKP_ERR_OBJECT_CODE_INVALID;
    PointEntryState*& slot = running[code - MKP_OBJECT_POLYGON];
    if (slot != nullptr) return MKP_SUCCESS;
    win::HDC dc = win::GetDC(host);
    if (!dc) return MKP_ERR_OUT_OF_MEMORY;
    auto* s = static_cast<PointEntryState*>(MKP_mem_alloc_zero(sizeof(PointEntryState)));
    const uint32_t initial = code == MKP_OBJECT_POLYGON ? 3 : 2;
    auto* buffer = static_cast<win::POINT*>(MKP_mem_alloc(initial * sizeof(win::POINT)));
    if (s == nullptr || buffer == nullptr) {
        if (buffer != nullptr) MKP_mem_free(buffer);
        if (s != nullptr) MKP_mem_free(s);
        win::ReleaseDC(host, dc);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    slot = s;
    win::POINT origin = MKP_view_origin_get(ann, host);
    win::POINT press = MKP_view_to_device(ann, logical);
    // Client is device less the view origin: device x 300 with origin 100 gives 200. The
    // procedures get pointer positions in the same client terms.
    press = {press.x - origin.x, press.y - origin.y};
    s->anchor = s->current = press;
    s->dc = dc;
    s->points = buffer;
    s->capacity = initial;
    s->points[0] = press;
    s->count = 1;
    // The press is stored twice, so a stroke without any move still has two points.
    if (code == MKP_OBJECT_FREEHAND) s->points[s->count++] = press;
    s->doubleClickTime = win::GetDoubleClickTime();

    MKP_track_session session{};
    MKP_track_begin(host, &session,
                    code == MKP_OBJECT_POLYGON    ? polygonProc
                    : code == MKP_OBJECT_POLYLINE ? polylineProc
                                                  : freehandProc,
                    s, kCreationCursor);
    const win::COLORREF colour = MKP_rec_get<uint32_t>(rec, 20);
    win::SetROP2(dc, win::R2_XORPEN);
    // XOR with the complement shows the true colour over white: colour 0x0000FF gives pen
    // 0xFFFF00, and 0xFFFF00 ^ 0xFFFFFF is 0x0000FF. The mask clears the unused top byte.
    win::HPEN pen = win::CreatePen(win::PS_SOLID, 1, ~colour & 0xFFFFFF);
    const win::HGDIOBJ previousPen = win::SelectObject(dc, pen);
    win::SetBkColor(dc, colour);

    MKP_track_pump(host, &s->end);

    // The pen must leave the DC before it can be deleted.
    win::SelectObject(dc, previousPen);
    win::DeleteObject(pen);
    win::ReleaseDC(host, dc);
    MKP_track_release(&session);

    MKP_error_code result = MKP_ERR_INTERRUPTED;
    if (s->end == kTrackAccepted) {
        // Read again instead of reusing the starting value, so the points are converted with the
        // origin in force after the pump.
        origin = MKP_view_origin_get(ann, host);
        // Starts inside out so that the first point sets all four edges; an accepted list is never
        // empty.
        win::RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (uint32_t i = 0; i < s->count; ++i) {
            win::POINT& p = s->points[i];
            p = {MKP_add32(p.x, origin.x), MKP_add32(p.y, origin.y)};
            box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
                   std::max(box.bottom, p.y)};
            // Must follow the box update, which needs the point still in device coordinates.
            p = MKP_view_to_logical(ann, p);
        }
        rec[kOffReady] = 1;
        *points = s->points;
        *count = s->count;
        // Ownership has passed to the caller; clearing the field keeps the cleanup below from
        // freeing the buffer.
        s->points = nullptr;
        int32_t half = 0;
        if (code == MKP_OBJECT_FREEHAND)
            half = MKP_view_length_to_device(ann, MKP_rec_get<uint16_t>(rec, 14)) / 2;
        // Back to client coordinates. The extra 1 is there because a RECT excludes its right and
        // bottom edges: right 300, origin 100 and half 2 give 203.
        const win::RECT dirty{MKP_add32(box.left, -int64_t(origin.x) - half),
                              MKP_add32(box.top, -int64_t(origin.y) - half),
                              MKP_add32(box.right, -int64_t(origin.x) + half + 1),
                              MKP_add32(box.bottom, -int64_t(origin.y) + half + 1)};
        win::InvalidateRect(host, &dirty, win::FALSE);
        result = MKP_SUCCESS;
    }
    if (s->points != nullptr) MKP_mem_free(s->points);
    MKP_track_finish(host, &session);
    // Cleared before the state is freed, so the slot never points at released memory.
    slot = nullptr;
    MKP_mem_free(s);
    return result;
}

}  // namespace mkp
