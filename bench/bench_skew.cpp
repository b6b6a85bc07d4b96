// Skew detection of the standard bilevel page turned by 2 degrees, over a
// memcpy of the page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/shear.h>
#include <pixmill/skew.h>

#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

// The page is turned once, before timing, so that only the detection is measured; rowStep goes to
// the detector unchanged.
void detectSkew(benchmark::State& state, int32_t rowStep) {
    const pxmtest::RawPage& page = pxmtest::bilevelPage();
    const int32_t fw = page.width + 64, fh = page.height + 64;
    std::vector<uint32_t> turned(page.data.size());
    pxmShearBufferCopy(page.data.data(), fw, fh, page.bytesPerLine, 182, turned.data(),
                       page.bytesPerLine, 1, 0, 300, 300);  // 182/32768 turn: 2 degrees
    // Both results are overwritten by each call, so only those of the last one remain.
    double skew = 0;
    int32_t confidence = 0;
    bench::timedRatio(state, page.bytes(), [&] {
        pxmSkewDetectCore(turned.data(), fw, fh, page.bytesPerLine, rowStep, &skew, &confidence,
                          300, 300);
        // Marks the angle as used, so that the compiler cannot treat the result as dead.
        benchmark::DoNotOptimize(skew);
    });
}

const int registered = [] {
    // The two entries differ only in the row step, so their times show what the coarser step
    // saves.
    benchmark::RegisterBenchmark("skew/bilevel/2deg/step1", detectSkew, 1);
    benchmark::RegisterBenchmark("skew/bilevel/2deg/step4", detectSkew, 4);
    return 0;
}();

}  // namespace
