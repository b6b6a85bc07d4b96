// Picture detection on the standard grey page beside a memcpy of the same
// page buffer (ratio_to_memcpy, see ratio.h): the picture mask, rectangles
// and components with the settings of a 300 dpi page, and the halftone
// detector on the bilevel page.
#include <benchmark/benchmark.h>
#include <pixmill/fthresh.h>
#include <pixmill/halftone.h>
#include <pixmill/pixr.h>
#include <pixmill/thrshold.h>

#include "pages.h"
#include "ratio.h"

namespace {

using bench::context;

size_t pageBytes() {
    return pxmtest::greyPage().bytes();
}

pixr* greyPage() {
    static pixr* img = pxmtest::makeGreyImage(context());
    return img;
}

// The grey page with a 600 x 400 patch of halftone dots (period 4, radius
// 1 to 1.8 pixels) over its text, so that every stage of the picture mask
// runs.
pixr* patchPage() {
    static pixr* img = [] {
        pixr* p = pxmtest::makeGreyImage(context());
        auto* base = reinterpret_cast<uint8_t*>(p->data);
        for (int32_t y = 1450; y < 1850; ++y) {
            uint8_t* row = base + (size_t)(y + 32) * p->bytesPerLine + 32;
            for (int32_t x = 975; x < 1575; ++x) {
                const double r = 1.0 + 0.8 * (x - 975) / 600.0;
                const double dx = (x - 975) % 4 - 1.5, dy = (y - 1450) % 4 - 1.5;
                row[x ^ 3] = dx * dx + dy * dy <= r * r ? 30 : 230;
            }
        }
        return p;
    }();
    return img;
}

pixr* bilevelPage() {
    static pixr* img = pxmtest::makeBilevelImage(context());
    return img;
}

// The two darkness limits, as the callers take them from the automatic
// threshold selection.
struct Limits {
    int32_t stroke = 0, run = 0;
};
Limits limitsOf(pixr* grey) {
    Limits r;
    int32_t valid = 0, dense = 0;
    pxmAutoThreshold(context(), grey, nullptr, 0, &r.stroke, &r.run, &valid, &dense, nullptr);
    return r;
}

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, pageBytes());
}

void pictureMask(benchmark::State& state, pixr* (*page)()) {
    pixr* grey = page();
    const Limits l = limitsOf(grey);
    bench::timedRatio(state, pageBytes(), [&] {
        pixr* mask = nullptr;
        if (pxmBuildPictureMask(context(), grey, l.stroke, l.run, 4, 6, 1, 90, 15, 0, &mask) !=
            PXM_OK)
            state.SkipWithError("picture mask failed");
        pxmDestroyImage(context(), &mask);
    });
}

void pictureRects(benchmark::State& state, pixr* (*page)()) {
    pixr* grey = page();
    const Limits l = limitsOf(grey);
    bench::timedRatio(state, pageBytes(), [&] {
        PxmRect* rects = nullptr;
        pixr* mask = nullptr;
        if (pxmFindPictureRects(context(), grey, l.stroke, l.run, 4, 2, 1, 240, 120, 2, &rects,
                                &mask) != PXM_OK)
            state.SkipWithError("picture rectangles failed");
        pxmDestroyRectList(context(), &rects);
        pxmDestroyImage(context(), &mask);
    });
}

void pictureComponents(benchmark::State& state, pixr* (*page)()) {
    pixr* grey = page();
    const Limits l = limitsOf(grey);
    bench::timedRatio(state, pageBytes(), [&] {
        PxmPictureComponent* comps = nullptr;
        int32_t count = 0;
        if (pxmFindPictureComponents(context(), grey, l.stroke, l.run, 4, 8, 1, 99, 15, 1, &comps,
                                     &count) != PXM_OK)
            state.SkipWithError("picture components failed");
        pxmFreePictureComponents(context(), &comps, count);
    });
}

void halftoneRegions(benchmark::State& state) {
    // Text only: the detector stops after its coarse seed.
    pixr* page = bilevelPage();
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
        PxmRect* rects = nullptr;
        pixr* mask = nullptr;
        if (pxmFindHalftoneRegions(context(), page, 4, 6, 1, 90, 15, &rects, &mask) != PXM_OK)
            state.SkipWithError("halftone regions failed");
        pxmDestroyRectList(context(), &rects);
        pxmDestroyImage(context(), &mask);
    });
}

const int registered = [] {
    benchmark::RegisterBenchmark("memcpy/halftone-grey-page", memcpyPage);
    benchmark::RegisterBenchmark("picturemask/grey", pictureMask, greyPage);
    benchmark::RegisterBenchmark("picturerects/grey", pictureRects, greyPage);
    benchmark::RegisterBenchmark("picturecomponents/grey", pictureComponents, greyPage);
    benchmark::RegisterBenchmark("picturemask/grey-halftone", pictureMask, patchPage);
    benchmark::RegisterBenchmark("picturerects/grey-halftone", pictureRects, patchPage);
    benchmark::RegisterBenchmark("picturecomponents/grey-halftone", pictureComponents, patchPage);
    benchmark::RegisterBenchmark("halftoneregions/bilevel", halftoneRegions);
    return 0;
}();

}  // namespace
