// Text-line and text-frame marking on the standard text page and on a page of 10^5
// specks of the smallest size the marking collects at 300 dpi (3 x 6).
// ratio_to_memcpy is the time per call over a memcpy of the standard
// bilevel page buffer, measured in the same run; textlines/specks/vs-text
// times both pages in one loop, turn about, and reports the speck page's
// time over the standard page's (ratio_to_text); textlines/specks/vs-quarter
// does the same against the page's top quarter of specks (4 for a cost that
// grows linearly with the specks).
#include <benchmark/benchmark.h>
#include <pixmill/imginfo.h>

#include <random>

#include "pages.h"
#include "pxmtest.h"
#include "ratio.h"

namespace {

using bench::context;

const pixr* textPage() {
    static pixr* img = pxmtest::makeBilevelImage(context());
    return img;
}

// One 3 x 6 speck in each of the first `count` 10 x 8 cells (row by row), at
// a random place that keeps at least one clear pixel between neighbours.
pixr* makeSpeckPage(int count) {
    pixr* p = nullptr;
    pxmCreateImage(context(), pxmtest::kPageWidth, pxmtest::kPageHeight, 1, 300 << 16, 300 << 16,
                   32, &p);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> dx(0, 6), dy(0, 1);
    const int perRow = pxmtest::kPageWidth / 10;
    for (int i = 0; i < count; ++i) {
        int x0 = i % perRow * 10 + dx(rng), y0 = i / perRow * 8 + dy(rng);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 3; ++x) pxmtest::setPixel(p, x0 + x, y0 + y, 1);
    }
    return p;
}

const pixr* speckPage() {
    static pixr* img = makeSpeckPage(100000);
    return img;
}

// The same specks over the page's top quarter.
const pixr* quarterSpeckPage() {
    static pixr* img = makeSpeckPage(25000);
    return img;
}

void textLines(benchmark::State& state, const pixr* (*page)()) {
    const pixr* img = page();
    pixr* mask = nullptr;
    pxmCreateImage(context(), img->width, img->height, 1, 300, 300, 32, &mask);
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(),
                      [&] { pxmMarkTextLines(context(), img, &mask); });
    pxmDestroyImage(context(), &mask);
}

// Times page() and reference() turn about in one loop and reports page()'s
// time over reference()'s as ratio_to_<name>.
void textLinesVs(benchmark::State& state, const pixr* (*page)(), const pixr* (*reference)(),
                 const char* name) {
    const pixr* pages[2] = {page(), reference()};
    pixr* mask = nullptr;
    pxmCreateImage(context(), pages[0]->width, pages[0]->height, 1, 300, 300, 32, &mask);
    double seconds[2] = {0, 0};
    int64_t turn = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int which = (k + (int)(turn & 1)) & 1;
            if (which == 1) state.PauseTiming();
            const auto t0 = bench::Clock::now();
            pxmMarkTextLines(context(), pages[which], &mask);
            benchmark::ClobberMemory();
            seconds[which] += bench::secondsSince(t0);
            if (which == 1) state.ResumeTiming();
        }
        ++turn;
    }
    bench::reportRatioTo(state, name, seconds[0], seconds[1], pxmtest::bilevelPage().bytes());
    pxmDestroyImage(context(), &mask);
}

void textFrames(benchmark::State& state, const pixr* (*page)()) {
    const pixr* img = page();
    pixr* mask = nullptr;
    pxmCreateImage(context(), img->width, img->height, 1, 300, 300, 32, &mask);
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(),
                      [&] { pxmMarkTextFrames(context(), img, &mask); });
    pxmDestroyImage(context(), &mask);
}

const int registered = [] {
    benchmark::RegisterBenchmark("textlines/text", textLines, textPage);
    benchmark::RegisterBenchmark("textlines/specks", textLines, speckPage);
    benchmark::RegisterBenchmark("textlines/specks/vs-text", textLinesVs, speckPage, textPage,
                                 "text");
    benchmark::RegisterBenchmark("textlines/specks/vs-quarter", textLinesVs, speckPage,
                                 quarterSpeckPage, "quarter");
    benchmark::RegisterBenchmark("textframes/text", textFrames, textPage);
    benchmark::RegisterBenchmark("textframes/specks", textFrames, speckPage);
    return 0;
}();

}  // namespace
