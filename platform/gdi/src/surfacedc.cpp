// Display DCs over pixels that the window layer owns.
#include <win/surfacedc.h>

#include "gdi_internal.h"

namespace win::gdi {
namespace {

// A surface DC is a display DC whose own surface is attached to the target.
void aim(Dc& dc, const SurfaceTarget& t) {
    dc.ownSurface->attach(t.pixels, t.width, t.height, t.stride);
    dc.mapping.surfaceOrigin = t.origin;
    QRect limit(QPoint(t.limit.left, t.limit.top), QPoint(t.limit.right - 1, t.limit.bottom - 1));
    // A null QRect means "no limit" to the DC; an empty target limit allows nothing.
    dc.limit = limit.isEmpty() ? QRect(0, 0, 0, 1) : limit;
}

}  // namespace
}  // namespace win::gdi

namespace win {

using namespace gdi;

HDC CreateSurfaceDC(const SurfaceTarget& target, int screenWidth, int screenHeight) noexcept {
    return locked(HDC(), [&]() -> HDC {
        auto dc = std::make_unique<Dc>();
        dc->kind = DcKind::Display;
        dc->device = displayDevice();
        dc->device.width = screenWidth > 0 ? screenWidth : 1;
        dc->device.height = screenHeight > 0 ? screenHeight : 1;
        dc->ownSurface = std::make_unique<Surface>();
        dc->surface = dc->ownSurface.get();
        aim(*dc, target);
        return insertDc(std::move(dc));
    });
}

BOOL RetargetSurfaceDC(HDC hdc, const SurfaceTarget& target) noexcept {
    return locked(FALSE, [&]() -> BOOL {
        Dc* dc = findDc(hdc);
        if (dc == nullptr || dc->kind != DcKind::Display || !dc->ownSurface || dc->limit.isNull()) {
            return FALSE;
        }
        aim(*dc, target);
        return TRUE;
    });
}

}  // namespace win
