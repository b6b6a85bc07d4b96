// The closed shapes (polygons, polygons with hidden outline edges,
// rectangles, ellipses, rounded rectangles, pies and chords), the dot of one
// device unit and the blend between two rectangles and colours.
#ifndef DSQ_CORE_OBJECTS_SHAPES_H
#define DSQ_CORE_OBJECTS_SHAPES_H

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/model/object.h"
#include "core/objects/objectframe.h"
#include "core/objects/path.h"
#include "core/rgbcolor.h"

namespace dsq {

inline constexpr ObjectTag kTagBlend = 0xFFC8;
inline constexpr ObjectTag kTagHiddenEdgePolygon = 0xFFE8;
inline constexpr ObjectTag kTagRoundRect = 0xFFEA;
inline constexpr ObjectTag kTagChord = 0xFFEB;
inline constexpr ObjectTag kTagPie = 0xFFEC;
inline constexpr ObjectTag kTagEllipse = 0xFFED;
inline constexpr ObjectTag kTagRectangle = 0xFFEE;
inline constexpr ObjectTag kTagPolygon = 0xFFEF;
inline constexpr ObjectTag kTagDot = 0xFFF0;

class PolygonObjectC : public ShapeObjectI {
  public:
    PolygonObjectC();
    // The point list in either stored form, with the owner's grid steps.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Owner, i16 n, cached bounds, i16 bounds-valid flag, n raw points.
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    ObjectC* Clone() const override;
    // DrawPolygon when the bounds meet the page clip rectangle.
    void Draw(DrawPortI& port) override;
    // The box of the points, cached.
    void GetBounds(Box& bounds) const override;
    void Transform(const TransformC& transform) override;

    int32_t Count() const { return static_cast<int32_t>(points.size()); }
    void SetPoints(std::vector<Point> p);

    std::vector<Point> points;

  protected:
    mutable Box bounds_{0, 0, 0, 0};
    mutable bool boundsValid_ = false;
};

// A polygon whose outline leaves out the edges from each listed vertex to
// the next (the last vertex's edge is the closing one).
class HiddenEdgePolygonC : public PolygonObjectC {
  public:
    HiddenEdgePolygonC();
    // The polygon record, u16 m and m vertex indexes: bytes when m < 256,
    // else u16. An index at or beyond the point count is an invalid file;
    // the list is kept in increasing order.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    // Never kept by the page-content cache.
    uint32_t ObjectSize() const override { return 0; }
    ObjectC* Clone() const override;
    // DrawPolygonWithBreaks with the list, DrawPolygon without one.
    void Draw(DrawPortI& port) override;

    std::vector<uint16_t> hiddenEdges;

  private:
    void readEdges(InputStreamI& stream);
    void writeEdges(OutputStreamI& stream) const;
};

// Shapes stored as a rectangle and up to two more points (the corner size
// of a rounded rectangle; the start and end directions of pies and chords).
class BoxShapeI : public ShapeObjectI {
  public:
    // 4 + 2 * ExtraPoints() i32 values.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The owner, then the document record.
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    // drawShape when the rectangle meets the page clip rectangle.
    void Draw(DrawPortI& port) override;
    void GetBounds(Box& bounds) const override { bounds = rect; }
    // The rectangle by its corners, {0, 0, 0, 0} when it stops being
    // axis-parallel; pies and chords map both points.
    void Transform(const TransformC& transform) override;

    Box rect{0, 0, 0, 0};
    Point start{0, 0};
    Point end{0, 0};

  protected:
    explicit BoxShapeI(ObjectTag tag, int32_t extraPoints);
    virtual void drawShape(DrawPortI& port) = 0;
    int32_t extraPoints_;
};

class RectangleObjectC : public BoxShapeI {
  public:
    RectangleObjectC() : BoxShapeI(kTagRectangle, 0) {}
    ObjectC* Clone() const override { return new RectangleObjectC(*this); }

  protected:
    void drawShape(DrawPortI& port) override;
};

class EllipseObjectC : public BoxShapeI {
  public:
    EllipseObjectC() : BoxShapeI(kTagEllipse, 0) {}
    ObjectC* Clone() const override { return new EllipseObjectC(*this); }

  protected:
    void drawShape(DrawPortI& port) override;
};

// start holds the corner size: the width and height of the corner ellipse.
class RoundRectObjectC : public BoxShapeI {
  public:
    RoundRectObjectC() : BoxShapeI(kTagRoundRect, 1) {}
    ObjectC* Clone() const override { return new RoundRectObjectC(*this); }
    // The corner size follows the linear part alone, as absolute values.
    void Transform(const TransformC& transform) override;

  protected:
    void drawShape(DrawPortI& port) override;
};

class PieObjectC : public BoxShapeI {
  public:
    PieObjectC() : BoxShapeI(kTagPie, 2) {}
    ObjectC* Clone() const override { return new PieObjectC(*this); }

  protected:
    void drawShape(DrawPortI& port) override;
};

class ChordObjectC : public BoxShapeI {
  public:
    ChordObjectC() : BoxShapeI(kTagChord, 2) {}
    ObjectC* Clone() const override { return new ChordObjectC(*this); }

  protected:
    void drawShape(DrawPortI& port) override;
};

// A dot of one device unit of its page, filled with its colour.
class DotObjectC : public ContentObjectI {
  public:
    DotObjectC();
    // i32 x, i32 y, red, green, blue.
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // Owner, x, y, colour, cached width and height.
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override { return sizeof(DotObjectC); }
    ObjectC* Clone() const override { return new DotObjectC(*this); }
    // FillRectWithColour (exact) over the bounds when they meet the page
    // clip rectangle; nothing while the dot has no size.
    void Draw(DrawPortI& port) override;
    // {x, y, width, height}, the size taken from the owner's device unit
    // while it is 0 (empty without one).
    void GetBounds(Box& bounds) const override;
    // The position alone.
    void Transform(const TransformC& transform) override;

    Point position{0, 0};
    RgbColor colour{0, 0, 0};

  private:
    mutable Fixed width_ = 0;
    mutable Fixed height_ = 0;
};

// Bands of colour stepping from a start rectangle and colour to an end
// rectangle and colour. Only kind 0 has parameters; the body of any other
// kind is kept as read and written back unchanged.
class BlendObjectC : public ShapeObjectI {
  public:
    BlendObjectC();
    // i16 kind; kind 0: i16 steps, two rectangles, two colours; any other:
    // i16 n and n bytes (a negative n is an invalid file).
    void Read(InputStreamI& stream) override;
    void Write(OutputStreamI& stream) override;
    // The owner, then the document record.
    void ReadBody(InputStreamI& stream) override;
    void WriteBody(OutputStreamI& stream) override;
    uint32_t ObjectSize() const override;
    ObjectC* Clone() const override { return new BlendObjectC(*this); }
    // DrawBlend when the bounds meet the page clip rectangle.
    void Draw(DrawPortI& port) override;
    // The union of both rectangles.
    void GetBounds(Box& bounds) const override;
    void Transform(const TransformC& transform) override;

    // 0 for a kind other than 0; else the five values and non-zero.
    int32_t GetParameters(int32_t& steps, Box& startRect, Box& endRect, RgbColor& startColour,
                          RgbColor& endColour) const;

    int32_t kind = 0;
    int32_t steps = 0;
    Box startRect{0, 0, 0, 0};
    Box endRect{0, 0, 0, 0};
    RgbColor startColour{0, 0, 0};
    RgbColor endColour{0, 0, 0};
    // The body of a kind other than 0.
    std::vector<uint8_t> otherBody;
};

}  // namespace dsq

#endif
