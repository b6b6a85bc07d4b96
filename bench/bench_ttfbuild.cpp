// The TrueType builder against FreeType: the builder's fixture font (DejaVu
// Sans codes 32 to 126 with stems, blue zones and the name and information
// items) built from its PFR data into memory, against FreeType loading
// every glyph of the built font unhinted at 2048 pixels per em and
// decomposing its outline in the same loop. The counter ratio_to_freetype
// is our time over FreeType's (fonts/ttfbuild/vs-freetype); the bytes are
// the built font's, also given as a ratio to their memcpy.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <vector>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/ttfbuild.h"
#include "fonts/tests/ttfcheck.h"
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

// One build of font 0 into the memory file; the created 2048-unit copy is
// deleted again so that the core never runs out of created fonts.
int32_t buildOnce(PfrCore* core) {
    MemoryFile& f = memoryFile();
    f = MemoryFile{};
    f.bytes.reserve(1 << 16);  // the player's buffered file does not reallocate
    f.log.reserve(512);
    if (FontCoreSelectFont(core, 0) != 0) return -1;
    if (TtfBuildPrepare(core, memoryWrite, memorySeek, memoryTell, nullptr, asciiMap, 0, 0, 0xFFFF))
        return -1;
    const int32_t rc = TtfBuildFont(core, "Test Sans PFR", nullptr);
    TtfBuildRelease();
    const uint16_t created = core->currentNumber;
    FontCoreSelectFont(core, 0);
    FontCoreDeleteFont(core, created);
    return rc;
}

void buildVsFreeType(benchmark::State& state) {
    DejaVuFace face;
    if (!face.ok()) {
        state.SkipWithError("DejaVuSans.ttf (fonts-dejavu-core) is missing");
        return;
    }
    const std::vector<uint8_t> pfr = assemblePfr(ttfFixtureDef(face));
    FontCoreHandle h;
    if (openFontCore(pfr, 200, false, 0, nullptr, h) != 0 || buildOnce(h.core) != 0) {
        state.SkipWithError("the fixture font does not build");
        return;
    }
    const std::vector<uint8_t> ttf = memoryFile().bytes;
    FT_Library library = nullptr;
    FT_Face built = nullptr;
    FT_Init_FreeType(&library);
    if (FT_New_Memory_Face(library, ttf.data(), static_cast<FT_Long>(ttf.size()), 0, &built)) {
        state.SkipWithError("FreeType does not load the built font");
        FT_Done_FreeType(library);
        return;
    }
    FT_Set_Pixel_Sizes(built, 0, 2048);
    const FT_Outline_Funcs funcs{ftMove, ftMove, ftConic, ftCubic, 0, 0};
    int64_t sum = 0;
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        const int32_t rc = buildOnce(h.core);
        oursSeconds += bench::secondsSince(t0);
        if (rc != 0) {
            state.SkipWithError("a build failed");
            break;
        }
        t0 = bench::Clock::now();
        for (FT_Long g = 0; g < built->num_glyphs; ++g) {
            FT_Load_Glyph(built, static_cast<FT_UInt>(g), FT_LOAD_NO_HINTING);
            FT_Outline_Decompose(&built->glyph->outline, &funcs, &sum);
        }
        theirsSeconds += bench::secondsSince(t0);
        benchmark::DoNotOptimize(sum);
    }
    bench::reportRatio(state, oursSeconds, ttf.size());
    bench::reportRatioTo(state, "freetype", oursSeconds, theirsSeconds, ttf.size());
    FT_Done_Face(built);
    FT_Done_FreeType(library);
}

}  // namespace

BENCHMARK(buildVsFreeType)->Name("fonts/ttfbuild/vs-freetype")->Unit(benchmark::kMicrosecond);
