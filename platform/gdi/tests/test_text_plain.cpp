// Text in a process without a Qt GUI application (no QRawFont there): the
// glyphs come from their outlines, at the same advances.
#include <QCoreApplication>

#include "fonttest.h"

namespace {

using namespace win;
using fonttest::logFont;
using fonttest::Selected;
using gditest::OwnedDc;

TEST(TextWithoutGuiApplication, GlyphsAreDrawnAtTheirAdvances) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    qvtest::PrivateFontConfig fonts(qvtest::PrivateFontConfig::DejaVu);
    ASSERT_TRUE(fonts.ok());
    constexpr int kWidth = 200, kHeight = 60;
    OwnedDc whole(CreateScreenDC(kWidth, kHeight, 24, 1)),
        apart(CreateScreenDC(kWidth, kHeight, 24, 1));
    Selected a(whole, logFont("DejaVu Sans", -24)), b(apart, logFont("DejaVu Sans", -24));
    SetBkMode(whole, TRANSPARENT);
    SetBkMode(apart, TRANSPARENT);
    ASSERT_TRUE(TextOutA(whole, 5, 10, "Type", 4));
    INT widths[4];
    ASSERT_TRUE(GetCharWidthA(apart, 'T', 'T', widths));
    int x = 5;
    for (char c : {'T', 'y', 'p', 'e'}) {
        INT w = 0;
        GetCharWidthA(apart, UINT(c), UINT(c), &w);
        TextOutA(apart, x, 10, &c, 1);
        x += w;
    }
    const std::vector<COLORREF> p = fonttest::pixels(whole, kWidth, kHeight);
    EXPECT_EQ(p, fonttest::pixels(apart, kWidth, kHeight));
    const RECT ink = fonttest::inkBox(p, kWidth, RGB(255, 255, 255));
    EXPECT_GE(ink.left, 3);  // "T" may start a little left of its origin
    EXPECT_LE(ink.right, x + 1);
    EXPECT_GT(ink.bottom - ink.top, 15);
}

}  // namespace
