// The core's entry points: state checks, output, sources, strings with
// substitution and the font information of styled fonts.
#include <gtest/gtest.h>

#include "fonts/tests/rastercheck.h"

namespace {

using namespace dsq;
using namespace dsqtest;

TEST(FontCoreState, WithoutSignatureEveryEntryPointAnswersOne) {
    std::unique_ptr<PfrCore> block(new PfrCore{});
    PfrCore* c = block.get();
    int32_t x = 0, y = 0;
    uint32_t n = 0;
    PfrFontInfo info{};
    FontCoreTransform t{};
    FontCoreOutputSpec spec{};
    int16_t box6[6];
    int32_t box4[4];
    uint16_t handle = 0;
    const uint8_t text[] = "A";
    EXPECT_EQ(1, FontCoreSetCacheParams(c, 1, 4, 1, 4, 1));
    EXPECT_EQ(1, FontCoreSetSubstitute(c, 'x'));
    EXPECT_EQ(1, FontCoreClearSubstitute(c));
    EXPECT_EQ(1, FontCoreSelectSource(c, 0));
    EXPECT_EQ(1, FontCoreCreateFont(c, "x", 1000, &t, &handle));
    EXPECT_EQ(1, FontCoreDeleteFont(c, 0));
    EXPECT_EQ(1, FontCoreSelectFont(c, 0));
    EXPECT_EQ(1, FontCoreGetFontInfo(c, &n, &info, &t));
    EXPECT_EQ(1, FontCoreListChars(c, [](PfrCore*, uint32_t, void*) { return 0; }));
    EXPECT_EQ(1, FontCoreGetCharBox(c, 'A', box6));
    EXPECT_EQ(1, FontCoreSetOutput(c, &spec));
    EXPECT_EQ(1, FontCoreDrawChar(c, 'A', &x, &y));
    EXPECT_EQ(1, FontCoreGetCharAdvance(c, 'A', &x, &y));
    EXPECT_EQ(1, FontCoreDrawString(c, 0, 1, text, &x, &y));
    EXPECT_EQ(1, FontCoreMeasureString(c, 0, 1, text, &x, &y));
    EXPECT_EQ(1, FontCoreIsInvalid(c));
    EXPECT_EQ(1, FontCoreTransformPoint(c, 1, 1, &x, &y));
    EXPECT_EQ(1, FontCoreSetTransform(c, &t));
    EXPECT_EQ(1, FontCoreGetCharDeviceBox(c, 'A', box4));
    EXPECT_EQ(0u, FontCoreGetFontCount(c));
    EXPECT_EQ(0u, FontCoreGetCreatedCount(c));
    EXPECT_EQ(1, FontCoreIsInvalid(nullptr));
}

TEST(FontCoreOutput, GreyBitsAndOneBitGrey) {
    Ours o;
    const int32_t m[4] = {24 << 16, 0, 0, 24 << 16};
    ASSERT_EQ(0, openFontCore(dejavuRenderSet(), 200, false, 0, &o.canvas, o.h));
    EXPECT_EQ(0, FontCoreIsInvalid(o.h.core));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    FontCoreOutputSpec spec = canvasSpec(kPfrOutputGrey, 9, m);
    EXPECT_EQ(14, FontCoreSetOutput(o.h.core, &spec));
    spec = canvasSpec(kPfrOutputGrey, 0, m);
    EXPECT_EQ(14, FontCoreSetOutput(o.h.core, &spec));
    spec = canvasSpec(3, 8, m);
    EXPECT_EQ(8, FontCoreSetOutput(o.h.core, &spec));
    spec = canvasSpec(kPfrOutputGrey, 1, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    o.canvas.depth = 1;
    const Pixels grey1 = draw(o, 'A');
    EXPECT_EQ(0, o.canvas.greys);
    EXPECT_GT(o.canvas.runs, 0);
    spec = canvasSpec(kPfrOutputBitmap, 0, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    EXPECT_EQ(draw(o, 'A'), grey1);
}

// Two sources, two logical fonts each.
std::vector<uint8_t> twoFonts(const std::string& id, std::vector<uint16_t> codes) {
    SimpleGlyph g;
    g.contours = {rectContour(100, 0, 400, 500, true)};
    PfrBlockDef def = smallFontBlock({GlyphDef::simple(g)});
    def.physical[0].fontId = id;
    def.physical[0].chars.clear();
    for (uint16_t c : codes) def.physical[0].chars.push_back({c, 500, 0});
    def.logical.push_back({});
    return assemblePfr(def);
}

TEST(FontCoreSources, SelectSourceAndNumbers) {
    const std::vector<uint8_t> a = twoFonts("First", {'A'}), b = twoFonts("Second", {'B'});
    PfrSource s[2] = {};
    s[0].kind = s[1].kind = 2;
    s[0].data = a.data();
    s[0].context = static_cast<uint32_t>(a.size());
    s[1].data = b.data();
    s[1].context = static_cast<uint32_t>(b.size());
    static std::vector<uint8_t> block;
    PfrCore* core = nullptr;
    auto grant = [](uint32_t, uint32_t, uint32_t mx, uint32_t* granted, void*) -> void* {
        block.assign(mx, 0);
        *granted = mx;
        return block.data();
    };
    ASSERT_EQ(0, FontCoreOpen(&core, nullptr, 200, 2, s, grant, nullptr));
    EXPECT_EQ(4u, FontCoreGetFontCount(core));
    EXPECT_EQ(11, FontCoreSelectSource(core, 2));
    ASSERT_EQ(0, FontCoreSelectSource(core, 1));
    EXPECT_EQ(2u, FontCoreGetFontCount(core));
    EXPECT_EQ(5, FontCoreSelectFont(core, 2));
    ASSERT_EQ(0, FontCoreSelectFont(core, 1));
    uint32_t number = 99;
    PfrFontInfo info{};
    FontCoreTransform t{};
    ASSERT_EQ(0, FontCoreGetFontInfo(core, &number, &info, &t));
    EXPECT_EQ(1u, number);
    EXPECT_STREQ("Second", info.fontId);
    ASSERT_EQ(0, FontCoreSelectSource(core, -1));
    EXPECT_EQ(4u, FontCoreGetFontCount(core));
    ASSERT_EQ(0, FontCoreSelectFont(core, 3));
    ASSERT_EQ(0, FontCoreGetFontInfo(core, &number, &info, &t));
    EXPECT_EQ(3u, number);
    EXPECT_STREQ("Second", info.fontId);
    ASSERT_EQ(0, FontCoreSelectFont(core, 0));
    ASSERT_EQ(0, FontCoreGetFontInfo(core, &number, &info, &t));
    EXPECT_STREQ("First", info.fontId);
}

TEST(FontCoreStrings, ZeroEndSubstitutionAndMissingSubstitute) {
    Ours o;
    const int32_t m[4] = {24 << 16, 0, 0, 24 << 16};
    openDejaVu(o, kPfrOutputBitmap, 1, m);
    PfrCore* core = o.h.core;
    auto advanceOf = [&](uint32_t code) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(0, FontCoreGetCharAdvance(core, code, &x, &y));
        return x;
    };
    const uint8_t text[] = {'A', 'B', 0, 'C'};
    int32_t x = 0, y = 0;
    ASSERT_EQ(0, FontCoreDrawString(core, 0, 0, text, &x, &y));
    EXPECT_EQ(advanceOf('A') + advanceOf('B'), x);
    EXPECT_EQ(2, o.canvas.begins);
    // 0x2022 is not in the set.
    const uint16_t wide[] = {'A', 0x2022, 'B'};
    x = 0;
    EXPECT_EQ(7, FontCoreDrawString(core, kFontCoreWideCodes, 3, wide, &x, &y));
    EXPECT_EQ(advanceOf('A'), x);
    ASSERT_EQ(0, FontCoreSetSubstitute(core, '?'));
    x = 0;
    o.canvas.clear();
    ASSERT_EQ(0, FontCoreDrawString(core, kFontCoreWideCodes, 3, wide, &x, &y));
    EXPECT_EQ(advanceOf('A') + advanceOf('?') + advanceOf('B'), x);
    EXPECT_EQ(3, o.canvas.begins);
    ASSERT_EQ(0, FontCoreSetSubstitute(core, 0x2023));
    x = 0;
    EXPECT_EQ(7, FontCoreDrawString(core, kFontCoreWideCodes, 3, wide, &x, &y));
    EXPECT_EQ(advanceOf('A'), x);
    ASSERT_EQ(0, FontCoreClearSubstitute(core));
    // Measuring gives the same pen, rounding to whole pixels when asked.
    int32_t mx = 0, my = 0, dx = 0, dy = 0;
    ASSERT_EQ(0, FontCoreMeasureString(core, kFontCoreRoundX, 2, text, &mx, &my));
    ASSERT_EQ(0, FontCoreDrawString(core, kFontCoreRoundX, 2, text, &dx, &dy));
    EXPECT_EQ(0, mx & 0xFFFF);
    EXPECT_EQ(mx, dx);
}

TEST(FontCoreInfo, EmboldenedFontGrowsBoxAndStems) {
    SimpleGlyph g;
    g.contours = {rectContour(100, 0, 400, 500, true)};
    PfrBlockDef def = smallFontBlock({GlyphDef::simple(g)});
    def.physical[0].stdVStem = 80;
    def.physical[0].stdHStem = 70;
    def.physical[0].blues = {-20, 0, 500, 520};
    LogicalFontDef bold;
    bold.style = 2;
    bold.thickness = 50;
    def.logical.push_back(bold);
    const std::vector<uint8_t> block = assemblePfr(def);
    Ours o;
    ASSERT_EQ(0, openFontCore(block, 200, false, 0, &o.canvas, o.h));
    uint32_t number = 0;
    PfrFontInfo plain{}, info{};
    FontCoreTransform t{};
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    ASSERT_EQ(0, FontCoreGetFontInfo(o.h.core, &number, &plain, &t));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 1));
    ASSERT_EQ(0, FontCoreGetFontInfo(o.h.core, &number, &info, &t));
    EXPECT_EQ(1u, number);
    EXPECT_EQ(2, t.style);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(plain.bbox[i] + (i < 2 ? -125 : 125), info.bbox[i]);
    EXPECT_EQ(130, info.standardVStem);
    EXPECT_EQ(120, info.standardHStem);
    ASSERT_EQ(4, info.blueCount);
    EXPECT_EQ((std::vector<int16_t>{-20, 0, 550, 570}),
              std::vector<int16_t>(info.blues, info.blues + 4));
    // The character box and the device box of the filled font.
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    int16_t box[6];
    ASSERT_EQ(0, FontCoreGetCharBox(o.h.core, 'a', box));
    EXPECT_EQ((std::vector<int16_t>{500, 0, 100, 0, 400, 500}), std::vector<int16_t>(box, box + 6));
    const int32_t m[4] = {10 << 16, 0, 0, 10 << 16};
    const FontCoreOutputSpec spec = canvasSpec(kPfrOutputBitmap, 0, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    int32_t dbox[4];
    ASSERT_EQ(0, FontCoreGetCharDeviceBox(o.h.core, 'a', dbox));
    EXPECT_NEAR(dbox[0] / 65536.0, 1.0, 0.05);
    EXPECT_NEAR(dbox[3] / 65536.0, 5.0, 0.05);
    int32_t px = 0, py = 0;
    ASSERT_EQ(0, FontCoreTransformPoint(o.h.core, 100 << 16, 500 << 16, &px, &py));
    EXPECT_NEAR(px / 65536.0, 1.0, 0.01);
    EXPECT_NEAR(py / 65536.0, 5.0, 0.01);
}

}  // namespace
