// Fonts: the mapping of LOGFONTA to installed faces, the metrics and
// advances GDI reports, with the private font configuration (Liberation
// and DejaVu only).
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <win/codepage.h>
#include <win/error.h>

#include <cmath>

#include "fonttest.h"

namespace {

using namespace win;
using fonttest::faceOf;
using fonttest::logFont;
using fonttest::metricsOf;
using fonttest::Selected;
using gditest::OwnedDc;

// Checks which installed face a LOGFONTA ends up with, and whether the numbers GDI then reports
// agree with the font file. A typical test makes a memory device context, selects a font through a
// scoped Selected object and reads the result back with faceOf() or metricsOf(). The mapping tests
// compare names, weights and slants with tables of expected values. The metrics tests take their
// reference from FreeType, which FtFace uses to open the same file independently, or from a second
// measurement under other settings.
class FontMapping : public fonttest::LiberationAndDejaVu {};

// Each name is asked for and the realised face is read back, covering exact names, names in
// another case and names that go through the substitute table.
TEST_F(FontMapping, NamesMapToInstalledFamiliesOrTheirSubstitutes) {
    struct Case {
        const char* asked;
        const char* used;
    };
    const Case cases[] = {
        {"Arial", "Liberation Sans"},
        {"arial", "Liberation Sans"},
        {"Helv", "Liberation Sans"},
        {"MS Sans Serif", "Liberation Sans"},
        {"Times New Roman", "Liberation Serif"},
        {"Tms Rmn", "Liberation Serif"},
        {"MS Serif", "Liberation Serif"},
        {"Courier New", "Liberation Mono"},
        {"Courier", "Liberation Mono"},
        {"DejaVu Sans", "DejaVu Sans"},
        {"dejavu serif", "DejaVu Serif"},
        {"Liberation Mono", "Liberation Mono"},
        // The legacy family names GDI knows the other DejaVu faces by.
        {"DejaVu Sans Condensed", "DejaVu Sans Condensed"},
        {"DejaVu Sans Light", "DejaVu Sans Light"},
    };
    OwnedDc dc(CreateCompatibleDC(nullptr));
    for (const Case& c : cases) {
        Selected f(dc, logFont(c.asked, -16));
        EXPECT_EQ(faceOf(dc), c.used) << c.asked;
    }
    EXPECT_STREQ(GetFontSubstitute("Arial"), "Liberation Sans");
    EXPECT_STREQ(GetFontSubstitute("COURIER"), "Liberation Mono");
    // An installed family has no substitute, so the lookup gives null and not the name itself.
    EXPECT_EQ(GetFontSubstitute("DejaVu Sans"), nullptr);
    EXPECT_EQ(GetFontSubstitute(nullptr), nullptr);
}

TEST_F(FontMapping, AnEmptyNameTakesTheFamilyOfItsPitchAndFamily) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    // Either hint is enough for the fixed-pitch family: FF_MODERN without a pitch, or FIXED_PITCH
    // without a family. With neither, the sans-serif family is used.
    const struct {
        BYTE pitchAndFamily;
        const char* used;
    } cases[] = {{FF_SWISS | VARIABLE_PITCH, "Liberation Sans"},
                 {FF_ROMAN | VARIABLE_PITCH, "Liberation Serif"},
                 {FF_MODERN, "Liberation Mono"},
                 {FIXED_PITCH, "Liberation Mono"},
                 {0, "Liberation Sans"}};
    for (const auto& c : cases) {
        LOGFONTA lf = logFont("", -12);
        lf.lfPitchAndFamily = c.pitchAndFamily;
        Selected f(dc, lf);
        EXPECT_EQ(faceOf(dc), c.used) << int(c.pitchAndFamily);
    }
}

TEST_F(FontMapping, AnUnknownNameGetsFontconfigsChoiceAndGetTextFaceNamesIt) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("No Such Family At All", -16));
    const std::string face = faceOf(dc);
    EXPECT_NE(face, "No Such Family At All");
    // Which family fontconfig picks is left open; only the prefix is checked, since the private
    // configuration installs nothing but these two groups.
    EXPECT_TRUE(face.rfind("Liberation", 0) == 0 || face.rfind("DejaVu", 0) == 0) << face;
    // The system font has a face too.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    EXPECT_FALSE(faceOf(dc).empty());
}

TEST_F(FontMapping, GetTextFaceCopiesWhatFitsAndAnswersTheSizeNeeded) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("Arial", -16));
    // With no buffer the answer is the size needed, terminator included: 15 characters and a zero
    // make 16.
    EXPECT_EQ(GetTextFaceA(dc, 0, nullptr), int(sizeof "Liberation Sans"));
    char small[6];
    // Six bytes hold five characters and the terminator, and the return value counts both, so it
    // is 6 for "Liber".
    EXPECT_EQ(GetTextFaceA(dc, sizeof small, small), 6);
    EXPECT_STREQ(small, "Liber");
    EXPECT_EQ(GetTextFaceA(HDC(0x12345), sizeof small, small), 0);
}

TEST_F(FontMapping, StylesComeFromTheFacesOrAreSynthesised) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    // The first three fields are the request; tmWeight and tmItalic are what the realised font has
    // to report.
    struct Case {
        const char* face;
        LONG weight;
        bool italic;
        LONG tmWeight;
        BYTE tmItalic;
    };
    // DejaVu Sans has faces at 400 and 700, and the nearer one wins: 500 is 100 away from 400 but
    // 200 from 700, while 650 goes to 700. A weight of 0 means no preference and gives 400. A
    // synthesised bold reports the 700 asked for, but the light face asked for at 400 is not
    // emboldened and reports its own 200.
    const Case cases[] = {
        {"DejaVu Sans", 400, false, 400, 0},
        {"DejaVu Sans", 700, false, 700, 0},
        {"DejaVu Sans", 0, true, 400, 1},
        {"Liberation Serif", 700, true, 700, 1},
        {"DejaVu Sans", 500, false, 400, 0},
        {"DejaVu Sans", 650, false, 700, 0},
        // The light family has one upright face: bold and italic synthesised.
        {"DejaVu Sans Light", 700, false, 700, 0},
        {"DejaVu Sans Light", 400, true, 200, 1},
    };
    for (const Case& c : cases) {
        Selected f(dc, logFont(c.face, -16, c.weight, c.italic));
        const TEXTMETRICA tm = metricsOf(dc);
        EXPECT_EQ(tm.tmWeight, c.tmWeight) << c.face << " " << c.weight;
        EXPECT_EQ(tm.tmItalic, c.tmItalic) << c.face << " " << c.weight;
    }
}

// What FreeType reads in a font file.
struct FtFace {
    // Both handles start as null, so that the destructor can tell whether the face was opened.
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    // Uses EXPECT because a fatal assertion returns from the function, which a constructor does
    // not allow. After a failure the object still exists, with a null face.
    explicit FtFace(const std::string& file) {
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0) << file;
    }
    // The face goes before the library, since FT_Done_FreeType also destroys the faces the library
    // still owns and a later FT_Done_Face would free it twice.
    ~FtFace() {
        if (face != nullptr) FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    // The table belongs to the face and must not be used after it. The result is null for a font
    // without an OS/2 table, so callers check it first.
    const TT_OS2* os2() const { return static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); }
};

class FontMetrics : public fonttest::LiberationAndDejaVu {};

TEST_F(FontMetrics, NegativeHeightsAskForTheEmPositiveOnesForTheCell) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    {
        Selected f(dc, logFont("DejaVu Sans", -16));
        const TEXTMETRICA tm = metricsOf(dc);
        // The internal leading is the part of the cell beyond the em, so taking it off the height
        // leaves the 16 that was asked for.
        EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
        // usWinAscent and usWinDescent scaled and rounded.
        FtFace ft(fonts().fontFile("DejaVuSans.ttf"));
        const TT_OS2* os2 = ft.os2();
        ASSERT_NE(os2, nullptr);
        // Font units become pixels by size over units per em. With 2048 units, an ascent of 1900
        // would give 1900 * 16 / 2048 = 14.84, rounded to 15.
        EXPECT_EQ(tm.tmAscent, std::lround(os2->usWinAscent * 16.0 / ft.face->units_per_EM));
        EXPECT_EQ(tm.tmDescent, std::lround(os2->usWinDescent * 16.0 / ft.face->units_per_EM));
        EXPECT_EQ(tm.tmAveCharWidth,
                  std::lround(os2->xAvgCharWidth * 16.0 / ft.face->units_per_EM));
        EXPECT_NE(tm.tmPitchAndFamily & TMPF_TRUETYPE, 0);
        // The flag's sense is the reverse of its name: when set, it means variable pitch. The
        // monospaced font below therefore has it clear.
        EXPECT_NE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // variable pitch
        // The high four bits hold the family and the low four the pitch flags, so the mask
        // separates them.
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_SWISS);
        EXPECT_EQ(tm.tmWeight, 400);
        EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);
        EXPECT_EQ(tm.tmOverhang, 0);
        EXPECT_EQ(tm.tmDigitizedAspectX, 96);
    }
    // A positive height must be met exactly by ascent plus descent. Rounding them separately can
    // miss it: 8.5 and 2.5 would become 9 and 3, which make 12 for a cell of 11.
    for (LONG cell : {8, 11, 16, 17, 33, 100}) {
        Selected f(dc, logFont("DejaVu Sans", cell));
        const TEXTMETRICA tm = metricsOf(dc);
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, cell);
        EXPECT_EQ(tm.tmHeight, cell);
    }
    {
        Selected f(dc, logFont("Liberation Mono", -20));
        const TEXTMETRICA tm = metricsOf(dc);
        EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, FF_MODERN);
    }
    {
        Selected f(dc, logFont("Liberation Serif", -20));
        EXPECT_EQ(metricsOf(dc).tmPitchAndFamily & 0xF0, FF_ROMAN);
    }
}

TEST_F(FontMetrics, UnderlineAndStrikeOutAreReported) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    LOGFONTA lf = logFont("Arial", -16);
    lf.lfUnderline = 1;
    lf.lfStrikeOut = 1;
    Selected f(dc, lf);
    const TEXTMETRICA tm = metricsOf(dc);
    EXPECT_EQ(tm.tmUnderlined, 1);
    EXPECT_EQ(tm.tmStruckOut, 1);
}

TEST_F(FontMetrics, AWidthStretchesTheFontToThatAverage) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    int natural = 0;
    {
        Selected f(dc, logFont("Liberation Sans", -40));
        // The unstretched average is measured first, so the width requested below is a true
        // doubling whatever font version is installed.
        natural = metricsOf(dc).tmAveCharWidth;
    }
    LOGFONTA lf = logFont("Liberation Sans", -40);
    lf.lfWidth = natural * 2;
    Selected f(dc, lf);
    const TEXTMETRICA tm = metricsOf(dc);
    EXPECT_NEAR(tm.tmAveCharWidth, natural * 2, 1);
    // The width acts on the horizontal scale only; the em height stays at 40.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 40);
    SIZE wide{};
    ASSERT_TRUE(GetTextExtentPointA(dc, "mmmm", 4, &wide));
    Selected g(dc, logFont("Liberation Sans", -40));
    SIZE normal{};
    ASSERT_TRUE(GetTextExtentPointA(dc, "mmmm", 4, &normal));
    // Compares a ratio with some tolerance because both extents are sums of widths rounded to
    // whole pixels.
    EXPECT_NEAR(double(wide.cx) / normal.cx, 2.0, 0.05);
}

TEST_F(FontMetrics, AnExtentIsTheSumOfTheCharacterWidths) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    for (const char* face : {"Liberation Sans", "DejaVu Serif", "Liberation Mono"}) {
        for (LONG h : {-9, -13, -16, -37, 24}) {
            Selected f(dc, logFont(face, h));
            // One entry for each byte value, as the range 0 to 255 includes both ends.
            INT widths[256];
            ASSERT_TRUE(GetCharWidthA(dc, 0, 255, widths));
            const char text[] = "The quick brown fox, \xE9t\xE9 \x80 10\x25!";
            // Leaves out the terminating zero, which would otherwise add a character to the
            // extent.
            const int n = int(sizeof text) - 1;
            int sum = 0;
            // The cast matters where char is signed: byte 0xE9 would be -23 and index before the
            // array, and not 233.
            for (int i = 0; i < n; ++i) sum += widths[static_cast<unsigned char>(text[i])];
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPointA(dc, text, n, &size));
            EXPECT_EQ(size.cx, sum) << face << " " << h;
            EXPECT_EQ(size.cy, metricsOf(dc).tmHeight);
            // An empty run is a success with zero width, not an error.
            ASSERT_TRUE(GetTextExtentPointA(dc, text, 0, &size));
            EXPECT_EQ(size.cx, 0);
        }
    }
}

TEST_F(FontMetrics, AtTheMeasuringSizeTheWidthsAreFreeTypesAdvances) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    for (const char* file : {"DejaVuSans.ttf", "LiberationSerif-Italic.ttf"}) {
        FtFace ft(fonts().fontFile(file));
        // A width of 0 means the same as the height, so the em is 4096 pixels both ways, matching
        // the lfHeight of -4096 below.
        ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, 4096), 0);
        // Family name and style flags are taken from the opened file, so GDI's mapping should
        // arrive at the very face FreeType is measuring.
        LOGFONTA lf = logFont(ft.face->family_name, -4096,
                              ft.face->style_flags & FT_STYLE_FLAG_BOLD ? 700 : 400,
                              ft.face->style_flags & FT_STYLE_FLAG_ITALIC);
        Selected f(dc, lf);
        INT widths[256];
        ASSERT_TRUE(GetCharWidthA(dc, 0, 255, widths));
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            WCHAR wc = 0;
            // GDI's widths are indexed by code page 1252 bytes while FreeType looks up Unicode, so
            // each byte is converted first.
            ASSERT_EQ(MultiByteToWideChar(1252, 0, &byte, 1, &wc, 1), 1);
            // A character the font lacks has glyph index 0, the missing-glyph shape, so its
            // advance is compared as well. Hinting is off because it could change the advance.
            ASSERT_EQ(FT_Load_Glyph(ft.face, FT_Get_Char_Index(ft.face, wc), FT_LOAD_NO_HINTING),
                      0);
            // FreeType's advance is in 64ths of a pixel; adding 32 before the shift rounds to the
            // nearest. An advance of 150 (2.34 pixels) gives 182 >> 6 = 2, and 160 (2.5 pixels)
            // gives 192 >> 6 = 3.
            EXPECT_EQ(widths[b], (ft.face->glyph->advance.x + 32) >> 6) << file << " byte " << b;
        }
    }
}

TEST_F(FontMetrics, BadCallsAreRefused) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("Arial", -16));
    SIZE size;
    INT widths[2];
    TEXTMETRICA tm;
    EXPECT_FALSE(GetTextExtentPointA(dc, "ab", -1, &size));
    EXPECT_FALSE(GetTextExtentPointA(dc, nullptr, 2, &size));
    EXPECT_FALSE(GetTextExtentPointA(dc, "ab", 2, nullptr));
    // The first character lies after the last, so the range is empty and refused.
    EXPECT_FALSE(GetCharWidthA(dc, 5, 4, widths));
    EXPECT_FALSE(GetCharWidthA(dc, 0, 1, nullptr));
    EXPECT_FALSE(GetTextMetricsA(dc, nullptr));
    EXPECT_FALSE(GetTextMetricsA(HDC(0x4321), &tm));
    EXPECT_FALSE(CreateFontIndirectA(nullptr));
    // The error code belongs to the call just before, so this check must directly follow
    // CreateFontIndirectA.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FontMetrics, StaleAndForgedFontsAreRefused) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    const LOGFONTA lf = logFont("Arial", -16);
    HFONT font = CreateFontIndirectA(&lf);
    ASSERT_TRUE(font);
    LOGFONTA back{};
    EXPECT_EQ(GetObject(font, sizeof back, &back), int(sizeof back));
    // The font object keeps the name it was created with; the substitute shows only in the
    // realised face.
    EXPECT_STREQ(back.lfFaceName, "Arial");
    HGDIOBJ old = SelectObject(dc, font);
    EXPECT_FALSE(DeleteObject(font));  // selected
    // Selecting the old font releases this one, and only then does DeleteObject succeed.
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(font));
    // The handle's value is unchanged but its object is gone, so both selecting and querying it
    // have to fail.
    EXPECT_FALSE(SelectObject(dc, font));
    EXPECT_EQ(GetObject(font, sizeof back, &back), 0);
    EXPECT_FALSE(SelectObject(dc, HFONT(font.value ^ 0x5A5A)));
}

TEST_F(FontMetrics, MetricsFollowTheMapping) {
    // Two device pixels a logical unit: the font is realised twice as big,
    // and reported in logical units.
    OwnedDc dc(CreateCompatibleDC(nullptr));
    SIZE plain{}, scaled{};
    TEXTMETRICA a{}, b{};
    {
        Selected f(dc, logFont("Liberation Sans", -40));
        a = metricsOf(dc);
        GetTextExtentPointA(dc, "Hello", 5, &plain);
    }
    // The mode has to be set before the extents, because MM_TEXT ignores them. A viewport of 2
    // over a window of 1 then gives two device pixels per logical unit.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    {
        // 20 logical units are 40 device pixels, the same realised size as the first font.
        Selected f(dc, logFont("Liberation Sans", -20));
        b = metricsOf(dc);
        GetTextExtentPointA(dc, "Hello", 5, &scaled);
    }
    // Doubling a logical value also doubles its rounding: 45 device pixels are 22.5 units,
    // reported as 22 or 23, and twice that is 44 or 46. Hence the tolerance of 1.
    EXPECT_NEAR(b.tmHeight * 2, a.tmHeight, 1);
    EXPECT_NEAR(scaled.cx * 2, plain.cx, 1);
}

}  // namespace
