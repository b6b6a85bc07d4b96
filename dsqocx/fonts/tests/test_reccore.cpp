// The recorder core: opening in a work area, the state checks of the entry
// points, the paged spill store over an in-memory store, and the spill modes
// that move a recording's records out and back.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "fonts/testsupport/recdriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Opening needs space for the context record and a 1024-byte scratch page, so an area of the
// record plus 512 bytes fails and leaves rc null. The large-area flag depends on the size alone:
// 44999 bytes opens without it and 45000 with it.
TEST(RecorderOpen, TooSmallAreaFailsAndMemoryModeFollowsTheSize) {
    TestRecorder tiny;
    EXPECT_EQ(kRecNoRoom, tiny.open(sizeof(RecorderContext) + 512));
    EXPECT_EQ(nullptr, tiny.rc);
    struct Case {
        uint32_t size;
        uint8_t mode;
    } cases[] = {{8000, 0}, {44999, 0}, {45000, kRecLargeArea}, {60000, kRecLargeArea}};
    for (const Case& c : cases) {
        TestRecorder t;
        ASSERT_EQ(0, t.open(c.size)) << c.size;
        EXPECT_EQ(c.mode, t.rc->memoryMode) << c.size;
        EXPECT_EQ(kRecSignature, t.rc->state);
        // The record sits at the top, the scratch page below it, the rest free.
        EXPECT_LE(reinterpret_cast<uint8_t*>(t.rc + 1), t.area.get() + c.size);
        EXPECT_LE(t.rc->scratch + 1024, reinterpret_cast<uint8_t*>(t.rc));
        // Together with the check before it, this bounds the gap between the scratch page and the
        // record. The two may not overlap, and the gap stays below the record's alignment, so just
        // padding can be lost there.
        EXPECT_GT(t.rc->scratch + 1024 + alignof(RecorderContext),
                  reinterpret_cast<uint8_t*>(t.rc));
        // The two cursors start at the ends of the free space: high moves down from the scratch
        // page and low moves up from the start of the glyph section.
        EXPECT_EQ(t.rc->high, t.rc->scratch);
        EXPECT_EQ(t.rc->low, t.rc->glyphSection);
    }
}

// Walks one recorder through its states by setting the state bits by hand: open without a glyph,
// taking in a sound glyph, taking in an unsound one, and closed. The glyph bits have to be cleared
// again before the close, because closing is refused while a glyph is being taken in.
TEST(RecorderOpen, AfterCloseEveryEntryPointAnswersOne) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(20000));
    RecorderContext* rc = t.rc;
    // Open but no glyph: the intake's entry points refuse.
    EXPECT_EQ(kRecBadState, RecorderLineTo(rc, 1, 2));
    // Null arguments are fine here because the state is expected to refuse the call. The same
    // holds for the null arguments passed after the close.
    EXPECT_EQ(kRecBadState, RecorderBitmapGlyph(rc, nullptr, nullptr));
    uint16_t options = 3;
    EXPECT_EQ(kRecBadState, RecorderSetHintOptions(rc, &options));
    // While a glyph is taken in: a line before the first move is 9; once the
    // glyph is no longer sound the outline calls are ignored.
    rc->state |= kRecOutlineGlyph | kRecGlyphSound;
    rc->beforeFirstContour = 1;
    EXPECT_EQ(kRecNoMove, RecorderLineTo(rc, 1, 2));
    EXPECT_EQ(kRecNoMove, RecorderCubicTo(rc, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(0, RecorderSetHintOptions(rc, &options));
    EXPECT_EQ(3, rc->hintOptions);
    EXPECT_EQ(kRecBadState, RecorderClose(rc));
    EXPECT_EQ(kRecBadState, RecorderEndFontData(rc));
    rc->state &= ~kRecGlyphSound;
    EXPECT_EQ(0, RecorderLineTo(rc, 1, 2));
    EXPECT_EQ(0, RecorderQuadTo(rc, 1, 2, 3, 4));
    // A value different from the 3 stored above shows that the call is ignored and not just
    // answered with 0: hintOptions has to remain 3.
    options = 9;
    EXPECT_EQ(0, RecorderSetHintOptions(rc, &options));
    EXPECT_EQ(3, rc->hintOptions);
    rc->state &= ~(kRecOutlineGlyph | kRecGlyphSound);

    ASSERT_EQ(0, RecorderClose(rc));
    uint16_t n = 0;
    // The context lies in the work area that t still holds, so its state can be read after the
    // close and each call can answer kRecBadState.
    EXPECT_EQ(kRecBadState, RecorderBeginFont(rc, "F", nullptr, nullptr, nullptr, nullptr, &n));
    EXPECT_EQ(kRecBadState, RecorderAddCharacter(rc, 65, nullptr, 65));
    EXPECT_EQ(kRecBadState, RecorderSetHintOptions(rc, &options));
    EXPECT_EQ(kRecBadState, RecorderMoveTo(rc, 0, 0));
    EXPECT_EQ(kRecBadState, RecorderLineTo(rc, 0, 0));
    EXPECT_EQ(kRecBadState, RecorderQuadTo(rc, 0, 0, 1, 1));
    EXPECT_EQ(kRecBadState, RecorderCubicTo(rc, 0, 0, 1, 1, 2, 2));
    EXPECT_EQ(kRecBadState, RecorderBitmapGlyph(rc, nullptr, nullptr));
    EXPECT_EQ(kRecBadState, RecorderEndFontData(rc));
    EXPECT_EQ(kRecBadState, RecorderClose(rc));
}

// Checks the two-ended allocator: the evenness of what it hands out, the exact limit of the room
// check, and that a release puts a cursor back where its mark was taken.
TEST(WorkArea, CursorsMeetAndMarksRestore) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(8000));
    RecorderContext* rc = t.rc;
    // This is the whole gap before anything is taken. Once the low allocations below have used
    // part of it, a request of this size can no longer fit from either end.
    const uintptr_t room = static_cast<uintptr_t>(rc->high - rc->low);
    // An odd request comes first, so that the next RecLowAlloc has to return an even address
    // whatever was taken before it. The 101 bytes taken from the high end test the same rule for
    // the high cursor.
    ASSERT_NE(nullptr, RecLowAllocBytes(rc, 3));
    void* p = RecLowAlloc(rc, 4);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 2);
    RecHighMark(rc);
    ASSERT_NE(nullptr, RecHighAlloc(rc, 101));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(rc->high) % 2);
    RecHighRelease(rc);
    // The room check is strict: with a gap of n bytes, a request for n - 1 passes and one for n
    // fails, so a request that would use up the gap counts as too big.
    const uint32_t fits[] = {static_cast<uint32_t>(rc->high - rc->low) - 1};
    const uint32_t toobig[] = {static_cast<uint32_t>(rc->high - rc->low)};
    EXPECT_TRUE(RecRoomCheck(rc, fits, 1));
    EXPECT_FALSE(RecRoomCheck(rc, toobig, 1));
    EXPECT_EQ(nullptr, RecLowAlloc(rc, static_cast<uint32_t>(room)));
    EXPECT_EQ(nullptr, RecHighAlloc(rc, static_cast<uint32_t>(room)));
    uint8_t* low = rc->low;
    EXPECT_EQ(low, RecLowCursor(rc));
    RecLowMark(rc);
    ASSERT_NE(nullptr, RecLowAlloc(rc, 100));
    RecLowRelease(rc);
    EXPECT_EQ(low, rc->low);
}

// Selecting a font scales fixed 16.16 fractions by its outline resolution and rounds. For 2048
// units, 2048 * 655 + 32768 is 1374208, which shifted right by 16 gives a minStem of 20; minSerif
// comes to 4 and overshootLimit to 11 in the same way.
TEST(RecorderSelect, DerivesThePerFontValues) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(8000));
    PhysicalFont* f = t.addPhysical("F", {}, 2048);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ((2048 * 655 + 32768) >> 16, t.rc->minStem);
    EXPECT_EQ((2048 * 131 + 32768) >> 16, t.rc->minSerif);
    EXPECT_EQ((2048 * 350 + 32768) >> 16, t.rc->overshootLimit);
    EXPECT_EQ(2048 * 262, t.rc->resolutionAccuracy);
    f->outlineResolution = 1000;
    // With current cleared, the selection cannot treat f as the font already in place, so the
    // values are derived anew from 1000. For example 1000 * 655 + 32768 is 687768, and 687768 >>
    // 16 is 10.
    t.rc->current = nullptr;
    ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, f));
    EXPECT_EQ(10, t.rc->minStem);
    EXPECT_EQ(2, t.rc->minSerif);
    EXPECT_EQ(10, t.rc->maxSerif);
    EXPECT_EQ(5, t.rc->overshootLimit);
}

// Gives each spill test a freshly opened recorder with its own empty store, so page numbers and
// write counts start from the beginning.
class Spill : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(0, t.open(8000)); }
    std::vector<uint8_t> pattern(uint32_t n, uint32_t seed = 1) {
        std::vector<uint8_t> v(n);
        // The i >> 8 term keeps the pattern from repeating every 256 bytes. With seed 1, byte 0 is
        // 1, byte 256 is 2 and byte 1024 is 5, so a page read back from the wrong place does not
        // compare equal.
        for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
        return v;
    }
    TestRecorder t;
};

// Writing 2000 bytes at offset 1000 touches three section pages: 24 bytes end the first, 1024 fill
// the second and 952 begin the third. Hence three used index entries, and data[24] at the start of
// the second page.
TEST_F(Spill, SectionWriteUsesOnePagePerKilobyteAndReadsBack) {
    const std::vector<uint8_t> data = pattern(2000);
    ASSERT_EQ(0, SpillWriteSection(t.rc, 3, data.data(), 2000, 1000));
    // Page 0 of the store is the root index. Its entry for a section holds the number of that
    // section's index page, whose entries in turn hold data page numbers; 0 stands for a page not
    // yet assigned.
    const std::vector<int16_t> root = spillIndexPage(t, 0);
    ASSERT_GT(root[3], 0);
    for (int k = 0; k < 512; ++k) {
        for (size_t i = 1; i < t.spillWrites.size(); ++i) {
            EXPECT_LE(t.spillWrites[i].first, t.spill.size());
        }
    }
    const std::vector<int16_t> index = spillIndexPage(t, static_cast<uint32_t>(root[3]));
    int used = 0;
    for (int16_t e : index) used += e != 0;
    EXPECT_EQ(3, used);
    EXPECT_GT(index[0], 0);
    EXPECT_GT(index[1], 0);
    EXPECT_GT(index[2], 0);
    // Offset 1000 lies at byte 1000 of the first data page.
    EXPECT_EQ(data[0], t.spill[index[0] * 1024 + 1000]);
    EXPECT_EQ(data[24], t.spill[index[1] * 1024]);
    std::vector<uint8_t> back(2000);
    ASSERT_EQ(0, SpillReadSection(t.rc, 3, back.data(), 2000, 1000));
    EXPECT_EQ(data, back);
    uint8_t byte = 0;
    // Two ways to be unwritten: offset 5000 falls in page 4 of a section that has pages 0 to 2,
    // and section 4 has had nothing written to it at all.
    EXPECT_EQ(kRecNotWritten, SpillReadSection(t.rc, 3, &byte, 1, 5000));
    EXPECT_EQ(kRecNotWritten, SpillReadSection(t.rc, 4, &byte, 1, 0));
    // The store has no holes: its length is the highest byte written.
    for (size_t i = 1; i < t.spillWrites.size(); ++i)
        EXPECT_LE(t.spillWrites[i].first, t.spill.size());
    EXPECT_EQ(static_cast<size_t>(t.rc->spillSize), t.spill.size());
}

TEST_F(Spill, RawWriteBeyondTheEndFillsTheGap) {
    const std::vector<uint8_t> data = pattern(10);
    ASSERT_EQ(0, SpillRawWrite(t.rc, data.data(), 10, 3000));
    EXPECT_EQ(3010, t.rc->spillSize);
    EXPECT_EQ(3010u, t.spill.size());
    ASSERT_EQ(4u, t.spillWrites.size());  // fillers of 1024, 1024, 952, then the bytes
    EXPECT_EQ(std::make_pair(0u, 1024u), t.spillWrites[0]);
    EXPECT_EQ(std::make_pair(2048u, 952u), t.spillWrites[2]);
    uint8_t back[10];
    ASSERT_EQ(0, SpillRawRead(t.rc, back, 10, 3000));
    EXPECT_EQ(0, std::memcmp(back, data.data(), 10));
    // The store ends at 3010 and this read would end at 3011. One byte past the end is enough to
    // refuse the whole read, although the first nine bytes exist.
    EXPECT_EQ(kRecNotWritten, SpillRawRead(t.rc, back, 10, 3001));
}

TEST_F(Spill, LargeOffsetsGoThroughTheNextIndexPage) {
    // An index page has 512 two-byte entries. The first 511 name data pages and the last links to
    // the next index page, so one index page spans 511 * 1024 bytes.
    const uint32_t span = 511 * 1024;
    const std::vector<uint8_t> data = pattern(3000, 5);
    // The write starts at byte 24 of data page 510 and puts 1000 bytes there. The other 2000 cross
    // into the next index page as 1024 bytes in its entry 0 and 976 in its entry 1, which leaves
    // its entry 2 at zero.
    ASSERT_EQ(0, SpillWriteSection(t.rc, 0, data.data(), 3000, span - 1000));
    const std::vector<int16_t> root = spillIndexPage(t, 0);
    const std::vector<int16_t> first = spillIndexPage(t, static_cast<uint32_t>(root[0]));
    ASSERT_GT(first[511], 0);
    EXPECT_GT(first[510], 0);
    // Pages skipped by a write get no data page of their own, so a section may be sparse.
    EXPECT_EQ(0, first[0]);
    const std::vector<int16_t> second = spillIndexPage(t, static_cast<uint32_t>(first[511]));
    EXPECT_GT(second[0], 0);
    EXPECT_GT(second[1], 0);
    EXPECT_EQ(0, second[2]);
    std::vector<uint8_t> back(3000);
    ASSERT_EQ(0, SpillReadSection(t.rc, 0, back.data(), 3000, span - 1000));
    EXPECT_EQ(data, back);
    // A write starting beyond the first index page's span.
    ASSERT_EQ(0, SpillWriteSection(t.rc, 0, data.data(), 100, 2 * span + 5));
    // This offset lies beyond what two index pages cover, so the lookup has to follow more than
    // one link.
    ASSERT_EQ(0, SpillReadSection(t.rc, 0, back.data(), 100, 2 * span + 5));
    EXPECT_EQ(0, std::memcmp(back.data(), data.data(), 100));
}

TEST_F(Spill, FailuresGiveTheirCodes) {
    const std::vector<uint8_t> data = pattern(100);
    ASSERT_EQ(0, SpillWriteSection(t.rc, 1, data.data(), 100, 0));
    // A new section needs an index page (the last number) and a data page.
    t.rc->nextSpillPage = 32767;
    EXPECT_EQ(kRecNoPages, SpillWriteSection(t.rc, 2, data.data(), 10, 0));
    // Section 1 already has its index page, but offset 4096 needs a data page not yet assigned,
    // and no page number is left. Page numbers are kept as int16_t, so 32767 is the highest.
    EXPECT_EQ(kRecNoPages, SpillWriteSection(t.rc, 1, data.data(), 100, 4096));
    TestRecorder w;
    ASSERT_EQ(0, w.open(8000));
    w.failSpillWrite = 0;
    EXPECT_EQ(kRecSpillWrite, SpillWriteSection(w.rc, 1, data.data(), 100, 0));
    TestRecorder r;
    ASSERT_EQ(0, r.open(8000));
    ASSERT_EQ(0, SpillWriteSection(r.rc, 1, data.data(), 100, 0));
    // The failure counters name the call that fails, counted from zero. Setting this one to the
    // number of reads made so far makes the next read fail, while the write before it goes
    // through.
    r.failSpillRead = r.spillReadCalls;
    uint8_t back[100];
    EXPECT_EQ(kRecSpillRead, SpillReadSection(r.rc, 1, back, 100, 0));
}

}  // namespace

namespace {

// Everything a recording holds, as text: physical fonts with identifier,
// auxiliary data, fields, characters and strikes; logical fonts.
std::string describe(TestRecorder& t) {
    RecorderContext* rc = t.rc;
    std::string s;
    // The walk below selects one font after another, so the font that was current is remembered
    // and selected again at the end.
    PhysicalFont* keep = rc->current;
    for (PhysicalFont* f = rc->physical; f; f = f->next) {
        // A font has to be selected before its characters and strikes are read, since in the
        // higher spill modes they may be out in the store.
        EXPECT_EQ(0, RecorderSelectPhysicalFont(rc, f));
        // The changed and aux-spilled bits are masked out because they tell where the data is
        // kept, not what was recorded. The text can then be compared across spill modes.
        s += "font " + std::to_string(f->reference) + " " + f->identifier + " res " +
             std::to_string(f->outlineResolution) + " state " +
             std::to_string(f->state & ~(kPhysChanged | kPhysAuxSpilled)) + " aux";
        std::vector<uint8_t> aux(f->auxSize);
        if (f->state & kPhysAuxSpilled) {
            EXPECT_EQ(0, SpillReadSection(rc, kSectionAux, aux.data(), f->auxSize,
                                          static_cast<uint32_t>(f->auxOffset)));
        } else if (f->auxSize) {
            std::memcpy(aux.data(), f->aux, f->auxSize);
        }
        for (uint8_t b : aux) s += " " + std::to_string(b);
        // The characters form a search tree. Turning it into a list linked through higher lets one
        // loop visit them, and makes the text independent of the tree's shape.
        f->chars = RecCharsToList(f->chars);
        f->state |= kPhysChanged;  // the region changed: saved again on a switch
        s += "\n chars " + std::to_string(f->charCount);
        for (RecorderCharacter* c = f->chars; c; c = c->higher)
            s += " " + std::to_string(c->code) + "/" + std::to_string(c->ascii) + "/" +
                 std::to_string(c->setWidth) + "/" + std::to_string(c->stringSize) + "@" +
                 std::to_string(c->stringOffset);
        if (f->bitmaps) {
            for (Strike* k = f->bitmaps->strikes; k; k = k->next) {
                k->chars = RecBitmapCharsToList(k->chars);
                s += "\n strike " + std::to_string(k->key) + " " + std::to_string(k->count);
                for (BitmapCharacter* c = k->chars; c; c = c->higher)
                    s += " " + std::to_string(c->code) + "/" + std::to_string(c->stringSize) + "@" +
                         std::to_string(c->stringOffset);
            }
        }
        for (LogicalFont* l = f->logical; l; l = l->next)
            s += "\n logical " + std::to_string(l->number) + " of " + std::to_string(l->physical) +
                 " style " + std::to_string(l->style) + " " + std::to_string(l->thickness);
        s += "\n";
    }
    if (keep) {
        EXPECT_EQ(0, RecorderSelectPhysicalFont(rc, keep));
    }
    return s;
}

// Two physical fonts with identifiers, auxiliary data below and above 256
// bytes, characters with glyph strings and strikes.
void buildRecording(TestRecorder& t, int chars) {
    PhysicalFont* a = t.addPhysical("QvSans", {4, 5, 6, 7});
    PhysicalFont* b = t.addPhysical("QvSerifLong", std::vector<uint8_t>(300, 3));
    ASSERT_TRUE(a && b);
    // The logical fonts alternate between the two physical ones, so each physical font's list has
    // to keep its own members and their numbers.
    t.addLogical(a);
    t.addLogical(b, 2, 12);
    t.addLogical(a, 1, 30, 1);
    ASSERT_NE(nullptr, t.addStrike(b, 16, 16));
    for (int i = 0; i < chars; ++i) {
        const std::vector<uint8_t> glyph(20 + i % 7, static_cast<uint8_t>(i));
        const int64_t off = t.addGlyphString(glyph);
        ASSERT_GE(off, 0);
        // Spill mode 2 reads the physical font records back elsewhere.
        a = t.rc->physical;
        // Both pointers are taken again in each round, because adding the glyph string may have
        // spilled and moved the font records.
        b = a->next;
        // 37 and 500 share no factor, so the codes stay distinct for up to 500 characters while
        // arriving out of order: 1, 38, 75 and so on, then 19 after 482. This puts insertions on
        // both sides of the tree.
        const uint16_t code = static_cast<uint16_t>((i * 37) % 500 + 1);
        PhysicalFont* f = i % 2 ? b : a;
        ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, f));
        bool dup = false;
        for (RecorderCharacter* c = f->chars; c && !dup;) {
            dup = c->code == code;
            c = code < c->code ? c->lower : c->higher;
        }
        if (dup) continue;
        ASSERT_NE(nullptr, t.addChar(f, code, static_cast<int16_t>(500 + i % 3),
                                     static_cast<uint16_t>(glyph.size()),
                                     static_cast<uint32_t>(off), code & 0x7F));
        if (i % 5 == 1) {
            // For an even i, such as 6, the character went to a, so b has to be selected before
            // its strike is touched. The bitmap character reuses the offset of the glyph string
            // just added.
            ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, b));
            ASSERT_NE(nullptr,
                      t.addBitmapChar(b, b->bitmaps->strikes, code, 9, static_cast<uint32_t>(off)));
        }
    }
}

// The first step of making room moves the glyph strings out and gives their space back, so low
// returns to the start of the section. Offsets keep counting across the move: 100 + 50 makes the
// next string start at 150.
TEST(SpillModes, GlyphStringsMoveToSectionZero) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(20000));
    const std::vector<uint8_t> g1(100, 1), g2(50, 2), g3(70, 3);
    ASSERT_EQ(0, t.addGlyphString(g1));
    ASSERT_EQ(100, t.addGlyphString(g2));
    uint8_t* start = t.rc->glyphSection;
    ASSERT_EQ(0, RecorderMakeRoom(t.rc));
    EXPECT_EQ(1, t.rc->memoryMode & kRecSpillModeMask);
    EXPECT_EQ(start, t.rc->low);
    ASSERT_EQ(150, t.addGlyphString(g3));
    EXPECT_EQ(start, t.rc->low);
    EXPECT_EQ(220, t.rc->glyphSectionSize);
    std::vector<uint8_t> back(220);
    ASSERT_EQ(0, SpillReadSection(t.rc, kSectionGlyphs, back.data(), 220, 0));
    std::vector<uint8_t> all = g1;
    all.insert(all.end(), g2.begin(), g2.end());
    all.insert(all.end(), g3.begin(), g3.end());
    EXPECT_EQ(all, back);
}

TEST(SpillModes, RecordsReadBackEqualThroughModesTwoAndThree) {
    TestRecorder t;
    // 45000 is the smallest area that gets the large-area flag, which the step to mode 3 needs.
    ASSERT_EQ(0, t.open(45000));
    buildRecording(t, 120);
    const std::string before = describe(t);
    ASSERT_EQ(0, RecorderMakeRoom(t.rc));
    EXPECT_EQ(before, describe(t));
    ASSERT_EQ(0, RecorderMakeRoom(t.rc));
    EXPECT_EQ(2, t.rc->memoryMode & kRecSpillModeMask);
    EXPECT_EQ(before, describe(t));
    // Font regions come back at the same addresses.
    PhysicalFont* a = t.rc->physical;
    PhysicalFont* b = a->next;
    ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, a));
    RecorderCharacter* chars = a->chars;
    ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, b));
    // Going to b and back makes a's region leave and return. The characters have to land at the
    // same address, since the links between them are plain pointers.
    ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, a));
    EXPECT_EQ(chars, a->chars);
    EXPECT_EQ(chars->code, a->chars->code);
    // More characters in mode 2 land in the region and survive a switch.
    ASSERT_NE(nullptr, t.addChar(b, 1000, 500, 3, 7));
    // Switching away from b forces its region out with the new character in it. The text then
    // looks for it as code 1000, ascii 0, width 500 and 3 bytes at offset 7.
    ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, a));
    const std::string two = describe(t);
    EXPECT_NE(std::string::npos, two.find(" 1000/0/500/3@7"));
    ASSERT_EQ(0, RecorderMakeRoom(t.rc));
    EXPECT_EQ(3, t.rc->memoryMode & kRecSpillModeMask);
    // The step to mode 3 uses up the large-area flag, and no mode follows it, so the next request
    // for room is refused.
    EXPECT_EQ(0, t.rc->memoryMode & kRecLargeArea);
    EXPECT_EQ(two, describe(t));
    EXPECT_EQ(kRecNoRoom, RecorderMakeRoom(t.rc));
}

TEST(SpillModes, ModeThreeNeedsALargeArea) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(30000));
    buildRecording(t, 40);
    ASSERT_EQ(0, RecorderMakeRoom(t.rc));
    ASSERT_EQ(0, RecorderMakeRoom(t.rc));
    const std::string before = describe(t);
    // Without the large-area flag the third step is refused. The refusal has to leave both the
    // mode and the recording as they were.
    EXPECT_EQ(kRecNoRoom, RecorderMakeRoom(t.rc));
    EXPECT_EQ(2, t.rc->memoryMode & kRecSpillModeMask);
    EXPECT_EQ(before, describe(t));
}

// A recording that outgrows its area spills on its own and writes the same
// block as one that fits.
TEST(SpillModes, SpilledRecordingWritesTheSameBlock) {
    // The large area holds the whole recording without spilling. The small one has to reach mode 2
    // by itself while the recording is built, and the two are compared as text first and then byte
    // by byte.
    TestRecorder big, small;
    ASSERT_EQ(0, big.open(400000));
    ASSERT_EQ(0, small.open(12000));
    buildRecording(big, 400);
    buildRecording(small, 400);
    EXPECT_EQ(0, big.rc->memoryMode & kRecSpillModeMask);
    EXPECT_EQ(2, small.rc->memoryMode & kRecSpillModeMask);
    EXPECT_EQ(describe(big), describe(small));
    ASSERT_EQ(0, RecorderEndFontData(big.rc));
    ASSERT_EQ(0, RecorderEndFontData(small.rc));
    EXPECT_EQ(big.out.size(), small.out.size());
    for (size_t i = 0; i < std::min(big.out.size(), small.out.size()); ++i) {
        ASSERT_EQ(big.out[i], small.out[i]) << "byte " << i;
    }
    for (size_t i = 0; i < big.out.size(); ++i) {
        ASSERT_EQ(big.out[i], small.out[i]) << "byte " << i;
    }
}

TEST(SpillModes, FailingSpillStoreEndsWithItsCode) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(45000));
    buildRecording(t, 30);
    // Counting from the writes already made, the third write from here fails. The error therefore
    // strikes after two writes of the move have succeeded, and its code has to come through
    // RecorderMakeRoom.
    t.failSpillWrite = t.spillWriteCalls + 2;
    EXPECT_EQ(kRecSpillWrite, RecorderMakeRoom(t.rc));
}

}  // namespace
