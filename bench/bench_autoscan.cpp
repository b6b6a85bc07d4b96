// The one-pass intake of the standard grey page (300 dpi; text layer at
// 300 dpi, picture layer at 100 dpi) in the strips the start announces,
// beside a memcpy of the grey page buffer (ratio_to_memcpy, see ratio.h):
// the start and every strip, without and with a preview to redraw.
#include <benchmark/benchmark.h>
#include <pixmill/autoscan.h>
#include <pixmill/props.h>

#include <algorithm>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

using bench::context;

constexpr uint32_t kDpi300 = 300u << 16, kDpi100 = 100u << 16;
constexpr int32_t kStripRows = 64;  // what the start announces for these resolutions

size_t pageBytes() {
    return pxmtest::greyPage().bytes();
}

// The page cut into strips once, as a scanner delivers it; kept for the
// whole run.
const std::vector<pixr*>& strips() {
    static const std::vector<pixr*>* made = [] {
        auto* v = new std::vector<pixr*>;
        pixr* page = pxmtest::makeGreyImage(context());
        for (int32_t y = 0; page && y < pxmtest::kPageHeight; y += kStripRows) {
            PxmRect r{};
            r.y = y;
            r.width = pxmtest::kPageWidth;
            r.height = std::min(kStripRows, pxmtest::kPageHeight - y);
            pixr* strip = nullptr;
            if (pxmCropImage(context(), page, &r, &strip) == PXM_OK) v->push_back(strip);
        }
        pxmDestroyImage(context(), &page);
        return v;
    }();
    return *made;
}

pixr* preview() {
    static pixr* img = [] {
        pixr* p = nullptr;
        pxmCreateImage(context(), 255, 330, 8, 30u << 16, 30u << 16, 32, &p);
        return p;
    }();
    return img;
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pageBytes());
}

void intake(benchmark::State& state, bool withPreview) {
    const std::vector<pixr*>& parts = strips();
    struct Run {
        PxmAutoscan* state = nullptr;
    };
    bench::timedRatio(
        state, pageBytes(), [] { return Run{}; },
        [&](Run& run) {
            int32_t rows = 0;
            PxmError err = pxmAutoscanStart(context(), pxmtest::kPageWidth, pxmtest::kPageHeight,
                                            kDpi300, kDpi300, 8, 3, kDpi300, kDpi300, kDpi100,
                                            kDpi100, 1, PXM_MODEL_PLAIN, 0, 0, 0, 0, 0, 0,
                                            withPreview ? preview() : nullptr, &run.state, &rows);
            if (!err && rows != kStripRows) err = PXM_ERR_BAD_ARG;
            for (size_t i = 0; !err && i < parts.size(); ++i)
                err = pxmAutoscanPutStrip(context(), run.state, parts[i]);
            if (err) state.SkipWithError("intake failed");
        },
        [](Run& run) {
            if (run.state) pxmAutoscanDestroy(context(), &run.state);
        });
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/autoscan-grey-page", memcpyPage);
    benchmark::RegisterBenchmark("autoscan/intake-grey-page",
                                 [](benchmark::State& s) { intake(s, false); });
    benchmark::RegisterBenchmark("autoscan/intake-grey-page-preview",
                                 [](benchmark::State& s) { intake(s, true); });
    return 0;
}();

}  // namespace
