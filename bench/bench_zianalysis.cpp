// Skew detection through the image module against the library's detector
// alone, on the standard bilevel page turned by 2 degrees: the export's
// frame, the analysis state and the level choice around one pxmDetectSkew
// pass. Both run on the same library image in each iteration, in turns;
// the module's finding is forgotten before each of its calls (untimed), so
// that every call measures. .../vs-pxm is the module's time over the
// library's, ratio_to_memcpy the module's time over a memcpy of the page.
#include <benchmark/benchmark.h>
#include <pixmill/skew.h>
#include <zimage/zimage.h>

#include <algorithm>
#include <vector>

#include "pages.h"
#include "ratio.h"
#include "ziimage.h"
#include "zipage.h"

namespace {

void skewVersusLibrary(benchmark::State& state) {
    const pxmtest::RawPage& page = pxmtest::bilevelPage();
    ZI_Handle instance = 0;
    ZI_InitInstance(0, nullptr, &instance);
    const ZI_Handle handle = bench::zimagePage(instance, page, ZI_TYPE_BILEVEL);
    bool ok = handle != 0 && ZI_Rotate(instance, handle, 20, nullptr) == 0;
    ZiImage* image = ok ? ZiImage::Find(handle) : nullptr;
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        if (!ok) break;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (turn % 2 == 0)) {
                image->Analysis().Invalidate();
                int32_t angle = 0;
                const auto t0 = bench::Clock::now();
                ok = ZI_AutoSkewDetect(instance, handle, &angle) == 0 && ok;
                benchmark::DoNotOptimize(angle);
                oursSeconds += bench::secondsSince(t0);
            } else {
                uint32_t confidence = 0;
                float angle = 0;
                const auto t0 = bench::Clock::now();
                ok = pxmDetectSkew(image->Context(), image->Library(), 4, &confidence, &angle) ==
                         PXM_OK &&
                     confidence > 0 && ok;
                benchmark::DoNotOptimize(angle);
                theirsSeconds += bench::secondsSince(t0);
            }
        }
        ++turn;
    }
    ZI_EndInstance(instance);
    if (!ok) {
        state.SkipWithError("detection failed");
        return;
    }
    bench::reportRatio(state, oursSeconds, page.bytes());
    bench::reportRatioTo(state, "pxm", oursSeconds, theirsSeconds, page.bytes());
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pxmtest::bilevelPage().bytes());
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/zianalysis/bilevel", memcpyPage);
    benchmark::RegisterBenchmark("zianalysis/skew/bilevel-page/vs-pxm", skewVersusLibrary);
    return 0;
}();

}  // namespace
