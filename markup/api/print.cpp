// Printing an annotation into a device context.
#include <markup/mkp.h>
#include <win/dc.h>
#include <win/gdi.h>
#include <win/region.h>

#include "api/checks.h"
#include "engine/store.h"
#include "engine/view.h"

using namespace mkp;
using namespace mkp::api;

extern "C" {

MKP_error_code MKP_annotation_print(MKP_annotation_handle annotation, win::HDC dc,
                                    win::POINT* position, win::SIZE* size, win::RECT* source) {
    Annotation* ann = checkHandle(annotation);
    if (ann == nullptr) return MKP_ERR_INVALID_HANDLE;
    // Besides null, the value with all 32 bits set is refused as a device context.
    if (!dc || dc == win::HDC(0xFFFFFFFFu)) return MKP_ERR_DC_INVALID;
    // The three pointers are optional, and only those given are tested. Without them the output
    // starts at 0, 0, fills the device's resolution and shows the whole annotation.
    if (position != nullptr && !checkRead(position, sizeof *position))
        return MKP_ERR_POINTER_INVALID;
    if (size != nullptr && !checkRead(size, sizeof *size)) return MKP_ERR_POINTER_INVALID;
    if (source != nullptr && !checkRead(source, sizeof *source)) return MKP_ERR_POINTER_INVALID;
    const win::POINT at = position != nullptr ? *position : win::POINT{0, 0};
    const win::SIZE to = size != nullptr ? *size
                                         : win::SIZE{win::GetDeviceCaps(dc, win::HORZRES),
                                                     win::GetDeviceCaps(dc, win::VERTRES)};
    win::RECT from{};
    if (source != nullptr) {
        from = *source;
    } else {
        int32_t w = 0, h = 0;
        MKP_view_virtual_size_get(ann, &w, &h);
        // The virtual size is preferred; a width of 0 or less means that it cannot be used, and
        // the physical size replaces both values.
        if (w <= 0) MKP_view_physical_size_get(ann, &w, &h);
        from = {0, 0, w, h};
    }
    // The caller's mapping, origins and clipping are changed below, so they are saved here and put
    // back after painting. A return added in between would leave them changed.
    const int saved = win::SaveDC(dc);
    // The mode must be set before the extents, which take effect only in a mode that allows
    // scaling. A source 1000 wide printed to a width of 500 then gives half a device unit for each
    // logical one.
    win::SetMapMode(dc, win::MM_ANISOTROPIC);
    win::SetWindowExtEx(dc, from.right - from.left, from.bottom - from.top, nullptr);
    win::SetViewportExtEx(dc, to.cx, to.cy, nullptr);
    win::POINT viewport{}, window{};
    win::GetViewportOrgEx(dc, &viewport);
    win::GetWindowOrgEx(dc, &window);
    // The position is added to the origin the caller had already set, so the output is placed
    // relative to it. The window origin is treated the same way with the source's corner.
    win::SetViewportOrgEx(dc, viewport.x + at.x, viewport.y + at.y, nullptr);
    win::SetWindowOrgEx(dc, window.x + from.left, window.y + from.top, nullptr);
    // The clip rectangle is given in logical units, so this has to follow the mapping calls.
    win::IntersectClipRect(dc, from.left, from.top, from.right, from.bottom);
    MKP_store_paint_all(ann, dc);
    win::RestoreDC(dc, saved);
    return MKP_SUCCESS;
}

}  // extern "C"
