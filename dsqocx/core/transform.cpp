/*
 * Maps points through affine transforms in 16.16 arithmetic, inverts them and reads scale and
 * angle back from the matrix. A point goes to x' = a*x + c*y + tx and y' = b*x + d*y + ty, with
 * sums that wrap instead of saturating. The point methods skip the arithmetic for the identity,
 * and rectangles go through them as four corners. Scale and angle share one rule: a matrix with b
 * or c zero is read from its diagonal, others by the length of a matrix row.
 */
#include <cmath>

#include "core/geometry.h"

namespace dsq {

namespace {

// sqrt(u^2 + v^2) of two 16.16 values, truncated to 16.16 (saturating).
Fixed hypotenuse(Fixed u, Fixed v) {
    const double x = FixedToDouble(u), y = FixedToDouble(v);
    const double r = std::sqrt(x * x + y * y) * 65536.0;
    // Compared while still a double, because converting a value out of range to an integer is
    // undefined.
    return r >= 2147483648.0 ? kFixedMax : static_cast<Fixed>(r);
}

// One mapped coordinate: p * x + q * y + t, wrapping.
constexpr Fixed affine(Fixed p, Fixed x, Fixed q, Fixed y, Fixed t) {
    return WrapAdd(WrapAdd(FixedMul(q, y), FixedMul(p, x)), t);
}

}  // namespace

TransformC::TransformC(Fixed angle) {
    angle = NormalizeAngle(angle);
    a = d = FixedCos(angle);
    b = FixedSin(angle);
    c = WrapNeg(b);
}

bool TransformC::Equals(const TransformC& o) const {
    return a == o.a && b == o.b && c == o.c && d == o.d && tx == o.tx && ty == o.ty;
}

void TransformC::TransformPoint(const Point& in, Point& out) const {
    if (IsIdentity()) {
        out = in;
        return;
    }
    // The copy allows in and out to be the same point.
    const Point p = in;
    out = {affine(a, p.x, c, p.y, tx), affine(b, p.x, d, p.y, ty)};
}

void TransformC::TransformPoints(Point* points, int32_t count) const {
    if (IsIdentity()) return;
    for (int32_t i = 0; i < count; ++i) {
        const Point q = points[i];
        points[i] = {affine(a, q.x, c, q.y, tx), affine(b, q.x, d, q.y, ty)};
    }
}

void TransformC::TransformRect(const Box& box, Point corners[4]) const {
    const Fixed right = WrapAdd(box.x, box.width), bottom = WrapAdd(box.y, box.height);
    // The corners go round the outline, so neighbours in the array still share an edge after a
    // rotation.
    corners[0] = {box.x, box.y};
    corners[1] = {box.x, bottom};
    corners[2] = {right, bottom};
    corners[3] = {right, box.y};
    TransformPoints(corners, 4);
}

void TransformC::DivideBy(Fixed value) {
    a = FixedDiv(a, value);
    b = FixedDiv(b, value);
    c = FixedDiv(c, value);
    d = FixedDiv(d, value);
}

bool TransformC::IsIdentity() const {
    return a == kFixedOne && d == kFixedOne && b == 0 && c == 0 && tx == 0 && ty == 0;
}

bool TransformC::IsRotation() const {
    if (a != d || WrapAdd(b, c) != 0 || tx != 0 || ty != 0) return false;
    const int64_t sum = int64_t{FixedMul(a, a)} + FixedMul(b, b);
    // Squared cosine and sine should add up to one; 65 units, about 0.001, are allowed for
    // rounding.
    return sum >= kFixedOne - 65 && sum <= kFixedOne + 65;
}

bool TransformC::IsScaleOnly() const {
    return b == 0 && c == 0 && tx == 0 && ty == 0;
}

Fixed TransformC::GetScaleX() const {
    if (b == 0 || c == 0) return a;
    // With a zero, b alone is the scale and keeps its sign, which the square root would lose.
    if (a == 0) return b;
    return hypotenuse(a, b);
}

Fixed TransformC::GetScaleY() const {
    if (b == 0 || c == 0) return d;
    if (d == 0) return c;
    return hypotenuse(c, d);
}

Fixed TransformC::GetAngle() const {
    const Fixed r = (b == 0 || c == 0) ? a : a == 0 ? b : hypotenuse(a, b);
    const Fixed magnitude = r < 0 ? WrapNeg(r) : r;
    Fixed angle = FixedAcos(FixedDiv(a, magnitude));
    // The arc cosine covers only half a turn; the signs of b and c tell the other half.
    if (b < 0 || c > 0) angle = WrapNeg(angle);
    return NormalizeAngle(angle);
}

bool TransformC::Invert() {
    const Fixed det = WrapSub(FixedMul(a, d), FixedMul(c, b));
    // The transform is left unchanged. Small scales end here too: a = d = 1/512 gives 1/262144,
    // less than one 16.16 unit.
    if (det == 0) return false;
    // Every result needs the old members, so nothing is stored until all are computed. A scale of
    // 2 with tx = 10 has det 4 and gives a = 0.5 and tx = -5.
    const Fixed na = FixedDiv(d, det);
    const Fixed nb = FixedDiv(WrapNeg(b), det);
    const Fixed nc = FixedDiv(WrapNeg(c), det);
    const Fixed nd = FixedDiv(a, det);
    const Fixed ntx = FixedDiv(WrapSub(FixedMul(ty, c), FixedMul(tx, d)), det);
    const Fixed nty = FixedDiv(WrapSub(FixedMul(tx, b), FixedMul(ty, a)), det);
    a = na;
    b = nb;
    c = nc;
    d = nd;
    tx = ntx;
    ty = nty;
    return true;
}

bool TranslationC::Invert() {
    tx = WrapNeg(tx);
    ty = WrapNeg(ty);
    return true;
}

}  // namespace dsq
