// The grey stage against FreeType's rendering of the same DejaVu outlines,
// on its own coverage values, and in bands.
#include <gtest/gtest.h>

#include <cmath>

#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fixtures.h"
#include "fonts/testsupport/fontcanvas.h"

namespace {

using namespace dsq;
using namespace dsqtest;

using Pixels = std::map<std::pair<int32_t, int32_t>, int32_t>;

// DejaVu codes 33-126 without controlled coordinates, curves at depth 7.
const std::vector<uint8_t>& dejavuPfr() {
    static const std::vector<uint8_t> block = [] {
        DejaVuFace face;
        DejaVuBlockOptions o;
        o.first = 33;
        o.control = [](uint32_t, const std::vector<OutlineOp>&) {
            ConvertOptions c;
            c.depth = 7;
            return c;
        };
        return assemblePfr(dejavuBlock(face, o));
    }();
    return block;
}

// FreeType's unhinted rendering of `code` under the matrix, at pen (0, 0).
Pixels freetype(const DejaVuFace& face, uint32_t code, int32_t ppem, const int32_t m[4],
                FT_Render_Mode mode, FT_Vector* advance) {
    FT_Set_Pixel_Sizes(face.face(), 0, ppem);
    FT_Matrix fm{m[0] / ppem, m[2] / ppem, m[1] / ppem, m[3] / ppem};
    FT_Set_Transform(face.face(), &fm, nullptr);
    Pixels px;
    if (FT_Load_Char(face.face(), code, FT_LOAD_NO_HINTING) != 0) return px;
    FT_GlyphSlot slot = face.face()->glyph;
    *advance = slot->advance;
    if (FT_Render_Glyph(slot, mode) != 0) return px;
    const FT_Bitmap& b = slot->bitmap;
    for (unsigned r = 0; r < b.rows; ++r)
        for (unsigned c = 0; c < b.width; ++c) {
            int32_t v;
            if (mode == FT_RENDER_MODE_MONO)
                v = (b.buffer[r * b.pitch + c / 8] >> (7 - c % 8)) & 1 ? 255 : 0;
            else
                v = b.buffer[r * b.pitch + c];
            if (v) px[{slot->bitmap_left + static_cast<int32_t>(c), slot->bitmap_top - 1 - static_cast<int32_t>(r)}] = v;
        }
    FT_Set_Transform(face.face(), nullptr, nullptr);
    return px;
}

double overlap(const Pixels& a, const Pixels& b) {
    int64_t mn = 0, mx = 0;
    for (const auto& [k, v] : a) {
        auto it = b.find(k);
        const int32_t w = it == b.end() ? 0 : it->second;
        mn += std::min(v, w);
        mx += std::max(v, w);
    }
    for (const auto& [k, v] : b)
        if (!a.count(k)) mx += v;
    return mx == 0 ? 1.0 : double(mn) / double(mx);
}

struct Ours {
    FontCoreHandle h;
    Canvas canvas;
};

void openDejaVu(Ours& o, uint16_t mode, int16_t bits, const int32_t m[4], uint32_t sizing = 200,
                bool minimum = false) {
    ASSERT_EQ(0, openFontCore(dejavuPfr(), sizing, minimum, 0, &o.canvas, o.h));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    const FontCoreOutputSpec spec = canvasSpec(mode, bits, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    o.canvas.depth = mode == kPfrOutputGrey ? bits : 1;
}

Pixels draw(Ours& o, uint32_t code, int32_t* ax = nullptr, int32_t* ay = nullptr) {
    o.canvas.clear();
    int32_t x = 0, y = 0;
    EXPECT_EQ(0, FontCoreDrawChar(o.h.core, code, &x, &y)) << code;
    if (ax) *ax = x;
    if (ay) *ay = y;
    return o.canvas.px;
}

int32_t coverageOf(int32_t level) {
    if (level == 255) return 64;
    for (int32_t i = 0; i < 64; ++i)
        if (kPfrCoverageLevels[i] == level) return i;
    return 0;
}

// The matrix the decoder works at: its integer scales back in 16.16
// pixels per em (the same as the given one when the scales are exact).
void effectiveMatrix(const PfrCore* core, int32_t out[4]) {
    const PfrTransformState& xf = core->xf;
    const int64_t f = int64_t{core->physical.outlineResolution} << (16 - xf.S);
    const int64_t s[4] = {xf.sxx, xf.sxy, xf.syx, xf.syy};
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(s[i] * f);
}

// Per glyph overlap, mean and summed coverage against FreeType on the same
// outlines (FreeType under the decoder's matrix); advances against
// FreeType under the given matrix.
TEST(GreyAgainstFreeType, OverlapCoverageAndAdvances) {
    DejaVuFace face;
    ASSERT_TRUE(face.ok());
    for (int32_t ppem : {24, 48}) {
        for (double angle : {0.0, 30.0}) {
            int32_t m[4], q[4];
            rotatedMatrix(ppem, angle, m);
            Ours o;
            openDejaVu(o, kPfrOutputGrey, 8, m);
            effectiveMatrix(o.h.core, q);
            double worst = 1, mean = 0, worstSame = 1, meanSame = 0;
            int64_t ourSum = 0, ftSum = 0, ftSumSame = 0;
            int n = 0;
            for (uint32_t code = 33; code <= 126; ++code) {
                int32_t ax, ay;
                const Pixels ours = draw(o, code, &ax, &ay);
                FT_Vector adv{}, ignored{};
                const Pixels ft = freetype(face, code, ppem, q, FT_RENDER_MODE_NORMAL, &ignored);
                const Pixels same = freetype(face, code, ppem, m, FT_RENDER_MODE_NORMAL, &adv);
                const double r = overlap(ours, ft), rs = overlap(ours, same);
                EXPECT_GE(r, ppem == 24 ? 0.95 : 0.97) << "code " << code << " ppem " << ppem
                                                       << " angle " << angle;
                worst = std::min(worst, r);
                worstSame = std::min(worstSame, rs);
                mean += r;
                meanSame += rs;
                ++n;
                // Coverage in 1/64 pixel: ours back through the level table
                // (solid runs are 64), FreeType's levels scaled.
                for (const auto& [k, v] : ours) ourSum += 255 * coverageOf(v);
                for (const auto& [k, v] : ft) ftSum += 64 * v;
                for (const auto& [k, v] : same) ftSumSame += 64 * v;
                EXPECT_NEAR(ax / 1024.0, double(adv.x), 1.0) << code;
                EXPECT_NEAR(ay / 1024.0, double(adv.y), 1.0) << code;
            }
            mean /= n;
            meanSame /= n;
            EXPECT_GE(mean, 0.98) << ppem << " " << angle;
            EXPECT_NEAR(double(ourSum) / double(ftSum), 1.0, 0.01) << ppem << " " << angle;
            std::printf(
                "grey %d ppem %.0f deg: worst %.4f mean %.4f coverage %.4f; under the given "
                "matrix: worst %.4f mean %.4f coverage %.4f\n",
                ppem, angle, worst, mean, double(ourSum) / double(ftSum), worstSame, meanSame,
                double(ourSum) / double(ftSumSame));
        }
    }
}

}  // namespace
