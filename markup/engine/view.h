// The view mapping of an annotation: logical units (stored in records),
// physical pixels of the page image, device pixels of the displayed page
// (client coordinates plus the scroll origin). The scroll origin lives in a
// hidden child of the host window, so that scrolling the host's children
// moves it too.
#ifndef MARKUP_ENGINE_VIEW_H
#define MARKUP_ENGINE_VIEW_H

#include <markup/mkp.h>
#include <win/types.h>

#include <cstdint>

namespace mkp {

struct Annotation;

struct MKP_view_mapping {
    int32_t logical_width, logical_height;    // 32767, never changed
    int32_t physical_width, physical_height;  // the page in physical pixels
    int32_t virtual_width, virtual_height;    // the displayed page; negative: not set
};

// The origin child: its id and text.
inline constexpr int kOriginChildId = 29713;

MKP_view_mapping* MKP_view_create() noexcept;
void MKP_view_destroy(MKP_view_mapping* view) noexcept;

win::POINT MKP_view_to_device(const Annotation* ann, win::POINT logical) noexcept;
win::POINT MKP_view_to_logical(const Annotation* ann, win::POINT device) noexcept;
// Lengths on the horizontal scale.
uint16_t MKP_view_length_to_device(const Annotation* ann, uint16_t logical) noexcept;
uint16_t MKP_view_length_to_logical(const Annotation* ann, uint16_t device) noexcept;
// A length on the scale of the smaller axis, in doubles.
double MKP_view_size_to_device(const Annotation* ann, double logical) noexcept;
win::POINT MKP_view_device_to_physical(const Annotation* ann, win::POINT device) noexcept;

void MKP_view_physical_size_get(const Annotation* ann, int32_t* width, int32_t* height) noexcept;
// 0, or -45 (nothing changes) for a width or height below 1.
MKP_error_code MKP_view_physical_size_set(Annotation* ann, int32_t width, int32_t height) noexcept;
// The physical value for each component that is not set.
void MKP_view_virtual_size_get(const Annotation* ann, int32_t* width, int32_t* height) noexcept;
// 0, or -45 (nothing changes) for a width of 0 or a width above 0 with a
// height below 1. A negative width clears the virtual size.
MKP_error_code MKP_view_virtual_size_set(Annotation* ann, int32_t width, int32_t height) noexcept;

// The scroll origin of the host (the origin child made when missing).
win::POINT MKP_view_origin_get(Annotation* ann, win::HWND host) noexcept;
// Puts the page's top-left corner at a client point of the host.
void MKP_view_origin_set(Annotation* ann, win::HWND host, win::POINT client) noexcept;
// Places the origin child by the host's scroll bars.
void MKP_view_scroll_resync(Annotation* ann, win::HWND host) noexcept;

// A client point of the host in logical units: plus the scroll origin, then
// converted.
win::POINT MKP_view_client_to_logical(Annotation* ann, win::HWND host, win::POINT client) noexcept;

// A DC of the host whose window origin is the scroll origin, released with
// the scope (dc null when none could be had).
struct MKP_host_dc {
    win::HWND host;
    win::HDC dc;
    MKP_host_dc(Annotation* ann, win::HWND host) noexcept;
    ~MKP_host_dc();
    MKP_host_dc(const MKP_host_dc&) = delete;
    MKP_host_dc& operator=(const MKP_host_dc&) = delete;
};

// A sum held to 32 bits.
inline int32_t MKP_add32(int64_t a, int64_t b) noexcept {
    const int64_t v = a + b;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// v * n / d truncated towards zero, held to 32 bits (both factors reach
// 2^32 at the ends of the range).
inline int64_t MKP_scale32(int64_t v, int64_t n, int64_t d) noexcept {
    const __int128 q = __int128(v) * n / d;
    return q > INT32_MAX ? INT32_MAX : q < INT32_MIN ? INT32_MIN : int64_t(q);
}

// A double truncated towards zero into 32 bits, held to the range (NaN: 0).
int32_t MKP_trunc(double value) noexcept;

}  // namespace mkp

#endif
