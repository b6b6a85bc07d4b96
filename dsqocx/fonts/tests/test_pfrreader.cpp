// The PFR reader: header checks, the memory plans and modes (one fixture set
// opened with five grants gives the same fonts, characters and glyphs in
// every mode), sources read in pieces, and bad data refused with its code.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/pfrformat.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/fixtures.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Runs the header scan over one block in memory and gives back only its code; the summary is
// thrown away. No user is passed, because a memory source needs no read procedure.
int32_t scan(const std::vector<uint8_t>& bytes) {
    PfrHeaderSummary s;
    const PfrSource src = memorySource(bytes);
    return PfrScanHeaders(0, 1, &src, &s, nullptr);
}

// One patch and the code it must give: bytes overwrite an otherwise valid block A from offset on.
// The fields are big-endian, so {0, 43} writes the 16-bit value 43.
struct HeaderCase {
    const char* name;
    uint32_t offset;
    std::vector<uint8_t> bytes;
    int32_t code;
};

class HeaderChecks : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderChecks, Scan) {
    std::vector<uint8_t> block = assemblePfr(fixtureBlockA());
    const HeaderCase& c = GetParam();
    // The copy overwrites in place and never grows the block, so offset plus the patch length must
    // stay inside the assembled block.
    std::copy(c.bytes.begin(), c.bytes.end(), block.begin() + c.offset);
    EXPECT_EQ(c.code, scan(block));
}

// "valid" writes the byte that is already there and so proves the unpatched block passes. A header
// size of 43 is accepted and 42 is not, because 43 bytes is the first piece the scan reads. The
// directory is a 2-byte count plus five bytes a font: a size of 8 leaves 6 bytes, which is no
// whole number of entries.
INSTANTIATE_TEST_SUITE_P(
    Reader, HeaderChecks,
    ::testing::Values(HeaderCase{"valid", 0, {'P'}, 0},
                      HeaderCase{"fourthByteNotZeroDigit", 3, {'1'}, kPfrBadData},
                      HeaderCase{"firstByte", 0, {'Q'}, kPfrBadData},
                      HeaderCase{"swappedLineEnd", 6, {10, 13}, kPfrBadData},
                      HeaderCase{"headerSize42", 8, {0, 42}, kPfrBadData},
                      HeaderCase{"headerSize43", 8, {0, 43}, 0},
                      HeaderCase{"directoryNotFiveBytesAFont", 10, {0, 8}, kPfrBadData}),
    [](const auto& info) { return std::string(info.param.name); });

// The scan reads 43 bytes first, then as many more as the version asks for: none for 1, 9 for 2
// (52 in all), 11 for 3 (54 in all). Version 7 is read like 3, so a higher number is not refused.
TEST(Reader, VersionDecidesHowMuchOfTheHeaderIsRead) {
    const std::vector<uint8_t> base = assemblePfr(fixtureBlockA());
    for (auto [version, more] :
         {std::pair{1, 0u}, std::pair{2, 9u}, std::pair{3, 11u}, std::pair{7, 11u}}) {
        std::vector<uint8_t> block = base;
        // Only the low byte of the big-endian version is patched, which is enough for the small
        // numbers used here.
        block[kPfrVersion + 1] = static_cast<uint8_t>(version);
        TestUser user;
        user.blocks = {&block};
        user.logReads = true;
        const PfrSource src = readSource();
        PfrHeaderSummary s;
        ASSERT_EQ(0, PfrScanHeaders(0, 1, &src, &s, &user));
        // The last two values of each entry are the offset and the byte count of one read. The
        // second read starts at 43, exactly where the first one stopped.
        std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> want{{0, 0, 43}};
        if (more) want.emplace_back(0, 43, more);
        // Comparing the whole list also fails on a surplus or repeated read, not just on a missing
        // one.
        EXPECT_EQ(want, user.reads) << "version " << version;
        // The count of physical fonts comes with the last bytes of the header, which are read from
        // version 3 on. For older versions it must be 0 and not some left-over value.
        EXPECT_EQ(version >= 3 ? 1u : 0u, s.physicalCount) << "version " << version;
    }
}

// The two kinds of source fail differently: a memory source one byte short of the 43 gives bad
// data, while a procedure that reports failure gives a read error.
TEST(Reader, ShortOrUnreadableSources) {
    const std::vector<uint8_t> block = assemblePfr(fixtureBlockA());
    const std::vector<uint8_t> shortBlock(block.begin(), block.begin() + 42);
    EXPECT_EQ(kPfrBadData, scan(shortBlock));
    TestUser user;
    user.blocks = {&block};
    // Reads are counted from 0, so this makes the very first one fail.
    user.failRead = 0;
    const PfrSource src = readSource();
    PfrHeaderSummary s;
    EXPECT_EQ(kPfrReadFailed, PfrScanHeaders(0, 1, &src, &s, &user));
    PfrSource unknown{};
    // A source of a kind the reader doesn't know is answered with the kind's own number as the
    // code, hence the 9 expected below.
    unknown.kind = 9;
    uint8_t b[4];
    EXPECT_EQ(9, PfrReadSource(&unknown, b, 4, 0, nullptr));
}

// A block with no logical fonts is valid. Its directory is just the 2-byte count, and with an
// empty logical section the physical section starts at 54 + 2 = 56. The core opens with a count of
// 0, so even font number 0 is a bad handle.
TEST(Reader, BlockWithoutLogicalFontsOpensEmpty) {
    PfrBlockDef def = fixtureBlockA();
    def.logical.clear();
    const std::vector<uint8_t> block = assemblePfr(def);
    EXPECT_EQ(2u, PfrGetU16(block.data() + kPfrDirectorySize));
    EXPECT_EQ(56u, PfrGetU24(block.data() + kPfrPhysicalOffset));
    TestUser user;
    TestCore core;
    ASSERT_EQ(0, openCore({memorySource(block)}, 0, grantMaximum, &user, core));
    EXPECT_EQ(0u, core.core->logicalCount);
    EXPECT_EQ(kPfrBadHandle, selectFont(core.core, 0));
}

// 70000 bytes of auxiliary data can't pass in fewer than three reads of at most 32767 bytes, so
// the physical section has to be put together from pieces.
TEST(Reader, ProceduresAreCalledInPiecesOfAtMost32767Bytes) {
    PfrBlockDef def = fixtureBlockA();
    def.physical[0].aux.assign(70000, 7);
    const std::vector<uint8_t> block = assemblePfr(def);
    TestUser user;
    user.blocks = {&block};
    user.logReads = true;
    TestCore core;
    ASSERT_EQ(0, openCore({contextSource(0)}, 0, grantMaximum, &user, core));
    // Apart from the wide-size bit, which is let through here, the mode must be 0. The sum below
    // relies on that: the section is then read once at the open and not again font by font.
    ASSERT_EQ(0, core.core->mode & ~kPfrModeWidePhysicalSize);
    uint32_t total = 0;
    for (const auto& [b, offset, count] : user.reads) {
        EXPECT_LE(count, 32767u);
        // Only reads that start between the physical and the glyph offset are summed, so header,
        // directory, logical and glyph reads stay out of the total.
        if (offset >= PfrGetU24(block.data() + kPfrPhysicalOffset) &&
            offset < PfrGetU24(block.data() + kPfrGlyphOffset))
            total += count;
    }
    // A piece that was left out would make the sum too small, and one read twice would make it too
    // large.
    EXPECT_EQ(PfrGetU24(block.data() + kPfrPhysicalSize), total);
    // The auxiliary data arrives whole.
    ASSERT_EQ(0, selectFont(core.core, 0));
    PfrFontInfo info;
    ASSERT_EQ(0, PfrGetFontInfo(core.core, &info));
    ASSERT_EQ(70000u, info.auxSize);
    EXPECT_EQ(7, info.aux[0]);
    // The last byte lies in the last piece, so it shows that the later pieces were stored behind
    // the first and not over it.
    EXPECT_EQ(7, info.aux[69999]);
}

// What a core shows of the fixture set: font information, character lists,
// every glyph's stage calls in outline and bounds output, and the created
// font over the shared font ID.
std::vector<std::string> transcript(TestCore& core, TestUser& user) {
    // Turns all that is compared into lines of text, so that two modes can be checked with one
    // vector comparison. The user must be the one the core was opened with, since its call list is
    // what the stages fill. Checks in here are EXPECT and not ASSERT, because a fatal check needs
    // a function that returns void.
    std::vector<std::string> t;
    PfrCore* c = core.core;
    for (uint32_t font = 0; font < c->logicalCount; ++font) {
        EXPECT_EQ(0, selectFont(c, font));
        PfrFontInfo info;
        EXPECT_EQ(0, PfrGetFontInfo(c, &info));
        // The last auxiliary byte stands for the whole data. The size is tested first because
        // auxSize - 1 would wrap around for a font without any.
        t.push_back("font " + std::to_string(font) + " " + info.fontId + " " +
                    std::to_string(info.outlineResolution) + " " +
                    std::to_string(info.metricsResolution) + " " + std::to_string(info.auxSize) +
                    " " + std::to_string(info.blueCount) + " " + std::to_string(info.charCount) +
                    " aux " + std::to_string(info.auxSize ? info.aux[info.auxSize - 1] : 0));
        for (int i = 0; i < info.blueCount; ++i) t.push_back(std::to_string(info.blues[i]));
        const std::vector<uint32_t> codes = listChars(c);
        // Each font is run twice, first as outlines at size 20 and then as bounds at size 12.
        // Sizes are 16.16 fixed point, so 20 << 16 means 20.0.
        for (int pass = 0; pass < 2; ++pass) {
            const int32_t size = (pass == 0 ? 20 : 12) << 16;
            EXPECT_EQ(0, setOutput(c, pass == 0 ? outlineSpec(size, 0, 0, size)
                                                : boundsSpec(size, 0, 0, size)));
            // The recording stage is put in after the output is set, and only for the outline
            // pass. The bounds pass adds the four bounds read back from the core instead.
            if (pass == 0) {
                EXPECT_EQ(0, recordStages(c));
            }
            for (uint32_t code : codes) {
                // The call list grows with each character, so it is emptied first. Otherwise every
                // entry would repeat the calls of the characters before it.
                user.calls.clear();
                EXPECT_EQ(0, PfrMakeChar(c, code, 0)) << code;
                t.push_back("code " + std::to_string(code));
                t.insert(t.end(), user.calls.begin(), user.calls.end());
                if (pass == 1)
                    t.push_back("bounds " + std::to_string(c->bounds[0]) + " " +
                                std::to_string(c->bounds[1]) + " " + std::to_string(c->bounds[2]) +
                                " " + std::to_string(c->bounds[3]));
                t.push_back("esc " + std::to_string(c->escX) + " " + std::to_string(c->escY));
            }
        }
    }
    // The identity matrix: 0x10000 is 1.0 in 16.16, with nothing off the diagonal, so the size
    // comes from the output set below.
    FontCoreTransform tr{{0x10000, 0, 0, 0x10000}, 0, 0, 0, 0, 0};
    uint16_t handle = 0;
    EXPECT_EQ(0, PfrCreateFont(c, "QvFixture", 1000, &tr, &handle));
    // A created font is selected by the handle it was given, not by a logical font number as in
    // the loop above.
    EXPECT_EQ(0, selectCreated(c, handle));
    EXPECT_EQ(0, setOutput(c, outlineSpec(16 << 16, 0, 0, 16 << 16)));
    for (uint32_t code : listChars(c)) {
        user.calls.clear();
        EXPECT_EQ(0, PfrMakeChar(c, code, 0)) << code;
        t.push_back("created " + std::to_string(code));
        t.insert(t.end(), user.calls.begin(), user.calls.end());
    }
    EXPECT_EQ(0, PfrDeleteFont(c, handle));
    return t;
}

// Block A is read in place and block B through a procedure. The same set is opened with five sizes
// of memory, and each core must give the same transcript, however little of block B it can keep
// loaded.
TEST(Reader, EveryMemoryModeShowsTheSameFonts) {
    const std::vector<uint8_t> a = assemblePfr(fixtureBlockA());
    const std::vector<uint8_t> b = assemblePfr(fixtureBlockB());
    const std::vector<PfrSource> sources{memorySource(a), contextSource(0)};
    // This first open only serves to get the summary, whose section sizes the grants below are
    // worked out from.
    TestUser probeUser;
    probeUser.blocks = {&b};
    TestCore probe;
    ASSERT_EQ(0, openCore(sources, 200, grantMaximum, &probeUser, probe));
    const PfrHeaderSummary& s = probe.summary;
    // Only the block read through the procedure is planned for.
    ASSERT_EQ(b.size() - 54 - 8 - (PfrGetU16(b.data() + kPfrDirectorySize)),
              s.logicalBytes + s.physicalBytes + s.glyphBytes);
    // The plans below aim at points inside this gap. If the whole physical section were hardly
    // larger than the largest single set, they would fall on its edges and pick other modes.
    ASSERT_GT(s.physicalBytes, s.maxPhysicalSet + 400) << "the fixture needs a larger section";
    // What is saved by holding only the largest physical font set instead of the whole section.
    // Taking it off the medium grant gives T2. With a minimum of 1000, a medium of 3000 and a gap
    // of 600, T2 is 2400.
    const uint32_t gapT2T1 = s.physicalBytes - s.maxPhysicalSet;

    // One amount of memory and the modes that are accepted for it. The grant function gets the
    // sizes the planner offers, smallest first, and returns how many bytes to give.
    struct Plan {
        const char* name;
        Grant grant;
        std::vector<uint8_t> modes;
    };
    // With the numbers 1000, 3000 and 600, "between" grants (1000 + 3000 - 600) / 2 = 1700,
    // halfway from the minimum to T2, and "T2..T1" grants 3000 - 300 = 2700, halfway from T2 to
    // the medium. Two of the plans accept either of two modes, so the check below looks for
    // membership.
    const std::vector<Plan> plans{
        {"minimum", [](uint32_t mn, uint32_t, uint32_t) { return mn; }, {23, 22}},
        // Between the minimum and the grant where physical fonts with their
        // bitmap sets fit (T2, the gap below the medium).
        {"between",
         [&](uint32_t mn, uint32_t md, uint32_t) { return (mn + md - gapT2T1) / 2; },
         {22, 23}},
        {"medium", [](uint32_t, uint32_t md, uint32_t) { return md; }, {16}},
        {"T2..T1", [&](uint32_t, uint32_t md, uint32_t) { return md - gapT2T1 / 2; }, {18}},
        {"maximum", grantMaximum, {0}},
    };
    // The transcript of the first plan, the one with the least memory. The other plans are
    // compared with it.
    std::vector<std::string> first;
    for (const Plan& plan : plans) {
        TestUser user;
        user.blocks = {&b};
        TestCore core;
        ASSERT_EQ(0, openCore(sources, 200, plan.grant, &user, core)) << plan.name;
        const uint8_t mode = core.core->mode;
        EXPECT_NE(std::find(plan.modes.begin(), plan.modes.end(), mode), plan.modes.end())
            << plan.name << " mode " << int{mode};
        // The memory source is addressed in place in every mode.
        const PfrSourceRecord& r = core.core->sources[0];
        // All three section pointers must lie inside the caller's vector. A copy in the core's own
        // memory would fall outside, and it also follows that the vector must outlive the core.
        for (const uint8_t* p : {r.logical, r.physical, r.glyph}) {
            EXPECT_GE(p, a.data()) << plan.name;
            EXPECT_LT(p, a.data() + a.size()) << plan.name;
        }
        const std::vector<std::string> t = transcript(core, user);
        if (first.empty()) {
            // Equal transcripts prove little if they are empty or lack a kind of glyph, so the
            // first one must hold a line starting with each of these words. rfind with position 0
            // is a test for a prefix.
            first = t;
            // Simple, compound and bitmap glyphs, and the created font.
            for (const char* kind : {"contour", "element", "bitmap", "run", "created"})
                EXPECT_NE(std::find_if(t.begin(), t.end(),
                                       [&](const std::string& l) { return l.rfind(kind, 0) == 0; }),
                          t.end())
                    << kind;
        } else {
            EXPECT_EQ(first, t) << plan.name;
        }
    }
    // Below the minimum the open fails.
    TestUser user;
    user.blocks = {&b};
    TestCore core;
    // One byte less than the minimum must already fail, which shows that the minimum the planner
    // reports is exact.
    EXPECT_EQ(
        kPfrNoMemory,
        openCore(
            sources, 200, [](uint32_t mn, uint32_t, uint32_t) { return mn - 1; }, &user, core));
}

// Memory can run out at two stages. 64 bytes can't even hold the core structure, so the pool
// refuses them. The structure plus 600 bytes makes a pool, but then the core's own tables don't
// fit.
TEST(Reader, GrantTooSmallForThePool) {
    const std::vector<uint8_t> a = assemblePfr(fixtureBlockA());
    const PfrSource src = memorySource(a);
    PfrHeaderSummary s;
    // The summary must come from a scan of the same source, as PfrCoreInit sizes its tables from
    // it.
    ASSERT_EQ(0, PfrScanHeaders(0, 1, &src, &s, nullptr));
    std::vector<uint8_t> block(64);
    PfrCore* core = nullptr;
    EXPECT_EQ(kPfrNoMemory, PfrPoolInit(&core, block.data(), 64));
    std::vector<uint8_t> some(sizeof(PfrCore) + 600);
    ASSERT_EQ(0, PfrPoolInit(&core, some.data(), static_cast<uint32_t>(some.size())));
    EXPECT_EQ(kPfrNoMemory, PfrCoreInit(core, 1, &src, &s));
}

// Bad data: one byte patched at a place of the assembled block A.
struct Patch {
    const char* name;
    // Changes the assembled block in place. The layout gives offsets as they were at assembly and
    // isn't updated, so a patch must not insert or remove bytes.
    std::function<void(std::vector<uint8_t>&, const PfrLayout&)> apply;
    int32_t openMemory;     // code of the open over a memory source
    int32_t openProcedure;  // and over a read procedure
};

class BadBlocks : public ::testing::TestWithParam<Patch> {};

// Writes the low 16 bits of v big-endian, as the format stores them: 40 becomes the bytes 0, 40.
// Higher bits are dropped.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}
// The same for 24 bits, the width of section sizes and offsets: 0x7FFFFF becomes 7F FF FF.
void put24(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 16);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    b[at + 2] = static_cast<uint8_t>(v);
}

// One patched block is opened twice, from memory and through a procedure. The codes can differ,
// because a memory source knows its length up front while a procedure only fails when asked for
// bytes it doesn't have.
TEST_P(BadBlocks, AreRefusedWithTheirCode) {
    PfrLayout layout;
    std::vector<uint8_t> block = assemblePfr(fixtureBlockA(), &layout);
    GetParam().apply(block, layout);
    for (bool memory : {true, false}) {
        TestUser user;
        user.blocks = {&block};
        TestCore core;
        const int32_t rc =
            openCore({memory ? memorySource(block) : readSource()}, 0, grantMaximum, &user, core);
        EXPECT_EQ(memory ? GetParam().openMemory : GetParam().openProcedure, rc)
            << (memory ? "memory" : "procedure");
    }
}

// Offsets inside the physical font record of block A (one physical font):
// reference, outline resolution, metrics resolution, box, flags, items.
constexpr uint32_t kOutlineRes = 2, kMetricsRes = 4;

// A directory size of 12 fits the rule of 2 + 5 bytes a font, so only the comparison with the
// stored count can refuse it. A directory entry is a 2-byte size and a 3-byte offset, so for the
// first font they lie at +2 and +4. For the blues it is the header's maximum that is lowered, not
// the font's count that is raised.
INSTANTIATE_TEST_SUITE_P(
    Reader, BadBlocks,
    ::testing::Values(
        Patch{"directoryDisagreesWithCount",
              [](auto& b, auto&) { put16(b, kPfrDirectorySize, 12); }, kPfrBadData, kPfrBadData},
        // A procedure cannot deliver what lies beyond its data.
        Patch{"glyphSectionBeyondTheData",
              [](auto& b, auto&) { put24(b, kPfrGlyphSize, 0x7FFFFF); }, kPfrBadData,
              kPfrReadFailed},
        Patch{"logicalRecordPastItsSection",
              [](auto& b, const PfrLayout& l) { put24(b, l.directory + 4, l.physicalSection); },
              kPfrBadData, kPfrBadData},
        Patch{"logicalRecordAboveTheHeaderMaximum",
              [](auto& b, const PfrLayout& l) { put16(b, l.directory + 2, 40); }, kPfrBadData,
              kPfrBadData},
        Patch{"physicalRecordPastItsSection",
              [](auto& b, const PfrLayout& l) {
                  // The physical font's 3-byte offset starts four bytes before the end of the
                  // logical record. It is pointed at the last four bytes before the glyph section,
                  // so the record it names would run on into the glyphs.
                  put24(b, l.logicalOffsets[0] + l.logicalSizes[0] - 4, l.glyphSection - 4);
              },
              kPfrBadData, kPfrBadData},
        Patch{"characterCountBeyondTheRecord",
              [](auto& b, const PfrLayout& l) {
                  // The count stands before the five 6-byte character records.
                  put16(b, l.physicalOffsets[0] + l.physicalSizes[0] - 5 * 6 - 2, 9);
              },
              kPfrBadData, kPfrBadData},
        Patch{"blueCountAboveTheHeaderMaximum", [](auto& b, auto&) { b[kPfrMaxBlue] = 2; },
              kPfrBadData, kPfrBadData},
        Patch{"outlineResolutionZero",
              [](auto& b, const PfrLayout& l) { put16(b, l.physicalOffsets[0] + kOutlineRes, 0); },
              kPfrBadData, kPfrBadData},
        Patch{"metricsResolutionZero",
              [](auto& b, const PfrLayout& l) { put16(b, l.physicalOffsets[0] + kMetricsRes, 0); },
              kPfrBadData, kPfrBadData}),
    [](const auto& info) { return std::string(info.param.name); });

// Glyph programs that cannot be read give 3, and the character ends at
// once: the stage never hears its end.
struct GlyphCase {
    const char* name;
    std::vector<uint8_t> program;
    // The largest counts of x and y values the block's header allows. A program that asks for more
    // is refused.
    int xCount, yCount;  // what the header says
    int32_t code;
};

class BadGlyphs : public ::testing::TestWithParam<GlyphCase> {};

// The program under test becomes glyph 1, character 'b', next to a good frame glyph for 'a'. The
// good one is made last, to show that a failed character leaves the core usable.
TEST_P(BadGlyphs, EndTheCharacterWithTheirCode) {
    const GlyphCase& g = GetParam();
    PfrBlockDef def;
    def.glyphs.push_back(GlyphDef::simple(frameGlyph(0, 0, 100, 100, 10)));
    def.glyphs.push_back(GlyphDef::raw(g.program, g.xCount, g.yCount));
    PhysicalFontDef p;
    p.chars = {{'a', 500, 0}, {'b', 500, 1}};
    def.physical.push_back(p);
    def.logical.push_back({});
    // The same block is opened with the maximum grant and with the minimum, so a bad program is
    // met both in loaded data and in data fetched for the character.
    for (bool onDemand : {false, true}) {
        const std::vector<uint8_t> block = assemblePfr(def);
        TestUser user;
        user.blocks = {&block};
        TestCore core;
        // Both branches are wrapped in Grant because a lambda and a function have no common type
        // for the conditional operator.
        ASSERT_EQ(0, openCore({readSource()}, 0,
                              onDemand ? Grant([](uint32_t mn, uint32_t, uint32_t) { return mn; })
                                       : Grant(grantMaximum),
                              &user, core));
        ASSERT_EQ(0, selectFont(core.core, 0));
        ASSERT_EQ(0, setOutput(core.core, outlineSpec(20 << 16, 0, 0, 20 << 16)));
        core.core->stage = &kRecordingStage;
        user.calls.clear();
        EXPECT_EQ(g.code, PfrMakeChar(core.core, 'b', 0)) << (onDemand ? "on demand" : "in memory");
        if (g.code != 0) {
            EXPECT_EQ(std::find(user.calls.begin(), user.calls.end(), "endchar"), user.calls.end());
        }
        // A code the font doesn't contain has its own answer, distinct from that of a glyph that
        // exists but can't be read.
        EXPECT_EQ(kPfrNoChar, PfrMakeChar(core.core, 'c', 0));
        EXPECT_EQ(0, PfrMakeChar(core.core, 'a', 0));
    }
}

// The first program is good and sets the pattern. "noEndCommand" is the same program without its
// last byte, and "compoundRecordPastTheEnd" is the program above it cut off after three bytes. The
// numbers after each program are the header's x and y counts that the index and count cases go
// against.
INSTANTIATE_TEST_SUITE_P(
    Reader, BadGlyphs,
    ::testing::Values(
        GlyphCase{"valid", {0x00, 0x5F, 0x1E, 10, 0x00}, 0, 0, 0},
        GlyphCase{"noEndCommand", {0x00, 0x5F, 0x1E, 10}, 0, 0, kPfrReadFailed},
        GlyphCase{"argumentPastTheEnd", {0x00, 0x5F, 0x15}, 0, 0, kPfrReadFailed},
        GlyphCase{
            "indexBeyondTheCount", {0x04, 0x01, 0x00, 5, 0x5F, 0x23, 0x00}, 1, 0, kPfrReadFailed},
        GlyphCase{"indexFormatBeyondTheCount",
                  {0x04, 0x01, 0x00, 5, 0x5F, 0x1C, 1, 0x00},
                  1,
                  0,
                  kPfrReadFailed},
        GlyphCase{"countAboveTheHeaderMaximum",
                  {0x04, 0x05, 0x00, 1, 1, 1, 1, 1, 0x5F, 0x00},
                  1,
                  0,
                  kPfrReadFailed},
        GlyphCase{"extraItemsPastTheEnd", {0x08, 0x01, 9, 1, 0x00}, 0, 0, kPfrReadFailed},
        GlyphCase{"secondaryEdgeParentBeyondTheCount",
                  {0x0C, 0x02, 0x00, 5, 10, 0x01, 3, 2, 1, 0x31, 0, 0x5F, 0x00},
                  3,
                  0,
                  kPfrReadFailed},
        GlyphCase{
            "compoundElementOutsideTheSection", {0x81, 0x0F, 20, 0x40, 0x00}, 0, 0, kPfrReadFailed},
        GlyphCase{"compoundRecordPastTheEnd", {0x81, 0x0F, 20}, 0, 0, kPfrReadFailed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, GlyphProgramAboveTheHeaderMaximumIsNotRead) {
    PfrLayout layout;
    PfrBlockDef def = fixtureBlockA();
    std::vector<uint8_t> block = assemblePfr(def, &layout);
    // Say the largest program is one byte shorter than the frame glyph 'A'.
    put16(block, kPfrMaxGlyph, layout.glyphSizes[0] - 1);
    TestUser user;
    TestCore core;
    // The open succeeds although the header understates the largest program; the size is compared
    // only when a character is made.
    ASSERT_EQ(0, openCore({memorySource(block)}, 0, grantMaximum, &user, core));
    ASSERT_EQ(0, selectFont(core.core, 0));
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(20 << 16, 0, 0, 20 << 16)));
    EXPECT_EQ(kPfrReadFailed, PfrMakeChar(core.core, 'A', 0));
    // The space still works, so the limit is applied glyph by glyph and doesn't spoil the font.
    EXPECT_EQ(0, PfrMakeChar(core.core, ' ', 0));
}

TEST(Reader, FailedOnDemandReadIsAFailedGlyph) {
    const std::vector<uint8_t> block = assemblePfr(fixtureBlockB());
    TestUser user;
    user.blocks = {&block};
    TestCore core;
    ASSERT_EQ(
        0, openCore(
               {readSource()}, 0, [](uint32_t mn, uint32_t, uint32_t) { return mn; }, &user, core));
    ASSERT_TRUE(core.core->mode & kPfrModeGlyphOnDemand);
    ASSERT_EQ(0, selectFont(core.core, 0));
    ASSERT_EQ(0, setOutput(core.core, outlineSpec(20 << 16, 0, 0, 20 << 16)));
    // Reads are numbered from 0, so the count so far is the number of the next one. After 12
    // reads, for example, read 12 is the one that fails.
    user.failRead = user.readCount;
    EXPECT_EQ(kPfrReadFailed, PfrMakeChar(core.core, 'A', 0));
    // The second try reads again and succeeds, so a failed glyph must not be kept as if it had
    // been loaded.
    EXPECT_EQ(0, PfrMakeChar(core.core, 'A', 0));
}

TEST(Reader, FixedMulTruncatesTowardZero) {
    struct Case {
        int32_t a, b, want;
    };
    // Values are 16.16: 0x18000 is 1.5, and 1.5 x 1.5 = 2.25 is 0x24000. The product 3 x 0x8000 is
    // 1.5 units and gives 1. Its negative must give -1, where a plain arithmetic shift would round
    // down to -2.
    for (const Case& c : {Case{0x10000, 0x10000, 0x10000}, Case{0x18000, 0x18000, 0x24000},
                          Case{-0x18000, 0x18000, -0x24000}, Case{3, 0x8000, 1},
                          Case{-3, 0x8000, -1}, Case{0, 123456, 0}, Case{1, 1, 0}})
        EXPECT_EQ(c.want, PfrFixedMul(c.a, c.b)) << c.a << " x " << c.b;
}

TEST(Reader, GlobalMemoryHelpers) {
    auto* p = static_cast<uint8_t*>(PfrGlobalAlloc(16));
    ASSERT_NE(nullptr, p);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0, p[i]);
    std::memset(p, 0xAB, 16);
    // Growing keeps the 16 old bytes and clears the 48 new ones. From here on only q may be used,
    // since the block may have moved.
    auto* q = static_cast<uint8_t*>(PfrGlobalReAlloc(p, 64));
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(0xAB, q[15]);
    for (int i = 16; i < 64; ++i) EXPECT_EQ(0, q[i]);
    // A pointer inside the block names no block: nothing happens to it.
    EXPECT_EQ(nullptr, PfrGlobalReAlloc(q + 1, 8));
    PfrGlobalFree(q + 1);
    // The block still holds its data, so the free of q + 1 did nothing.
    EXPECT_EQ(0xAB, q[0]);
    PfrGlobalFree(q);
    // Freed: its address is refused now.
    EXPECT_EQ(nullptr, PfrGlobalReAlloc(q, 8));
}

}  // namespace
