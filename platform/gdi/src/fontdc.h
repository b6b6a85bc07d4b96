// The font of a DC: its selected logical font realised for the DC's
// mapping, and the conversions of its metrics between device pixels and
// logical units. Used under the GDI lock.
#pragma once

#include <cmath>
#include <cstdint>

#include "fontreal.h"
#include "gdi_internal.h"

namespace win::gdi {

// Device pixels per logical unit on each axis (the extents' ratio).
struct FontScale {
    double x = 1, y = 1;
};
FontScale fontScale(const Dc& dc);

// The DC's realised font (its selected font, or SYSTEM_FONT); null, with
// ERROR_NOT_SUPPORTED, when no face can be had.
RealFont* dcFont(Dc& dc);

// The font's metrics in the DC's logical units, with the device's aspect.
TEXTMETRICA logicalMetrics(const Dc& dc, const RealFont& font);

// Device pixels to logical units, rounded.
inline LONG toLogicalLength(int64_t device, double scale) {
    return LONG(std::llround(double(device) / scale));
}

}  // namespace win::gdi
