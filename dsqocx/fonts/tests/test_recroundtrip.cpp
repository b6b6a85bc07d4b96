// The round trip: DejaVu Sans recorded through the recorder core, opened by
// the player core and rendered, against FreeType rendering the original
// font, which no one here wrote.
#include <gtest/gtest.h>

#include <cmath>

#include "fonts/testsupport/recsource.h"
#include "rastercheck.h"

namespace {

using namespace dsq;
using namespace dsqtest;

int32_t coverageOf(int32_t level) {
    if (level == 255) return 64;
    for (int32_t i = 0; i < 64; ++i)
        if (kPfrCoverageLevels[i] == level) return i;
    return 0;
}

const DejaVuFace& face() {
    static DejaVuFace f;
    return f;
}

// DejaVu Sans codes `first` .. `last` recorded at 2048 units per em in a
// work area of `area` bytes.
std::vector<uint8_t> recordDejaVu(uint32_t first, uint32_t last, uint32_t area,
                                  std::vector<uint32_t>* codes = nullptr) {
    TestRecorder t;
    EXPECT_EQ(0, t.open(area));
    GlyphSource source;
    source.outlineResolution = source.metricsResolution = 2048;
    for (uint32_t c = first; c <= last; ++c) {
        SourceGlyph g;
        if (dejavuGlyph(face(), c, &g)) source.glyphs[c] = g;
    }
    EXPECT_EQ(0, beginSource(t, source, "DejaVuSans", plainLogical()));
    for (const auto& [code, g] : source.glyphs) {
        EXPECT_EQ(0, addSourceChar(t, code)) << code;
        if (codes) codes->push_back(code);
    }
    EXPECT_EQ(0, RecorderEndFontData(t.rc));
    return t.out;
}

struct Overlaps {
    double mean = 0, worst = 1;
    uint32_t worstCode = 0;
    int64_t oursSum = 0, theirsSum = 0;
    int32_t advanceErrors = 0;
};

Overlaps compare(const std::vector<uint8_t>& block, const std::vector<uint32_t>& codes,
                 int32_t ppem, double degrees, uint16_t mode, int16_t bits) {
    Overlaps o;
    Ours ours;
    int32_t m[4];
    rotatedMatrix(ppem, degrees, m);
    if (openFontCore(block, 200, false, 0, &ours.canvas, ours.h) != 0) {
        ADD_FAILURE() << "the block does not open";
        return o;
    }
    EXPECT_EQ(0, FontCoreSelectFont(ours.h.core, 0));
    const FontCoreOutputSpec spec = canvasSpec(mode, bits, m);
    EXPECT_EQ(0, FontCoreSetOutput(ours.h.core, &spec));
    ours.canvas.depth = mode == kPfrOutputGrey ? bits : 1;
    int32_t n = 0;
    for (uint32_t code : codes) {
        if (code == 32) continue;
        int32_t ax = 0, ay = 0;
        Pixels mine = draw(ours, code, &ax, &ay);
        FT_Vector adv{};
        Pixels theirs = freetype(face(), code, ppem, m, FT_RENDER_MODE_NORMAL, &adv);
        if (mode == kPfrOutputGrey)
            for (auto& [k, v] : mine) v = 255 * coverageOf(v) / 64;
        const double ov = overlap(mine, theirs);
        o.mean += ov;
        ++n;
        if (ov < o.worst) {
            o.worst = ov;
            o.worstCode = code;
        }
        for (const auto& [k, v] : mine) o.oursSum += v;
        for (const auto& [k, v] : theirs) o.theirsSum += v;
        if (std::abs(ax - adv.x * 1024) > 1024 || std::abs(ay - adv.y * 1024) > 1024)
            ++o.advanceErrors;
    }
    if (n) o.mean /= n;
    return o;
}

TEST(RecorderRoundTrip, DejaVuRotatedGreyMatchesFreeType) {
    std::vector<uint32_t> codes;
    const std::vector<uint8_t> block = recordDejaVu(32, 126, 400000, &codes);
    ASSERT_FALSE(block.empty());
    const Overlaps o = compare(block, codes, 48, 30, kPfrOutputGrey, 8);
    std::printf("rotated grey 48: mean %.4f worst %.4f (%u) coverage %.4f glyphs %zu size %zu\n",
                o.mean, o.worst, o.worstCode, double(o.oursSum) / double(o.theirsSum), codes.size(),
                block.size());
    EXPECT_GE(o.mean, 0.96);
    EXPECT_GE(o.worst, 0.88) << o.worstCode;
    EXPECT_NEAR(double(o.oursSum), double(o.theirsSum), 0.02 * double(o.theirsSum));
    EXPECT_EQ(0, o.advanceErrors);
}

}  // namespace
