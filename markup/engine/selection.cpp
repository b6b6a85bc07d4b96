// The selection: the set of selected ids, frames and handles, click,
// rectangle and rubber-band selection, and what lies under a point.
#include "engine/selection.h"

#include <win/dc.h>
#include <win/draw.h>
#include <win/gdiobj.h>
#include <win/input.h>
#include <win/message.h>
#include <win/module.h>
#include <win/paint.h>
#include <win/system.h>

#include <algorithm>
#include <cstdlib>

#include "engine/handle.h"
#include "engine/hooks.h"
#include "engine/memory.h"
#include "engine/record.h"
#include "engine/store.h"
#include "engine/tracking.h"
#include "engine/undo.h"
#include "engine/view.h"

namespace mkp {

namespace {

// The list itself, not a copy, so entries added or removed through it change the selection at
// once. `ann->selection` is read without a check and must be set up before a function here runs.
MKP_list* ids(Annotation* ann) {
    return ann->selection->ids;
}

// Converts the two corners one by one and adds no scroll offset. The result is in device units;
// callers that need client units subtract the view origin themselves, as MKP_sel_bounds does.
win::RECT frameToDevice(Annotation* ann, const win::RECT& r) {
    const win::POINT a = MKP_view_to_device(ann, {r.left, r.top});
    const win::POINT b = MKP_view_to_device(ann, {r.right, r.bottom});
    return {a.x, a.y, b.x, b.y};
}

// Right and bottom count as inside, unlike in PtInRect. A handle from 94 to 100 therefore answers
// to the seven positions 94 to 100, one more than its drawn width.
bool inside(const win::RECT& r, win::POINT p) {
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

// Draws straight away on the host instead of waiting for a paint message. Without a DC the frame
// is skipped, and the selection stays as it was set.
void drawFrameOnHost(Annotation* ann, win::HWND host, uint32_t id) {
    MKP_host_dc h(ann, host);
    if (h.dc) MKP_sel_draw_frame(ann, h.dc, id);
}

// Records every selected object as deselected (one group, chained to an
// earlier record when *grouped) and clears the selection.
void deselectAllRecorded(Annotation* ann, win::HWND host, bool* grouped, uint32_t except) {
    // Walks a snapshot because MKP_sel_deselect_one removes entries from the live list. With 3 and
    // 7 selected and *grouped false, the record for 3 starts a group and the one for 7 is chained
    // to it; *grouped then stays true, so the caller's next record can join the same group.
    int32_t count = 0;
    uint32_t* all = MKP_sel_snapshot(ann, &count);
    for (int32_t i = 0; i < count; ++i) {
        // A click keeps the object it hit selected this way, sparing it a deselect and reselect.
        // Callers with no object to keep pass kNewId.
        if (all[i] == except) continue;
        MKP_undo_record_add(ann, MKP_UNDO_DESELECTED, all[i], *grouped ? 1 : 0);
        *grouped = true;
        MKP_sel_deselect_one(ann, host, all[i]);
    }
    MKP_mem_free(all);
}

// Selects every object (top to bottom) whose bounds lie inside the logical
// rectangle, of the current lock and not hidden when asked: the number
// selected, or the error of an addition.
MKP_error_code selectInside(Annotation* ann, win::HWND host, const win::RECT& r, bool hittable,
                            bool grouped) {
    MKP_error_code result = MKP_SUCCESS;
    int found = 0;
    MKP_list_iterator it;
    uint32_t id;
    for (int more = MKP_store_first(ann, &it, &id); more; more = MKP_store_next(ann, &it, &id)) {
        // Only the rubber band asks for this filter; MKP_sel_select_rect takes objects of every
        // lock, hidden or not. A current lock of 0 lets every lock through, but a hidden lock is
        // still left out.
        if (hittable) {
            uint16_t lock = 0;
            MKP_store_lock_get(ann, id, &lock);
            if ((ann->current_lock != 0 && lock != ann->current_lock) ||
                MKP_store_lock_hidden(ann, lock)) {
                continue;
            }
        }
        win::RECT b{};
        if (MKP_store_bounds_get(ann, id, &b) != MKP_SUCCESS) continue;
        // The whole object must lie within the rectangle, though its edges may touch. For a
        // rectangle from 0 to 100, bounds from 0 to 100 match and bounds from 0 to 101 do not.
        if (r.left > b.left || r.top > b.top || r.right < b.right || r.bottom < b.bottom) continue;
        ++found;
        MKP_undo_record_add(ann, MKP_UNDO_SELECTED, id, grouped ? 1 : 0);
        // The first record follows the caller's flag and the later ones are chained, so one
        // rectangle makes one undo group, joined to the deselections before it when the caller
        // passed true.
        grouped = true;
        const MKP_error_code added = MKP_sel_add(ann, id);
        if (added == MKP_SUCCESS || added == MKP_ERR_ALREADY_SELECTED) {
            drawFrameOnHost(ann, host, id);
        } else {
            // A failed addition does not end the walk: the objects after it are still tried, and
            // the last such error is what the caller gets. An object that was selected already
            // counts as found and has its frame drawn again.
            result = added;
        }
    }
    if (found == 0) return MKP_ERR_NO_MATCH;
    return result;
}

// ---- The rubber band: one at a time in the process.
struct BandState {
    // Kept in client units because mouse messages report the pointer that way; MKP_sel_rubber_band
    // adds the view origin back once the drag is over.
    win::POINT anchor, current;  // client units
    // One of the kTrack values. Leaving kTrackRunning is what ends the wait in MKP_track_pump,
    // which is given this field's address.
    int end;
    int extend;  // 1 replace the selection, 2 add to it
    win::HDC dc;
};
// Non-null from the start of a drag until its state is freed. The host keeps receiving messages
// during the drag, so a second press could otherwise start another band inside the first.
BandState* runningBand = nullptr;

// DrawFocusRect draws by XOR: the first call shows the rectangle and a second call with the same
// corners removes it. Calls must therefore come in pairs around each change of `current`.
void bandDraw(const BandState* s) {
    MKP_draw_focus_rect(s->dc, s->anchor.x, s->anchor.y, s->current.x, s->current.y);
}

win::LRESULT bandProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam,
                      win::UINT_PTR, win::DWORD_PTR refData) {
    auto* s = reinterpret_cast<BandState*>(refData);
    switch (message) {
        case win::WM_MOUSEMOVE:
            if (s->end == kTrackRunning) {
                // Erase at the old corner, move, draw at the new one. Changing `current` before
                // the first call would leave the old outline on the screen.
                bandDraw(s);
                s->current = MKP_track_pointer(lParam);
                bandDraw(s);
            }
            return 0;
        case win::WM_LBUTTONUP:
            // Takes the outline off while `current` still holds the corner it was drawn with; only
            // then is the release point stored.
            bandDraw(s);
            s->current = MKP_track_pointer(lParam);
            s->end = kTrackAccepted;
            // Shift is read from the button-up message, so what counts is whether the key is down
            // at the release, not at the press.
            s->extend = (wParam & win::MK_SHIFT) != 0 ? 2 : 1;
            return 0;
        case win::WM_RBUTTONDOWN:
            bandDraw(s);
            s->end = kTrackCancelled;
            return 0;
        default:
            return win::DefSubclassProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// The zeroed block matters: when a later step fails, MKP_sel_destroy can tell by the null handles
// which drawing objects were made. The double-click time is read once here, so a later change of
// the system setting does not reach this selection.
MKP_selection* MKP_sel_create() noexcept {
    auto* sel = static_cast<MKP_selection*>(MKP_mem_alloc_zero(sizeof(MKP_selection)));
    if (sel == nullptr) return nullptr;
    sel->bitmap_a = win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(kFrameBitmapA));
    sel->bitmap_b = win::LoadBitmapA(win::ThisModule(), win::MAKEINTRESOURCEA(kFrameBitmapB));
    if (sel->bitmap_a) sel->brush_a = win::CreatePatternBrush(sel->bitmap_a);
    if (sel->bitmap_b) sel->brush_b = win::CreatePatternBrush(sel->bitmap_b);
    // A COLORREF is laid out as 0x00BBGGRR, so this pen is dark blue.
    sel->handle_pen = win::CreatePen(win::PS_SOLID, 1, 0x800000);
    sel->ids = MKP_list_create();
    sel->double_click_time = win::GetDoubleClickTime();
    sel->last_click = {-1, -1};
    if (!sel->brush_a || !sel->brush_b || !sel->handle_pen || sel->ids == nullptr) {
        MKP_sel_destroy(sel);
        return nullptr;
    }
    return sel;
}

void MKP_sel_destroy(MKP_selection* sel) noexcept {
    if (sel == nullptr) return;
    // Deleting a pattern brush leaves its bitmap alive, so brushes and bitmaps are deleted
    // separately.
    if (sel->brush_a) win::DeleteObject(sel->brush_a);
    if (sel->brush_b) win::DeleteObject(sel->brush_b);
    if (sel->bitmap_a) win::DeleteObject(sel->bitmap_a);
    if (sel->bitmap_b) win::DeleteObject(sel->bitmap_b);
    if (sel->handle_pen) win::DeleteObject(sel->handle_pen);
    MKP_list_destroy_with_data(sel->ids);
    MKP_mem_free(sel);
}

// Keeps each id in the list at most once. The list owns the small block holding the id once the
// push succeeds; before that it is freed here. The hook runs last, when the id is already part of
// the selection. No undo record is made; that is left to the caller.
MKP_error_code MKP_sel_add(Annotation* ann, uint32_t id) noexcept {
    if (MKP_sel_contains(ann, id)) return MKP_ERR_ALREADY_SELECTED;
    auto* entry = static_cast<uint32_t*>(MKP_mem_alloc(sizeof(uint32_t)));
    if (entry == nullptr) return MKP_ERR_OUT_OF_MEMORY;
    *entry = id;
    if (!MKP_list_push_back(ids(ann), entry)) {
        MKP_mem_free(entry);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    MKP_hook_selection(ann, MKP_store_code_get(ann, id), id, 1);
    return MKP_SUCCESS;
}

MKP_error_code MKP_sel_remove(Annotation* ann, uint32_t id) noexcept {
    // The hook is called only when an entry was really removed, and after the removal, so it sees
    // the selection without the id.
    if (!MKP_list_remove_with_data(ids(ann), &id, 0, sizeof id)) return MKP_ERR_NO_MATCH;
    MKP_hook_selection(ann, MKP_store_code_get(ann, id), id, 0);
    return MKP_SUCCESS;
}

int MKP_sel_contains(Annotation* ann, uint32_t id) noexcept {
    return MKP_list_find(ids(ann), &id, 0, sizeof id) != nullptr ? 1 : 0;
}

// A caller cannot tell an empty selection from a failed allocation, as both give null and a count
// of 0; loops over the count then simply do nothing.
uint32_t* MKP_sel_snapshot(Annotation* ann, int32_t* count) noexcept {
    *count = MKP_sel_count(ann);
    if (*count == 0) return nullptr;
    auto* out = static_cast<uint32_t*>(MKP_mem_alloc(sizeof(uint32_t) * size_t(*count)));
    if (out == nullptr) {
        *count = 0;
        return nullptr;
    }
    int32_t i = 0;
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        out[i++] = *static_cast<uint32_t*>(c->data);
    }
    return out;
}

int32_t MKP_sel_count(Annotation* ann) noexcept {
    return MKP_list_count(ids(ann));
}

int MKP_sel_first(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept {
    void* data;
    if (!MKP_list_first(ids(ann), it, &data)) return 0;
    *id = *static_cast<uint32_t*>(data);
    return 1;
}

int MKP_sel_next(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept {
    void* data;
    if (!MKP_list_next(ids(ann), it, &data)) return 0;
    *id = *static_cast<uint32_t*>(data);
    return 1;
}

MKP_error_code MKP_sel_select_draw(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    const MKP_error_code result = MKP_sel_add(ann, id);
    // An object selected before gets its frame drawn again, but the caller still receives the
    // already-selected code.
    if (result == MKP_SUCCESS || result == MKP_ERR_ALREADY_SELECTED) {
        drawFrameOnHost(ann, host, id);
    }
    return result;
}

MKP_error_code MKP_sel_deselect_one(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    // The result is ignored, so the object is invalidated and 0 returned even when the id was not
    // selected.
    MKP_sel_remove(ann, id);
    MKP_store_invalidate(ann, host, id);
    return MKP_SUCCESS;
}

void MKP_sel_clear(Annotation* ann, win::HWND host) noexcept {
    // The list is emptied only after the walk, which keeps `c->next` valid. The hooks therefore
    // run while every id is still listed, unlike in MKP_sel_remove. No undo records are made here.
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        const uint32_t id = *static_cast<uint32_t*>(c->data);
        MKP_store_invalidate(ann, host, id);
        MKP_hook_selection(ann, MKP_store_code_get(ann, id), id, 0);
    }
    MKP_list_clear_with_data(ids(ann));
}

MKP_error_code MKP_sel_deselect(Annotation* ann, win::HWND host, uint32_t id) noexcept {
    if (!MKP_sel_contains(ann, id)) return MKP_ERR_NO_SELECTION;
    MKP_undo_record_add(ann, MKP_UNDO_DESELECTED, id, 0);
    return MKP_sel_deselect_one(ann, host, id);
}

MKP_error_code MKP_sel_deselect_all(Annotation* ann, win::HWND host) noexcept {
    if (MKP_sel_count(ann) == 0) return MKP_ERR_NO_SELECTION;
    uint32_t chained = 0;
    // The records are written before MKP_sel_clear, since the ids are gone after it. The first
    // starts a group with 0 and the rest pass 1 to join it, so one undo step covers the whole
    // selection.
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        MKP_undo_record_add(ann, MKP_UNDO_DESELECTED, *static_cast<uint32_t*>(c->data), chained);
        chained = 1;
    }
    MKP_sel_clear(ann, host);
    return MKP_SUCCESS;
}

// Works on a snapshot because MKP_sel_remove shortens the live list. An id whose lock cannot be
// read stays selected. The hook is called for each removal, but no undo record is made.
void MKP_sel_remove_lock(Annotation* ann, uint16_t lock) noexcept {
    int32_t count = 0;
    uint32_t* all = MKP_sel_snapshot(ann, &count);
    for (int32_t i = 0; i < count; ++i) {
        uint16_t l = 0;
        if (MKP_store_lock_get(ann, all[i], &l) == MKP_SUCCESS && l == lock) {
            MKP_sel_remove(ann, all[i]);
        }
    }
    MKP_mem_free(all);
}

MKP_error_code MKP_sel_click(Annotation* ann, win::HWND host, win::POINT logical) noexcept {
    // GetKeyState sets the high bit while the key is down, which makes the value negative.
    const bool shift = win::GetKeyState(win::VK_SHIFT) < 0;
    const MKP_error_code hit = MKP_store_hit_test(ann, logical);
    bool grouped = false;
    if (!shift) {
        // Without Shift a click replaces the selection, so everything but the object hit is
        // dropped first. A click on empty space drops everything and then reports no match.
        deselectAllRecorded(ann, host, &grouped, hit >= 0 ? uint32_t(hit) : kNewId);
    }
    if (hit < 0) return MKP_ERR_NO_MATCH;
    const auto id = uint32_t(hit);
    MKP_selection* sel = ann->selection;
    const MKP_error_code added = MKP_sel_add(ann, id);
    bool doubleClick = false;
    if (added == MKP_ERR_ALREADY_SELECTED) {
        if (shift) {
            MKP_sel_deselect_one(ann, host, id);
        } else {
            // Unsigned subtraction gives the right span even when the tick counter wraps: a last
            // click at 0xFFFFFFF0 and a current tick of 0x10 give 32 milliseconds.
            const uint32_t since = win::GetTickCount() - sel->last_click_time;
            // A double click needs an object that was selected before this click, a code that has
            // an editor, a short enough interval, and less than 4 logical units of movement on
            // each axis. The 64-bit casts keep the differences from overflowing.
            doubleClick = MKP_code_has_edit(MKP_store_code_get(ann, id)) &&
                          since <= sel->double_click_time && MKP_sel_contains(ann, id) &&
                          std::abs(int64_t(logical.x) - sel->last_click.x) < 4 &&
                          std::abs(int64_t(logical.y) - sel->last_click.y) < 4;
        }
    } else if (added != MKP_SUCCESS) {
        return added;
    }
    if (MKP_sel_contains(ann, id)) {
        MKP_undo_record_add(ann, added == MKP_SUCCESS ? MKP_UNDO_SELECTED : MKP_UNDO_DESELECTED, id,
                            grouped ? 1 : 0);
        drawFrameOnHost(ann, host, id);
    }
    // When the edit does not succeed, the id is still returned but the click memory keeps the
    // earlier time and point. Otherwise the tick is read anew, so time spent in the edit does not
    // count towards the next interval.
    if (doubleClick && MKP_store_edit(ann, host, id) != MKP_SUCCESS) return hit;
    MKP_sel_click_set(ann, win::GetTickCount(), &logical);
    return hit;
}

MKP_error_code MKP_sel_select_rect(Annotation* ann, win::HWND host,
                                   const win::RECT& logical) noexcept {
    return selectInside(ann, host, logical, false, false);
}

MKP_error_code MKP_sel_rubber_band(Annotation* ann, win::HWND host, win::POINT logical) noexcept {
    // A call during a running drag does nothing and reports success.
    if (runningBand != nullptr) return MKP_SUCCESS;
    win::HDC dc = win::GetDC(host);
    if (!dc) return MKP_ERR_OUT_OF_MEMORY;
    auto* s = static_cast<BandState*>(MKP_mem_alloc(sizeof(BandState)));
    if (s == nullptr) {
        win::ReleaseDC(host, dc);
        return MKP_ERR_OUT_OF_MEMORY;
    }
    runningBand = s;
    win::POINT origin = MKP_view_origin_get(ann, host);
    win::POINT press = MKP_view_to_device(ann, logical);
    // Device to client units: a press at device x 500 with the view origin at 120 is kept as 380,
    // and adding 120 after the drag gives 500 again.
    press = {MKP_add32(press.x, -int64_t(origin.x)), MKP_add32(press.y, -int64_t(origin.y))};
    *s = BandState{press, press, kTrackRunning, 1, dc};

    MKP_track_session session{};
    MKP_track_begin(host, &session, bandProc, s, 0);
    // The first outline has both corners on the press point. It must be drawn before the pump,
    // because the first mouse move starts by erasing it.
    bandDraw(s);
    MKP_track_pump(host, &s->end);
    MKP_track_release(&session);
    win::ReleaseDC(host, dc);

    MKP_error_code result = MKP_ERR_NO_MATCH;
    if (s->end == kTrackAccepted) {
        origin = MKP_view_origin_get(ann, host);
        const win::POINT a{MKP_add32(s->anchor.x, origin.x), MKP_add32(s->anchor.y, origin.y)};
        const win::POINT c{MKP_add32(s->current.x, origin.x), MKP_add32(s->current.y, origin.y)};
        // The release point goes through logical units and back, so it carries the same rounding
        // as the anchor, which was itself converted from a logical point. Without this, a zoomed
        // view could make a still pointer look moved.
        const win::POINT back = MKP_view_to_device(ann, MKP_view_to_logical(ann, c));
        bool clicked = false;
        // A drag of up to 3 device pixels on both axes counts as a click at the press point. If
        // that click hits nothing, the small rectangle is tried like any other.
        if (std::abs(int64_t(back.x) - a.x) < 4 && std::abs(int64_t(back.y) - a.y) < 4) {
            clicked = MKP_sel_click(ann, host, logical) >= 0;
            if (clicked) result = MKP_SUCCESS;
        }
        if (!clicked) {
            const win::POINT la = MKP_view_to_logical(ann, a);
            const win::POINT lc = MKP_view_to_logical(ann, c);
            // The drag may run in any direction, while selectInside needs left and top to be the
            // smaller values.
            const win::RECT r{std::min(la.x, lc.x), std::min(la.y, lc.y), std::max(la.x, lc.x),
                              std::max(la.y, lc.y)};
            bool grouped = false;
            if (s->extend == 1) deselectAllRecorded(ann, host, &grouped, kNewId);
            result = selectInside(ann, host, r, true, grouped);
        }
    }
    // `s` is the state bandProc reaches through its reference data, so it is freed only after
    // tracking has been finished.
    MKP_track_finish(host, &session);
    runningBand = nullptr;
    MKP_mem_free(s);
    return result;
}

int MKP_sel_handles(Annotation*, uint16_t kind, const win::RECT& f, win::RECT handles[8]) noexcept {
    constexpr int H = kHandleSize;
    if (kind == kTwoPointFrame) {
        // Each end point gets a 6-pixel square centred on it: an end at (50, 80) gives 47, 77, 53,
        // 83.
        handles[0] = {MKP_add32(f.left, -3), MKP_add32(f.top, -3), MKP_add32(f.left, 3),
                      MKP_add32(f.top, 3)};
        handles[1] = {MKP_add32(f.right, -3), MKP_add32(f.bottom, -3), MKP_add32(f.right, 3),
                      MKP_add32(f.bottom, 3)};
        return 2;
    }
    // The handles sit just outside the frame. A frame of 100, 100, 200, 150 gives L 94, T 94, R
    // 206, B 156, mx 147 and my 122, so the top left handle is 94, 94, 100, 100 and the top middle
    // one starts at 147, 94.
    const int64_t L = int64_t(f.left) - H, T = int64_t(f.top) - H;
    const int64_t R = int64_t(f.right) + H, B = int64_t(f.bottom) + H;
    const int64_t mx = L + (R - L - H) / 2, my = T + (B - T - H) / 2;
    // The order is a contract: corners first (top left, top right, bottom left, bottom right),
    // then left, right, top and bottom middle. MKP_sel_cursor_kind hands the index out as the
    // cursor kind.
    const int64_t at[8][2] = {{L, T},  {R - H, T},  {L, B - H}, {R - H, B - H},
                              {L, my}, {R - H, my}, {mx, T},    {mx, B - H}};
    for (int i = 0; i < 8; ++i) {
        handles[i] = {MKP_add32(at[i][0], 0), MKP_add32(at[i][1], 0), MKP_add32(at[i][0], H),
                      MKP_add32(at[i][1], H)};
    }
    return 8;
}

void MKP_sel_draw_frame(Annotation* ann, win::HDC dc, uint32_t id) noexcept {
    uint16_t kind = 0;
    win::RECT frame{};
    if (MKP_store_frame_get(ann, id, &kind, &frame) != MKP_SUCCESS) return;
    MKP_selection* sel = ann->selection;
    const int rop = win::SetROP2(dc, win::R2_COPYPEN);
    const int bkMode = win::SetBkMode(dc, win::OPAQUE);
    // A monochrome pattern brush takes its colours from the DC's text and background colours, here
    // blue and white.
    const win::COLORREF text = win::SetTextColor(dc, 0xFF0000);
    const win::COLORREF back = win::SetBkColor(dc, 0xFFFFFF);
    // Both replaced at once, so that the ones before are known.
    win::HGDIOBJ pen = win::SelectObject(dc, sel->handle_pen);
    win::HGDIOBJ brush = win::SelectObject(dc, win::GetStockObject(win::WHITE_BRUSH));
    const win::RECT d = frameToDevice(ann, frame);
    win::RECT handles[8];
    const int count = MKP_sel_handles(ann, kind, d, handles);
    if (kind != kTwoPointFrame) {
        constexpr int H = kHandleSize;
        // The bars' coordinates, held to what drawing takes.
        const int L = MKP_add32(d.left, -H), T = MKP_add32(d.top, -H);
        const int R = MKP_add32(d.right, H), B = MKP_add32(d.bottom, H);
        win::SelectObject(dc, win::GetStockObject(win::WHITE_PEN));
        // A brush must be unrealized while it is not selected, and SetBrushOrgEx applies to the
        // brush selected next, so both steps come before brush_b goes into the DC.
        win::UnrealizeObject(sel->brush_a);
        win::UnrealizeObject(sel->brush_b);
        win::POINT org{};
        win::GetWindowOrgEx(dc, &org);
        win::POINT oldBrushOrg{};
        // Ties the 8-pixel pattern to the frame's corner rather than to the window, so it looks
        // the same wherever the object lies. With L at 94 and a window origin of 10, the offset is
        // 84 % 8 = 4.
        win::SetBrushOrgEx(dc, int((int64_t(L) - org.x) % 8), int((int64_t(T) - org.y) % 8),
                           &oldBrushOrg);
        auto bar = [dc](int64_t l, int64_t t, int64_t r, int64_t b) {
            win::Rectangle(dc, MKP_add32(l, 0), MKP_add32(t, 0), MKP_add32(r, 0), MKP_add32(b, 0));
        };
        win::SelectObject(dc, sel->brush_b);
        // The bars overlap the corner handles by one pixel. With T at 94 the bar starts at row 99,
        // the last row of a handle covering 94 to 99, so the handles drawn afterwards hide the
        // bar's white end.
        bar(L, int64_t(T) + 5, int64_t(L) + H, int64_t(B) - 5);
        bar(int64_t(R) - H, int64_t(T) + 5, R, int64_t(B) - 5);
        win::SelectObject(dc, sel->brush_a);
        bar(int64_t(L) + 5, T, int64_t(R) - 5, int64_t(T) + H);
        bar(int64_t(L) + 5, int64_t(B) - H, int64_t(R) - 5, B);
        win::SelectObject(dc, win::GetStockObject(win::WHITE_BRUSH));
        win::SelectObject(dc, sel->handle_pen);
        for (int i = 0; i < count; ++i) {
            win::Rectangle(dc, handles[i].left, handles[i].top, handles[i].right,
                           handles[i].bottom);
        }
        win::SetBrushOrgEx(dc, oldBrushOrg.x, oldBrushOrg.y, nullptr);
    } else {
        win::SelectObject(dc, win::GetStockObject(win::WHITE_BRUSH));
        win::SelectObject(dc, sel->handle_pen);
        for (int i = 0; i < count; ++i) {
            win::Rectangle(dc, handles[i].left, handles[i].top, handles[i].right,
                           handles[i].bottom);
        }
    }
    // Puts back what the DC held on entry, which also leaves the shared pen and brushes
    // unselected, as they must be before they can be deleted.
    win::SelectObject(dc, pen);
    win::SelectObject(dc, brush);
    win::SetROP2(dc, rop);
    win::SetBkMode(dc, bkMode);
    win::SetTextColor(dc, text);
    win::SetBkColor(dc, back);
}

void MKP_sel_draw_all(Annotation* ann, win::HDC dc) noexcept {
    // Frames are drawn in selection order, so where two overlap, the one selected later lies on
    // top.
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        MKP_sel_draw_frame(ann, dc, *static_cast<uint32_t*>(c->data));
    }
}

void MKP_sel_repaint(Annotation* ann, win::HWND host) noexcept {
    MKP_host_dc h(ann, host);
    if (!h.dc) return;
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        const uint32_t id = *static_cast<uint32_t*>(c->data);
        // The object is painted before its frame, otherwise it could cover the handles.
        MKP_store_paint_one(ann, h.dc, id);
        MKP_sel_draw_frame(ann, h.dc, id);
    }
}

MKP_error_code MKP_sel_bounds(Annotation* ann, win::HWND host, win::RECT* bounds) noexcept {
    const win::POINT origin = MKP_view_origin_get(ann, host);
    bool first = true;
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        win::RECT b{};
        if (MKP_store_bounds_get(ann, *static_cast<uint32_t*>(c->data), &b) != MKP_SUCCESS) {
            continue;
        }
        const win::RECT d = frameToDevice(ann, b);
        // Widened by the handle size, then moved to client units: device edges 100 and 200 with an
        // origin of 20 become 74 and 186.
        const win::RECT w{MKP_add32(int64_t(d.left) - kHandleSize, -int64_t(origin.x)),
                          MKP_add32(int64_t(d.top) - kHandleSize, -int64_t(origin.y)),
                          MKP_add32(int64_t(d.right) + kHandleSize, -int64_t(origin.x)),
                          MKP_add32(int64_t(d.bottom) + kHandleSize, -int64_t(origin.y))};
        if (first) {
            *bounds = w;
            first = false;
        } else {
            *bounds = {std::min(bounds->left, w.left), std::min(bounds->top, w.top),
                       std::max(bounds->right, w.right), std::max(bounds->bottom, w.bottom)};
        }
    }
    return MKP_SUCCESS;
}

MKP_error_code MKP_sel_cursor_kind(Annotation* ann, win::POINT device, uint16_t* kind) noexcept {
    // Handles are tried before objects, since they lie around the frame and may cover a neighbour.
    // Where handles of two selected objects overlap, the object selected first wins. Objects whose
    // frame cannot be read are passed over.
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        uint16_t frameKind = 0;
        win::RECT frame{};
        if (MKP_store_frame_get(ann, *static_cast<uint32_t*>(c->data), &frameKind, &frame) !=
            MKP_SUCCESS) {
            continue;
        }
        win::RECT handles[8];
        const int count = MKP_sel_handles(ann, frameKind, frameToDevice(ann, frame), handles);
        for (int i = 0; i < count; ++i) {
            if (inside(handles[i], device)) {
                *kind = frameKind == kTwoPointFrame ? 10 : uint16_t(i);
                return MKP_SUCCESS;
            }
        }
    }
    *kind = MKP_store_hit_test(ann, MKP_view_to_logical(ann, device)) >= 0 ? 8 : 9;
    return MKP_SUCCESS;
}

MKP_error_code MKP_sel_bring_to_front(Annotation* ann, win::HWND host) noexcept {
    // Objects are moved one at a time in selection order, so the last one selected is moved last.
    // Single results are ignored and 0 is returned, also for an empty selection.
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        MKP_store_bring_to_front(ann, host, *static_cast<uint32_t*>(c->data));
    }
    return MKP_SUCCESS;
}

MKP_error_code MKP_sel_send_to_back(Annotation* ann, win::HWND host) noexcept {
    for (MKP_list_cell* c = ids(ann)->header->head; c != nullptr; c = c->next) {
        MKP_store_send_to_back(ann, host, *static_cast<uint32_t*>(c->data));
    }
    return MKP_SUCCESS;
}

void MKP_sel_click_get(Annotation* ann, uint32_t* time, uint32_t* doubleClickTime) noexcept {
    *time = ann->selection->last_click_time;
    *doubleClickTime = ann->selection->double_click_time;
}

void MKP_sel_click_set(Annotation* ann, uint32_t time, const win::POINT* point) noexcept {
    ann->selection->last_click_time = time;
    // A null point resets the position to -1, -1, while the time is stored in either case.
    ann->selection->last_click = point != nullptr ? *point : win::POINT{-1, -1};
}

win::POINT MKP_sel_click_point(Annotation* ann) noexcept {
    return ann->selection->last_click;
}

void MKP_draw_focus_rect(win::HDC dc, int x1, int y1, int x2, int y2) noexcept {
    // DrawFocusRect needs an ordered rectangle, and a drag may put the second corner on any side
    // of the first.
    const win::RECT r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const win::COLORREF text = win::SetTextColor(dc, 0x000000);
    const win::COLORREF back = win::SetBkColor(dc, 0xFFFFFF);
    win::HGDIOBJ pen = win::SelectObject(dc, win::GetStockObject(win::BLACK_PEN));
    win::DrawFocusRect(dc, &r);
    win::SelectObject(dc, pen);
    win::SetTextColor(dc, text);
    win::SetBkColor(dc, back);
}

}  // namespace mkp
