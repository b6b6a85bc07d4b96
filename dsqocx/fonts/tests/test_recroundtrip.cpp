// The round trip: DejaVu Sans recorded (through the recorder interface, or
// the core's entry points), opened by the player core and rendered, against
// FreeType rendering the original font, which no one here wrote.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>

#include "capturecheck.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/recsource.h"
#include "gditest.h"
#include "rastercheck.h"
#include "ttfcheck.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Turns a grey level back into coverage from 0 to 64 by searching the player's level table. Full
// coverage is answered first, as 64 lies past the indices searched, and a level not in the table
// counts as 0.
int32_t coverageOf(int32_t level) {
    if (level == 255) return 64;
    for (int32_t i = 0; i < 64; ++i)
        if (kPfrCoverageLevels[i] == level) return i;
    return 0;
}

const DejaVuFace& face() {
    // One face serves all the tests of this file; it is loaded on first use and lives until the
    // program ends.
    static DejaVuFace f;
    return f;
}

// DejaVu Sans (bytes 32 to 255) recorded through FontRecorderRecordFont
// into memory, once.
const std::vector<uint8_t>& captured() {
    // The recording runs once, on first use, and the tests share its bytes, so they must treat the
    // block as read-only.
    static const std::vector<uint8_t> block = [] {
        DejaVuOnly fonts({"DejaVuSans.ttf"});
        gditest::OwnedDc dc(win::CreateCompatibleDC(win::HDC{}));
        fonttest::Selected font(dc.h, fonttest::logFont("DejaVu Sans", -12));
        const Recorded r = recordMemory(dc.h);
        // An ASSERT cannot be used in a function that returns a value. A failed recording is
        // reported here, and the caller still gets whatever bytes there are.
        EXPECT_EQ(0, r.code);
        return r.bytes;
    }();
    return block;
}

// The characters of a block that have ink (code 0 and blanks aside).
std::vector<uint32_t> inkedChars(const std::vector<uint8_t>& block) {
    TestUser user;
    FontCoreHandle h;
    std::vector<uint32_t> out;
    // If the block cannot be opened, the list stays empty, so a caller should check for that
    // before looping over it, or its loop passes without testing anything.
    if (openFontCore(block, 200, false, 0, &user, h) || FontCoreSelectFont(h.core, 0)) return out;
    for (uint32_t c : listChars(h.core)) {
        // Unscaled loading needs no pixel size. Whether a character has ink is judged by the
        // original font, not by the recording, so a glyph that lost its outline is still compared.
        FT_Load_Char(face().face(), c, FT_LOAD_NO_SCALE);
        if (c != 0 && face().face()->glyph->outline.n_points > 0) out.push_back(c);
    }
    return out;
}

// Joins a player core to the canvas it draws on. open has to come before grey, and it works in a
// fixed order: open the block, select its font, then set the output.
struct Core {
    Ours o;
    bool open(const std::vector<uint8_t>& block, uint16_t mode, int16_t bits, const int32_t m[4]) {
        if (openFontCore(block, 200, false, 0, &o.canvas, o.h) != 0) return false;
        if (FontCoreSelectFont(o.h.core, 0) != 0) return false;
        const FontCoreOutputSpec spec = canvasSpec(mode, bits, m);
        if (FontCoreSetOutput(o.h.core, &spec) != 0) return false;
        // The canvas has to know the depth it will receive: the given bits for grey output, one
        // bit otherwise.
        o.canvas.depth = mode == kPfrOutputGrey ? bits : 1;
        return true;
    }
    // Grey levels as 0..255 coverage.
    Pixels grey(uint32_t code, int32_t* ax = nullptr, int32_t* ay = nullptr) {
        Pixels px = draw(o, code, ax, ay);
        // Coverage of 0 to 64 is stretched to FreeType's range of 0 to 255, so 64 becomes 255 and
        // 32 becomes 127.
        for (auto& [k, v] : px) v = 255 * coverageOf(v) / 64;
        return px;
    }
};

// Gathers the likeness of two sets of glyph pictures. worst starts at 1, the value for a perfect
// match, and mean holds the running sum until done divides it, so done has to be called once,
// after the last add.
struct Figures {
    double mean = 0, worst = 1;
    uint32_t worstCode = 0;
    int64_t ours = 0, theirs = 0;
    int32_t advanceErrors = 0;
    int32_t n = 0;
    void add(uint32_t code, const Pixels& a, const Pixels& b) {
        const double v = overlap(a, b);
        mean += v;
        ++n;
        if (v < worst) {
            worst = v;
            worstCode = code;
        }
        for (const auto& [k, x] : a) ours += x;
        for (const auto& [k, x] : b) theirs += x;
    }
    void done() { mean = n ? mean / n : 0; }
};

TEST(RecorderRoundTrip, RotatedGreyMatchesFreeType) {
    const std::vector<uint8_t>& block = captured();
    ASSERT_FALSE(block.empty());
    const std::vector<uint32_t> codes = inkedChars(block);
    ASSERT_GT(codes.size(), 180u);
    int32_t m[4];
    rotatedMatrix(48, 30, m);
    Core c;
    ASSERT_TRUE(c.open(block, kPfrOutputGrey, 8, m));
    Figures f;
    for (uint32_t code : codes) {
        int32_t ax = 0, ay = 0;
        const Pixels mine = c.grey(code, &ax, &ay);
        FT_Vector adv{};
        const Pixels theirs = freetype(face(), code, 48, m, FT_RENDER_MODE_NORMAL, &adv);
        f.add(code, mine, theirs);
        // FreeType's advance is in 1/64 pixel and the player's in 1/65536, so the factor 1024
        // brings them together. The tolerance of 1024 is then 1/64 of a pixel.
        if (std::abs(ax - adv.x * 1024) > 1024 || std::abs(ay - adv.y * 1024) > 1024) {
            ++f.advanceErrors;
            ADD_FAILURE() << "advance of " << code << ": " << ax / 1024.0 << ", " << ay / 1024.0
                          << " against " << adv.x << ", " << adv.y;
        }
    }
    f.done();
    std::printf("rotated grey 48: mean %.4f worst %.4f (%u) coverage %.4f, %d glyphs, %zu bytes\n",
                f.mean, f.worst, f.worstCode, double(f.ours) / double(f.theirs), f.n, block.size());
    EXPECT_GE(f.mean, 0.96);
    EXPECT_GE(f.worst, 0.88) << f.worstCode;
    // The overlap alone could hide strokes that are a little too thick or thin throughout, so the
    // total ink has to agree within two percent as well.
    EXPECT_NEAR(double(f.ours) / double(f.theirs), 1.0, 0.02);
}

// The smallest box around the pixels with ink.
std::array<int32_t, 4> inkBox(const Pixels& p) {
    // The box starts inside out, so the first inked pixel sets all four sides. A picture without
    // ink leaves it that way, which is why the callers pass characters known to have ink.
    std::array<int32_t, 4> b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const auto& [k, v] : p) {
        if (v == 0) continue;
        b[0] = std::min(b[0], k.first);
        b[1] = std::min(b[1], k.second);
        b[2] = std::max(b[2], k.first);
        b[3] = std::max(b[3], k.second);
    }
    return b;
}

// The PFR hinting of the recording against FreeType unhinted; beside it the
// same glyphs converted directly with their extremes as stems and the same
// blue zones, which measures the player's hinting alone.
TEST(RecorderRoundTrip, UprightHintedAgainstFreeTypeUnhinted) {
    const std::vector<uint8_t>& block = captured();
    const std::vector<uint32_t> codes = inkedChars(block);
    ASSERT_FALSE(codes.empty());
    const std::vector<uint8_t> reference = assemblePfr(ttfFixtureDef(face()));
    for (int32_t ppem : {16, 24, 48}) {
        // An upright matrix in 16.16: 16 pixels per em gives 16 << 16 on the diagonal and zeros
        // beside it.
        const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
        Core c, r;
        ASSERT_TRUE(c.open(block, kPfrOutputGrey, 8, m));
        ASSERT_TRUE(r.open(reference, kPfrOutputGrey, 8, m));
        Figures f, ascii, direct;
        int32_t boxErrors = 0;
        for (uint32_t code : codes) {
            const Pixels mine = c.grey(code);
            FT_Vector adv{};
            const Pixels theirs = freetype(face(), code, ppem, m, FT_RENDER_MODE_NORMAL, &adv);
            f.add(code, mine, theirs);
            // The direct conversion is compared on codes 33 to 126, and ascii gathers the same
            // codes from the recording, so the two means can be set against each other.
            if (code >= 33 && code <= 126) {
                ascii.add(code, mine, theirs);
                direct.add(code, r.grey(code), theirs);
            }
            const auto a = inkBox(mine), b = inkBox(theirs);
            for (int i = 0; i < 4; ++i)
                if (std::abs(a[i] - b[i]) > 1) {
                    ++boxErrors;
                    ADD_FAILURE() << "box of " << code << " at " << ppem << ": side " << i << " "
                                  << a[i] << " against " << b[i];
                    // One side that is off by more than a pixel is enough, so each glyph is
                    // counted at most once per size.
                    break;
                }
        }
        f.done();
        ascii.done();
        direct.done();
        std::printf(
            "upright hinted %d: mean %.4f worst %.4f (%u); codes 33-126 %.4f, converted "
            "directly with extreme stems %.4f\n",
            ppem, f.mean, f.worst, f.worstCode, ascii.mean, direct.mean);
        // The bar moves with the player: hinting shifts edges away from the unhinted picture, so
        // the recording is asked to come within 0.01 of what the direct conversion reaches.
        EXPECT_GE(ascii.mean, direct.mean - 0.01) << ppem;
        EXPECT_EQ(0, boxErrors) << ppem;
    }
}

// One-bit rendering, rotated: every pixel set lies within a pixel of
// FreeType's ink and every pixel FreeType covers fully is set, but for the
// stray pixels the one-bit stage gives the directly converted glyphs too.
TEST(RecorderRoundTrip, OneBitRotatedStaysWithinAPixel) {
    const std::vector<uint8_t>& block = captured();
    const std::vector<uint32_t> codes = inkedChars(block);
    // The recorded characters fall into two code ranges, so the direct conversion is made as two
    // blocks, and each code is looked up in the one for its range.
    DejaVuBlockOptions low, high;
    low.first = 32;
    low.last = 255;
    high.first = 0x152;
    high.last = 0x2122;
    const std::vector<uint8_t> directLow = assemblePfr(dejavuBlock(face(), low));
    const std::vector<uint8_t> directHigh = assemblePfr(dejavuBlock(face(), high));
    int32_t m[4];
    rotatedMatrix(24, 30, m);
    Core c, dl, dh;
    ASSERT_TRUE(c.open(block, kPfrOutputBitmap, 1, m));
    ASSERT_TRUE(dl.open(directLow, kPfrOutputBitmap, 1, m));
    ASSERT_TRUE(dh.open(directHigh, kPfrOutputBitmap, 1, m));
    int32_t stray = 0, missing = 0, strayDirect = 0;
    for (uint32_t code : codes) {
        const Pixels mine = draw(c.o, code);
        const Pixels direct = draw(code <= 255 ? dl.o : dh.o, code);
        FT_Vector adv{};
        const Pixels theirs = freetype(face(), code, 24, m, FT_RENDER_MODE_NORMAL, &adv);
        // Looks at the pixel and its eight neighbours, which allows the one-bit stage to round an
        // edge by one pixel in any direction.
        auto nearInk = [&](const std::pair<int32_t, int32_t>& k) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    if (theirs.count({k.first + dx, k.second + dy})) return true;
            return false;
        };
        for (const auto& [k, v] : direct)
            if (v && !nearInk(k)) ++strayDirect;
        for (const auto& [k, v] : mine) {
            // A pixel away from FreeType's ink is excused if the direct conversion sets it too,
            // since it then comes from the player and not from the recording.
            if (!v || nearInk(k) || (direct.count(k) && direct.at(k))) continue;
            ++stray;
            ADD_FAILURE() << "stray pixel of " << code << " at " << k.first << ", " << k.second;
        }
        // A pixel at level 255 is covered fully and has to be set. Partly covered ones may go
        // either way, so they are not held against the recording.
        for (const auto& [k, v] : theirs)
            if (v == 255 && !(mine.count(k) && mine.at(k))) {
                ++missing;
                ADD_FAILURE() << "pixel of " << code << " left clear at " << k.first << ", "
                              << k.second;
            }
    }
    std::printf("one-bit rotated 24: %d stray pixels of the direct conversion\n", strayDirect);
    EXPECT_EQ(0, stray);
    EXPECT_EQ(0, missing);
}

TEST(RecorderRoundTrip, BuiltIntoTrueTypeAndLoadedByFreeType) {
    const std::vector<uint8_t>& block = captured();
    const std::vector<uint32_t> codes = inkedChars(block);
    ASSERT_EQ(0, buildTtf(block));
    const std::vector<uint8_t> ttf = memoryFile().bytes;
    FT_Face built = nullptr;
    // FreeType reads from the buffer it is given without copying it, so ttf has to outlive the
    // face, which is released further down.
    ASSERT_EQ(0, FT_New_Memory_Face(face().library(), ttf.data(), static_cast<FT_Long>(ttf.size()),
                                    0, &built));
    std::vector<uint32_t> all;
    {
        TestUser user;
        FontCoreHandle h;
        ASSERT_EQ(0, openFontCore(block, 200, false, 0, &user, h));
        ASSERT_EQ(0, FontCoreSelectFont(h.core, 0));
        // This list also holds the blanks, unlike codes, because a space needs its cmap entry even
        // though there is nothing to compare in its picture.
        all = listChars(h.core);
    }
    // In its cmap: one of the subtables maps the code.
    for (uint32_t code : all) {
        if (code == 0) continue;
        bool found = false;
        for (int i = 0; i < built->num_charmaps && !found; ++i) {
            FT_Set_Charmap(built, built->charmaps[i]);
            found = FT_Get_Char_Index(built, code) != 0;
        }
        EXPECT_TRUE(found) << code;
    }
    // The first charmap is the fallback; a subtable of platform 3, which is Windows, replaces it
    // if there is one. This also undoes the selections the search above left behind.
    FT_Set_Charmap(built, built->charmaps[0]);
    for (int i = 0; i < built->num_charmaps; ++i)
        if (built->charmaps[i]->platform_id == 3) FT_Set_Charmap(built, built->charmaps[i]);
    const int32_t m[4] = {48 << 16, 0, 0, 48 << 16};
    Figures f;
    for (uint32_t code : codes) {
        FT_Vector b{};
        FT_Set_Pixel_Sizes(built, 0, 48);
        Pixels mine;
        // If a glyph fails to load or render, mine stays empty, so the failure shows up in the
        // overlap figures and does not end the loop.
        if (FT_Load_Char(built, code, FT_LOAD_NO_HINTING) == 0 &&
            FT_Render_Glyph(built->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bm = built->glyph->bitmap;
            for (unsigned r = 0; r < bm.rows; ++r)
                for (unsigned x = 0; x < bm.width; ++x)
                    if (const int v = bm.buffer[r * bm.pitch + x])
                        mine[{built->glyph->bitmap_left + static_cast<int32_t>(x),
                              built->glyph->bitmap_top - 1 - static_cast<int32_t>(r)}] = v;
        }
        const Pixels theirs = freetype(face(), code, 48, m, FT_RENDER_MODE_NORMAL, &b);
        f.add(code, mine, theirs);
    }
    f.done();
    FT_Done_Face(built);
    std::printf("built TrueType 48: mean %.4f worst %.4f (%u), %zu bytes\n", f.mean, f.worst,
                f.worstCode, ttf.size());
    EXPECT_GE(f.mean, 0.96);
    EXPECT_GE(f.worst, 0.88) << f.worstCode;
}

// DejaVu Sans codes recorded through the core's entry points at 2048 units
// per em in a work area of `area` bytes; the spill mode reached.
std::vector<uint8_t> recordCore(const std::vector<uint32_t>& codes, uint32_t area,
                                int32_t* mode = nullptr, uint16_t hintOptions = 0) {
    TestRecorder t;
    EXPECT_EQ(0, t.open(area));
    GlyphSource source;
    source.outlineResolution = source.metricsResolution = 2048;
    for (uint32_t c : codes) {
        SourceGlyph g;
        g.hintOptions = hintOptions;
        // Codes for which the font gives no glyph are left out of the source, so a caller may pass
        // whole ranges with gaps.
        if (dejavuGlyph(face(), c, &g)) source.glyphs[c] = g;
    }
    EXPECT_EQ(0, beginSource(t, source, "DejaVuSans", plainLogical()));
    SourceGlyph notdef;
    // Code 0 gets an advance but no outline. It is added ahead of the other characters, and the
    // loop below skips it so that it is not recorded twice.
    notdef.escX = 1229;
    source.glyphs[0] = notdef;
    EXPECT_EQ(0, addSourceChar(t, 0));
    for (const auto& [code, g] : source.glyphs) {
        if (code) {
            EXPECT_EQ(0, addSourceChar(t, code)) << code;
        }
    }
    // The mode is read once all characters are in and before the font data is ended, so it tells
    // how far the intake alone pushed the spilling.
    if (mode) *mode = t.rc->memoryMode & kRecSpillModeMask;
    EXPECT_EQ(0, RecorderEndFontData(t.rc));
    return t.out;
}

TEST(RecorderRoundTrip, WorkAreaPressureKeepsEveryGlyph) {
    std::vector<uint32_t> codes;
    for (uint32_t c = 0x20; c <= 0x24F; ++c) codes.push_back(c);
    for (uint32_t c = 0x370; c <= 0x4FF; ++c) codes.push_back(c);
    int32_t mode = 0;
    // 45000 bytes is the smallest area that can reach spill mode 3, and 960 codes are meant to
    // fill it that far. The second recording has ample room and serves as the yardstick.
    const std::vector<uint8_t> small = recordCore(codes, 45000, &mode, 0x100);
    // Both share glyphs exactly (while they share), so that only the
    // spilling differs.
    const std::vector<uint8_t> large = recordCore(codes, 4000000, nullptr, 0x100);
    EXPECT_EQ(3, mode);
    const std::vector<uint32_t> inked = inkedChars(large);
    ASSERT_GT(inked.size(), 500u);
    // Spilling must not drop a character: both blocks have to hold the same inked codes before
    // their pictures are compared.
    EXPECT_EQ(inkedChars(small), inked);
    // Rotated: the general mapping, without the hints, which differ between
    // shared and unshared glyphs.
    int32_t m[4];
    rotatedMatrix(48, 30, m);
    Core a, b;
    ASSERT_TRUE(a.open(small, kPfrOutputGrey, 8, m));
    ASSERT_TRUE(b.open(large, kPfrOutputGrey, 8, m));
    Figures f;
    for (uint32_t code : inked) f.add(code, a.grey(code), b.grey(code));
    f.done();
    std::printf("work area pressure: %d glyphs, worst %.4f (%u), %zu against %zu bytes\n", f.n,
                f.worst, f.worstCode, small.size(), large.size());
    // Both pictures come from the same player with the same matrix, so the bar is far higher than
    // against FreeType, and it applies to the worst glyph, not the mean.
    EXPECT_GE(f.worst, 0.99) << f.worstCode;
}

}  // namespace
