// Property target of the recorder core: random glyph procedures (moves,
// lines, quadratics and cubics on 16-bit coordinates) and bitmap glyphs of
// random size, alignment and row order, recorded in small work areas;
// every block the recorder writes must open in the reader, and every
// recorded character must decode.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/recorder/recorder.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/recdriver.h"
#include "fonts/testsupport/recsource.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Hands out the input one byte at a time. Once it runs out every read gives 0, so all the loops
// below still finish, on a short input as on an empty one.
struct Input {
    const uint8_t* p;
    size_t n;
    uint32_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    // Reads two bytes, high one first, as a signed 16-bit value.
    int32_t coord() {
        // Mostly near the em, sometimes anywhere in 16 bits.
        const uint32_t hi = byte(), lo = byte();
        const int32_t v = static_cast<int16_t>(hi << 8 | lo);
        // With both top bits of the high byte set, the value stays as read, from -16384 to -1.
        // Otherwise the remainder keeps its sign and lies within -1499 to 1499: bytes 10 00 hex
        // are 4096, which becomes 1096.
        return (hi & 0xC0) == 0xC0 ? v : v % 1500;
    }
};

struct Bitmap {
    BitmapGlyphRecord record{};
    std::vector<uint8_t> bits;
};
// Global so that the bitmapGlyph callback can reach it; it outlives one input and is therefore
// cleared at the start of the next.
std::vector<Bitmap> gBitmaps;

int32_t wanted(const char*, const void*, uint32_t) {
    return 1;
}

// The glyph's escY picks the bitmap, and one extra value means none. With three bitmaps, 3 returns
// 0 and 4 wraps round to the first. The added one also keeps the divisor above zero when there are
// no bitmaps.
int32_t bitmapGlyph(RecorderContext* rc, void* glyph, uint32_t, uint32_t, uint32_t) {
    const auto* g = static_cast<const SourceGlyph*>(glyph);
    const size_t index = static_cast<size_t>(g->escY) % (gBitmaps.size() + 1);
    if (index == gBitmaps.size()) return 0;
    const Bitmap& b = gBitmaps[index];
    return RecorderBitmapGlyph(rc, &b.record, b.bits.data());
}

}  // namespace

// Bytes are consumed strictly in order, so adding, removing or moving a read changes what every
// later byte of a saved input means. A refusal while recording ends the input quietly; a failure
// while reading back aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    // From 6000 to 45000 in steps of 1000.
    const uint32_t area = 6000 + (in.byte() % 40) * 1000;
    TestRecorder t;
    if (t.open(area) != 0) return 0;
    GlyphSource source;
    source.outlineResolution = source.metricsResolution = (in.byte() & 1) ? 2048 : 1000;
    gBitmaps.clear();
    const bool strikes = in.byte() & 1;
    if (strikes) {
        source.presets = false;
        PhysicalFontDescription& d = source.description;
        d.outlineResolution = d.metricsResolution = source.outlineResolution;
        d.accuracy = 262;
        d.strikeWanted = wanted;
        d.bitmapGlyph = bitmapGlyph;
        source.keys = {(8 + in.byte() % 40) << 16};
        const int count = static_cast<int>(in.byte() % 4);
        for (int i = 0; i < count; ++i) {
            Bitmap b;
            b.record.width = static_cast<int16_t>(in.byte() % 40);
            b.record.height = static_cast<int16_t>(in.byte() % 40);
            b.record.xOrigin = static_cast<int32_t>(in.coord()) << 8;
            b.record.yOrigin = static_cast<int32_t>(in.coord()) << 8;
            b.record.xEscapement = static_cast<int32_t>(in.byte()) << 14;
            b.record.colourSense = static_cast<int16_t>(in.byte() & 1);
            const int16_t alignments[] = {0, 1, 2, 4};
            b.record.rowAlignment = alignments[in.byte() % 4];
            b.record.rowOrder = static_cast<int16_t>(in.byte() & 1);
            // Room for rows padded to 4 bytes, the largest alignment drawn, plus a spare row and a
            // byte. Width 33 and height 2 give 8 * 3 + 1 = 25.
            const size_t bytes = (static_cast<size_t>(b.record.width) + 31) / 32 * 4 *
                                 static_cast<size_t>(b.record.height + 1);
            b.bits.resize(bytes + 1);
            for (auto& v : b.bits) v = static_cast<uint8_t>(in.byte());
            gBitmaps.push_back(b);
        }
    }
    // Glyphs: their steps and escapements.
    const uint32_t glyphs = in.byte() % 24;
    for (uint32_t k = 0; k < glyphs; ++k) {
        SourceGlyph g;
        // Either 256 to 1021 in steps of three, or 32 to 127. A repeated code replaces the earlier
        // glyph.
        const uint32_t code = (in.byte() & 0x80) ? 256 + in.byte() * 3 : 32 + in.byte() % 96;
        const uint32_t steps = in.byte() % 40;
        for (uint32_t s = 0; s < steps; ++s) {
            const uint32_t kind = in.byte() % 8;
            OutlineOp o{};
            // The first step is forced to a move, so no line or curve lacks a starting point.
            o.op = kind == 0 || s == 0 ? 'M' : kind < 4 ? 'L' : kind < 6 ? 'Q' : 'C';
            const int n = o.op == 'M' || o.op == 'L' ? 2 : o.op == 'Q' ? 4 : 6;
            for (int i = 0; i < n; ++i) o.v[i] = in.coord();
            g.ops.push_back(o);
        }
        g.escX = static_cast<int32_t>(in.byte() * 8);
        // Also the bitmap selector when strikes are on.
        g.escY = static_cast<int32_t>(in.byte() % 5);
        const uint32_t flags = in.byte();
        // True for one flag byte in 32, including the 0 of an exhausted input; it can coincide
        // with extraFinalMove, as with 32.
        g.noFinalMove = (flags & 31) == 0;
        g.extraFinalMove = (flags & 32) != 0;
        g.hintOptions = static_cast<uint16_t>((flags & 0xC0) << 2);
        source.glyphs[code] = g;
    }
    if (beginSource(t, source, "Fuzz", plainLogical()) != 0) return 0;
    std::vector<uint32_t> recorded;
    for (const auto& [code, g] : source.glyphs) {
        const int32_t r = addSourceChar(t, code);
        if (r == 0) recorded.push_back(code);
        // The recorder's own limits end a recording; nothing else may.
        if (r == kRecNoRoom || r == kRecSpillWrite || r == kRecSpillRead || r == kRecNoPages) break;
    }
    // Ends the recording before t.out is read back below.
    if (RecorderEndFontData(t.rc) != 0) return 0;
    TestUser user;
    TestCore core;
    if (openCore({memorySource(t.out)}, 0, grantMaximum, &user, core) != 0) {
        std::fprintf(stderr, "the recorded block does not open\n");
        std::abort();
    }
    if (selectFont(core.core, 0) != 0) std::abort();
    const FontCoreOutputSpec spec = boundsSpec(24 << 16, 0, 0, 24 << 16);
    if (setOutput(core.core, spec) != 0) std::abort();
    // The codes come from the opened block itself, so whatever it lists must draw.
    for (uint32_t code : listChars(core.core)) {
        int32_t x = 0, y = 0;
        if (const int32_t r = FontCoreDrawChar(core.core, code, &x, &y)) {
            std::fprintf(stderr, "character %u decodes with %d\n", code, r);
            std::abort();
        }
    }
    return 0;
}
