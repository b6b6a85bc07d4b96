// The display road of the image module: the standard bilevel page read
// through a converting get stream as 4-bit grey at a quarter of its width
// and height, in bands of 16 lines, each band taken in one request. The
// ratio is to a memcpy of the bilevel page buffer.
#include <benchmark/benchmark.h>
#include <zimage/zimage.h>

#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

constexpr uint32_t kStrip = 64;
constexpr uint32_t kBand = 16;

// A module image holding the bilevel page, its lines put in through a put
// stream (library words are little-endian with the leftmost pixel
// highest, caller lines bytes left to right; stored bits with the invert
// flag).
ZI_Handle pageImage(ZI_Handle instance, const pxmtest::RawPage& page) {
    ZI_Handle image = 0, put = 0;
    if (ZI_CreateImage(instance, uint32_t(page.width), uint32_t(page.height), pxmtest::kPageDpi,
                       pxmtest::kPageDpi, ZI_TYPE_BILEVEL, &image) != 0)
        return 0;
    const uint32_t lineBytes = uint32_t(page.width + 7) / 8;
    const uint32_t bytesPerLine = (lineBytes + 3) / 4 * 4;
    std::vector<uint8_t> lines(size_t{bytesPerLine} * uint32_t(page.height));
    for (int32_t y = 0; y < page.height; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(page.origin()) +
                          size_t(y) * size_t(page.bytesPerLine);
        uint8_t* line = lines.data() + size_t(y) * bytesPerLine;
        for (uint32_t x = 0; x < lineBytes; ++x) line[x] = row[x ^ 3];
    }
    bool ok = ZI_PutStart(instance, image, ZI_STREAM_INVERT, bytesPerLine, 0, 0, &put) == 0;
    for (uint32_t y = 0; ok && y < uint32_t(page.height); y += kStrip) {
        const uint32_t n = std::min<uint32_t>(kStrip, uint32_t(page.height) - y);
        ok = ZI_Put(put, lines.data() + size_t(y) * bytesPerLine, 1, n) == 0;
    }
    ok = ZI_PutFinish(put) == 0 && ok;
    return ok ? image : 0;
}

void displayRoad(benchmark::State& state) {
    const pxmtest::RawPage& page = pxmtest::bilevelPage();
    ZI_Handle instance = 0;
    ZI_InitInstance(0, nullptr, &instance);
    const ZI_Handle image = pageImage(instance, page);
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
