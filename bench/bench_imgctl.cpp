// Thumbnails of the thumbnail control's page layer: every page of a 20-page
// TIFF G4 file of the standard bilevel page read and drawn at 85 x 110 in
// grey into a bitmap, against reading the same 20 pages with the page API
// alone, in the same loop: the counter ratio_to_read is the thumbnails'
// time over the reads' (.../vs-read).
#include <benchmark/benchmark.h>
#include <win/gdiobj.h>
#include <zpage/zpage.h>

#include <cstdio>
#include <string>

#include "common/pagefile.h"
#include "pages.h"
#include "ratio.h"
#include "tiffpage.h"

namespace {

constexpr int kPages = 20;

// The standard page written kPages times as lossless TIFF (G4).
bool writeTwentyPages(const std::string& one, const std::string& path) {
    if (!bench::writeBilevelPageG4(one)) return false;
    int32_t in = 0, out = 0, page = 0;
    bool ok = ZP_OpenFile(one.c_str(), &in, 1, 0, 0) == 0 && ZP_FileReadPage(in, 1, &page) == 0;
    ok = ok && ZP_OpenFile(path.c_str(), &out, 0, ZP_FILE_TIFF_LOSSLESS, 100) == 0;
    for (int k = 0; ok && k < kPages; ++k) ok = ZP_FileAppendPage(out, page) == 0;
    if (out != 0) ok = ZP_CloseFile(out) == 0 && ok;
    if (page != 0) ZP_DeletePage(page);
    if (in != 0) ZP_CloseFile(in);
    return ok;
}

bool thumbnails(const imgctl::PageFile& file) {
    bool ok = true;
    for (int32_t n = 1; n <= kPages; ++n) {
        imgctl::PageHandle page;
        win::HBITMAP bitmap;
        int w = 0, h = 0;
        ok = file.readPage(n, &page).ok() &&
             imgctl::renderFitted(page.get(), 85, 110, &bitmap, &w, &h).ok() && ok;
        if (bitmap) win::DeleteObject(bitmap);
    }
    return ok;
}

bool reads(int32_t file) {
    bool ok = true;
    for (int32_t n = 1; n <= kPages; ++n) {
        int32_t page = 0;
        ok = ZP_FileReadPage(file, n, &page) == 0 && ok;
        if (page != 0) ZP_DeletePage(page);
    }
    return ok;
}

void twentyThumbnails(benchmark::State& state) {
    const std::string one = bench::tempPath("imgctl1.tif");
    const std::string path = bench::tempPath("imgctl20.tif");
    imgctl::PageApiRef api;
    imgctl::PageFile file;
    if (!api.live() || !writeTwentyPages(one, path) || !file.open(path).ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    double oursSeconds = 0, readSeconds = 0;
    bool ok = thumbnails(file) && reads(file.handle());
    int64_t turn = 0;
    for (auto _ : state) {
        // Both in each iteration, in turns, so that drift and caches fall alike.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = bench::Clock::now();
                ok = thumbnails(file) && ok;
                oursSeconds += bench::secondsSince(t0);
            } else {
                state.PauseTiming();
                const auto t0 = bench::Clock::now();
                ok = reads(file.handle()) && ok;
                readSeconds += bench::secondsSince(t0);
                state.ResumeTiming();
            }
        }
        ++turn;
    }
    file.close();
    std::remove(one.c_str());
    std::remove(path.c_str());
    if (!ok) {
        state.SkipWithError("a page could not be read or drawn");
        return;
    }
    bench::reportRatioTo(state, "read", oursSeconds, readSeconds,
                         static_cast<size_t>(bench::kTiffRowBytes) * pxmtest::kPageHeight * kPages);
}

}  // namespace

BENCHMARK(twentyThumbnails)
    ->Name("imgctl/thumbnails-20-page-g4/bilevel-page/vs-read")
    ->Unit(benchmark::kMillisecond);
