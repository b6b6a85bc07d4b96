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
        EXPECT_GT(t.rc->scratch + 1024 + alignof(RecorderContext),
                  reinterpret_cast<uint8_t*>(t.rc));
        EXPECT_EQ(t.rc->high, t.rc->scratch);
        EXPECT_EQ(t.rc->low, t.rc->glyphSection);
    }
}

TEST(RecorderOpen, AfterCloseEveryEntryPointAnswersOne) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(20000));
    RecorderContext* rc = t.rc;
    // Open but no glyph: the intake's entry points refuse.
    EXPECT_EQ(kRecBadState, RecorderLineTo(rc, 1, 2));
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
    options = 9;
    EXPECT_EQ(0, RecorderSetHintOptions(rc, &options));
    EXPECT_EQ(3, rc->hintOptions);
    rc->state &= ~(kRecOutlineGlyph | kRecGlyphSound);

    ASSERT_EQ(0, RecorderClose(rc));
    uint16_t n = 0;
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

TEST(WorkArea, CursorsMeetAndMarksRestore) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(8000));
    RecorderContext* rc = t.rc;
    const uintptr_t room = static_cast<uintptr_t>(rc->high - rc->low);
    ASSERT_NE(nullptr, RecLowAllocBytes(rc, 3));
    void* p = RecLowAlloc(rc, 4);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 2);
    RecHighMark(rc);
    ASSERT_NE(nullptr, RecHighAlloc(rc, 101));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(rc->high) % 2);
    RecHighRelease(rc);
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
    t.rc->current = nullptr;
    ASSERT_EQ(0, RecorderSelectPhysicalFont(t.rc, f));
    EXPECT_EQ(10, t.rc->minStem);
    EXPECT_EQ(2, t.rc->minSerif);
    EXPECT_EQ(10, t.rc->maxSerif);
    EXPECT_EQ(5, t.rc->overshootLimit);
}

class Spill : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(0, t.open(8000)); }
    std::vector<uint8_t> pattern(uint32_t n, uint32_t seed = 1) {
        std::vector<uint8_t> v(n);
        for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
        return v;
    }
    TestRecorder t;
};

TEST_F(Spill, SectionWriteUsesOnePagePerKilobyteAndReadsBack) {
    const std::vector<uint8_t> data = pattern(2000);
    ASSERT_EQ(0, SpillWriteSection(t.rc, 3, data.data(), 2000, 1000));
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
    EXPECT_EQ(kRecNotWritten, SpillRawRead(t.rc, back, 10, 3001));
}

TEST_F(Spill, LargeOffsetsGoThroughTheNextIndexPage) {
    const uint32_t span = 511 * 1024;
    const std::vector<uint8_t> data = pattern(3000, 5);
    ASSERT_EQ(0, SpillWriteSection(t.rc, 0, data.data(), 3000, span - 1000));
    const std::vector<int16_t> root = spillIndexPage(t, 0);
    const std::vector<int16_t> first = spillIndexPage(t, static_cast<uint32_t>(root[0]));
    ASSERT_GT(first[511], 0);
    EXPECT_GT(first[510], 0);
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
    ASSERT_EQ(0, SpillReadSection(t.rc, 0, back.data(), 100, 2 * span + 5));
    EXPECT_EQ(0, std::memcmp(back.data(), data.data(), 100));
}

TEST_F(Spill, FailuresGiveTheirCodes) {
    const std::vector<uint8_t> data = pattern(100);
    ASSERT_EQ(0, SpillWriteSection(t.rc, 1, data.data(), 100, 0));
    // A new section needs an index page (the last number) and a data page.
    t.rc->nextSpillPage = 32767;
    EXPECT_EQ(kRecNoPages, SpillWriteSection(t.rc, 2, data.data(), 10, 0));
    EXPECT_EQ(kRecNoPages, SpillWriteSection(t.rc, 1, data.data(), 100, 4096));
    TestRecorder w;
    ASSERT_EQ(0, w.open(8000));
    w.failSpillWrite = 0;
    EXPECT_EQ(kRecSpillWrite, SpillWriteSection(w.rc, 1, data.data(), 100, 0));
    TestRecorder r;
    ASSERT_EQ(0, r.open(8000));
    ASSERT_EQ(0, SpillWriteSection(r.rc, 1, data.data(), 100, 0));
    r.failSpillRead = r.spillReadCalls;
    uint8_t back[100];
    EXPECT_EQ(kRecSpillRead, SpillReadSection(r.rc, 1, back, 100, 0));
}

}  // namespace
