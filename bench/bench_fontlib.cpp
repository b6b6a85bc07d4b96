// The font library's glyph decoder against FreeType: every DejaVu Sans glyph
// of codes 32 to 126 converted to a PFR simple glyph program, decoded and
// hinted to outline calls at one device unit per font unit (as the TrueType
// builder takes outlines); in the same loop FreeType loads the same glyphs
// unhinted from the TrueType file at the same size and decomposes their
// outlines. The counter ratio_to_freetype is our time over FreeType's
// (.../vs-freetype); the bytes are the glyph programs', also given as a
// ratio to their memcpy.
//
// fonts/decode/dejavu-ascii takes the glyphs as the converter gives them;
// fonts/decode/dejavu-ascii-stems gives each glyph its extremes as
// controlled coordinates, so that every glyph places two stems per axis and
// builds interpolation tables of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/dejavu.h"
#include "ratio.h"

namespace {

using namespace dsq;
using namespace dsqtest;

struct Counter {
    int64_t points = 0;
};

int32_t point(int32_t x, int32_t y, void* user) {
    static_cast<Counter*>(user)->points += x ^ y;
    return 0;
}
int32_t curve(int32_t x1, int32_t, int32_t, int32_t, int32_t x3, int32_t y3, void* user) {
    static_cast<Counter*>(user)->points += x1 ^ x3 ^ y3;
    return 0;
}
int32_t stem(int32_t a, int32_t b, void* user) {
    static_cast<Counter*>(user)->points += a ^ b;
    return 0;
}
int32_t close(void* user) {
    ++static_cast<Counter*>(user)->points;
    return 0;
}

int ftMove(const FT_Vector* to, void* user) {
    static_cast<Counter*>(user)->points += to->x ^ to->y;
    return 0;
}
int ftConic(const FT_Vector* c, const FT_Vector* to, void* user) {
    static_cast<Counter*>(user)->points += c->x ^ to->x ^ to->y;
    return 0;
}
int ftCubic(const FT_Vector* a, const FT_Vector*, const FT_Vector* to, void* user) {
    static_cast<Counter*>(user)->points += a->x ^ to->x ^ to->y;
    return 0;
}

void decodeVsFreeType(benchmark::State& state, bool stems) {
    DejaVuFace face;
    if (!face.ok()) {
        state.SkipWithError("DejaVuSans.ttf (fonts-dejavu-core) is missing");
        return;
    }
    DejaVuBlockOptions options;
    if (stems) options.control = extremes;
    const PfrBlockDef def = dejavuBlock(face, options);
    PfrLayout layout;
    const std::vector<uint8_t> block = assemblePfr(def, &layout);
    size_t programBytes = 0;
    for (uint32_t s : layout.glyphSizes) programBytes += s;

    Counter ours, theirs;
    TestUser user;
    TestCore core;
    if (openCore({memorySource(block)}, 0, grantMaximum, &user, core) != 0 ||
        selectFont(core.core, 0) != 0) {
        state.SkipWithError("the core does not open");
        return;
    }
    FontCoreOutputSpec spec{};
    spec.mode = kPfrOutputOutline;
    spec.matrix[0] = spec.matrix[3] = 2048 << 16;
    spec.outline.xStem = spec.outline.yStem = stem;
    spec.outline.moveTo = spec.outline.lineTo = point;
    spec.outline.curveTo = curve;
    spec.outline.close = close;
    if (setOutput(core.core, spec) != 0) {
        state.SkipWithError("the output cannot be set");
        return;
    }
    core.core->user = &ours;

    FT_Face ft = face.face();
    FT_Set_Pixel_Sizes(ft, 0, face.unitsPerEm());
    std::vector<FT_UInt> indices;
    for (uint32_t code = 32; code <= 126; ++code) indices.push_back(FT_Get_Char_Index(ft, code));
    const FT_Outline_Funcs funcs{ftMove, ftMove, ftConic, ftCubic, 0, 0};

    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        for (uint32_t code = 32; code <= 126; ++code) PfrMakeChar(core.core, code, 0);
        oursSeconds += bench::secondsSince(t0);
        t0 = bench::Clock::now();
        for (FT_UInt index : indices) {
            FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING);
            FT_Outline_Decompose(&ft->glyph->outline, &funcs, &theirs);
        }
        theirsSeconds += bench::secondsSince(t0);
        benchmark::DoNotOptimize(ours.points);
        benchmark::DoNotOptimize(theirs.points);
    }
    bench::reportRatio(state, oursSeconds, programBytes);
    bench::reportRatioTo(state, "freetype", oursSeconds, theirsSeconds, programBytes);
}

}  // namespace

BENCHMARK_CAPTURE(decodeVsFreeType, converted, false)
    ->Name("fonts/decode/dejavu-ascii/vs-freetype")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeVsFreeType, stems, true)
    ->Name("fonts/decode/dejavu-ascii-stems/vs-freetype")
    ->Unit(benchmark::kMicrosecond);
