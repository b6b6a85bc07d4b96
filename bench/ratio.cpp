/*
 * Turns measured times into the counters that the summary reads. The seconds per iteration are
 * divided by the mean time of a memcpy timed on the spot, or the total by a reference total the
 * caller gathered. Both report functions take the iteration count from the state, so they belong
 * after the timing loop.
 */
#include "ratio.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace bench {

PxmContext* context() {
    static PxmContext* ctx = [] {
        PxmContext* c = nullptr;
        pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                         0, nullptr, 0, &c);
        return c;
    }();
    return ctx;
}

double memcpySeconds(size_t bytes, int64_t runs) {
    constexpr double kBudgetSeconds = 0.1;
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::ClobberMemory();
    // The floor of 1 ns keeps the division below finite when the clock shows no time for a tiny
    // copy.
    const double first = std::max(secondsSince(t0), 1e-9);
    const auto affordable = static_cast<int64_t>(kBudgetSeconds / first);
    // A first copy of 2 ms affords 50 copies: 20 runs then give 20, 5000 runs give 50. The minimum
    // of 5 wins over the time budget.
    const int64_t copies = std::clamp<int64_t>(std::min(runs, affordable), 5, 2000);
    t0 = Clock::now();
    for (int64_t i = 0; i < copies; ++i) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    return secondsSince(t0) / static_cast<double>(copies);
}

void reportRatio(benchmark::State& state, double elapsedSeconds, size_t bytes) {
    const int64_t runs = static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(runs * static_cast<int64_t>(bytes));
    if (runs == 0) return;
    const double base = memcpySeconds(bytes, runs);
    state.counters["ratio_to_memcpy"] = elapsedSeconds / static_cast<double>(runs) / base;
}

void memcpyRatio(benchmark::State& state, size_t bytes) {
    std::vector<uint8_t> from(bytes, 0x5A), to(bytes);
    timedRatio(state, bytes, [&] { std::memcpy(to.data(), from.data(), bytes); });
}

void reportRatioTo(benchmark::State& state, const char* reference, double elapsedSeconds,
                   double referenceSeconds, size_t bytes) {
    const int64_t runs = static_cast<int64_t>(state.iterations());
    state.SetBytesProcessed(runs * static_cast<int64_t>(bytes));
    // The counter is left out rather than set to infinity.
    if (runs == 0 || referenceSeconds <= 0) return;
    state.counters[std::string("ratio_to_") + reference] = elapsedSeconds / referenceSeconds;
}

}  // namespace bench
