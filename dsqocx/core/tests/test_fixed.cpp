// 16.16 fixed point: multiply, divide with saturation, trigonometry,
// rounding and angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/fixed.h"
#include "core/testsupport/fixedpairs.h"

namespace dsq {
namespace {

// Takes values from -32768.0 to just below 32768.0; beyond that the result does not fit. The cast
// drops whatever lies below 1/65536.
constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}
// For results written as bit patterns above 0x7FFFFFFF, which would not convert to a signed value
// inside the braces of the tables: 0xFFFFFFFE is -2.
constexpr Fixed raw(uint32_t bits) {
    return static_cast<Fixed>(bits);
}

// The quotient from the magnitudes in 64 bits: truncated toward zero,
// saturated at a magnitude of 32768.0.
Fixed referenceDiv(Fixed a, Fixed b) {
    // Tested before the divisor, so that 0 / 0 gives 0 and does not saturate.
    if (a == 0) return 0;
    if (b == 0) return a > 0 ? kFixedMax : kFixedMin;
    const bool negative = (a < 0) != (b < 0);
    // Widened before the sign is changed, because the magnitude of kFixedMin does not fit in 32
    // signed bits.
    const uint64_t ma = a < 0 ? uint64_t(-int64_t{a}) : uint64_t(a);
    const uint64_t mb = b < 0 ? uint64_t(-int64_t{b}) : uint64_t(b);
    // The shift keeps 16 fraction bits in the quotient: 1.0 / 3.0 is (65536 << 16) / 196608 =
    // 21845, or 0x5555.
    const uint64_t q = (ma << 16) / mb;
    // A negative quotient of exactly this magnitude is -32768.0, which is kFixedMin itself, so
    // saturating does not change it.
    if (q >= 0x80000000u) return negative ? kFixedMin : kFixedMax;
    return negative ? Fixed(-int64_t(q)) : Fixed(q);
}

// The signed 64-bit product truncated toward zero, modulo 2^32.
Fixed referenceMul(Fixed a, Fixed b) {
    // The division truncates toward zero, where a right shift would round down and turn -1 * 1
    // into -1. The unsigned cast keeps the low 32 bits.
    return static_cast<Fixed>(static_cast<uint32_t>(int64_t{a} * b / 65536));
}

struct Binary {
    Fixed a, b, expected;
};

TEST(Fixed, MultiplyTruncatesAndWraps) {
    // The wrapping row: 0x7FFFFFFF times 2.0 is 0xFFFFFFFE, which reads as -2 and is not
    // saturated, unlike in division.
    const Binary cases[] = {
        {fx(1.5), fx(1.5), fx(2.25)},
        {fx(-1.5), fx(1.5), fx(-2.25)},
        {fx(-1.5), fx(-1.5), fx(2.25)},
        {0x7FFFFFFF, fx(2.0), raw(0xFFFFFFFE)},
        {-1, 1, 0},  // -1/65536 * 1/65536 truncates to 0, not to -1/65536
        {fx(-3.0), 0x8001, raw(0xFFFE7FFD)},
    };
    for (const Binary& c : cases) EXPECT_EQ(FixedMul(c.a, c.b), c.expected) << c.a << " * " << c.b;
}

TEST(Fixed, DivideTruncatesAndSaturates) {
    // The edge lies at 32768.0: 20000 / 0.5 = 40000 is past it and saturates, and so does -32768 /
    // -1, while -32768 / 1 fits exactly.
    const Binary cases[] = {
        {fx(1.0), fx(3.0), 0x5555},
        {fx(-1.0), fx(3.0), -0x5555},
        {fx(1.0), fx(-3.0), -0x5555},
        {fx(100.0), fx(0.5), fx(200.0)},
        {fx(12000.0), fx(0.375), fx(32000.0)},
        {fx(16384.0), fx(0.75), 0x55555555},
        {fx(20000.0), fx(1.5), 873813333},
        {fx(20000.0), fx(0.5), kFixedMax},
        {fx(-30000.0), fx(0.5), kFixedMin},
        {fx(5.0), 0, kFixedMax},
        {fx(-5.0), 0, kFixedMin},
        {0, 0, 0},
        {0, fx(-2.5), 0},
        {fx(10.0), fx(2.0), fx(5.0)},
        {fx(-10.0), fx(4.0), fx(-2.5)},
        {fx(-32768.0), fx(-1.0), kFixedMax},
        {fx(-32768.0), fx(1.0), kFixedMin},
        {kFixedMax, kFixedMin, -0xFFFF},
    };
    for (const Binary& c : cases) EXPECT_EQ(FixedDiv(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// Random pairs: any two values, divisors without a fraction, small values,
// and quotients within a few units of the saturation edge.
TEST(Fixed, DivideAndMultiplyEqualTheirSixtyFourBitReference) {
    // The fixed seed gives the same pairs on each run, so a failure can be repeated.
    const testsupport::FixedPairs pairs = testsupport::RandomFixedPairs(1000000, 20240917);
    int saturated = 0;
    for (size_t i = 0; i < pairs.a.size(); ++i) {
        const Fixed a = pairs.a[i], b = pairs.b[i];
        const Fixed q = FixedDiv(a, b);
        // ASSERT stops at the first wrong pair, which avoids up to a million messages.
        ASSERT_EQ(q, referenceDiv(a, b)) << a << " / " << b;
        ASSERT_EQ(FixedMul(a, b), referenceMul(a, b)) << a << " * " << b;
        saturated += q == kFixedMax || q == kFixedMin;
    }
    // Guards the test data: without enough saturated quotients the edge would go almost untested.
    EXPECT_GT(saturated, 50000);  // the edge is reached from both sides
}

struct Unary {
    Fixed in, expected;
};

TEST(Fixed, TrigonometryRoundsThroughSinglePrecision) {
    // Angles are degrees in 16.16. The cosine of 45 degrees is about 46340.95 steps, and the
    // fraction is dropped.
    const Unary cosines[] = {
        {0, 0x10000}, {fx(90.0), 0}, {fx(45.0), 46340}, {fx(180.0), -0x10000}, {fx(60.0), 0x8000},
    };
    for (const Unary& c : cosines) EXPECT_EQ(FixedCos(c.in), c.expected) << c.in;
    const Unary sines[] = {{fx(90.0), 0x10000}, {fx(45.0), 46340}, {fx(180.0), 0}, {0, 0}};
    for (const Unary& c : sines) EXPECT_EQ(FixedSin(c.in), c.expected) << c.in;
    const Unary arcs[] = {{fx(1.0), 0}, {0, fx(90.0)}, {fx(-1.0), fx(180.0)}};
    for (const Unary& c : arcs) EXPECT_EQ(FixedAcos(c.in), c.expected) << c.in;
}

TEST(Fixed, FloatConversionsTruncateAndSaturate) {
    EXPECT_EQ(FixedToDouble(fx(-1.5)), -1.5);
    // This is 32768 - 1/65536, which a double holds exactly.
    EXPECT_EQ(FixedToDouble(kFixedMax), 32767.9999847412109375);
    const struct {
        float in;
        Fixed expected;
    } cases[] = {
        {1.5f, fx(1.5)},
        {-1.5f, fx(-1.5)},
        {-1.0f / 131072.0f, 0},  // half a step truncates toward zero
        {40000.0f, kFixedMax},
        {-40000.0f, kFixedMin},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FixedFromFloat(c.in), c.expected) << c.in;
}

TEST(Fixed, RoundGoesHalfAwayFromZeroWithoutWrapping) {
    // The last rows are the edges: 0x7FFF7FFF is just under 32767.5 and goes down, while kFixedMax
    // goes up to 32768, where adding a half in 32 bits would overflow.
    const Unary cases[] = {
        {fx(1.5), 2},
        {fx(-1.5), -2},
        {fx(1.5) - 1, 1},
        {fx(2.5), 3},
        {fx(-2.5), -3},
        {fx(-2.4), -2},
        {0, 0},
        {fx(-0.5), -1},
        {0x7FFF7FFF, 32767},
        {kFixedMax, 32768},
        {kFixedMin, -32768},
    };
    for (const Unary& c : cases) EXPECT_EQ(FixedRound(c.in), c.expected) << c.in;
}

TEST(Fixed, NormalizeAngleLandsInOneTurn) {
    // Results run from 0 up to but not including 360, so 360.0 becomes 0. Negative angles gain
    // whole turns: -725 + 3 * 360 = 355, and for kFixedMin -32768 + 92 * 360 = 352.
    const Unary cases[] = {
        {fx(720.0), 0},         {fx(-360.0), 0},        {fx(-0.5), fx(359.5)},
        {fx(360.0), 0},         {fx(725.5), fx(5.5)},   {fx(-725.0), fx(355.0)},
        {kFixedMin, fx(352.0)}, {fx(359.5), fx(359.5)},
    };
    for (const Unary& c : cases) EXPECT_EQ(NormalizeAngle(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace dsq
