// 3 x 3 sharpen and blur of the standard grey page into an image made once.
// The ratio counter is the time per call over a memcpy of the page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/sharpen.h>

#include "pages.h"
#include "ratio.h"

namespace {

void filterPage(benchmark::State& state, bool blur) {
    PxmContext* ctx = bench::context();
    pixr* grey = pxmtest::makeGreyImage(ctx);
    pixr* out = nullptr;
    pxmSharpen(ctx, grey, 1, &out);
    bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
        const PxmError err = blur ? pxmBlur(ctx, grey, 2, &out) : pxmSharpen(ctx, grey, 1, &out);
        if (err != PXM_OK) state.SkipWithError("filter failed");
    });
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &grey);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/grey", bench::memcpyRatio, pxmtest::greyPage().bytes());
    benchmark::RegisterBenchmark("sharpen/grey", filterPage, false);
    benchmark::RegisterBenchmark("blur/grey", filterPage, true);
    return 0;
}();

}  // namespace
