// Recording DCs: the device they report, the stretches they keep, and the
// pixels those stretches draw.
#include <gtest/gtest.h>
#include <win/gdi.h>

#include "gditest.h"

namespace {

using namespace win;
using gditest::OwnedDc;

// Checks a DC that acts as a printer and remembers what was sent to it. It is made from a
// RecordingDevice, whose size, resolution and depth come back through GetDeviceCaps; accepted
// StretchDIBits calls are both drawn into its pixels and put on a list, and line escapes go on a
// second list. GetRecordedStretches and GetRecordedEscapes return how many entries there are, also
// for a null array, and -1 for a handle that is not a recording DC.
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

    // One value is wrong in each: a width of 0, a height of 70000, a horizontal resolution of 0,
    // and a depth of 8 bits.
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
    // The pixel value is its x, an index into the two colours, so the left column is black and the
    // right one white.
    const gditest::Dib dib = gditest::makeDib(spec, [](int x, int) { return uint32_t(x); });
    SetStretchBltMode(dc, HALFTONE);
    EXPECT_EQ(
        StretchDIBits(dc, 1, 0, 4, 6, 0, 0, 2, 3, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCCOPY),
        3);
    // Changed between the two calls, so that each record must hold the mode of its own moment and
    // not the last one set.
    SetStretchBltMode(dc, BLACKONWHITE);
    // Takes the single black pixel at 0, 2 of the source and widens it to two; SRCAND with black
    // gives black on the white page.
    EXPECT_EQ(
        StretchDIBits(dc, 6, 1, 2, 1, 0, 2, 1, 1, dib.bits(), dib.info(), DIB_RGB_COLORS, SRCAND),
        1);
    // A refused call is not kept.
    EXPECT_EQ(
        StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, dib.info(), DIB_RGB_COLORS, SRCCOPY), 0);

    // There is room for a third record, which the refused call would fill if it had been kept.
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

    // The first stretch doubles the bitmap from x = 1: black lands on columns 1 and 2, white on 3
    // and 4. The second adds the two black pixels at the right of row 1.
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

// The technology and line escapes a test gives a recording DC; none by
// default.
TEST(RecordingDc, AnswersTheEscapesItWasGiven) {
    // Asks whether an escape is supported; its number is passed as four bytes of input.
    const auto query = [](HDC dc, int32_t escape) {
        return Escape(dc, QUERYESCSUPPORT, 4, reinterpret_cast<LPCSTR>(&escape), nullptr);
    };
    RecordingDevice plain;
    plain.width = plain.height = 10;
    OwnedDc bare(CreateRecordingDC(plain));
    char text[16] = {};
    EXPECT_EQ(query(bare, GETTECHNOLOGY), 0);
    EXPECT_EQ(query(bare, SETLINEJOIN), 0);
    EXPECT_EQ(ExtEscape(bare, GETTECHNOLOGY, 0, nullptr, sizeof text, text), 0);
    const int32_t join = 2;
    // Without lineEscapes the call answers 0 and leaves nothing on the list.
    EXPECT_EQ(Escape(bare, SETLINEJOIN, 4, reinterpret_cast<LPCSTR>(&join), nullptr), 0);
    EXPECT_EQ(GetRecordedEscapes(bare, nullptr, 0), 0);

    RecordingDevice given = plain;
    given.technology = "DOSSANE";
    given.lineEscapes = true;
    OwnedDc dc(CreateRecordingDC(given));
    EXPECT_EQ(query(dc, GETTECHNOLOGY), 1);
    EXPECT_EQ(query(dc, SETMITERLIMIT), 1);
    EXPECT_EQ(query(dc, GETPHYSPAGESIZE), 0);
    EXPECT_EQ(ExtEscape(dc, GETTECHNOLOGY, 0, nullptr, 7, text), SP_ERROR);  // no room for the 0
    EXPECT_EQ(ExtEscape(dc, GETTECHNOLOGY, 0, nullptr, sizeof text, text), 1);
    EXPECT_STREQ(text, "DOSSANE");
    // A value the DC would not answer with, so the check below proves that the old join was
    // written.
    int32_t old = -5;
    const int32_t bad = -1;
    EXPECT_EQ(ExtEscape(dc, SETLINEJOIN, 4, reinterpret_cast<LPCSTR>(&join), 4,
                        reinterpret_cast<LPSTR>(&old)),
              1);
    EXPECT_EQ(old, 1);  // round at first
    // Answers 0 for the bad value but is recorded all the same, as sent[1] shows, unlike a refused
    // stretch. Queries and GETTECHNOLOGY leave no record, so the count is 2.
    EXPECT_EQ(Escape(dc, SETLINECAP, 4, reinterpret_cast<LPCSTR>(&bad), nullptr), 0);
    RecordedEscape sent[3];
    ASSERT_EQ(GetRecordedEscapes(dc, sent, 3), 2);
    EXPECT_EQ(sent[0].escape, SETLINEJOIN);
    EXPECT_EQ(sent[0].value, 2);
    EXPECT_EQ(sent[1].escape, SETLINECAP);
    EXPECT_EQ(sent[1].value, -1);
    EXPECT_EQ(GetRecordedEscapes(HDC(), nullptr, 0), -1);
}

}  // namespace
