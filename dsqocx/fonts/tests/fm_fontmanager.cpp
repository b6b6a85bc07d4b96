// The font manager on the private font configuration: metrics measured at
// 4096 pixels against FreeType's values of the same face, the metrics
// cache, the availability test, string widths, and the fitting of device
// fonts on screen and printer DCs (the fonts counted at the text engine).
#include <afx/dc.h>
#include <fonttest.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include <win/dc.h>
#include <win/print.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fonts/fontmanager.h"
#include "fonts/installedfonts.h"
#include "fonts/tests/fm_support.h"

namespace {

using namespace dsq;
using qvtest::PrivateFontConfig;

// The manager is a member, so each test gets a new one with empty caches and can count fonts from
// zero. It is constructed after the suite's set-up has put the private fonts in place.
class Manager
    : public fonttest::WithFonts<PrivateFontConfig::Liberation | PrivateFontConfig::DejaVu> {
  protected:
    static void SetUpTestSuite() {
        // No print server: the printer list is the layer's own.
        setenv("CUPS_SERVER", "/nonexistent/qv-no-server.sock", 1);
        // This static function hides the one of the base class, so the base must be called
        // explicitly or the private fonts are never set up. The variable is set beforehand so that
        // it already holds for whatever the base starts.
        WithFonts::SetUpTestSuite();
    }
    FontManagerC manager{nullptr, 0, 0};
};

// Height and sample width stay 0 unless given, so the metrics count as unknown. Tests that need
// them known call ComputeMetrics first.
FontDescriptorC descriptor(const char* face, int16_t weight = 400, bool italic = false,
                           Fixed sample = 0, uint32_t familyClass = 0) {
    return FontDescriptorC(face, weight, italic, false, false, kCharSetAnsi, familyClass, 0, 0,
                           sample);
}

// Unicode of the Windows-1252 bytes 0x80 to 0x9F (0: undefined).
constexpr uint16_t kHigh1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

TEST_F(Manager, MetricsAtTwelvePointsAreFreeTypesLinearValues) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, fonts().fontFile("DejaVuSans.ttf").c_str(), 0, &face), 0);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    // Turns font units into 16.16 points at 12 points. With 2048 units per em, one unit becomes 12
    // / 2048 * 65536 = 384.
    const double toFixed = 12.0 / face->units_per_EM * 65536.0;

    FontMetricsC m;
    manager.GetMetrics(nullptr, descriptor("DejaVu Sans"), 12 * kFixedOne, kFixedOne, m, false);
    EXPECT_NEAR(m.height, (os2->usWinAscent + os2->usWinDescent) * toFixed, 1.0);
    EXPECT_NEAR(m.ascent, os2->usWinAscent * toFixed, 1.0);
    for (int code = 0; code < 256; ++code) {
        // Outside 0x80 to 0x9F the code page agrees with Unicode, so the byte is the character
        // itself. Byte 0x80 takes entry 0, the euro sign. Undefined bytes, and byte 0, fall to
        // glyph 0, and the manager is expected to report the advance of that missing-character
        // glyph for them.
        const uint32_t unicode = code >= 0x80 && code < 0xA0 ? kHigh1252[code - 0x80] : code;
        const FT_UInt glyph = unicode ? FT_Get_Char_Index(face, unicode) : 0;
        FT_Fixed advance = 0;
        // FT_LOAD_NO_SCALE yields the advance in font units, free of hinting and pixel rounding,
        // so the tolerance below can be a single 65536th of a point.
        ASSERT_EQ(FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance), 0);
        EXPECT_NEAR(m.widths[code], advance * toFixed, 1.0) << code;
    }
    for (uint8_t b : m.classification) EXPECT_EQ(b, 0);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // A size that is not a multiple of 1/16 point scales the same.
    FontMetricsC odd;
    // The size grows by one part in 786432, which moves the width of a glyph about one em wide by
    // roughly one unit. The tolerance of 2 leaves room for that and for rounding.
    manager.GetMetrics(nullptr, descriptor("DejaVu Sans"), 12 * kFixedOne + 1, kFixedOne, odd,
                       false);
    EXPECT_NEAR(odd.widths[int{'W'}], m.widths[int{'W'}], 2);
}

TEST_F(Manager, MetricsComeFromTheCacheAndIdleEntriesBeyondFortyGo) {
    fmtest::EngineCounter counter;
    FontMetricsC first, second;
    const FontDescriptorC d = descriptor("DejaVu Sans");
    manager.GetMetrics(nullptr, d, 10 * kFixedOne, kFixedOne, first, false);
    EXPECT_EQ(counter.fonts.size(), 1u);
    // The measuring height does not depend on the 10 points asked for; the result is scaled down
    // from 4096 pixels afterwards.
    EXPECT_EQ(counter.fonts[0].lfHeight, -4096);
    counter.reset();
    manager.GetMetrics(nullptr, d, 10 * kFixedOne, kFixedOne, second, false);
    EXPECT_EQ(counter.fonts.size(), 0u);
    EXPECT_EQ(std::memcmp(first.widths, second.widths, sizeof first.widths), 0);
    EXPECT_EQ(first.height, second.height);
    // Sizes 20 to 64 each need an entry of their own. Together with the one for 10 points that
    // makes 46, so six have to go to reach the limit of 40.
    for (int i = 0; i < 45; ++i) {
        FontMetricsC m;
        manager.GetMetrics(nullptr, d, (20 + i) * kFixedOne, kFixedOne, m, false);
    }
    EXPECT_EQ(manager.GetMetricsCache().GetCount(), 40);
    // GetMetrics has to release the entry it used, because an entry still in use could not be
    // dropped and the cache would outgrow its limit.
    EXPECT_EQ(manager.GetMetricsCache().GetHead()->useCount, 0);
}

TEST_F(Manager, HorizontalScaleWidensTheMeasuredFont) {
    fmtest::EngineCounter counter;
    FontMetricsC plain, wide;
    const FontDescriptorC d = descriptor("DejaVu Sans");
    manager.GetMetrics(nullptr, d, 12 * kFixedOne, kFixedOne, plain, false);
    counter.reset();
    manager.GetMetrics(nullptr, d, 12 * kFixedOne, 2 * kFixedOne, wide, false);
    // The scaled request makes two fonts although the unscaled metrics were cached just before:
    // one at natural width for the text metrics, then one with an explicit width for the character
    // widths.
    ASSERT_EQ(counter.fonts.size(), 2u);
    EXPECT_EQ(counter.fonts[0].lfWidth, 0);
    EXPECT_GT(counter.fonts[1].lfWidth, 0);
    // The text metrics stay those of the unscaled font; the widths double.
    EXPECT_EQ(wide.averageWidth, plain.averageWidth);
    EXPECT_NEAR(wide.widths[int{'M'}], 2.0 * plain.widths[int{'M'}], plain.widths[int{'M'}] * 0.02);
}

TEST_F(Manager, FacesAreAvailableOnlyWhenReallyInstalled) {
    struct Case {
        FontDescriptorC d;
        int32_t available;
    };
    // A present family is not enough. Weight 900 fails because the engine would draw it with the
    // bold face, whereas bold italic passes because such a face exists. Arial and Courier would
    // merely be substituted, which counts as missing.
    const Case cases[] = {
        {descriptor("DejaVu Sans"), 1},      {descriptor("DejaVu Sans", 700, true), 1},
        {descriptor("DejaVu Sans", 900), 0},                            // drawn in the bold face
        {descriptor("DejaVu Sans Mono"), 1}, {descriptor("Arial"), 0},  // drawn in Liberation Sans
        {descriptor("Courier"), 0},          {descriptor("Liberation Serif"), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.IsFaceAvailable(nullptr, c.d), c.available) << c.d.faceName;
}

TEST_F(Manager, CourierIsCourierNewAndTheOldRasterNamesNeverAvailable) {
    fmtest::FamilyFonts added({"Courier New", "Helv", "Tms Rmn"});
    // Without this check the refusals of Helv and Tms Rmn below would prove nothing, since they
    // would also come about if the families had not been added.
    ASSERT_EQ(added.count(), 3u);
    fmtest::EngineCounter counter;
    EXPECT_EQ(manager.IsFaceAvailable(nullptr, descriptor("Courier")), 1);
    // The question is put to the engine with a single small font of 32 pixels, and the name has
    // already been changed to Courier New by then.
    ASSERT_EQ(counter.fonts.size(), 1u);
    EXPECT_STREQ(counter.fonts[0].lfFaceName, "Courier New");
    EXPECT_EQ(counter.fonts[0].lfHeight, -32);
    EXPECT_EQ(counter.fonts[0].lfOutPrecision, win::OUT_STROKE_PRECIS);
    EXPECT_EQ(manager.IsFaceAvailable(nullptr, descriptor("Courier New")), 1);
    counter.reset();
    EXPECT_EQ(manager.IsFaceAvailable(nullptr, descriptor("Helv")), 0);
    EXPECT_EQ(manager.IsFaceAvailable(nullptr, descriptor("Tms Rmn")), 0);
    // Both names are refused before a font is created, so the refusal rests on the name and not on
    // what the engine would select.
    EXPECT_EQ(counter.fonts.size(), 0u);
}

TEST_F(Manager, DeviceFontPrecisionAndPlayerFonts) {
    fmtest::EngineCounter counter;
    afx::Dc& ic = manager.GetReferenceIC();
    FontDescriptorC d("MS Sans Serif", 700, true, true, false, kCharSetSymbol, 2, 1, 0, 0);
    win::HGDIOBJ previous{};
    win::HFONT f = manager.CreateDeviceFont(0, ic, d, 20, 450, 7, false, &previous, 0);
    ASSERT_TRUE(f);
    EXPECT_TRUE(previous);
    // CreateDeviceFont leaves the new font selected in the DC. GDI does not delete a font while it
    // is selected, so the previous one goes back first.
    ic.SelectObject(previous);
    win::DeleteObject(f);
    // The same descriptor again, now as a player font. No previous handle is asked for, so a stock
    // font has to take the place of the new one before it is deleted.
    f = manager.CreateDeviceFont(0, ic, d, 20, 450, 7, true, nullptr, 0);
    ic.SelectStockObject(win::SYSTEM_FONT);
    win::DeleteObject(f);
    ASSERT_EQ(counter.fonts.size(), 2u);
    const win::LOGFONTA& a = counter.fonts[0];
    EXPECT_EQ(a.lfHeight, -20);
    EXPECT_EQ(a.lfWidth, 7);
    // Escapement is in tenths of a degree, so 450 is 45 degrees. The orientation has to carry the
    // same value.
    EXPECT_EQ(a.lfEscapement, 450);
    EXPECT_EQ(a.lfOrientation, 450);
    EXPECT_EQ(a.lfWeight, 700);
    EXPECT_EQ(a.lfItalic, 1);
    EXPECT_EQ(a.lfUnderline, 1);
    EXPECT_EQ(a.lfCharSet, win::SYMBOL_CHARSET);
    // 0x22 is FF_SWISS with VARIABLE_PITCH: family class 2 moves to the high four bits, and the
    // descriptor's pitch 1 becomes the Windows value 2.
    EXPECT_EQ(a.lfPitchAndFamily, 0x22);
    EXPECT_EQ(a.lfOutPrecision, win::OUT_TT_PRECIS);
    EXPECT_EQ(a.lfQuality, win::PROOF_QUALITY);
    // For player fonts the symbol character set, family, pitch, precision and quality are all left
    // at their defaults, although the descriptor names some of them.
    const win::LOGFONTA& p = counter.fonts[1];
    EXPECT_EQ(p.lfCharSet, win::DEFAULT_CHARSET);
    EXPECT_EQ(p.lfPitchAndFamily, 0);
    EXPECT_EQ(p.lfOutPrecision, 0);
    EXPECT_EQ(p.lfQuality, 0);
}

TEST_F(Manager, TextWidths) {
    fmtest::EngineCounter counter;
    const FontDescriptorC d = descriptor("DejaVu Sans");
    // Empty text is answered with 0 before any font is created.
    EXPECT_EQ(manager.GetTextWidth(nullptr, d, 12 * kFixedOne, kFixedOne, "", 0, false), 0);
    EXPECT_EQ(counter.fonts.size(), 0u);
    FontMetricsC m;
    manager.GetMetrics(nullptr, d, 12 * kFixedOne, kFixedOne, m, false);
    const char text[] = "Width of text";
    Fixed sum = 0;
    // The cast keeps the index between 0 and 255 where char is signed; a byte from 0x80 up would
    // otherwise index before the array.
    for (const char* c = text; *c; ++c) sum += m.widths[static_cast<uint8_t>(*c)];
    counter.reset();
    const Fixed w = manager.GetTextWidth(nullptr, d, 12 * kFixedOne, kFixedOne, text, 13, false);
    ASSERT_EQ(counter.fonts.size(), 1u);
    // The height shrinks as the text grows, so that the whole line stays near 4096 pixels per em:
    // 13 characters give 4096 / 13 = 315.
    EXPECT_EQ(counter.fonts[0].lfHeight, -(4096 / 13));
    EXPECT_NEAR(w, sum, sum * 0.01);
    const Fixed scaled =
        manager.GetTextWidth(nullptr, d, 12 * kFixedOne, 3 * kFixedOne / 2, text, 13, false);
    EXPECT_NEAR(scaled, w * 1.5, w * 0.01);
    // Longer than 4096 characters: measured at 16 pixels.
    const std::string longText(5000, 'i');
    counter.reset();
    const Fixed wide =
        manager.GetTextWidth(nullptr, d, 12 * kFixedOne, kFixedOne, longText.c_str(), 5000, false);
    ASSERT_EQ(counter.fonts.size(), 1u);
    // 4096 / 5000 would be 0 in integers, so the height has a floor of 16 pixels.
    EXPECT_EQ(counter.fonts[0].lfHeight, -16);
    // At 16 pixels the advances are whole pixels: a glyph 4.4 pixels wide that is set at 4 is
    // already about a tenth off, and the error repeats 5000 times. Hence the wide tolerance.
    EXPECT_NEAR(wide, 5000.0 * m.widths[int{'i'}], 5000.0 * m.widths[int{'i'}] * 0.2);
}

// Fitting on a DC at a placement of 72 / dpi points per pixel.
class Fitting : public Manager {
  protected:
    struct Device {
        afx::Dc dc;
        PortPlacement placement{};
        int dpi = 96;
    };
    static void screen(Device& d) {
        d.dc.Attach(win::CreateCompatibleDC(nullptr));
        d.dpi = 96;
        // 72 / 96 is 0.75 point per pixel, exactly 0xC000 in 16.16, so 16 pixels are 12 points.
        // Both axes have the same scale.
        d.placement = {0, 0, FixedDiv(72 * kFixedOne, 96 * kFixedOne),
                       FixedDiv(72 * kFixedOne, 96 * kFixedOne), kFixedOne};
    }
    static void printer(Device& d) {
        // An information context is enough here, since the tests measure and select fonts but
        // print nothing.
        d.dc.Attach(win::CreateICA("WINSPOOL", "PDF", nullptr, nullptr));
        d.dpi = d.dc.GetDeviceCaps(win::LOGPIXELSX);
        d.placement = {0, 0, FixedDiv(72 * kFixedOne, d.dpi * kFixedOne),
                       FixedDiv(72 * kFixedOne, d.dpi * kFixedOne), kFixedOne};
    }
    // The sample alphabet's extent, in pixels, of a font at the height.
    static int32_t sampleExtent(afx::Dc& dc, const char* face, int32_t height, int32_t width = 0) {
        win::LOGFONTA lf = fonttest::logFont(face, -height);
        lf.lfWidth = width;
        fonttest::Selected sel(dc.m_hDC, lf);
        win::SIZE s{};
        win::GetTextExtentPointA(dc.m_hDC, kSampleAlphabet, kSampleLength, &s);
        return s.cx;
    }
    // A document descriptor whose sample width makes the first font's
    // ratio r at the height.
    // Its 12-point metrics are known, as a document's are.
    static FontDescriptorC documentFor(const Device& dev, int32_t height, double r) {
        FontDescriptorC d("DejaVu Sans", 400, false, false, false, kCharSetAnsi, 2, 0, 0, 0);
        // The metrics are computed first and the chosen sample width is then set over whatever
        // that left. The order matters, because the ratio under test depends on this one value.
        d.ComputeMetrics();
        d.sampleWidth = sampleFor(dev, height, r);
        return d;
    }
    static Fixed sampleFor(const Device& dev, int32_t height, double r) {
        // Solves the fitting's own formula for the sample width. The fitting takes sample / 12 *
        // size as the expected width and divides it by the measured one. At 16 pixels on the
        // screen the size is 12 points, so an extent of 400 pixels is 300 points, and a ratio of
        // 0.9 needs a sample width of 270. The cast is there because measuring selects a font into
        // the DC.
        const int32_t cx = sampleExtent(const_cast<afx::Dc&>(dev.dc), "DejaVu Sans", height);
        const double actual = FixedToDouble(dev.placement.scaleX) * cx;
        const double size = FixedToDouble(dev.placement.scaleY) * height;
        return static_cast<Fixed>(std::lround(r * actual * 12.0 / size * 65536.0));
    }
    // Selects the stock font back and deletes the realised one.
    static void drop(Device& dev, win::HFONT font) {
        // The realised font is still selected in the DC, and GDI would not delete it in that
        // state. A null font is accepted, so a failed realisation can be dropped as well.
        dev.dc.SelectStockObject(win::SYSTEM_FONT);
        if (font) win::DeleteObject(font);
    }
    static Fixed sizeFor(const Device& dev, int32_t height) {
        // The scale is 16.16 and the height a plain integer, so the product is already a size in
        // points: 0.75 * 30 = 22.5. Using the stored scale means that dividing by it gives back
        // the whole pixel height.
        return static_cast<Fixed>(static_cast<int64_t>(dev.placement.scaleY) * height);
    }
};

TEST_F(Fitting, NoSampleWidthCreatesOneUnfittedFont) {
    Device dev;
    screen(dev);
    FontDescriptorC d = descriptor("DejaVu Sans");
    d.ComputeMetrics();
    // A sample width of 0 leaves nothing to fit against, so the first font is kept without
    // measuring it.
    d.sampleWidth = 0;
    fmtest::EngineCounter counter;
    RealizationMemo* memo = nullptr;
    win::HFONT f = manager.RealizeDeviceFont(&memo, dev.dc, dev.placement, d, d, sizeFor(dev, 16),
                                             0, kFixedOne, 0, false);
    ASSERT_TRUE(f);
    ASSERT_EQ(counter.fonts.size(), 1u);
    EXPECT_EQ(counter.fonts[0].lfHeight, -16);
    EXPECT_EQ(counter.fonts[0].lfWidth, 0);
    EXPECT_EQ(counter.measures, 0);
    // The memo starts as null and is created by the call, even when no fitting took place. It
    // belongs to the caller, who passes it to FreeRealization in the end.
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->fittedHeight, 16);
    EXPECT_EQ(memo->width, 0);
    // Scaled: the width of the scale, still without fitting.
    counter.reset();
    drop(dev, f);
    // The memo from the unscaled call holds width 0. It must not be used for a scale of 2, and it
    // is updated with the new width.
    f = manager.RealizeDeviceFont(&memo, dev.dc, dev.placement, d, d, sizeFor(dev, 16), 0,
                                  2 * kFixedOne, 0, false);
    ASSERT_EQ(counter.fonts.size(), 1u);
    EXPECT_GT(counter.fonts[0].lfWidth, 0);
    EXPECT_EQ(memo->width, counter.fonts[0].lfWidth);
    drop(dev, f);
    manager.FreeRealization(memo);
}

TEST_F(Fitting, TheMemoServesTheSameDeviceKindAndResolutionOnly) {
    Device dev;
    screen(dev);
    // At 30 pixels the window runs from 0.95 to 1.08, so 1.02 needs no height step, and being
    // above 1 it calls for no narrowing either.
    const FontDescriptorC d = documentFor(dev, 30, 1.02);
    RealizationMemo* memo = nullptr;
    fmtest::EngineCounter counter;
    win::HFONT f = manager.RealizeDeviceFont(&memo, dev.dc, dev.placement, d, d, sizeFor(dev, 30),
                                             0, kFixedOne, 0, false);
    ASSERT_TRUE(f && memo);
    // Inside the window and no correction: one font.
    EXPECT_EQ(counter.fonts.size(), 1u);
    EXPECT_GT(counter.measures, 0);
    drop(dev, f);
    // Pretend the fitting found other values: the memo's are taken.
    memo->fittedHeight = 28;
    memo->width = 9;
    counter.reset();
    f = manager.RealizeDeviceFont(&memo, dev.dc, dev.placement, d, d, sizeFor(dev, 30), 0,
                                  kFixedOne, 0, false);
    ASSERT_EQ(counter.fonts.size(), 1u);
    EXPECT_EQ(counter.fonts[0].lfHeight, -28);
    EXPECT_EQ(counter.fonts[0].lfWidth, 9);
    EXPECT_EQ(counter.measures, 0);
    drop(dev, f);
    // Another x resolution at the same height fits again.
    PortPlacement other = dev.placement;
    // Just the horizontal scale changes, so the requested pixel height is the same as before. Half
    // the scale halves the measured width in points and doubles the ratio to about 2.04, which the
    // old memo cannot answer for.
    other.scaleX = other.scaleX / 2;
    counter.reset();
    f = manager.RealizeDeviceFont(&memo, dev.dc, other, d, d, sizeFor(dev, 30), 0, kFixedOne, 0,
                                  false);
    EXPECT_GT(counter.measures, 0);
    // The memo is overwritten with the new resolution, so it now serves that one and no longer the
    // first.
    EXPECT_EQ(memo->xDivisor, other.scaleX);
    drop(dev, f);
    manager.FreeRealization(memo);
}

TEST_F(Fitting, RotatedTextOfANonTrueTypeFaceIsFittedUpright) {
    Device dev;
    screen(dev);
    for (bool trueType : {false, true}) {
        SCOPED_TRACE(trueType);
        // 0.90 lies below the 0.95 at which the window starts for 16 pixels, so at least one step
        // is certain and there are trial fonts to look at.
        FontDescriptorC d = documentFor(dev, 16, 0.90);
        d.flags = trueType ? kFontTrueType : 0;
        fmtest::EngineCounter counter;
        // Without a memo nothing is remembered between the two passes, so each of them fits from
        // the start.
        win::HFONT f =
            manager.RealizeDeviceFont(nullptr, dev.dc, dev.placement, d, d, sizeFor(dev, 16),
                                      30 * kFixedOne, kFixedOne, 0, false);
        ASSERT_TRUE(f);
        ASSERT_GE(counter.fonts.size(), 2u);
        // The last font is left out because it is the one handed back, and that one is rotated in
        // both cases. The trial fonts before it differ: upright for a face that is not TrueType,
        // already at 30 degrees (300 tenths) for one that is.
        for (size_t i = 0; i + 1 < counter.fonts.size(); ++i)
            EXPECT_EQ(counter.fonts[i].lfEscapement, trueType ? 300 : 0) << i;
        EXPECT_EQ(counter.fonts.back().lfEscapement, 300);
        drop(dev, f);
    }
}

struct Window {
    Fixed lo, hi;
};
// The allowed ratios as fractions: 1.00 to 1.10 up to 9 pixels, 0.98 to 1.10 up to 15, and 0.95 to
// 1.08 above that. Small sizes thus tolerate hardly any font wider than the document's.
Window windowAt(int32_t height) {
    if (height <= 9) return {0x10000, 0x11999};
    if (height <= 15) return {0xFAE1, 0x11999};
    return {0xF333, 0x1147A};
}

TEST_F(Fitting, HeightStepsAndWidthCorrectionsKeepToTheirWindows) {
    Device dev;
    screen(dev);
    // Far larger than one 16.16 unit, so rounding cannot carry a ratio across the edge it is meant
    // to be beside.
    const double margin = 0.006;
    // The heights sit on both sides of each limit: 9 and 10, 15 and 16 for the windows, 20 and 21
    // for the width correction.
    for (int32_t height : {9, 10, 15, 16, 20, 21}) {
        const Window w = windowAt(height);
        const double lo = FixedToDouble(w.lo), hi = FixedToDouble(w.hi);
        // Besides the four values around the edges, 0.999 and 1.001 lie close to 1. At 9 pixels
        // the former is already outside the window and forces a step, while at the larger heights
        // it is inside.
        for (double r : {lo - margin, lo + margin, hi - margin, hi + margin, 0.999, 1.001}) {
            SCOPED_TRACE(std::to_string(height) + " pixels, ratio " + std::to_string(r));
            const FontDescriptorC d = documentFor(dev, height, r);
            fmtest::EngineCounter counter;
            win::HFONT f = manager.RealizeDeviceFont(nullptr, dev.dc, dev.placement, d, d,
                                                     sizeFor(dev, height), 0, kFixedOne, 0, false);
            ASSERT_TRUE(f);
            const auto& fonts = counter.fonts;
            ASSERT_FALSE(fonts.empty());
            EXPECT_EQ(fonts[0].lfHeight, -height);
            // Sets, because a height may be created more than once, for instance when a refused
            // step leads back to the one before. The limit of three concerns distinct heights.
            std::set<int32_t> below, above, tried;
            int widths = 0;
            for (const win::LOGFONTA& lf : fonts) {
                if (-lf.lfHeight < height) below.insert(-lf.lfHeight);
                if (-lf.lfHeight > height) above.insert(-lf.lfHeight);
                tried.insert(-lf.lfHeight);
                widths += lf.lfWidth != 0;
            }
            EXPECT_LE(below.size(), 3u);
            EXPECT_LE(above.size(), 3u);
            EXPECT_GE(*tried.begin(), height - 3);
            EXPECT_LE(*tried.rbegin(), height + 3);
            // Steps only toward the window.
            if (r < lo) {
                // A ratio below the window means the font runs wider than the document's, so the
                // first step is one pixel down. At 16 pixels and 0.944, height 15 brings it to
                // about 0.944 * 16 / 15 = 1.007, which is inside.
                ASSERT_GE(fonts.size(), 2u);
                EXPECT_EQ(fonts[1].lfHeight, -(height - 1));
            } else {
                EXPECT_TRUE(below.empty());
            }
            if (r > hi) {
                ASSERT_GE(fonts.size(), 2u);
                // Above the window the font is too narrow, so the first step goes one pixel up.
                EXPECT_EQ(fonts[1].lfHeight, -(height + 1));
            } else if (r >= lo) {
                EXPECT_TRUE(above.empty());
            }
            // A width correction only above 20 pixels, once, last.
            win::LOGFONTA kept{};
            // The kept font is read back from its handle, because the last font created alone does
            // not tell which height was decided on. GetObject returns the number of bytes it
            // filled in.
            ASSERT_EQ(win::GetObject(f, sizeof kept, &kept), int(sizeof kept));
            if (height <= 20) {
                EXPECT_EQ(widths, 0);
            } else {
                EXPECT_LE(widths, 1);
                if (widths) {
                    EXPECT_NE(fonts.back().lfWidth, 0);
                    EXPECT_EQ(kept.lfWidth, fonts.back().lfWidth);
                }
            }
            // The kept height: its ratio inside the window, or the steps
            // stopped (three taken, or the next one tried and refused).
            const int32_t keptHeight = -kept.lfHeight;
            // The expected width stays tied to the requested height, while the measured width
            // below is taken at the kept height. That is how a step changes the ratio.
            const Fixed expected =
                FixedMul(FixedDiv(d.sampleWidth, 12 * kFixedOne), sizeFor(dev, height));
            const Fixed ratio = FixedDiv(
                expected, dev.placement.scaleX * sampleExtent(dev.dc, "DejaVu Sans", keptHeight));
            const bool inside = ratio >= w.lo && ratio <= w.hi;
            // A step can overshoot a narrow window. At 9 pixels and 0.994, height 8 gives about
            // 0.994 * 9 / 8 = 1.118, above the upper limit of 1.10, so neither height fits. The
            // heights tried then have to show that the neighbour was considered.
            const bool stopped = std::abs(keptHeight - height) == 3 ||
                                 (ratio < w.lo && tried.count(keptHeight - 1)) ||
                                 (ratio > w.hi && tried.count(keptHeight + 1));
            EXPECT_TRUE(inside || stopped) << FixedToDouble(ratio) << " at " << keptHeight;
            drop(dev, f);
        }
    }
}

TEST_F(Fitting, NarrowingAbove20PixelsOffsetsLessOnARasterPrinter) {
    struct Case {
        bool onPrinter;
        Fixed offset;
    };
    // The offsets are 0.04 on the screen and 0.02 on the printer. With ratio 0.97 and a reference
    // width of 100 pixels, the font is narrowed to 93 pixels on the screen but to 95 on the
    // printer.
    for (const Case c : {Case{false, 0xA3D}, Case{true, 0x51E}}) {
        SCOPED_TRACE(c.onPrinter ? "printer" : "screen");
        Device dev;
        c.onPrinter ? printer(dev) : screen(dev);
        ASSERT_TRUE(dev.dc.m_hDC);
        EXPECT_EQ(dev.dc.GetDeviceCaps(win::TECHNOLOGY),
                  c.onPrinter ? win::DT_RASPRINTER : win::DT_RASDISPLAY);
        const int32_t height = 30;
        // 0.97 is inside the window at 30 pixels, so the height stays and the width correction is
        // seen on its own.
        const FontDescriptorC d = documentFor(dev, height, 0.97);
        // The ratio and reference width as the fitting takes them.
        const int32_t cx = sampleExtent(dev.dc, "DejaVu Sans", height);
        const Fixed xDiv = dev.placement.scaleX;
        const Fixed size = sizeFor(dev, height);
        // Follows the fitting's fixed-point steps in the same order, including the last
        // multiplication by a horizontal scale of 1, so that the width can be compared exactly and
        // not within a tolerance.
        const Fixed expected =
            FixedMul(FixedMul(FixedDiv(d.sampleWidth, 12 * kFixedOne), size), kFixedOne);
        const Fixed r = FixedDiv(expected, xDiv * cx);
        Fixed wRef;
        if (c.onPrinter) {
            fonttest::Selected sel(dev.dc.m_hDC, fonttest::logFont("DejaVu Sans", -height));
            // On the printer the reference is the average width the device itself reports for the
            // font, in pixels, converted to points.
            wRef = xDiv * fonttest::metricsOf(dev.dc.m_hDC).tmAveCharWidth;
        } else {
            FontDescriptorC m = descriptor("DejaVu Sans");
            m.ComputeMetrics();
            // On the screen the reference comes from the 12-point metrics, scaled to the requested
            // size, so no further font has to be made for it.
            wRef = FixedMul(m.averageWidth, FixedDiv(size, 12 * kFixedOne));
        }
        // Converted back to pixels and rounded, because lfWidth takes whole pixels.
        const int32_t width = FixedRound(FixedDiv(FixedMul(wRef, r - c.offset), xDiv));

        RealizationMemo* memo = nullptr;
        fmtest::EngineCounter counter;
        win::HFONT f = manager.RealizeDeviceFont(&memo, dev.dc, dev.placement, d, d, size, 0,
                                                 kFixedOne, 0, false);
        ASSERT_TRUE(f && memo);
        // On the printer the first font is made twice (its average width).
        ASSERT_EQ(counter.fonts.size(), c.onPrinter ? 3u : 2u);
        EXPECT_EQ(counter.fonts.back().lfHeight, -height);
        EXPECT_EQ(counter.fonts.back().lfWidth, width);
        EXPECT_EQ(memo->width, width);
        EXPECT_EQ(memo->rasterPrinter, c.onPrinter ? 1 : 0);
        EXPECT_EQ(memo->postScript, 0);
        drop(dev, f);
        manager.FreeRealization(memo);
    }
}

TEST_F(Fitting, AFontThatSetsNothingIsNotFitted) {
    Device dev;
    screen(dev);
    // The document has to be built while the DC still exists, because its sample width is measured
    // there. A ratio of 0.5 would normally force height steps, so a single font shows that the
    // fitting gave up.
    const FontDescriptorC d = documentFor(dev, 16, 0.5);
    // A DC that is gone: no font is selected, nothing measures.
    win::DeleteDC(dev.dc.m_hDC);
    fmtest::EngineCounter counter;
    win::HFONT f = manager.RealizeDeviceFont(nullptr, dev.dc, dev.placement, d, d, sizeFor(dev, 16),
                                             0, kFixedOne, 0, false);
    EXPECT_FALSE(f);
    ASSERT_EQ(counter.fonts.size(), 1u);
    EXPECT_EQ(counter.fonts[0].lfWidth, 0);
    // The handle was already deleted above. Detaching it keeps the destructor of the Dc from
    // dealing with it a second time.
    dev.dc.Detach();
}

// Has no manager member, unlike the fixture above, because such a member would set the
// process-wide pointer before the test could see it as null.
class Lifetime
    : public fonttest::WithFonts<PrivateFontConfig::Liberation | PrivateFontConfig::DejaVu> {};

TEST_F(Lifetime, DeletingTheManagerClearsTheProcessWidePointers) {
    EXPECT_EQ(GetFontManager(), nullptr);
    // Constructing the manager is enough to register it, and the font engine with it; no further
    // call is needed. Deleting it has to clear both pointers, or later callers would reach a
    // destroyed object.
    auto* manager = new FontManagerC(nullptr, 0, 0);
    EXPECT_EQ(GetFontManager(), manager);
    EXPECT_NE(GetFontEngine(), nullptr);
    delete manager;
    EXPECT_EQ(GetFontManager(), nullptr);
    EXPECT_EQ(GetFontEngine(), nullptr);
}

}  // namespace
