// The PFR writer pass: the block a recording gives, piece by piece, and the
// reader opening it with every field as recorded.
#include <gtest/gtest.h>

#include <cstring>

#include "fonts/fontlib/pfrcore.h"
#include "fonts/fontlib/pfrformat.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/recdriver.h"

namespace {

using namespace dsq;
using namespace dsqtest;

// Checks that the pieces join without gap or overlap: each must start where the one before it
// ended, the first at 0. The fatal check in here only leaves this helper, and the calling test
// goes on.
void expectContiguous(const TestRecorder& t) {
    EXPECT_FALSE(t.outOfOrder);
    uint32_t next = 0;
    for (const auto& [position, count] : t.pieces) {
        EXPECT_EQ(next, position);
        next = position + count;
    }
    // The file ends in 8 bytes, a 3-byte big-endian length of the whole file and the five
    // characters "$PFR$". The size is checked first because size() - 8 would wrap around on
    // shorter output.
    ASSERT_GE(t.out.size(), 8u);
    EXPECT_EQ(t.out.size(), PfrGetU24(t.out.data() + t.out.size() - 8));
    EXPECT_EQ(0, std::memcmp(t.out.data() + t.out.size() - 5, "$PFR$", 5));
}

// With nothing recorded, what remains is a header of 54 bytes, a directory holding just its 2-byte
// count, and the 8 bytes at the end: 54 + 2 + 8 = 64. The physical section is empty and starts at
// 56.
TEST(PfrWrite, EmptyRecordingIsSixtyFourBytes) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(8000));
    ASSERT_EQ(0, RecorderEndFontData(t.rc));
    ASSERT_EQ(64u, t.out.size());
    expectContiguous(t);
    EXPECT_EQ(0, std::memcmp(t.out.data(), "PFR0", 4));
    EXPECT_EQ(56u, PfrGetU24(t.out.data() + kPfrPhysicalOffset));
    TestUser user;
    TestCore core;
    ASSERT_EQ(0, openCore({memorySource(t.out)}, 0, grantMaximum, &user, core));
    EXPECT_EQ(0u, core.core->logicalCount);
}

// Writes are counted from 0. If write 3 fails, three pieces have arrived, and the pass must stop
// there with its code and try no further write.
TEST(PfrWrite, FailingWriteProcedureEndsThePass) {
    for (int64_t fail : {0, 1, 3}) {
        TestRecorder t;
        ASSERT_EQ(0, t.open(8000));
        PhysicalFont* f = t.addPhysical("F");
        t.addLogical(f);
        t.failWrite = fail;
        EXPECT_EQ(kRecWriteFailed, RecorderEndFontData(t.rc)) << fail;
        EXPECT_EQ(static_cast<size_t>(fail), t.pieces.size());
    }
}

TEST(PfrWrite, LargePiecesAndSpilledAuxiliaryData) {
    TestRecorder t;
    ASSERT_EQ(0, t.open(60000));
    std::vector<uint8_t> aux(300);
    // The cast wraps, so the bytes run 0 to 255 and then from 0 again. Data shifted by a few bytes
    // would not compare equal.
    for (size_t i = 0; i < aux.size(); ++i) aux[i] = static_cast<uint8_t>(i);
    PhysicalFont* f = t.addPhysical("Big", aux);
    t.addLogical(f);
    std::vector<uint8_t> glyph(40000, 0);
    // The result is the offset of the string among the glyphs, not a code; 0 is right because this
    // is the first one.
    ASSERT_EQ(0, t.addGlyphString(glyph));
    t.addChar(f, 65, 500, 40000, 0);
    ASSERT_EQ(0, RecorderEndFontData(t.rc));
    expectContiguous(t);
    ASSERT_GE(t.pieces.size(), 2u);
    const size_t n = t.pieces.size();
    // The 40000-byte glyph is cut at 32767, which leaves 40000 - 32767 = 7233. The last piece is
    // the end of the file, so the two glyph pieces are the second and third from the end.
    EXPECT_EQ(32767u, t.pieces[n - 3].second);
    EXPECT_EQ(7233u, t.pieces[n - 2].second);
    // The auxiliary data came from the spill store (one piece per page piece).
    const uint32_t auxAt = f->recordOffset + 17 + 1 + 2 + 4 + 3;
    // The data lies 17 + 1 + 2 + 4 + 3 = 27 bytes into the font's record. The single byte at 17 is
    // the number of extra items.
    EXPECT_EQ(0, std::memcmp(t.out.data() + auxAt, aux.data(), aux.size()));
    bool found = false;
    // Equal bytes alone don't tell how they were written. This looks for one piece that starts
    // exactly at the data and is exactly as long.
    for (const auto& [position, count] : t.pieces) found |= position == auxAt && count == 300;
    EXPECT_TRUE(found);
}

// A recording of two physical fonts with every kind of field, checked
// through the reader.
class Recording : public ::testing::Test {
  protected:
    // Records things out of order on purpose: character 66 before 65, 300 before 67, and the 12 x
    // 12 strike before the 10 x 11 one. The tests then expect sorted output.
    void SetUp() override {
        ASSERT_EQ(0, t.open(45000));
        a = t.addPhysical("QvSans", {1, 2, 3});
        b = t.addPhysical("QvSerif", std::vector<uint8_t>(256, 9));
        ASSERT_TRUE(a && b);
        a->metricsResolution = 2000;
        a->bbox[0] = -50, a->bbox[1] = -200, a->bbox[2] = 900, a->bbox[3] = 800;
        a->blueCount = 4;
        a->blues[0] = -15, a->blues[1] = 0, a->blues[2] = 700, a->blues[3] = 715;
        a->blueFuzz = 1, a->blueScale = 9;
        a->stdVStem = 88, a->stdHStem = 66;
        // The blues are set straight in the font, so the recorder's maximum is raised by hand to
        // match. The reader refuses a font with more blues than the header's maximum.
        t.rc->maxBlues = 4;
        logical[0] = t.addLogical(a);
        logical[1] = t.addLogical(b, 2, 300);
        logical[2] = t.addLogical(a, 1, 20, 0, 0x8000);
        const std::vector<uint8_t> empty = {0, 0};
        // One character of each kind decides the record's shape for the whole font: 300 needs
        // 2-byte codes, its width of 700 needs a width in each record, and the 98 for code 66
        // needs an ASCII field.
        for (uint16_t code : {66, 65, 300, 67}) {
            ASSERT_NE(nullptr, t.addChar(a, code, code == 300 ? 700 : 500, 2,
                                         static_cast<uint32_t>(t.addGlyphString(empty)),
                                         code == 66    ? 98
                                         : code == 300 ? 'X'
                                                       : code));
        }
        // Reuses the glyph string at offset 0 that the loop above added first.
        ASSERT_NE(nullptr, t.addChar(b, 65, 600, 2, 0));
        Strike* s12 = t.addStrike(a, 12, 12);
        Strike* s10 = t.addStrike(a, 10, 11);
        ASSERT_TRUE(s12 && s10);
        t.addBitmapChar(a, s12, 66, 5, 0);
        t.addBitmapChar(a, s12, 65, 5, 0);
        t.addBitmapChar(a, s10, 65, 5, 0);
    }

    // Ends the recording, checks the pieces and opens the result. Anything a test wants to add
    // must be recorded before this call.
    void write() {
        ASSERT_EQ(0, RecorderEndFontData(t.rc));
        expectContiguous(t);
        ASSERT_EQ(0, openCore({memorySource(t.out)}, 0, grantMaximum, &user, core));
    }

    TestRecorder t;
    PhysicalFont *a = nullptr, *b = nullptr;
    LogicalFont* logical[3] = {};
    TestUser user;
    // Declared after the recorder and so destroyed before it. The core reads the recorder's output
    // in place and must not outlive it.
    TestCore core;
};

TEST_F(Recording, ReaderSeesEveryField) {
    write();
    ASSERT_EQ(3u, core.core->logicalCount);
    // Logical fonts in number order: 0 (plain, QvSans), 1 (bold, QvSerif),
    // 2 (stroked, QvSans).
    const uint8_t* dir = t.out.data() + 54;
    // After the 2-byte count come entries of five bytes, each starting with the record's size,
    // hence offsets 2, 7 and 12. A plain record takes 19 bytes. Thickness 300 adds two, giving 21.
    // The stroked font adds one byte for thickness 20 and three for the miter limit, giving 23.
    EXPECT_EQ(3, PfrGetU16(dir));
    EXPECT_EQ(19, PfrGetU16(dir + 2));
    EXPECT_EQ(21, PfrGetU16(dir + 7));
    EXPECT_EQ(23, PfrGetU16(dir + 12));
    const char* ids[] = {"QvSans", "QvSerif", "QvSans"};
    for (uint32_t n = 0; n < 3; ++n) {
        ASSERT_EQ(0, selectFont(core.core, n)) << n;
        PfrFontInfo info;
        ASSERT_EQ(0, PfrGetFontInfo(core.core, &info));
        EXPECT_STREQ(ids[n], info.fontId);
        EXPECT_EQ(0x10000, core.core->transform.matrix[0]);
        EXPECT_EQ(0x10000, core.core->transform.matrix[3]);
    }
    ASSERT_EQ(0, selectFont(core.core, 1));
    EXPECT_EQ(2, core.core->transform.style);
    EXPECT_EQ(300, core.core->transform.thickness);
    PfrFontInfo info;
    ASSERT_EQ(0, PfrGetFontInfo(core.core, &info));
    ASSERT_EQ(256u, info.auxSize);
    EXPECT_EQ(9, info.aux[255]);
    EXPECT_EQ(1u, info.charCount);
    // The physical font without strikes has one extra item.
    EXPECT_EQ(1, t.out[b->recordOffset + 17]);

    ASSERT_EQ(0, selectFont(core.core, 2));
    EXPECT_EQ(1, core.core->transform.style);
    EXPECT_EQ(20, core.core->transform.thickness);
    EXPECT_EQ(0, core.core->transform.lineJoin);
    // The font was recorded with 0x8000, a miter limit of 0.5, and comes back as 1.0, the least
    // value there is.
    EXPECT_EQ(0x10000, core.core->transform.miterLimit);

    ASSERT_EQ(0, selectFont(core.core, 0));
    ASSERT_EQ(0, PfrGetFontInfo(core.core, &info));
    EXPECT_EQ(1000, info.outlineResolution);
    EXPECT_EQ(2000, info.metricsResolution);
    ASSERT_EQ(3u, info.auxSize);
    EXPECT_EQ(3, info.aux[2]);
    ASSERT_EQ(4, info.blueCount);
    EXPECT_EQ(-15, info.blues[0]);
    EXPECT_EQ(715, info.blues[3]);
    EXPECT_EQ(1, info.blueFuzz);
    EXPECT_EQ(9, info.blueScale);
    EXPECT_EQ(88, info.standardVStem);
    EXPECT_EQ(66, info.standardHStem);
    EXPECT_EQ(-50, info.bbox[0]);
    EXPECT_EQ(800, info.bbox[3]);
    // The characters come back in rising order although they were recorded as 66, 65, 300, 67.
    EXPECT_EQ((std::vector<uint32_t>{65, 66, 67, 300}), listChars(core.core));
    // Character records: 2-byte codes, set widths, ASCII codes.
    const PfrPhysicalFont& p = core.core->physical;
    EXPECT_EQ(kPfrPhysTwoByteCodes | kPfrPhysProportional | kPfrPhysAsciiCode | 128, p.flags);
    // A record is 2 bytes of code, 2 of width and 1 of ASCII code, which leaves 3 for finding the
    // glyph. The offsets 2 and 4 in the loop below follow from this.
    ASSERT_EQ(8u, p.charRecordSize);
    const uint8_t ascii[] = {65, 98, 67, 'X'};
    const uint16_t widths[] = {500, 500, 500, 700};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(widths[i], PfrGetU16(p.chars + i * 8 + 2)) << i;
        EXPECT_EQ(ascii[i], p.chars[i * 8 + 4]) << i;
    }
    // The strike list: 10 x 11 before 12 x 12, tables behind the record.
    ASSERT_NE(nullptr, p.bitmapInfo);
    // Five leading bytes, the last of them the number of strikes, and then 8 bytes for each of the
    // two strikes: 21 in all.
    ASSERT_EQ(5u + 2 * 8, p.bitmapInfoSize);
    EXPECT_EQ(12u, PfrGetU24(p.bitmapInfo));  // three records of 4 bytes
    EXPECT_EQ(2, p.bitmapInfo[4]);
    // The last byte is the number of characters. One character takes one 4-byte record, so this
    // table is 4 bytes long at offset 0. The second strike has two characters, so its table is 8
    // bytes long at offset 4.
    const uint8_t first[] = {10, 11, 0, 0, 4, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(p.bitmapInfo + 5, first, 8));
    const uint8_t second[] = {12, 12, 0, 0, 8, 0, 4, 2};
    EXPECT_EQ(0, std::memcmp(p.bitmapInfo + 13, second, 8));
    const uint8_t* tables = t.out.data() + a->recordOffset + a->recordSize;
    // Each record starts with the code and the bitmap's size of 5. The small strike's 65 comes
    // first, then 65 and 66 of the larger one, sorted although 66 was recorded first.
    const uint8_t expected[] = {65, 5, 0, 0, 65, 5, 0, 0, 66, 5, 0, 0};
    EXPECT_EQ(0, std::memcmp(tables, expected, sizeof expected));
}

// The record's length follows from what it must carry. The base is 19 bytes. Any style adds a
// thickness of one byte, or two when it is over 255. Only style 1 with join 0 adds 3 bytes of
// miter limit. So style 1, thickness 300, join 0 gives 19 + 2 + 3 = 24, while join 2 gives 21.
TEST(PfrWrite, LogicalFontRecordsOfEveryLength) {
    struct Case {
        uint16_t style;
        int16_t thickness, join;
        int32_t miter;
        uint32_t size;
        // The miter limit expected from the reader, where 0 means it isn't checked. A recorded 0
        // comes back as 2.0, a value below 1.0 is raised to 1.0, and 3.0 is kept.
        int32_t readMiter;
    } cases[] = {
        {0, 0, 0, 0, 19, 0},
        {2, 10, 0, 0, 20, 0},
        {2, 300, 0, 0, 21, 0},
        {1, 10, 1, 0, 20, 0},
        {1, 300, 2, 0, 21, 0},
        {1, 10, 0, 0, 23, 0x20000},
        {1, 300, 0, 0x8000, 24, 0x10000},
        {1, 5, 0, 0x30000, 23, 0x30000},
    };
    TestRecorder t;
    ASSERT_EQ(0, t.open(20000));
    PhysicalFont* f = t.addPhysical("F");
    for (const Case& c : cases) t.addLogical(f, c.style, c.thickness, c.join, c.miter);
    t.addChar(f, 65, 500, 2, static_cast<uint32_t>(t.addGlyphString({0, 0})));
    ASSERT_EQ(0, RecorderEndFontData(t.rc));
    expectContiguous(t);
    TestUser user;
    TestCore core;
    ASSERT_EQ(0, openCore({memorySource(t.out)}, 0, grantMaximum, &user, core));
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The entries start at 54 + 2 = 56 and are five bytes apart, so the size for case 3 is
        // read at 71.
        EXPECT_EQ(c.size, PfrGetU16(t.out.data() + 56 + 5 * i)) << i;
        ASSERT_EQ(0, selectFont(core.core, i)) << i;
        EXPECT_EQ(c.style, core.core->transform.style) << i;
        const FontCoreTransform& x = core.core->transform;
        // Fields a record doesn't carry are not compared: with style 0 both sides become 0. The
        // same is done for the join of styles other than 1.
        EXPECT_EQ(c.style ? c.thickness : 0, c.style ? x.thickness : 0) << i;
        EXPECT_EQ(c.style == 1 ? c.join : 0, c.style == 1 ? x.lineJoin : 0) << i;
        EXPECT_EQ(c.readMiter, c.readMiter ? x.miterLimit : 0) << i;
    }
}

}  // namespace
