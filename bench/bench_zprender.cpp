// Drawing the standard bilevel page through the page API into a 24-bit
// memory device context at 1024 x 768, bilevel shown as grey, against the
// image module's own scale of the same page to 8-bit grey at that size, in
// the same loop: the counter ratio_to_scaletogrey is the drawing's time over
// the scale's (.../vs-scaletogrey). The memcpy benchmark gives the run's
// memcpy of the page buffer.
#include <benchmark/benchmark.h>
#include <win/dc.h>
#include <win/gdiobj.h>
#include <zimage/zimage.h>
#include <zpage/zpage.h>

#include <memory>
#include <vector>

#include "pages.h"
#include "ratio.h"
#include "zipage.h"
#include "zpentry.h"
#include "zpmanager.h"
#include "zppage.h"

namespace {

constexpr int32_t kDw = 1024, kDh = 768;

void renderToGrey(benchmark::State& state) {
    const pxmtest::RawPage& raw = pxmtest::bilevelPage();
    if (ZP_InitInstance() != 0) {
        state.SkipWithError("no page manager");
        return;
    }
    CPageManager& m = *ZpManager();
    const ZI_Handle instance = m.EnsureImageInstance();
    const ZI_Handle image = bench::zimagePage(instance, raw, ZI_TYPE_BILEVEL);
    bool ok = image != 0;
    int32_t page = 0;
    if (ok) {
        auto p = std::make_unique<CPage>(m, 0, 0, pxmtest::kPageDpi, pxmtest::kPageDpi);
        p->AddSegment(new CSegment(m, ZI_PlacedImage{0, 0, image}));
        page = m.AddPage(std::move(p));
    }
    win::HDC screen = win::CreateScreenDC(16, 16, 24, 1);
    win::HDC dc = win::CreateCompatibleDC(screen);
    win::HBITMAP bitmap = win::CreateCompatibleBitmap(screen, kDw, kDh);
    win::HGDIOBJ old = win::SelectObject(dc, bitmap);
    const win::RECT clip{0, 0, kDw, kDh};
    double renderSeconds = 0, scaleSeconds = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        ok = ok && ZP_Render(dc, page, kDh, kDw, 1, nullptr, &clip) == 0;
        renderSeconds += bench::secondsSince(t0);
        t0 = bench::Clock::now();
        ZI_Handle grey = 0;
        ok = ok && ZI_ScaleAndDepthConv(instance, image, kDw, kDh, ZI_TYPE_GREY8, ZI_CONV_SMOOTH,
                                        &grey) == 0;
        scaleSeconds += bench::secondsSince(t0);
        if (grey) ZI_DestroyImage(instance, grey);
        benchmark::ClobberMemory();
    }
    win::SelectObject(dc, old);
    win::DeleteObject(bitmap);
    win::DeleteDC(dc);
    win::DeleteDC(screen);
    ZP_EndInstance();
    if (!ok) {
        state.SkipWithError("render or scale failed");
        return;
    }
    bench::reportRatioTo(state, "scaletogrey", renderSeconds, scaleSeconds, raw.bytes());
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pxmtest::bilevelPage().bytes());
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/zprender/bilevel", memcpyPage);
    benchmark::RegisterBenchmark("zprender/render/bilevel-to-grey/1024x768/vs-scaletogrey",
                                 renderToGrey);
    return 0;
}();

}  // namespace
