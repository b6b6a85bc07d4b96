// Automatic threshold selection on the standard grey page beside a memcpy
// of the same page buffer (ratio_to_memcpy, see ratio.h): the stroke-mask
// and run-count thresholds together, each alone, and the steepest-edge
// estimate of the whole page.
#include <benchmark/benchmark.h>
#include <pixmill/fthresh.h>
#include <pixmill/pixr.h>

#include "pages.h"
#include "ratio.h"

namespace {

using bench::context;

size_t pageBytes() {
    return pxmtest::greyPage().bytes();
}

// Builds the pixr on the first call and hands the same one to the four threshold benchmarks
// afterwards. They fetch it before timedRatio starts, so making the image is not measured. Since
// it is shared for the rest of the run, a benchmark that wrote to it would change the input of
// those after it.
pixr* greyPage() {
    static pixr* img = pxmtest::makeGreyImage(context());
    return img;
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pageBytes());
}

void autoThreshold(benchmark::State& state) {
    pixr* grey = greyPage();
    bench::timedRatio(state, pageBytes(), [&] {
        int32_t s = 0, r = 0, v = 0, d = 0;
        if (pxmAutoThreshold(context(), grey, nullptr, 0, &s, &r, &v, &d, nullptr) != PXM_OK)
            state.SkipWithError("auto threshold failed");
        // The sum ties both thresholds to one sink, so the compiler has to keep the two results; v
        // and d are received but not used.
        benchmark::DoNotOptimize(s + r);
    });
}

void strokeThreshold(benchmark::State& state) {
    pixr* grey = greyPage();
    bench::timedRatio(state, pageBytes(), [&] {
        int32_t t = 0, p = 0, d = 0;
        if (pxmStrokeMaskThreshold(context(), grey, nullptr, 0, &t, &p, &d, nullptr) != PXM_OK)
            state.SkipWithError("stroke threshold failed");
        benchmark::DoNotOptimize(t);
    });
}

void runCountThreshold(benchmark::State& state) {
    pixr* grey = greyPage();
    bench::timedRatio(state, pageBytes(), [&] {
        int32_t t = 0, v = 0;
        if (pxmDefaultRunCountThreshold(context(), grey, &t, &v) != PXM_OK)
            state.SkipWithError("run-count threshold failed");
        benchmark::DoNotOptimize(t);
    });
}

void edgeThreshold(benchmark::State& state) {
    pixr* grey = greyPage();
    bench::timedRatio(state, pageBytes(), [&] {
        int32_t t = 0;
        if (pxmEdgeThreshold(context(), grey, nullptr, 28, &t) != PXM_OK)
            state.SkipWithError("edge threshold failed");
        benchmark::DoNotOptimize(t);
    });
}

// The initialiser of this constant runs the lambda during static initialisation, which registers
// the five names before the benchmarks are run; the 0 merely gives the constant a value. A new
// benchmark needs its own line here.
const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/fthresh-grey-page", memcpyPage);
    benchmark::RegisterBenchmark("autothreshold/grey", autoThreshold);
    benchmark::RegisterBenchmark("strokethreshold/grey", strokeThreshold);
    benchmark::RegisterBenchmark("runcountthreshold/grey", runCountThreshold);
    benchmark::RegisterBenchmark("edgethreshold/grey", edgeThreshold);
    return 0;
}();

}  // namespace
