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
#include <ft2build.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include FT_CACHE_H

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/dejavu.h"
#include "ratio.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Four benchmarks set two sides against each other inside one loop, read the clock around each
// side and add up two totals, whose ratio goes out through bench::reportRatioTo. Decoding sends
// outline callbacks to a Counter; rendering, caching and banding use RenderCore, which draws one
// set of glyphs into a Sink. A core is opened, given a font and then an output before anything is
// drawn, and a failing step skips the benchmark with an error. The callbacks mix their arguments
// into sums passed to DoNotOptimize, so the work cannot be dropped as unused.
struct Counter {
    int64_t points = 0;
};

// Serves as both moveTo and lineTo. Despite the field's name the total is a mix of coordinates,
// not a number of points: for (3, 5) it grows by 3 ^ 5 = 6.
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

// Mixes the end point as point() does, so a callback costs both sides about the same. A non-zero
// return would make FT_Outline_Decompose stop early.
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
    // The entries are scaled by 65536, and the others stay zero from spec{}, so both axes scale
    // alike without slant. 2048 << 16 is 134217728, which still fits in 32 bits.
    spec.matrix[0] = spec.matrix[3] = 2048 << 16;
    spec.outline.xStem = spec.outline.yStem = stem;
    spec.outline.moveTo = spec.outline.lineTo = point;
    spec.outline.curveTo = curve;
    spec.outline.close = close;
    if (setOutput(core.core, spec) != 0) {
        state.SkipWithError("the output cannot be set");
        return;
    }
    // The core was opened with &user, but the outline callbacks cast their user pointer to
    // Counter, so it is exchanged here, after the set-up and before the first PfrMakeChar.
    core.core->user = &ours;

    FT_Face ft = face.face();
    // With as many pixels per em as font units, one font unit is one pixel; FreeType then gives
    // coordinates in 64ths of it.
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

// Rendering: codes 33 to 126 without controlled coordinates, every curve at
// depth 7, through FontCoreDrawChar to coverage rows (grey, depth 8) or
// runs (one-bit), the glyph cache off; FreeType loads the same glyphs of
// the TrueType file unhinted and renders them in the same loop.
struct Sink {
    int64_t sum = 0;
};

int32_t onBegin(uint32_t position, uint32_t size, void* user) {
    static_cast<Sink*>(user)->sum += position ^ size;
    return 0;
}
int32_t onRun(int32_t row, int32_t x1, int32_t x2, void* user) {
    static_cast<Sink*>(user)->sum += row ^ x1 ^ x2;
    return 0;
}
int32_t onGrey(int32_t row, int32_t x, int32_t count, const uint8_t* values, void* user) {
    // Reads the last value of the row, so count has to be at least 1.
    static_cast<Sink*>(user)->sum += row ^ x ^ values[count - 1];
    return 0;
}
// Counts draws served from a glyph cache in any core of this program, since onCached has no core
// to tell them apart; cacheVsFreeType clears it before its check.
int64_t cachedDraws = 0;
int32_t onCached(uint32_t position, uint32_t size, const uint8_t* bitmap, void* user) {
    ++cachedDraws;
    static_cast<Sink*>(user)->sum += position ^ size ^ bitmap[0];
    return 0;
}

// One core with the memory it runs in. The two arrays own the storage handed to the core and the
// cache, while core and cache are plain pointers that must not be used once the arrays are gone.
struct RenderCore {
    std::unique_ptr<uint8_t[]> block;
    std::unique_ptr<uint8_t[]> cacheBlock;
    PfrCore* core = nullptr;
    GlyphCache* cache = nullptr;
    // grant is a plain function and the user pointer given to FontCoreOpen is the Sink, so open
    // passes the size choice and the destination through these statics. Two opens must therefore
    // not overlap.
    static bool minimumGrant;
    static std::unique_ptr<uint8_t[]>* pending;

    static void* grant(uint32_t mn, uint32_t, uint32_t mx, uint32_t* granted, void*) {
        const uint32_t size = minimumGrant ? mn : mx;
        pending->reset(new uint8_t[size]);
        *granted = size;
        return pending->get();
    }

    // Returns false at the first core step that fails. A cacheSize of 0 leaves cache null, and the
    // core then opens without a glyph cache; otherwise the cache has to be set up before
    // FontCoreOpen, which takes it.
    bool open(uint16_t mode, int32_t ppem, Sink* sink, uint32_t cacheSize, bool minimum) {
        if (cacheSize) {
            cacheBlock.reset(new uint8_t[cacheSize]);
            FontCoreInitGlyphCache(&cache, cacheBlock.get(), cacheSize);
        }
        const std::vector<uint8_t>& data = dejavuRenderSet();
        PfrSource source{};
        source.kind = 2;
        source.data = data.data();
        source.context = static_cast<uint32_t>(data.size());
        minimumGrant = minimum;
        pending = &block;
        if (FontCoreOpen(&core, cache, 200, 1, &source, grant, sink) != 0) return false;
        if (FontCoreSelectFont(core, 0) != 0) return false;
        FontCoreOutputSpec spec{};
        spec.mode = mode;
        spec.matrix[0] = spec.matrix[3] = ppem << 16;
        spec.bitmap.drawCached = onCached;
        spec.bitmap.beginBitmap = onBegin;
        spec.bitmap.rowRun = onRun;
        spec.bitmap.greyRow = onGrey;
        spec.bitmap.greyBits = 8;
        return FontCoreSetOutput(core, &spec) == 0;
    }

    void drawSet() {
        for (uint32_t code = 33; code <= 126; ++code) {
            // The position goes in by pointer, so it is set back to 0 for each glyph rather than
            // carried on from the last one.
            int32_t x = 0, y = 0;
            FontCoreDrawChar(core, code, &x, &y);
        }
    }
};
bool RenderCore::minimumGrant = false;
std::unique_ptr<uint8_t[]>* RenderCore::pending = nullptr;

// Adds up rows times width over the glyphs, one byte per pixel in both modes: a mono glyph of 10
// rows by 9 pixels counts 90, although FreeType packs it to bits. The pixel size it sets stays in
// force on the face.
size_t coverageBytes(FT_Face ft, int32_t ppem, FT_Render_Mode mode) {
    FT_Set_Pixel_Sizes(ft, 0, ppem);
    size_t bytes = 0;
    for (uint32_t code = 33; code <= 126; ++code) {
        FT_Load_Char(ft, code, FT_LOAD_NO_HINTING);
        FT_Render_Glyph(ft->glyph, mode);
        bytes += size_t(ft->glyph->bitmap.rows) * ft->glyph->bitmap.width;
    }
    return bytes;
}

void renderVsFreeType(benchmark::State& state, uint16_t mode, int32_t ppem) {
    DejaVuFace face;
    RenderCore ours;
    Sink sink;
    if (!face.ok() || !ours.open(mode, ppem, &sink, 0, false)) {
        state.SkipWithError("the core does not open");
        return;
    }
    FT_Face ft = face.face();
    const FT_Render_Mode ftMode =
        mode == kPfrOutputGrey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO;
    // Must run before the timed loop, which loads glyphs at the size set in here.
    const size_t bytes = coverageBytes(ft, ppem, ftMode);
    std::vector<FT_UInt> indices;
    for (uint32_t code = 33; code <= 126; ++code) indices.push_back(FT_Get_Char_Index(ft, code));
    double oursSeconds = 0, theirsSeconds = 0;
    int64_t theirs = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        ours.drawSet();
        oursSeconds += bench::secondsSince(t0);
        t0 = bench::Clock::now();
        for (FT_UInt index : indices) {
            FT_Load_Glyph(ft, index, FT_LOAD_NO_HINTING);
            FT_Render_Glyph(ft->glyph, ftMode);
            theirs += ft->glyph->bitmap.rows;
        }
        theirsSeconds += bench::secondsSince(t0);
        benchmark::DoNotOptimize(sink.sum);
        benchmark::DoNotOptimize(theirs);
    }
    bench::reportRatio(state, oursSeconds, bytes);
    bench::reportRatioTo(state, "freetype", oursSeconds, theirsSeconds, bytes);
}

// Called by the cache manager when it needs the face. The id is ignored because only one font is
// ever asked for; the manager owns the face opened here and closes it.
FT_Error requestFace(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
    return FT_New_Face(library, DSQ_DEJAVU_SANS, 0, face);
}

// Cached draws of the set (lookup, ageing, the procedure call) against
// FreeType's small-bitmap cache serving the same glyphs, and against our
// own uncached rendering.
void cacheVsFreeType(benchmark::State& state, bool againstUncached) {
    const int32_t ppem = 24;
    DejaVuFace face;
    RenderCore ours, uncached;
    Sink sink;
    if (!face.ok() || !ours.open(kPfrOutputGrey, ppem, &sink, 1 << 20, false) ||
        !uncached.open(kPfrOutputGrey, ppem, &sink, 0, false)) {
        state.SkipWithError("the core does not open");
        return;
    }
    ours.drawSet();  // fills the cache
    FTC_Manager manager = nullptr;
    FTC_SBitCache sbits = nullptr;
    FTC_CMapCache cmaps = nullptr;
    if (FTC_Manager_New(face.library(), 1, 1, 4 << 20, requestFace, nullptr, &manager) != 0 ||
        FTC_SBitCache_New(manager, &sbits) != 0 || FTC_CMapCache_New(manager, &cmaps) != 0) {
        state.SkipWithError("no FreeType cache");
        return;
    }
    FTC_ImageTypeRec type{};
    // The id is a mere token: the cache compares it by value and requestFace ignores it, so it is
    // never dereferenced.
    type.face_id = reinterpret_cast<FTC_FaceID>(1);
    type.width = type.height = ppem;
    // Without FT_LOAD_RENDER the cache gets outlines, marks every glyph as
    // bad and loads it again on each lookup.
    type.flags = FT_LOAD_NO_HINTING | FT_LOAD_RENDER;
    std::vector<FT_UInt> indices;
    for (uint32_t code = 33; code <= 126; ++code)
        indices.push_back(FTC_CMapCache_Lookup(cmaps, type.face_id, 0, code));
    int64_t theirs = 0;
    // The set's nodes stay referenced while timed: unreferenced ones were
    // seen flushed and rendered again on later lookups.
    std::vector<FTC_Node> held;
    // Nodes belong to the manager, so the references are given back before it is destroyed. Every
    // exit from here on has to call this once.
    auto release = [&] {
        for (FTC_Node node : held) FTC_Node_Unref(node, manager);
        FTC_Manager_Done(manager);
    };
    for (FT_UInt index : indices) {
        FTC_SBit sbit;
        FTC_Node node = nullptr;
        const bool found = FTC_SBitCache_Lookup(sbits, &type, index, &sbit, &node) == 0;
        // Kept before the check below, so that release also returns the node of a lookup without a
        // bitmap.
        if (node) held.push_back(node);
        if (!found || !sbit->buffer) {
            state.SkipWithError("FreeType's cache holds no bitmap");
            release();
            return;
        }
    }
    // Every draw of the set must come from our cache too.
    cachedDraws = 0;
    ours.drawSet();
    // Codes 33 to 126 are 126 - 33 + 1 = 94 glyphs. A lower count means that some did not come
    // from the cache, and the timing would then mix rendering with lookups.
    if (cachedDraws != 94) {
        state.SkipWithError("the set is not served from the glyph cache");
        release();
        return;
    }
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        ours.drawSet();
        oursSeconds += bench::secondsSince(t0);
        t0 = bench::Clock::now();
        // The cached drawing is the numerator in both variants; the flag only changes what it is
        // divided by.
        if (againstUncached) {
            uncached.drawSet();
        } else {
            for (FT_UInt index : indices) {
                FTC_SBit sbit;
                // No node is asked for, so no reference is taken and none has to be returned; held
                // keeps the bitmaps in place.
                if (FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr) == 0 && sbit->buffer)
                    theirs += sbit->buffer[0] ^ sbit->width;
            }
        }
        theirsSeconds += bench::secondsSince(t0);
        benchmark::DoNotOptimize(sink.sum);
        benchmark::DoNotOptimize(theirs);
    }
    release();
    const size_t bytes = coverageBytes(face.face(), ppem, FT_RENDER_MODE_NORMAL);
    bench::reportRatio(state, oursSeconds, bytes);
    bench::reportRatioTo(state, againstUncached ? "uncached" : "freetype", oursSeconds,
                         theirsSeconds, bytes);
}

// The 72-pixel set rendered in bands (the minimum grant, few crossing
// entries) against the same set at the maximum grant.
void bandsVsWhole(benchmark::State& state, uint16_t mode) {
    RenderCore banded, whole;
    Sink sink;
    // Each open finishes with its own block before the next one changes the statics, so the two
    // grants do not mix.
    if (!banded.open(mode, 72, &sink, 0, true) || !whole.open(mode, 72, &sink, 0, false)) {
        state.SkipWithError("the core does not open");
        return;
    }
    double oursSeconds = 0, theirsSeconds = 0;
    for (auto _ : state) {
        auto t0 = bench::Clock::now();
        banded.drawSet();
        oursSeconds += bench::secondsSince(t0);
        t0 = bench::Clock::now();
        whole.drawSet();
        theirsSeconds += bench::secondsSince(t0);
        benchmark::DoNotOptimize(sink.sum);
    }
    // No byte count is worked out here and 1 is passed instead, so the ratio to maxgrant is the
    // figure to read.
    bench::reportRatio(state, oursSeconds, 1);
    bench::reportRatioTo(state, "maxgrant", oursSeconds, theirsSeconds, 1);
}

}  // namespace

BENCHMARK_CAPTURE(renderVsFreeType, grey12, kPfrOutputGrey, 12)->Name("fonts/grey/12/vs-freetype");
BENCHMARK_CAPTURE(renderVsFreeType, grey24, kPfrOutputGrey, 24)->Name("fonts/grey/24/vs-freetype");
BENCHMARK_CAPTURE(renderVsFreeType, grey72, kPfrOutputGrey, 72)->Name("fonts/grey/72/vs-freetype");
// Any mode other than kPfrOutputGrey makes renderVsFreeType choose FreeType's mono rendering, so
// both sides produce one-bit glyphs.
BENCHMARK_CAPTURE(renderVsFreeType, mono12, kPfrOutputBitmap, 12)
    ->Name("fonts/mono/12/vs-freetype");
BENCHMARK_CAPTURE(renderVsFreeType, mono24, kPfrOutputBitmap, 24)
    ->Name("fonts/mono/24/vs-freetype");
BENCHMARK_CAPTURE(renderVsFreeType, mono72, kPfrOutputBitmap, 72)
    ->Name("fonts/mono/72/vs-freetype");
BENCHMARK_CAPTURE(cacheVsFreeType, freetype, false)->Name("fonts/cache/24/vs-freetype");
BENCHMARK_CAPTURE(cacheVsFreeType, uncached, true)->Name("fonts/cache/24/vs-uncached");
BENCHMARK_CAPTURE(bandsVsWhole, grey, kPfrOutputGrey)->Name("fonts/bands-grey/72/vs-maxgrant");
BENCHMARK_CAPTURE(bandsVsWhole, mono, kPfrOutputBitmap)->Name("fonts/bands-mono/72/vs-maxgrant");

BENCHMARK_CAPTURE(decodeVsFreeType, converted, false)
    ->Name("fonts/decode/dejavu-ascii/vs-freetype")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeVsFreeType, stems, true)
    ->Name("fonts/decode/dejavu-ascii-stems/vs-freetype")
    ->Unit(benchmark::kMicrosecond);
