// The text engine: fonts a document carries loaded into the font player
// once per descriptor and used set, their PFR bytes kept in the engine's
// cache (swapped out and back), refused streams, the loaded-font record's
// byte buffer, measuring on the attribute DC and drawing on the output DC,
// and what deleting the font manager leaves behind.
#include <afx/dc.h>
#include <fonttest.h>
#include <gtest/gtest.h>
#include <win/dc.h>
#include <win/files.h>
#include <win/metrics.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bitset.h"
#include "core/datacache.h"
#include "core/streams.h"
#include "fonts/fontlib/fontplayer.h"
#include "fonts/fontmanager.h"
#include "fonts/playerfont.h"
#include "fonts/recorderentries.h"
#include "fonts/tests/fm_support.h"
#include "fonts/textengine.h"
#include "render/port/gdiport.h"

namespace {

using namespace dsq;
using qvtest::PrivateFontConfig;

// A memory stream that counts what its source delivers.
class CountingStream : public MemoryInputStreamC {
  public:
    CountingStream(const std::vector<uint8_t>& bytes)
        : MemoryInputStreamC(bytes.data(), static_cast<uint32_t>(bytes.size())) {}
    // Adds what the base call returned and not the n asked for, so a short read at the end of the
    // data cannot inflate the total. A test can then compare delivered with the size of the source
    // to prove a full read, or with 0 to prove that a load never touched the stream.
    uint32_t Fill(void* destination, uint32_t n) override {
        const uint32_t got = MemoryInputStreamC::Fill(destination, n);
        delivered += got;
        return got;
    }
    uint32_t delivered = 0;
};

// Code c is bit c % 8 of byte c / 8, lowest bit first: 'A' (65) sets bit 1 of byte 8, the value
// 0x02. The codes are not checked, so they must lie between 0 and 255.
BitSetC usedSet(std::initializer_list<int> codes) {
    BitSetC set(256);
    for (int c : codes) set.Bytes()[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    return set;
}

// One shared object, handed out by const reference; a test that wants a variant copies it first.
// The face name has to equal the fixture's family name, because faceSelected is asked for the same
// string.
const FontDescriptorC& embedded() {
    static const FontDescriptorC d("Test Sans PFR", 400, false, false, false, kCharSetAnsi, 2, 0, 0,
                                   0);
    return d;
}

// Selects a font by name into a memory DC and reads back the name of the face the DC really got.
// An answer other than the name asked for means that the platform put another face in its place.
// sel is declared after dc and so is destroyed before it, while the DC still exists.
std::string faceSelected(const char* face) {
    afx::Dc dc;
    dc.CreateCompatibleDC(nullptr);
    fonttest::Selected sel(dc.m_hDC, fonttest::logFont(face, -24));
    return fonttest::faceOf(dc.m_hDC);
}

bool exists(const char* path) {
    return win::GetFileAttributesA(path) != win::INVALID_FILE_ATTRIBUTES;
}

// Copies the record out while the block is locked, so the caller holds no pointer into the block
// once it is unlocked.
FontPlayerFont playerRecord(win::HGLOBAL font) {
    FontPlayerFont copy = *static_cast<FontPlayerFont*>(win::GlobalLock(font));
    win::GlobalUnlock(font);
    return copy;
}

class Engine : public fonttest::WithFonts<PrivateFontConfig::DejaVu> {
  protected:
    // The size matters to the cache checks: one font's bytes must exceed the 5,120 the cache keeps
    // resident, or loading a second font need not spill the first. It also stops the test body
    // when fixturePfr() came back empty because DejaVu could not be opened.
    void SetUp() override { ASSERT_GT(fmtest::fixturePfr().size(), 5120u); }
};

TEST_F(Engine, EmbeddedFontsLoadOncePerDescriptorAndUsedSet) {
    // Made on the heap because the test deletes it before its end and then checks what is left.
    auto* manager = new FontManagerC(nullptr, 0, 0);
    FontEngineC& engine = *GetFontEngine();
    const std::vector<uint8_t>& pfr = fmtest::fixturePfr();
    // The face must be absent beforehand, otherwise finding it after the load would prove nothing.
    EXPECT_NE(faceSelected("Test Sans PFR"), "Test Sans PFR");

    CountingStream first(pfr);
    const BitSetC used = usedSet({'A', 'b', ' '});
    ASSERT_TRUE(engine.LoadEmbeddedFont(embedded(), first, used));
    EXPECT_EQ(first.delivered, pfr.size());
    EXPECT_EQ(faceSelected("Test Sans PFR"), "Test Sans PFR");
    ASSERT_EQ(engine.loadedFonts.size(), 1u);
    PlayerFontC& loaded = *engine.loadedFonts[0];
    EXPECT_TRUE(loaded.resource);
    EXPECT_TRUE(loaded.realizedFont);
    EXPECT_EQ(engine.FindLoadedFont(embedded(), used), &loaded);

    // Again: nothing read. A descriptor equal but for its key and flags
    // counts as the same.
    CountingStream again(pfr);
    FontDescriptorC same = embedded();
    same.familyKey = "Other";
    same.flags = kFontPlayed;
    EXPECT_TRUE(engine.LoadEmbeddedFont(same, again, used));
    EXPECT_EQ(again.delivered, 0u);
    EXPECT_EQ(engine.loadedFonts.size(), 1u);

    // Another used set (or one of another size) loads a separate font.
    CountingStream other(pfr);
    EXPECT_TRUE(engine.LoadEmbeddedFont(embedded(), other, usedSet({'A'})));
    EXPECT_EQ(other.delivered, pfr.size());
    BitSetC shorter(128);
    // Byte 8 of used holds 'A' alone, so this set has the same member as the {'A'} set just loaded
    // and differs from it in size only. The lookup must still find nothing.
    shorter.Bytes()['A' / 8] = used.Bytes()['A' / 8];
    EXPECT_EQ(engine.FindLoadedFont(embedded(), shorter), nullptr);
    ASSERT_EQ(engine.loadedFonts.size(), 2u);

    // The captured bytes: in the cache, the older font's spilled (the
    // cache keeps 5,120 bytes), and written back intact.
    DataCacheC& cache = *engine.GetFontDataCache();
    ASSERT_NE(loaded.cacheEntry, nullptr);
    EXPECT_EQ(cache.residentLimit, 5120);
    EXPECT_EQ(cache.spillThreshold, 5120);
    EXPECT_FALSE(loaded.cacheEntry->resident);
    MemoryOutputStreamC out;
    EXPECT_EQ(loaded.WriteBytes(out, cache), 1);
    ASSERT_EQ(out.Size(), pfr.size());
    EXPECT_EQ(std::memcmp(out.Data(), pfr.data(), pfr.size()), 0);

    // Taken before the manager is deleted: loaded refers to a font of the engine and must not be
    // touched after that.
    const FontPlayerFont record = playerRecord(loaded.realizedFont);
    // Asserted here so that the same check failing after the delete shows a removal and not a file
    // that was never there.
    ASSERT_TRUE(exists(record.ttfName));

    // Deleting the manager: every font released and removed, files gone,
    // both process-wide pointers cleared.
    delete manager;
    EXPECT_EQ(GetFontManager(), nullptr);
    EXPECT_EQ(GetFontEngine(), nullptr);
    EXPECT_FALSE(exists(record.ttfName));
    EXPECT_FALSE(exists(record.fotName));
    EXPECT_NE(faceSelected("Test Sans PFR"), "Test Sans PFR");
}

TEST_F(Engine, AStreamThePlayerRefusesKeepsNothing) {
    FontManagerC manager(nullptr, 0, 0);
    FontEngineC& engine = *GetFontEngine();
    std::vector<uint8_t> bad(fmtest::fixturePfr().begin(), fmtest::fixturePfr().begin() + 200);
    // Flipping all eight bits guarantees that the first byte differs from the original. The second
    // stream below keeps its beginning intact and fails only because it ends after 1,000 of more
    // than 5,120 bytes.
    bad[0] ^= 0xFF;
    CountingStream s(bad);
    EXPECT_FALSE(engine.LoadEmbeddedFont(embedded(), s, usedSet({'A'})));
    EXPECT_TRUE(engine.loadedFonts.empty());
    EXPECT_EQ(engine.GetFontDataCache()->entryCount, 0);
    // Cut short.
    std::vector<uint8_t> cut(fmtest::fixturePfr().begin(), fmtest::fixturePfr().begin() + 1000);
    CountingStream t(cut);
    EXPECT_FALSE(engine.LoadEmbeddedFont(embedded(), t, usedSet({'A'})));
    EXPECT_TRUE(engine.loadedFonts.empty());
    EXPECT_EQ(engine.GetFontDataCache()->entryCount, 0);
}

TEST(PlayerFont, BytesGrowAndARecordWithoutBytesIsNotCached) {
    PlayerFontC font(embedded(), usedSet({'x'}));
    std::vector<uint8_t> bytes(110);
    // As 7 is odd, i * 7 repeats only after 256 steps, so the 110 bytes all differ and a shifted
    // or lost byte shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(font.AppendBytes(bytes.data(), 100), 1);
    ASSERT_NE(font.bytes, nullptr);
    EXPECT_EQ(font.bytes->capacity, 100u);
    // The first append gets exactly its 100 bytes of room. The second needs 110 and grows the
    // buffer to 210, so capacity and used part from here on, and the bytes already stored must
    // survive the growth.
    EXPECT_EQ(font.AppendBytes(bytes.data() + 100, 10), 1);
    EXPECT_EQ(font.bytes->capacity, 210u);
    EXPECT_EQ(font.bytes->used, 110u);
    EXPECT_EQ(std::memcmp(font.bytes->data, bytes.data(), 110), 0);

    DataCacheC cache;
    PlayerFontC empty(embedded(), usedSet({'x'}));
    empty.PutInCache(cache);
    EXPECT_EQ(empty.cacheEntry, nullptr);
    EXPECT_EQ(cache.entryCount, 0);
    MemoryOutputStreamC out;
    // Having no bytes counts as success: the result is 1 and the stream stays empty.
    EXPECT_EQ(empty.WriteBytes(out, cache), 1);
    EXPECT_EQ(out.Size(), 0u);

    // Handed to the cache and released from it: the cache owned them.
    font.PutInCache(cache);
    ASSERT_NE(font.cacheEntry, nullptr);
    EXPECT_EQ(cache.entryCount, 1);
    font.ReleaseFromCache(cache);
    EXPECT_EQ(font.cacheEntry, nullptr);
    EXPECT_EQ(font.bytes, nullptr);
    EXPECT_EQ(cache.entryCount, 0);
}

TEST_F(Engine, MeasuresOnTheAttributeDcAndDrawsOnTheOutputDc) {
    FontManagerC manager(nullptr, 0, 0);
    FontEngineC& engine = *GetFontEngine();
    afx::Dc dc;
    dc.m_hDC = win::CreateScreenDC(200, 60, 32, 1);
    dc.m_hAttribDC = win::CreateScreenDC(200, 60, 32, 1);
    win::LOGFONTA big = fonttest::logFont("DejaVu Sans", -40);
    win::HGDIOBJ previous{};
    // The engine selects the new font into the attribute DC, and previous receives the object that
    // was selected there, which the end of the test needs to put back.
    const win::HFONT font = engine.CreateAndSelectFont(dc, embedded(), big, false, &previous, 0);
    ASSERT_TRUE(font);
    EXPECT_TRUE(previous);
    // The output DC gets a small font of its own: measuring still sees the
    // big one.
    fonttest::Selected small(dc.m_hDC, fonttest::logFont("DejaVu Sans", -10));
    win::SIZE size{};
    engine.GetTextExtent(size, dc, "Wide", 4);
    win::SIZE expected{};
    win::GetTextExtentPointA(dc.m_hAttribDC, "Wide", 4, &expected);
    EXPECT_EQ(size.cx, expected.cx);
    // A height of -40 asks for 40 pixels per em, and the line with ascent and descent is taller
    // than that in this face. The 10 pixel font on the output DC could not reach 40.
    EXPECT_GT(size.cy, 40);
    win::TEXTMETRICA tm{};
    EXPECT_TRUE(engine.GetTextMetrics(dc, tm));
    EXPECT_GT(tm.tmHeight, 40);
    // The range of characters includes both ends, so 'W' to 'X' fills two entries.
    win::INT widths[2] = {};
    EXPECT_TRUE(engine.GetCharWidths(dc, 'W', 'X', widths));
    EXPECT_GT(widths[0], 20);

    // Drawing: ink on the output DC only.
    EXPECT_TRUE(engine.TextOut(dc, 5, 5, "Ink", 3));
    // The options passed with this rectangle are 0, so it neither clips the text nor fills a
    // background.
    const win::RECT rect{100, 0, 200, 60};
    EXPECT_TRUE(engine.ExtTextOut(dc, 110, 5, 0, &rect, "Ink", 3, nullptr));
    const auto output = fonttest::pixels(dc.m_hDC, 200, 60);
    const auto attribute = fonttest::pixels(dc.m_hAttribDC, 200, 60);
    const win::RECT ink = fonttest::inkBox(output, 200, 0xFFFFFF);
    EXPECT_GT(ink.right, ink.left);
    // Text starting at y = 5 in the 10 pixel font ends well above 25, while the 40 pixel font
    // would reach below it.
    EXPECT_LT(ink.bottom, 25);  // the small font
    const win::RECT none = fonttest::inkBox(attribute, 200, 0xFFFFFF);
    EXPECT_LE(none.right, none.left);

    // The order counts: a font must be out of the DC before it is deleted, and the DC has to exist
    // for that. The member is then cleared so that nothing uses the deleted handle through dc.
    win::SelectObject(dc.m_hAttribDC, previous);
    win::DeleteObject(font);
    win::DeleteDC(dc.m_hAttribDC);
    dc.m_hAttribDC = nullptr;
}

TEST_F(Engine, TheRecorderRefusesDoubleByteSets) {
    FontManagerC manager(nullptr, 0, 0);
    FontEngineC& engine = *GetFontEngine();
    for (uint32_t code : {kCharSetShiftJis, kCharSetHangeul, kCharSetBig5, kCharSetGb2312}) {
        FontDescriptorC d("Gothic", 400, false, false, false, code, 0, 0, 0, 0);
        EXPECT_FALSE(engine.PrepareRecorder(d)) << code;
    }
    // Holds whether or not the recorder is linked in: with its entry point present an ordinary
    // character set is accepted, without it the call must return false.
    EXPECT_EQ(engine.PrepareRecorder(embedded()), FontRecorderOpen != nullptr);
}

TEST_F(Engine, RecordingALoadedFontWritesItsStoredBytes) {
    if (!FontRecorderOpen) GTEST_SKIP() << "the recorder's entry points are not linked in";
    FontManagerC manager(nullptr, 0, 0);
    FontEngineC& engine = *GetFontEngine();
    // A font a document brought along is written as its stored bytes.
    CountingStream s(fmtest::fixturePfr());
    // Only 'a' is in the used set, yet the output must equal the whole fixture with its codes 32
    // to 126. That tells a copy of the stored bytes from a font recorded anew for the used
    // characters.
    const BitSetC used = usedSet({'a'});
    ASSERT_TRUE(engine.LoadEmbeddedFont(embedded(), s, used));
    MemoryOutputStreamC out;
    EXPECT_TRUE(engine.RecordFont(embedded(), out, used, true));
    ASSERT_EQ(out.Size(), fmtest::fixturePfr().size());
    EXPECT_EQ(std::memcmp(out.Data(), fmtest::fixturePfr().data(), out.Size()), 0);
}

TEST(SystemColours, TheButtonColoursAreCapturedAtLoad) {
    // The order is the index that SystemColour takes: 0 is the face, 1 the shadow, 2 the highlight
    // and 3 the text. The comparison with the current colours holds as long as they have not
    // changed since they were captured.
    const int indices[] = {win::COLOR_BTNFACE, win::COLOR_BTNSHADOW, win::COLOR_BTNHIGHLIGHT,
                           win::COLOR_BTNTEXT};
    for (int i = 0; i < 4; ++i) {
        RgbColor expected{0, 0, 0};
        expected.FromPacked(win::GetSysColor(indices[i]));
        const RgbColor* c = SystemColour(i);
        EXPECT_EQ(c->red, expected.red);
        EXPECT_EQ(c->green, expected.green);
        EXPECT_EQ(c->blue, expected.blue);
    }
}

}  // namespace
