// Scaling of the standard pages: scale to grey of the bilevel page by 1/2
// and 1/4 with a filter and plan made once (as the display keeps them), and
// the interpolated rescale of the grey page. The
// ratio counter is the time per call over a memcpy of the source page buffer;
// .../vs-opencv is the time over OpenCV's for the same work on the same
// pixels (opencv_peer.h).
#include <benchmark/benchmark.h>
#include <pixmill/pixr.h>
#include <pixmill/reduce.h>
#include <pixmill/rescale.h>
#include <pixmill/resconv.h>

#include <string>

#include "opencv_peer.h"
#include "pages.h"
#include "ratio.h"

namespace {

// Against OpenCV: its area reduction of the bilevel page unpacked to bytes
// (by 1/2 only).
void scaleToGrey(benchmark::State& state, int factor, bool vsPeer) {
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
        bench::measureOurs(
            state, pxmtest::bilevelPage().bytes(), vsPeer,
            [&] {
                if (pxmReduceToGrey(ctx, src, 0, filter, plan, out) != PXM_OK)
                    state.SkipWithError("scale to grey failed");
            },
            [&] {
#if defined(QV_BENCH_OPENCV)
                return [unpacked = bench::opencvGrey(pxmtest::bilevelPage()), dst = cv::Mat(),
                        size = cv::Size(w, h)]() mutable {
                    cv::resize(unpacked, dst, size, 0, 0, cv::INTER_AREA);
                };
#endif
            });
    }
    pxmDestroyImage(ctx, &out);
    pxmFreeGreyReducePlan(ctx, &plan);
    pxmFreeGreyReduceFilter(ctx, &filter);
    pxmDestroyImage(ctx, &src);
}

// Interpolated rescale of the grey page to 0.37 of its size, into an output
// made once; against OpenCV: its linear resize.
void rescaleGrey(benchmark::State& state, bool vsPeer) {
    PxmContext* ctx = bench::context();
    pixr* src = pxmtest::makeGreyImage(ctx);
    pixr* out = nullptr;
    const int32_t w = (int32_t)(pxmtest::kPageWidth * 0.37),
                  h = (int32_t)(pxmtest::kPageHeight * 0.37);
    if (!src || pxmRescaleGreyInterpolated(ctx, src, w, h, &out) != PXM_OK) {
        state.SkipWithError("setup failed");
    } else {
        bench::measureOurs(
            state, pxmtest::greyPage().bytes(), vsPeer,
            [&] {
                if (pxmRescaleGreyInterpolated(ctx, src, w, h, &out) != PXM_OK)
                    state.SkipWithError("rescale failed");
            },
            [&] {
#if defined(QV_BENCH_OPENCV)
                return [grey = bench::opencvGrey(pxmtest::greyPage()), dst = cv::Mat(),
                        size = cv::Size(w, h)]() mutable {
                    cv::resize(grey, dst, size, 0, 0, cv::INTER_LINEAR);
                };
#endif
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
    benchmark::RegisterBenchmark("scaletogrey/half", scaleToGrey, 2, false);
    benchmark::RegisterBenchmark("scaletogrey/quarter", scaleToGrey, 4, false);
#if defined(QV_BENCH_OPENCV)
    benchmark::RegisterBenchmark("scaletogrey/half/vs-opencv", scaleToGrey, 2, true);
#endif
    benchmark::RegisterBenchmark("memcpy/grey", bench::memcpyRatio, pxmtest::greyPage().bytes());
    benchmark::RegisterBenchmark("rescalegrey/interpolated-0.37", rescaleGrey, false);
#if defined(QV_BENCH_OPENCV)
    benchmark::RegisterBenchmark("rescalegrey/interpolated-0.37/vs-opencv", rescaleGrey, true);
#endif
    benchmark::RegisterBenchmark("resconv/grey-200-300", threeHalvesGrey);
    return 0;
}();

}  // namespace
