// The TrueType builder: the fixture font as FreeType and fontTools read it
// (names, glyphs, character maps, metrics, the interpreter over every
// program, coverage against our own rendering, stem edges on pixels), the
// directory and the hinting tables byte for byte, the font-wide tables of
// small fonts, the glyph records, the curve split and the failures.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "fonts/tests/rastercheck.h"
#include "fonts/tests/ttfcheck.h"
#include "fonts/testsupport/coredriver.h"

namespace dsqtest {
namespace {

using namespace dsq;

// The block is assembled by an immediately called lambda behind a function-local static, so the
// first caller pays for it and later callers get the same bytes. The DejaVuFace lives just for
// that call, so nothing in the result may refer back to it.
const std::vector<uint8_t>& fixturePfr() {
    static const std::vector<uint8_t> bytes = [] {
        DejaVuFace face;
        return assemblePfr(ttfFixtureDef(face));
    }();
    return bytes;
}

// The fixture font built once (with the ASCII mapping).
const std::vector<uint8_t>& fixtureTtf() {
    // The bytes are copied out of memoryFile(), which later builds write to as well. Through the
    // copy, tests can go on using the fixture font after a small font has been built.
    static const std::vector<uint8_t> bytes = [] {
        TtfBuildOptions o;
        o.map = asciiMap;
        EXPECT_EQ(0, buildTtf(fixturePfr(), o));
        return memoryFile().bytes;
    }();
    return bytes;
}

struct FtFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FtFace(const std::vector<uint8_t>& bytes, FT_UInt interpreter = 0) {
        FT_Init_FreeType(&library);
        // The interpreter version is a property of the TrueType driver inside this library
        // instance. Since each FtFace has its own library, a test can use versions 35 and 40
        // without one setting reaching the other. Zero keeps FreeType's default.
        if (interpreter) FT_Property_Set(library, "truetype", "interpreter-version", &interpreter);
        FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face);
    }
    // The face goes first: FT_Done_FreeType destroys the faces that still belong to the library,
    // so a later FT_Done_Face would work on freed memory.
    ~FtFace() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

// Makes one character map current by its platform and encoding IDs: 3, 1 is Windows Unicode and 1,
// 0 is Macintosh Roman. Later FT_Get_Char_Index calls use that map. The result is false both when
// the pair is absent and when FreeType refuses the map.
bool selectCmap(FT_Face face, int platform, int encoding) {
    for (int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap c = face->charmaps[i];
        if (c->platform_id == platform && c->encoding_id == encoding)
            return FT_Set_Charmap(face, c) == 0;
    }
    return false;
}

// Returns the first name record with this ID, whatever its platform, read as big-endian 16-bit
// units: bytes 00 54 give 'T'. Units from 0x80 up become '?', an odd last byte is ignored, and a
// missing ID gives an empty string. The first matching record must therefore hold two-byte text.
std::string nameString(FT_Face face, FT_UShort id) {
    FT_SfntName n;
    for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face); ++i) {
        if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != id) continue;
        std::string s;
        for (FT_UInt k = 0; k + 1 < n.string_len; k += 2) {
            const uint32_t c = n.string[k] << 8 | n.string[k + 1];
            s += c < 0x80 ? static_cast<char>(c) : '?';
        }
        return s;
    }
    return "";
}

TEST(TtfBuildFixture, FreeTypeReadsNamesGlyphsMapsAndAdvances) {
    const std::vector<uint8_t>& ttf = fixtureTtf();
    FtFace ft(ttf);
    ASSERT_NE(ft.face, nullptr);
    EXPECT_STREQ(ft.face->family_name, "Test Sans PFR");
    EXPECT_STREQ(ft.face->style_name, "Regular");
    EXPECT_EQ(ft.face->num_glyphs, 99);
    EXPECT_EQ(ft.face->units_per_EM, 2048);
    EXPECT_EQ(nameString(ft.face, 4), "Test Sans PFR Regular");
    EXPECT_EQ(nameString(ft.face, 6), "TestSansPFR-Regular");

    ASSERT_TRUE(selectCmap(ft.face, 3, 1));
    // The 95 codes from 32 to 126 follow four leading glyphs, so glyph = code - 28: the space is
    // glyph 4 and code 126 is glyph 98, the last of 99. Code 127 has no glyph and falls back to
    // glyph 0.
    for (uint32_t code = 32; code <= 126; ++code)
        EXPECT_EQ(FT_Get_Char_Index(ft.face, code), code - 28) << code;
    EXPECT_EQ(FT_Get_Char_Index(ft.face, 127), 0u);
    ASSERT_TRUE(selectCmap(ft.face, 1, 0));
    for (uint32_t code = 32; code <= 126; ++code)
        EXPECT_EQ(FT_Get_Char_Index(ft.face, code), code - 28) << code;

    // Advances are the set widths (2048 units per em on both sides).
    DejaVuFace dv;
    // FT_LOAD_NO_SCALE makes FT_Get_Advance return font units instead of scaled 16.16 values, so
    // the advance can be compared directly with the width from the source face.
    for (uint32_t code = 32; code <= 126; ++code) {
        int32_t advance = 0;
        ASSERT_TRUE(dv.load(code, &advance));
        FT_Fixed a = 0;
        ASSERT_EQ(0, FT_Get_Advance(ft.face, code - 28, FT_LOAD_NO_SCALE, &a));
        EXPECT_EQ(a, advance) << code;
    }
    // Glyph 3 is the space's twin; glyphs 0 to 2 are empty and have no
    // advance.
    const auto dir = tableDirectory(ttf);
    const TableEntry* loca = findTable(dir, "loca");
    const TableEntry* hmtx = findTable(dir, "hmtx");
    ASSERT_TRUE(loca && hmtx);
    // The loca table holds 32-bit offsets here, and a glyph's data runs from its own entry to the
    // next. Equal neighbours mean an empty glyph, so this covers glyphs 0 to 4, the twin and the
    // space included.
    for (uint32_t g = 0; g < 5; ++g)
        EXPECT_EQ(be32(ttf, loca->offset + 4 * g), be32(ttf, loca->offset + 4 * (g + 1))) << g;
    // An hmtx record is four bytes, advance then left side bearing. Offsets 12 and 16 are
    // therefore glyphs 3 and 4, and a 32-bit compare checks both fields at once.
    EXPECT_EQ(be32(ttf, hmtx->offset + 12), be32(ttf, hmtx->offset + 16));
    for (uint32_t g = 0; g < 3; ++g) EXPECT_EQ(be32(ttf, hmtx->offset + 4 * g), 0u) << g;
}

TEST(TtfBuildFixture, DirectoryWrittenTwiceWithTheTablesInOrder) {
    const std::vector<uint8_t>& ttf = fixtureTtf();
    // The search fields follow from 13 tables of 16 bytes: the largest power of two not above 13
    // is 8, so the range is 8 * 16 = 128, the selector is 3 (2 to the 3rd is 8) and the shift is
    // 13 * 16 - 128 = 80.
    EXPECT_EQ(be32(ttf, 0), 0x00010000u);
    EXPECT_EQ(be16(ttf, 4), 13u);
    EXPECT_EQ(be16(ttf, 6), 128u);
    EXPECT_EQ(be16(ttf, 8), 3u);
    EXPECT_EQ(be16(ttf, 10), 80u);
    const auto dir = tableDirectory(ttf);
    const char* tags[] = {"OS/2", "cmap", "cvt ", "fpgm", "glyf", "head", "hhea",
                          "hmtx", "loca", "maxp", "name", "post", "prep"};
    ASSERT_EQ(dir.size(), 13u);
    const uint32_t n = 99;
    // Lengths that follow from the glyph count or a fixed layout. The cmap has 282 bytes before
    // the format 4 table, which takes 16 bytes plus 8 for each of 3 segments, 322 in all. The post
    // table has a 32-byte header, a 2-byte count and a 2-byte index per glyph, with no name
    // strings behind them. Tables not listed here skip the length check.
    const std::map<std::string, uint32_t> lengths = {{"OS/2", 86},    {"cmap", 282 + 16 + 8 * 3},
                                                     {"cvt ", 10},    {"fpgm", 39},
                                                     {"head", 54},    {"hhea", 36},
                                                     {"hmtx", 4 * n}, {"loca", 4 * (n + 1)},
                                                     {"maxp", 32},    {"post", 34 + 2 * n}};
    uint32_t glyfEnd = 0;
    for (size_t i = 0; i < dir.size(); ++i) {
        EXPECT_EQ(dir[i].tag, tags[i]);
        EXPECT_EQ(dir[i].checksum, 0u);
        EXPECT_EQ(dir[i].offset % 4, 0u) << dir[i].tag;
        EXPECT_LE(dir[i].offset + dir[i].length, ttf.size()) << dir[i].tag;
        if (auto it = lengths.find(dir[i].tag); it != lengths.end()) {
            EXPECT_EQ(dir[i].length, it->second) << dir[i].tag;
        }
        if (dir[i].tag == "glyf") glyfEnd = dir[i].offset + dir[i].length;
    }
    // glyf comes first, right behind the directory; the loca table ends at
    // its length.
    const TableEntry* glyf = findTable(dir, "glyf");
    const TableEntry* loca = findTable(dir, "loca");
    // The directory takes 12 bytes plus 13 entries of 16, which is 220. The first table can start
    // right there because 220 is already a multiple of 4.
    EXPECT_EQ(glyf->offset, 220u);
    EXPECT_EQ(be32(ttf, loca->offset + 4 * n), glyf->length);
    // OS/2 is the next table in the file, at the end of glyf rounded up to a multiple of 4: an end
    // at 1001 would put it at 1004, an end at 1004 would leave it there.
    EXPECT_EQ(findTable(dir, "OS/2")->offset, (glyfEnd + 3) / 4 * 4);
    // The directory image went out first as a placeholder, last after the
    // seek back to 0.
    const MemoryFile& f = memoryFile();
    // The log and the seek count are read from memoryFile() itself, not from the saved copy, so
    // the fixture must still be the last font built when these lines run. Each log entry pairs a
    // file position with a length.
    ASSERT_GE(f.log.size(), 2u);
    EXPECT_EQ(f.log.front(), std::make_pair(0u, 220u));
    EXPECT_EQ(f.log.back(), std::make_pair(0u, 220u));
    EXPECT_EQ(f.seeks, 1);
}

TEST(TtfBuildFixture, HintingTablesAndCharacterMapBytes) {
    const std::vector<uint8_t>& ttf = fixtureTtf();
    const auto dir = tableDirectory(ttf);
    // Copies one table out of the fixture by its tag. The lookup result is used unchecked, so the
    // tag must be one that the directory holds; note the trailing space in the four-character tag
    // of the control values.
    auto bytesOf = [&](const char* tag) {
        const TableEntry* e = findTable(dir, tag);
        return std::vector<uint8_t>(ttf.begin() + e->offset, ttf.begin() + e->offset + e->length);
    };
    // cvt: blue value 2, blue value 1, the stems, the far value.
    const std::vector<uint8_t> cvt = bytesOf("cvt ");
    const std::vector<uint8_t> wantCvt = {0x04, 0x60, 0x00, 0x00, 0x00,
                                          0xB8, 0x00, 0xA6, 0x10, 0x00};
    EXPECT_EQ(cvt, wantCvt);
    const std::vector<uint8_t> fpgm = bytesOf("fpgm");
    const std::vector<uint8_t> wantFpgm = {
        0xB2, 0x02, 0x01, 0x00, 0x2C, 0x4B, 0x50, 0x58, 0x20, 0xB0, 0x04, 0x45, 0x44,
        0x59, 0x21, 0x2D, 0x2C, 0xB0, 0x30, 0x1D, 0x10, 0xFD, 0xB8, 0x02, 0x80, 0x1D,
        0x2D, 0x2C, 0xB0, 0x30, 0x1D, 0x10, 0xFD, 0x32, 0xB8, 0x02, 0x80, 0x1D, 0x2D};
    EXPECT_EQ(fpgm, wantFpgm);
    // prep: the arguments 356, 0, 0, 12, 0, 0, 12, 1, 640 in three pushes,
    // then SCANCTRL, SCANTYPE, SVTCA[y], two calls of function 0, SCVTCI.
    const std::vector<uint8_t> prep = bytesOf("prep");
    // The first 14 bytes are the pushes and the last 6 the instructions. PushesCutFromTheEnd
    // assembles the same argument list and expects the same 14 bytes, so a change to how pushes
    // are grouped has to be made in both places. The last argument, 640, is pushed first, which
    // leaves the first one, 356, on top of the stack.
    const std::vector<uint8_t> wantPrep = {0xB8, 0x02, 0x80, 0xB6, 0x01, 0x0C, 0x00,
                                           0x00, 0x0C, 0x00, 0x00, 0xB8, 0x01, 0x64,
                                           0x85, 0x8D, 0x00, 0x2B, 0x2B, 0x1D};
    EXPECT_EQ(prep, wantPrep);

    // Format 4: segments 1-3, 32-126 and 0xFFFF.
    const std::vector<uint8_t> cmap = bytesOf("cmap");
    // Two subtables: the header is 4 bytes plus two 8-byte records, so the first one, for platform
    // 1, starts at 20. It is a format 0 table of 6 + 256 = 262 bytes, which puts the second one,
    // for platform 3, at 282.
    EXPECT_EQ(be16(cmap, 2), 2u);
    EXPECT_EQ(be16(cmap, 4), 1u);
    EXPECT_EQ(be32(cmap, 8), 20u);
    EXPECT_EQ(be16(cmap, 12), 3u);
    EXPECT_EQ(be16(cmap, 14), 1u);
    EXPECT_EQ(be32(cmap, 16), 282u);
    const size_t s = 282;
    EXPECT_EQ(be16(cmap, s), 4u);
    EXPECT_EQ(be16(cmap, s + 2), 40u);
    // Format 4 stores the segment count doubled, so 3 segments give 6. The largest power of two
    // not above 3 is 2, hence a search range of 4, a selector of 1 and a shift of 6 - 4 = 2.
    EXPECT_EQ(be16(cmap, s + 6), 6u);
    EXPECT_EQ(be16(cmap, s + 8), 4u);
    EXPECT_EQ(be16(cmap, s + 10), 1u);
    EXPECT_EQ(be16(cmap, s + 12), 2u);
    // A segment turns a code into a glyph by adding its delta modulo 65536. For the middle one the
    // delta is 4 - 32, stored as 65508: code 32 gives 65540, which wraps to 4, and code 126 gives
    // 65634, which wraps to 98.
    const uint32_t ends[3] = {3, 126, 0xFFFF}, starts[3] = {1, 32, 0xFFFF},
                   deltas[3] = {0, (4u - 32u) & 0xFFFF, (99u - 0xFFFFu) & 0xFFFF};
    for (int i = 0; i < 3; ++i) {
        // The four arrays have three 16-bit entries each. The end codes fill bytes 14 to 19, two
        // padding bytes follow, and so the start codes begin at 22, the deltas at 28 and the range
        // offsets at 34. A range offset of 0 means that the delta alone gives the glyph.
        EXPECT_EQ(be16(cmap, s + 14 + 2 * i), ends[i]);
        EXPECT_EQ(be16(cmap, s + 22 + 2 * i), starts[i]);
        EXPECT_EQ(be16(cmap, s + 28 + 2 * i), deltas[i]);
        EXPECT_EQ(be16(cmap, s + 34 + 2 * i), 0u);
    }
    // OS/2 version 1 with the code-page range, a negative typo descender.
    const std::vector<uint8_t> os2 = bytesOf("OS/2");
    EXPECT_EQ(be16(os2, 0), 1u);
    EXPECT_EQ(std::string(os2.begin() + 58, os2.begin() + 62), "QVIM");
    EXPECT_EQ(be16(os2, 62), 64u);
    // The first and last character fields agree with the map: 1 is the start of its first segment
    // and 126 the end of the second.
    EXPECT_EQ(be16(os2, 64), 1u);
    EXPECT_EQ(be16(os2, 66), 126u);
    // The typo descender is signed and the Windows descent is a positive distance below the
    // baseline, so the same depth appears once as -483 and once as 483.
    EXPECT_EQ(static_cast<int16_t>(be16(os2, 70)), -483);
    EXPECT_EQ(be16(os2, 76), 483u);
    EXPECT_EQ(be32(os2, 78), 0x01000000u);
}

// Every glyph with hinting at 8 to 40 pixels per em under both
// interpreters, pedantic: fpgm, prep and each glyph program run clean.
TEST(TtfBuildFixture, InterpreterRunsEveryProgramAtEverySize) {
    for (FT_UInt version : {TT_INTERPRETER_VERSION_35, TT_INTERPRETER_VERSION_40}) {
        FtFace ft(fixtureTtf(), version);
        ASSERT_NE(ft.face, nullptr);
        for (FT_UInt ppem = 8; ppem <= 40; ++ppem) {
            // Changing the size makes the prep program run again for the new ppem, so a failure
            // that depends on the scale shows at its own size. The glyph loop starts at 0 and
            // takes in the empty glyphs too.
            ASSERT_EQ(0, FT_Set_Pixel_Sizes(ft.face, 0, ppem)) << ppem;
            for (FT_Long g = 0; g < ft.face->num_glyphs; ++g)
                EXPECT_EQ(0, FT_Load_Glyph(ft.face, static_cast<FT_UInt>(g),
                                           FT_LOAD_PEDANTIC | FT_LOAD_NO_BITMAP))
                    << "glyph " << g << " ppem " << ppem << " version " << version;
        }
    }
}

// FreeType's unhinted rendering of the built glyphs against our grey
// rendering of the same DejaVu glyphs at 48 pixels per em (the render set,
// without controlled coordinates, so that our hinting does not move them).
TEST(TtfBuildFixture, QuadraticsCoverWhatTheCubicsCover) {
    FtFace ft(fixtureTtf());
    ASSERT_NE(ft.face, nullptr);
    ASSERT_EQ(0, FT_Set_Pixel_Sizes(ft.face, 0, 48));
    Ours o;
    // The matrix is 16.16 fixed point, so 48 << 16 scales one em to 48 pixels, the size set in
    // FreeType above.
    const int32_t m[4] = {48 << 16, 0, 0, 48 << 16};
    ASSERT_EQ(0, openFontCore(dejavuRenderSet(), 200, false, 0, &o.canvas, o.h));
    ASSERT_EQ(0, FontCoreSelectFont(o.h.core, 0));
    const FontCoreOutputSpec spec = canvasSpec(kPfrOutputGrey, 8, m);
    ASSERT_EQ(0, FontCoreSetOutput(o.h.core, &spec));
    o.canvas.depth = 8;
    for (uint32_t code = 33; code <= 126; ++code) {
        const Pixels ours = draw(o, code);
        ASSERT_EQ(0, FT_Load_Glyph(ft.face, code - 28, FT_LOAD_NO_HINTING));
        ASSERT_EQ(0, FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL));
        const FT_GlyphSlot slot = ft.face->glyph;
        const FT_Bitmap& b = slot->bitmap;
        // Puts FreeType's bitmap on the same grid as our canvas, where y grows upwards. bitmap_top
        // is the upper edge of the first row, so row r lies at bitmap_top - 1 - r: with a top of
        // 35, row 0 is y = 34 and row 1 is y = 33. Pixels with no coverage are left out of the
        // map.
        Pixels theirs;
        for (unsigned r = 0; r < b.rows; ++r)
            for (unsigned c = 0; c < b.width; ++c)
                if (const int32_t v = b.buffer[r * b.pitch + c])
                    theirs[{slot->bitmap_left + static_cast<int32_t>(c),
                            slot->bitmap_top - 1 - static_cast<int32_t>(r)}] = v;
        // The bound leaves room for small differences: the quadratics only approximate the cubics,
        // their points are rounded to whole units, and two different rasterizers compute the
        // coverage.
        EXPECT_GE(overlap(ours, theirs), 0.97) << "code " << code;
    }
}

// The stems the core reports for each code in outline mode at 2048 units
// per em (what the builder hints): per axis, pairs of edge values.
std::map<uint32_t, std::vector<std::pair<int, std::pair<int32_t, int32_t>>>> coreStems() {
    // Draws each code in outline mode and picks the stem calls out of the recorded text. With 2048
    // units per em the values are in the units of the built font, so they compare directly with
    // unscaled FreeType points. The int in each entry is the axis, 0 for x and 1 for y. A code
    // without stems gets no entry in the map.
    std::map<uint32_t, std::vector<std::pair<int, std::pair<int32_t, int32_t>>>> stems;
    TestUser user;
    TestCore tc;
    EXPECT_EQ(0, openCore({memorySource(fixturePfr())}, 200, grantMaximum, &user, tc));
    EXPECT_EQ(0, selectFont(tc.core, 0));
    EXPECT_EQ(0, setOutput(tc.core, outlineSpec(2048 << 16, 0, 0, 2048 << 16)));
    for (uint32_t code = 33; code <= 126; ++code) {
        user.calls.clear();
        EXPECT_EQ(0, PfrMakeChar(tc.core, code, 0));
        for (const std::string& line : user.calls) {
            int32_t a = 0, b = 0;
            // sscanf returns 2 only when the prefix matches and both numbers are read, so path
            // calls fall through both tests and a line can match one axis at most.
            if (std::sscanf(line.c_str(), "XS %d %d", &a, &b) == 2)
                stems[code].push_back({0, {a, b}});
            if (std::sscanf(line.c_str(), "YS %d %d", &a, &b) == 2)
                stems[code].push_back({1, {a, b}});
        }
    }
    return stems;
}

// Version 35 applies the x instructions too: at 12 to 20 pixels per em the
// points on both edges of every hinted stem (both edges among the glyph's
// points) land on whole pixels.
TEST(TtfBuildFixture, HintedStemEdgesLieOnPixels) {
    const auto stems = coreStems();
    FtFace ft(fixtureTtf(), TT_INTERPRETER_VERSION_35);
    ASSERT_NE(ft.face, nullptr);
    int checked = 0;
    for (FT_UInt ppem = 12; ppem <= 20; ++ppem) {
        for (const auto& [code, list] : stems) {
            const FT_UInt g = code - 28;
            // The unscaled load comes first to find out which points lie on a stem edge. They are
            // copied to orig because the hinted load below reuses the same glyph slot; the point
            // numbers stay the same, so index i means the same point in both outlines.
            ASSERT_EQ(0, FT_Load_Glyph(ft.face, g, FT_LOAD_NO_SCALE));
            const FT_Outline& u = ft.face->glyph->outline;
            const std::vector<FT_Vector> orig(u.points, u.points + u.n_points);
            ASSERT_EQ(0, FT_Set_Pixel_Sizes(ft.face, 0, ppem));
            ASSERT_EQ(0, FT_Load_Glyph(ft.face, g, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP));
            const FT_Outline& h = ft.face->glyph->outline;
            ASSERT_EQ(static_cast<size_t>(h.n_points), orig.size());
            auto at = [](const FT_Vector& v, int axis) { return axis ? v.y : v.x; };
            for (const auto& [axis, edges] : list) {
                bool low = false, high = false;
                for (const FT_Vector& v : orig) {
                    low |= at(v, axis) == edges.first;
                    high |= at(v, axis) == edges.second;
                }
                // An edge value need not be the coordinate of a point. Such a stem gets no
                // instructions, as the second case of GlyphPrograms shows, so there is nothing to
                // expect of it here.
                if (!low || !high) continue;
                for (size_t i = 0; i < orig.size(); ++i) {
                    const FT_Pos o = at(orig[i], axis);
                    if (o != edges.first && o != edges.second) continue;
                    ++checked;
                    // Hinted coordinates are 26.6 fixed point, 64 to a pixel: 128 is two whole
                    // pixels and passes, 96 is one and a half and leaves 32.
                    EXPECT_EQ(at(h.points[i], axis) % 64, 0) << "code " << code << " ppem " << ppem
                                                             << " point " << i << " axis " << axis;
                }
            }
        }
    }
    // The checks above sit behind two continue statements. Without a lower bound on the count the
    // test would also pass when no stem was found or none matched a point.
    EXPECT_GT(checked, 2000);
}

// A reader no one here wrote: fontTools lists the tables, counts the glyphs
// and reads the Windows character map.
TEST(TtfBuildFixture, FontToolsReadsTablesGlyphsAndMap) {
    // Names of this process alone: builds of other configurations may run
    // the test at the same time.
    const std::string stem = ::testing::TempDir() + "qv_ttfbuild_" + std::to_string(getpid());
    const std::string path = stem + ".ttf";
    {
        // The inner block closes the stream, so the whole font is on disk before the other process
        // opens it. The script is written through a temporary stream for the same reason: it is
        // flushed and closed at the end of its statement.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(fixtureTtf().data()),
                  static_cast<std::streamsize>(fixtureTtf().size()));
    }
    const std::string script =
        "import sys\n"
        "from fontTools.ttLib import TTFont\n"
        "f = TTFont(sys.argv[1])\n"
        "print(' '.join(sorted(f.reader.keys())))\n"
        "print(f['maxp'].numGlyphs)\n"
        "m = f['cmap'].getcmap(3, 1).cmap\n"
        "print(' '.join('%d:%d' % (k, f.getGlyphID(v)) for k, v in sorted(m.items())))\n"
        "g = f['glyf']\n"
        "print(sum(1 for n in f.getGlyphOrder() if g[n].numberOfContours > 0))\n";
    const std::string scriptPath = stem + ".py";
    std::ofstream(scriptPath) << script;
    FILE* p = popen(("/usr/bin/python3 " + scriptPath + " " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The pipe is read to its end before pclose, which waits for the process, so a long output
    // can't leave both sides waiting. The files are removed before the status is asserted, because
    // a failing ASSERT returns from the test at once. A missing fontTools also ends here, as a
    // nonzero status.
    const int status = pclose(p);
    std::remove(path.c_str());
    std::remove(scriptPath.c_str());
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string tables, count, map, drawn;
    // The four lines come in the order of the script's print calls: tables, glyph count, map,
    // glyphs with contours. In the table list the double space after cvt is the tag's own trailing
    // space plus the separator.
    std::getline(lines, tables);
    std::getline(lines, count);
    std::getline(lines, map);
    std::getline(lines, drawn);
    EXPECT_EQ(tables, "OS/2 cmap cvt  fpgm glyf head hhea hmtx loca maxp name post prep");
    EXPECT_EQ(count, "99");
    std::string want = "1:1 2:2 3:3";
    for (uint32_t c = 32; c <= 126; ++c)
        want += " " + std::to_string(c) + ":" + std::to_string(c - 28);
    EXPECT_EQ(map, want);
    EXPECT_EQ(drawn, "94");  // every code but the space
}

// Small fonts of one glyph per code at 1000 or 2048 units.
struct SmallFont {
    // What a test varies in a small font. The logical fonts are what a build selects by number,
    // counted from 0, so font 7 needs a logicalCount of 8.
    PhysicalFontDef physical;
    uint32_t logicalCount = 1;
};

std::vector<uint8_t> smallPfr(const SmallFont& s, const std::vector<uint16_t>& codes) {
    PfrBlockDef def;
    def.physical.push_back(s.physical);
    PhysicalFontDef& p = def.physical[0];
    // Codes set in the physical font beforehand are discarded; the list passed in replaces them.
    // Just one glyph is defined, so all codes draw the same rectangle with the same set width of
    // 500.
    p.chars.clear();
    for (uint16_t c : codes) p.chars.push_back({c, 500, 0});
    SimpleGlyph g;
    g.contours.push_back(rectContour(100, 0, 400, 700, true));
    def.glyphs.push_back(GlyphDef::simple(g));
    for (uint32_t i = 0; i < s.logicalCount; ++i) def.logical.push_back(LogicalFontDef{});
    return assemblePfr(def);
}

std::vector<uint16_t> codeRange(uint16_t first, uint16_t last) {
    std::vector<uint16_t> v;
    // Both ends are included. The counter is wider than the codes, so a range that ends at 0xFFFF
    // still terminates instead of wrapping to 0.
    for (uint32_t c = first; c <= last; ++c) v.push_back(static_cast<uint16_t>(c));
    return v;
}

// Copies a table out of the most recent build, so the result stays valid when another font is
// built. A missing table, or one that runs past the end of the file, gives an empty vector.
std::vector<uint8_t> tableOf(const char* tag) {
    const std::vector<uint8_t>& b = memoryFile().bytes;
    const auto dir = tableDirectory(b);
    const TableEntry* e = findTable(dir, tag);
    if (!e || e->offset + e->length > b.size()) return {};
    return std::vector<uint8_t>(b.begin() + e->offset, b.begin() + e->offset + e->length);
}

TEST(TtfBuildTables, StyleAndFamilyFromTheItems) {
    struct Case {
        const char* name;  // item 1, or null
        uint16_t weight;
        uint8_t italic;
        const char* family;
        const char* style;
        uint16_t macStyle, fsSelection;
    };
    // The weights 499 and 500 sit on either side of the step to bold. macStyle adds 1 for bold and
    // 2 for italic; fsSelection uses 1 for italic, 32 for bold and 64 for neither. Bold italic is
    // thus 3 and 33.
    const Case cases[] = {
        {"Two Words", 700, 0, "Two Words", "Bold", 1, 32},
        {"Two Words", 500, 1, "Two Words", "BoldItalic", 3, 33},
        {"Two Words", 499, 1, "Two Words", "Italic", 2, 1},
        {"Two Words", 400, 0, "Two Words", "Regular", 0, 64},
    };
    for (const Case& c : cases) {
        SmallFont s;
        s.physical.fontId = "Small";
        s.physical.aux = nameItem(c.name);
        FontItemDef item;
        item.weight = c.weight;
        item.italic = c.italic;
        const auto info = fontItem(item);
        s.physical.aux.insert(s.physical.aux.end(), info.begin(), info.end());
        ASSERT_EQ(0, buildTtf(smallPfr(s, codeRange('a', 'c'))));
        FtFace ft(memoryFile().bytes);
        ASSERT_NE(ft.face, nullptr);
        EXPECT_STREQ(ft.face->family_name, c.family);
        EXPECT_STREQ(ft.face->style_name, c.style);
        EXPECT_EQ(nameString(ft.face, 4), std::string(c.family) + " " + c.style);
        // The PostScript name may not contain spaces, so the family is joined to one word before
        // the hyphen and the style.
        EXPECT_EQ(nameString(ft.face, 6), std::string("TwoWords-") + c.style);
        EXPECT_EQ(be16(tableOf("head"), 44), c.macStyle) << c.style;
        EXPECT_EQ(be16(tableOf("OS/2"), 62), c.fsSelection) << c.style;
        // The weight class is the item's number unchanged: 499 is stored as 499, not rounded to
        // the regular weight that the style name suggests.
        EXPECT_EQ(be16(tableOf("OS/2"), 4), c.weight);
    }
}

TEST(TtfBuildTables, TemplateNameScaledMetricsAndPostIndices) {
    // No items, font number 7, outline resolution 1000 with y minimum -400.
    SmallFont s;
    s.physical.fontId = "Small";
    s.physical.bbox[1] = -400;
    s.logicalCount = 8;
    ASSERT_EQ(0, buildTtf(smallPfr(s, codeRange(32, 332)), {.font = 7}));
    FtFace ft(memoryFile().bytes);
    ASSERT_NE(ft.face, nullptr);
    EXPECT_STREQ(ft.face->family_name, "Vodazi0700");
    EXPECT_STREQ(ft.face->style_name, "Regular");
    // Codes 32 to 332 are 301 glyphs, which with the four leading ones makes 305.
    EXPECT_EQ(ft.face->num_glyphs, 305);
    const auto hhea = tableOf("hhea");
    // -400 at 1000 units is -819.2 at 2048. This table takes the next lower unit, -820, while the
    // OS/2 fields below hold -819 and 819, so the two can't be compared for equality. The
    // ascender, 800, is 1638.4 and becomes 1638.
    EXPECT_EQ(static_cast<int16_t>(be16(hhea, 6)), -820);
    EXPECT_EQ(static_cast<int16_t>(be16(hhea, 4)), 1638);  // 800 scaled
    const auto post = tableOf("post");
    EXPECT_EQ(be32(post, 0), 0x00020000u);
    EXPECT_EQ(be16(post, 32), 305u);
    // The standard Macintosh glyph order has 258 names, 0 to 257, and higher indices refer to
    // strings stored in the table. Glyph 257 is the last that can name itself by its number; from
    // there on index 0 is written, as for glyph 300.
    EXPECT_EQ(be16(post, 34 + 2 * 257), 257u);
    EXPECT_EQ(be16(post, 34 + 2 * 300), 0u);
    // Without the item: the box gives the OS/2 metrics.
    const auto os2 = tableOf("OS/2");
    EXPECT_EQ(be16(os2, 4), 400u);
    EXPECT_EQ(static_cast<int16_t>(be16(os2, 70)), -819);
    EXPECT_EQ(be16(os2, 76), 819u);
    // Advances: set width 500 at 1000 units is 1024.
    FT_Fixed a = 0;
    ASSERT_EQ(0, FT_Get_Advance(ft.face, 10, FT_LOAD_NO_SCALE, &a));
    EXPECT_EQ(a, 1024);
    // Every code in the Windows map.
    ASSERT_TRUE(selectCmap(ft.face, 3, 1));
    for (uint32_t c = 32; c <= 332; ++c) EXPECT_EQ(FT_Get_Char_Index(ft.face, c), c - 28) << c;
}

// Bytes (code - 28) & 255: glyphs 256 and 257 share the bytes of glyphs 0
// and 1 and, being above 255, write 0 there.
int32_t lowByteMap(const void* source, int32_t, uint32_t count, void* destination, int32_t,
                   uint32_t* outCount, uint32_t) {
    // Reads 16-bit codes and writes one byte for each, so the destination needs count bytes. Codes
    // below 32 are passed through, which lets the synthetic codes 1 to 3 name glyphs 1 to 3.
    const uint16_t* s = static_cast<const uint16_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) d[i] = static_cast<uint8_t>(s[i] >= 32 ? s[i] - 28 : s[i]);
    *outCount = count;
    return 0;
}

TEST(TtfBuildTables, ByteMapNamesNoGlyphAbove255) {
    SmallFont s;
    s.physical.fontId = "Small";
    ASSERT_EQ(0, buildTtf(smallPfr(s, codeRange(32, 285)), {.map = lowByteMap}));
    const auto cmap = tableOf("cmap");
    ASSERT_EQ(be16(cmap, 20), 0u);
    // Byte 26 is the start of the glyph array: the subtable begins at 20 and has a 6-byte head.
    // Codes 32 to 285 end at glyph 257; code 284 (glyph 256) falls on byte 0 and code 285 (glyph
    // 257) on byte 1, while glyph 255 from code 283 still fits its entry.
    EXPECT_EQ(cmap[26 + 0], 0);
    EXPECT_EQ(cmap[26 + 1], 0);  // glyph 257, not glyph 1
    EXPECT_EQ(cmap[26 + 2], 2);
    EXPECT_EQ(cmap[26 + 255], 255);
}

// A font with code 0 (as every recorder font): three synthetic glyphs and
// the font's code 0 as glyph 3; the segments still ascend.
TEST(TtfBuildTables, SegmentsAscendWhenCodesDoNot) {
    SmallFont s;
    s.physical.fontId = "Small";
    std::vector<uint16_t> codes = {0};
    for (uint16_t c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
    ASSERT_EQ(0, buildTtf(smallPfr(s, codes)));
    FtFace ft(memoryFile().bytes);
    ASSERT_NE(ft.face, nullptr);
    // Three synthetic glyphs plus 27 codes. Code 0 takes glyph 3, so 'A' is glyph 4 and 'Z' is
    // glyph 29.
    EXPECT_EQ(ft.face->num_glyphs, 30);
    ASSERT_TRUE(selectCmap(ft.face, 3, 1));
    EXPECT_EQ(FT_Get_Char_Index(ft.face, 1), 1u);
    EXPECT_EQ(FT_Get_Char_Index(ft.face, 2), 2u);
    for (uint32_t c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(FT_Get_Char_Index(ft.face, c), c - 'A' + 4);
    const auto cmap = tableOf("cmap");
    const uint32_t segs = be16(cmap, 282 + 6) / 2;
    uint32_t previous = 0;
    // Readers search the end codes of a format 4 table by bisection, so they must strictly ascend,
    // and the last segment has to end at 0xFFFF to stop the search.
    for (uint32_t i = 0; i < segs; ++i) {
        const uint32_t end = be16(cmap, 282 + 14 + 2 * i);
        if (i) {
            EXPECT_GT(end, previous);
        }
        previous = end;
    }
    EXPECT_EQ(previous, 0xFFFFu);
}

// Coordinates of a rectangle 256 wide and 255 high (2048 units per em):
// steps of 256 take two bytes, 255 one.
TEST(TtfBuildGlyphs, CoordinateStepsAndRecordLength) {
    SmallFont s;
    s.physical.fontId = "Grid";
    // At 2048 units the outline needs no scaling, so the steps of 256 and 255 reach the glyph
    // record exactly as given.
    s.physical.outlineResolution = s.physical.metricsResolution = 2048;
    PfrBlockDef def;
    def.physical.push_back(s.physical);
    def.physical[0].chars = {{'a', 1000, 0}};
    SimpleGlyph g;
    g.contours.push_back(rectContour(0, 0, 256, 255, true));
    def.glyphs.push_back(GlyphDef::simple(g));
    def.logical.push_back(LogicalFontDef{});
    ASSERT_EQ(0, buildTtf(assemblePfr(def)));
    const auto glyf = tableOf("glyf");
    const auto loca = tableOf("loca");
    // Entries 4 and 5 of the 32-bit offsets enclose glyph 4, the one for the font's single code.
    const uint32_t start = be32(loca, 16), end = be32(loca, 20);
    ASSERT_GT(end, start);
    const uint32_t contours = be16(glyf, start);
    ASSERT_EQ(contours, 1u);
    // A 10-byte header comes first, then the index of each contour's last point, then the program
    // length. With one contour that puts the last point index at 10, the length at 12 and the
    // program at 14, with the flags right behind it.
    const uint32_t points = be16(glyf, start + 10) + 1;
    ASSERT_EQ(points, 4u);
    const uint32_t prog = be16(glyf, start + 12);
    const uint32_t flagsAt = start + 14 + prog;
    uint32_t xb = 0, yb = 0, twoX = 0, oneY = 0;
    for (uint32_t i = 0; i < points; ++i) {
        const uint8_t f = glyf[flagsAt + i];
        EXPECT_EQ(f & 0x08, 0);  // no repeats
        // Bit 0x02 marks a one-byte x step. Without it, bit 0x10 means that x doesn't change and
        // takes no bytes, and if that is clear too the step takes two. Bits 0x04 and 0x20 do the
        // same for y.
        if (f & 0x02)
            ++xb;
        else if (!(f & 0x10))
            xb += 2, ++twoX;
        if (f & 0x04)
            ++yb, ++oneY;
        else if (!(f & 0x20))
            yb += 2;
    }
    EXPECT_EQ(twoX, 2u);  // the two steps of 256
    EXPECT_EQ(oneY, 1u);  // the step of 255 (the step back closes the contour)
    // The fixed part is the 10-byte header and the 2-byte program length. Here 12 + 2 + 4 flags +
    // 4 bytes of x + 1 byte of y is 23 plus the program, and an odd sum is padded to the next even
    // length.
    uint32_t length = 12 + 2 * contours + prog + points + xb + yb;
    length += length & 1;
    EXPECT_EQ(end - start, length);
    FtFace ft(memoryFile().bytes);
    ASSERT_NE(ft.face, nullptr);
    ASSERT_EQ(0, FT_Load_Glyph(ft.face, 4, FT_LOAD_NO_SCALE));
    const FT_Outline& o = ft.face->glyph->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(&o, &box);
    EXPECT_EQ(box.xMin, 0);
    EXPECT_EQ(box.xMax, 256);
    EXPECT_EQ(box.yMin, 0);
    EXPECT_EQ(box.yMax, 255);
}

TEST(TtfBuildGlyphs, CubicToQuadratics) {
    struct Case {
        const char* what;
        TtfPoint p0, p1, p2, p3, c1, m, c2;
    };
    // The middle point is (p0 + 3 p1 + 3 p2 + p3) / 8, rounded. In the last case that is 50 and
    // 68.75, so (50, 69). The slope there is 0.75, and the tangent through the rounded point meets
    // x = 0 at 31.5, stored as 32. It meets the end tangent, y = 50 + x / 2, at (74, 87).
    const Case cases[] = {
        {"straight: halfway controls", {0, 0}, {10, 0}, {20, 0}, {30, 0}, {7, 0}, {15, 0}, {22, 0}},
        {"controls on the start", {0, 0}, {0, 0}, {0, 0}, {100, 100}, {0, 0}, {13, 13}, {56, 56}},
        {"second control on the end: p1 - p3",
         {0, 0},
         {0, 50},
         {100, 100},
         {100, 100},
         {0, 32},
         {50, 69},
         {74, 87}},
    };
    for (const Case& c : cases) {
        TtfPoint c1, m, c2;
        TtfCubicToQuadratics(c.p0, c.p1, c.p2, c.p3, &c1, &m, &c2);
        EXPECT_EQ(c1.x, c.c1.x) << c.what;
        EXPECT_EQ(c1.y, c.c1.y) << c.what;
        EXPECT_EQ(m.x, c.m.x) << c.what;
        EXPECT_EQ(m.y, c.m.y) << c.what;
        EXPECT_EQ(c2.x, c.c2.x) << c.what;
        EXPECT_EQ(c2.y, c.c2.y) << c.what;
    }
}

// The glyph program of a hand-made outline (module state set directly).
struct GlyphProgram {
    std::vector<int16_t> x, y;
    std::vector<uint8_t> flags;
    // Starts with 0 and gains the point total after each contour, so it has one entry more than
    // there are contours and contour i covers starts[i] up to, but not including, starts[i + 1].
    std::vector<uint16_t> starts{0};
    std::vector<int16_t> xStems, yStems;
    std::vector<uint8_t> ops;
    std::vector<uint16_t> args;

    void contour(const std::vector<std::pair<int16_t, int16_t>>& pts) {
        for (auto [a, b] : pts) {
            x.push_back(a);
            y.push_back(b);
            flags.push_back(1);
        }
        starts.push_back(static_cast<uint16_t>(x.size()));
    }
    uint32_t run() {
        // The state is reset and then pointed at the vectors' own storage, so a run depends on
        // nothing from earlier tests. Stem lists hold two values for each stem, lower edge then
        // upper edge.
        gTtf = TtfState{};
        gTtf.info.outlineResolution = 2048;
        gTtf.px = x.data();
        gTtf.py = y.data();
        gTtf.pflags = flags.data();
        gTtf.points = static_cast<uint32_t>(x.size());
        gTtf.contourStarts = starts.data();
        gTtf.contours = static_cast<uint32_t>(starts.size() - 1);
        gTtf.xStems = xStems.data();
        gTtf.xStemCount = static_cast<uint32_t>(xStems.size());
        gTtf.yStems = yStems.data();
        gTtf.yStemCount = static_cast<uint32_t>(yStems.size());
        const uint32_t n = TtfHintGlyph();
        // The program is the pushes followed by the instructions, and pushSize is the boundary.
        // Instructions and arguments are both copied here because the release below ends the life
        // of the module's buffers. With a result of 0 there is no program to copy and ops stays
        // empty.
        if (n) ops.assign(gTtf.program + gTtf.pushSize, gTtf.program + n);
        args.assign(gTtf.args, gTtf.args + gTtf.argCount);
        // The vectors own this storage, so the borrowed pointers are cleared before
        // TtfBuildRelease gets to see the state.
        gTtf.px = gTtf.py = nullptr;
        gTtf.pflags = nullptr;
        gTtf.contourStarts = nullptr;
        gTtf.xStems = gTtf.yStems = nullptr;
        TtfBuildRelease();
        return n;
    }
};

TEST(TtfBuildHinting, GlyphPrograms) {
    {
        GlyphProgram p;  // no stems: no program
        p.contour({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        EXPECT_EQ(p.run(), 0u);
    }
    {
        GlyphProgram p;  // the right edge is not a point: only IUP[x]
        p.contour({{0, 0}, {0, 100}, {100, 100}, {100, 0}});
        // The points have x = 0 and x = 100, none has 15, so the stem is left out. The list isn't
        // empty, though, and the closing interpolation is still written.
        p.xStems = {0, 15};
        EXPECT_GT(p.run(), 0u);
        EXPECT_EQ(p.ops, std::vector<uint8_t>{0x31});
    }
    {
        // An x stem 0..10, then 25 extrema beyond its right edge.
        GlyphProgram p;
        std::vector<std::pair<int16_t, int16_t>> pts = {{0, 0}, {10, 0}};
        // The x values alternate between 21 and 20, so each point turns back against its
        // neighbours and counts as an extremum. A straight run would not give 25 points to shift.
        for (int k = 0; k < 25; ++k)
            pts.push_back({static_cast<int16_t>(k % 2 ? 20 : 21), static_cast<int16_t>(10 * k)});
        p.contour(pts);
        p.xStems = {0, 10};
        ASSERT_GT(p.run(), 0u);
        const std::vector<uint8_t> want = {0x2F, 0x2B, 0x11, 0x17, 0x33, 0x17, 0x33, 0x31};
        EXPECT_EQ(p.ops, want);
        // MDAP point, CALL (1, anchor, cvt 0, point), SRP1, SLOOP 21, 21
        // points, SLOOP 4, 4 points.
        ASSERT_EQ(p.args.size(), 1u + 4 + 1 + 1 + 21 + 1 + 4);
        // The contour is written in reverse, so point i gets number last - i. With 27 points,
        // point 0 becomes 26 and point 1 becomes 25. The arguments are in the order the
        // instructions use them: the first loop's points fill 7 to 27, which puts the second count
        // at 28.
        const uint16_t last = static_cast<uint16_t>(pts.size() - 1);
        EXPECT_EQ(p.args[0], last);  // point 0 after the reversal
        EXPECT_EQ(p.args[1], 1);
        EXPECT_EQ(p.args[4], last - 1);  // point 1
        EXPECT_EQ(p.args[5], last - 1);  // SRP1 to the right edge
        EXPECT_EQ(p.args[6], 21);
        EXPECT_EQ(p.args[28], 4);
    }
}

TEST(TtfBuildHinting, PushesCutFromTheEnd) {
    struct Case {
        std::vector<uint16_t> args;
        std::vector<uint8_t> pushes;
    };
    // Arguments are pushed from the last to the first. In the first case the seven small values
    // between 640 and 356 earn a byte push of their own. In the second, 5 and 300 take five bytes
    // either as two pushes or as one push of two words, and the single push is expected.
    const Case cases[] = {
        {{356, 0, 0, 12, 0, 0, 12, 1, 640},
         {0xB8, 0x02, 0x80, 0xB6, 0x01, 0x0C, 0x00, 0x00, 0x0C, 0x00, 0x00, 0xB8, 0x01, 0x64}},
        {{300, 5}, {0xB9, 0x00, 0x05, 0x01, 0x2C}},  // a short byte run joins the words
        {{1, 2}, {0xB1, 0x02, 0x01}},
    };
    for (const Case& c : cases) {
        gTtf = TtfState{};
        TtfResetWriter();
        // A single instruction is emitted with all the arguments, so the assembled length must be
        // the pushes plus one byte.
        TtfEmit(0x2B, static_cast<uint32_t>(c.args.size()), c.args.data());
        uint8_t* program = nullptr;
        const uint32_t n = TtfAssemble(&program);
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(program, program + gTtf.pushSize), c.pushes);
        EXPECT_EQ(n, gTtf.pushSize + 1);
        // The assembled program is a separate block that belongs to the caller; the module's
        // release takes care of the writer's own buffers.
        PfrGlobalFree(program);
        TtfBuildRelease();
    }
}

TEST(TtfBuildAux, WalkStopsAtAnItemThatDoesNotHold) {
    struct Case {
        const char* what;
        std::vector<uint8_t> aux;
        const char* name;
        bool info;
    };
    std::vector<uint8_t> both = nameItem("Face");
    const auto info = fontItem({});
    both.insert(both.end(), info.begin(), info.end());
    // In the broken lists the good name item comes first, so the name must survive while the info
    // item behind the bad spot is never reached. The four inserted bytes are a big-endian length
    // of 2, less than the item head itself, and an item number.
    std::vector<uint8_t> shortItem = nameItem("Face");
    shortItem.insert(shortItem.end(), {0x00, 0x02, 0x00, 0x02});
    shortItem.insert(shortItem.end(), info.begin(), info.end());
    std::vector<uint8_t> past = nameItem("Face");
    // One byte is cut off the end, so the info item claims more than the data holds and must be
    // rejected whole.
    past.insert(past.end(), info.begin(), info.end() - 1);
    std::vector<uint8_t> ended = nameItem("Face");
    ended.insert(ended.end(), {0, 0, 0, 2});
    ended.insert(ended.end(), info.begin(), info.end());
    const Case cases[] = {
        {"both items", both, "Face", true},
        {"length below the head", shortItem, "Face", false},
        {"item past the data", past, "Face", false},
        {"length 0 ends the list", ended, "Face", false},
        {"empty", {}, "", false},
    };
    for (const Case& c : cases) {
        TtfAuxItems items;
        // The empty case passes a size of 0, and data() of an empty vector may be null, so the
        // walk must check the size before it reads.
        TtfReadAuxItems(c.aux.data(), static_cast<uint32_t>(c.aux.size()), &items);
        EXPECT_STREQ(items.faceName, c.name) << c.what;
        EXPECT_EQ(items.hasInfo, c.info) << c.what;
    }
}

TEST(TtfBuildGlyphs, ContourWithoutPointsIsDropped) {
    gTtf = TtfState{};
    // The outline callbacks are called directly here, without a build to prepare the state, so the
    // array of contour starts has to exist before the first one runs.
    ASSERT_TRUE(
        TtfGrow(reinterpret_cast<void**>(&gTtf.contourStarts), &gTtf.contourCapacity, 4, 2));
    TtfMoveToProc(5, 5, nullptr);
    TtfCloseContourProc(nullptr);
    EXPECT_EQ(gTtf.contours, 0u);
    // The last line returns to the start point. That repeat is dropped when the contour closes,
    // which leaves (5, 5) and (50, 5), so the next contour would start at point 2.
    TtfMoveToProc(5, 5, nullptr);
    TtfLineToProc(50, 5, nullptr);
    TtfLineToProc(5, 5, nullptr);
    TtfCloseContourProc(nullptr);
    EXPECT_EQ(gTtf.contours, 1u);
    EXPECT_EQ(gTtf.contourStarts[1], 2u);
    TtfBuildRelease();
}

TEST(TtfBuildFailures, WriteSeekAndFontId) {
    // A failing write in the glyph table: 2003, the seek still tried.
    {
        TtfBuildOptions o;
        // Writes are counted from 0: write 0 is the directory placeholder, so write 1 is the first
        // one behind it.
        o.failWrite = 1;
        EXPECT_EQ(kTtfWriteFailed, buildTtf(fixturePfr(), o));
        EXPECT_EQ(memoryFile().seeks, 1);
        EXPECT_EQ(TtfBuildGetError(), kTtfWriteFailed);
    }
    {
        TtfBuildOptions o;
        // The seek back to 0 comes after the tables, just before the final directory, so this
        // failure arises when the rest of the file is already written.
        o.failSeek = true;
        EXPECT_EQ(kTtfSeekFailed, buildTtf(fixturePfr(), o));
    }
    // A physical font without a font ID.
    {
        SmallFont s;
        // The font ID is optional in the fixture definition; reset() leaves it out altogether,
        // which is not the same as an empty ID.
        s.physical.fontId.reset();
        EXPECT_EQ(kPfrUnknownId, buildTtf(smallPfr(s, codeRange('a', 'c'))));
    }
}

}  // namespace
}  // namespace dsqtest
