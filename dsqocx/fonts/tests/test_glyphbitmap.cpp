// Bitmap glyphs of a strike: position, size and escapement forms, the three
// image codings as row runs, row order and ink by the colour flags, mirrored
// placement, and glyphs the strike cannot give.
#include <gtest/gtest.h>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/fixtures.h"

namespace {

using namespace dsq;
using namespace dsqtest;

struct Result {
    int32_t code;
    std::vector<std::string> calls;
};

// Decodes 'a' of a font whose 20-pixel strike holds `program` for it.
Result decode(const std::vector<uint8_t>& program, uint8_t colourFlags = 1, int32_t a = 20 << 16,
              bool vertical = false) {
    PfrBlockDef def;
    def.colourFlags = colourFlags;
    def.glyphs = {GlyphDef::simple(frameGlyph(0, 0, 500, 700, 80)), GlyphDef::raw(program)};
    PhysicalFontDef p;
    p.vertical = vertical;
    p.chars = {{'a', 500, 0}, {'b', 500, 0}};
    p.strikes = {StrikeDef{20, 20, {{'a', 1}}}};
    def.physical.push_back(p);
    def.logical.push_back({});
    const std::vector<uint8_t> block = assemblePfr(def);
    TestUser user;
    TestCore core;
    EXPECT_EQ(0, openCore({memorySource(block)}, 0, grantMaximum, &user, core));
    EXPECT_EQ(0, selectFont(core.core, 0));
    EXPECT_EQ(0, setOutput(core.core, outlineSpec(a, 0, 0, 20 << 16)));
    EXPECT_EQ(0, recordStages(core.core));
    EXPECT_TRUE(core.core->strike.active);
    user.calls.clear();
    Result r{PfrMakeChar(core.core, 'a', 0), user.calls};
    // A code outside the strike is drawn from its outline.
    user.calls.clear();
    EXPECT_EQ(0, PfrMakeChar(core.core, 'b', 0));
    EXPECT_EQ("char", user.calls.at(0).substr(0, 4));
    return r;
}

using Calls = std::vector<std::string>;
constexpr int32_t kOne = 65536;

TEST(Bitmaps, PackedBitsWithClearBitsAsInk) {
    // Format: position in one byte, size in one byte (4 x 1), set-width
    // escapement, packed bits 1 0 0 1.
    const Result r = decode({0x04, 0x00, 0x41, 0x90}, 0);
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(
        (Calls{"bitmap " + std::to_string(10 * kOne) + " 0 0 0 4 1", "run 0 1 3", "endbitmap"}),
        r.calls);
    EXPECT_EQ((Calls{"bitmap " + std::to_string(10 * kOne) + " 0 0 0 4 1", "run 0 0 1", "run 0 3 4",
                     "endbitmap"}),
              decode({0x04, 0x00, 0x41, 0x90}, 1).calls);
}

TEST(Bitmaps, NibbleRuns) {
    // 40 x 1: F0 83 is skip 23, paint 3; then skip 1 paint 1; skip 12.
    EXPECT_EQ((Calls{"bitmap " + std::to_string(10 * kOne) + " 0 0 0 40 1", "run 0 23 26",
                     "run 0 27 28", "endbitmap"}),
              decode({0x48, 0x00, 40, 1, 0xF0, 0x83, 0x11, 0xC0}).calls);
    // 64 x 1: 5F 00 0F is skip 5, paint 30.
    EXPECT_EQ((Calls{"bitmap " + std::to_string(10 * kOne) + " 0 0 0 64 1", "run 0 5 35",
                     "run 0 36 37", "endbitmap"}),
              decode({0x48, 0x00, 64, 1, 0x5F, 0x00, 0x0F, 0x11, 0xF0, 0xC0}).calls);
}

TEST(Bitmaps, ByteRunsWrapRowsAndFollowTheRowOrder) {
    // 10 x 2: (3, 4), (2, 11): the second paint crosses into the next row.
    const std::vector<uint8_t> program{0x88, 0x00, 10, 2, 3, 4, 2, 11};
    const std::string begin = "bitmap " + std::to_string(10 * kOne) + " 0 0 0 10 2";
    EXPECT_EQ((Calls{begin, "run 1 3 7", "run 1 9 10", "run 0 0 10", "endbitmap"}),
              decode(program, 1).calls);
    EXPECT_EQ((Calls{begin, "run 0 3 7", "run 0 9 10", "run 1 0 10", "endbitmap"}),
              decode(program, 3).calls);
}

TEST(Bitmaps, MirroredPlacement) {
    // Position 2, 1 pixels, 10 x 2 packed (row 0: first 3 pixels).
    const std::vector<uint8_t> program{0x09, 2, 1, 10, 2, 0xE0, 0x00, 0x00};
    const Result plain = decode(program);
    EXPECT_EQ((Calls{"bitmap " + std::to_string(10 * kOne) + " 0 " + std::to_string(2 * kOne) +
                         " " + std::to_string(kOne) + " 10 2",
                     "run 1 0 3", "endbitmap"}),
              plain.calls);
    const Result mirrored = decode(program, 1, -(20 << 16));
    EXPECT_EQ((Calls{"bitmap " + std::to_string(-10 * kOne) + " 0 " + std::to_string(-12 * kOne) +
                         " " + std::to_string(kOne) + " 10 2",
                     "run 1 7 10", "endbitmap"}),
              mirrored.calls);
}

TEST(Bitmaps, OwnEscapementAndFinePositions) {
    // Position in 1/256 pixel (i16), escapement i8 pixels, no image.
    const std::vector<uint8_t> program{0x12, 0x01, 0x80, 0xFF, 0x00, 7};
    EXPECT_EQ((Calls{"bitmap " + std::to_string(7 * kOne) + " 0 " +
                         std::to_string(kOne + kOne / 2) + " " + std::to_string(-kOne) + " 0 0",
                     "endbitmap"}),
              decode(program).calls);
    // A vertical font's own escapement runs in y.
    EXPECT_EQ((Calls{"bitmap 0 " + std::to_string(7 * kOne) + " " +
                         std::to_string(kOne + kOne / 2) + " " + std::to_string(-kOne) + " 0 0",
                     "endbitmap"}),
              decode(program, 1, 20 << 16, true).calls);
}

TEST(Bitmaps, GlyphsTheStrikeCannotGive) {
    // Image coding 3 has no decoder: the outline is drawn.
    const Result coding3 = decode({0xC4, 0x00, 0x41, 0x90});
    EXPECT_EQ(0, coding3.code);
    EXPECT_EQ("char", coding3.calls.at(0).substr(0, 4));
    // An image that ends early: 3, and the bitmap is not ended.
    const Result truncated = decode({0x08, 0x00, 40, 2, 0xFF});
    EXPECT_EQ(kPfrReadFailed, truncated.code);
    EXPECT_EQ(std::find(truncated.calls.begin(), truncated.calls.end(), "endbitmap"),
              truncated.calls.end());
    const Result runsEnd = decode({0x48, 0x00, 40, 1, 0xF0});
    EXPECT_EQ(kPfrReadFailed, runsEnd.code);
}

}  // namespace
