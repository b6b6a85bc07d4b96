// Binary morphology of the standard bilevel page by bricks, through the
// plans (elements compiled before timing) and, for reference, the rasterop
// road. ratio_to_memcpy = time per call / memcpy of the page buffer.
#include <benchmark/benchmark.h>
#include <pixmill/morph.h>
#include <pixmill/strel.h>

#include <string>

#include "pages.h"
#include "ratio.h"

namespace {

enum class Op { dilate, erode, open };

// Owns the context and everything made in it for one benchmark run. The pointers start as null,
// and morphPage tests two of them to see whether the set-up worked.
struct Setup {
    PxmContext* ctx = nullptr;
    pixr* page = nullptr;
    pixr* out = nullptr;
    PxmStrel* brick = nullptr;
    Setup(int w, int h, bool planned) {
        pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                         0, nullptr, 0, &ctx);
        page = pxmtest::makeBilevelImage(ctx);
        pxmCreateImageLike(ctx, page, &out);
        pxmCreateCenteredRectStrel(ctx, w, h, &brick);
        // Cleared before the first run, so that the brick has not yet been used when the rasterop
        // road is chosen.
        if (!planned) brick->compileFlag = 0;
    }
    // The context goes last because the other three destroy calls still need it.
    ~Setup() {
        pxmDestroyStrel(ctx, &brick);
        pxmDestroyImage(ctx, &out);
        pxmDestroyImage(ctx, &page);
        pxmDestroyContext(&ctx);
    }
    // Writes into the same out image on every call, so page stays unchanged and repeated runs do
    // the same work. Open has no case of its own: a new Op would fall into the default and be
    // measured as an open.
    PxmError run(Op op) {
        switch (op) {
            case Op::dilate:
                return pxmDilate(ctx, page, brick, &out);
            case Op::erode:
                return pxmErode(ctx, page, brick, &out);
            default:
                return pxmOpen(ctx, page, brick, &out);
        }
    }
};

void morphPage(benchmark::State& state, Op op, int w, int h, bool planned) {
    Setup s(w, h, planned);
    // This untimed run proves that the operation works and takes any first-use cost, such as
    // compiling the element, out of the measurement. The timed calls below then drop their result.
    if (!s.out || !s.brick || s.run(op) != PXM_OK) {
        state.SkipWithError("setup failed");
        return;
    }
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] { s.run(op); });
}

const int registered = [] {
    struct Case {
        const char* name;
        Op op;
        int w, h;
    };
    const Case cases[] = {
        {"dilate", Op::dilate, 3, 3},  {"erode", Op::erode, 3, 3},    {"dilate", Op::dilate, 7, 7},
        {"erode", Op::erode, 7, 7},    {"dilate", Op::dilate, 1, 15}, {"erode", Op::erode, 1, 15},
        {"dilate", Op::dilate, 15, 1}, {"erode", Op::erode, 15, 1},   {"open", Op::open, 3, 3},
    };
    // Registers the nine cases twice, planned first, under names that differ only in the prefix:
    // the first case becomes morph/dilate/3x3 and later morph-rasterop/dilate/3x3. The initialiser
    // of a namespace-scope constant runs this, so no call from elsewhere is needed.
    for (bool planned : {true, false}) {
        for (const Case& c : cases) {
            std::string name = std::string(planned ? "morph/" : "morph-rasterop/") + c.name + "/" +
                               std::to_string(c.w) + "x" + std::to_string(c.h);
            benchmark::RegisterBenchmark(name.c_str(), morphPage, c.op, c.w, c.h, planned)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}();

}  // namespace
