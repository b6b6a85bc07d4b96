// Pixel replication of the standard bilevel page by 2 and 4 into a buffer
// made once (the output holds 4 and 16 times the bytes). The ratio counter
// is the time per call over a memcpy of the source page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/expand.h>

#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

void replicate(benchmark::State& state, int f) {
    const pxmtest::RawPage& page = pxmtest::bilevelPage();
    const int32_t w = f * page.width, h = f * page.height;
    const int32_t stride = pxmtest::pageStride(w, 1);
    std::vector<uint32_t> out((size_t)stride * pxmtest::pageRows(h, 1) / 4);
    uint16_t* t2 = nullptr;
    uint32_t* t4 = nullptr;
    if (f == 2) pxmBuildExpandTable2(1, &t2);
    if (f == 4) pxmBuildExpandTable4(1, &t4);
    uint32_t* o = out.data() + (size_t)32 * stride / 4 + 1;
    bench::timedRatio(state, page.bytes(), [&] {
        if (f == 2)
            pxmExpandRows2(o, stride, page.origin(), page.bytesPerLine, page.width, page.height,
                           t2);
        else
            pxmExpandRows4(o, stride, page.origin(), page.bytesPerLine, page.width, page.height,
                           t4);
    });
    pxmFreeExpandTable2(&t2);
    pxmFreeExpandTable(&t4);
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/bilevel", bench::memcpyRatio,
                                 pxmtest::bilevelPage().bytes());
    benchmark::RegisterBenchmark("replicate2/bilevel", replicate, 2);
    benchmark::RegisterBenchmark("replicate4/bilevel", replicate, 4);
    return 0;
}();

}  // namespace
