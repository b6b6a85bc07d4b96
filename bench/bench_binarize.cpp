// Binarization of the standard grey page beside a memcpy of the same page
// buffer (ratio_to_memcpy, see ratio.h): tiled thresholding with text
// thresholded, with picture regions diffused as well, and adaptive
// thresholding; then the steps they spend their time in, each against the
// same memcpy (binarize/step/...).
#include <benchmark/benchmark.h>
#include <pixmill/binarize.h>
#include <pixmill/fill.h>
#include <pixmill/fthresh.h>
#include <pixmill/pixr.h>
#include <pixmill/props.h>
#include <pixmill/resconv.h>
#include <pixmill/thrshold.h>

#include "pages.h"
#include "ratio.h"

namespace {

using bench::context;

size_t pageBytes() {
    return pxmtest::greyPage().bytes();
}

pixr* greyPage() {
    static pixr* img = pxmtest::makeGreyImage(context());
    return img;
}

const uint8_t* identityTone() {
    static uint8_t tone[256];
    for (int i = 0; i < 256; ++i) tone[i] = (uint8_t)i;
    return tone;
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pageBytes());
}

void tiled(benchmark::State& state, int32_t flagB) {
    pixr* grey = greyPage();
    const uint8_t* tone = identityTone();
    bench::timedRatio(state, pageBytes(), [&] {
        pixr* out = nullptr;
        if (pxmBinarizeImage(context(), grey, 0, tone, 1, flagB, 0, &out) != PXM_OK)
            state.SkipWithError("binarization failed");
        pxmDestroyImage(context(), &out);
    });
}

void adaptive(benchmark::State& state) {
    pixr* grey = greyPage();
    bench::timedRatio(state, pageBytes(), [&] {
        pixr* out = nullptr;
        if (pxmBinarizeAdaptive(context(), grey, 0, 40, &out) != PXM_OK)
            state.SkipWithError("binarization failed");
        pxmDestroyImage(context(), &out);
    });
}

// The page reduced by from / to, as both methods reduce it.
void reduced(benchmark::State& state, int32_t from, int32_t to) {
    pixr* grey = greyPage();
    bench::timedRatio(state, pageBytes(), [&] {
        pixr* out = nullptr;
        if (pxmConvertResolution(context(), grey, from, to, &out) != PXM_OK)
            state.SkipWithError("reduction failed");
        pxmDestroyImage(context(), &out);
    });
}

// The edge estimate of every 64 x 64 tile on the page reduced by 4, as
// tiled thresholding runs it (each tile 16 x 16 there).
void edgeTiles(benchmark::State& state) {
    pixr* half = nullptr;
    pixr* quarter = nullptr;
    pxmConvertResolution(context(), greyPage(), 200, 100, &half);
    pxmConvertResolution(context(), half, 200, 100, &quarter);
    pxmDestroyImage(context(), &half);
    const int32_t stride = (int32_t)quarter->bytesPerLine;
    bench::timedRatio(state, pageBytes(), [&] {
        int32_t sum = 0;
        for (int32_t y = 0; y + 16 <= quarter->height; y += 16)
            for (int32_t x = 0; x + 16 <= quarter->width; x += 16) {
                int32_t th = 0;
                pxmEdgeThresholdCore(quarter->data, 8, stride, x + 32, y + 32, 16, 16, 64, &th);
                sum += th;
            }
        benchmark::DoNotOptimize(sum);
    });
    pxmDestroyImage(context(), &quarter);
}

// A map of 1/6 of the page's size with rectangles of levels in a third of
// its 8 x 8 blocks and zeros elsewhere, as the adaptive method builds it.
pixr* sparseMap() {
    const pixr* g = greyPage();
    pixr* map = nullptr;
    pxmCreateImage(context(), g->width / 6, g->height / 6, 8, 50u << 16, 50u << 16, 32, &map);
    auto* base = reinterpret_cast<uint8_t*>(map->data);
    uint32_t seed = 12345;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int32_t by = 0; by + 8 <= map->height; by += 8)
        for (int32_t bx = 0; bx + 8 <= map->width; bx += 8) {
            if (next() % 3) continue;
            const int32_t w = 2 + (int32_t)(next() % 7), h = 2 + (int32_t)(next() % 7);
            const uint8_t v = (uint8_t)(100 + next() % 100);
            for (int32_t y = by; y < by + h; ++y)
                for (int32_t x = bx; x < bx + w; ++x)
                    base[(size_t)(y + 32) * map->bytesPerLine + ((size_t)(x + 32) ^ 3)] = v;
        }
    return map;
}

void nearestFill(benchmark::State& state) {
    pixr* seeds = sparseMap();
    bench::timedRatio(
        state, pageBytes(),
        [&] {
            pixr* m = nullptr;
            pxmDuplicateImage(context(), seeds, &m);
            return m;
        },
        [&](pixr* m) {
            if (pxmFillZerosFromNearest(context(), m) != PXM_OK) state.SkipWithError("fill failed");
        },
        [&](pixr* m) { pxmDestroyImage(context(), &m); });
    pxmDestroyImage(context(), &seeds);
}

// The page against a map six times smaller, stretched over it.
void byMap(benchmark::State& state) {
    pixr* grey = greyPage();
    pixr* map = sparseMap();
    pxmFillZerosFromNearest(context(), map);
    bench::timedRatio(state, pageBytes(), [&] {
        pixr* out = nullptr;
        if (pxmThresholdByImage(context(), grey, map, PXM_THRESH_AT_MOST, &out) != PXM_OK)
            state.SkipWithError("thresholding failed");
        pxmDestroyImage(context(), &out);
    });
    pxmDestroyImage(context(), &map);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/binarize-grey-page", memcpyPage);
    benchmark::RegisterBenchmark("binarize/tiled", [](benchmark::State& s) { tiled(s, 0); });
    benchmark::RegisterBenchmark("binarize/tiled-pictures",
                                 [](benchmark::State& s) { tiled(s, 1); });
    benchmark::RegisterBenchmark("binarize/adaptive", adaptive);
    benchmark::RegisterBenchmark("binarize/step/halve",
                                 [](benchmark::State& s) { reduced(s, 200, 100); });
    benchmark::RegisterBenchmark("binarize/step/third",
                                 [](benchmark::State& s) { reduced(s, 300, 100); });
    benchmark::RegisterBenchmark("binarize/step/edge-tiles", edgeTiles);
    benchmark::RegisterBenchmark("binarize/step/nearest-fill", nearestFill);
    benchmark::RegisterBenchmark("binarize/step/threshold-by-map", byMap);
    return 0;
}();

}  // namespace
