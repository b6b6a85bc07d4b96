// Colour matching of the colour-management module: the standard colour
// page as 24-bit lines through an sRGB -> sRGB world, in bands of 16 lines
// as a converting get stream hands them over, against the colour library
// transforming the same page on its own in the same run.
#include <benchmark/benchmark.h>
#include <icm/icm.h>
#include <lcms2.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "icm_testprofiles.h"
#include "pages.h"
#include "ratio.h"

namespace {

constexpr int32_t kBand = 16;
// Rounds the row up to a multiple of four bytes: 5 pixels would be 15 bytes, and (15 + 3) / 4 * 4
// = 16.
constexpr int32_t kRowBytes = (pxmtest::kPageWidth * 3 + 3) / 4 * 4;

const std::vector<uint8_t>& colourLines() {
    // Built once and const; the matching benchmarks work on copies because they convert in place.
    static const std::vector<uint8_t> lines = [] {
        std::vector<uint8_t> out(static_cast<size_t>(kRowBytes) * pxmtest::kPageHeight);
        for (int plane = 0; plane < 3; ++plane) {
            const pxmtest::RawPage& raw = pxmtest::colourPlane(plane);
            for (int32_t y = 0; y < raw.height; ++y) {
                const auto* row = reinterpret_cast<const uint8_t*>(raw.origin()) +
                                  static_cast<size_t>(y) * static_cast<size_t>(raw.bytesPerLine);
                uint8_t* line = out.data() + static_cast<size_t>(y) * kRowBytes;
                // x ^ 3 undoes the order of pixels within a 32-bit word, where pixel 0 is byte 3.
                // Plane 0 becomes the first byte of the pixel, so the line is red, green, blue.
                for (int32_t x = 0; x < raw.width; ++x) line[3 * x + plane] = row[x ^ 3];
            }
        }
        return out;
    }();
    return lines;
}

// An sRGB -> sRGB world of the module, made from profile files.
struct World {
    icmtest::ProfileFolder folder;
    IcmWorldRef world = nullptr;
    // Leaves world at nullptr when a profile cannot be opened, which the benchmarks test before
    // timing. The profiles are closed once the world has been made from them.
    World() {
        IcmProfileLocation where{};
        where.kind = ICM_FILE_LOCATION;
        // Copies at most size - 1 characters into a zeroed struct, so path stays terminated.
        std::strncpy(where.path, folder.path(icmtest::Profile::Srgb).c_str(),
                     sizeof where.path - 1);
        IcmProfileRef a = nullptr, b = nullptr;
        if (CMOpenProfile(&a, &where) != ICM_OK || CMOpenProfile(&b, &where) != ICM_OK) return;
        icmtest::ProfileSet set({a, b});
        CWConcatColorWorld(&world, set.get());
        CMCloseProfile(a);
        CMCloseProfile(b);
    }
    ~World() { CWDisposeColorWorld(world); }
};

int32_t goOn(int32_t, void*) {
    return 0;
}

bool matchInBands(IcmWorldRef world, std::vector<uint8_t>& lines) {
    // The last band takes the rows left over: a page of 40 rows would go as 16, 16 and 8. A
    // failure ends the loop and leaves the bands below unconverted.
    for (int32_t y = 0; y < pxmtest::kPageHeight; y += kBand) {
        IcmBitmap band{lines.data() + static_cast<size_t>(y) * kRowBytes,
                       pxmtest::kPageWidth,
                       std::min(kBand, pxmtest::kPageHeight - y),
                       kRowBytes,
                       24,
                       ICM_RGB24_SPACE,
                       0,
                       0};
        if (CWMatchBitmap(world, &band, goOn, nullptr, nullptr) != ICM_OK) return false;
    }
    return true;
}

// The colour library's own transform of the page, in one call.
struct LibraryTransform {
    cmsHTRANSFORM transform = nullptr;
    LibraryTransform() {
        cmsHPROFILE a = cmsCreate_sRGBProfile(), b = cmsCreate_sRGBProfile();
        transform = cmsCreateTransform(a, TYPE_RGB_8, b, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        // A transform does not need its profiles after creation, so they are closed here.
        cmsCloseProfile(a);
        cmsCloseProfile(b);
    }
    ~LibraryTransform() {
        if (transform) cmsDeleteTransform(transform);
    }
    void run(std::vector<uint8_t>& lines) const {
        // Input and output are the same buffer, and the row stride steps over the padding. The
        // last two strides matter for planar formats only, hence 0.
        cmsDoTransformLineStride(transform, lines.data(), lines.data(), pxmtest::kPageWidth,
                                 pxmtest::kPageHeight, kRowBytes, kRowBytes, 0, 0);
    }
};

void memcpyPage(benchmark::State& state) {
    bench::memcpyRatio(state, colourLines().size());
}

void matchPage(benchmark::State& state) {
    World w;
    if (!w.world) {
        state.SkipWithError("no world");
        return;
    }
    std::vector<uint8_t> lines = colourLines();
    bool ok = true;
    // The match is the left operand, so it still runs after a failed pass, while ok keeps the
    // failure. Each pass converts the output of the one before.
    bench::timedRatio(state, lines.size(), [&] { ok = matchInBands(w.world, lines) && ok; });
    if (!ok) state.SkipWithError("match failed");
}

void matchPageVsLibrary(benchmark::State& state) {
    World w;
    LibraryTransform library;
    if (!w.world || !library.transform) {
        state.SkipWithError("no world or transform");
        return;
    }
    std::vector<uint8_t> ours = colourLines(), theirs = colourLines();
    double oursSeconds = 0, theirsSeconds = 0;
    bool ok = true;
    int64_t turn = 0;
    for (auto _ : state) {
        // Both in each iteration, in turns, so that drift and caches fall alike.
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == (turn % 2 == 0)) {
                const auto t0 = bench::Clock::now();
                ok = matchInBands(w.world, ours) && ok;
                oursSeconds += bench::secondsSince(t0);
            } else {
                // The library's share is taken out of the benchmark's reported time but is still
                // measured by the clock read here, for the ratio.
                state.PauseTiming();
                const auto t0 = bench::Clock::now();
                library.run(theirs);
                theirsSeconds += bench::secondsSince(t0);
                state.ResumeTiming();
            }
        }
        benchmark::ClobberMemory();
        ++turn;
    }
    if (!ok) {
        state.SkipWithError("match failed");
        return;
    }
    // Both buffers started alike and went through the same number of passes, so they must agree
    // byte for byte, padding included.
    if (ours != theirs) {
        state.SkipWithError("pixels differ");
        return;
    }
    bench::reportRatioTo(state, "lcms", oursSeconds, theirsSeconds, ours.size());
}

BENCHMARK(memcpyPage)->Name("memcpy/rgb24-page")->Unit(benchmark::kMillisecond);
BENCHMARK(matchPage)->Name("icm/match/rgb24-page/srgb")->Unit(benchmark::kMillisecond);
BENCHMARK(matchPageVsLibrary)
    ->Name("icm/match/rgb24-page/srgb/vs-lcms")
    ->Unit(benchmark::kMillisecond);

}  // namespace
