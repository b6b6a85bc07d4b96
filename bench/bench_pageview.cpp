// One vertical scroll step of the page view: the standard bilevel page at
// 400 percent in a 1024 x 768 view, drawn through the wrapper into a 24-bit
// memory device context the way the view repaints (flags 35) only the strip
// of one scroll step (4 pixels) that became visible, against drawing the
// whole visible area as the view's first draw does (flags 39), in the same
// loop: the counter ratio_to_visible is the strip's time over the whole
// area's (.../vs-visible). The memcpy benchmark gives the run's memcpy of
// the page buffer.
#include <benchmark/benchmark.h>
#include <pagewrap/korvanta.h>
#include <win/dc.h>
#include <win/gdiobj.h>

#include <cstdio>
#include <string>

#include "korvanta_page.h"
#include "pages.h"
#include "ratio.h"

namespace {

constexpr int32_t kViewW = 1024, kViewH = 768, kStep = 4, kZoom = 400;
constexpr int32_t kRepaint = 35, kVisible = 39;

void scrollStep(benchmark::State& state) {
    if (InitInstance() != 0) {
        state.SkipWithError("no page manager");
        return;
    }
    const int32_t page = bench::korvantaStandardPage(bench::tempPath("pageview.tif"));
    TyPageInfo info{};
    info.size = sizeof info;
    bool ok = page != 0 && GetPageInfo(page, &info) == 0;
    const int32_t width = info.width * kZoom / 100, height = info.height * kZoom / 100;
    win::HDC screen = win::CreateScreenDC(16, 16, 24, 1);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, width, kViewH + kStep);
    win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    // A view in the middle of the page, scrolled down one step.
    const int32_t left = width / 2 - kViewW / 2, top = height / 2 - kViewH / 2;
    const win::RECT visible{left, top, left + kViewW, top + kViewH};
    const win::RECT strip{left, top + kViewH, left + kViewW, top + kViewH + kStep};
    double stripSeconds = 0, visibleSeconds = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        ok = ok && Render(dc, page, height, width, kRepaint, 0, &strip) == 0;
        stripSeconds += bench::secondsSince(t0);
        t0 = bench::Clock::now();
        ok = ok && Render(dc, page, height, width, kVisible, 0, &visible) == 0;
        visibleSeconds += bench::secondsSince(t0);
        benchmark::ClobberMemory();
    }
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    win::DeleteDC(screen);
    int32_t p = page;
    if (p) DeletePage(&p);
    EndInstance();
    if (!ok) {
        state.SkipWithError("render failed");
        return;
    }
    bench::reportRatioTo(state, "visible", stripSeconds, visibleSeconds,
                         pxmtest::bilevelPage().bytes());
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pxmtest::bilevelPage().bytes());
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/pageview/bilevel", memcpyPage);
    benchmark::RegisterBenchmark("pageview/scroll-step/bilevel-400/1024x768/vs-visible",
                                 scrollStep);
    return 0;
}();

}  // namespace
