// Error diffusion of the grey page to bilevel (whole, and in 64-row strips)
// beside a memcpy of the grey page buffer, and ordered dithering of the
// colour page into 1024 x 768 beside a memcpy of the colour pixels it reads,
// three bytes for each of the 1024 x 768 (ratio_to_memcpy, see ratio.h).
#include <benchmark/benchmark.h>
#include <pixmill/dither.h>
#include <pixmill/floyd.h>
#include <pixmill/props.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

constexpr int32_t kViewWidth = 1024, kViewHeight = 768;
// The colour pixels a dither into the view samples from the page.
constexpr size_t kViewColourBytes = 3 * size_t(kViewWidth) * kViewHeight;

// Bytes compared with: the grey page buffer, or the colour view's samples.
std::vector<uint32_t> pageBytes(bool colour) {
    if (!colour) return pxmtest::greyPage().data;
    std::vector<uint32_t> samples(kViewColourBytes / 4);
    const auto& red = pxmtest::colourPlane(0).data;
    std::copy_n(red.begin(), std::min(samples.size(), red.size()), samples.begin());
    return samples;
}

using bench::context;

std::vector<uint8_t> identity() {
    std::vector<uint8_t> t(256);
    for (int i = 0; i < 256; ++i) t[i] = (uint8_t)i;
    return t;
}

void memcpyPage(benchmark::State& state, bool colour) {
    bench::memcpyRatio(state, pageBytes(colour).size() * sizeof(uint32_t));
}

void floydWhole(benchmark::State& state) {
    PxmContext* ctx = context();
    pixr* page = pxmtest::makeGreyImage(ctx);
    const std::vector<uint8_t> tone = identity();
    pixr* out = nullptr;
    if (!page || pxmFloydGrey8ToBilevel(ctx, page, nullptr, tone.data(), &out) != 0) {
        state.SkipWithError("setup failed");
        return;
    }
    bench::timedRatio(state, pxmtest::greyPage().bytes(),
                      [&] { pxmFloydGrey8ToBilevel(ctx, page, nullptr, tone.data(), &out); });
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &page);
}

// The page cut into 64-row band images beforehand; one strip run per pass.
void floydStrips(benchmark::State& state) {
    PxmContext* ctx = context();
    pixr* page = pxmtest::makeGreyImage(ctx);
    pixr* out = nullptr;
    if (!page ||
        pxmCreateImage(ctx, page->width, page->height, 1, page->xRes, page->yRes, 32, &out) != 0) {
        state.SkipWithError("setup failed");
        return;
    }
    std::vector<pixr*> bands;
    for (int32_t y = 0; y < page->height; y += 64) {
        PxmRect r{};
        r.x = 0, r.y = y, r.width = page->width, r.height = std::min(64, page->height - y);
        pixr* band = nullptr;
        pxmCropImage(ctx, page, &r, &band);
        bands.push_back(band);
    }
    const std::vector<uint8_t> tone = identity();
    const int32_t w = page->width;
    bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
        uint32_t firstRows = (uint32_t)bands[0]->height - 1;
        PxmFloydStrip* s = nullptr;
        pxmFloydStripStart(ctx, bands[0], 0, 0, w, tone.data(), &firstRows, &s);
        pxmFloydStripFirst(ctx, 0, bands[0], 0, 1, s, out);
        int32_t row = (int32_t)firstRows;
        for (size_t b = 1; b < bands.size(); ++b)
            for (int32_t y = 0; y < bands[b]->height; ++y)
                pxmFloydStripNext(ctx, row++, bands[b], 0, y, s, out);
        pxmFloydStripFinish(ctx, w, row, &s, out);
    });
    for (pixr*& band : bands) pxmDestroyImage(ctx, &band);
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &page);
}

// The whole colour page onto a 1024 x 768 view: 6 x 6 x 6 cube at 8 bits
// or 2 x 2 x 2 through the 16-colour remap at 4 bits.
void orderedDither(benchmark::State& state, int depth) {
    PxmContext* ctx = context();
    pixr* page = pxmtest::makeColourImage(ctx);
    pixr* out = nullptr;
    PxmDitherTable* table = nullptr;
    const std::vector<uint8_t> id = identity();
    const uint32_t levels = depth == 8 ? 6 : 2;
    const uint8_t remap[8] = {0, 12, 10, 14, 9, 13, 11, 15};
    if (!page ||
        pxmCreateImage(ctx, kViewWidth, kViewHeight, depth, 96u << 16, 96u << 16, 32, &out) != 0 ||
        pxmCreateDitherTable(ctx, levels, levels, levels, id.data(), id.data(), id.data(),
                             &table) != 0) {
        state.SkipWithError("setup failed");
        return;
    }
    bench::timedRatio(state, pageBytes(true).size() * sizeof(uint32_t), [&] {
        if (depth == 8)
            pxmDitherColorTo8(ctx, page, nullptr, 0, 0, table, out);
        else
            pxmDitherColorTo4(ctx, page, nullptr, 0, 0, table, remap, 8, out);
    });
    pxmDestroyDitherTable(ctx, &table);
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &page);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/grey", memcpyPage, false);
    benchmark::RegisterBenchmark("floyd/grey8-to-bilevel/whole", floydWhole);
    benchmark::RegisterBenchmark("floyd/grey8-to-bilevel/strips64", floydStrips);
    benchmark::RegisterBenchmark("memcpy/colour-1024x768", memcpyPage, true);
    benchmark::RegisterBenchmark("odither/colour-to-1024x768/8bit", orderedDither, 8);
    benchmark::RegisterBenchmark("odither/colour-to-1024x768/4bit", orderedDither, 4);
    return 0;
}();

}  // namespace
