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

using bench::context;

// The byte count each ratio here is based on, so that all of them refer to the same memcpy.
size_t pageBytes() {
    return pxmtest::greyPage().bytes();
}

// The grey range and mode handed to pxmThresholdImage. The table below counts both ends as part of
// the range: below100 is 0 to 99.
struct Band {
    int32_t low, high, mode;
};

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pageBytes());
}

// Into a new bilevel image, created and destroyed by every call.
void thresholdNew(benchmark::State& state, Band band) {
    PxmContext* ctx = context();
    pixr* grey = pxmtest::makeGreyImage(ctx);
    bench::timedRatio(state, pageBytes(), [&] {
        // Starting from null on each call is what makes the function create the image instead of
        // reusing one.
        pixr* out = nullptr;
        if (pxmThresholdImage(ctx, grey, band.low, band.high, band.mode, &out) != PXM_OK)
            state.SkipWithError("threshold failed");
        // Inside the measured call, so the time includes freeing the image as well as creating it.
        pxmDestroyImage(ctx, &out);
    });
    pxmDestroyImage(ctx, &grey);
}

// In place; a fresh copy of the page is made outside the measured time.
void thresholdInPlace(benchmark::State& state, Band band) {
    PxmContext* ctx = context();
    pixr* grey = pxmtest::makeGreyImage(ctx);
    // This form of timedRatio takes three steps: the first makes a page, the second is measured on
    // it, the third destroys it. Thresholding overwrites its input, so a page cannot serve twice.
    bench::timedRatio(
        state, pageBytes(),
        [&] {
            pixr* page = nullptr;
            pxmDuplicateImage(ctx, grey, &page);
            return page;
        },
        [&](pixr* page) {
            // Passing the source itself as the output is what asks for the in-place path.
            pixr* out = page;
            if (pxmThresholdImage(ctx, page, band.low, band.high, band.mode, &out) != PXM_OK)
                state.SkipWithError("threshold failed");
        },
        [&](pixr* page) { pxmDestroyImage(ctx, &page); });
    pxmDestroyImage(ctx, &grey);
}

// hist is declared outside the measured call, so later calls are handed the histogram that the
// first one made. It is freed once at the end.
void runCountHist(benchmark::State& state, int32_t direction) {
    PxmContext* ctx = context();
    pixr* grey = pxmtest::makeGreyImage(ctx);
    PxmHist* hist = nullptr;
    bench::timedRatio(state, pageBytes(), [&] {
        if (pxmRunCountHist(ctx, grey, direction, 0, &hist) != PXM_OK)
            state.SkipWithError("histogram failed");
        // Reading one bin keeps the result in use for the compiler.
        benchmark::DoNotOptimize(hist->base[128]);
    });
    pxmFreeHist(ctx, &hist);
    pxmDestroyImage(ctx, &grey);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/grey", memcpyPage)->Unit(benchmark::kMillisecond);
    struct Named {
        const char* name;
        Band band;
    };
    // The first two entries share their limits and differ only in the mode.
    const Named bands[] = {
        {"band40-170", {40, 170, PXM_THRESH_INSIDE}},
        {"outside40-170", {40, 170, PXM_THRESH_OUTSIDE}},
        {"below100", {0, 99, PXM_THRESH_INSIDE}},
        {"lowerhalf", {0, 127, PXM_THRESH_INSIDE}},
    };
    // Each band is registered in both forms, so that the cost of a new image can be read from the
    // pair.
    for (const Named& b : bands) {
        benchmark::RegisterBenchmark((std::string("threshold/new/") + b.name).c_str(), thresholdNew,
                                     b.band)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("threshold/in-place/") + b.name).c_str(),
                                     thresholdInPlace, b.band)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("runcounthist/dark", runCountHist, PXM_RUNS_DARK)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("runcounthist/bright", runCountHist, PXM_RUNS_LIGHT)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace
