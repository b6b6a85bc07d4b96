// The viewer's 16.16 multiply and divide over 10^6 random pairs (any two
// values, divisors without a fraction, small values, quotients at the
// saturation edge), against a plain 64-bit multiply and a plain 64-bit
// division with the same clamping on the same pairs (.../vs-int64), and
// beside a memcpy of the pairs (ratio_to_memcpy, see ratio.h).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/fixed.h"
#include "core/testsupport/fixedpairs.h"
#include "ratio.h"

namespace {

using dsq::Fixed;

constexpr size_t kPairs = 1000000;
constexpr size_t kBytes = kPairs * 2 * sizeof(Fixed);

using Pairs = dsq::testsupport::FixedPairs;

const Pairs& pairs() {
    static const Pairs p = dsq::testsupport::RandomFixedPairs(kPairs, 1205);
    return p;
}

// The 64-bit reference division: the zero cases and the saturation of
// FixedDiv, every quotient through the 64-bit divide.
inline Fixed plainDiv(Fixed a, Fixed b) {
    if (b == 0) return a > 0 ? dsq::kFixedMax : a < 0 ? dsq::kFixedMin : 0;
    const int64_t q = int64_t{a} * 0x10000 / b;
    if (q > dsq::kFixedMax) return dsq::kFixedMax;
    if (q < -int64_t{dsq::kFixedMax}) return dsq::kFixedMin;
    return static_cast<Fixed>(q);
}

// The plain 64-bit product (rounded toward minus infinity).
inline Fixed plainMul(Fixed a, Fixed b) {
    return static_cast<Fixed>(static_cast<uint32_t>(static_cast<uint64_t>(int64_t{a} * b >> 16)));
}

template <Fixed (*Op)(Fixed, Fixed)>
[[gnu::noinline]] void apply(const Pairs& p, Fixed* out) {
    const Fixed* a = p.a.data();
    const Fixed* b = p.b.data();
    for (size_t i = 0; i < kPairs; ++i) out[i] = Op(a[i], b[i]);
}

void memcpyPairs(benchmark::State& state) {
    bench::memcpyRatio(state, kBytes);
}

template <Fixed (*Op)(Fixed, Fixed)>
void fixedOp(benchmark::State& state) {
    std::vector<Fixed> out(kPairs);
    bench::timedRatio(state, kBytes, [&] { apply<Op>(pairs(), out.data()); });
}

// Both write the same results array, so that the two see the same caches.
template <Fixed (*Ours)(Fixed, Fixed), Fixed (*Theirs)(Fixed, Fixed)>
void fixedOpVersus(benchmark::State& state, bool sameResults) {
    std::vector<Fixed> out(kPairs);
    bench::timedVersus(
        state, "int64", kBytes, [&] { apply<Ours>(pairs(), out.data()); },
        [&] { apply<Theirs>(pairs(), out.data()); });
    if (!sameResults) return;
    std::vector<Fixed> theirs(kPairs);
    apply<Ours>(pairs(), out.data());
    apply<Theirs>(pairs(), theirs.data());
    if (out != theirs) state.SkipWithError("quotients differ");
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/dsq-fixed-pairs", memcpyPairs)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/fixed/div", fixedOp<dsq::FixedDiv>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/fixed/div/vs-int64", [](benchmark::State& s) {
        fixedOpVersus<dsq::FixedDiv, plainDiv>(s, true);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/fixed/mul", fixedOp<dsq::FixedMul>)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("dsq/fixed/mul/vs-int64", [](benchmark::State& s) {
        fixedOpVersus<dsq::FixedMul, plainMul>(s, false);
    })->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
