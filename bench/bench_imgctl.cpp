// Thumbnails of the thumbnail control's page layer: every page of a 20-page
// TIFF G4 file of the standard bilevel page read and drawn at 85 x 110 in
// grey into a bitmap, against reading the same 20 pages with the page API
// alone, in the same loop: the counter ratio_to_read is the thumbnails'
// time over the reads' (.../vs-read). And the image-edit control's repaint
// of the visible 1024 x 768 part of the standard bilevel page at 100 %
// (scrolled into the page) against ZP_Render of the same rectangle alone
// (.../vs-render).
#include <benchmark/benchmark.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <zpage/zpage.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/pagefile.h"
#include "common/pageview.h"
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

void visibleRepaint(benchmark::State& state) {
    const std::string one = bench::tempPath("imgedit1.tif");
    imgctl::PageApiRef api;
    imgctl::PageFile file;
    imgctl::PageHandle page;
    if (!api.live() || !bench::writeBilevelPageG4(one) || !file.open(one).ok() ||
        !file.readPage(1, &page).ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    ZP_PAGEINFO_S info{};
    info.size = sizeof info;
    ZP_GetPageInfo(page.get(), &info);
    constexpr int kW = 1024, kH = 768;
    win::HDC dc = win::CreateCompatibleDC(win::HDC());
    win::HBITMAP surface = win::CreateBitmap(kW, kH, 1, 32, nullptr);
    const win::HGDIOBJ old = win::SelectObject(dc, surface);
    imgctl::PageView view{info.width, info.height, std::max(0, (info.width - kW) / 2),
                          std::max(0, (info.height - kH) / 2), 0};
    const win::RECT all{0, 0, kW, kH};
    const win::RECT part{view.scrollX, view.scrollY, view.scrollX + kW, view.scrollY + kH};
    bool ok = true;
    bench::timedVersus(
        state, "render", size_t(kW) * kH * 4,
        [&] { ok = imgctl::drawPageView(dc, page.get(), view, all, 0x808080) == 0 && ok; },
        [&] {
            win::POINT was;
            win::SetViewportOrgEx(dc, -view.scrollX, -view.scrollY, &was);
            ok = ZP_Render(dc, page.get(), info.height, info.width, 0, nullptr, &part) == 0 && ok;
            win::SetViewportOrgEx(dc, was.x, was.y, nullptr);
        });
    win::SelectObject(dc, old);
    win::DeleteObject(surface);
    win::DeleteDC(dc);
    page.reset();
    file.close();
    std::remove(one.c_str());
    if (!ok) state.SkipWithError("the page could not be drawn");
}

}  // namespace

BENCHMARK(visibleRepaint)
    ->Name("imgctl/edit-repaint-1024x768/bilevel-page/vs-render")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(twentyThumbnails)
    ->Name("imgctl/thumbnails-20-page-g4/bilevel-page/vs-read")
    ->Unit(benchmark::kMillisecond);
