// Connected components of the standard text page and of a page of 10^5
// specks. ratio_to_memcpy is the time per call over a memcpy of the
// standard bilevel page buffer, measured in the same run.
#include <benchmark/benchmark.h>
#include <pixmill/ccs.h>

#include <random>

#include "pages.h"
#include "pxmtest.h"
#include "ratio.h"

namespace {

using bench::context;

// Built on the first call and kept for the life of the process, so the benchmarks on this page
// share one image and must leave it unchanged.
const pixr* textPage() {
    static pixr* img = pxmtest::makeBilevelImage(context());
    return img;
}

// 10^5 specks of 1 to 3 x 1 to 3 pixels, one in each 10 x 8 cell of a blank
// page at a random place inside it, so that no two touch.
const pixr* speckPage() {
    static pixr* img = [] {
        pixr* p = nullptr;
        pxmCreateImage(context(), pxmtest::kPageWidth, pxmtest::kPageHeight, 1, 300 << 16,
                       300 << 16, 32, &p);
        // The fixed seed makes the same sequence of draws on every run, so timings are taken on
        // the same specks.
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> side(1, 3), dx(0, 6), dy(0, 4);
        const int perRow = pxmtest::kPageWidth / 10;
        for (int i = 0; i < 100000; ++i) {
            // Offsets reach 6 across and 4 down and sides reach 3, so a speck ends at column 8 and
            // row 6 of its cell at most. Column 9 and row 7 stay blank, which keeps neighbours
            // apart even diagonally.
            int x0 = i % perRow * 10 + dx(rng), y0 = i / perRow * 8 + dy(rng);
            int w = side(rng), h = side(rng);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) pxmtest::setPixel(p, x0 + x, y0 + y, 1);
        }
        return p;
    }();
    return img;
}

// The user value carries the address of the caller's long, so whoever passes this callback must
// hand over a long that outlives the scan.
int countScan(uintptr_t user, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
              int32_t) {
    ++*reinterpret_cast<long*>(user);
    return 0;
}

void rects(benchmark::State& state, const pixr* (*page)()) {
    const pixr* img = page();
    long count = 0;
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
        PxmRect* list = nullptr;
        pxmFindComponentRects(context(), img, 0, 0, &list);
        // Reset on each pass, so that the counter reports one call's components and not the sum
        // over all passes.
        count = 0;
        for (PxmRect* r = list; r; r = r->next) ++count;
        pxmDestroyRectList(context(), &list);
    });
    state.counters["components"] = static_cast<double>(count);
}

void collect(benchmark::State& state, const pixr* (*page)(), int connectivity) {
    const pixr* img = page();
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
        PxmComponent* list = nullptr;
        pxmCollectComponents(context(), img, 0, 0, connectivity, &list);
        // Freed inside the timed body, so the figure covers building the list and releasing it.
        pxmFreeComponentList(&list);
    });
}

void scanOnly(benchmark::State& state, const pixr* (*page)(), int connectivity) {
    const pixr* img = page();
    long count = 0;
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
        count = 0;
        // Pixel (0, 0) lies 32 columns and 32 rows into the buffer, matching the border of 32 that
        // speckPage asks for.
        pxmScanComponents(img->data, (int32_t)img->bytesPerLine, 32, 32, img->width, img->height, 0,
                          0, connectivity, reinterpret_cast<uintptr_t>(&count), countScan, nullptr);
    });
    state.counters["components"] = static_cast<double>(count);
}

// Runs during static initialization. The table holds page functions rather than images, so no page
// is built until a benchmark calls one.
const int registered = [] {
    struct Page {
        const char* name;
        const pixr* (*page)();
    };
    const Page pages[] = {{"text", textPage}, {"specks", speckPage}};
    for (const Page& p : pages) {
        const std::string name = p.name;
        benchmark::RegisterBenchmark(("rects8/" + name).c_str(), rects, p.page);
        // Connectivity 0 goes with the names ending in 4, and 1 with those ending in 8.
        benchmark::RegisterBenchmark(("scan4/" + name).c_str(), scanOnly, p.page, 0);
        benchmark::RegisterBenchmark(("scan8/" + name).c_str(), scanOnly, p.page, 1);
        benchmark::RegisterBenchmark(("collect4/" + name).c_str(), collect, p.page, 0);
        benchmark::RegisterBenchmark(("collect8/" + name).c_str(), collect, p.page, 1);
    }
    return 0;
}();

}  // namespace
