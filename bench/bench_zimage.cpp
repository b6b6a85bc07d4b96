// Scan-line streams of the image module: the standard grey page put into an
// image in strips of 64 lines and got back the same way, with the lines as
// stored and complemented (the line format the queries suggest). The ratio
// counter is the time per page over a memcpy of the page buffer.
#include <benchmark/benchmark.h>
#include <zimage/zimage.h>

#include <cstring>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"
#include "zipage.h"

namespace {

constexpr uint32_t kStrip = 64;

// An instance with an image of the page's size, for the whole program.
struct Session {
    ZI_Handle instance = 0;
    ZI_Handle image = 0;
    Session() {
        ZI_InitInstance(0, nullptr, &instance);
        ZI_CreateImage(instance, pxmtest::kPageWidth, pxmtest::kPageHeight, pxmtest::kPageDpi,
                       pxmtest::kPageDpi, ZI_TYPE_GREY8, &image);
    }
};

const Session& session() {
    static const Session s;
    return s;
}

bool putPage(ZI_StreamFlags flags, const uint8_t* lines, uint32_t bytesPerLine) {
    ZI_Handle put = 0;
    if (ZI_PutStart(session().instance, session().image, flags, bytesPerLine, 0, 0, &put) != 0)
        return false;
    bool ok = true;
    for (uint32_t y = 0; y < pxmtest::kPageHeight && ok; y += kStrip) {
        const uint32_t n = std::min<uint32_t>(kStrip, pxmtest::kPageHeight - y);
        ok = ZI_Put(put, lines + size_t(y) * bytesPerLine, 1, n) == 0;
    }
    return ZI_PutFinish(put) == 0 && ok;
}

bool getPage(ZI_StreamFlags flags, uint8_t* lines, uint32_t bytesPerLine) {
    ZI_Handle get = 0;
    if (ZI_GetStart(session().instance, session().image, flags, bytesPerLine, 0, nullptr, &get) !=
        0)
        return false;
    bool ok = true;
    for (uint32_t y = 0; y < pxmtest::kPageHeight && ok; y += kStrip) {
        const uint32_t n = std::min<uint32_t>(kStrip, pxmtest::kPageHeight - y);
        ok = ZI_Get(get, lines + size_t(y) * bytesPerLine, 1, n) == 0;
    }
    return ZI_GetFinish(get) == 0 && ok;
}

void put(benchmark::State& state, ZI_StreamFlags flags) {
    const bench::CallerPage& page = bench::callerGreyPage();
    bool ok = true;
    bench::timedRatio(state, pxmtest::greyPage().bytes(),
                      [&] { ok = putPage(flags, page.lines.data(), page.bytesPerLine) && ok; });
    if (!ok) state.SkipWithError("put failed");
}

void get(benchmark::State& state, ZI_StreamFlags flags) {
    const bench::CallerPage& page = bench::callerGreyPage();
    std::vector<uint8_t> lines(page.lines.size());
    bool ok = putPage(flags, page.lines.data(), page.bytesPerLine);
    bench::timedRatio(state, pxmtest::greyPage().bytes(),
                      [&] { ok = getPage(flags, lines.data(), page.bytesPerLine) && ok; });
    for (uint32_t y = 0; y < pxmtest::kPageHeight && ok; ++y) {
        const size_t at = size_t(y) * page.bytesPerLine;  // pixels only, not the padding
        ok = std::memcmp(&lines[at], &page.lines[at], pxmtest::kPageWidth) == 0;
    }
    if (!ok) state.SkipWithError("get failed");
}

void memcpyPage(benchmark::State& state) {
    const pxmtest::RawPage& page = pxmtest::greyPage();
    std::vector<uint32_t> dst(page.data.size());
    bench::timedRatio(state, page.bytes(),
                      [&] { std::memcpy(dst.data(), page.data.data(), page.bytes()); });
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/zimage/grey", memcpyPage);
    const struct {
        const char* name;
        ZI_StreamFlags flags;
    } formats[] = {{"", 0}, {"/inverted", ZI_STREAM_BGR_ORDER | ZI_STREAM_INVERT}};
    for (const auto& f : formats) {
        const std::string suffix = f.name;
        benchmark::RegisterBenchmark(("zimage/put/grey/strips64" + suffix).c_str(), put, f.flags);
        benchmark::RegisterBenchmark(("zimage/get/grey/strips64" + suffix).c_str(), get, f.flags);
    }
    return 0;
}();

}  // namespace
