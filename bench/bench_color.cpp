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

#if defined(QV_BENCH_OPENCV)
// Against OpenCV's conversion of the same pixels, interleaved.
void colourToGreyVsOpencv(benchmark::State& state) {
    PxmContext* ctx = bench::context();
    pixr* colour = pxmtest::makeColourImage(ctx);
    pixr* grey = nullptr;
    pxmColorToGrey(ctx, colour, &grey);
    const cv::Mat src = bench::opencvColour();
    cv::Mat dst;
    bench::timedVersus(
        state, "opencv", colourBytes(),
        [&] {
            if (pxmColorToGrey(ctx, colour, &grey) != PXM_OK)
                state.SkipWithError("conversion failed");
        },
        [&] { cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY); });
    pxmDestroyImage(ctx, &grey);
    pxmDestroyImage(ctx, &colour);
}
#endif

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/colour", bench::memcpyRatio, colourBytes());
    benchmark::RegisterBenchmark("colortogrey/colour", colourToGrey);
#if defined(QV_BENCH_OPENCV)
    benchmark::RegisterBenchmark("colortogrey/colour/vs-opencv", colourToGreyVsOpencv);
#endif
    return 0;
}();

}  // namespace
