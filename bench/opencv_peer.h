// OpenCV as the peer of a kernel (.../vs-opencv benchmarks): the standard
// pages as OpenCV matrices of the same pixels, only with QV_BENCH_OPENCV.
// OpenCV runs on one thread, as the library's kernels do.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "ratio.h"

namespace bench {

// Our call alone against a memcpy of `bytes`; or, for vsPeer with OpenCV,
// turn about with the call that makePeer() gives (OpenCV's own, on its own
// copy of the pixels, made outside the measured time), against OpenCV.
template <typename Ours, typename MakePeer>
void measureOurs(benchmark::State& state, size_t bytes, bool vsPeer, Ours ours,
                 [[maybe_unused]] MakePeer makePeer) {
#if defined(QV_BENCH_OPENCV)
    if (vsPeer) return timedVersus(state, "opencv", bytes, ours, makePeer());
#endif
    (void)vsPeer;
    timedRatio(state, bytes, ours);
}

}  // namespace bench

#if defined(QV_BENCH_OPENCV)
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "pages.h"

namespace bench {

inline void opencvOneThread() {
    cv::setNumThreads(1);
}

// Pixel x of row y of a page of depth 1 or 8 (8-bit pixel x is byte x ^ 3).
inline uint8_t pagePixel(const pxmtest::RawPage& page, int32_t x, int32_t y) {
    const auto* row =
        reinterpret_cast<const uint8_t*>(page.origin()) + (size_t)y * page.bytesPerLine;
    if (page.depth == 8) return row[(size_t)x ^ 3u];
    return (uint8_t)((row[(size_t)(x >> 3) ^ 3u] >> (7 - (x & 7))) & 1u);
}

// An 8-bit page, or a bilevel page unpacked to 0 (white) and 255 (black).
inline cv::Mat opencvGrey(const pxmtest::RawPage& page) {
    opencvOneThread();
    cv::Mat m(page.height, page.width, CV_8UC1);
    for (int32_t y = 0; y < page.height; ++y) {
        uint8_t* out = m.ptr<uint8_t>(y);
        for (int32_t x = 0; x < page.width; ++x)
            out[x] =
                page.depth == 8 ? pagePixel(page, x, y) : (uint8_t)(255 * pagePixel(page, x, y));
    }
    return m;
}

// The colour page as interleaved red, green, blue bytes.
inline cv::Mat opencvColour() {
    opencvOneThread();
    const pxmtest::RawPage* p[3] = {&pxmtest::colourPlane(0), &pxmtest::colourPlane(1),
                                    &pxmtest::colourPlane(2)};
    cv::Mat m(p[0]->height, p[0]->width, CV_8UC3);
    for (int32_t y = 0; y < p[0]->height; ++y) {
        uint8_t* out = m.ptr<uint8_t>(y);
        for (int32_t x = 0; x < p[0]->width; ++x)
            for (int k = 0; k < 3; ++k) out[3 * x + k] = pagePixel(*p[k], x, y);
    }
    return m;
}

}  // namespace bench
#endif
