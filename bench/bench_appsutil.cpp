// Compositing the standard grey page into another through the bilevel page
// as the mask, whole pages at the origin (no working copies) and a
// rectangle one pixel in (working copies). The ratio counter is the time per
// call over a memcpy of the grey page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/appsutil.h>
#include <pixmill/props.h>

#include "pages.h"
#include "ratio.h"

namespace {

void composite(benchmark::State& state, int offset) {
    PxmContext* ctx = bench::context();
    pixr* src = pxmtest::makeGreyImage(ctx);
    pixr* dst = pxmtest::makeGreyImage(ctx);
    pixr* mask = pxmtest::makeBilevelImage(ctx);
    const int32_t w = pxmtest::kPageWidth - offset, h = pxmtest::kPageHeight - offset;
    bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
        if (pxmCompositeThroughMask(ctx, offset, offset, src, 0, 0, mask, offset, offset, w, h,
                                    dst) != PXM_OK)
            state.SkipWithError("compositing failed");
    });
    pxmDestroyImage(ctx, &mask);
    pxmDestroyImage(ctx, &dst);
    pxmDestroyImage(ctx, &src);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/grey", bench::memcpyRatio, pxmtest::greyPage().bytes());
    benchmark::RegisterBenchmark("composite/grey/whole", composite, 0);
    benchmark::RegisterBenchmark("composite/grey/rect", composite, 1);
    return 0;
}();

}  // namespace
