// Rank reduction of the standard bilevel page and minimum reduction of the
// grey page, into buffers made once. The ratio counter is the time per call
// over a memcpy of the source page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/reduce.h>

#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

// An output buffer 2^stages times smaller than the page.
struct Out {
    // Sizes are rounded up so that a partial block at the right or bottom edge still gets an
    // output pixel: a page 2550 wide at four stages gives (2550 + 15) / 16 = 160.
    Out(const pxmtest::RawPage& page, int stages) {
        const int32_t f = 1 << stages;
        w = (page.width + f - 1) / f;
        h = (page.height + f - 1) / f;
        stride = pxmtest::pageStride(w, page.depth);
        // Stride times rows counts bytes, while the vector holds 32-bit words, hence the division
        // by 4.
        data.resize((size_t)stride * pxmtest::pageRows(h, page.depth) / 4);
    }
    int32_t w, h, stride;
    std::vector<uint32_t> data;
};

// The length of levels is the number of halvings and picks the core: one level reduces by 2, two
// by 4 and four by 16. It must not be empty, since levels[0] is read unconditionally.
void rank(benchmark::State& state, std::vector<int32_t> levels) {
    const pxmtest::RawPage& page = pxmtest::bilevelPage();
    Out out(page, (int)levels.size());
    // Levels not given become 0; the one- and two-level cores are never passed them.
    const int32_t l[4] = {levels[0], levels.size() > 1 ? levels[1] : 0,
                          levels.size() > 2 ? levels[2] : 0, levels.size() > 3 ? levels[3] : 0};
    // The cores take each dimension with 64 added, while Out and the page keep plain pixel counts.
    const int32_t ow = out.w + 64, oh = out.h + 64, sw = page.width + 64, sh = page.height + 64;
    const uint32_t* src = page.data.data();
    bench::timedRatio(state, page.bytes(), [&] {
        PxmError err = PXM_OK;
        switch (levels.size()) {
            case 1:
                err = pxmRankReduce1Core(out.data.data(), ow, oh, out.stride, src, sw, sh,
                                         page.bytesPerLine, l[0]);
                break;
            case 2:
                err = pxmRankReduce2Core(out.data.data(), ow, oh, out.stride, src, sw, sh,
                                         page.bytesPerLine, l[0], l[1]);
                break;
            default:
                err = pxmRankReduce4Core(out.data.data(), ow, oh, out.stride, src, sw, sh,
                                         page.bytesPerLine, l[0], l[1], l[2], l[3]);
        }
        if (err != PXM_OK) state.SkipWithError("rank reduction failed");
    });
}

// One stage makes the output half the page in each direction. The call gets the output's size but
// only the stride of the source, so out must be derived from the same page.
void greyMin(benchmark::State& state) {
    const pxmtest::RawPage& page = pxmtest::greyPage();
    Out out(page, 1);
    bench::timedRatio(state, page.bytes(), [&] {
        pxmReduceMin8(out.data.data(), out.w + 64, out.h + 64, out.stride, page.data.data(),
                      page.bytesPerLine);
    });
}

// Initialising this constant runs the lambda during static initialisation, so the benchmarks are
// registered before main runs them.
const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/bilevel", bench::memcpyRatio,
                                 pxmtest::bilevelPage().bytes());
    // The name is a temporary string; that is enough because the library keeps its own copy.
    for (int32_t level = 1; level <= 4; ++level)
        benchmark::RegisterBenchmark(("rank2/level" + std::to_string(level)).c_str(), rank,
                                     std::vector<int32_t>{level});
    benchmark::RegisterBenchmark("rank4/1-1", rank, std::vector<int32_t>{1, 1});
    benchmark::RegisterBenchmark("rank4/4-4", rank, std::vector<int32_t>{4, 4});
    benchmark::RegisterBenchmark("rank4/1-4", rank, std::vector<int32_t>{1, 4});
    benchmark::RegisterBenchmark("rank4/2-2", rank, std::vector<int32_t>{2, 2});
    benchmark::RegisterBenchmark("rank16/1-1-1-1", rank, std::vector<int32_t>{1, 1, 1, 1});
    benchmark::RegisterBenchmark("rank16/1-2-2-1", rank, std::vector<int32_t>{1, 2, 2, 1});
    benchmark::RegisterBenchmark("memcpy/grey", bench::memcpyRatio, pxmtest::greyPage().bytes());
    benchmark::RegisterBenchmark("greymin2/grey", greyMin);
    return 0;
}();

}  // namespace
