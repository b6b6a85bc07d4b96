// The view mapping: conversions between logical, physical and device units,
// and the scroll origin kept in the host's origin child.
#include "engine/view.h"

#include <win/dc.h>
#include <win/geometry.h>
#include <win/paint.h>
#include <win/scrollbar.h>
#include <win/window.h>
#include <win/winstate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/handle.h"
#include "engine/memory.h"

namespace mkp {

namespace {

// Converts points and lengths between logical, physical and device units by way of the
// annotation's view mapping, and tracks how far the host is scrolled. The mapping supplies the
// extents, and scaleOf adds a zoom when a virtual size is set. The scroll origin is not held in
// the mapping: it is the negated position of an undrawn child window, which originChild makes on
// first use and resync places from the scroll bars. MKP_view_client_to_logical joins the two
// parts, adding the origin before it converts.
constexpr char kOriginText[] = "Calvisto Markpen Toolkit";

struct Scale {
    double x, y;
};

// The virtual size over the physical size when a virtual width is set
// (the sign of the width decides for both axes), else 1.
Scale scaleOf(const MKP_view_mapping& v) {
    if (v.virtual_width < 0) return {1.0, 1.0};
    // A virtual width of 3400 over a physical width of 1700 gives a scale of 2. The physical sizes
    // are divisors, which is why their setter refuses values below 1.
    return {double(v.virtual_width) / double(v.physical_width),
            double(v.virtual_height) / double(v.physical_height)};
}

// a * b / c in 64 bits, truncated towards zero, held to 32 bits.
int32_t mulDiv(int64_t a, int64_t b, int64_t c) {
    if (c == 0) return 0;
    // Multiplying before dividing keeps the precision: 7 * 3 / 2 gives 10, and -7 * 3 / 2 gives
    // -10.
    int64_t q = a * b / c;
    if (q > INT32_MAX) return INT32_MAX;
    if (q < INT32_MIN) return INT32_MIN;
    return int32_t(q);
}

win::LRESULT originProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_PAINT) {
        // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
        win::PAINTSTRUCT ps;
        win::BeginPaint(hwnd, &ps);
        win::EndPaint(hwnd, &ps);
        return 0;
    }
    // A nonzero answer tells Windows that the background is dealt with, so nothing is erased.
    if (message == win::WM_ERASEBKGND) return 1;
    return win::DefWindowProcA(hwnd, message, wParam, lParam);
}

// The class of the origin child: a window that draws nothing.
const char* originClass() {
    // The static initializer runs once, so the class is registered on the first call and later
    // calls just return the name.
    static const char* name = [] {
        win::WNDCLASSA wc{};
        wc.lpfnWndProc = originProc;
        wc.lpszClassName = "Calvisto Markpen Origin";
        win::RegisterClassA(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

// Finds the child by its control id, so each host has its own origin. The flag tells the caller
// that the child is new and still sits at (0, 0). It is created without WS_VISIBLE, as only its
// position matters.
win::HWND originChild(win::HWND host, bool* made) {
    *made = false;
    win::HWND child = win::GetDlgItem(host, kOriginChildId);
    if (child) return child;
    auto instance = win::HINSTANCE(uint32_t(win::GetWindowLongPtrA(host, win::GWLP_HINSTANCE)));
    child = win::CreateWindowExA(0, originClass(), kOriginText, win::WS_CHILD, 0, 0, 0, 0, host,
                                 win::HMENU(uint32_t(kOriginChildId)), instance, nullptr);
    *made = bool(child);
    return child;
}

// One axis of the resync: the client extent times the position over the
// page size less the range maximum; 0 without the bar or when that is 0.
int32_t resyncAxis(win::HWND host, int bar, bool hasBar, int32_t client, int32_t page) {
    if (!hasBar) return 0;
    int minimum = 0, maximum = 0;
    win::GetScrollRange(host, bar, &minimum, &maximum);
    int position = win::GetScrollPos(host, bar);
    // With a client width of 800, a page of 1700 and a range maximum of 900, position 100 gives
    // 800 * 100 / (1700 - 900) = 100.
    return mulDiv(client, position, int64_t(page) - maximum);
}

void resync(Annotation* ann, win::HWND host, win::HWND child) {
    win::RECT client{};
    win::GetClientRect(host, &client);
    const auto style = static_cast<uint32_t>(win::GetWindowLongA(host, win::GWL_STYLE));
    const MKP_view_mapping& v = *ann->view_mapping;
    int32_t x = resyncAxis(host, win::SB_HORZ, (style & win::WS_HSCROLL) != 0, client.right,
                           v.physical_width);
    int32_t y = resyncAxis(host, win::SB_VERT, (style & win::WS_VSCROLL) != 0, client.bottom,
                           v.physical_height);
    // The child sits at the negated offset, as if it scrolled with the content;
    // MKP_view_origin_get turns the sign back.
    win::SetWindowPos(child, win::HWND(), -x, -y, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

}  // namespace

// Converting a NaN or an out of range double to an integer is undefined, so these cases are
// settled before the cast: NaN gives 0 and the rest stop at the limits.
int32_t MKP_trunc(double value) noexcept {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

MKP_view_mapping* MKP_view_create() noexcept {
    auto* v = static_cast<MKP_view_mapping*>(MKP_mem_alloc(sizeof(MKP_view_mapping)));
    if (v != nullptr) *v = MKP_view_mapping{32767, 32767, 1700, 2200, -1, -1};
    return v;
}

void MKP_view_destroy(MKP_view_mapping* view) noexcept {
    MKP_mem_free(view);
}

win::POINT MKP_view_to_device(const Annotation* ann, win::POINT logical) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    const Scale s = scaleOf(v);
    // Truncates twice, first to whole physical units and then after scaling, so at a scale of 2
    // the results are even numbers.
    int32_t tx = mulDiv(v.physical_width, logical.x, v.logical_width);
    int32_t ty = mulDiv(v.physical_height, logical.y, v.logical_height);
    return {MKP_trunc(tx * s.x), MKP_trunc(ty * s.y)};
}

win::POINT MKP_view_to_logical(const Annotation* ann, win::POINT device) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    const Scale s = scaleOf(v);
    // The added 1 makes up for the truncation on the way back. At scale 1, with 1700 physical to
    // 32767 logical units, device 850 becomes 16402, which converts back to 850; without it, 16383
    // would come back as 849.
    int32_t x = MKP_trunc((double(device.x) + 1) / s.x);
    int32_t y = MKP_trunc((double(device.y) + 1) / s.y);
    return {mulDiv(x, v.logical_width, v.physical_width),
            mulDiv(y, v.logical_height, v.physical_height)};
}

// Lengths use the horizontal extents and scale alone, and are truncated once, at the end.
uint16_t MKP_view_length_to_device(const Annotation* ann, uint16_t logical) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    double product = double(int64_t(logical) * v.physical_width);
    return static_cast<uint16_t>(MKP_trunc(product / v.logical_width * scaleOf(v).x));
}

uint16_t MKP_view_length_to_logical(const Annotation* ann, uint16_t device) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    // Because of the added 1 a length of 0 doesn't stay 0: with 1700 physical to 32767 logical
    // units at scale 1 it becomes 19.
    int32_t scaled = MKP_trunc((double(device) + 1) / scaleOf(v).x);
    return static_cast<uint16_t>(mulDiv(scaled, v.logical_width, v.physical_width));
}

double MKP_view_size_to_device(const Annotation* ann, double logical) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    // Going by the shorter sides gives the same size on an upright page and on the same page
    // turned sideways.
    double physical = std::min(v.physical_width, v.physical_height);
    double extent = std::min(v.logical_width, v.logical_height);
    return physical * logical / extent * scaleOf(v).x;
}

win::POINT MKP_view_device_to_physical(const Annotation* ann, win::POINT device) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    int32_t w = v.physical_width, h = v.physical_height;
    // Without a virtual size the physical size cancels out and the result is the device value plus
    // 1. With a virtual width of 3400 over 1700, device 849 gives 850 * 1700 / 3400 = 425.
    if (v.virtual_width >= 1) {
        w = v.virtual_width;
        h = v.virtual_height;
    }
    return {mulDiv(v.physical_width, int64_t(device.x) + 1, w),
            mulDiv(int64_t(device.y) + 1, v.physical_height, h)};
}

void MKP_view_physical_size_get(const Annotation* ann, int32_t* width, int32_t* height) noexcept {
    *width = ann->view_mapping->physical_width;
    *height = ann->view_mapping->physical_height;
}

MKP_error_code MKP_view_physical_size_set(Annotation* ann, int32_t width, int32_t height) noexcept {
    if (width < 1 || height < 1) return MKP_ERR_INVALID_VALUE;
    ann->view_mapping->physical_width = width;
    ann->view_mapping->physical_height = height;
    return MKP_SUCCESS;
}

// An unset, negative value is reported as the physical size, so callers never see the marker.
void MKP_view_virtual_size_get(const Annotation* ann, int32_t* width, int32_t* height) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    *width = v.virtual_width < 0 ? v.physical_width : v.virtual_width;
    *height = v.virtual_height < 0 ? v.physical_height : v.virtual_height;
}

MKP_error_code MKP_view_virtual_size_set(Annotation* ann, int32_t width, int32_t height) noexcept {
    // A negative width unsets the virtual size, and the height is then stored unchecked. Zero is
    // refused because the scale is used as a divisor.
    if (width == 0 || (width > 0 && height < 1)) return MKP_ERR_INVALID_VALUE;
    ann->view_mapping->virtual_width = width;
    ann->view_mapping->virtual_height = height;
    return MKP_SUCCESS;
}

win::POINT MKP_view_origin_get(Annotation* ann, win::HWND host) noexcept {
    bool made = false;
    win::HWND child = originChild(host, &made);
    if (!child) return {0, 0};
    // The scroll bars are consulted only for a new child; after that its position alone holds the
    // origin, until MKP_view_origin_set or MKP_view_scroll_resync moves it.
    if (made) resync(ann, host, child);
    win::RECT at{};
    win::GetWindowRect(child, &at);
    win::POINT client{0, 0};
    win::ClientToScreen(host, &client);
    // Both points are in screen coordinates, so the host's own place cancels out: a child at
    // client x -40 gives an origin of 40.
    return {client.x - at.left, client.y - at.top};
}

// Takes the child's position, not the origin, so the signs are opposite: setting (-40, 0) makes
// MKP_view_origin_get return (40, 0).
void MKP_view_origin_set(Annotation*, win::HWND host, win::POINT client) noexcept {
    bool made = false;
    win::HWND child = originChild(host, &made);
    if (!child) return;
    win::SetWindowPos(child, win::HWND(), client.x, client.y, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void MKP_view_scroll_resync(Annotation* ann, win::HWND host) noexcept {
    bool made = false;
    win::HWND child = originChild(host, &made);
    if (child) resync(ann, host, child);
}

win::POINT MKP_view_client_to_logical(Annotation* ann, win::HWND host, win::POINT client) noexcept {
    win::POINT origin = MKP_view_origin_get(ann, host);
    return MKP_view_to_logical(ann, {MKP_add32(client.x, origin.x), MKP_add32(client.y, origin.y)});
}

MKP_host_dc::MKP_host_dc(Annotation* ann, win::HWND hwnd) noexcept
    : host(hwnd), dc(win::GetDC(hwnd)) {
    if (!dc) return;
    const win::POINT origin = MKP_view_origin_get(ann, host);
    // Moves the window origin so that drawing in unscrolled device coordinates lands in the right
    // place: a point at the scroll origin appears at the client's top left corner.
    win::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
}

MKP_host_dc::~MKP_host_dc() {
    if (dc) win::ReleaseDC(host, dc);
}

}  // namespace mkp
