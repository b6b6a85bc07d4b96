// The device height of a stored font (points) at the annotation's DPI and
// zoom.
#include <algorithm>

#include "engine/handle.h"
#include "engine/view.h"
#include "objects/types.h"

namespace mkp {

int32_t MKP_font_device_height(const Annotation* ann, int32_t points, bool vertical) noexcept {
    const MKP_view_mapping& v = *ann->view_mapping;
    const int64_t physical = vertical ? v.physical_height : v.physical_width;
    int64_t display = vertical ? v.virtual_height : v.virtual_width;
    if (v.virtual_width < 0 || physical == 0) display = physical;
    int64_t h = int64_t(ann->dpi) * points / 72;
    if (physical != 0) h = h * display / physical;
    return int32_t(std::clamp<int64_t>(h, -16383, INT32_MAX));
}

}  // namespace mkp
