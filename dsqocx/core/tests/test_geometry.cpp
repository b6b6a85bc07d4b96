// Point lists (simplifying, rectangles, bounds) and affine transforms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/geometry.h"

namespace dsq {
namespace {

// Converts to 16.16 fixed point, so fx(0.5) is 32768. The cast cuts off what is finer than
// 1/65536, and a value of 32768 or more would not fit.
constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}

// Takes its own copy because SimplifyPolyline rewrites the array in place. The returned count cuts
// off the leftover tail, so the comparison sees the kept points alone.
std::vector<Point> simplified(std::vector<Point> points) {
    points.resize(std::max<size_t>(points.size(), 2));
    const int32_t n = SimplifyPolyline(static_cast<int32_t>(points.size()), points.data());
    points.resize(n);
    return points;
}

TEST(Geometry, SimplifyDropsStraightContinuationsOnly) {
    const struct {
        std::vector<Point> in, out;
    } cases[] = {
        {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{0, 0}, {3, 3}}},
        {{{0, 0}, {2, 0}, {1, 0}, {3, 0}}, {{0, 0}, {2, 0}, {1, 0}, {3, 0}}},  // x turns back
        {{{0, 0}, {0, 4}, {0, 1}}, {{0, 0}, {0, 4}, {0, 1}}},                  // y turns back
        {{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}},
        {{{0, 0}, {2, 0}, {2, 0}, {5, 0}}, {{0, 0}, {5, 0}}},  // a repeated point goes
        {{{0, 0}, {3, 5}}, {{0, 0}, {3, 5}}},
        // A corner whose cross products agree modulo 2^32 (0 and 2^32) stays.
        {{{0, 0}, {65536, 0}, {65541, 65536}}, {{0, 0}, {65536, 0}, {65541, 65536}}},
        {{{INT32_MIN, INT32_MIN}, {0, 0}, {INT32_MAX, INT32_MAX}},
         {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}}},
        {{{INT32_MIN, 0}, {INT32_MAX, 1}, {INT32_MIN, 2}},
         {{INT32_MIN, 0}, {INT32_MAX, 1}, {INT32_MIN, 2}}},
    };
    // The rows near the integer limits need differences wider than 32 bits: from INT32_MIN to
    // INT32_MAX is 2^32 - 1. In the modulo row the products are 65536 * 65536 and 0 * 5, which
    // 32-bit arithmetic would take for equal and so drop the corner.
    for (const auto& c : cases) EXPECT_EQ(simplified(c.in), c.out) << c.in.size() << " points";

    // A single point is doubled into a line of no length, so the caller's array needs room for two
    // points even when the count is 1.
    Point one[2] = {{7, 9}, {0, 0}};
    ASSERT_EQ(SimplifyPolyline(1, one), 2);
    EXPECT_EQ(one[1], (Point{7, 9}));
    EXPECT_EQ(SimplifyPolyline(0, one), 0);
}

// A fifth point is accepted when it repeats the first. At (1, 0) it is refused, although it still
// lies on the bottom edge.
TEST(Geometry, PolygonsAreRectanglesOnlyWithFourCornersAndAxisEdges) {
    const Extent zero{0, 0, 0, 0};
    const struct {
        std::vector<Point> in;
        bool rect;
        Extent extent;
    } cases[] = {
        {{{0, 0}, {0, 5}, {8, 5}, {8, 0}}, true, {0, 0, 8, 5}},
        {{{0, 0}, {0, 5}, {8, 5}, {8, 0}, {0, 0}}, true, {0, 0, 8, 5}},
        {{{0, 0}, {0, 5}, {8, 5}, {8, 0}, {1, 0}}, false, zero},
        {{{8, 5}, {3, 5}, {3, 1}, {8, 1}}, true, {3, 1, 8, 5}},  // first edge horizontal
        {{{0, 0}, {0, 5}, {8, 5}}, false, zero},
        {{{0, 0}, {0, 5}, {8, 6}, {8, 0}}, false, zero},
    };
    for (const auto& c : cases) {
        // Filled with ones so that the zero result of a refused polygon shows that the output is
        // written on failure too.
        Extent e{1, 1, 1, 1};
        EXPECT_EQ(PolygonExtentIfRect(int32_t(c.in.size()), c.in.data(), e), c.rect);
        EXPECT_EQ(e, c.extent);
        Box b{1, 1, 1, 1};
        EXPECT_EQ(PolygonBoxIfRect(int32_t(c.in.size()), c.in.data(), b), c.rect);
        // A box holds a corner and sizes where an extent holds two corners: the extent {3, 1, 8,
        // 5} is the box {3, 1, 5, 4}.
        EXPECT_EQ(b, (Box{c.extent.left, c.extent.top, c.extent.right - c.extent.left,
                          c.extent.bottom - c.extent.top}));
    }
}

TEST(Geometry, ExtentAndBoundsOfPoints) {
    const Point single{fx(3), fx(4)};
    Extent e;
    // With the last argument true a single point gives an extent without area; with false the
    // right and bottom edges move one raw unit on, 1/65536.
    PointsExtent(1, &single, e, true);
    EXPECT_EQ(e, (Extent{fx(3), fx(4), fx(3), fx(4)}));
    PointsExtent(1, &single, e, false);
    EXPECT_EQ(e, (Extent{fx(3), fx(4), fx(3) + 1, fx(4) + 1}));

    // Only the first point is widened by a unit.
    const Point list[] = {{5, 5}, {9, 2}, {-1, 7}};
    // The first point widens to (6, 6), which the 9 and the 7 of the later points exceed, so no
    // widening is left in the result.
    PointsExtent(3, list, e, false);
    EXPECT_EQ(e, (Extent{-1, 2, 9, 7}));
    PointsExtent(0, list, e, false);
    EXPECT_EQ(e, (Extent{0, 0, 0, 0}));

    Box b;
    PointsBounds(3, list, b);
    EXPECT_EQ(b, (Box{-1, 2, 10, 5}));
    PointsBounds(0, list, b);
    EXPECT_EQ(b, (Box{0, 0, 0, 0}));
    // A negative count is not handled like zero: the corner stays at kFixedMax and both sizes come
    // out as 1.
    PointsBounds(-1, list, b);
    EXPECT_EQ(b, (Box{kFixedMax, kFixedMax, 1, 1}));
}

// The order is that of the constructor: x' = a*x + c*y + tx and y' = b*x + d*y + ty. A failure
// prints the raw fixed values.
void expectCoefficients(const TransformC& t, Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx,
                        Fixed ty) {
    EXPECT_TRUE(t.Equals(TransformC(a, b, c, d, tx, ty)))
        << t.a << ' ' << t.b << ' ' << t.c << ' ' << t.d << ' ' << t.tx << ' ' << t.ty;
}

TEST(Transform, RotationsAndTheirAngles) {
    const TransformC quarter(fx(90));
    expectCoefficients(quarter, 0, fx(1), fx(-1), 0, 0, 0);
    Point p;
    quarter.TransformPoint({fx(1), 0}, p);
    EXPECT_EQ(p, (Point{0, fx(1)}));
    EXPECT_TRUE(TransformC(fx(-90)).Equals(TransformC(fx(270))));
    EXPECT_TRUE(TransformC(0).IsIdentity());

    // The angle is recovered from rounded coefficients, hence the tolerance. The four values lie
    // in three different quadrants, so the signs of the coefficients must count.
    for (double degrees : {30.0, 300.0, 135.0, 210.0}) {
        const Fixed angle = TransformC(fx(degrees)).GetAngle();
        EXPECT_NEAR(angle / 65536.0, degrees, 0.005) << degrees;
    }
    EXPECT_EQ(TransformC(fx(2), 0, 0, fx(2), 0, 0).GetAngle(), 0);

    EXPECT_TRUE(TransformC(fx(45)).IsRotation());
    EXPECT_FALSE(TransformC(fx(2), 0, 0, fx(2), 0, 0).IsRotation());
    // A translation of one raw unit is enough to stop it being a rotation.
    EXPECT_FALSE(TransformC(0, fx(1), fx(-1), 0, 1, 0).IsRotation());  // translated
}

TEST(Transform, ScalesOfTheAxes) {
    const TransformC scale(fx(2), 0, 0, fx(3), 0, 0);
    EXPECT_TRUE(scale.IsScaleOnly());
    EXPECT_EQ(scale.GetScaleX(), fx(2));
    EXPECT_EQ(scale.GetScaleY(), fx(3));
    const TransformC swap(0, fx(2), fx(-3), 0, 0, 0);
    EXPECT_FALSE(swap.IsScaleOnly());
    // With one coefficient of an axis zero, the scale is the other one with its sign, so c = -3
    // gives -3. With both set it is the length, as for the skew below: (3, 4) gives 5 and (-6, 8)
    // gives 10.
    EXPECT_EQ(swap.GetScaleX(), fx(2));
    EXPECT_EQ(swap.GetScaleY(), fx(-3));
    const TransformC skew(fx(3), fx(4), fx(-6), fx(8), 0, 0);
    EXPECT_EQ(skew.GetScaleX(), fx(5));
    EXPECT_EQ(skew.GetScaleY(), fx(10));
    // The length would be about 42426, beyond the fixed range, so it is held at the maximum
    // instead of wrapping.
    EXPECT_EQ(TransformC(fx(30000), fx(30000), 1, 1, 0, 0).GetScaleX(), kFixedMax);
}

TEST(Transform, MapsPointsAndRectangles) {
    const TransformC t(fx(2), 0, fx(1), fx(0.5), fx(10), fx(-4));
    Point p;
    // x is 2*3 + 1*4 + 10 = 20 and y is 0.5*4 - 4 = -2.
    t.TransformPoint({fx(3), fx(4)}, p);
    EXPECT_EQ(p, (Point{fx(20), fx(-2)}));

    Point corners[4];
    // The corners come in the order (x, y), (x, y + height), (x + width, y + height), (x + width,
    // y). The second is (0, 2), which maps to (2 + 10, 1 - 4).
    t.TransformRect({0, 0, fx(1), fx(2)}, corners);
    const Point expected[] = {
        {fx(10), fx(-4)}, {fx(12), fx(-3)}, {fx(14), fx(-3)}, {fx(12), fx(-4)}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(corners[i], expected[i]) << i;

    // Under the identity the corners stay, even where x + width wraps.
    TransformC().TransformRect({kFixedMax, 0, 1, 0}, corners);
    EXPECT_EQ(corners[2], (Point{kFixedMin, 0}));

    // Products and sums wrap.
    TransformC(kFixedMax, 0, 0, fx(1), kFixedMax, 0).TransformPoint({fx(2), 0}, p);
    // Twice 0x7FFFFFFF is 0xFFFFFFFE, and adding the translation leaves 0x7FFFFFFD. The expected
    // value is summed unsigned because signed overflow is undefined.
    EXPECT_EQ(p.x, static_cast<Fixed>(0xFFFFFFFEu + 0x7FFFFFFFu));

    Point list[] = {{fx(3), fx(4)}, {0, 0}};
    t.TransformPoints(list, 2);
    EXPECT_EQ(list[0], (Point{fx(20), fx(-2)}));
    EXPECT_EQ(list[1], (Point{fx(10), fx(-4)}));

    TransformC half = t;
    // The division reaches the four coefficients and leaves the translation as it was.
    half.DivideBy(fx(2));
    expectCoefficients(half, fx(1), 0, fx(0.5), fx(0.25), fx(10), fx(-4));
    TransformC other;
    other.CopyTranslation(t);
    expectCoefficients(other, fx(1), 0, 0, fx(1), fx(10), fx(-4));
}

TEST(Transform, InvertsOrRefusesSingularOnes) {
    TransformC t(fx(2), 0, 0, fx(2), fx(10), fx(20));
    ASSERT_TRUE(t.Invert());
    expectCoefficients(t, fx(0.5), 0, 0, fx(0.5), fx(-5), fx(-10));

    TransformC r(fx(90));
    // The turn takes (1, 0) to (0, 1) and the translation moves that to (3, 1), so the inverse
    // must lead from there back to (1, 0).
    r.tx = fx(3);
    ASSERT_TRUE(r.Invert());
    Point p;
    r.TransformPoint({fx(3), fx(1)}, p);
    EXPECT_EQ(p, (Point{fx(1), 0}));

    TransformC zero(0, 0, 0, 0, fx(1), fx(2));
    EXPECT_FALSE(zero.Invert());
    // A refused inversion leaves the transform as it was, translation included.
    expectCoefficients(zero, 0, 0, 0, 0, fx(1), fx(2));

    TranslationC move(fx(5), fx(7));
    // Called through the base type, as code that knows just a TransformC would do it.
    TransformC& base = move;
    ASSERT_TRUE(base.Invert());
    expectCoefficients(move, fx(1), 0, 0, fx(1), fx(-5), fx(-7));
}

}  // namespace
}  // namespace dsq
