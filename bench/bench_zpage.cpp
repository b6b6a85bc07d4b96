// Opening the standard bilevel page stored as TIFF G4 and reading it into a
// page through the page API (the file opened, the page read strip by strip
// into an image of the image module, the page deleted and the file closed),
// against libtiff's own open and decode of the same file, row by row, in the
// same loop: the counter ratio_to_libtiff is the page API's time over
// libtiff's (.../vs-libtiff).
#include <benchmark/benchmark.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"
#include "tiffpage.h"

namespace {

constexpr int32_t kH = pxmtest::kPageHeight;

bool pageRead(const std::string& path) {
    int32_t file = 0, page = 0;
    bool ok = ZP_OpenFile(path.c_str(), &file, 1, 0, 0) == 0;
    ok = ok && ZP_FileReadPage(file, 1, &page) == 0;
    if (page != 0) ok = ZP_DeletePage(page) == 0 && ok;
    if (file != 0) ok = ZP_CloseFile(file) == 0 && ok;
    return ok;
}

void tiffG4OpenRead(benchmark::State& state) {
    const std::string path = bench::tempPath("zpage.tif");
    if (!bench::writeBilevelPageG4(path) || ZP_InitInstance() != 0) {
        state.SkipWithError("set-up failed");
        return;
    }
    std::vector<uint8_t> rows(static_cast<size_t>(bench::kTiffRowBytes) * kH);
    double oursSeconds = 0, theirsSeconds = 0;
    bool ok = pageRead(path);  // the sub-module instances open here
    int64_t turn = 0;
    for (auto _ : state) {
        // Both in each iteration, in turns, so that drift and caches fall alike.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = bench::Clock::now();
                ok = pageRead(path) && ok;
                oursSeconds += bench::secondsSince(t0);
            } else {
                state.PauseTiming();
                const auto t0 = bench::Clock::now();
                ok = bench::libtiffReadRows(path, rows) && ok;
                theirsSeconds += bench::secondsSince(t0);
                state.ResumeTiming();
            }
        }
        ++turn;
    }
    ZP_EndInstance();
    std::remove(path.c_str());
    if (!ok) {
        state.SkipWithError("open or read failed");
        return;
    }
    bench::reportRatioTo(state, "libtiff", oursSeconds, theirsSeconds, rows.size());
}

}  // namespace

BENCHMARK(tiffG4OpenRead)
    ->Name("zpage/tiff-g4-open+read/bilevel-page/vs-libtiff")
    ->Unit(benchmark::kMillisecond);
