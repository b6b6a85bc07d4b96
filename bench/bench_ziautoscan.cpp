// A one-pass autoscan session through the image module's exports over the
// standard grey page (300 dpi; text layer at 300 dpi, pictures at 100 dpi):
// the start, the page's lines in strips of 64 through ZI_Put, the pass end
// and the result list, beside a memcpy of the grey page buffer
// (ratio_to_memcpy, see ratio.h). Ending the listed images and the session
// is outside the measured time.
#include <benchmark/benchmark.h>
#include <zimage/ziautoscan.h>
#include <zimage/zimage.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pages.h"
#include "ratio.h"
#include "zipage.h"

namespace {

constexpr uint32_t kStrip = 64;

ZI_Handle instance() {
    static const ZI_Handle h = [] {
        ZI_Handle i = 0;
        ZI_InitInstance(0, nullptr, &i);
        return i;
    }();
    return h;
}

struct Run {
    ZI_Handle session = 0;
    std::vector<uint8_t> list;
};

bool scan(Run& run) {
    const bench::CallerPage& page = bench::callerGreyPage();
    ZI_AutoscanParams params{};
    params.size = 60;
    params.width = pxmtest::kPageWidth;
    params.height = pxmtest::kPageHeight;
    params.xDpi = params.yDpi = pxmtest::kPageDpi;
    params.type = ZI_TYPE_GREY8;
    params.mode = 3;
    params.textXDpi = params.textYDpi = 300;
    params.pictureXDpi = params.pictureYDpi = 100;
    if (ZI_AutoscanStart(instance(), &params, 0, &run.session) != ZI_OK ||
        ZI_TaskPutStart(run.session, 0, page.bytesPerLine, 0, 0) != ZI_OK)
        return false;
    for (uint32_t y = 0; y < pxmtest::kPageHeight; y += kStrip) {
        const uint32_t n = std::min<uint32_t>(kStrip, pxmtest::kPageHeight - y);
        if (ZI_Put(run.session, page.lines.data() + size_t(y) * page.bytesPerLine, 0, n) != ZI_OK)
            return false;
    }
    ZI_Rect area{};
    uint32_t size = 0;
    if (ZI_TaskPutFinish(run.session) != ZI_OK ||
        ZI_AutoscanPassComplete(run.session, &area) != ZI_OK ||
        ZI_GetResultBufSize(run.session, &size) != ZI_OK)
        return false;
    run.list.assign(size, 0);
    return ZI_GetResultBuf(run.session, run.list.data()) == ZI_OK;
}

void end(Run& run) {
    uint32_t count = 0;
    if (run.list.size() >= 8) std::memcpy(&count, run.list.data(), 4);
    for (uint32_t i = 0; i < count && 20 + 12 * i <= run.list.size(); ++i) {
        ZI_Handle image = 0;
        std::memcpy(&image, run.list.data() + 16 + 12 * i, 4);
        ZI_DestroyImage(instance(), image);
    }
    if (run.session) ZI_AutoscanFinish(run.session);
    run = Run{};
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pxmtest::greyPage().bytes());
}

void session(benchmark::State& state) {
    bool ok = true;
    bench::timedRatio(
        state, pxmtest::greyPage().bytes(), [] { return Run{}; },
        [&](Run& run) { ok = scan(run) && ok; }, [](Run& run) { end(run); });
    if (!ok) state.SkipWithError("session failed");
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/ziautoscan-grey-page", memcpyPage);
    benchmark::RegisterBenchmark("ziautoscan/one-pass-grey-page", session);
    return 0;
}();

}  // namespace
