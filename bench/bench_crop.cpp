// Content area of the standard bilevel page, with and without the
// frame-connected regions removed, over a memcpy of the page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/crop.h>

#include "pages.h"
#include "ratio.h"

namespace {

void contentArea(benchmark::State& state, int32_t edges) {
    PxmContext* ctx = bench::context();
    pixr* page = pxmtest::makeBilevelImage(ctx);
    PxmRect r{};
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
        pxmFindContentArea(ctx, page, nullptr, 0, edges, &r);
        benchmark::DoNotOptimize(r);
    });
    pxmDestroyImage(ctx, &page);
}

const int registered = [] {
    benchmark::RegisterBenchmark("content/bilevel", contentArea, 0);
    benchmark::RegisterBenchmark("content/bilevel/edges", contentArea, 1);
    return 0;
}();

}  // namespace
