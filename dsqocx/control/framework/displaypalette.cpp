/*
 * Tests the screen at the first enabled Ensure and from then on answers from colorTable or
 * noPalette without asking the device again.
 */
#include "control/framework/displaypalette.h"

#include <win/dc.h>
#include <win/paint.h>

#include "render/raster/colortable.h"

namespace dsq {

DisplayPaletteC::DisplayPaletteC(bool on) : enabled(on) {}

DisplayPaletteC::~DisplayPaletteC() {
    if (colorTable == nullptr) return;
    colorTable->ReleasePalette();
    delete colorTable;
}

bool DisplayPaletteC::Ensure() {
    using namespace win;
    if (colorTable != nullptr) return true;
    // A disabled object returns before noPalette is set, so enabling it later still leads to the
    // test.
    if (noPalette || !enabled) return false;
    bool needed = false;
    if (HDC dc = GetDC(HWND())) {
        if (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) {
            // Planes count too: 4 planes of 1 bit make a depth of 4.
            displayDepth =
                static_cast<int16_t>(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES));
            needed = displayDepth == 1 || displayDepth == 4 || displayDepth == 8;
        }
        ReleaseDC(HWND(), dc);
    }
    if (needed) {
        colorTable = new ColorTableC(ColorTableKind::ColorCube);
        colorTable->SetDepth(displayDepth);
        return true;
    }
    noPalette = true;
    return false;
}

}  // namespace dsq
