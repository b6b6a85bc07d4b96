// The built-in object types and the machinery they share: the 50-byte box
// record of Rectangle and Ellipse, the fill rule, the rubber band of
// interactive creation.
#ifndef MARKUP_OBJECTS_TYPES_H
#define MARKUP_OBJECTS_TYPES_H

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

}  // namespace mkp

#endif
