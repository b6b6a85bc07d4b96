// Seed fills and grey dilation on the standard pages, beside a memcpy of the
// page buffer (ratio_to_memcpy, see ratio.h); grey dilation by 3 x 3 also
// against OpenCV's (.../vs-opencv, opencv_peer.h).
#include <benchmark/benchmark.h>
#include <pixmill/fill.h>
#include <pixmill/morphg.h>
#include <pixmill/props.h>
#include <pixmill/rasterop.h>
#include <pixmill/strel.h>

#include "opencv_peer.h"
#include "pages.h"
#include "ratio.h"

namespace {

// Each benchmark builds its images through the context of its own Fixture, hands the operation to
// be timed as a lambda to bench::timedRatio or bench::measureOurs, and then destroys the images.
// The Fixture is the first local, so its destructor takes the context down after the images made
// from it are gone. Images are made before the timing starts and serve all timed calls. The
// registrations at the end choose the variants by their arguments.
struct Fixture {
    PxmContext* ctx = nullptr;
    Fixture() {
        pxmCreateContext(nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                         0, nullptr, 0, &ctx);
    }
    ~Fixture() { pxmDestroyContext(&ctx); }
};

// The background of the text page, reconstructed from the page frame.
void outerBackground(benchmark::State& state) {
    Fixture f;
    pixr* page = pxmtest::makeBilevelImage(f.ctx);
    pixr* out = nullptr;
    pxmCreateImageLike(f.ctx, page, &out);
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(),
                      [&] { pxmFillOuterBackground(f.ctx, page, 4, &out); });
    pxmDestroyImage(f.ctx, &out);
    pxmDestroyImage(f.ctx, &page);
}

// Reconstruction of the ink from a sparse seed (every 64th row of the page).
void seedFill(benchmark::State& state, bool eight) {
    Fixture f;
    pixr* page = pxmtest::makeBilevelImage(f.ctx);
    pixr* seed = nullptr;
    pxmCreateImageLike(f.ctx, page, &seed);
    // Copies one full-width row at a time to the same place in the seed, so rows 0, 64, 128 and so
    // on carry page ink, all of it inside the page image that bounds the fill.
    for (int32_t y = 0; y < page->height; y += 64)
        pxmImageRasterop(f.ctx, 0, y, page, PXM_ROP_SRC, 0, y, page->width, 1, seed);
    pixr* out = nullptr;
    pxmCreateImageLike(f.ctx, page, &out);
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(),
                      [&] { (eight ? pxmSeedFill8 : pxmSeedFill)(f.ctx, seed, page, 4, &out); });
    for (pixr** p : {&out, &seed, &page}) pxmDestroyImage(f.ctx, p);
}

// The paper of the text page (the inverted page) filled from the page frame,
// to the end: the pattern of filling holes.
void paperFill(benchmark::State& state, bool eight) {
    Fixture f;
    pixr* page = pxmtest::makeBilevelImage(f.ctx);
    pixr* paper = nullptr;
    pxmInvertImage(f.ctx, page, &paper);
    pixr* frame = nullptr;
    pxmCreateImageLike(f.ctx, page, &frame);
    // The frame is made by setting all pixels and then clearing the inside, in that order. On a
    // 100 x 50 page the clear covers 98 x 48 pixels from (1, 1), which leaves 5000 - 4704 = 296
    // pixels in a border one pixel wide.
    pxmImageRasterop(f.ctx, 0, 0, nullptr, PXM_ROP_SET, 0, 0, page->width, page->height, frame);
    pxmImageRasterop(f.ctx, 0, 0, nullptr, PXM_ROP_CLEAR, 1, 1, page->width - 2, page->height - 2,
                     frame);
    pixr* out = nullptr;
    pxmCreateImageLike(f.ctx, page, &out);
    bench::timedRatio(state, pxmtest::bilevelPage().bytes(), [&] {
        (eight ? pxmSeedFill8 : pxmSeedFill)(f.ctx, frame, paper, 1000, &out);
    });
    for (pixr** p : {&out, &frame, &paper, &page}) pxmDestroyImage(f.ctx, p);
}

// Against OpenCV: its dilation of the same pixels by the same rectangle.
void greyDilate(benchmark::State& state, int w, int h, bool vsPeer) {
    Fixture f;
    pixr* page = pxmtest::makeGreyImage(f.ctx);
    pixr* out = nullptr;
    pxmCreateImageLike(f.ctx, page, &out);
    PxmStrel* s = nullptr;
    pxmCreateCenteredRectStrel(f.ctx, w, h, &s);
    bench::measureOurs(
        state, pxmtest::greyPage().bytes(), vsPeer, [&] { pxmGreyDilate(f.ctx, page, s, &out); },
        [&] {
#if defined(QV_BENCH_OPENCV)
            // The enclosing lambda is a factory for the peer's operation. The captures are
            // initialised once, when the factory runs, so converting the page and building the
            // element stay out of the returned operation, which is mutable because cv::dilate
            // writes to the captured dst.
            return [src = bench::opencvGrey(pxmtest::greyPage()), dst = cv::Mat(),
                    element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(w, h))]() mutable {
                cv::dilate(src, dst, element);
            };
#endif
        });
    pxmDestroyStrel(f.ctx, &s);
    pxmDestroyImage(f.ctx, &out);
    pxmDestroyImage(f.ctx, &page);
}

void nearestFill(benchmark::State& state) {
    Fixture f;
    pixr* page = pxmtest::makeGreyImage(f.ctx);
    pixr* work = nullptr;
    pxmCreateImageLike(f.ctx, page, &work);
    // Keep every 16th pixel of every 16th row; the rest is filled.
    auto reset = [&] {
        // Clearing comes first because the loop writes only the samples: a 64 x 32 area keeps 4 x
        // 2 = 8 of its 2048 pixels.
        pxmImageRasterop(f.ctx, 0, 0, nullptr, PXM_ROP_CLEAR, 0, 0, page->width, page->height,
                         work);
        for (int32_t y = 0; y < page->height; y += 16)
            for (int32_t x = 0; x < page->width; x += 16) {
                uint32_t v = 0;
                pxmGetPixel(f.ctx, page, x, y, &v);
                // Zero marks a pixel to be filled, so a black sample is raised to 1 to count as
                // known; 200 becomes 201 in the same way.
                pxmSetPixel(f.ctx, work, x, y, v | 1);
            }
    };
    reset();
    pixr* sample = nullptr;
    pxmDuplicateImage(f.ctx, work, &sample);
    bench::timedRatio(state, pxmtest::greyPage().bytes(), [&] {
        // The fill changes work in place, so without a fresh copy of the sparse sample later calls
        // would not start from the same gaps. The pause keeps the copy out of the time that Google
        // Benchmark itself measures.
        state.PauseTiming();
        pxmDuplicateImage(f.ctx, sample, &work);
        state.ResumeTiming();
        pxmFillZerosFromNearest(f.ctx, work);
    });
    for (pixr** p : {&sample, &work, &page}) pxmDestroyImage(f.ctx, p);
}

BENCHMARK(outerBackground)->Name("fill/bilevel/outer-background")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seedFill, four, false)->Name("fill/bilevel/seed4")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(seedFill, eight, true)->Name("fill/bilevel/seed8")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paperFill, four, false)
    ->Name("fill/bilevel/paper4")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paperFill, eight, true)
    ->Name("fill/bilevel/paper8")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(greyDilate, sq3, 3, 3, false)
    ->Name("dilate/grey/3x3")
    ->Unit(benchmark::kMillisecond);
#if defined(QV_BENCH_OPENCV)
BENCHMARK_CAPTURE(greyDilate, sq3peer, 3, 3, true)
    ->Name("dilate/grey/3x3/vs-opencv")
    ->Unit(benchmark::kMillisecond);
#endif
// 15 x 1 and 1 x 15 cover the same number of pixels, so the pair sets work along rows beside work
// across rows.
BENCHMARK_CAPTURE(greyDilate, h15, 15, 1, false)
    ->Name("dilate/grey/15x1")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(greyDilate, v15, 1, 15, false)
    ->Name("dilate/grey/1x15")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(greyDilate, sq31, 31, 31, false)
    ->Name("dilate/grey/31x31")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(nearestFill)->Name("fill/grey/nearest")->Unit(benchmark::kMillisecond);

}  // namespace
