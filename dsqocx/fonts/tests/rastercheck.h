// Helpers of the raster tests: the DejaVu set as PFR data, FreeType's
// rendering of the same glyphs, the overlap of two renderings and a core
// opened over the set with a bitmap output.
#ifndef DSQ_FONTS_TESTS_RASTERCHECK_H
#define DSQ_FONTS_TESTS_RASTERCHECK_H

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fixtures.h"
#include "fonts/testsupport/fontcanvas.h"

namespace dsqtest {

using namespace dsq;

using Pixels = std::map<std::pair<int32_t, int32_t>, int32_t>;

// FreeType's unhinted rendering of `code` under the matrix, at pen (0, 0).
inline Pixels freetype(const DejaVuFace& face, uint32_t code, int32_t ppem, const int32_t m[4],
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
            if (v)
                px[{slot->bitmap_left + static_cast<int32_t>(c),
                    slot->bitmap_top - 1 - static_cast<int32_t>(r)}] = v;
        }
    FT_Set_Transform(face.face(), nullptr, nullptr);
    return px;
}

inline double overlap(const Pixels& a, const Pixels& b) {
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

inline void openDejaVu(Ours& o, uint16_t mode, int16_t bits, const int32_t m[4],
                       uint32_t sizing = 200, bool minimum = false) {
    ASSERT_EQ(0, openFontCore(dejavuRenderSet(), sizing, minimum, 0, &o.canvas, o.h));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    const FontCoreOutputSpec spec = canvasSpec(mode, bits, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    o.canvas.depth = mode == kPfrOutputGrey ? bits : 1;
}

inline Pixels draw(Ours& o, uint32_t code, int32_t* ax = nullptr, int32_t* ay = nullptr) {
    o.canvas.clear();
    int32_t x = 0, y = 0;
    EXPECT_EQ(0, FontCoreDrawChar(o.h.core, code, &x, &y)) << code;
    if (ax) *ax = x;
    if (ay) *ay = y;
    return o.canvas.px;
}

// The matrix the decoder works at: its integer scales back in 16.16
// pixels per em (the same as the given one when the scales are exact).
inline void effectiveMatrix(const PfrCore* core, int32_t out[4]) {
    const PfrTransformState& xf = core->xf;
    const int64_t f = int64_t{core->physical.outlineResolution} << (16 - xf.S);
    const int64_t s[4] = {xf.sxx, xf.sxy, xf.syx, xf.syy};
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(s[i] * f);
}

// A core over one fixture block with a bitmap output at `ppem` (1000
// units per em: 1 pixel = 1000 / ppem units).
inline void openFixture(Ours& o, const std::vector<uint8_t>& block, uint16_t mode, int16_t bits,
                        int32_t ppem, uint32_t sizing = 200, uint32_t cache = 0) {
    ASSERT_EQ(0, openFontCore(block, sizing, false, cache, &o.canvas, o.h));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
    const FontCoreOutputSpec spec = canvasSpec(mode, bits, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    o.canvas.depth = mode == kPfrOutputGrey ? bits : 1;
}

}  // namespace dsqtest

#endif
