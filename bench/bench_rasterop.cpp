// Rasterop over the whole bilevel and grey pages beside a memcpy of the same
// page buffer (ratio_to_memcpy, see ratio.h).
#include <benchmark/benchmark.h>
#include <pixmill/rasterop.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

// Bytes are the whole page buffer, as for the memcpy it is compared with.
void memcpyPage(benchmark::State& state, const pxmtest::RawPage* page) {
    bench::memcpyRatio(state, page->bytes());
}

// The whole page into a second page buffer, the destination moved right by
// `shift` pixels.
void ropPage(benchmark::State& state, const pxmtest::RawPage* page, int op, int shift) {
    std::vector<uint32_t> src = page->data, dst(src.size());
    const int32_t w = page->width, h = page->height, d = page->depth, s = page->bytesPerLine;
    const int32_t b = pxmtest::kPageBorder;
    bench::timedRatio(state, page->bytes(), [&] {
        pxmRasterop(dst.data(), w + shift, h, b, b, shift, 0, w, h, d, s, op, src.data(), w, h, 0,
                    0, b, b, d, s);
    });
}

// XOR of the page with itself in one buffer: shift 0 combines each row with
// the row below it, otherwise each row with itself `shift` pixels further right.
void xorInPlace(benchmark::State& state, const pxmtest::RawPage* page, int shift) {
    std::vector<uint32_t> buf = page->data;
    const int32_t w = page->width, h = page->height, d = page->depth, s = page->bytesPerLine;
    const int32_t b = pxmtest::kPageBorder;
    const int32_t down = shift ? 0 : 1;
    bench::timedRatio(state, page->bytes(), [&] {
        pxmRasterop(buf.data(), w, h, b, b, 0, 0, w - shift, h - down, d, s, PXM_ROP_XOR,
                    buf.data(), w, h, shift, down, b, b, d, s);
    });
}

const int registered = [] {
    struct Op {
        const char* name;
        int code;
    };
    const Op ops[] = {{"copy", PXM_ROP_SRC}, {"or", PXM_ROP_OR}, {"xor", PXM_ROP_XOR}};
    struct Page {
        const char* name;
        const pxmtest::RawPage* page;
        std::vector<int> shifts;  // pixels
    };
    const Page pages[] = {{"bilevel", &pxmtest::bilevelPage(), {0, 5, 13, 31}},
                          {"grey", &pxmtest::greyPage(), {0, 1, 3}}};
    for (const Page& p : pages) {
        const std::string page = p.name;
        const int depth = p.page->depth;
        benchmark::RegisterBenchmark(("memcpy/" + page).c_str(), memcpyPage, p.page);
        for (const Op& op : ops)
            for (int shift : p.shifts)
                benchmark::RegisterBenchmark(("rop/" + page + "/" + op.name + "/dst+" +
                                              std::to_string(shift * depth) + "bits")
                                                 .c_str(),
                                             ropPage, p.page, op.code, shift);
        benchmark::RegisterBenchmark(("rop/" + page + "/xor-in-place/row-below").c_str(),
                                     xorInPlace, p.page, 0);
        const int left = depth == 1 ? 13 : 1;
        benchmark::RegisterBenchmark(
            ("rop/" + page + "/xor-in-place/left" + std::to_string(left * depth) + "bits").c_str(),
            xorInPlace, p.page, left);
    }
    return 0;
}();

}  // namespace
