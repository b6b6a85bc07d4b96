// Pen resources: the line state of the drawing port. A pen has a style, a
// width and a colour; a styled pen adds a second width, which the port
// averages with the first for styles 0x100 and 0x200, and an 8-byte
// pattern that is kept and compared but not drawn.
#ifndef DSQ_CORE_OBJECTS_GRAPHICSTATE_PENS_H
#define DSQ_CORE_OBJECTS_GRAPHICSTATE_PENS_H

#include <array>
#include <cstdint>

#include "core/objects/graphicstate/graphicstate.h"

namespace dsq {

// Pen styles.
inline constexpr uint16_t kPenSolid = 0;
inline constexpr uint16_t kPenNone = 1;
inline constexpr uint16_t kPenDash = 0x10;
inline constexpr uint16_t kPenDot = 0x11;
inline constexpr uint16_t kPenDashDot = 0x12;
inline constexpr uint16_t kPenDashDotDot = 0x13;
// Solid, drawn with the mean of the two widths.
inline constexpr uint16_t kPenTwoWidths = 0x100;
inline constexpr uint16_t kPenTwoWidthsAlt = 0x200;

class PenResourceC : public GraphicStateI {
  public:
    // Style 0, width 0, black.
    PenResourceC();
    // The second width is the width.
    PenResourceC(uint16_t style, Fixed width, RgbColor colour);

    // u16 style, i32 width (16.16), red, green, blue: 9 bytes. The second
    // width becomes the width.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Both of style 1 (no pen), or style, width and colour equal.
    bool IsEqual(const ObjectC& other) const override;
    // A private copy.
    ObjectC* Clone() const override;
    // The port's line state, selected at the first line drawn.
    void Draw(DrawPortI& port) override;

    uint16_t style = kPenSolid;
    // 16.16 page units.
    Fixed width = 0;
    RgbColor colour{0, 0, 0};
    // 16.16 page units: the vertical width of styles 0x100 and 0x200.
    Fixed secondWidth = 0;
    CachedDeviceValue deviceValue;

  protected:
    void readPen(InputStreamI& stream);
    void writePen(OutputStreamI& stream) const;
    bool penEqual(const PenResourceC& other) const;
};

class StyledPenResourceC : public PenResourceC {
  public:
    // Style 0x100, both widths 1.0, black, pattern zero.
    StyledPenResourceC();

    // The pen record, i32 second width, then, unless the style is 0x100,
    // the 8 pattern bytes: 13 or 21 bytes.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The pen test, and second width and pattern equal.
    bool IsEqual(const ObjectC& other) const override;
    ObjectC* Clone() const override;

    // Whether the record holds the pattern.
    bool StoresPattern() const { return style != kPenTwoWidths; }

    std::array<uint8_t, 8> pattern{};
};

}  // namespace dsq

#endif
