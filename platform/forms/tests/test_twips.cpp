// Twips and pixels: rounding halves to even, forms placed in twips.
#include <forms/runtime.h>
#include <forms/twips.h>
#include <win/user.h>

#include "forms_test.h"

namespace formstest {
namespace {

using namespace win::forms;

TEST(Twips, PixelsRoundHalvesToEven) {
    struct Case {
        float twips;
        int pixels;
    };
    // At 15 twips a pixel, 22.5 is 1.5 pixels and gives 2, while 37.5 is 2.5 and also gives 2.
    // Rounding halves up would give 3 there, and 1 instead of 0 for 7.5.
    const Case cases[] = {{75, 5},   {22.5f, 2},   {37.5f, 2}, {52.5f, 4}, {5625, 375},
                          {7.5f, 0}, {-22.5f, -2}, {15, 1},    {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(TwipsToPixelsX(c.twips), c.pixels) << c.twips;
        EXPECT_EQ(TwipsToPixelsY(c.twips), c.pixels) << c.twips;
    }
    EXPECT_EQ(PixelsToTwipsX(5), 75.0f);
    EXPECT_EQ(PixelsToTwipsY(5), 75.0f);
    EXPECT_EQ(Screen.TwipsPerPixelX(), 15.0f);
    EXPECT_EQ(Screen.TwipsPerPixelY(), 15.0f);
}

TEST(Twips, RoundHalfEvenTable) {
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
    // Values beyond the range of int stop at its ends instead of overflowing. The lowest int is
    // written as a subtraction because 2147483648 does not fit in an int.
    EXPECT_EQ(RoundHalfEven(1e12), 2147483647);
    EXPECT_EQ(RoundHalfEven(-1e12), -2147483647 - 1);
}

class TwipsForm : public FormsTest {};

TEST_F(TwipsForm, FormMovedInTwipsLandsOnPixels) {
    Form f("frmTwips");
    Load(f);
    f.Move(1500, 1500, 6000, 4500);
    win::RECT r{};
    ASSERT_TRUE(win::GetWindowRect(f.hWnd(), &r));
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right - r.left, 400);
    EXPECT_EQ(r.bottom - r.top, 300);
    EXPECT_EQ(f.Width(), 6000.0f);
    // The scale sizes equal the outer ones, so no border or title bar is taken off the form.
    EXPECT_EQ(f.ScaleWidth(), 6000.0f);
    EXPECT_EQ(f.ScaleHeight(), 4500.0f);
    // A width set by code stays exact and gives its pixels.
    f.SetWidth(5625);
    ASSERT_TRUE(win::GetWindowRect(f.hWnd(), &r));
    EXPECT_EQ(r.right - r.left, 375);
    EXPECT_EQ(f.Width(), 5625.0f);
    // A width that is no whole pixel keeps its twips.
    f.SetWidth(5632.5f);
    // 5632.5 twips are 375.5 pixels, which round to the even 376. Width must answer the twips that
    // were set, not the 5640 that 376 pixels would convert back to.
    EXPECT_EQ(f.Width(), 5632.5f);
    ASSERT_TRUE(win::GetWindowRect(f.hWnd(), &r));
    EXPECT_EQ(r.right - r.left, 376);
}

}  // namespace
}  // namespace formstest
