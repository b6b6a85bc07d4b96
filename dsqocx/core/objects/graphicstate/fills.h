// Fill resources: the fill state of the drawing port, a style with a colour
// and an 8 x 8 monochrome pattern (one byte a row, top row first, most
// significant bit leftmost).
#ifndef DSQ_CORE_OBJECTS_GRAPHICSTATE_FILLS_H
#define DSQ_CORE_OBJECTS_GRAPHICSTATE_FILLS_H

#include <array>
#include <cstdint>

#include "core/objects/graphicstate/graphicstate.h"

namespace dsq {

// Fill styles; 0x10 to 0x15 are hatches (horizontal, vertical, forward
// diagonal, backward diagonal, cross, diagonal cross).
inline constexpr int32_t kFillHollow = 1;
inline constexpr int32_t kFillSolid = 2;
inline constexpr int32_t kFillPattern = 3;
// Solid in the exact colour, even on palette devices.
inline constexpr int32_t kFillExact = 4;
// The first pattern byte that marks a stored solid fill as exact.
inline constexpr uint8_t kExactFillMark = 0xAB;

class FillResourceC : public GraphicStateI {
  public:
    // Style 2, white, pattern zero.
    FillResourceC();

    // u16 style, red, green, blue, 8 pattern bytes: 13 bytes. Style 4 is
    // stored as style 2 whose first pattern byte is 0xAB, and read back as
    // style 4 with a first pattern byte of 0; a stored 4 is taken as it is.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Styles equal, colours too unless hollow, patterns too for style 3.
    bool IsEqual(const ObjectC& other) const override;
    // A private copy.
    ObjectC* Clone() const override;
    // The port's fill state, selected at the first fill.
    void Draw(DrawPortI& port) override;

    int32_t style = kFillSolid;
    RgbColor colour{255, 255, 255};
    std::array<uint8_t, 8> pattern{};
    CachedDeviceValue deviceValue;
};

}  // namespace dsq

#endif
