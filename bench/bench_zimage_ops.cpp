// Image operations through the image module against the library operation
// each wraps, on the standard pages: inversion in place (pxmInvertImage)
// and a clockwise quarter turn in place (pxmRotate90 with the scratch strip
// of a quarter of the page's height, made and freed per turn as the module
// does). Both run in each iteration, in turns, so that drift and caches
// fall alike; .../vs-pxm is the module's time over the library's, and
// ratio_to_memcpy the module's time over a memcpy of the page.
#include <benchmark/benchmark.h>
#include <pixmill/props.h>
#include <pixmill/rotatop.h>
#include <zimage/zimage.h>

#include <string>
#include <vector>

#include "pages.h"
#include "ratio.h"
#include "zipage.h"

namespace {

enum class Op { Invert, Rotate90 };

// The library's own quarter turn as the module runs it.
PxmError libraryTurn(PxmContext* ctx, pixr* image) {
    int32_t width = 0, height = 0, depth = 0;
    pxmGetWidth(ctx, image, &width);
    pxmGetHeight(ctx, image, &height);
    pxmGetDepth(ctx, image, &depth);
    pixr* scratch = nullptr;
    PxmError err = pxmCreateImage(ctx, (height / 4 + 31) & ~31, width, depth, 100u << 16,
                                  100u << 16, 32, &scratch);
    if (err == PXM_OK) err = pxmRotate90(ctx, image, scratch);
    pxmDestroyImage(ctx, &scratch);
    return err;
}

void versusLibrary(benchmark::State& state, Op op, bool bilevel) {
    const pxmtest::RawPage& page = bilevel ? pxmtest::bilevelPage() : pxmtest::greyPage();
    PxmContext* ctx = bench::context();
    ZI_Handle instance = 0;
    ZI_InitInstance(0, nullptr, &instance);
    const ZI_Handle image =
        bench::zimagePage(instance, page, bilevel ? ZI_TYPE_BILEVEL : ZI_TYPE_GREY8);
    pixr* reference = bilevel ? pxmtest::makeBilevelImage(ctx) : pxmtest::makeGreyImage(ctx);
    bool ok = image != 0 && reference != nullptr;
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t turn = 0;
    for (auto _ : state) {
        if (!ok) break;
        for (int k = 0; k < 2; ++k) {
            const auto t0 = bench::Clock::now();
            if ((k == 0) == (turn % 2 == 0)) {
                ok = (op == Op::Invert ? ZI_Invert(instance, image, nullptr)
                                       : ZI_Rotate(instance, image, -900, nullptr)) == 0 &&
                     ok;
                benchmark::ClobberMemory();
                oursSeconds += bench::secondsSince(t0);
            } else {
                ok = (op == Op::Invert ? pxmInvertImage(ctx, reference, &reference)
                                       : libraryTurn(ctx, reference)) == PXM_OK &&
                     ok;
                benchmark::ClobberMemory();
                theirsSeconds += bench::secondsSince(t0);
            }
        }
        ++turn;
    }
    pxmDestroyImage(ctx, &reference);
    ZI_EndInstance(instance);
    if (!ok) {
        state.SkipWithError("operation failed");
        return;
    }
    bench::reportRatio(state, oursSeconds, page.bytes());
    bench::reportRatioTo(state, "pxm", oursSeconds, theirsSeconds, page.bytes());
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pxmtest::greyPage().bytes());
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/zimage_ops/grey", memcpyPage);
    const struct {
        const char* name;
        Op op;
    } ops[] = {{"invert", Op::Invert}, {"rotate90", Op::Rotate90}};
    for (const auto& o : ops)
        for (bool bilevel : {false, true}) {
            const std::string name = std::string("zimage/") + o.name +
                                     (bilevel ? "/bilevel-page" : "/grey-page") + "/vs-pxm";
            benchmark::RegisterBenchmark(name.c_str(), versusLibrary, o.op, bilevel);
        }
    return 0;
}();

}  // namespace
