// 16.16 fixed point: multiply, divide with saturation, trigonometry,
// rounding and angles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "core/fixed.h"

namespace dsq {
namespace {

constexpr Fixed fx(double v) {
    return static_cast<Fixed>(v * 65536.0);
}
constexpr Fixed raw(uint32_t bits) {
    return static_cast<Fixed>(bits);
}

// The quotient from the magnitudes in 64 bits: truncated toward zero,
// saturated at a magnitude of 32768.0.
Fixed referenceDiv(Fixed a, Fixed b) {
    if (a == 0) return 0;
    if (b == 0) return a > 0 ? kFixedMax : kFixedMin;
    const bool negative = (a < 0) != (b < 0);
    const uint64_t ma = a < 0 ? uint64_t(-int64_t{a}) : uint64_t(a);
    const uint64_t mb = b < 0 ? uint64_t(-int64_t{b}) : uint64_t(b);
    const uint64_t q = (ma << 16) / mb;
    if (q >= 0x80000000u) return negative ? kFixedMin : kFixedMax;
    return negative ? Fixed(-int64_t(q)) : Fixed(q);
}

// The signed 64-bit product truncated toward zero, modulo 2^32.
Fixed referenceMul(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(int64_t{a} * b / 65536));
}

struct Binary {
    Fixed a, b, expected;
};

TEST(Fixed, MultiplyTruncatesAndWraps) {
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

// Random pairs of four kinds: any two values, divisors without a fraction,
// small values, and quotients within a few units of the saturation edge.
TEST(Fixed, DivideAndMultiplyEqualTheirSixtyFourBitReference) {
    std::mt19937 rng(20240917);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(-0x40000, 0x40000);
    std::uniform_int_distribution<int32_t> whole(-32768, 32767);
    std::uniform_int_distribution<int32_t> edge(-4, 4);
    for (int i = 0; i < 1000000; ++i) {
        Fixed a = any(rng), b = any(rng);
        switch (i % 4) {
            case 1:
                b = static_cast<Fixed>(static_cast<uint32_t>(whole(rng)) << 16);
                break;
            case 2:
                a = small(rng);
                b = small(rng);
                break;
            case 3: {
                // a = q * b / 65536 with q at +-0x7FFFFFFF give or take a few.
                b = small(rng);
                const int64_t q = (i & 4 ? int64_t{kFixedMax} : -int64_t{kFixedMax}) + edge(rng);
                const int64_t scaled = q * b / 65536 + edge(rng);
                if (scaled < INT32_MIN || scaled > INT32_MAX) continue;
                a = static_cast<Fixed>(scaled);
                break;
            }
        }
        ASSERT_EQ(FixedDiv(a, b), referenceDiv(a, b)) << a << " / " << b;
        ASSERT_EQ(FixedMul(a, b), referenceMul(a, b)) << a << " * " << b;
    }
}

struct Unary {
    Fixed in, expected;
};

TEST(Fixed, TrigonometryRoundsThroughSinglePrecision) {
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
    const Unary cases[] = {
        {fx(720.0), 0},         {fx(-360.0), 0},        {fx(-0.5), fx(359.5)},
        {fx(360.0), 0},         {fx(725.5), fx(5.5)},   {fx(-725.0), fx(355.0)},
        {kFixedMin, fx(352.0)}, {fx(359.5), fx(359.5)},
    };
    for (const Unary& c : cases) EXPECT_EQ(NormalizeAngle(c.in), c.expected) << c.in;
}

}  // namespace
}  // namespace dsq
