// The interactive move of the selection and the interactive resize from a
// selection handle: modal loops on the host that draw the outline in XOR
// while the mouse is captured, then one change with its undo records.
#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/message.h>
#include <win/paint.h>

#include <algorithm>

#include "engine/geometry.h"
#include "engine/handle.h"
#include "engine/memory.h"
#include "engine/selection.h"
#include "engine/store.h"
#include "engine/tracking.h"
#include "engine/transform.h"
#include "engine/undo.h"
#include "engine/view.h"

namespace mkp {

namespace {

// Runs two modal drags over the selection of an Annotation: one shifts the selected objects
// together, the other stretches one object by a handle. The public functions build a start state
// in client units, hand it to a window procedure as refData, pump messages with the address of its
// end field, and then read the result from the same state. The procedures erase an outline by
// drawing the same figure a second time, so their draws must stay paired. The store is changed
// after the loop has ended in acceptance, once the result is back in logical units. A static
// pointer for each kind of drag marks it as running and turns away a second entry.
constexpr int kMoveCursor = 102;
constexpr int kLineCursor = 406;

void focusOutline(win::HDC dc, int x1, int y1, int x2, int y2) {
    MKP_draw_focus_rect(dc, x1, y1, x2, y2);
}

void lineOutline(win::HDC dc, int x1, int y1, int x2, int y2) {
    MKP_draw_line(dc, x1, y1, x2, y2);
}

// A dotted one-pixel white pen in XOR on black, for line outlines; undone
// by restore().
struct XorLine {
    win::HDC dc;
    win::HPEN pen{};
    win::HGDIOBJ previous{};
    int rop = 0;
    win::COLORREF back = 0;
    // Keeps what it replaces in the DC, so restore() can put the pen, the raster mode and the
    // background colour back.
    void set() {
        rop = win::SetROP2(dc, win::R2_XORPEN);
        // XOR with white inverts a pixel and a second XOR brings it back: 0x123456 becomes
        // 0xEDCBA9, then 0x123456 again. Black, set as the background below, leaves the pixels in
        // the gaps of the dotted pen as they are.
        pen = win::CreatePen(win::PS_DOT, 1, 0xFFFFFF);
        previous = win::SelectObject(dc, pen);
        back = win::SetBkColor(dc, 0x000000);
    }
    void restore() {
        // The pen is still null if set() was not run, as for a focus rectangle; callers can
        // therefore call restore() in both cases.
        if (!pen) return;
        // The old pen goes back first, because GDI does not delete a pen that is still selected
        // into a DC.
        win::SelectObject(dc, previous);
        win::DeleteObject(pen);
        win::SetROP2(dc, rop);
        win::SetBkColor(dc, back);
    }
};

// Converts a logical point to device units and takes off the view origin: device x 500 with origin
// x 120 gives client x 380.
win::POINT client(Annotation* ann, win::POINT logical, win::POINT origin) {
    const win::POINT d = MKP_view_to_device(ann, logical);
    // The cast comes before the minus sign because negating the smallest 32-bit int would
    // overflow.
    return {MKP_add32(d.x, -int64_t(origin.x)), MKP_add32(d.y, -int64_t(origin.y))};
}

// ---- Move: one at a time in the process.
struct MoveState {
    int left, top, right, bottom;  // of the outline around the pointer
    win::POINT current;            // client units
    // Holds kTrackRunning until moveProc stores the outcome. The pump watches this field by
    // address, so the state has to outlive it.
    int end;
    win::HDC dc;
    void (*outline)(win::HDC, int, int, int, int);
};
// Non-null from the start of a move until its state is about to be freed. The pump dispatches
// messages, so a handler could ask for another move in the meantime.
MoveState* runningMove = nullptr;

// Rebuilds the outline from the pointer and the four stored distances, so a move needs to update
// current alone. With the pointer at x 50, left 20 and right 30, it spans 30 to 80.
void moveDraw(const MoveState* s) {
    const win::POINT c = s->current;
    s->outline(s->dc, MKP_add32(c.x, -int64_t(s->left)), MKP_add32(c.y, -int64_t(s->top)),
               MKP_add32(c.x, s->right), MKP_add32(c.y, s->bottom));
}

win::LRESULT moveProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<MoveState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            // A move that arrives after the end is ignored; otherwise it would draw an outline
            // that nothing erases.
            if (s->end == kTrackRunning) {
                // Erases the outline at the old pointer position. It must run before current
                // changes, or the XOR would hit other pixels and leave the old figure behind.
                moveDraw(s);
                s->current = MKP_track_pointer(lParam);
                moveDraw(s);
            }
            return 0;
        case win::WM_LBUTTONUP:
            // Erases the outline for good, then takes the release point as the final position
            // without drawing there.
            moveDraw(s);
            s->current = MKP_track_pointer(lParam);
            s->end = kTrackAccepted;
            return 0;
        case win::WM_RBUTTONDOWN:
            moveDraw(s);
            s->end = kTrackCancelled;
            return 0;
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

// ---- Resize: one at a time in the process.
struct ResizeState {
    // The two corners of a rectangle, or the two end points of a line, which may lie in either
    // order.
    int x1, y1, x2, y2;  // client units
    // The edges that stay put while a rectangle is resized; they stay 0 and unread for a line.
    int anchorX, anchorY;
    int minWidth, minHeight;  // device units
    int end;
    int handle;
    win::HDC dc;
};
// Plays the same part as runningMove, but separately, so a move and a resize do not block each
// other here.
ResizeState* runningResize = nullptr;

void resizeFocus(const ResizeState* s) {
    MKP_draw_focus_rect(s->dc, s->x1, s->y1, s->x2, s->y2);
}

void resizeLine(const ResizeState* s) {
    lineOutline(s->dc, s->x1, s->y1, s->x2, s->y2);
}

// The dragged edges of each handle: left, top, right, bottom.
struct Edges {
    bool left, top, right, bottom;
};
// Indexed by the handle number from MKP_sel_handles for a rectangle: four corners first, then
// left, right, top and bottom. Handle 1, for example, drags the top and right edges.
constexpr Edges kDragged[8] = {
    {true, true, false, false},  {false, true, true, false},  {true, false, false, true},
    {false, false, true, true},  {true, false, false, false}, {false, false, true, false},
    {false, true, false, false}, {false, false, false, true},
};
// Uses the same index as kDragged. Opposite handles share a cursor, such as the corners 0 and 3.
constexpr int kHandleCursor[8] = {103, 104, 104, 103, 105, 105, 106, 106};

// Erases the outline with the draw function that matches the procedure, then sets the outcome. The
// coordinates stay those of the last mouse move; unlike in moveProc, the release point is not
// read.
win::LRESULT endResize(ResizeState* s, win::UINT message, void (*draw)(const ResizeState*)) {
    draw(s);
    s->end = message == win::WM_LBUTTONUP ? kTrackAccepted : kTrackCancelled;
    return 0;
}

win::LRESULT rectProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<ResizeState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            if (s->end == kTrackRunning) {
                resizeFocus(s);
                const win::POINT p = MKP_track_pointer(lParam);
                const Edges& e = kDragged[s->handle];
                // A dragged edge follows the pointer but stops at the minimum distance from the
                // anchor, so the rectangle cannot flip over. With anchorX 200 and minWidth 10, a
                // pointer at 195 gives x1 = 190, and one at 150 gives 150.
                if (e.left) s->x1 = std::min(MKP_add32(s->anchorX, -int64_t(s->minWidth)), p.x);
                if (e.top) s->y1 = std::min(MKP_add32(s->anchorY, -int64_t(s->minHeight)), p.y);
                if (e.right) s->x2 = std::max(MKP_add32(s->anchorX, s->minWidth), p.x);
                if (e.bottom) s->y2 = std::max(MKP_add32(s->anchorY, s->minHeight), p.y);
                resizeFocus(s);
            }
            return 0;
        case win::WM_LBUTTONUP:
        case win::WM_RBUTTONDOWN:
            return endResize(s, message, resizeFocus);
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

// Moves the dragged end point (mx, my) to p, but no nearer the fixed end
// (fx, fy) than the minimum extent in both axes: along the line's main axis
// it stops at the extent, so an Arrow's tail stays beyond its head.
void keepApart(const ResizeState* s, win::POINT p, int fx, int fy, int& mx, int& my) {
    // Takes the differences in 64 bits, since the distance between two 32-bit coordinates may not
    // fit in an int.
    int64_t dx = int64_t(p.x) - fx, dy = int64_t(p.y) - fy;
    if (std::llabs(dx) < s->minWidth && std::llabs(dy) < s->minHeight) {
        if (dx == 0 && dy == 0) {  // on the fixed end: keep the side it came from
            dx = int64_t(mx) - fx;
            dy = int64_t(my) - fy;
        }
        // Pushes the point out along the longer axis and leaves the other coordinate alone. With
        // the fixed end at (100, 100) and both minimums 10, the pointer (104, 97) gives dx 4 and
        // dy -3, so the end becomes (110, 97).
        if (std::llabs(dy) > std::llabs(dx)) {
            p.y = MKP_add32(fy, dy < 0 ? -int64_t(s->minHeight) : s->minHeight);
        } else {
            p.x = MKP_add32(fx, dx < 0 ? -int64_t(s->minWidth) : s->minWidth);
        }
    }
    mx = p.x;
    my = p.y;
}

win::LRESULT lineProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<ResizeState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            if (s->end == kTrackRunning) {
                resizeLine(s);
                const win::POINT p = MKP_track_pointer(lParam);
                // Handle 0 drags the first end point and a different handle the second; the other
                // end is passed as the fixed one.
                if (s->handle == 0) {
                    keepApart(s, p, s->x2, s->y2, s->x1, s->y1);
                } else {
                    keepApart(s, p, s->x1, s->y1, s->x2, s->y2);
                }
                resizeLine(s);
            }
            return 0;
        case win::WM_LBUTTONUP:
        case win::WM_RBUTTONDOWN:
            return endResize(s, message, resizeLine);
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

// Both far edges count as inside, so a handle from 10 to 16 is hit at 16 too.
bool inside(const win::RECT& r, win::POINT p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

// Tracks a move that starts at the logical point and applies it to the whole selection. The offset
// is zero unless a change was made; a cancelled drag returns MKP_ERR_NO_MATCH, while a drag that
// ends where it began returns success with a zero offset.
MKP_error_code MKP_xf_move_track(Annotation* ann, win::HWND host, win::POINT logical,
                                 win::POINT* offset) noexcept {
    *offset = {0, 0};
    // A nested call reports success with a zero offset and leaves the running move alone.
    if (runningMove != nullptr) return MKP_SUCCESS;
    const MKP_error_code hit = MKP_store_hit_test(ann, logical);
    // The hit test returns an object id or a negative error, so the sign is checked before the
    // value is used as an id.
    if (hit < 0) return hit;
    if (!MKP_sel_contains(ann, uint32_t(hit))) return MKP_ERR_NO_SELECTION;

    win::POINT origin = MKP_view_origin_get(ann, host);
    const win::POINT p = client(ann, logical, origin);
    win::RECT b{};
    MKP_sel_bounds(ann, host, &b);
    bool line = false;
    // A single two-point object is outlined as a line; everything else keeps the rectangle from
    // MKP_sel_bounds.
    if (MKP_sel_count(ann) == 1) {
        MKP_list_iterator it;
        uint32_t only = 0;
        MKP_sel_first(ann, &it, &only);
        uint16_t kind = 0;
        win::RECT frame{};
        if (MKP_store_frame_get(ann, only, &kind, &frame) == MKP_SUCCESS &&
            kind == kTwoPointFrame) {
            const win::POINT a = client(ann, {frame.left, frame.top}, origin);
            const win::POINT c = client(ann, {frame.right, frame.bottom}, origin);
            // The points are not sorted, so the distances stored below can be negative. With p.x
            // 50, a.x 80 and c.x 20, left and right are both -30, and moveDraw gives back 80 and
            // 20.
            b = {a.x, a.y, c.x, c.y};
            line = true;
        }
    }
    win::HDC dc = win::GetDC(host);
    if (!dc) return MKP_ERR_OUT_OF_MEMORY;
    auto* s = static_cast<MoveState*>(MKP_mem_alloc(sizeof(MoveState)));
    if (s == nullptr) {
        win::ReleaseDC(host, dc);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    runningMove = s;
    *s = MoveState{MKP_add32(p.x, -int64_t(b.left)),
                   MKP_add32(p.y, -int64_t(b.top)),
                   MKP_add32(b.right, -int64_t(p.x)),
                   MKP_add32(b.bottom, -int64_t(p.y)),
                   p,
                   kTrackRunning,
                   dc,
                   line ? lineOutline : focusOutline};
    XorLine pen{dc};
    if (line) pen.set();

    MKP_track_session session{};
    // The state is complete by now, since moveProc reads it through refData as soon as a message
    // arrives.
    MKP_track_begin(host, &session, moveProc, s, kMoveCursor);
    // Draws the first outline, which the first mouse move or button message then erases.
    moveDraw(s);
    MKP_track_pump(host, &s->end);
    // The DC gets its own pen back while it is still held; after ReleaseDC it must not be used.
    pen.restore();
    win::ReleaseDC(host, dc);
    MKP_track_release(&session);

    const int end = s->end;
    win::POINT moved{0, 0};
    if (end == kTrackAccepted) {
        // Reads the origin again in case the view scrolled while messages were pumped. The final
        // client point needs the current origin to become a logical one.
        origin = MKP_view_origin_get(ann, host);
        const win::POINT to = MKP_view_to_logical(
            ann, {MKP_add32(s->current.x, origin.x), MKP_add32(s->current.y, origin.y)});
        // The offset is the difference between two logical points, the drop and the start, so it
        // applies to each object without another conversion.
        moved = {MKP_add32(to.x, -int64_t(logical.x)), MKP_add32(to.y, -int64_t(logical.y))};
    }
    MKP_track_finish(host, &session);
    runningMove = nullptr;
    // Freed after the tracking has finished, because moveProc holds this pointer as its refData.
    // The outcome was copied out above for that reason.
    MKP_mem_free(s);
    if (end != kTrackAccepted) return MKP_ERR_NO_MATCH;
    if (moved.x == 0 && moved.y == 0) return MKP_SUCCESS;

    int32_t count = 0;
    uint32_t* ids = MKP_sel_snapshot(ann, &count);
    // Invalidates the objects in a pass of its own, while they still lie at their old places.
    for (int32_t i = 0; i < count; ++i) MKP_store_invalidate(ann, host, ids[i]);
    for (int32_t i = 0; i < count; ++i) {
        // The record is added before the object moves. The last argument is 0 for the first object
        // and 1 for later ones, so three objects give 0, 1, 1.
        MKP_undo_record_add(ann, MKP_UNDO_MOVED, ids[i], i > 0 ? 1 : 0);
        MKP_store_move(ann, ids[i], moved);
    }
    // The snapshot is a separate allocation that this function has to free.
    MKP_mem_free(ids);
    MKP_xf_repaint(ann, host);
    *offset = moved;
    return MKP_SUCCESS;
}

// Resizes from the handle under a client point. MKP_ERR_NO_MATCH means either that no handle lies
// there or that the drag was cancelled.
MKP_error_code MKP_xf_resize_track(Annotation* ann, win::HWND host, win::POINT at) noexcept {
    if (runningResize != nullptr) return MKP_SUCCESS;
    win::POINT origin = MKP_view_origin_get(ann, host);
    // Adding the origin turns the client point into device units, the units in which the handles
    // are computed below.
    const win::POINT p{MKP_add32(at.x, origin.x), MKP_add32(at.y, origin.y)};

    uint32_t id = 0;
    int handle = -1;
    uint16_t kind = 0;
    win::RECT frame{};
    MKP_list_iterator it;
    for (int more = MKP_sel_first(ann, &it, &id); more && handle < 0;
         more = MKP_sel_next(ann, &it, &id)) {
        if (MKP_store_frame_get(ann, id, &kind, &frame) != MKP_SUCCESS) continue;
        const win::POINT a = MKP_view_to_device(ann, {frame.left, frame.top});
        const win::POINT c = MKP_view_to_device(ann, {frame.right, frame.bottom});
        win::RECT handles[8];
        const int count = MKP_sel_handles(ann, kind, {a.x, a.y, c.x, c.y}, handles);
        for (int i = 0; i < count && handle < 0; ++i) {
            if (inside(handles[i], p)) handle = i;
        }
    }
    if (handle < 0) return MKP_ERR_NO_MATCH;

    win::SIZE extent{1, 1};
    MKP_store_pen_extent_get(ann, id, &extent);
    const win::POINT minimum = MKP_view_to_device(ann, {extent.cx, extent.cy});
    // From here on the frame is in client units, like the pointer positions that lineProc and
    // rectProc receive.
    const win::POINT a = client(ann, {frame.left, frame.top}, origin);
    const win::POINT c = client(ann, {frame.right, frame.bottom}, origin);

    win::HDC dc = win::GetDC(host);
    if (!dc) return MKP_ERR_OUT_OF_MEMORY;
    auto* s = static_cast<ResizeState*>(MKP_mem_alloc(sizeof(ResizeState)));
    if (s == nullptr) {
        win::ReleaseDC(host, dc);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    runningResize = s;
    *s = ResizeState{a.x, a.y, c.x, c.y, 0, 0, minimum.x, minimum.y, kTrackRunning, handle, dc};
    const bool line = kind == kTwoPointFrame;
    XorLine pen{dc};
    MKP_track_session session{};
    // A line needs no anchor, as lineProc takes the opposite end point as the fixed one. Its XOR
    // pen must be in place before the first draw.
    if (line) {
        pen.set();
        MKP_track_begin(host, &session, lineProc, s, kLineCursor);
        resizeLine(s);
    } else {
        const Edges& e = kDragged[handle];
        // The anchor is the edge opposite the dragged one. Handle 0 drags left and top, so it is
        // anchored at x2 and y2; for an axis that is not dragged the anchor goes unread.
        s->anchorX = e.left ? s->x2 : s->x1;
        s->anchorY = e.top ? s->y2 : s->y1;
        MKP_track_begin(host, &session, rectProc, s, kHandleCursor[handle]);
        resizeFocus(s);
    }
    MKP_track_pump(host, &s->end);
    pen.restore();
    win::ReleaseDC(host, dc);
    MKP_track_release(&session);

    const int end = s->end;
    win::RECT to{};
    if (end == kTrackAccepted) {
        // As in the move, the current origin is used to turn the client corners into logical ones.
        origin = MKP_view_origin_get(ann, host);
        const win::POINT la =
            MKP_view_to_logical(ann, {MKP_add32(s->x1, origin.x), MKP_add32(s->y1, origin.y)});
        const win::POINT lc =
            MKP_view_to_logical(ann, {MKP_add32(s->x2, origin.x), MKP_add32(s->y2, origin.y)});
        to = {la.x, la.y, lc.x, lc.y};
    }
    MKP_track_finish(host, &session);
    runningResize = nullptr;
    MKP_mem_free(s);
    if (end != kTrackAccepted) return MKP_ERR_NO_MATCH;

    MKP_store_invalidate(ann, host, id);
    MKP_undo_record_add(ann, MKP_UNDO_RESIZED, id, 0);
    MKP_store_resize(ann, id, &to);
    MKP_xf_repaint(ann, host);
    return MKP_SUCCESS;
}

}  // namespace mkp
