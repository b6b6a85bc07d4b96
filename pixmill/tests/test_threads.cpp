// Contexts used on several threads at once: each thread has its own
// context, loads the standard sets and runs morphology, speck removal and
// grey dilation by the shared standard elements. Built with ThreadSanitizer
// (the tsan preset) this shows the shared element manager race-free.
#include <gtest/gtest.h>
#include <pixmill/morph.h>
#include <pixmill/morphg.h>
#include <pixmill/strel.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "morph_ref.h"
#include "pxmtest.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 5;

// A bilevel picture of scattered dots and blocks, the same for every seed.
morphref::Bits picture(uint32_t seed) {
    std::mt19937 rng(seed);
    morphref::Bits b(90, 60);
    for (int y = 0; y < b.h; ++y)
        for (int x = 0; x < b.w; ++x) b.set(x, y, rng() % 11 == 0 ? 1 : 0);
    for (int k = 0; k < 6; ++k) {
        int x0 = (int)(rng() % 80), y0 = (int)(rng() % 50);
        for (int y = y0; y < y0 + 7; ++y)
            for (int x = x0; x < x0 + 9; ++x) b.set(x, y, 1);
    }
    return b;
}

pixr* imageOf(PxmContext* ctx, const morphref::Bits& b) {
    pixr* img = nullptr;
    if (pxmCreateImage(ctx, b.w, b.h, 1, 300 << 16, 300 << 16, 32, &img) != PXM_OK) return nullptr;
    morphref::pack(b, img);
    return img;
}

// Results of one round, compared between threads and with the definitions.
struct Round {
    morphref::Bits dilated, eroded, opened, specks;
    std::vector<uint32_t> grey;
    std::string fault;
};

// One context from creation to destruction.
Round runRound(uint32_t seed) {
    Round r;
    pxmtest::AllocStats stats;
    PxmContext* ctx = pxmtest::makeContext(stats);
    if (!ctx) return Round{{}, {}, {}, {}, {}, "no context"};
    auto check = [&](PxmError err, const char* what) {
        if (err != PXM_OK && r.fault.empty())
            r.fault = std::string(what) + " " + std::to_string(err);
        return err == PXM_OK;
    };
    const morphref::Bits src = picture(seed);
    pixr* img = imageOf(ctx, src);
    PxmStrel* square = nullptr;
    PxmStrel* line = nullptr;
    pixr* out = nullptr;
    if (check(pxmLoadBaseStrels(ctx), "base set") && check(pxmLoadExtraStrels(ctx), "extra set") &&
        check(pxmGetStdStrel(ctx, 41, &square), "element 41") &&
        check(pxmGetStdStrel(ctx, 13, &line), "element 13")) {
        if (check(pxmDilate(ctx, img, square, &out), "dilate")) r.dilated = morphref::unpack(out);
        if (check(pxmErode(ctx, img, line, &out), "erode")) r.eroded = morphref::unpack(out);
        if (check(pxmOpen(ctx, img, square, &out), "open")) r.opened = morphref::unpack(out);
        if (check(pxmRemoveSpecks(ctx, img, 3, &out), "specks")) r.specks = morphref::unpack(out);
        pixr* grey = nullptr;
        pixr* dilated = nullptr;
        if (check(pxmCreateImage(ctx, 40, 30, 8, 0, 0, 32, &grey), "grey image")) {
            std::mt19937 rng(seed);
            pxmtest::fillRandom(grey, rng);
            if (check(pxmGreyDilate(ctx, grey, square, &dilated), "grey dilate"))
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x) r.grey.push_back(pxmtest::getPixel(dilated, x, y));
        }
        pxmDestroyImage(ctx, &dilated);
        pxmDestroyImage(ctx, &grey);
        check(pxmFreeExtraStrels(ctx), "free extra");
        check(pxmFreeBaseStrels(ctx), "free base");
    }
    pxmDestroyImage(ctx, &out);
    pxmDestroyImage(ctx, &img);
    pxmtest::destroyContext(ctx);
    if (stats.liveBlocks != 0 && r.fault.empty()) r.fault = "blocks left";
    return r;
}

TEST(Threads, ContextsOnSeveralThreadsAtOnce) {
    // What one thread alone computes, and what the definitions give.
    const Round alone = runRound(7);
    ASSERT_EQ(alone.fault, "");
    const morphref::Bits src = picture(7);
    const morphref::Element square = morphref::drawn("XXX/XXX/XXX", 1, 1);
    EXPECT_TRUE(alone.dilated == morphref::dilate(src, square));
    EXPECT_TRUE(alone.opened == morphref::open(src, square));

    std::vector<Round> results(kThreads * kRounds);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int k = 0; k < kRounds; ++k) results[t * kRounds + k] = runRound(7);
        });
    go = true;
    for (std::thread& th : threads) th.join();
    for (size_t i = 0; i < results.size(); ++i) {
        const Round& r = results[i];
        SCOPED_TRACE("thread " + std::to_string(i / kRounds) + " round " +
                     std::to_string(i % kRounds));
        EXPECT_EQ(r.fault, "");
        EXPECT_TRUE(r.dilated == alone.dilated);
        EXPECT_TRUE(r.eroded == alone.eroded);
        EXPECT_TRUE(r.opened == alone.opened);
        EXPECT_TRUE(r.specks == alone.specks);
        EXPECT_EQ(r.grey, alone.grey);
    }
    // Every context is gone: so is the shared manager.
    EXPECT_EQ(pxmSharedStrelManager(), nullptr);
}

}  // namespace
