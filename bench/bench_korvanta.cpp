// An in-place pepper removal on the standard bilevel page through the
// wrapper (RemovePepper, the relay writing every report into a registered
// offscreen progress window), against the page API's own ZP_RemovePepper
// without a progress function, in the same loop: the counter
// ratio_to_direct is the wrapper's time over the direct call's
// (.../vs-direct). Each run works on a fresh copy of the page, made and
// deleted outside the timing.
#include <benchmark/benchmark.h>
#include <pagewrap/korvanta.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <string>
#include <vector>

#include "korvanta_page.h"
#include "pages.h"
#include "progress_window.h"
#include "ratio.h"

namespace {

void removePepperThroughTheWrapper(benchmark::State& state) {
    korvantatest::ensureQtApplication();
    if (InitInstance() != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    VBSetProgressForm(0);
    int32_t original = bench::korvantaStandardPage(bench::tempPath("korvanta.tif"));
    VBSetProgressForm(-1);
    korvantatest::ProgressWindow window;
    window.registerWith(-1);
    bool ok = original != 0;
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        if (!ok) break;
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k == 0) == (turn % 2 == 0);
            state.PauseTiming();
            int32_t copy = 0;
            ok = CopyPage(original, &copy) == 0 && ok;
            ok = (ours ? SetProgressFunc() : ZP_SetProgressFunc(nullptr)) == 0 && ok;
            if (ours) state.ResumeTiming();
            const auto t0 = bench::Clock::now();
            ok =
                (ours ? RemovePepper(copy, 1, nullptr) : ZP_RemovePepper(copy, nullptr)) == 0 && ok;
            benchmark::ClobberMemory();
            (ours ? oursSeconds : theirsSeconds) += bench::secondsSince(t0);
            if (ours) state.PauseTiming();
            ok = DeletePage(&copy) == 0 && ok;
            state.ResumeTiming();
        }
        ++turn;
    }
    ok = window.percentTexts().size() > 1 && ok;
    DeletePage(&original);
    EndInstance();
    if (!ok) {
        state.SkipWithError("the operation or the relay failed");
        return;
    }
    const size_t bytes = pxmtest::bilevelPage().bytes();
    bench::reportRatioTo(state, "direct", oursSeconds, theirsSeconds, bytes);
    const int64_t runs = static_cast<int64_t>(state.iterations());
    if (runs > 0)
        state.counters["ratio_to_memcpy"] =
            oursSeconds / double(runs) / bench::memcpySeconds(bytes, runs);
}

}  // namespace

BENCHMARK(removePepperThroughTheWrapper)
    ->Name("korvanta/remove-pepper/bilevel-page/vs-direct")
    ->Unit(benchmark::kMillisecond);
