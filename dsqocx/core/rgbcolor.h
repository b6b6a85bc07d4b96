// A colour as three bytes red, green, blue, in this order, as page records
// store it.
#ifndef DSQ_CORE_RGBCOLOR_H
#define DSQ_CORE_RGBCOLOR_H

#include <cstdint>

namespace dsq {

struct RgbColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;

    void Set(uint8_t r, uint8_t g, uint8_t b) {
        red = r;
        green = g;
        blue = b;
    }
    void Copy(const RgbColor& other) { *this = other; }
    void Assign(const RgbColor& other) { *this = other; }
    // Red from the low byte of a packed 0x00BBGGRR value, then green, then
    // blue.
    void FromPacked(uint32_t value) {
        Set(static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16));
    }
    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};
static_assert(sizeof(RgbColor) == 3);

}  // namespace dsq

#endif
