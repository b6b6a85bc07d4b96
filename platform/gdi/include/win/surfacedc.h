// For the window layer: display DCs that draw into 32-bit pixels it owns (a
// window's surface, which covers only the visible part of its client area).
// Device points are client coordinates; surface pixel (0, 0) shows the
// device point `origin`. The device is the screen given (96 dots per inch,
// 24 bits or the display's palette mode). Delete such a DC with DeleteDC.
#ifndef WIN_SURFACEDC_H
#define WIN_SURFACEDC_H

#include <win/types.h>

#include <cstddef>
#include <cstdint>

namespace win {

// Where a surface DC draws: `pixels` (QImage::Format_RGB32 words, rows
// `stride` bytes apart; null for none: drawing then changes nothing), the
// device point of its first pixel, and the part of the surface drawing may
// change (surface coordinates; an empty rectangle: none).
struct SurfaceTarget {
    uint8_t* pixels;
    int width, height;
    size_t stride;
    POINT origin;
    RECT limit;
};

// A DC over the target, for a screen of screenWidth x screenHeight pixels;
// null when handles or memory run out.
HDC CreateSurfaceDC(const SurfaceTarget& target, int screenWidth, int screenHeight) noexcept;
// Points a surface DC at another target (its window's surface moved, grew or
// went away); its attributes and objects stay. FALSE for a DC that is not a
// surface DC.
BOOL RetargetSurfaceDC(HDC dc, const SurfaceTarget& target) noexcept;

}  // namespace win

#endif
