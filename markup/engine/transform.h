// Moving, resizing, rotating, mirroring and flipping one object, the
// selection or the whole annotation, each with its undo records and the
// repaint that follows; and the interactive move and resize.
#ifndef MARKUP_ENGINE_TRANSFORM_H
#define MARKUP_ENGINE_TRANSFORM_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

namespace mkp {

struct Annotation;

// Degrees to radians.
inline constexpr double kRadiansPerDegree = 0.01745327777777778;

// Sets clip_to_paint_rect to 0, updates the host, sets it back.
void MKP_xf_repaint(Annotation* ann, win::HWND host) noexcept;

MKP_error_code MKP_xf_move_one(Annotation* ann, win::HWND host, uint32_t id,
                               win::POINT offset) noexcept;
// The interactive move of the selection from a logical press point: 0
// (offset out, (0, 0) when nothing moved), -5 nothing there or cancelled,
// -8 the object there is not selected.
MKP_error_code MKP_xf_move_track(Annotation* ann, win::HWND host, win::POINT logical,
                                 win::POINT* offset) noexcept;
MKP_error_code MKP_xf_resize_one(Annotation* ann, win::HWND host, uint32_t id,
                                 win::SIZE size) noexcept;
// The interactive resize from the selection handle at a client point: 0,
// or -5 no handle there or cancelled.
MKP_error_code MKP_xf_resize_track(Annotation* ann, win::HWND host, win::POINT client) noexcept;
MKP_error_code MKP_xf_rotate_one(Annotation* ann, win::HWND host, uint32_t id,
                                 double degrees) noexcept;
MKP_error_code MKP_xf_rotate_selected(Annotation* ann, win::HWND host, double degrees) noexcept;
MKP_error_code MKP_xf_rotate_all(Annotation* ann, win::HWND host, double degrees, win::POINT pivot,
                                 win::POINT offset) noexcept;
MKP_error_code MKP_xf_mirror_one(Annotation* ann, win::HWND host, uint32_t id) noexcept;
MKP_error_code MKP_xf_flip_one(Annotation* ann, win::HWND host, uint32_t id) noexcept;
MKP_error_code MKP_xf_mirror_selected(Annotation* ann, win::HWND host) noexcept;
MKP_error_code MKP_xf_flip_selected(Annotation* ann, win::HWND host) noexcept;
MKP_error_code MKP_xf_mirror_all(Annotation* ann, win::HWND host, int32_t axis) noexcept;
MKP_error_code MKP_xf_flip_all(Annotation* ann, win::HWND host, int32_t axis) noexcept;

}  // namespace mkp

#endif
