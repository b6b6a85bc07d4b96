// Colour to grey of the standard colour page into a grey image made once.
// The ratio counter is the time per call over a memcpy of the three planes;
// .../vs-opencv is the time over OpenCV's for the same pixels interleaved.
#include <benchmark/benchmark.h>
#include <pixmill/color.h>

#include "opencv_peer.h"
#include "pages.h"
#include "ratio.h"

namespace {

size_t colourBytes() {
    return 3 * pxmtest::colourPlane(0).bytes();
}

// Against OpenCV: its conversion of the same pixels, interleaved.
void colourToGrey(benchmark::State& state, bool vsPeer) {
    PxmContext* ctx = bench::context();
    pixr* colour = pxmtest::makeColourImage(ctx);
    pixr* grey = nullptr;
    pxmColorToGrey(ctx, colour, &grey);
    bench::measureOurs(
        state, colourBytes(), vsPeer,
        [&] {
            if (pxmColorToGrey(ctx, colour, &grey) != PXM_OK)
                state.SkipWithError("conversion failed");
        },
        [&] {
#if defined(QV_BENCH_OPENCV)
            return [src = bench::opencvColour(), dst = cv::Mat()]() mutable {
                cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY);
            };
#endif
        });
    pxmDestroyImage(ctx, &grey);
    pxmDestroyImage(ctx, &colour);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/colour", bench::memcpyRatio, colourBytes());
    benchmark::RegisterBenchmark("colortogrey/colour", colourToGrey, false);
#if defined(QV_BENCH_OPENCV)
    benchmark::RegisterBenchmark("colortogrey/colour/vs-opencv", colourToGrey, true);
#endif
    return 0;
}();

}  // namespace
