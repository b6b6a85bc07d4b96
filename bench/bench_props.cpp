// Whole-page duplication, inversion, set-bit count and bitmap-row conversion
// of the standard pages, each beside a memcpy of the same bytes.
// ratio_to_memcpy: see ratio.h (below 3 means at least a third of memcpy
// speed).
#include <benchmark/benchmark.h>
#include <pixmill/dib.h>
#include <pixmill/logicops.h>
#include <pixmill/props.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"

namespace {

enum class Page { Bilevel, Grey, Colour };

const char* nameOf(Page p) {
    return p == Page::Bilevel ? "bilevel" : (p == Page::Grey ? "grey" : "colour");
}

// A page image in its own context, destroyed with it.
struct PageImage {
    // The member initialisers have already set both pointers to null when this body runs, although
    // they are declared at the end of the struct.
    explicit PageImage(Page p) {
        pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                         0, nullptr, 0, &ctx);
        img = p == Page::Bilevel
                  ? pxmtest::makeBilevelImage(ctx)
                  : (p == Page::Grey ? pxmtest::makeGreyImage(ctx) : pxmtest::makeColourImage(ctx));
    }
    // The image is released through its context, so it has to go before the context does.
    ~PageImage() {
        pxmDestroyImage(ctx, &img);
        pxmDestroyContext(&ctx);
    }
    // Bytes of every plane buffer.
    size_t bufferBytes() const {
        // An image with more than one plane is summed over its planes and the parent is not
        // counted; otherwise the image itself is the single buffer. This is the size the timings
        // are compared with, so it has to cover the pixels that the operation reads.
        size_t sum = 0;
        for (int i = 0; i < img->planeCount; ++i) {
            const pixr* p = img->planeCount > 1 ? img->planes[i] : img;
            size_t n = 0;
            pxmCalcImageBytes(ctx, p, &n);
            sum += n;
        }
        return sum;
    }
    size_t dibBytes() const {
        const pixr* p = img->planeCount > 1 ? img->planes[0] : img;
        // A colour image takes its size from the first plane but counts 24 bits a pixel, since the
        // planes are interleaved into one row. Rows are padded to a multiple of four bytes: 10
        // colour pixels are 240 bits, (240 + 31) / 32 = 8 words, so 32 bytes, and 10 bilevel
        // pixels take 4 bytes. The 64-bit type keeps the product from overflowing.
        int64_t bits = img->planeCount > 1 ? 24 * (int64_t)p->width : (int64_t)p->width * p->depth;
        return (size_t)(4 * ((bits + 31) / 32)) * (size_t)p->height;
    }
    PxmContext* ctx = nullptr;
    pixr* img = nullptr;
};

void memcpyBytes(benchmark::State& state, Page page, bool dib) {
    PageImage pi(page);
    // Picks the baseline that matches the work: padded bitmap rows for the conversions, plane
    // buffers for the other operations.
    const size_t bytes = dib ? pi.dibBytes() : pi.bufferBytes();
    bench::memcpyRatio(state, bytes);
}

void duplicateInto(benchmark::State& state, Page page) {
    PageImage pi(page);
    pixr* out = nullptr;
    // Made once outside the timing, so the timed calls are handed an existing image as their
    // target.
    pxmCreateImageLike(pi.ctx, pi.img, &out);
    bench::timedRatio(state, pi.bufferBytes(), [&] {
        if (pxmDuplicateImage(pi.ctx, pi.img, &out) != PXM_OK) state.SkipWithError("duplicate");
    });
    pxmDestroyImage(pi.ctx, &out);
}

void invert(benchmark::State& state, Page page, bool inPlace) {
    PageImage pi(page);
    pixr* out = nullptr;
    // Source and target are then the same image, and each call inverts what the one before it left
    // behind.
    if (inPlace)
        out = pi.img;
    else
        pxmCreateImageLike(pi.ctx, pi.img, &out);
    bench::timedRatio(state, pi.bufferBytes(), [&] {
        if (pxmInvertImage(pi.ctx, pi.img, &out) != PXM_OK) state.SkipWithError("invert");
    });
    // In place, out is only a second name for the image that PageImage destroys, so freeing it
    // here would release it twice.
    if (!inPlace) pxmDestroyImage(pi.ctx, &out);
}

void countPixels(benchmark::State& state, Page page) {
    PageImage pi(page);
    uint64_t n = 0;
    bench::timedRatio(state, pi.bufferBytes(), [&] {
        if (pxmCountSetPixels(pi.ctx, pi.img, &n) != PXM_OK) state.SkipWithError("count");
        // Keeps the compiler from treating the count as an unused result.
        benchmark::DoNotOptimize(n);
    });
}

void toDib(benchmark::State& state, Page page, int32_t invertFlag) {
    PageImage pi(page);
    const size_t bytes = pi.dibBytes();
    // Sized by dibBytes for the whole page, because the conversion gets only a bare pointer and no
    // length. Changing the row formula there changes how much room there is here.
    std::vector<uint8_t> buf(bytes);
    bench::timedRatio(state, bytes, [&] {
        // The 24-bit conversion takes no invert flag, so invertFlag has no effect on a colour
        // page. That is why the registration below adds an inverted variant only for the bilevel
        // and grey pages.
        PxmError err = page == Page::Colour
                           ? pxmConvertRowsToDib24(pi.ctx, pi.img, 0, 0, buf.data())
                           : pxmConvertRowsToDib(pi.ctx, pi.img, invertFlag, 0, 0, buf.data());
        if (err != PXM_OK) state.SkipWithError("convert");
    });
}

const int registered = [] {
    for (Page p : {Page::Bilevel, Page::Grey, Page::Colour}) {
        const std::string page = nameOf(p);
        // The plain memcpy runs are registered under the same page name as the operations, once
        // for the buffer size and once for the bitmap size, so that a ratio can be read beside its
        // own baseline.
        benchmark::RegisterBenchmark(("memcpy/buffer/" + page).c_str(), memcpyBytes, p, false);
        benchmark::RegisterBenchmark(("duplicate/into-existing/" + page).c_str(), duplicateInto, p);
        benchmark::RegisterBenchmark(("invert/in-place/" + page).c_str(), invert, p, true);
        benchmark::RegisterBenchmark(("invert/into-other/" + page).c_str(), invert, p, false);
        benchmark::RegisterBenchmark(("count/" + page).c_str(), countPixels, p);
        benchmark::RegisterBenchmark(("memcpy/dib/" + page).c_str(), memcpyBytes, p, true);
        if (p == Page::Colour) {
            benchmark::RegisterBenchmark(("dib24/" + page).c_str(), toDib, p, 0);
        } else {
            benchmark::RegisterBenchmark(("dib/" + page).c_str(), toDib, p, 0);
            benchmark::RegisterBenchmark(("dib/" + page + "/inverted").c_str(), toDib, p, 1);
        }
    }
    return 0;
}();

}  // namespace
