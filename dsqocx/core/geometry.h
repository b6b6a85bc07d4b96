// The records of page geometry, in 16.16 points (or whole device units
// where a caller says so), the point-list helpers and the 2-D affine
// transforms of page objects.
#ifndef DSQ_CORE_GEOMETRY_H
#define DSQ_CORE_GEOMETRY_H

#include <cstdint>

#include "core/fixed.h"

namespace dsq {

struct Point {
    Fixed x;
    Fixed y;
    friend bool operator==(const Point&, const Point&) = default;
};

// A rectangle {left, top, right, bottom}.
struct Extent {
    Fixed left;
    Fixed top;
    Fixed right;
    Fixed bottom;
    friend bool operator==(const Extent&, const Extent&) = default;
};

// A rectangle {x, y, width, height}.
struct Box {
    Fixed x;
    Fixed y;
    Fixed width;
    Fixed height;
    friend bool operator==(const Box&, const Box&) = default;
};

// Where page units land on a device: the device pixel of the page's point
// (0, 0), page units per device pixel on each axis, and the magnification.
// A page value v maps to origin + FixedRound(FixedDiv(v, scale)) per axis.
struct PortPlacement {
    int32_t originX;
    int32_t originY;
    Fixed scaleX;
    Fixed scaleY;
    Fixed zoom;
};
using PagePlacement = PortPlacement;

// Drops, in place, the interior points of a polyline that lie on the
// straight continuation of the previous kept point without turning back;
// answers the new count. One or two points come back as two (the last point
// copied into position 1, so the list has room for two); an empty list
// stays empty.
int32_t SimplifyPolyline(int32_t count, Point* points);

// Whether 4 points, or 5 whose last repeats the first, form an axis-aligned
// rectangle; its extent or box, or all 0 when not.
bool PolygonExtentIfRect(int32_t count, const Point* points, Extent& extent);
bool PolygonBoxIfRect(int32_t count, const Point* points, Box& box);

// The extent of the points. With degenerateStart clear the first point
// counts one raw unit wide and high; a list without points gives 0.
void PointsExtent(int32_t count, const Point* points, Extent& extent, bool degenerateStart);

// The box of the points: 0 without points, {0x7FFFFFFF, 0x7FFFFFFF, 1, 1}
// for a negative count.
void PointsBounds(int32_t count, const Point* points, Box& box);

// (x, y) maps to (a x + c y + tx, b x + d y + ty); products are FixedMul and
// the sums wrap.
class TransformC {
  public:
    // The identity.
    TransformC() = default;
    // A rotation by an angle in degrees.
    explicit TransformC(Fixed angle);
    TransformC(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty)
        : a(a), b(b), c(c), d(d), tx(tx), ty(ty) {}
    TransformC(const TransformC&) = default;
    TransformC& operator=(const TransformC&) = default;
    virtual ~TransformC() = default;

    // Inverts in place; false, unchanged, when the transform is singular.
    virtual bool Invert();

    void CopyTranslation(const TransformC& other) {
        tx = other.tx;
        ty = other.ty;
    }
    // All six coefficients equal.
    bool Equals(const TransformC& other) const;

    void TransformPoint(const Point& in, Point& out) const;
    void TransformPoints(Point* points, int32_t count) const;
    // The corners (x, y), (x, y + h), (x + w, y + h), (x + w, y) mapped.
    void TransformRect(const Box& box, Point corners[4]) const;
    // a, b, c and d divided by the value (FixedDiv); the translation stays.
    void DivideBy(Fixed value);

    bool IsIdentity() const;
    // a = d, b = -c, no translation, and a^2 + b^2 within 65/65536 of 1.0.
    bool IsRotation() const;
    bool IsScaleOnly() const;

    Fixed GetScaleX() const;
    Fixed GetScaleY() const;
    // The rotation angle in [0, 360.0).
    Fixed GetAngle() const;

    Fixed a = kFixedOne;
    Fixed b = 0;
    Fixed c = 0;
    Fixed d = kFixedOne;
    Fixed tx = 0;
    Fixed ty = 0;
};

// An identity with a translation.
class TranslationC : public TransformC {
  public:
    TranslationC(Fixed tx, Fixed ty) : TransformC(kFixedOne, 0, 0, kFixedOne, tx, ty) {}
    // Negates the translation.
    bool Invert() override;
};

}  // namespace dsq

#endif
