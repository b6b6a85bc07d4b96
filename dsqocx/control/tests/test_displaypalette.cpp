// The display palette: none on a true-colour screen, the colour cube or the
// sixteen colours on a palette screen, and the screen asked only once.
#include <gtest/gtest.h>
#include <win/palette.h>

#include "control/framework/displaypalette.h"
#include "render/raster/colortable.h"

using namespace dsq;

namespace {

class DisplayPalette : public ::testing::Test {
  protected:
    void TearDown() override { win::SetDisplayPaletteMode(0, 0, nullptr); }
};

TEST_F(DisplayPalette, TrueColourScreenNeedsNone) {
    DisplayPaletteC p(true);
    EXPECT_FALSE(p.Ensure());
    EXPECT_EQ(p.colorTable, nullptr);
    EXPECT_TRUE(p.noPalette);
}

struct ModeCase {
    win::UINT size, reserved;
    int32_t bits;
    ColorTableKind kind;
};

TEST_F(DisplayPalette, PaletteScreensGetTheTableOfTheirDepth) {
    const ModeCase cases[] = {
        {256, 20, 8, ColorTableKind::ColorCube},
        {16, 16, 4, ColorTableKind::SixteenColors},
    };
    for (const ModeCase& c : cases) {
        ASSERT_TRUE(win::SetDisplayPaletteMode(c.size, c.reserved, nullptr));
        DisplayPaletteC p(true);
        ASSERT_TRUE(p.Ensure()) << c.size;
        ASSERT_NE(p.colorTable, nullptr);
        EXPECT_EQ(p.colorTable->bits, c.bits);
        EXPECT_EQ(p.colorTable->Kind(), c.kind);
        EXPECT_EQ(p.displayDepth, c.bits);
        ColorTableC* table = p.colorTable;
        EXPECT_TRUE(p.Ensure());
        EXPECT_EQ(p.colorTable, table);
        EXPECT_NE(table->GetPalette(), nullptr);
    }
}

TEST_F(DisplayPalette, FailedTestIsNotRepeated) {
    DisplayPaletteC p(true);
    EXPECT_FALSE(p.Ensure());
    // Were the screen asked again, it would now answer with a palette.
    ASSERT_TRUE(win::SetDisplayPaletteMode(256, 20, nullptr));
    EXPECT_FALSE(p.Ensure());
    EXPECT_EQ(p.colorTable, nullptr);
}

TEST_F(DisplayPalette, DisabledMakesNone) {
    ASSERT_TRUE(win::SetDisplayPaletteMode(256, 20, nullptr));
    DisplayPaletteC p(false);
    EXPECT_FALSE(p.Ensure());
    EXPECT_EQ(p.colorTable, nullptr);
}

}  // namespace
