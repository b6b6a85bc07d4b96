// Look-up-table mapping of the standard grey page (into a second image made
// once, and in place) and its histogram. The ratio counter is the time per
// call over a memcpy of the page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/props.h>
#include <pixmill/prxform.h>

#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

std::vector<uint8_t> contrastTable() {
    std::vector<uint8_t> t(256);
    for (int i = 0; i < 256; ++i)
        t[(size_t)i] = (uint8_t)(i < 40 ? 0 : i > 215 ? 255 : (i - 40) * 255 / 175);
    return t;
}

void mapTable(benchmark::State& state, bool inPlace) {
    PxmContext* ctx = bench::context();
    pixr* grey = pxmtest::makeGreyImage(ctx);
    pixr* out = nullptr;
    if (!inPlace) pxmDuplicateImage(ctx, grey, &out);
    const auto t = contrastTable();
    bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
        pixr* target = inPlace ? grey : out;
        if (pxmMapThroughTable(ctx, grey, t.data(), &target) != PXM_OK)
            state.SkipWithError("mapping failed");
    });
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &grey);
}

void histogram(benchmark::State& state) {
    PxmContext* ctx = bench::context();
    pixr* grey = pxmtest::makeGreyImage(ctx);
    bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
        uint32_t* h = nullptr;
        if (pxmHistogram(ctx, grey, nullptr, &h) != PXM_OK) state.SkipWithError("histogram failed");
        pxmFreeHistogram(ctx, &h);
    });
    pxmDestroyImage(ctx, &grey);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/grey", bench::memcpyRatio, pxmtest::greyPage().bytes());
    benchmark::RegisterBenchmark("maptable/grey/new", mapTable, false);
    benchmark::RegisterBenchmark("maptable/grey/in-place", mapTable, true);
    benchmark::RegisterBenchmark("histogram/grey", histogram);
    return 0;
}();

}  // namespace
