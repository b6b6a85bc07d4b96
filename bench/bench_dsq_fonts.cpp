// The viewer's font manager beside what it stands on: the metrics of a face
// not in the cache (a font at 4096 pixels on a display information context,
// its text metrics and 256 widths) against FreeType setting 4096 pixels and
// taking the advances of the same 256 characters, and a realisation served
// by its memo against one CreateFontIndirectA and SelectObject.
#include <afx/dc.h>
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include <win/gdi.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#include "fonts/fontdescriptor.h"
#include "fonts/fontmanager.h"
#include "ratio.h"

namespace {

using namespace dsq;

constexpr const char* kFace = "DejaVu Sans";
constexpr const char* kFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

void needGuiApplication() {
    static QGuiApplication* app = [] {
        if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "bench_dsq_fonts";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

void metricsOfANewFace(benchmark::State& state) {
    needGuiApplication();
    FontManagerC manager(nullptr, 0, 0);
    const FontDescriptorC d(kFace, 400, false, false, false, kCharSetAnsi, 2, 0, 0, 0);
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, kFile, 0, &face) != 0) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    FT_UInt glyphs[256];
    for (int c = 0; c < 256; ++c) glyphs[c] = FT_Get_Char_Index(face, c);
    // Every size new: never served by the cache.
    Fixed size = 8 * kFixedOne;
    int64_t sink = 0;
    bench::timedVersus(
        state, "freetype", 256 * sizeof(Fixed),
        [&] {
            FontMetricsC m;
            size += 0x100;
            manager.GetMetrics(nullptr, d, size, kFixedOne, m, false);
            sink += m.widths[int{'W'}];
        },
        [&] {
            FT_Set_Pixel_Sizes(face, 0, 4096);
            for (FT_UInt g : glyphs) {
                FT_Fixed advance = 0;
                FT_Get_Advances(face, g, 1, FT_LOAD_NO_HINTING, &advance);
                sink += advance;
            }
        });
    benchmark::DoNotOptimize(sink);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

// Realisations timed together, so that the clock's own cost does not count.
constexpr int kBatch = 64;

void realizationFromItsMemo(benchmark::State& state) {
    needGuiApplication();
    FontManagerC manager(nullptr, 0, 0);
    FontDescriptorC d(kFace, 400, false, false, false, kCharSetAnsi, 2, 0, 0, 0);
    d.ComputeMetrics();
    afx::Dc dc;
    dc.Attach(win::CreateCompatibleDC(nullptr));
    const PortPlacement placement{0, 0, 0xC000, 0xC000, kFixedOne};
    RealizationMemo* memo = nullptr;
    win::HFONT first = manager.RealizeDeviceFont(&memo, dc, placement, d, d, 12 * kFixedOne, 0,
                                                 kFixedOne, 0, false);
    dc.SelectStockObject(win::SYSTEM_FONT);
    win::DeleteObject(first);
    // The font the memo gives, as the manager describes it.
    win::LOGFONTA lf;
    d.ToLogFont(lf);
    lf.lfHeight = -memo->fittedHeight;
    lf.lfWidth = memo->width;
    lf.lfOutPrecision = win::OUT_STROKE_PRECIS;
    lf.lfQuality = win::PROOF_QUALITY;
    const win::HGDIOBJ stock = win::GetStockObject(win::SYSTEM_FONT);
    bench::timedVersus(
        state, "createfont", kBatch * sizeof lf,
        [&] {
            win::HFONT f = manager.RealizeDeviceFont(&memo, dc, placement, d, d, 12 * kFixedOne, 0,
                                                     kFixedOne, 0, false);
            win::SelectObject(dc.m_hDC, stock);
            win::DeleteObject(f);
        },
        [&] {
            win::HFONT f = win::CreateFontIndirectA(&lf);
            win::SelectObject(dc.m_hDC, f);
            win::SelectObject(dc.m_hDC, stock);
            win::DeleteObject(f);
        });
    manager.FreeRealization(memo);
}

const int registered = [] {
    benchmark::RegisterBenchmark("fonts/metrics/vs-freetype", metricsOfANewFace)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("fonts/realize-memo/vs-createfont", realizationFromItsMemo)
        ->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace
