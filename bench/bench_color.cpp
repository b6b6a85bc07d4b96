// Colour to grey of the standard colour page into a grey image made once.
// The ratio counter is the time per call over a memcpy of the three planes.
#include <benchmark/benchmark.h>
#include <pixmill/color.h>

#include "pages.h"
#include "ratio.h"

namespace {

size_t colourBytes() {
    return 3 * pxmtest::colourPlane(0).bytes();
}

void colourToGrey(benchmark::State& state) {
    PxmContext* ctx = bench::context();
    pixr* colour = pxmtest::makeColourImage(ctx);
    pixr* grey = nullptr;
    pxmColorToGrey(ctx, colour, &grey);
    bench::timedRatio(state, colourBytes(), [&] {
        if (pxmColorToGrey(ctx, colour, &grey) != PXM_OK) state.SkipWithError("conversion failed");
    });
    pxmDestroyImage(ctx, &grey);
    pxmDestroyImage(ctx, &colour);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/colour", bench::memcpyRatio, colourBytes());
    benchmark::RegisterBenchmark("colortogrey/colour", colourToGrey);
    return 0;
}();

}  // namespace
