// Automatic enhancement of the standard pages: plan plus apply (into an
// image made once) of the colour page and of the grey page. The ratio
// counter is the time per call over a memcpy of the page's buffers (the
// three planes for the colour page).
#include <benchmark/benchmark.h>
#include <pixmill/aie.h>

#include "pages.h"
#include "ratio.h"

namespace {

size_t colourBytes() {
    return 3 * pxmtest::colourPlane(0).bytes();
}

void enhance(benchmark::State& state, bool colour) {
    PxmContext* ctx = bench::context();
    pixr* page = colour ? pxmtest::makeColourImage(ctx) : pxmtest::makeGreyImage(ctx);
    pixr* out = nullptr;
    const PxmEnhanceSettings* s = pxmEnhanceBuiltinSettings();
    bench::timedRatio(state, colour ? colourBytes() : pxmtest::greyPage().bytes(), [&] {
        PxmEnhancePlan* plan = nullptr;
        PxmError err = colour ? pxmPlanEnhanceColor(ctx, s, page, &plan)
                              : pxmPlanEnhanceGrey(ctx, s, page, &plan);
        if (err == PXM_OK)
            err = colour ? pxmApplyEnhanceColor(ctx, page, plan, &out)
                         : pxmApplyEnhanceGrey(ctx, plan, page, &out);
        if (err != PXM_OK) state.SkipWithError("enhancement failed");
        pxmFreeEnhancePlan(ctx, &plan);
    });
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &page);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/colour", bench::memcpyRatio, colourBytes());
    benchmark::RegisterBenchmark("enhance/colour", enhance, true);
    benchmark::RegisterBenchmark("memcpy/grey", bench::memcpyRatio, pxmtest::greyPage().bytes());
    benchmark::RegisterBenchmark("enhance/grey", enhance, false);
    return 0;
}();

}  // namespace
