// The font recorder against FreeType: DejaVu Sans's glyphs of the bytes 32
// to 255 (their Windows-1252 characters) recorded through the recorder
// core's entry points at 2048 units per em in the 45,000-byte work area of
// the recorder interface, into one PFR block, against FreeType loading the
// same glyphs unscaled and unhinted and decomposing their outlines. The
// outlines fed to the recorder are taken from FreeType once, before the
// timing. The counter ratio_to_freetype is our time over FreeType's
// (fonts/record/vs-freetype); the bytes are the block's.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <win/codepage.h>

#include <vector>

#include "fonts/testsupport/recsource.h"
#include "ratio.h"

namespace {

using namespace dsq;
using namespace dsqtest;

int ftMove(const FT_Vector* to, void* user) {
    *static_cast<int64_t*>(user) += to->x ^ to->y;
    return 0;
}
int ftConic(const FT_Vector* c, const FT_Vector* to, void* user) {
    *static_cast<int64_t*>(user) += c->x ^ to->x ^ to->y;
    return 0;
}
int ftCubic(const FT_Vector* a, const FT_Vector*, const FT_Vector* to, void* user) {
    *static_cast<int64_t*>(user) += a->x ^ to->x ^ to->y;
    return 0;
}

void recordVsFreeType(benchmark::State& state) {
    DejaVuFace face;
    if (!face.ok()) {
        state.SkipWithError("DejaVuSans.ttf (fonts-dejavu-core) is missing");
        return;
    }
    GlyphSource source;
    source.outlineResolution = source.metricsResolution = 2048;
    std::vector<uint32_t> codes;
    for (uint32_t b = 32; b <= 255; ++b) {
        const char c = static_cast<char>(b);
        win::WCHAR w = 0;
        win::MultiByteToWideChar(1252, 0, &c, 1, &w, 1);
        SourceGlyph g;
        if (!dejavuGlyph(face, w, &g)) continue;
        source.glyphs[w] = g;
        codes.push_back(w);
    }
    const FT_Outline_Funcs funcs{ftMove, ftMove, ftConic, ftCubic, 0, 0};
    int64_t sum = 0;
    size_t bytes = 0;
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        {
            TestRecorder t;
            if (t.open(45000) != 0 || beginSource(t, source, "DejaVuSans", plainLogical()) != 0) {
                state.SkipWithError("the recorder does not open");
                break;
            }
            for (uint32_t code : codes) addSourceChar(t, code);
            if (RecorderEndFontData(t.rc) != 0) {
                state.SkipWithError("the block is not written");
                break;
            }
            bytes = t.out.size();
        }
        oursSeconds += bench::secondsSince(t0);
        t0 = bench::Clock::now();
        for (uint32_t code : codes) {
            FT_Load_Char(face.face(), code, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING);
            FT_Outline_Decompose(&face.face()->glyph->outline, &funcs, &sum);
        }
        theirsSeconds += bench::secondsSince(t0);
        benchmark::DoNotOptimize(sum);
    }
    bench::reportRatio(state, oursSeconds, bytes);
    bench::reportRatioTo(state, "freetype", oursSeconds, theirsSeconds, bytes);
}

}  // namespace

BENCHMARK(recordVsFreeType)->Name("fonts/record/vs-freetype")->Unit(benchmark::kMicrosecond);
