// Scaling of the standard pages: scale to grey of the bilevel page by 1/2
// and 1/4 with a filter and plan made once (as the display keeps them), and
// the interpolated rescale of the grey page. The
// ratio counter is the time per call over a memcpy of the source page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/pixr.h>
#include <pixmill/reduce.h>
#include <pixmill/rescale.h>
#include <pixmill/resconv.h>

#include <string>

#include "pages.h"
#include "ratio.h"

namespace {

void scaleToGrey(benchmark::State& state, int factor) {
    PxmContext* ctx = bench::context();
    pixr* src = pxmtest::makeBilevelImage(ctx);
    const int32_t w = pxmtest::kPageWidth / factor, h = pxmtest::kPageHeight / factor;
    PxmGreyReduceFilter* filter = nullptr;
    PxmGreyReducePlan* plan = nullptr;
    pixr* out = nullptr;
    if (!src || pxmCreateGreyReduceFilter(ctx, 1, factor, 4, 8, 3, &filter) != PXM_OK ||
        pxmCreateGreyReducePlan(ctx, filter, 0, w, w, src, &plan) != PXM_OK ||
        pxmCreateImage(ctx, w, h, 4, 0, 0, 32, &out) != PXM_OK) {
        state.SkipWithError("setup failed");
    } else {
        bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
            if (pxmReduceToGrey(ctx, src, 0, filter, plan, out) != PXM_OK)
                state.SkipWithError("scale to grey failed");
        });
    }
    pxmDestroyImage(ctx, &out);
    pxmFreeGreyReducePlan(ctx, &plan);
    pxmFreeGreyReduceFilter(ctx, &filter);
    pxmDestroyImage(ctx, &src);
}

// Interpolated rescale of the grey page to 0.37 of its size, into an output
// made once.
void rescaleGrey(benchmark::State& state) {
    PxmContext* ctx = bench::context();
    pixr* src = pxmtest::makeGreyImage(ctx);
    pixr* out = nullptr;
    const int32_t w = (int32_t)(pxmtest::kPageWidth * 0.37),
                  h = (int32_t)(pxmtest::kPageHeight * 0.37);
    if (!src || pxmRescaleGreyInterpolated(ctx, src, w, h, &out) != PXM_OK) {
        state.SkipWithError("setup failed");
    } else {
        bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
            if (pxmRescaleGreyInterpolated(ctx, src, w, h, &out) != PXM_OK)
                state.SkipWithError("rescale failed");
        });
    }
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &src);
}

// 200 -> 300 dpi (3/2) conversion of the grey page into an output made once.
void threeHalvesGrey(benchmark::State& state) {
    PxmContext* ctx = bench::context();
    pixr* src = pxmtest::makeGreyImage(ctx);
    pixr* out = nullptr;
    if (!src || pxmConvertResolution(ctx, src, 200, 300, &out) != PXM_OK) {
        state.SkipWithError("setup failed");
    } else {
        bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
            if (pxmConvertResolution(ctx, src, 200, 300, &out) != PXM_OK)
                state.SkipWithError("conversion failed");
        });
    }
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &src);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/bilevel", bench::memcpyRatio,
                                 pxmtest::bilevelPage().bytes());
    benchmark::RegisterBenchmark("scaletogrey/half", scaleToGrey, 2);
    benchmark::RegisterBenchmark("scaletogrey/quarter", scaleToGrey, 4);
    benchmark::RegisterBenchmark("memcpy/grey", bench::memcpyRatio, pxmtest::greyPage().bytes());
    benchmark::RegisterBenchmark("rescalegrey/interpolated-0.37", rescaleGrey);
    benchmark::RegisterBenchmark("resconv/grey-200-300", threeHalvesGrey);
    return 0;
}();

}  // namespace
