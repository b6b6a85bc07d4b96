// Text on DCs: glyphs at the measured advances, alignment, the current
// position, background, options, escapement, underline and strike-out,
// colours, clip, tabs and DrawTextA's formats.
#include <win/codepage.h>
#include <win/error.h>

#include <cmath>
#include <cstdio>

#include "fonttest.h"
#include "tinyfont.h"

namespace {

using namespace win;
using fonttest::logFont;
using fonttest::metricsOf;
using fonttest::Selected;
using gditest::OwnedDc;

// Draws text on white surfaces of 320 x 120 pixels and checks it against metrics or against a
// second drawing. Many tests draw the same text twice, once through the feature in question and
// once by plain calls at positions worked out by hand, and expect no pixel to differ. A Canvas
// gives each drawing its own DC with the font already selected, so settings such as alignment do
// not leak from one drawing to the next. The remaining tests look at the ink box, at ink counts or
// at the calls' answers.
constexpr COLORREF kWhite = RGB(255, 255, 255);

// A white colour surface of its own with a font selected.
struct Canvas {
    static constexpr int kWidth = 320, kHeight = 120;
    // Must stay ahead of font, which is selected into this DC during construction and is destroyed
    // before it.
    OwnedDc dc;
    Selected font;
    explicit Canvas(const LOGFONTA& lf, int bits = 24)
        : dc(CreateScreenDC(kWidth, kHeight, bits, 1)), font(dc, lf) {
        // A new DC is opaque; with that, the cells behind the glyphs would be painted too. Tests
        // of the background switch it back on.
        SetBkMode(dc, TRANSPARENT);
    }
    std::vector<COLORREF> pixels() const { return fonttest::pixels(dc, kWidth, kHeight); }
    RECT ink() const { return fonttest::inkBox(pixels(), kWidth, kWhite); }
    // Measures up to the terminating NUL, in the logical units of the selected font. A failing
    // call is reported and gives 0.
    int width(const char* text) const {
        SIZE s{};
        EXPECT_TRUE(GetTextExtentPointA(dc, text, int(std::strlen(text)), &s));
        return s.cx;
    }
};

// Pixels of b that differ from those of a.
int differences(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    // Both rasters must have the same size; the index runs over a and is used for b as well.
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}
int inkCount(const std::vector<COLORREF>& px) {
    // Partly covered, grey pixels of smoothed glyph edges count in full.
    int n = 0;
    for (COLORREF c : px) n += c != kWhite;
    return n;
}

class Text : public fonttest::LiberationAndDejaVu {
  protected:
    // A negative height asks for an em of 20 pixels rather than a cell of 20.
    LOGFONTA font_ = logFont("DejaVu Sans", -20);
};

TEST_F(Text, GlyphsGoToTheAdvancesTheMeasuringCallsReport) {
    // Pairs such as AV and Wa would move closer under kerning, which the advances of single
    // characters do not contain.
    const char text[] = "AVWay,!";
    Canvas whole(font_), apart(font_);
    ASSERT_TRUE(TextOutA(whole.dc, 10, 30, text, 7));
    INT widths[256];
    ASSERT_TRUE(GetCharWidthA(apart.dc, 0, 255, widths));
    int x = 10;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(TextOutA(apart.dc, x, 30, text + i, 1));
        // The cast keeps bytes above 0x7F from becoming negative indices where char is signed.
        x += widths[static_cast<unsigned char>(text[i])];
    }
    // Two blank canvases would also be equal, so some ink is required first.
    EXPECT_GT(inkCount(whole.pixels()), 100);
    EXPECT_EQ(differences(whole.pixels(), apart.pixels()), 0);

    // With advances of the caller's.
    const INT dx[7] = {30, 2, 25, 40, 11, 9, 20};
    Canvas spaced(font_), placed(font_);
    // Each entry replaces the advance of its character: the glyphs start at 10, 40, 42, 67 and so
    // on, overlapping where an advance is narrower than the glyph.
    ASSERT_TRUE(ExtTextOutA(spaced.dc, 10, 30, 0, nullptr, text, 7, dx));
    x = 10;
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(TextOutA(placed.dc, x, 30, text + i, 1));
        x += dx[i];
    }
    EXPECT_EQ(differences(spaced.pixels(), placed.pixels()), 0);
}

TEST_F(Text, TheAlignmentPlacesTheReferencePoint) {
    Canvas top(font_);
    const TEXTMETRICA tm = metricsOf(top.dc);
    // Needed for the right and centre cases, whose reference points lie w and w / 2 to the right
    // of the text's left edge.
    const int w = top.width("Hxm");
    ASSERT_TRUE(TextOutA(top.dc, 100, 20, "Hxm", 3));
    const std::vector<COLORREF> reference = top.pixels();
    // The same pixels from every other reference point of the same text.
    struct Case {
        UINT align;
        int x, y;
    };
    // Each point is where the alignment finds the text whose cell has its top left corner at (100,
    // 20).
    const Case cases[] = {
        {TA_BASELINE, 100, 20 + tm.tmAscent},
        {TA_BOTTOM, 100, 20 + tm.tmHeight},
        {TA_RIGHT | TA_TOP, 100 + w, 20},
        {TA_CENTER | TA_BASELINE, 100 + w / 2, 20 + tm.tmAscent},
    };
    for (const Case& c : cases) {
        Canvas other(font_);
        SetTextAlign(other.dc, c.align);
        ASSERT_TRUE(TextOutA(other.dc, c.x, c.y, "Hxm", 3));
        EXPECT_EQ(differences(reference, other.pixels()), 0) << c.align;
    }
    // "H" stands on the baseline.
    Canvas h(font_);
    SetTextAlign(h.dc, TA_BASELINE);
    TextOutA(h.dc, 20, 60, "H", 1);
    // The ink box excludes its bottom row, so 60 means that the last ink is in row 59, directly
    // above the baseline at y = 60.
    EXPECT_EQ(h.ink().bottom, 60);
}

TEST_F(Text, TheCurrentPositionMovesByTheAdvance) {
    Canvas once(font_), twice(font_);
    TextOutA(once.dc, 15, 40, "Hello, you", 10);
    // From here the coordinates passed to the text calls are ignored. The wild values 999 and -5
    // would show at once if they were used.
    SetTextAlign(twice.dc, TA_UPDATECP);
    MoveToEx(twice.dc, 15, 40, nullptr);
    ASSERT_TRUE(TextOutA(twice.dc, 999, 999, "Hello", 5));
    ASSERT_TRUE(ExtTextOutA(twice.dc, -5, -5, 0, nullptr, ", you", 5, nullptr));
    POINT at{};
    // Moves away just to get the old position back in at.
    MoveToEx(twice.dc, 0, 0, &at);
    EXPECT_EQ(at.x, 15 + once.width("Hello, you"));
    EXPECT_EQ(at.y, 40);
    EXPECT_EQ(differences(once.pixels(), twice.pixels()), 0);
    // Right-aligned text ends at the position and moves it back.
    SetTextAlign(twice.dc, TA_UPDATECP | TA_RIGHT);
    MoveToEx(twice.dc, 200, 40, nullptr);
    TextOutA(twice.dc, 0, 0, "ab", 2);
    MoveToEx(twice.dc, 0, 0, &at);
    // The text occupies the stretch left of 200, and the position goes to its start instead of its
    // end.
    EXPECT_EQ(at.x, 200 - once.width("ab"));
}

TEST_F(Text, AnOpaqueBackgroundFillsTheCells) {
    Canvas c(font_);
    const TEXTMETRICA tm = metricsOf(c.dc);
    // Undoes the transparent mode set by the Canvas constructor.
    SetBkMode(c.dc, OPAQUE);
    SetBkColor(c.dc, RGB(255, 0, 0));
    const int w = c.width("a b");
    TextOutA(c.dc, 30, 10, "a b", 3);
    const std::vector<COLORREF> px = c.pixels();
    const RECT box = fonttest::inkBox(px, Canvas::kWidth, kWhite);
    // The coloured area is exactly the measured advance by the font height, the space between the
    // letters included.
    EXPECT_EQ(box.left, 30);
    EXPECT_EQ(box.top, 10);
    EXPECT_EQ(box.right, 30 + w);
    EXPECT_EQ(box.bottom, 10 + tm.tmHeight);
    // The top left corner of the cell lies above the small letter, so the pure background colour
    // shows there.
    EXPECT_EQ(px[size_t(10) * Canvas::kWidth + 30], RGB(255, 0, 0));
    // Transparent: only the glyphs.
    Canvas t(font_);
    SetBkColor(t.dc, RGB(255, 0, 0));
    TextOutA(t.dc, 30, 10, "a b", 3);
    for (COLORREF p : t.pixels()) EXPECT_NE(p, RGB(255, 0, 0));
}

TEST_F(Text, OptionsFillTheRectangleAndKeepTheTextInIt) {
    Canvas c(font_);
    SetBkColor(c.dc, RGB(0, 0, 255));
    const RECT r{40, 20, 70, 50};
    // The text starts ten pixels left of the rectangle and is wider than it, so both sides are
    // cut. The blue fill reaches the edges, which makes the ink box equal to r.
    ASSERT_TRUE(ExtTextOutA(c.dc, 30, 25, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWW", 5, nullptr));
    const std::vector<COLORREF> px = c.pixels();
    const RECT box = fonttest::inkBox(px, Canvas::kWidth, kWhite);
    EXPECT_EQ(box.left, r.left);
    EXPECT_EQ(box.top, r.top);
    EXPECT_EQ(box.right, r.right);
    EXPECT_EQ(box.bottom, r.bottom);
    // Without ETO_CLIPPED the text goes on beyond it.
    Canvas d(font_);
    // The background colour is still the default white here, so the fill does not count as ink and
    // the box measures the glyphs.
    ASSERT_TRUE(ExtTextOutA(d.dc, 30, 25, ETO_OPAQUE, &r, "WWWWW", 5, nullptr));
    EXPECT_LT(d.ink().left, r.left);
    EXPECT_GT(d.ink().right, r.right);
    // No text, just the rectangle.
    Canvas e(font_);
    SetBkColor(e.dc, RGB(0, 0, 255));
    // A null string is accepted when the count is 0.
    ASSERT_TRUE(ExtTextOutA(e.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    EXPECT_EQ(inkCount(e.pixels()), 30 * 30);
}

TEST_F(Text, TheClipKeepsTheTextIn) {
    Canvas c(font_);
    IntersectClipRect(c.dc, 0, 0, 60, Canvas::kHeight);
    TextOutA(c.dc, 10, 10, "WWWWWWWWWW", 10);
    // The ten letters are wider than the clip, so the ink ends exactly at its exclusive right
    // edge.
    EXPECT_EQ(c.ink().right, 60);
}

TEST_F(Text, TheTextColourAndMonochromeSurfaces) {
    Canvas c(font_);
    SetTextColor(c.dc, RGB(200, 0, 0));
    TextOutA(c.dc, 10, 10, "Red", 3);
    int solid = 0;
    for (COLORREF p : c.pixels()) {
        if (p == kWhite) continue;
        // Smoothed edges blend white with (200, 0, 0): red stays between 200 and 255, while green
        // and blue fall together from 255 to 0.
        EXPECT_EQ(GetRValue(p) >= 200, true);
        EXPECT_EQ(GetGValue(p), GetBValue(p));
        // Counts fully covered pixels, which must have the text colour exactly.
        solid += p == RGB(200, 0, 0);
    }
    EXPECT_GT(solid, 20);
    Canvas mono(font_, 1);
    TextOutA(mono.dc, 10, 10, "Bits only", 9);
    int black = 0;
    for (COLORREF p : mono.pixels()) {
        // One bit per pixel leaves no room for blended edges.
        EXPECT_TRUE(p == kWhite || p == RGB(0, 0, 0));
        black += p == RGB(0, 0, 0);
    }
    EXPECT_GT(black, 50);
}

// Pixel (x, y) of a canvas turned a quarter counter-clockwise about (ox, oy).
COLORREF turned(const std::vector<COLORREF>& px, int x, int y, int ox, int oy) {
    // Works backwards, from a pixel of the turned picture to its source in the flat one. About
    // (150, 70), pixel (149, 60) comes from (159, 69). The -1 is there because whole pixels are
    // turned, not points: (150, 69), just above the origin, comes from (150, 70).
    const int sx = ox - (y - oy) - 1, sy = oy + (x - ox);
    // Places whose source lies off the flat canvas count as blank.
    if (sx < 0 || sy < 0 || sx >= Canvas::kWidth || sy >= Canvas::kHeight) return kWhite;
    return px[size_t(sy) * Canvas::kWidth + size_t(sx)];
}

TEST_F(Text, EscapementTurnsTheTextAboutItsOrigin) {
    LOGFONTA lf = logFont("DejaVu Sans", -16);
    // One bit per pixel makes each comparison a plain black or white, without differing shades at
    // the edges.
    Canvas flat(lf, 1);
    SetTextAlign(flat.dc, TA_BASELINE);
    TextOutA(flat.dc, 150, 70, "Turn", 4);
    // Escapement is in tenths of a degree, so this is 90 degrees counter-clockwise.
    lf.lfEscapement = 900;
    Canvas up(lf, 1);
    SetTextAlign(up.dc, TA_BASELINE);
    TextOutA(up.dc, 150, 70, "Turn", 4);
    const std::vector<COLORREF> a = flat.pixels(), b = up.pixels();
    int ink = 0, wrong = 0;
    for (int y = 0; y < Canvas::kHeight; ++y) {
        for (int x = 0; x < Canvas::kWidth; ++x) {
            const COLORREF want = turned(a, x, y, 150, 70);
            const COLORREF got = b[size_t(y) * Canvas::kWidth + size_t(x)];
            ink += want != kWhite;
            wrong += want != got;
        }
    }
    EXPECT_GT(ink, 80);
    // Up to one pixel in fifty of the ink may differ, since outlines turned before rasterising can
    // round differently.
    EXPECT_LE(wrong, ink / 50) << "of " << ink;
    // The text rises from the origin: its ink lies above it, in its column.
    const RECT box = up.ink();
    // The baseline now runs up column 150: ascenders reach left by at most the em of 16,
    // descenders right by a few pixels, and one row of slack is left below the origin.
    EXPECT_LE(box.bottom, 71);
    EXPECT_GE(box.left, 150 - 16);
    EXPECT_LE(box.right, 150 + 6);
}

// Sizes at which FreeType cannot render glyphs for Qt's glyph cache: a row
// crossed lengthwise by a width far larger than the height, and ems beyond
// 16-bit pixel boxes. The text is drawn, where its font puts it.
TEST_F(Text, GlyphsQtCannotCacheAreDrawnAsOutlines) {
    struct Case {
        LONG height, width, escapement;
        int y;                   // the baseline's origin, at x = 10
        LONG inkTop, inkBottom;  // rows the ink keeps within
    };
    // Where inkTop is 0 the text may run off the top of the canvas, and the bottom limit does the
    // checking: nothing may land noticeably below the baseline's origin.
    const Case cases[] = {
        {1, 1280, 0, 60, 58, 62},       // one pixel high, thousands wide
        {1, 1280, 300, 60, 0, 62},      // the same, turned
        {-3, 4000, 0, 60, 55, 63},      // a few rows high
        {-60000, 0, 0, 60, 0, 61},      // an em beyond 16-bit boxes
        {-60000, 0, 450, 110, 0, 112},  // and turned
        {-2000, 100000, 0, 60, 0, 61},  // wide and large
    };
    for (const Case& c : cases) {
        LOGFONTA lf = logFont("Liberation Sans", c.height);
        lf.lfWidth = c.width;
        lf.lfEscapement = c.escapement;
        Canvas canvas(lf);
        SetTextAlign(canvas.dc, TA_BASELINE);
        // The last two bytes are beyond ASCII, so they go through the font's character set.
        const char text[] = "AW\x97\x89";
        EXPECT_TRUE(TextOutA(canvas.dc, 10, c.y, text, 4)) << c.height << " x " << c.width;
        const RECT box = canvas.ink();
        // A successful return does not prove that anything was drawn; a box with some width does.
        EXPECT_LT(box.left, box.right) << c.height << " x " << c.width;
        EXPECT_GE(box.top, c.inkTop) << c.height << " x " << c.width;
        EXPECT_LE(box.bottom, c.inkBottom) << c.height << " x " << c.width;
    }
}

TEST_F(Text, UnderlineAndStrikeOutRunTheWholeAdvance) {
    LOGFONTA lf = logFont("Liberation Sans", -30);
    Canvas plain(lf);
    SetTextAlign(plain.dc, TA_BASELINE);
    // Spaces and thin letters leave wide gaps, so no row of the plain text is filled from end to
    // end, and a line has to cross the space to be found.
    TextOutA(plain.dc, 20, 60, "i i", 3);
    lf.lfUnderline = 1;
    Canvas under(lf);
    SetTextAlign(under.dc, TA_BASELINE);
    TextOutA(under.dc, 20, 60, "i i", 3);
    // Switched off again so that the third canvas shows the strike-out alone.
    lf.lfUnderline = 0;
    lf.lfStrikeOut = 1;
    Canvas struck(lf);
    SetTextAlign(struck.dc, TA_BASELINE);
    TextOutA(struck.dc, 20, 60, "i i", 3);
    const int w = plain.width("i i");
    // Rows that are ink over the whole advance.
    auto fullRows = [&](const std::vector<COLORREF>& px) {
        std::vector<int> rows;
        for (int y = 0; y < Canvas::kHeight; ++y) {
            bool full = true;
            // Stops at the first white pixel. The range is the measured advance from the text's
            // start at x = 20.
            for (int x = 20; x < 20 + w && full; ++x)
                full = px[size_t(y) * Canvas::kWidth + size_t(x)] != kWhite;
            if (full) rows.push_back(y);
        }
        return rows;
    };
    EXPECT_TRUE(fullRows(plain.pixels()).empty());
    const std::vector<int> u = fullRows(under.pixels()), s = fullRows(struck.pixels());
    ASSERT_FALSE(u.empty());
    ASSERT_FALSE(s.empty());
    EXPECT_GE(u.front(), 60);  // below the baseline
    EXPECT_LT(s.back(), 60);   // above it
    // The strike-out also stays within one em above the baseline.
    EXPECT_GT(s.front(), 60 - 30);
}

TEST_F(Text, SynthesisedBoldIsWiderAndDarker) {
    // Weight 700 is asked of the Light face by name, so the heavier strokes have to be made from
    // its light ones.
    Canvas light(logFont("DejaVu Sans Light", -24)), bold(logFont("DejaVu Sans Light", -24, 700));
    EXPECT_GT(bold.width("mmm"), light.width("mmm"));
    TextOutA(light.dc, 10, 10, "mmm", 3);
    TextOutA(bold.dc, 10, 10, "mmm", 3);
    // At least a quarter more ink. Multiplying before dividing keeps the integer threshold close:
    // 400 pixels give 500.
    EXPECT_GT(inkCount(bold.pixels()), inkCount(light.pixels()) * 5 / 4);
    EXPECT_LE(bold.ink().right, 10 + bold.width("mmm") + 1);
}

TEST_F(Text, TwoByteCharactersOfShiftJisFontsAreOneCharacter) {
    LOGFONTA lf = logFont("DejaVu Sans", -20);
    lf.lfCharSet = SHIFTJIS_CHARSET;
    Canvas c(lf);
    EXPECT_EQ(metricsOf(c.dc).tmCharSet, SHIFTJIS_CHARSET);
    INT one = 0;
    // A two-byte character is passed as one number with the lead byte on top, 0x82 then 0xA0.
    ASSERT_TRUE(GetCharWidthA(c.dc, 0x82A0, 0x82A0, &one));
    EXPECT_EQ(c.width("\x82\xA0"), one);
    // The escape \xA0 ends at z, which is no hex digit. The sum shows that the single-byte
    // neighbours keep their own widths.
    EXPECT_EQ(c.width("a\x82\xA0z"), c.width("a") + one + c.width("z"));
    // Half-width katakana are single bytes.
    SIZE s{};
    GetTextExtentPointA(c.dc, "\xB1", 1, &s);
    EXPECT_GT(s.cx, 0);
}

TEST_F(Text, SymbolFontsReadBytesThroughTheirSymbolMap) {
    const std::string file = fonts().folder() + "/symbol-test.ttf";
    ASSERT_TRUE(fonttest::writeFile(file, fonttest::symbolFont("QV Symbol Test")));
    // The answer is the number of faces added.
    ASSERT_EQ(AddFontResourceA(file.c_str()), 1);
    // Asking for either character set by this face name selects the same font, which reports
    // SYMBOL_CHARSET both times.
    for (BYTE charSet : {SYMBOL_CHARSET, ANSI_CHARSET}) {
        // With an em of 100 pixels a box of 600 units comes out 60 pixels wide, as for an em of
        // 1000 units.
        LOGFONTA lf = logFont("QV Symbol Test", -100);
        lf.lfCharSet = charSet;
        Canvas c(lf);
        EXPECT_EQ(fonttest::faceOf(c.dc), "QV Symbol Test");
        const TEXTMETRICA tm = metricsOf(c.dc);
        EXPECT_EQ(tm.tmCharSet, SYMBOL_CHARSET);
        EXPECT_EQ(tm.tmFirstChar, 0x20);
        EXPECT_EQ(tm.tmLastChar, 0xFF);
        INT widths[3];
        // The range includes both ends, so three widths are written.
        ASSERT_TRUE(GetCharWidthA(c.dc, 0x40, 0x42, widths));
        EXPECT_EQ(widths[0], 30);  // byte 0x40: U+F040, the narrow box
        EXPECT_EQ(widths[1], 70);  // byte 0x41: U+F041, the wide one
        EXPECT_EQ(widths[2], 30);
        TextOutA(c.dc, 10, 0, "A", 1);
        const RECT ink = c.ink();
        EXPECT_EQ(ink.right - ink.left, 60);  // the box is 600 units wide
    }
    // The font is taken out of use before its file is deleted.
    EXPECT_TRUE(RemoveFontResourceA(file.c_str()));
    std::remove(file.c_str());
}

TEST_F(Text, TabsGoToTheStops) {
    Canvas c(font_);
    const TEXTMETRICA tm = metricsOf(c.dc);
    const int a = c.width("a"), b = c.width("b");
    // The answer packs the width into the low word and the height into the high word.
    auto width = [](LONG answer) { return int(answer & 0xFFFF); };
    // Default stops every eight average widths from the tab origin.
    LONG r = TabbedTextOutA(c.dc, 10, 10, "a\tb", 3, 0, nullptr, 10);
    // The a is narrower than the first stop, so b starts exactly there and adds its own width.
    EXPECT_EQ(width(r), 8 * tm.tmAveCharWidth + b);
    EXPECT_EQ(r >> 16, tm.tmHeight);
    // One entry: its spacing.
    const INT spacing[] = {40};
    // A single entry repeats: measured from the origin at 10, the stops lie at 50 and 90, so c
    // starts 80 after the beginning of the text.
    r = TabbedTextOutA(c.dc, 10, 40, "a\tb\tc", 5, 1, spacing, 10);
    EXPECT_EQ(width(r), 80 + c.width("c"));
    // From another origin.
    r = TabbedTextOutA(c.dc, 10, 40, "a\tb", 3, 1, spacing, 0);
    // Stops now count from 0 while the text still starts at 10. The first one is at 40, which is
    // 30 further on.
    EXPECT_EQ(width(r), 30 + b);
    // A list, then the default spacing beyond its last stop.
    const INT stops[] = {25, 60};
    r = TabbedTextOutA(c.dc, 0, 70, "a\tb\tc\td", 7, 2, stops, 0);
    const int def = 8 * tm.tmAveCharWidth;
    const int afterC = 60 + c.width("c");
    // Past the list, d goes to the next multiple of def strictly beyond the end of c. With def 80,
    // an end at 75 gives 80, and an end at exactly 80 gives 160.
    EXPECT_EQ(width(r), (afterC / def + 1) * def + c.width("d"));
    // The one-unit spacing the annotation text uses: a tab moves a pixel.
    const INT one[] = {1};
    // The position after a is itself on a stop, so the tab goes on to the next one.
    EXPECT_EQ(width(TabbedTextOutA(c.dc, 0, 90, "a\tb", 3, 1, one, 0)), a + 1 + b);

    // Drawn where the stops are.
    Canvas tabbed(font_), placed(font_);
    TabbedTextOutA(tabbed.dc, 10, 40, "a\tb\tc", 5, 1, spacing, 10);
    TextOutA(placed.dc, 10, 40, "a", 1);
    TextOutA(placed.dc, 50, 40, "b", 1);
    TextOutA(placed.dc, 90, 40, "c", 1);
    EXPECT_EQ(differences(tabbed.pixels(), placed.pixels()), 0);
    // A negative count is refused, with 0 as the answer.
    EXPECT_EQ(TabbedTextOutA(c.dc, 0, 0, "x", -1, 0, nullptr, 0), 0);
}

TEST_F(Text, DrawTextPlacesLinesInTheRectangle) {
    Canvas c(font_);
    const TEXTMETRICA tm = metricsOf(c.dc);
    RECT r{10, 5, 210, 105};
    // One line measured.
    RECT calc = r;
    // DT_CALCRECT shrinks the rectangle to the text and draws nothing, as the ink count below
    // confirms. A length of -1 means up to the NUL.
    EXPECT_EQ(DrawTextA(c.dc, "Hello", -1, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    EXPECT_EQ(calc.right, 10 + c.width("Hello"));
    EXPECT_EQ(calc.bottom, 5 + tm.tmHeight);
    EXPECT_EQ(inkCount(c.pixels()), 0);
    // Lines broken at words, and at line ends.
    const char words[] = "one two three four five six seven eight";
    // Wide enough for three words with two pixels to spare, too narrow for a fourth.
    calc = {10, 5, 10 + c.width("one two three") + 2, 105};
    const int height = DrawTextA(c.dc, words, -1, &calc, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(height, 3 * tm.tmHeight);  // "one two three" / "four five six" / "seven eight"
    // The right edge moves in to the longest line, giving up the two spare pixels.
    EXPECT_EQ(calc.right, 10 + c.width("one two three"));
    calc = r;
    // CR LF counts as one break, and a lone LF or CR as one each, which makes four lines. With
    // DT_SINGLELINE they break nothing.
    EXPECT_EQ(DrawTextA(c.dc, "a\r\nb\nc\rd", -1, &calc, DT_CALCRECT), 4 * tm.tmHeight);
    EXPECT_EQ(DrawTextA(c.dc, "a\r\nb", -1, &calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    // A word wider than the rectangle stands alone.
    calc = {0, 0, 5, 100};
    // Neither word fits into five pixels, yet words are not split: two lines, one word on each.
    EXPECT_EQ(DrawTextA(c.dc, "wide words", -1, &calc, DT_CALCRECT | DT_WORDBREAK),
              2 * tm.tmHeight);

    // Where the lines go.
    const int w = c.width("Mid");
    struct Case {
        UINT format;
        int x, y;
        int answer;
    };
    // The answer is the distance from the rectangle's top to the bottom of the text. For a height
    // of 24, DT_VCENTER starts 38 below the top and answers 62, while DT_BOTTOM answers the full
    // 100.
    const Case cases[] = {
        {DT_LEFT, 10, 5, tm.tmHeight},
        {DT_CENTER, 10 + (200 - w) / 2, 5, tm.tmHeight},
        {DT_RIGHT, 210 - w, 5, tm.tmHeight},
        {DT_SINGLELINE | DT_VCENTER, 10, 5 + (100 - tm.tmHeight) / 2,
         (100 - tm.tmHeight) / 2 + tm.tmHeight},
        {DT_SINGLELINE | DT_BOTTOM | DT_RIGHT, 210 - w, 105 - tm.tmHeight, 100},
    };
    for (const Case& k : cases) {
        Canvas drawn(font_), placed(font_);
        RECT box = r;
        EXPECT_EQ(DrawTextA(drawn.dc, "Mid", 3, &box, k.format), k.answer) << k.format;
        SetTextAlign(placed.dc, TA_BASELINE);  // DrawTextA does not use it
        SetTextAlign(drawn.dc, TA_BASELINE);
        // k.y is the top of the line, so the ascent is added to reach the baseline.
        TextOutA(placed.dc, k.x, k.y + tm.tmAscent, "Mid", 3);
        EXPECT_EQ(differences(drawn.pixels(), placed.pixels()), 0) << k.format;
    }
}

TEST_F(Text, DrawTextPrefixesTabsAndClipping) {
    Canvas c(font_);
    const TEXTMETRICA tm = metricsOf(c.dc);
    RECT r{10, 5, 300, 105};
    RECT calc = r;
    // A single & marks the next character and takes no room; && stands for one visible &.
    DrawTextA(c.dc, "&File && more", -1, &calc, DT_CALCRECT);
    EXPECT_EQ(calc.right - calc.left, c.width("File & more"));
    calc = r;
    DrawTextA(c.dc, "&File", -1, &calc, DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(calc.right - calc.left, c.width("&File"));
    calc = r;
    DrawTextA(c.dc, "a\tb", -1, &calc, DT_CALCRECT | DT_EXPANDTABS);
    // With DT_EXPANDTABS the default stops are eight average widths apart, as for TabbedTextOutA.
    EXPECT_EQ(calc.right - calc.left, 8 * tm.tmAveCharWidth + c.width("b"));

    // The marked character is underlined, nothing else.
    Canvas marked(font_), plain(font_);
    RECT box = r;
    DrawTextA(marked.dc, "&File", -1, &box, DT_LEFT);
    box = r;
    DrawTextA(plain.dc, "File", -1, &box, DT_LEFT);
    const std::vector<COLORREF> m = marked.pixels(), p = plain.pixels();
    int extra = 0;
    for (size_t i = 0; i < m.size(); ++i) {
        // Both canvases hold the same glyphs at the same place, so what differs is the underline.
        if (m[i] == p[i]) continue;
        ++extra;
        const int x = int(i % Canvas::kWidth), y = int(i / Canvas::kWidth);
        EXPECT_GE(x, 10);
        // The line may not run past the marked F, and its rows lie at the baseline or lower.
        EXPECT_LT(x, 10 + c.width("F"));
        EXPECT_GE(y, 5 + tm.tmAscent);
    }
    // One pixel less than the advance is accepted.
    EXPECT_GE(extra, c.width("F") - 1);

    // Kept inside the rectangle, unless DT_NOCLIP.
    Canvas clipped(font_), free(font_);
    // Only 10 pixels high and 30 wide, so the text is cut at the right and at the bottom.
    const RECT small{20, 20, 50, 30};
    box = small;
    DrawTextA(clipped.dc, "WWWWWW", -1, &box, DT_LEFT);
    const RECT ink = clipped.ink();
    EXPECT_GE(ink.left, small.left);
    EXPECT_LE(ink.right, small.right);
    EXPECT_LE(ink.bottom, small.bottom);
    box = small;
    DrawTextA(free.dc, "WWWWWW", -1, &box, DT_NOCLIP);
    EXPECT_GT(free.ink().right, small.right);
    // A missing text or rectangle gives 0.
    EXPECT_EQ(DrawTextA(c.dc, nullptr, -1, &box, 0), 0);
    EXPECT_EQ(DrawTextA(c.dc, "x", 1, nullptr, 0), 0);
}

TEST_F(Text, TextNeedsASurfaceAndAFont) {
    OwnedDc mem(CreateCompatibleDC(nullptr));
    // The 1 x 1 bitmap of a new memory DC takes the text, clipped.
    EXPECT_TRUE(TextOutA(mem, 0, 0, "x", 1));
    // A negative count, a handle that is no DC, and a null string with a count above 0 are each
    // refused.
    EXPECT_FALSE(TextOutA(mem, 0, 0, "x", -1));
    EXPECT_FALSE(TextOutA(HDC(0x1234), 0, 0, "x", 1));
    EXPECT_FALSE(ExtTextOutA(mem, 0, 0, 0, nullptr, nullptr, 3, nullptr));
}

}  // namespace
