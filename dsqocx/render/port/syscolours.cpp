// The four system colours the ports hand out: button face, shadow,
// highlight and text, read from the window layer once when the module
// loads.
#include <win/metrics.h>

#include <algorithm>

#include "render/port/gdiport.h"

namespace dsq {

namespace {

RgbColor colours[4];

RgbColor fromSystem(int index) {
    RgbColor c{0, 0, 0};
    c.FromPacked(win::GetSysColor(index));
    return c;
}

// Fills the table at load time.
const bool captured = [] {
    CaptureButtonColours();
    CaptureButtonTextColour();
    return true;
}();

}  // namespace

void CaptureButtonColours() {
    colours[0] = fromSystem(win::COLOR_BTNFACE);
    colours[1] = fromSystem(win::COLOR_BTNSHADOW);
    colours[2] = fromSystem(win::COLOR_BTNHIGHLIGHT);
}

void CaptureButtonTextColour() {
    colours[3] = fromSystem(win::COLOR_BTNTEXT);
}

const RgbColor* SystemColour(int32_t index) {
    (void)captured;
    return &colours[index >= 0 && index < 3 ? index : 3];
}

}  // namespace dsq
