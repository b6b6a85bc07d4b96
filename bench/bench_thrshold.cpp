// Thresholding and the run-count histogram of the standard grey page beside
// a memcpy of the same page buffer (ratio_to_memcpy, see ratio.h).
#include <benchmark/benchmark.h>
#include <pixmill/hist.h>
#include <pixmill/props.h>
#include <pixmill/thrshold.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

using bench::Clock;
using bench::secondsSince;

// elapsed: seconds spent in the measured calls only.
void report(benchmark::State& state, double elapsed) {
    bench::reportRatio(state, elapsed, bench::greyPage().bytes());
}

using bench::context;

struct Band {
    int32_t low, high, mode;
};

void memcpyPage(benchmark::State& state) {
    const bench::RawPage& page = bench::greyPage();
    std::vector<uint32_t> src = page.data, dst(src.size());
    auto t0 = Clock::now();
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), page.bytes());
        benchmark::ClobberMemory();
    }
    report(state, secondsSince(t0));
}

// Into a new bilevel image, created and destroyed by every call.
void thresholdNew(benchmark::State& state, Band band) {
    PxmContext* ctx = context();
    pixr* grey = bench::makeGreyImage(ctx);
    auto t0 = Clock::now();
    for (auto _ : state) {
        pixr* out = nullptr;
        if (pxmThresholdImage(ctx, grey, band.low, band.high, band.mode, &out) != PXM_OK)
            state.SkipWithError("threshold failed");
        pxmDestroyImage(ctx, &out);
    }
    report(state, secondsSince(t0));
    pxmDestroyImage(ctx, &grey);
}

// In place; a fresh copy of the page is made outside the measured time.
void thresholdInPlace(benchmark::State& state, Band band) {
    PxmContext* ctx = context();
    pixr* grey = bench::makeGreyImage(ctx);
    double elapsed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pixr* page = nullptr;
        pxmDuplicateImage(ctx, grey, &page);
        state.ResumeTiming();
        auto t0 = Clock::now();
        pixr* out = page;
        if (pxmThresholdImage(ctx, page, band.low, band.high, band.mode, &out) != PXM_OK)
            state.SkipWithError("threshold failed");
        elapsed += secondsSince(t0);
        state.PauseTiming();
        pxmDestroyImage(ctx, &page);
        state.ResumeTiming();
    }
    report(state, elapsed);
    pxmDestroyImage(ctx, &grey);
}

void runCountHist(benchmark::State& state, int32_t direction) {
    PxmContext* ctx = context();
    pixr* grey = bench::makeGreyImage(ctx);
    PxmHist* hist = nullptr;
    auto t0 = Clock::now();
    for (auto _ : state) {
        if (pxmRunCountHist(ctx, grey, direction, 0, &hist) != PXM_OK)
            state.SkipWithError("histogram failed");
        benchmark::DoNotOptimize(hist->base[128]);
    }
    report(state, secondsSince(t0));
    pxmFreeHist(ctx, &hist);
    pxmDestroyImage(ctx, &grey);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/grey", memcpyPage)->Unit(benchmark::kMillisecond);
    struct Named {
        const char* name;
        Band band;
    };
    const Named bands[] = {
        {"band40-170", {40, 170, PXM_THRESH_INSIDE}},
        {"outside40-170", {40, 170, PXM_THRESH_OUTSIDE}},
        {"below100", {0, 99, PXM_THRESH_INSIDE}},
        {"lowerhalf", {0, 127, PXM_THRESH_INSIDE}},
    };
    for (const Named& b : bands) {
        benchmark::RegisterBenchmark((std::string("threshold/new/") + b.name).c_str(), thresholdNew,
                                     b.band)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("threshold/in-place/") + b.name).c_str(),
                                     thresholdInPlace, b.band)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("runcounthist/dark", runCountHist, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("runcounthist/bright", runCountHist, 1)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
