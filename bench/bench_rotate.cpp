// Quarter turns of the standard bilevel and grey pages, into a second buffer
// and in place through a scratch a quarter of the page height wide; small
// turns by shears of the bilevel page and with interpolation of the grey
// page. The ratio counter is the time per turn over a memcpy of the same
// page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/gsrot.h>
#include <pixmill/rotatop.h>
#include <pixmill/shear.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

// A quarter turn exchanges the sides, so the destination takes its stride from the source height
// and its row count from the source width. The source page is only read, so each call does the
// same work.
void copyTurn(benchmark::State& state, const pxmtest::RawPage* page, bool clockwise) {
    const int32_t w = page->width, h = page->height, d = page->depth;
    const int32_t dstStride = pxmtest::pageStride(h, d);
    std::vector<uint32_t> dst(static_cast<size_t>(dstStride) * pxmtest::pageRows(w, d) / 4);
    // Both functions have the same signature, so the direction is settled once, outside the
    // measured call.
    auto turn = clockwise ? pxmRotateBuffer90 : pxmRotateBuffer270;
    bench::timedRatio(state, page->bytes(), [&] {
        turn(dst.data(), page->data.data(), w + 64, h + 64, page->bytesPerLine, dstStride, d);
    });
}

// Works on a private copy, because the page is shared with the other benchmarks. Each call turns
// the result of the call before, so the sides alternate from call to call.
void inPlaceTurn(benchmark::State& state, const pxmtest::RawPage* page, bool clockwise) {
    std::vector<uint32_t> buf = page->data;
    const int32_t d = page->depth;
    // The height is the page's height on one call and its width on the next, so the one scratch is
    // sized for the longer side.
    const int32_t longest = std::max(page->width, page->height);
    // A quarter of the longest side, rounded up to a multiple of 32, plus the 64 that the calls
    // expect on each dimension: a side of 2550 would give 637, then 640, then 704.
    const int32_t scratchFull = 64 + (longest / 4 + 31) / 32 * 32;
    const int32_t scratchStride = pxmtest::pageStride(scratchFull - 64, d);
    std::vector<uint32_t> scratch(static_cast<size_t>(scratchStride) *
                                  pxmtest::pageRows(longest, d) / 4);
    auto turn = clockwise ? pxmRotateBuffer90InPlace : pxmRotateBuffer270InPlace;
    int32_t w = page->width, h = page->height;
    bench::timedRatio(state, page->bytes(), [&] {
        // The stride is worked out from the current w, since the rows change length with every
        // turn.
        turn(scratch.data(), buf.data(), w + 64, h + 64, scratchFull, pxmtest::pageStride(w, d),
             scratchStride, d);
        // Must follow the turn: the buffer now holds an image h wide and w high, which is what the
        // next call has to be told.
        std::swap(w, h);
    });
}

// Units of 1/32768 turn of an angle in degrees.
int32_t unitsOf(double degrees) {
    // The cast drops the fraction: 2 degrees is 182.04 and becomes 182, 0.5 degrees is 45.51 and
    // becomes 45.
    return (int32_t)(degrees / 360.0 * 32768.0);
}

// The copying form shears the untouched page each time. The in-place form shears buf again and
// again, so its content moves on by the same angle with every call. The size and stride of the
// page are kept in both.
void shearTurn(benchmark::State& state, const pxmtest::RawPage* page, double degrees,
               bool inPlace) {
    std::vector<uint32_t> buf = page->data;
    std::vector<uint32_t> dst(page->data.size());
    const int32_t fw = page->width + 64, fh = page->height + 64;
    bench::timedRatio(state, page->bytes(), [&] {
        if (inPlace)
            pxmShearBufferInPlace(buf.data(), fw, fh, page->bytesPerLine, unitsOf(degrees),
                                  page->depth, 0, 300, 300);
        else
            pxmShearBufferCopy(page->data.data(), fw, fh, page->bytesPerLine, unitsOf(degrees),
                               dst.data(), page->bytesPerLine, page->depth, 0, 300, 300);
    });
}

// Same scheme as shearTurn, but these functions take the depth before the angle, where the shear
// functions take the angle first. Both are plain integers, so the compiler would not notice an
// exchange.
void greyTurn(benchmark::State& state, const pxmtest::RawPage* page, double degrees, bool inPlace) {
    std::vector<uint32_t> buf = page->data;
    std::vector<uint32_t> dst(page->data.size());
    const int32_t fw = page->width + 64, fh = page->height + 64;
    bench::timedRatio(state, page->bytes(), [&] {
        if (inPlace)
            pxmRotateGreyBufferInPlace(buf.data(), fw, fh, page->bytesPerLine, page->depth,
                                       unitsOf(degrees), 300, 300);
        else
            pxmRotateGreyBufferCopy(page->data.data(), fw, fh, page->bytesPerLine, page->depth,
                                    unitsOf(degrees), dst.data(), page->bytesPerLine, 300, 300);
    });
}

// The baseline for the other ratios, with the destination allocated before timing starts.
void memcpyPage(benchmark::State& state, const pxmtest::RawPage* page) {
    std::vector<uint32_t> dst(page->data.size());
    bench::timedRatio(state, page->bytes(),
                      [&] { std::copy(page->data.begin(), page->data.end(), dst.begin()); });
}

// Pages are passed by pointer because the library stores a copy of each argument, and a copied
// pointer does not duplicate the pixels.
const int registered = [] {
    struct Page {
        const char* name;
        const pxmtest::RawPage* page;
    };
    const Page pages[] = {{"bilevel", &pxmtest::bilevelPage()}, {"grey", &pxmtest::greyPage()}};
    for (const Page& p : pages) {
        const std::string name = p.name;
        benchmark::RegisterBenchmark(("memcpy/" + name).c_str(), memcpyPage, p.page);
        benchmark::RegisterBenchmark(("rotate90/" + name + "/copy").c_str(), copyTurn, p.page,
                                     true);
        benchmark::RegisterBenchmark(("rotate270/" + name + "/copy").c_str(), copyTurn, p.page,
                                     false);
        benchmark::RegisterBenchmark(("rotate90/" + name + "/in-place").c_str(), inPlaceTurn,
                                     p.page, true);
        benchmark::RegisterBenchmark(("rotate270/" + name + "/in-place").c_str(), inPlaceTurn,
                                     p.page, false);
    }
    const pxmtest::RawPage* bilevel = &pxmtest::bilevelPage();
    const pxmtest::RawPage* grey = &pxmtest::greyPage();
    benchmark::RegisterBenchmark("shear/bilevel/2deg/copy", shearTurn, bilevel, 2.0, false);
    benchmark::RegisterBenchmark("shear/bilevel/2deg/in-place", shearTurn, bilevel, 2.0, true);
    benchmark::RegisterBenchmark("shear/bilevel/0.5deg/copy", shearTurn, bilevel, 0.5, false);
    benchmark::RegisterBenchmark("greyrotate/grey/2deg/copy", greyTurn, grey, 2.0, false);
    benchmark::RegisterBenchmark("greyrotate/grey/2deg/in-place", greyTurn, grey, 2.0, true);
    return 0;
}();

}  // namespace
