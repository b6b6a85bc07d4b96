// Random pairs of 16.16 values for tests and benchmarks of multiply and
// divide, of four kinds in turn: any two values, divisors without a
// fraction, small values, and quotients within a few units of the
// saturation edge (positive and negative).
#ifndef DSQ_CORE_TESTSUPPORT_FIXEDPAIRS_H
#define DSQ_CORE_TESTSUPPORT_FIXEDPAIRS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/fixed.h"

namespace dsq::testsupport {

struct FixedPairs {
    std::vector<Fixed> a;
    std::vector<Fixed> b;
};

FixedPairs RandomFixedPairs(size_t count, uint32_t seed);

}  // namespace dsq::testsupport

#endif
