// Drawing lines and shapes on a DC with its pen, brush and mix mode.
#pragma once

#include <optional>
#include <vector>

#include "mapping.h"
#include "outline.h"
#include "paint.h"

namespace win::gdi {

class Figure {
  public:
    // dc must be drawable.
    explicit Figure(Dc& dc);

    // The selected pen on the device.
    bool penVisible() const { return penVisible_; }
    bool cosmetic() const { return width_ <= 1; }
    int penWidth() const { return width_; }
    bool insideFrame() const { return insideFrame_; }

    // Lines through device pixels (closed: back to the first), each segment
    // drawn pixel by pixel as it goes (a pixel two segments cross is painted
    // twice).
    void lines(const std::vector<POINT>& points, bool closed);

    // A shape painted once per pixel: the centre lines of its outlines (open
    // or closed), drawn with the pen (the gaps of its dashes in the
    // background colour, or left as they are); the fill polygons' interior
    // by the rule, with the brush, where the outline is not; with
    // outlineAsFill, the one-pixel outlines filled too (shapes drawn without
    // a pen).
    void shape(const Polygons& outlines, bool closed, const Polygons* fill, int rule,
               bool outlineAsFill);

    // Fills rows [y0, y1) of columns [x0, x1) with the brush.
    void fillRect(int x0, int y0, int x1, int y1);
    // The one-pixel frame of a box and its inside, pen and brush (solid
    // one-pixel pens only).
    void frameRect(int x0, int y0, int x1, int y1);

    const Visible& visible() const { return visible_; }
    // The window a shape's arcs may be cut to (addArc): the visible box when
    // the outline is drawn one pixel wide and solid or not at all; for a
    // wide pen with round joins and no square caps, widened by more than its
    // outline reaches from the centre line; none for other pens.
    const QRect* arcWindow() const { return arcWindow_ ? &*arcWindow_ : nullptr; }

  private:
    // Which ink a marked pixel takes.
    enum : uint8_t { kFill = 1, kGap = 2, kDash = 4 };
    PatternRows* inkOf(uint8_t marks);

    Dc& dc_;
    Visible visible_;
    Painter painter_;
    uint8_t f_;
    bool penVisible_;
    bool insideFrame_;
    int width_;
    Dashes dashes_;
    // The brush, realised when first needed (lines need none).
    PatternRows& brush();

    PatternTile penTile_, gapTile_, brushTile_;
    PatternRows pen_, gap_;
    std::optional<PatternRows> brush_;
    std::optional<QRect> arcWindow_;
};

}  // namespace win::gdi
