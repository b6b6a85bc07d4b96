/*
 * Builds reproducible operand pairs for fixed-point arithmetic from a seeded generator. Each pair
 * starts as two unrestricted values, and its index modulo 4 decides whether one or both are
 * replaced by a special kind.
 */
#include "core/testsupport/fixedpairs.h"

#include <random>

namespace dsq::testsupport {

FixedPairs RandomFixedPairs(size_t count, uint32_t seed) {
    FixedPairs out;
    out.a.resize(count);
    out.b.resize(count);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(-0x400000, 0x400000);
    std::uniform_int_distribution<int32_t> whole(-32768, 32767);
    std::uniform_int_distribution<int32_t> fraction(-0xFFFF, 0xFFFF);
    std::uniform_int_distribution<int32_t> jitter(-3, 3);
    for (size_t i = 0; i < count; ++i) {
        Fixed a = any(rng), b = any(rng);
        switch (i % 4) {
            case 1:
                // The shift is done unsigned because whole may be negative.
                b = static_cast<Fixed>(static_cast<uint32_t>(whole(rng)) << 16);
                break;
            case 2:
                a = small(rng);
                b = small(rng);
                break;
            case 3: {
                // a * 65536 / b lands a few units from +-0x7FFFFFFF; |b| < 1.0
                // keeps a in range.
                b = fraction(rng) | 1;
                // Bit 2 of the index alternates the sign: pair 3 aims at the negative edge, pair 7
                // at the positive one.
                const int64_t edge = i & 4 ? kFixedMax : -int64_t{kFixedMax};
                a = static_cast<Fixed>(edge * b / 65536 + jitter(rng));
                break;
            }
        }
        out.a[i] = a;
        out.b[i] = b;
    }
    return out;
}

}  // namespace dsq::testsupport
