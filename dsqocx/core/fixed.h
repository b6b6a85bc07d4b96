// 16.16 fixed-point numbers: 0x10000 is 1.0; page geometry is in points of
// 1/72 inch, angles in degrees. Multiply, divide and rounding are integer
// code, inline because every coordinate conversion goes through them; only
// the trigonometric helpers use floating point.
#ifndef DSQ_CORE_FIXED_H
#define DSQ_CORE_FIXED_H

#include <cstdint>

namespace dsq {

using Fixed = int32_t;

inline constexpr Fixed kFixedOne = 0x10000;
inline constexpr Fixed kFixedMax = 0x7FFFFFFF;
inline constexpr Fixed kFixedMin = INT32_MIN;
// 72.0: points per inch.
inline constexpr Fixed PointsPerInch = 0x480000;
// 360.0: a full turn.
inline constexpr Fixed kFullTurn = 0x1680000;

// The 32-bit value of a wrapped sum, difference or negation, without the
// undefined overflow of signed arithmetic.
constexpr Fixed WrapAdd(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr Fixed WrapSub(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr Fixed WrapNeg(Fixed a) {
    return static_cast<Fixed>(0u - static_cast<uint32_t>(a));
}

// a * b, the fraction below 1/65536 cut off toward zero; a product out of
// range wraps modulo 2^32.
constexpr Fixed FixedMul(Fixed a, Fixed b) {
    // A negative product truncates toward zero: 0xFFFF more before the
    // shift. The sign comes from the factors (a zero product is unharmed),
    // so the bias is ready as soon as the product.
    const uint32_t bias = static_cast<uint32_t>((a ^ b) >> 31) & 0xFFFF;
    const int64_t p = static_cast<int64_t>(a) * b + bias;
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(p >> 16)));
}

// a / b truncated toward zero. 0 divided by anything is 0; a division by 0,
// or a quotient of magnitude 32768.0 or more, saturates to 0x7FFFFFFF for a
// positive and 0x80000000 for a negative result.
constexpr Fixed FixedDiv(Fixed a, Fixed b) {
    if (a == 0) return 0;
    if (b == 0) return a > 0 ? kFixedMax : kFixedMin;
    if ((b & 0xFFFF) == 0) {
        // No fraction: divide by the integer part.
        const int32_t whole = b >> 16;
        if (whole == -1 && a == kFixedMin) return kFixedMax;
        return a / whole;
    }
    const int64_t q = static_cast<int64_t>(a) * 0x10000 / b;
    if (q > kFixedMax) return kFixedMax;
    if (q < -static_cast<int64_t>(kFixedMax)) return kFixedMin;
    return static_cast<Fixed>(q);
}

// The nearest whole number, halves away from zero: 2.5 gives 3, -2.5 gives
// -3. The sum is taken in 64 bits, so 0x7FFFFFFF gives 32768.
constexpr int32_t FixedRound(Fixed v) {
    if (v >= 0) return static_cast<int32_t>((static_cast<int64_t>(v) + 0x8000) >> 16);
    return -static_cast<int32_t>((0x8000 - static_cast<int64_t>(v)) >> 16);
}

// v as a double (exact).
constexpr double FixedToDouble(Fixed v) {
    return static_cast<double>(v) * static_cast<double>(1.0f / 65536.0f);
}

// f * 65536 truncated toward zero; values beyond the range saturate, NaN
// gives 0.
Fixed FixedFromFloat(float f);

// Cosine and sine of an angle in degrees; arc cosine in degrees of a value
// within -1.0 to 1.0. Taken in extended precision and rounded to single
// precision, so FixedCos(60.0) is exactly 0.5 and FixedSin(180.0) is 0.
Fixed FixedCos(Fixed angle);
Fixed FixedSin(Fixed angle);
Fixed FixedAcos(Fixed value);

// The angle brought into [0, 360.0).
Fixed NormalizeAngle(Fixed angle);

}  // namespace dsq

#endif
