// Created fonts over chains of physical fonts that share a font ID: the 32
// slots and their handles, lookup along the chain, enumeration, the chain's
// box and character count, transform checks; and bitmap strikes, used only
// on an exact match of the pixels per em.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/fixtures.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// The identity matrix, 0x10000 being 1.0 in 16.16 fixed point, with all other fields zero. Tests
// that need a style or stroke copy it and change single fields.
const FontCoreTransform kPlain{{0x10000, 0, 0, 0x10000}, 0, 0, 0, 0, 0};

// Opens two blocks as two sources of one core, the first from memory, the second through the
// user's context. Both hold a font with the ID "QvFixture", which makes the chain.
class Chains : public ::testing::Test {
  protected:
    void SetUp() override { open(fixtureBlockA(), fixtureBlockB()); }
    // Also called by a test that has changed the definitions, to replace what SetUp opened. The
    // user gets its pointer to b before openCore, which is told to use context source 0.
    void open(const PfrBlockDef& first, const PfrBlockDef& second) {
        a = assemblePfr(first);
        b = assemblePfr(second);
        user.blocks = {&b};
        ASSERT_EQ(0, openCore({memorySource(a), contextSource(0)}, 0, grantMaximum, &user, core));
    }
    // Returns every recorded call, reports included, so that two results can be compared to tell
    // which block a glyph came from.
    std::vector<std::string> outline(uint32_t code) {
        user.calls.clear();
        EXPECT_EQ(0, PfrMakeChar(core.core, code, 0)) << code;
        return user.calls;
    }

    std::vector<uint8_t> a, b;
    TestUser user;
    TestCore core;
};

TEST_F(Chains, ThirtyTwoFontsAtMostAndDeletingFreesASlot) {
    std::vector<uint16_t> handles;
    // The same ID and transform each time: equal requests are not merged, and each takes a slot of
    // its own.
    for (int i = 0; i < 32; ++i) {
        uint16_t h = 0;
        ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &h)) << i;
        handles.push_back(h);
    }
    // Created fonts are numbered from the logical font count upward, so a handle can't be mistaken
    // for a logical font number.
    EXPECT_EQ(core.core->logicalCount, handles.front());
    uint16_t h = 0;
    EXPECT_EQ(kPfrTooManyFonts, PfrCreateFont(core.core, "QvOther", 1000, &kPlain, &h));
    ASSERT_EQ(0, PfrDeleteFont(core.core, handles[5]));
    EXPECT_EQ(kPfrBadHandle, PfrDeleteFont(core.core, handles[5]));
    EXPECT_EQ(kPfrBadHandle, PfrSelectCreatedFont(core.core, handles[5]));
    EXPECT_EQ(0, PfrCreateFont(core.core, "QvOther", 1000, &kPlain, &h));
    // The slot is used again but its old handle is not: the new font gets a number none of the 32
    // had, so a stale handle doesn't reach it.
    EXPECT_EQ(std::set<uint16_t>(handles.begin(), handles.end()).count(h), 0u);
    // Logical font numbers and 0xFFFF are never created fonts.
    EXPECT_EQ(kPfrBadHandle, PfrDeleteFont(core.core, 0));
    EXPECT_EQ(kPfrBadHandle, PfrDeleteFont(core.core, 0xFFFF));
}

// The callback receives only the core, so the count has to be a global, and the test that uses it
// sets it back to zero first.
int flushes = 0;
void countFlush(PfrCore*) {
    ++flushes;
}

TEST_F(Chains, HandlesRestartAtTheLogicalFontCountSkippingThoseInUse) {
    const uint16_t logical = static_cast<uint16_t>(core.core->logicalCount);
    core.core->flushGlyphCache = countFlush;
    flushes = 0;
    uint16_t first = 0, second = 0, last = 0, wrapped = 0;
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &first));
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &second));
    EXPECT_EQ(logical, first);
    EXPECT_EQ(logical + 1, second);
    ASSERT_EQ(0, PfrDeleteFont(core.core, second));
    // Jumps to the last usable number instead of creating tens of thousands of fonts.
    core.core->nextHandle = 65534;
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &last));
    EXPECT_EQ(65534, last);
    EXPECT_EQ(0, flushes);
    // 65535 is never a handle: the glyph cache is flushed and the count
    // restarts; the first handle is still in use, the second free again.
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &wrapped));
    // The restart tries the logical count first, finds it held by the first font and moves on by
    // one. A number that belonged to a deleted font is thus given out again, and the one flush
    // goes with that.
    EXPECT_EQ(logical + 1, wrapped);
    EXPECT_EQ(1, flushes);
}

TEST_F(Chains, UnknownIdsAndBadTransforms) {
    uint16_t h = 0;
    EXPECT_EQ(kPfrUnknownId, PfrCreateFont(core.core, "QvMissing", 1000, &kPlain, &h));
    FontCoreTransform t = kPlain;
    t.style = 3;
    EXPECT_EQ(kPfrBadStyle, PfrCreateFont(core.core, "QvFixture", 1000, &t, &h));
    // The style must be valid here, or the call would be refused for it and never show the check
    // of the join.
    t.style = 1;
    t.lineJoin = 3;
    EXPECT_EQ(kPfrBadJoin, PfrCreateFont(core.core, "QvFixture", 1000, &t, &h));
    // None of the refused calls may leave a slot taken.
    EXPECT_EQ(0, core.core->createdCount);
    // Stroked: the thickness in the chain's units, the miter limit clamped.
    t.lineJoin = 0;
    t.thickness = 50;
    // 512.0 in 16.16, above the upper limit of 256.0 that is expected back.
    t.miterLimit = 0x2000000;
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 2000, &t, &h));
    ASSERT_EQ(0, PfrSelectCreatedFont(core.core, h));
    // The caller gave 50 in units of 2000 per em and the chain has 1000, so 50 * 1000 / 2000 = 25.
    // Below, with 1000 given, 50 stays as it is.
    EXPECT_EQ(25, core.core->transform.thickness);
    EXPECT_EQ(0x1000000, core.core->transform.miterLimit);
    // 0.5, which is raised to the lower limit of 1.0.
    t.miterLimit = 0x8000;
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &t, &h));
    ASSERT_EQ(0, PfrSelectCreatedFont(core.core, h));
    EXPECT_EQ(50, core.core->transform.thickness);
    EXPECT_EQ(0x10000, core.core->transform.miterLimit);
}

TEST(ChainsWithoutVersion3, IdsAreUnknown) {
    PfrBlockDef def = fixtureBlockA();
    // The block still opens as version 2, but its fonts can't be found by ID.
    def.version = 2;
    const std::vector<uint8_t> block = assemblePfr(def);
    TestUser user;
    TestCore core;
    ASSERT_EQ(0, openCore({memorySource(block)}, 0, grantMaximum, &user, core));
    uint16_t h = 0;
    EXPECT_EQ(kPfrUnknownId, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &h));
}

TEST_F(Chains, LaterSourceWinsAndEnumerationCoversTheChain) {
    // Logical font 0 is block A's font, 1 block B's "QvFixture".
    ASSERT_EQ(0, selectFont(core.core, 0));
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(20 << 16, 0, 0, 20 << 16)));
    const auto fromA = outline('A');
    const std::vector<uint32_t> codesA = listChars(core.core);
    ASSERT_EQ(0, selectFont(core.core, 1));
    const auto fromB = outline('A');
    const std::vector<uint32_t> codesB = listChars(core.core);
    // The two blocks must draw 'A' differently, or the comparison below could not tell which of
    // them the chain used.
    ASSERT_NE(fromA, fromB);

    uint16_t h = 0;
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &h));
    ASSERT_EQ(0, selectCreated(core.core, h));
    EXPECT_EQ(fromB, outline('A'));
    // A code only block A has comes from there.
    ASSERT_EQ(0, selectFont(core.core, 0));
    const auto spaceFromA = outline(' ');
    ASSERT_EQ(0, selectCreated(core.core, h));
    EXPECT_EQ(spaceFromA, outline(' '));
    // Neither block has this code, so the search runs to the end of the chain and fails.
    EXPECT_EQ(kPfrNoChar, PfrMakeChar(core.core, '!', 0));

    // A set is sorted and free of duplicates, so the chain has to list its codes in ascending
    // order and give a code found in both blocks once.
    std::set<uint32_t> all(codesA.begin(), codesA.end());
    all.insert(codesB.begin(), codesB.end());
    const std::vector<uint32_t> chain = listChars(core.core);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.end()), chain);

    uint32_t number = 0;
    PfrFontInfo info;
    FontCoreTransform t;
    ASSERT_EQ(0, PfrGetCreatedFontInfo(core.core, &number, &info, &t));
    EXPECT_EQ(1u, number);  // block B's first logical font + reference 0
    EXPECT_EQ(all.size(), info.charCount);
    EXPECT_STREQ("QvFixture", info.fontId);
    // The union of both boxes (block A: 0 -250 1300 900, B: 0 -250 1100 900).
    EXPECT_EQ((std::vector<int16_t>{0, -250, 1300, 900}),
              std::vector<int16_t>(info.bbox, info.bbox + 4));
}

TEST_F(Chains, TheChainBoxIsScaledToTheFirstFontsUnits) {
    PfrBlockDef second = fixtureBlockB();
    second.physical[0].outlineResolution = 500;  // first in the chain
    // Narrower than block A's 1300 / 2 = 650, so the right edge of the union has to come from the
    // scaled box. The fixture's own 1100 would hide it.
    second.physical[0].bbox[2] = 400;
    PfrBlockDef first = fixtureBlockA();
    // Puts the left edge in block A as well: -50 at half size is -25, left of block B's 0. The
    // bottom and top, -250 and 900, still come from block B, whose numbers are not scaled.
    first.physical[0].bbox[0] = -50;
    open(first, second);
    uint16_t h = 0;
    ASSERT_EQ(0, PfrCreateFont(core.core, "QvFixture", 1000, &kPlain, &h));
    ASSERT_EQ(0, PfrSelectCreatedFont(core.core, h));
    uint32_t number = 0;
    PfrFontInfo info;
    FontCoreTransform t;
    ASSERT_EQ(0, PfrGetCreatedFontInfo(core.core, &number, &info, &t));
    EXPECT_EQ(500, info.outlineResolution);
    // Block A's box at half its size: -25 -125 650 450.
    EXPECT_EQ((std::vector<int16_t>{-25, -250, 650, 900}),
              std::vector<int16_t>(info.bbox, info.bbox + 4));
}

// A result other than zero ends the enumeration, which then returns kPfrStopped instead of 0.
int32_t stopAtB(PfrCore*, uint32_t code, void*) {
    return code == 'B';
}

TEST_F(Chains, EnumerationStopsWhenAsked) {
    ASSERT_EQ(0, selectFont(core.core, 0));
    EXPECT_EQ(kPfrStopped, PfrEnumerateChars(core.core, stopAtB));
}

TEST_F(Chains, StrikesOnlyForAnExactMatch) {
    ASSERT_EQ(0, selectFont(core.core, 1));
    // 12 and 20 have strikes. 16 lies between them and 21 is just one above, so a nearby strike is
    // not taken in place of an outline.
    for (auto [ppm, bitmap] :
         {std::pair{12, true}, std::pair{16, false}, std::pair{20, true}, std::pair{21, false}}) {
        ASSERT_EQ(0, setOutput(core.core, outlineSpec(ppm << 16, 0, 0, ppm << 16)));
        ASSERT_EQ(0, recordStages(core.core));
        EXPECT_EQ(bitmap, core.core->strike.active) << ppm;
        user.calls.clear();
        ASSERT_EQ(0, PfrMakeChar(core.core, 'E', 0));
        // Guards the access to calls[0] below, where the first word names the stage that drew the
        // glyph.
        ASSERT_FALSE(user.calls.empty());
        EXPECT_EQ(bitmap ? "bitmap" : "char", user.calls[0].substr(0, user.calls[0].find(' ')))
            << ppm;
    }
    // Different sizes in x and y, or a rotation: no strike.
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(20 << 16, 0, 0, 12 << 16)));
    ASSERT_EQ(0, recordStages(core.core));
    EXPECT_FALSE(core.core->strike.active);
    // A quarter turn at 20 pixels per em: the size would match, but the zero diagonal rules the
    // strike out.
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(0, 20 << 16, -(20 << 16), 0)));
    ASSERT_EQ(0, recordStages(core.core));
    EXPECT_FALSE(core.core->strike.active);
}

}  // namespace
