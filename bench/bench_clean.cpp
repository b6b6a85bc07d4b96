// Clean-up of the standard bilevel page: line removal with the image
// module's settings for 300 dpi, pepper and shading removal, over a memcpy
// of the page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/clean.h>

#include "pages.h"
#include "ratio.h"

namespace {

enum Op { kLines, kPepper, kShading };

void cleanUp(benchmark::State& state, Op op) {
    PxmContext* ctx = bench::context();
    pixr* page = pxmtest::makeBilevelImage(ctx);
    pixr* out = nullptr;
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
        switch (op) {
            case kLines:
                pxmRemoveLines(ctx, page, 150, 3300, 1, 300 / 28 + 1, &out);
                break;
            case kPepper:
                pxmRemovePepper(ctx, page, 0, &out);
                break;
            case kShading:
                pxmRemoveShading(ctx, page, 4, &out);
                break;
        }
    });
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &page);
}

const int registered = [] {
    benchmark::RegisterBenchmark("clean/lines", cleanUp, kLines);
    benchmark::RegisterBenchmark("clean/pepper", cleanUp, kPepper);
    benchmark::RegisterBenchmark("clean/shading", cleanUp, kShading);
    return 0;
}();

}  // namespace
