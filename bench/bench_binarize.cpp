// Binarization of the standard grey page beside a memcpy of the same page
// buffer (ratio_to_memcpy, see ratio.h): tiled thresholding with text
// thresholded, with picture regions diffused as well, and adaptive
// thresholding.
#include <benchmark/benchmark.h>
#include <pixmill/binarize.h>
#include <pixmill/pixr.h>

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

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/binarize-grey-page", memcpyPage);
    benchmark::RegisterBenchmark("binarize/tiled", [](benchmark::State& s) { tiled(s, 0); });
    benchmark::RegisterBenchmark("binarize/tiled-pictures", [](benchmark::State& s) { tiled(s, 1); });
    benchmark::RegisterBenchmark("binarize/adaptive", adaptive);
    return 0;
}();

}  // namespace
