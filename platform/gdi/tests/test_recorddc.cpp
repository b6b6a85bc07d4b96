// Recording DCs: the device they report, the stretches they keep, and the
// pixels those stretches draw.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include "gditest.h"

namespace {

using namespace win;
using gditest::OwnedDc;

TEST(RecordingDc, ReportsItsDeviceAndRefusesBadOnes) {
    OwnedDc dc(CreateRecordingDC({40, 30, 600, 300, 1}));
    ASSERT_TRUE(dc.h);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 40);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 30);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
    RECT clip;
    EXPECT_EQ(GetClipBox(dc, &clip), SIMPLEREGION);
    EXPECT_EQ(clip.right, 40);
    EXPECT_EQ(clip.bottom, 30);
    EXPECT_EQ(GetRecordedStretches(dc, nullptr, 0), 0);

    for (const RecordingDevice& bad :
         {RecordingDevice{0, 1, 300, 300, 24}, RecordingDevice{1, 70000, 300, 300, 24},
          RecordingDevice{1, 1, 0, 300, 24}, RecordingDevice{1, 1, 300, 300, 8}})
        EXPECT_FALSE(CreateRecordingDC(bad));

    OwnedDc screen(CreateScreenDC(4, 4, 24, 1));
    EXPECT_EQ(GetRecordedStretches(screen, nullptr, 0), -1);
    EXPECT_EQ(GetRecordedStretches(HDC(12345u), nullptr, 0), -1);
}

TEST(RecordingDc, KeepsEachStretchWithTheModeInForceAndDrawsIt) {
    OwnedDc dc(CreateRecordingDC({8, 6, 300, 300, 24}));
    ASSERT_TRUE(dc.h);
    gditest::DibSpec spec;
    spec.width = 2;
    spec.height = 3;
    spec.bitCount = 1;
    spec.colours = {RGB(0, 0, 0), RGB(255, 255, 255)};
    const gditest::Dib dib = gditest::makeDib(spec, [](int x, int) { return uint32_t(x); });
    SetStretchBltMode(dc, HALFTONE);
    EXPECT_EQ(
        StretchDIBits(dc, 1, 0, 4, 6, 0, 0, 2, 3, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
        3);
    SetStretchBltMode(dc, BLACKONWHITE);
    EXPECT_EQ(
        StretchDIBits(dc, 6, 1, 2, 1, 0, 2, 1, 1, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCAND),
        1);
    // A refused call is not kept.
    EXPECT_EQ(
        StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, dib.info(), DIB_RGB_COLORS, SRCCOPY), 0);

    RecordedStretch r[3];
    ASSERT_EQ(GetRecordedStretches(dc, r, 3), 2);
    EXPECT_EQ(r[0].xDest, 1);
    EXPECT_EQ(r[0].wDest, 4);
    EXPECT_EQ(r[0].hDest, 6);
    EXPECT_EQ(r[0].dibWidth, 2);
    EXPECT_EQ(r[0].dibHeight, 3);
    EXPECT_EQ(r[0].bitCount, 1);
    EXPECT_EQ(r[0].rop, SRCCOPY);
    EXPECT_EQ(r[0].stretchMode, HALFTONE);
    EXPECT_EQ(r[1].wDest, 2);
    EXPECT_EQ(r[1].ySrc, 2);
    EXPECT_EQ(r[1].rop, SRCAND);
    EXPECT_EQ(r[1].stretchMode, BLACKONWHITE);

    const std::vector<COLORREF> px = gditest::readDc(dc, 8, 6);
    const std::vector<gditest::Legend> legend = {{'.', RGB(255, 255, 255)}, {'#', RGB(0, 0, 0)}};
    // clang-format off
    const std::vector<std::string> want = {
        ".##.....",
        ".##...##",
        ".##.....",
        ".##.....",
        ".##.....",
        ".##.....",
    };
    // clang-format on
    EXPECT_EQ(gditest::showRaster(px, 8, legend),
              gditest::showRaster(gditest::raster(want, legend), 8, legend));
}

}  // namespace
