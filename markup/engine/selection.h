// The selection of an annotation: the ids of the selected objects in the
// order they were selected, the frame brushes and handle pen that draw
// their frames, and the double-click memory of click selection. Selecting
// and deselecting by a user action leaves undo records.
#ifndef MARKUP_ENGINE_SELECTION_H
#define MARKUP_ENGINE_SELECTION_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

#include "engine/list.h"

namespace mkp {

struct Annotation;

struct MKP_selection {
    win::HBITMAP bitmap_a, bitmap_b;  // resources 201 and 200
    win::HBRUSH brush_a, brush_b;     // top and bottom bars; left and right bars
    win::HPEN handle_pen;
    MKP_list* ids;  // u32, the first selected first
    uint32_t last_click_time;
    uint32_t double_click_time;
    win::POINT last_click;  // logical; -1, -1 when unset
};

inline constexpr int kFrameBitmapA = 201;
inline constexpr int kFrameBitmapB = 200;
// Handles and the frame around an object, in device pixels.
inline constexpr int kHandleSize = 6;
// The frame kind of a frame given by two end points.
inline constexpr uint16_t kTwoPointFrame = 2;

// Null when memory or a drawing object fails.
MKP_selection* MKP_sel_create() noexcept;
void MKP_sel_destroy(MKP_selection* sel) noexcept;

// 0, -7 when already selected, -1.
MKP_error_code MKP_sel_add(Annotation* ann, uint32_t id) noexcept;
// 0, or -5 when not selected.
MKP_error_code MKP_sel_remove(Annotation* ann, uint32_t id) noexcept;
int MKP_sel_contains(Annotation* ann, uint32_t id) noexcept;
int32_t MKP_sel_count(Annotation* ann) noexcept;
// The selected ids as they stand (engine memory, the caller's), so that the
// selection may change while they are walked; null when nothing is
// selected or memory fails (count 0).
uint32_t* MKP_sel_snapshot(Annotation* ann, int32_t* count) noexcept;
// In selection order: 1 and the id, or 0 at the end.
int MKP_sel_first(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept;
int MKP_sel_next(Annotation* ann, MKP_list_iterator* it, uint32_t* id) noexcept;

// Adds the id and draws its frame (also when it was selected already): 0,
// -7, -1.
MKP_error_code MKP_sel_select_draw(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// Removes the id and invalidates the object: 0.
MKP_error_code MKP_sel_deselect_one(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// Invalidates and removes every selected object.
void MKP_sel_clear(Annotation* ann, win::HWND host) noexcept;
// With an undo record: 0, or -8 when not selected.
MKP_error_code MKP_sel_deselect(Annotation* ann, win::HWND host, uint32_t id) noexcept;
// With one undo group: 0, or -8 when nothing is selected.
MKP_error_code MKP_sel_deselect_all(Annotation* ann, win::HWND host) noexcept;
// Takes the objects of a lock out of the selection without repainting.
void MKP_sel_remove_lock(Annotation* ann, uint16_t lock) noexcept;

// Click selection at a logical point: the id, -5 when nothing lies there,
// or an error.
MKP_error_code MKP_sel_click(Annotation* ann, win::HWND host, win::POINT logical) noexcept;
// Selects the objects whose bounds lie inside a logical rectangle: 0, -5.
MKP_error_code MKP_sel_select_rect(Annotation* ann, win::HWND host,
                                   const win::RECT& logical) noexcept;
// The interactive rubber band from a logical press point: 0, -5.
MKP_error_code MKP_sel_rubber_band(Annotation* ann, win::HWND host, win::POINT logical) noexcept;

// Frames and handles, on a DC whose window origin is the scroll origin.
void MKP_sel_draw_frame(Annotation* ann, win::HDC dc, uint32_t id) noexcept;
void MKP_sel_draw_all(Annotation* ann, win::HDC dc) noexcept;
// Paints each selected object and its frame on the host.
void MKP_sel_repaint(Annotation* ann, win::HWND host) noexcept;
// The union of the selected objects' client bounds, each widened by 6
// pixels; the rectangle is left as it is when nothing is selected.
MKP_error_code MKP_sel_bounds(Annotation* ann, win::HWND host, win::RECT* bounds) noexcept;
// The handle rectangles of a frame (its kind, device units): the number of
// handles (2 or 8).
int MKP_sel_handles(Annotation* ann, uint16_t kind, const win::RECT& deviceFrame,
                    win::RECT handles[8]) noexcept;
// What lies at a device point: 0..7 a handle, 10 an end point, 8 an
// object, 9 nothing.
MKP_error_code MKP_sel_cursor_kind(Annotation* ann, win::POINT device, uint16_t* kind) noexcept;
MKP_error_code MKP_sel_bring_to_front(Annotation* ann, win::HWND host) noexcept;
MKP_error_code MKP_sel_send_to_back(Annotation* ann, win::HWND host) noexcept;

// The double-click memory.
void MKP_sel_click_get(Annotation* ann, uint32_t* time, uint32_t* doubleClickTime) noexcept;
void MKP_sel_click_set(Annotation* ann, uint32_t time, const win::POINT* point) noexcept;
win::POINT MKP_sel_click_point(Annotation* ann) noexcept;

// DrawFocusRect over two corners in any order, black on white.
void MKP_draw_focus_rect(win::HDC dc, int x1, int y1, int x2, int y2) noexcept;

}  // namespace mkp

#endif
