// Speed as a ratio to a memcpy of the same bytes, measured in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <pixmill/context.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// A context of C-heap routines for the whole run.
PxmContext* context();

// Mean time of a memcpy of `bytes` between two buffers, over about as many
// copies as the benchmark ran (at least 5, at most 2000), but no more than
// about 0.1 s of copying.
double memcpySeconds(size_t bytes, int64_t runs);

// Call after the timing loop: sets the bytes processed per iteration and the
// counter ratio_to_memcpy = time per iteration / memcpy of `bytes`, the
// memcpy measured right after the loop so that caches and clock are alike.
// Benchmarks named memcpy/... time a memcpy themselves: their ratio shows how
// far two measurements of the same copy differ in this run.
void reportRatio(benchmark::State& state, double elapsedSeconds, size_t bytes);

// For a benchmark measured against another implementation's own time for
// the same work in the same run, named .../vs-<reference>: sets the bytes
// processed and the counter ratio_to_<reference> = elapsed / reference
// seconds, which the summary takes as the benchmark's ratio in place of
// ratio_to_memcpy.
void reportRatioTo(benchmark::State& state, const char* reference, double elapsedSeconds,
                   double referenceSeconds, size_t bytes);

// Times the loop body of a benchmark and reports its ratio to a memcpy of
// `bytes`. Every benchmark times its calls through these helpers.
template <typename Body>
void timedRatio(benchmark::State& state, size_t bytes, Body body) {
    auto t0 = Clock::now();
    for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
    }
    reportRatio(state, secondsSince(t0), bytes);
}

// The same for a body that needs a fresh input every time: prepare() makes
// it and finish(input) disposes of it, both outside the measured time.
template <typename Prepare, typename Body, typename Finish>
void timedRatio(benchmark::State& state, size_t bytes, Prepare prepare, Body body, Finish finish) {
    double elapsed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto input = prepare();
        state.ResumeTiming();
        auto t0 = Clock::now();
        body(input);
        benchmark::ClobberMemory();
        elapsed += secondsSince(t0);
        state.PauseTiming();
        finish(input);
        state.ResumeTiming();
    }
    reportRatio(state, elapsed, bytes);
}

// For a benchmark .../vs-<reference>: runs ours() and theirs() once each in
// every iteration, in turns so that drift and caches fall alike, times only
// ours() as the benchmark's own time, and reports ratio_to_<reference>.
template <typename Ours, typename Theirs>
void timedVersus(benchmark::State& state, const char* reference, size_t bytes, Ours ours,
                 Theirs theirs) {
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = Clock::now();
                ours();
                benchmark::ClobberMemory();
                oursSeconds += secondsSince(t0);
            } else {
                state.PauseTiming();
                const auto t0 = Clock::now();
                theirs();
                benchmark::ClobberMemory();
                theirsSeconds += secondsSince(t0);
                state.ResumeTiming();
            }
        }
        ++turn;
    }
    reportRatioTo(state, reference, oursSeconds, theirsSeconds, bytes);
}

// The reference of a benchmark file: a memcpy of `bytes` between two
// buffers, timed like the calls it is compared with.
void memcpyRatio(benchmark::State& state, size_t bytes);

}  // namespace bench
