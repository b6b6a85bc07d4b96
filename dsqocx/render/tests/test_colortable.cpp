// Colour tables: the standard tables' nearest indices, the shared tables'
// lifetime and the cube palette laid out around the display's static colours.
#include <afx/gdiobject.h>
#include <gtest/gtest.h>
#include <win/dc.h>
#include <win/palette.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "core/memblock.h"
#include "render/raster/colortable.h"

using namespace dsq;

namespace {

struct NearestCase {
    ColorTableKind kind;
    RgbColor colour;
    int32_t index;
};

TEST(ColorTable, NearestIndexOfTheStandardTables) {
    // Index 72 is 2 * 36, the place of red 102 = 2 * 51 in a cube of six steps per channel, and
    // 216 is the first index past such a cube. The two greys put the change from black to white
    // between 128 and 140.
    const NearestCase cases[] = {
        {ColorTableKind::ColorCube, {0, 0, 0}, 0},
        {ColorTableKind::ColorCube, {128, 0, 0}, 250},
        {ColorTableKind::ColorCube, {130, 125, 5}, 252},
        {ColorTableKind::ColorCube, {192, 192, 192}, 254},
        {ColorTableKind::ColorCube, {85, 0, 0}, 216},
        {ColorTableKind::ColorCube, {102, 0, 0}, 72},
        {ColorTableKind::SixteenColors, {255, 255, 0}, 14},
        {ColorTableKind::SixteenColors, {250, 250, 250}, 15},
        {ColorTableKind::SixteenColors, {100, 100, 100}, 10},
        {ColorTableKind::BlackWhite, {128, 128, 128}, 0},
        {ColorTableKind::BlackWhite, {140, 140, 140}, 1},
    };
    for (const NearestCase& c : cases) {
        const ColorTableC table(c.kind);
        EXPECT_EQ(table.NearestIndex(c.colour), c.index)
            << int(c.kind) << ": " << int(c.colour.red) << ", " << int(c.colour.green) << ", "
            << int(c.colour.blue);
        EXPECT_EQ(table.NearestIndex(c.colour.red, c.colour.green, c.colour.blue), c.index);
    }
}

// An index of -1 and one equal to the count lie just outside the entries on either side. Both must
// give black instead of reading beyond the table, and so must index 2 of a table with two entries.
TEST(ColorTable, ColoursOutsideTheTableAreBlack) {
    for (ColorTableKind kind :
         {ColorTableKind::ColorCube, ColorTableKind::SixteenColors, ColorTableKind::BlackWhite}) {
        const ColorTableC table(kind);
        EXPECT_EQ(table.GetColor(table.count), (RgbColor{0, 0, 0}));
        EXPECT_EQ(table.GetColor(-1), (RgbColor{0, 0, 0}));
        EXPECT_EQ(table.GetColor(table.count - 1), table.entries[table.count - 1]);
    }
    const RgbColor own[2] = {{1, 2, 3}, {4, 5, 6}};
    const ColorTableC table(8, own, 2);
    EXPECT_EQ(table.GetColor(1), own[1]);
    EXPECT_EQ(table.GetColor(2), (RgbColor{0, 0, 0}));
}

// Runs through all 16,777,216 colours. Disagreements are counted and checked once, so a broken
// overload gives one failure and not millions.
TEST(ColorTable, CubeOverloadsAgreeOnEveryColour) {
    const ColorTableC cube(ColorTableKind::ColorCube);
    int disagreements = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const RgbColor c{uint8_t(r), uint8_t(g), uint8_t(b)};
                disagreements += cube.NearestIndex(c) != cube.NearestIndex(c.red, c.green, c.blue);
            }
    EXPECT_EQ(disagreements, 0);
}

// Black is equally far from entries 0 and 2, which are the same colour, and the lower index wins.
// For {180, 20, 0} the squared distance is 800 to entry 1 and 29100 to the other two.
TEST(ColorTable, OwnTablesTakeTheNearestEntryFirstOfEquals) {
    const RgbColor own[3] = {{10, 10, 10}, {200, 0, 0}, {10, 10, 10}};
    const ColorTableC table(8, own, 3);
    EXPECT_EQ(table.NearestIndex(RgbColor{0, 0, 0}), 0);
    EXPECT_EQ(table.NearestIndex(RgbColor{180, 20, 0}), 1);
}

// The count covers the whole process, so the test needs every table made earlier in the run to be
// gone. The entries and maps are copied into vectors because the shared ones vanish with the last
// table that uses them. The tables built afterwards must match the copies byte for byte.
TEST(ColorTable, SharedTablesAreRebuiltIdentically) {
    ASSERT_EQ(LivingColorTables(), 0u);
    std::vector<RgbColor> cube, sixteen;
    std::vector<uint8_t> cubeMap, sixteenMap;
    {
        const ColorTableC a(ColorTableKind::ColorCube);
        const ColorTableC b(ColorTableKind::SixteenColors);
        EXPECT_EQ(LivingColorTables(), 2u);
        cube.assign(a.entries, a.entries + 256);
        sixteen.assign(b.entries, b.entries + 16);
        cubeMap.assign(CubeInverseMap(), CubeInverseMap() + 4096);
        sixteenMap.assign(SixteenColorMap(), SixteenColorMap() + 512);
        const ColorTableC copy(a);
        EXPECT_EQ(copy.entries, a.entries);  // shared, not copied
    }
    EXPECT_EQ(LivingColorTables(), 0u);
    EXPECT_EQ(CubeInverseMap(), nullptr);
    EXPECT_EQ(SixteenColorMap(), nullptr);
    const ColorTableC a(ColorTableKind::ColorCube);
    const ColorTableC b(ColorTableKind::SixteenColors);
    EXPECT_EQ(std::vector<RgbColor>(a.entries, a.entries + 256), cube);
    EXPECT_EQ(std::vector<RgbColor>(b.entries, b.entries + 16), sixteen);
    EXPECT_EQ(std::vector<uint8_t>(CubeInverseMap(), CubeInverseMap() + 4096), cubeMap);
    EXPECT_EQ(std::vector<uint8_t>(SixteenColorMap(), SixteenColorMap() + 512), sixteenMap);
}

// Depth 4 replaces the three own entries by the sixteen standard colours. Depth 3 has no standard
// table, and the kind stays as it was.
TEST(ColorTable, SetDepthBecomesTheStandardTable) {
    const RgbColor own[3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    ColorTableC table(8, own, 3);
    table.SetDepth(4);
    EXPECT_EQ(table.Kind(), ColorTableKind::SixteenColors);
    EXPECT_EQ(table.count, 16);
    table.SetDepth(3);
    EXPECT_EQ(table.Kind(), ColorTableKind::SixteenColors);
}

// ---- The cube palette on a palette display ----

class PaletteDisplay : public ::testing::Test {
  protected:
    // The palette mode belongs to the simulated display and outlives a test. Putting it back here
    // also covers tests that stop at a failed assertion.
    void TearDown() override { win::SetDisplayPaletteMode(0, 0, nullptr); }

    static std::vector<win::PALETTEENTRY> SystemPalette() {
        std::vector<win::PALETTEENTRY> s(256);
        win::HDC dc = win::CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
        const int size = win::GetDeviceCaps(dc, win::SIZEPALETTE);
        // The size comes from the display, so a 16-colour one gives 16 entries and not 256.
        s.resize(size_t(size));
        win::GetSystemPaletteEntries(dc, 0, win::UINT(size), s.data());
        win::DeleteDC(dc);
        return s;
    }

    // The caller owns the block that BuildLogPalette returns, so the entries are copied out before
    // it is freed. They are reached by their offset because LOGPALETTE declares an array of one
    // entry, while palNumEntries of them follow.
    static std::vector<win::PALETTEENTRY> CubePalette() {
        const ColorTableC cube(ColorTableKind::ColorCube);
        win::LOGPALETTE* lp = cube.BuildLogPalette();
        const auto* e = reinterpret_cast<const win::PALETTEENTRY*>(
            reinterpret_cast<const uint8_t*>(lp) + offsetof(win::LOGPALETTE, palPalEntry));
        std::vector<win::PALETTEENTRY> entries(e, e + lp->palNumEntries);
        EXPECT_EQ(lp->palVersion, 0x300);
        FreeBlock(lp);
        return entries;
    }
};

// Compares the three channels only, as a palette entry's flags have no counterpart in a table
// colour.
bool SameColour(const win::PALETTEENTRY& e, const RgbColor& c) {
    return e.peRed == c.red && e.peGreen == c.green && e.peBlue == c.blue;
}

TEST_F(PaletteDisplay, TrueColourDisplayGivesTheCubeInOrder) {
    const std::vector<win::PALETTEENTRY> p = CubePalette();
    const ColorTableC cube(ColorTableKind::ColorCube);
    ASSERT_EQ(p.size(), 256u);
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(SameColour(p[size_t(i)], cube.entries[i])) << i;
}

// The 20 static colours take entries 0 to 9 and 246 to 255, which leaves 236 places. Sixteen of
// them are exact cube colours, so 240 cube colours are still without a place and four have to be
// dropped.
TEST_F(PaletteDisplay, StandardStaticsKeepTheirPlacesAndFourCubeColoursMakeRoom) {
    ASSERT_TRUE(win::SetDisplayPaletteMode(256, 20, nullptr));
    const std::vector<win::PALETTEENTRY> system = SystemPalette();
    const std::vector<win::PALETTEENTRY> p = CubePalette();
    ASSERT_EQ(p.size(), 256u);
    const ColorTableC cube(ColorTableKind::ColorCube);
    std::vector<bool> inPalette(256, false);
    int matched = 0;
    for (int i = 0; i < 20; ++i) {
        // Static colours 10 to 19 sit at the top end: 236 + 10 = 246 up to 236 + 19 = 255.
        const size_t at = i < 10 ? size_t(i) : size_t(236 + i);
        // Three bytes cover red, green and blue and leave out the flags.
        EXPECT_EQ(std::memcmp(&p[at], &system[at], 3), 0) << at;
        const int k = cube.NearestIndex(system[at].peRed, system[at].peGreen, system[at].peBlue);
        if (SameColour(system[at], cube.entries[k])) {
            ++matched;
            inPalette[size_t(k)] = true;
        }
    }
    EXPECT_EQ(matched, 16);
    // These are the four dropped colours. They must not be among the matched ones, and marking
    // them as placed makes the loop below pass over them.
    for (int k : {255, 244, 237, 241}) {
        EXPECT_FALSE(inPalette[size_t(k)]);
        inPalette[size_t(k)] = true;
    }
    // The remaining cube colours, in order, fill entries 10 to 245.
    size_t at = 10;
    for (int k = 0; k < 256; ++k) {
        if (inPalette[size_t(k)]) continue;
        // Stops before entry 246, where the upper static colours begin, if more cube colours
        // remain than expected.
        ASSERT_LT(at, 246u);
        EXPECT_TRUE(SameColour(p[at], cube.entries[k])) << "entry " << at << ", cube " << k;
        ++at;
    }
    EXPECT_EQ(at, 246u);
}

// Uses made-up static colours, the first {3, 7, 251} and the last {22, 45, 232}, to show that they
// are taken from the display and not assumed to be the standard ones.
TEST_F(PaletteDisplay, StaticsOutsideTheCubeStillKeepTheirPlaces) {
    win::PALETTEENTRY statics[20];
    for (int i = 0; i < 20; ++i)
        statics[i] = {uint8_t(3 + i), uint8_t(7 + 2 * i), uint8_t(251 - i), 0};
    ASSERT_TRUE(win::SetDisplayPaletteMode(256, 20, statics));
    const std::vector<win::PALETTEENTRY> p = CubePalette();
    ASSERT_EQ(p.size(), 256u);
    for (int i = 0; i < 20; ++i) {
        const size_t at = i < 10 ? size_t(i) : size_t(236 + i);
        EXPECT_EQ(std::memcmp(&p[at], &statics[i], 3), 0) << at;
    }
}

// With 16 static colours the upper eight follow the lower eight directly, at entries 8 to 15, and
// not at the end of the 256-entry palette. The two comparisons walk inwards from both ends of that
// range.
TEST_F(PaletteDisplay, SixteenColourDisplayKeepsItsStatics) {
    ASSERT_TRUE(win::SetDisplayPaletteMode(16, 16, nullptr));
    const std::vector<win::PALETTEENTRY> system = SystemPalette();
    const std::vector<win::PALETTEENTRY> p = CubePalette();
    ASSERT_EQ(p.size(), 256u);
    ASSERT_EQ(system.size(), 16u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(std::memcmp(&p[i], &system[i], 3), 0) << i;
        EXPECT_EQ(std::memcmp(&p[15 - i], &system[15 - i], 3), 0) << 15 - i;
    }
}

// The table keeps the palette it makes and returns the same one at the next call. ReleasePalette
// clears the field.
TEST_F(PaletteDisplay, GetPaletteMakesOnePaletteOfTheTable) {
    ColorTableC table(ColorTableKind::SixteenColors);
    afx::Palette* palette = table.GetPalette();
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(table.GetPalette(), palette);
    table.ReleasePalette();
    EXPECT_EQ(table.palette, nullptr);
}

}  // namespace
