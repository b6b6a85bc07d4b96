// The display road of the image module: the standard bilevel page read
// through a converting get stream as 4-bit grey at a quarter of its width
// and height, in bands of 16 lines, each band taken in one request. The
// ratio is to a memcpy of the bilevel page buffer.
#include <benchmark/benchmark.h>
#include <zimage/zimage.h>

#include <vector>

#include "pages.h"
#include "ratio.h"
#include "zipage.h"

namespace {

constexpr uint32_t kBand = 16;

void displayRoad(benchmark::State& state) {
    const pxmtest::RawPage& page = pxmtest::bilevelPage();
    ZI_Handle instance = 0;
    ZI_InitInstance(0, nullptr, &instance);
    const ZI_Handle image = bench::zimagePage(instance, page, ZI_TYPE_BILEVEL);
    ZI_GetDescriptor d{};
    d.targetType = ZI_TYPE_GREY4;
    d.displayWidth = d.width = uint32_t(page.width) / 4;
    d.displayHeight = d.height = uint32_t(page.height) / 4;
    const uint32_t bytesPerLine = (d.width * 4 + 31) / 32 * 4;
    std::vector<uint8_t> band(size_t{bytesPerLine} * kBand);
    bool ok = image != 0;
    bench::timedRatio(state, page.bytes(), [&] {
        ZI_Handle stream = 0;
        ok = ok && ZI_GetStart(instance, image, 0, bytesPerLine, kBand, &d, &stream) == 0;
        for (uint32_t y = 0; ok && y < d.height; y += kBand)
            ok = ZI_Get(stream, band.data(), 1, std::min(kBand, d.height - y)) == 0;
        if (stream) ZI_GetFinish(stream);
        benchmark::DoNotOptimize(band.data());
    });
    ZI_EndInstance(instance);
    if (!ok) state.SkipWithError("stream failed");
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pxmtest::bilevelPage().bytes());
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/ziconvstream/bilevel", memcpyPage);
    benchmark::RegisterBenchmark("ziconvstream/display/bilevel-to-grey4/quarter/bands16",
                                 displayRoad);
    return 0;
}();

}  // namespace
