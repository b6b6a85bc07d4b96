// Glyph outlines and bitmaps (GetGlyphOutlineA) and the outline metrics of
// SFNT faces (GetOutlineTextMetricsA), against FreeType's reading of the
// same font files.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <win/error.h>

#include <cstring>

#include "fonttest.h"

namespace {

using namespace win;
using fonttest::logFont;
using fonttest::Selected;
using gditest::OwnedDc;

// FIXED holds its fraction before its whole part, so {0, 1} reads as 1.0 and the four entries give
// x' = x, y' = y.
constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A contour as a list of segments: 'm' move, 'l' line, 'q' quadratic,
// 'c' cubic, each with its points in 26.6 pixels.
struct Segment {
    // Part of the comparison, so a straight edge recorded as a curve differs from the same edge
    // recorded as a line.
    char kind;
    // Control points come first and the end point last; withoutEmptyLines relies on points.back()
    // being where the pen stops.
    std::vector<std::pair<long, long>> points;
    bool operator==(const Segment&) const = default;
};
using Segments = std::vector<Segment>;

// GoogleTest prints values through this operator, so a failed comparison of two outlines shows
// readable segments instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Segment& s) {
    os << s.kind;
    for (auto [x, y] : s.points) os << " (" << x << "," << y << ")";
    return os;
}

// FreeType's decomposition, without lines of no length.
Segments decompose(const FT_Outline& outline) {
    // Segments are collected in the order of the callbacks, empty lines included; freetype()
    // removes those afterwards with withoutEmptyLines.
    Segments out;
    // Zero initialisation also clears the shift and delta members, so FreeType hands over the
    // coordinates unscaled and unmoved.
    FT_Outline_Funcs funcs{};
    // The callbacks are plain C function pointers, so the lambdas capture nothing and reach the
    // result through the user pointer. Returning 0 tells FreeType to go on; another value would
    // end the walk with an error.
    funcs.move_to = [](const FT_Vector* to, void* u) {
        static_cast<Segments*>(u)->push_back({'m', {{to->x, to->y}}});
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        static_cast<Segments*>(u)->push_back({'l', {{to->x, to->y}}});
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
        static_cast<Segments*>(u)->push_back({'q', {{c->x, c->y}, {to->x, to->y}}});
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        static_cast<Segments*>(u)->push_back(
            {'c', {{c1->x, c1->y}, {c2->x, c2->y}, {to->x, to->y}}});
        return 0;
    };
    // FreeType takes a pointer to non-const, hence the cast; the outline is read and not changed.
    EXPECT_EQ(FT_Outline_Decompose(const_cast<FT_Outline*>(&outline), &funcs, &out), 0);
    return out;
}

// Drops lines that end where they start.
Segments withoutEmptyLines(const Segments& in) {
    Segments out;
    // The pen position, which is the end of the last segment kept. The initial value matters
    // little, as an outline opens with a move that sets it.
    std::pair<long, long> at{0, 0};
    for (const Segment& s : in) {
        // Only lines are dropped: a curve may return to its start and still enclose an area. For m
        // (64,0), l (64,0), l (128,0) the middle segment goes and the other two stay.
        if (s.kind == 'l' && s.points[0] == at) continue;
        out.push_back(s);
        at = s.points.back();
    }
    return out;
}

// Both formats are binary fractions, with 16 and 6 fraction bits, so ten bits are shifted away:
// 1.5 is 98304 in 16.16 and becomes 96, which is 1.5 * 64. The shift is arithmetic, so negative
// coordinates keep their sign.
long from16(int32_t v) {
    return v >> 10;  // 16.16 to 26.6 (exact for these outlines)
}
// The signed whole part fills the upper half and the fraction always adds to it, also below zero:
// -0.25 is stored as value -1 and fract 0xC000, which join to 0xFFFFC000, or -16384 / 65536. The
// unsigned casts keep a negative value out of the left shift.
int32_t fixed(const FIXED& f) {
    return int32_t(uint32_t(uint16_t(f.value)) << 16 | f.fract);
}

// The segments of GGO_NATIVE records; counts the record types.
Segments segmentsOf(const std::vector<uint8_t>& data, std::map<WORD, int>* types) {
    // The data is a run of polygons, each a TTPOLYGONHEADER followed by curve records, where cb
    // counts the header and its curves together. The walk therefore nests: `at` steps from polygon
    // to polygon by cb, and `p` from curve to curve inside one.
    Segments out;
    size_t at = 0;
    while (at + sizeof(TTPOLYGONHEADER) <= data.size()) {
        TTPOLYGONHEADER h;
        // Copied out instead of cast in place, because the byte buffer promises no alignment for
        // the structure.
        std::memcpy(&h, data.data() + at, sizeof h);
        EXPECT_EQ(h.dwType, TT_POLYGON_TYPE);
        EXPECT_LE(at + h.cb, data.size());
        std::pair<long, long> cur{from16(fixed(h.pfxStart.x)), from16(fixed(h.pfxStart.y))};
        // The start point stands in the header and in no curve record, so it is turned into the
        // move that FreeType reports for a contour.
        out.push_back({'m', {cur}});
        size_t p = at + sizeof h;
        while (p < at + h.cb) {
            // Each curve begins with two words, its type and its number of points; the points
            // follow at byte 4 and take 8 bytes apiece.
            WORD head[2];
            std::memcpy(head, data.data() + p, sizeof head);
            std::vector<std::pair<long, long>> pts;
            for (WORD i = 0; i < head[1]; ++i) {
                POINTFX f;
                std::memcpy(&f, data.data() + p + 4 + 8 * i, sizeof f);
                pts.push_back({from16(fixed(f.x)), from16(fixed(f.y))});
            }
            // Counts records and not segments: one line record with five points adds 1 here and
            // five 'l' segments below.
            ++(*types)[head[0]];
            if (head[0] == TT_PRIM_LINE) {
                for (auto& q : pts) out.push_back({'l', {q}});
            } else if (head[0] == TT_PRIM_QSPLINE) {
                // In a quadratic record every point but the last is a control point, and between
                // two neighbouring controls the curve passes through their midpoint, which is not
                // stored. Points (0,64), (64,64), (64,0) give two segments: control (0,64) to the
                // midpoint (32,64), then control (64,64) to the stored end (64,0). The halving
                // works on 26.6 integers; at 2048 pixels to a 2048-unit em the controls lie on
                // whole pixels, so it loses nothing.
                for (size_t i = 0; i + 1 < pts.size(); ++i) {
                    const bool last = i + 2 == pts.size();
                    const std::pair<long, long> end =
                        last ? pts[i + 1]
                             : std::pair<long, long>{(pts[i].first + pts[i + 1].first) / 2,
                                                     (pts[i].second + pts[i + 1].second) / 2};
                    out.push_back({'q', {pts[i], end}});
                }
            } else if (head[0] == TT_PRIM_CSPLINE) {
                // Cubic points come in threes, two controls and an end, and nothing is implied
                // between them.
                for (size_t i = 0; i + 2 < pts.size(); i += 3)
                    out.push_back({'c', {pts[i], pts[i + 1], pts[i + 2]}});
            }
            p += 4 + 8 * size_t(head[1]);
        }
        at += h.cb;
    }
    // Fewer bytes left than a header ends the loop quietly, so this check is what reports trailing
    // data.
    EXPECT_EQ(at, data.size());
    return out;
}

// Both font sets are configured because the tests need TrueType faces with quadratic curves and
// CFF faces with cubic ones.
class GlyphOutlines : public fonttest::WithFonts<qvtest::PrivateFontConfig::DejaVu |
                                                 qvtest::PrivateFontConfig::UrwCff> {
  protected:
    // FreeType's unhinted outline of a character at a size.
    Segments freetype(const std::string& file, char c, int pixels) {
        // The library and the face are opened afresh for each call, so no size or glyph state
        // carries over from one comparison to the next.
        FT_Library lib;
        FT_Face face;
        EXPECT_EQ(FT_Init_FreeType(&lib), 0);
        EXPECT_EQ(FT_New_Face(lib, fonts().fontFile(file).c_str(), 0, &face), 0);
        // A width of 0 means the same as the height, which gives square pixels.
        EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, pixels), 0);
        // Hinting would move points to the pixel grid and embedded bitmaps would leave no outline,
        // so both are turned off.
        EXPECT_EQ(FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
        // The outline belongs to the face's glyph slot, so it has to be copied into segments
        // before FT_Done_Face below. The face in turn goes before its library.
        Segments s = withoutEmptyLines(decompose(face->glyph->outline));
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return s;
    }
    // Asks for the size with no buffer first, then fetches exactly that many bytes. The second
    // call must return the same size, and gm holds the metrics of that call for the caller.
    std::vector<uint8_t> native(HDC dc, UINT c, GLYPHMETRICS* gm) {
        const DWORD size = GetGlyphOutlineA(dc, c, GGO_NATIVE, gm, 0, nullptr, &kIdentity);
        EXPECT_NE(size, GDI_ERROR);
        std::vector<uint8_t> data(size);
        EXPECT_EQ(GetGlyphOutlineA(dc, c, GGO_NATIVE, gm, size, data.data(), &kIdentity), size);
        return data;
    }
};

TEST_F(GlyphOutlines, QuadraticOutlinesAreFreeTypesUnhintedOnes) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    // A negative height asks for the em height and not the cell height. The face has 2048 units to
    // the em, so at this size one font unit is one pixel and no scaling error enters the
    // comparison.
    Selected f(dc, logFont("DejaVu Sans", -2048));
    for (char c : {'A', 'g', 'O', '&'}) {
        GLYPHMETRICS gm{};
        std::map<WORD, int> types;
        const Segments ours = withoutEmptyLines(segmentsOf(native(dc, UINT(c), &gm), &types));
        // FreeType draws a line back to the start when a contour's last point lies on the curve.
        // Both sides lose their empty lines, so a closing line has to match where it has a length
        // and is ignored where it has none.
        EXPECT_EQ(ours, freetype("DejaVuSans.ttf", c, 2048)) << c;
        // count() is used where a type should be absent, as operator[] would insert an entry for
        // it.
        EXPECT_EQ(types.count(TT_PRIM_CSPLINE), 0u);
        // "A" is made of straight edges, so it need not have a quadratic record; the other
        // characters have curves.
        if (c != 'A') {
            EXPECT_GT(types[TT_PRIM_QSPLINE], 0) << c;
        }
        EXPECT_GT(gm.gmBlackBoxX, 0u);
        INT width = 0;
        GetCharWidthA(dc, UINT(c), UINT(c), &width);
        EXPECT_EQ(gm.gmCellIncX, width);
        EXPECT_EQ(gm.gmCellIncY, 0);
    }
}

TEST_F(GlyphOutlines, CubicOutlinesGiveCubicRecords) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("Nimbus Sans", -1000));
    GLYPHMETRICS gm{};
    std::map<WORD, int> types;
    // The unfiltered segments are kept here because the record types are what is tested first;
    // empty lines are removed just for the comparison below.
    const Segments ours = segmentsOf(native(dc, 'S', &gm), &types);
    EXPECT_GT(types[TT_PRIM_CSPLINE], 0);
    EXPECT_EQ(types.count(TT_PRIM_QSPLINE), 0u);
    EXPECT_EQ(withoutEmptyLines(ours), freetype("NimbusSans-Regular.otf", 'S', 1000));
}

TEST_F(GlyphOutlines, SizesBitmapsAndBlankGlyphs) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("DejaVu Sans", -40));
    GLYPHMETRICS gm{};
    // The query without a buffer already fills gm, and the expected pitch and size are worked out
    // from it.
    const DWORD size = GetGlyphOutlineA(dc, 'A', GGO_BITMAP, &gm, 0, nullptr, &kIdentity);
    // Bitmap rows are padded to 32 bits: a box 27 pixels wide takes 4 bytes a row, one 33 wide
    // takes 8.
    const UINT pitch = (gm.gmBlackBoxX + 31) / 32 * 4;
    ASSERT_EQ(size, pitch * gm.gmBlackBoxY);
    std::vector<uint8_t> bits(size);
    ASSERT_EQ(GetGlyphOutlineA(dc, 'A', GGO_BITMAP, &gm, size, bits.data(), &kIdentity), size);
    // The ink reaches every edge of the black box.
    UINT left = gm.gmBlackBoxX, right = 0, top = gm.gmBlackBoxY, bottom = 0;
    // The limits start inside out, with left at the width and right at 0, so a bitmap without ink
    // fails the checks. The highest bit is the leftmost pixel: x = 10 is bit 0x20 of byte 1. Right
    // and bottom are one past the last inked pixel, which lets them equal the box's size.
    for (UINT y = 0; y < gm.gmBlackBoxY; ++y)
        for (UINT x = 0; x < gm.gmBlackBoxX; ++x)
            if (bits[y * pitch + x / 8] & (0x80 >> (x % 8))) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = std::max(bottom, y + 1);
            }
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(top, 0u);
    EXPECT_EQ(right, gm.gmBlackBoxX);
    EXPECT_EQ(bottom, gm.gmBlackBoxY);
    // "A" stands on the baseline and rises about as high as the ascent of
    // capitals.
    EXPECT_EQ(gm.gmptGlyphOrigin.y, LONG(gm.gmBlackBoxY));
    EXPECT_GT(gm.gmptGlyphOrigin.y, 25);
    // A buffer one byte short is an error; the call does not return part of the bitmap.
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_BITMAP, &gm, size - 1, bits.data(), &kIdentity),
              GDI_ERROR);
    // Metrics carry no data, so success is 0 here, which has to be told apart from GDI_ERROR.
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_METRICS, &gm, 0, nullptr, &kIdentity), 0u);

    // A space: no contours, a 1 x 1 box and its advance.
    GLYPHMETRICS space{};
    EXPECT_EQ(GetGlyphOutlineA(dc, ' ', GGO_NATIVE, &space, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(GetGlyphOutlineA(dc, ' ', GGO_BITMAP, &space, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(space.gmBlackBoxX, 1u);
    EXPECT_EQ(space.gmBlackBoxY, 1u);
    INT width = 0;
    GetCharWidthA(dc, ' ', ' ', &width);
    EXPECT_EQ(space.gmCellIncX, width);
}

TEST_F(GlyphOutlines, TheTransformTurnsTheOutline) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("DejaVu Sans", -64));
    GLYPHMETRICS upright{}, turned{};
    ASSERT_NE(GetGlyphOutlineA(dc, 'L', GGO_METRICS, &upright, 0, nullptr, &kIdentity), GDI_ERROR);
    // A quarter turn counter-clockwise: x' = -y, y' = x.
    const MAT2 quarter{{0, 0}, {0, 1}, {0, -1}, {0, 0}};
    // The matrix turns the box, so width and height change places, and turns the advance with it:
    // an advance of (36, 0) becomes (0, 36).
    ASSERT_NE(GetGlyphOutlineA(dc, 'L', GGO_METRICS, &turned, 0, nullptr, &quarter), GDI_ERROR);
    EXPECT_EQ(turned.gmBlackBoxX, upright.gmBlackBoxY);
    EXPECT_EQ(turned.gmBlackBoxY, upright.gmBlackBoxX);
    EXPECT_EQ(turned.gmCellIncX, 0);
    EXPECT_EQ(turned.gmCellIncY, upright.gmCellIncX);
}

TEST_F(GlyphOutlines, SynthesisedItalicsAreSheared) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    GLYPHMETRICS upright{}, sheared{};
    {
        // The inner block ends this selection before the italic font is selected into the same DC.
        Selected f(dc, logFont("DejaVu Sans Light", -100));
        GetGlyphOutlineA(dc, 'l', GGO_METRICS, &upright, 0, nullptr, &kIdentity);
    }
    Selected f(dc, logFont("DejaVu Sans Light", -100, 400, true));
    GetGlyphOutlineA(dc, 'l', GGO_METRICS, &sheared, 0, nullptr, &kIdentity);
    // A shear moves points sideways by an amount that depends on their height, so the height
    // itself must stay the same.
    EXPECT_EQ(sheared.gmBlackBoxY, upright.gmBlackBoxY);
    // x += 0.21 y over the stem's height.
    EXPECT_NEAR(double(sheared.gmBlackBoxX) - upright.gmBlackBoxX, 0.21 * upright.gmBlackBoxY, 2);
}

TEST_F(GlyphOutlines, BadCallsAreRefused) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    Selected f(dc, logFont("DejaVu Sans", -20));
    GLYPHMETRICS gm;
    // Each call differs from a working one in a single respect: no matrix, no metrics, the format
    // 3, a glyph index beyond the font, and a DC handle that names nothing.
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', GGO_NATIVE, nullptr, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(dc, 'A', 3, &gm, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(
        GetGlyphOutlineA(dc, 0xFFFFFF, GGO_NATIVE | GGO_GLYPH_INDEX, &gm, 0, nullptr, &kIdentity),
        GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(HDC(0x999), 'A', GGO_NATIVE, &gm, 0, nullptr, &kIdentity),
              GDI_ERROR);
    // A glyph index works as well as its character.
    GLYPHMETRICS byIndex{}, byChar{};
    EXPECT_NE(GetGlyphOutlineA(dc, 'A', GGO_METRICS, &byChar, 0, nullptr, &kIdentity), GDI_ERROR);
    // Index 36 is the place of "A" in this font file, so the test depends on the file's glyph
    // order.
    EXPECT_NE(
        GetGlyphOutlineA(dc, 36, GGO_METRICS | GGO_GLYPH_INDEX, &byIndex, 0, nullptr, &kIdentity),
        GDI_ERROR);
    EXPECT_EQ(byIndex.gmBlackBoxX, byChar.gmBlackBoxX);
}

TEST_F(GlyphOutlines, OutlineMetricsOfRegularAndBoldFaces) {
    OwnedDc dc(CreateCompatibleDC(nullptr));
    for (LONG weight : {400, 700}) {
        Selected f(dc, logFont("DejaVu Sans", -2048, weight));
        // Without a buffer the call returns the whole size needed, the record plus the names
        // stored after it, which is why it must exceed the structure's own size.
        const UINT size = GetOutlineTextMetricsA(dc, 0, nullptr);
        ASSERT_GT(size, sizeof(OUTLINETEXTMETRICA));
        std::vector<uint8_t> buffer(size);
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICA*>(buffer.data());
        ASSERT_EQ(GetOutlineTextMetricsA(dc, size, otm), size);
        EXPECT_EQ(otm->otmSize, size);
        EXPECT_EQ(otm->otmEMSquare, 2048u);
        // Bit 0x20 of the selection flags marks a bold face, so it has to follow the weight asked
        // for. A bold made from the regular face would not have it.
        EXPECT_EQ((otm->otmfsSelection & 0x20) != 0, weight == 700);
        EXPECT_EQ(otm->otmItalicAngle, 0);
        EXPECT_EQ(otm->otmTextMetrics.tmWeight, weight);
        // The otmp members are declared as pointers but hold byte offsets from the start of the
        // record, so the buffer's address is added before a name is read.
        const char* base = reinterpret_cast<const char*>(buffer.data());
        EXPECT_STREQ(base + uintptr_t(otm->otmpFamilyName), "DejaVu Sans");
        EXPECT_STREQ(base + uintptr_t(otm->otmpFaceName),
                     weight == 700 ? "DejaVu Sans Bold" : "DejaVu Sans");
        EXPECT_STREQ(base + uintptr_t(otm->otmpStyleName), weight == 700 ? "Bold" : "Book");
        EXPECT_GT(otm->otmAscent, 0);
        // The descent is measured upwards from the baseline like the ascent, so below the line it
        // is negative.
        EXPECT_LT(otm->otmDescent, 0);
        EXPECT_LT(otm->otmsUnderscorePosition, 0);
        // The record alone, without the strings.
        OUTLINETEXTMETRICA only{};
        // A buffer of exactly the record's size is accepted and the name offsets come back null,
        // since there is no room for the strings. One byte less gives 0.
        EXPECT_EQ(GetOutlineTextMetricsA(dc, sizeof only, &only), sizeof only);
        EXPECT_EQ(only.otmpFamilyName, nullptr);
        EXPECT_EQ(only.otmEMSquare, 2048u);
        EXPECT_EQ(GetOutlineTextMetricsA(dc, sizeof only - 1, &only), 0u);
    }
    // Unlike the Light family above, this family is expected to supply a slanted face of its own.
    // The angle is counted counter-clockwise from the vertical, so a lean to the right is
    // negative.
    Selected f(dc, logFont("DejaVu Sans", -20, 400, true));
    OUTLINETEXTMETRICA otm{};
    GetOutlineTextMetricsA(dc, sizeof otm, &otm);
    EXPECT_LT(otm.otmItalicAngle, 0);  // the oblique face leans right
}

}  // namespace
