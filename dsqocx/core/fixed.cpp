#include "core/fixed.h"

#include <cmath>

namespace dsq {

namespace {

// Degrees to radians with the approximation of pi the viewer has always
// used: FixedSin(180.0) leaves a residue small enough to truncate away.
constexpr long double kPi = 3.14159265;
constexpr long double kPerHalfTurn = 0.005555555555555556;
constexpr long double kDegreesPerRadian = 57.29577957855229;

long double radians(Fixed angle) {
    return static_cast<long double>(FixedToDouble(angle)) * kPi * kPerHalfTurn;
}

}  // namespace

Fixed FixedFromFloat(float f) {
    const double v = static_cast<double>(f) * 65536.0;
    if (!(v == v)) return 0;
    if (v >= 2147483648.0) return kFixedMax;
    if (v <= -2147483648.0) return kFixedMin;
    return static_cast<Fixed>(v);
}

Fixed FixedCos(Fixed angle) {
    return FixedFromFloat(static_cast<float>(std::cos(radians(angle))));
}

Fixed FixedSin(Fixed angle) {
    return FixedFromFloat(static_cast<float>(std::sin(radians(angle))));
}

Fixed FixedAcos(Fixed value) {
    const long double r = std::acos(static_cast<long double>(FixedToDouble(value)));
    return FixedFromFloat(static_cast<float>(r * kDegreesPerRadian));
}

Fixed NormalizeAngle(Fixed angle) {
    if (angle >= kFullTurn) angle %= kFullTurn;
    while (angle <= -kFullTurn) angle += kFullTurn;
    if (angle < 0) angle += kFullTurn;
    return angle;
}

}  // namespace dsq
