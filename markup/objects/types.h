// The built-in object types and the machinery they share: the 50-byte box
// record of Rectangle and Ellipse, the fill rule, the rubber band of
// interactive creation.
#ifndef MARKUP_OBJECTS_TYPES_H
#define MARKUP_OBJECTS_TYPES_H

#include <win/font.h>
#include <win/gdiobj.h>
#include <win/types.h>

#include <cstdint>

#include "engine/store.h"

namespace mkp {

extern const MKP_object_type kEllipseType;
extern const MKP_object_type kLineType;
extern const MKP_object_type kArrowType;
extern const MKP_object_type kRectangleType;
extern const MKP_object_type kHighlighterType;
extern const MKP_object_type kHotSpotType;
extern const MKP_object_type kRedactionType;
// Fills the area between two background-image points (each less one) of the
// annotation's background image with the Redaction record's colour: 0, -42
// with no image, -43 for a DIB depth other than 1, 4, 8, 16, 24, -23 for a
// DIB that does not fit its block.
MKP_error_code RedactBackground(Annotation* ann, uint8_t* rec, win::POINT a, win::POINT b) noexcept;
// The burning step of a Redaction's creation block (device units).
MKP_error_code MKP_redaction_from_block(Annotation* ann, const uint8_t* block) noexcept;
extern const MKP_object_type kPolygonType;
extern const MKP_object_type kPolylineType;
extern const MKP_object_type kFreehandType;
extern const MKP_object_type kStampType;
extern const MKP_object_type kButtonType;
extern const MKP_object_type kSoundType;
extern const MKP_object_type kTextType;
extern const MKP_object_type kStickyNoteType;

// ---- The Line record (42 bytes) and the Arrow record (46 bytes): two end
// points (the Arrow's head first), thickness, style; the Arrow's head type
// and size; the colours.
namespace line {
inline constexpr size_t kX1 = 14, kY1 = 18, kX2 = 22, kY2 = 26;
inline constexpr size_t kThickness = 30, kStyle = 32;
inline constexpr size_t kForeground = 34, kBackground = 38;
inline constexpr uint32_t kSize = 42;
}  // namespace line
namespace arrow {
inline constexpr size_t kHeadType = 34, kHeadSize = 36;
inline constexpr size_t kForeground = 38, kBackground = 42;
inline constexpr uint32_t kSize = 46;
}  // namespace arrow

// The head of an arrow in device units: the wing points 15 degrees either
// side of the shaft at the head's length, the base point on the shaft at
// that length and the notch at half of it.
struct ArrowHead {
    win::POINT head, tail, wingPlus, wingMinus, base, notch;
};
ArrowHead MKP_arrow_head(const Annotation* ann, win::POINT head, win::POINT tail,
                         uint16_t size) noexcept;
// The arrow's figure with the pen and brush the DC holds, the shaft starting
// past the head so that each pixel is drawn once.
void MKP_arrow_rubber_band(const Annotation* ann, win::HDC dc, win::POINT head, win::POINT tail,
                           uint16_t type, uint16_t size) noexcept;
// The Arrow's edit operation: the arrow style dialog over the host's
// top-level window; answers 1.
int MKP_arrow_style_edit(Annotation* ann, uint8_t* rec, win::HWND host);

// ---- The box record (Rectangle, Ellipse): two corners of the unrotated
// box, thickness, style, angle in hundredths of a degree, colours, pattern,
// paint mode.
namespace box {
inline constexpr size_t kX1 = 14, kY1 = 18, kX2 = 22, kY2 = 26;
inline constexpr size_t kThickness = 30, kStyle = 32, kAngle = 34;
inline constexpr size_t kForeground = 38, kBackground = 42, kPattern = 46, kMode = 48;
inline constexpr uint32_t kSize = 50;
}  // namespace box

struct BoxCorners {
    int32_t x1, y1, x2, y2;
};
BoxCorners MKP_box_corners(const uint8_t* rec) noexcept;
void MKP_box_corners_set(uint8_t* rec, const BoxCorners& c) noexcept;
// The corners (x1, y1), (x2, y1), (x2, y2), (x1, y2) rotated about the box's
// centre by the record's angle.
void MKP_box_rotated_corners(const uint8_t* rec, win::POINT out[4]) noexcept;
// The bounds of the box rotated about its centre by the record's angle.
win::RECT MKP_box_rotated_bounds(const uint8_t* rec) noexcept;

// Operations the box types share.
MKP_error_code MKP_box_prepare(Annotation* ann, uint8_t* rec) noexcept;
void MKP_box_from_block(Annotation* ann, uint8_t* rec, const uint8_t* block) noexcept;
void MKP_box_describe(Annotation* ann, const uint8_t* rec, uint8_t* block) noexcept;
void MKP_box_bounds_get(Annotation* ann, uint8_t* rec, win::RECT* bounds) noexcept;
void MKP_box_move(Annotation* ann, uint8_t* rec, win::POINT offset) noexcept;
void MKP_box_resize(Annotation* ann, uint8_t* rec, const win::RECT* bounds) noexcept;
void MKP_box_pen_extent_get(Annotation* ann, uint8_t* rec, win::SIZE* extent) noexcept;
void MKP_box_rotate(Annotation* ann, uint8_t* rec, double degrees, double cos, double sin,
                    win::POINT pivot, win::POINT offset) noexcept;
void MKP_box_mirror(Annotation* ann, uint8_t* rec, int32_t axis) noexcept;
void MKP_box_flip(Annotation* ann, uint8_t* rec, int32_t axis) noexcept;
int MKP_box_attribute_set(Annotation* ann, uint8_t* rec, uint16_t attribute,
                          uintptr_t value) noexcept;
int MKP_box_attribute_get(Annotation* ann, uint8_t* rec, uint16_t attribute,
                          uintptr_t* value) noexcept;
void MKP_box_frame_get(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) noexcept;

// ---- The fill rule (Rectangle, Ellipse, Polygon): Opaque copies, Tinted
// masks (AND), each with a hatch of the pattern in the foreground colour
// lined up with the drawn box's first corner, or for pattern 6 a solid
// brush of the background colour; Transparent draws the outline only.
struct FillState {
    int rop;
    win::HBRUSH brush;  // made here, deleted by MKP_fill_end
    win::HGDIOBJ previous;
};
void MKP_fill_begin(win::HDC dc, win::HDC screen, uint16_t mode, uint16_t pattern,
                    win::COLORREF foreground, win::COLORREF background, win::POINT firstCorner,
                    FillState* state) noexcept;
void MKP_fill_end(win::HDC dc, FillState* state) noexcept;

// ---- The rubber band of interactive creation.
struct RubberBandState {
    win::POINT anchor, current;  // client coordinates
    win::HDC dc;
    int end;  // 0 running, 1 accepted, 2 cancelled
    void (*draw)(win::HDC dc, win::POINT a, win::POINT b);
};
inline constexpr int kBandAccepted = 1;
inline constexpr int kBandCancelled = 2;
inline constexpr int kBandRunning = 3;  // a band of this type runs already
// Runs the loop on the host from a logical press point: the figure drawn in
// XOR, in the inverted colour and a one-pixel pen of the style, while the
// mouse is captured and held to the client area and cursor 101 shows.
// *slot is the type's state block. Accepted: both points in device units.
// Answers a kBand value or -1.
int MKP_rubber_band_run(Annotation* ann, win::HWND host, win::POINT logical, win::COLORREF colour,
                        int penStyle, RubberBandState** slot,
                        void (*draw)(win::HDC, win::POINT, win::POINT), win::POINT* anchor,
                        win::POINT* current) noexcept;
// The placement of a box of a fixed size (device pixels) centred on the
// pointer, drawn inverted, dropped where the left button is released (a
// right press cancels). *slot is the type's state slot. Accepted: the box's
// left, top in device units. Answers a kBand value or -1.
int MKP_placement_run(Annotation* ann, win::HWND host, win::POINT logical, int width, int height,
                      void** slot, win::POINT* corner) noexcept;
// Paints a just-made object once on the host.
void MKP_paint_new_object(Annotation* ann, win::HWND host, const MKP_object_ops& ops,
                          uint8_t* rec) noexcept;

// ---- Point lists (Polygon, Polyline, Freehand): the final record of a
// prepared one and n points (logical units); the prepared record is freed,
// null when the final one cannot be made.
uint8_t* MKP_point_list_record(uint8_t* prepared, const win::POINT* points, uint32_t n) noexcept;
// Replaces a prepared record by the one of a creation block's points: 0, -36
// for a count the block's size does not hold, -1 (*rec null on failure).
MKP_error_code MKP_point_list_from_block(Annotation* ann, uint8_t** rec,
                                         const uint8_t* block) noexcept;
// Enters the points of a prepared point-list record on the host: 0 with the
// buffer (engine memory, the caller's) and count when accepted, or when an
// entry of the type runs already with none and 0; -6 cancelled, -1.
MKP_error_code MKP_point_list_create(Annotation* ann, win::HWND host, win::POINT logical,
                                     uint8_t* rec, win::POINT** points, uint32_t* count) noexcept;

// ---- The record of Text and Sticky Note (64 bytes): the unrotated box,
// font and string ids, angle in tenths of a degree, flags (background mode
// in the low bits, kStickyLook for the note), colours.
namespace text {
inline constexpr size_t kLeft = 14, kTop = 18, kRight = 22, kBottom = 26;
inline constexpr size_t kFontId = 30, kAngle = 32, kStringId = 44, kMinusOne = 48;
inline constexpr size_t kFlags = 52, kForeground = 56, kBackground = 60;
inline constexpr uint32_t kSize = 64;
inline constexpr uint32_t kStickyLook = 0x10000;
inline constexpr int kShadow = 7;
}  // namespace text
bool MKP_text_sticky(const uint8_t* rec) noexcept;
// The stored LOGFONT with its height on the device (0 becomes 1).
win::LOGFONTA MKP_text_scaled_font(Annotation* ann, const uint8_t* rec) noexcept;
// The metrics of a font on the screen.
win::TEXTMETRICA MKP_screen_metrics(win::HFONT font) noexcept;
// The tab stop of the editor and the re-wrap (dialog units) for a font.
int MKP_text_tab_units(win::HFONT font) noexcept;
// The stored text, or null.
const char* MKP_text_get(Annotation* ann, const uint8_t* rec) noexcept;
// The sticky-note shadow: two grey strips of 7 pixels masked into the
// right and bottom of the box (device units).
void MKP_text_shadow(win::HDC dc, const win::RECT& box) noexcept;
// Lays the text out into the box's width with the soft breaks of the edit
// control.
void MKP_text_rewrap(Annotation* ann, uint8_t* rec) noexcept;
// The in-place editor on the host (the creation's or the edit operation's):
// 0, or -1000 when the annotation went meanwhile.
MKP_error_code MKP_text_editor_run(Annotation* ann, uint8_t* rec, win::HWND host) noexcept;
// The device rectangle of the object's bounds less the scroll origin,
// widened by 6, invalidated with erase.
void MKP_text_invalidate(Annotation* ann, uint8_t* rec, win::HWND host) noexcept;

// ---- The sized box of Hot Spot, Stamp and Button: left, top, width,
// height.
namespace sized {
inline constexpr size_t kLeft = 14, kTop = 18, kWidth = 22, kHeight = 26;
}  // namespace sized
struct SizedBox {
    int32_t left, top, width, height;
};
SizedBox MKP_sized_get(const uint8_t* rec) noexcept;
void MKP_sized_set(uint8_t* rec, const SizedBox& b) noexcept;
// 1 when p lies within the bounds widened by 6 on every side.
int MKP_bounds_hit_widened(const win::RECT& bounds, win::POINT p) noexcept;
// The bounding box of the rectangle's corners rotated about the pivot.
win::RECT MKP_rotated_corners_bounds(const win::RECT& r, double cos, double sin, win::POINT pivot,
                                     win::POINT offset) noexcept;
// The left, top of a box of that size centred on `around` (halves
// truncated).
win::POINT MKP_recentred_corner(const win::RECT& around, int32_t width, int32_t height) noexcept;
void MKP_sized_bounds_get(Annotation* ann, uint8_t* rec, win::RECT* bounds) noexcept;
int MKP_sized_hit_test(Annotation* ann, uint8_t* rec, win::POINT p) noexcept;
void MKP_sized_move(Annotation* ann, uint8_t* rec, win::POINT offset) noexcept;
void MKP_sized_resize(Annotation* ann, uint8_t* rec, const win::RECT* bounds) noexcept;
void MKP_sized_pen_extent_get(Annotation* ann, uint8_t* rec, win::SIZE* extent) noexcept;
// The box becomes the bounding box of its rotated corners.
void MKP_sized_rotate_bounding(Annotation* ann, uint8_t* rec, double degrees, double cos,
                               double sin, win::POINT pivot, win::POINT offset) noexcept;
// The box keeps its size, centred on the bounding box of its rotated corners.
void MKP_sized_rotate_recentred(Annotation* ann, uint8_t* rec, double degrees, double cos,
                                double sin, win::POINT pivot, win::POINT offset) noexcept;
void MKP_sized_mirror(Annotation* ann, uint8_t* rec, int32_t axis) noexcept;
void MKP_sized_flip(Annotation* ann, uint8_t* rec, int32_t axis) noexcept;
void MKP_sized_frame_get(Annotation* ann, uint8_t* rec, uint16_t* kind, win::RECT* frame) noexcept;
// The box between two device points (any corners).
void MKP_sized_store(Annotation* ann, uint8_t* rec, win::POINT a, win::POINT b) noexcept;
void MKP_sized_from_block(Annotation* ann, uint8_t* rec, const uint8_t* block) noexcept;
// x2, y2: the corner plus the converted width and height.
void MKP_sized_describe(Annotation* ann, const uint8_t* rec, uint8_t* block) noexcept;

// A playback of the annotation's Sound ends at once (the device closed,
// the host's procedure restored); called as the annotation goes.
void MKP_sound_annotation_destroyed(Annotation* ann) noexcept;

// A device point held to +-2^29, so that sums and differences of a few
// such coordinates stay in 32 bits (records from outside may hold any).
inline win::POINT MKP_device_held(win::POINT p) noexcept {
    constexpr int32_t kLimit = 1 << 29;
    auto hold = [](int32_t v) { return v > kLimit ? kLimit : v < -kLimit ? -kLimit : v; };
    return {hold(p.x), hold(p.y)};
}

// ---- Dialogs of the types: the owner is the top-level window above the
// host; the caption (at most 31 characters) that of its topmost owner.
win::HWND MKP_dialog_owner(win::HWND host, char caption[32]) noexcept;
// The topmost owner of a window (the window itself without one).
win::HWND MKP_topmost_owner(win::HWND window) noexcept;
// Made topmost and then not, without moving, sizing or activating.
void MKP_dialog_to_front(win::HWND dialog) noexcept;
// A common dialog's hook that brings it to the front on WM_INITDIALOG.
win::UINT_PTR MKP_front_hook(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                             win::LPARAM lParam) noexcept;

// A scroll bar's position after a scroll code: lines of 1, pages of
// `page`, the thumb, the ends; held to low..high. False for codes that move
// nothing.
bool MKP_scroll_step(uint16_t code, int thumb, int page, int low, int high, int* pos) noexcept;

// ---- Fonts of Button, Text and Sticky Note: a stored LOGFONT's height is
// in points. The device height at the annotation's DPI and the zoom
// (virtual over physical size; vertical when asked), held to -16383.
int32_t MKP_font_device_height(const Annotation* ann, int32_t points, bool vertical) noexcept;

// ---- Strings of the resource store that a record replaces: the old one is
// released unless another record of the store or a copy of the undo buffer
// names it.
void MKP_string_release_unused(Annotation* ann, const uint8_t* rec, uint32_t id) noexcept;
// The record (Text, Sticky Note, Button, Sound) names a new string of the
// text, nothing changing when it equals the stored one; the string before
// is released as above. False (nothing changes) when it cannot be stored.
bool MKP_record_text_replace(Annotation* ann, uint8_t* rec, const char* text) noexcept;

}  // namespace mkp

#endif
