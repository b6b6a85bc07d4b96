// RT_CURSOR and RT_ICON resource bytes through the reader LoadCursorA and
// LoadIconA use: the first byte's bit 0 says whether a hot spot leads.
#include <cstddef>
#include <cstdint>

#include "cursor_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    win::user::IconImage image;
    if (win::user::decodeIconResource(data + 1, size - 1, (data[0] & 1) != 0, &image)) {
        QImage pixels = win::user::cursorPixels(image);
        if (pixels.size() != image.colour.size() || image.mask.size() != image.colour.size()) {
            __builtin_trap();
        }
    }
    return 0;
}
