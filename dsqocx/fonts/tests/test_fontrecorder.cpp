// The font recorder interface: installed fonts captured through the
// platform's font layer, under private font configurations, and the
// recording's outputs, styles, identifiers and characters checked through
// the player core.
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <win/codepage.h>
#include <win/files.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "capturecheck.h"
#include "fonts/fontlib/pfrformat.h"
#include "fonts/fontlib/recorder/fontrecorder.h"
#include "fonts/fontlib/ttfbuild.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/fontcanvas.h"
#include "fonttest.h"
#include "gditest.h"

namespace {

using namespace dsq;
using namespace dsqtest;
namespace fs = std::filesystem;

struct Opened {
    TestUser user;
    FontCoreHandle h;
    PfrFontInfo info{};
    FontCoreTransform transform{};
    std::set<uint32_t> chars;
};

bool openBlock(const std::vector<uint8_t>& block, Opened& o) {
    if (openFontCore(block, 200, false, 0, &o.user, o.h) != 0) return false;
    if (FontCoreSelectFont(o.h.core, 0) != 0) return false;
    uint32_t number = 0;
    if (FontCoreGetFontInfo(o.h.core, &number, &o.info, &o.transform) != 0) return false;
    for (uint32_t c : listChars(o.h.core)) o.chars.insert(c);
    return true;
}

std::string fontId(const Opened& o) {
    return o.info.fontId ? o.info.fontId : "";
}

class Capture : public ::testing::Test {
  protected:
    void SetUp() override { dc_ = win::CreateCompatibleDC(win::HDC{}); }
    void TearDown() override { win::DeleteDC(dc_); }
    win::HDC dc_{};
};

TEST_F(Capture, BoldFromTheRegularFaceIsTheRecordersStyle) {
    DejaVuOnly fonts({"DejaVuSans.ttf"});
    ASSERT_TRUE(fonts.ok());
    fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -12, 700));
    const char a[] = "A";
    const Recorded r = recordMemory(dc_, kFontRecorderListOnly, a, 1);
    ASSERT_EQ(0, r.code);
    Opened o;
    ASSERT_TRUE(openBlock(r.bytes, o));
    EXPECT_EQ("DejaVu Sans_400_0", fontId(o));
    EXPECT_EQ(2, o.transform.style);
    EXPECT_EQ(51, o.transform.thickness);
    EXPECT_EQ(0x10000, o.transform.matrix[0]);
    EXPECT_EQ(0, o.transform.matrix[2]);
}

// What the recorder writes of the font is what the player and the
// TrueType builder read back: the face name and the DC's own text metrics.
TEST_F(Capture, TheFontInformationReadsBackAsTheDcsMetrics) {
    DejaVuOnly fonts({"DejaVuSans.ttf"});
    ASSERT_TRUE(fonts.ok());
    fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -40, 400));
    win::TEXTMETRICA tm{};
    ASSERT_TRUE(win::GetTextMetricsA(dc_, &tm));
    const Recorded r = recordMemory(dc_, kFontRecorderListOnly, "A", 1);
    ASSERT_EQ(0, r.code);
    Opened o;
    ASSERT_TRUE(openBlock(r.bytes, o));
    TtfAuxItems items;
    TtfReadAuxItems(o.info.aux, o.info.auxSize, &items);
    EXPECT_STREQ("DejaVu Sans", items.faceName);
    ASSERT_TRUE(items.hasInfo);
    EXPECT_EQ(tm.tmAscent, items.info.ascent);
    EXPECT_EQ(tm.tmDescent, items.info.descent);
    EXPECT_EQ(tm.tmHeight, items.info.height);
    EXPECT_EQ(tm.tmInternalLeading, items.info.internalLeading);
    EXPECT_EQ(tm.tmAveCharWidth, items.info.averageWidth);
    EXPECT_EQ(tm.tmMaxCharWidth, items.info.maximumWidth);
    EXPECT_EQ(400, items.info.weight);
    EXPECT_EQ(0, items.info.charset);  // Windows Latin, not a symbol font
    EXPECT_EQ(tm.tmPitchAndFamily, items.info.pitchFamily);
}

TEST_F(Capture, ObliqueSyntheticOrOfItsOwn) {
    {
        DejaVuOnly fonts({"DejaVuSans.ttf"});
        fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -12, 400, true));
        const Recorded r = recordMemory(dc_, kFontRecorderListOnly, "A", 1);
        ASSERT_EQ(0, r.code);
        Opened o;
        ASSERT_TRUE(openBlock(r.bytes, o));
        EXPECT_EQ("DejaVu Sans_400_0", fontId(o));
        EXPECT_EQ(0, o.transform.style);
        // PFR matrices hold 1/256 units.
        EXPECT_NEAR(0x35C2, o.transform.matrix[2], 128);
        EXPECT_EQ(0x10000, o.transform.matrix[3]);
    }
    {
        DejaVuOnly fonts({"DejaVuSans.ttf", "DejaVuSans-Oblique.ttf"});
        fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -12, 400, true));
        const Recorded r = recordMemory(dc_, kFontRecorderListOnly, "A", 1);
        ASSERT_EQ(0, r.code);
        Opened o;
        ASSERT_TRUE(openBlock(r.bytes, o));
        EXPECT_EQ("DejaVu Sans_400_015", fontId(o));
        EXPECT_EQ(0, o.transform.matrix[2]);
    }
}

TEST_F(Capture, WholeRangeHoldsTheFontsCharacters) {
    DejaVuOnly fonts({"DejaVuSans.ttf"});
    fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -12));
    const Recorded r = recordMemory(dc_);
    ASSERT_EQ(0, r.code);
    Opened o;
    ASSERT_TRUE(openBlock(r.bytes, o));
    EXPECT_EQ("DejaVu Sans_400_0", fontId(o));
    DejaVuFace face;
    ASSERT_TRUE(face.ok());
    std::set<uint32_t> expected{0};
    for (uint32_t b = 32; b <= 255; ++b) {
        const char c = static_cast<char>(b);
        win::WCHAR w = 0;
        ASSERT_EQ(1, win::MultiByteToWideChar(1252, 0, &c, 1, &w, 1));
        if (FT_Get_Char_Index(face.face(), static_cast<FT_ULong>(w)) != 0)
            expected.insert(static_cast<uint32_t>(w));
    }
    EXPECT_EQ(expected, o.chars);
    // The block's length: the glyph section's offset and size and the trailer.
    EXPECT_EQ(PfrGetU24(r.bytes.data() + 32) + PfrGetU24(r.bytes.data() + 35) + 8, r.bytes.size());
}

// Output mode 0's collector.
std::vector<uint8_t> gCollected;
uint32_t collect(uintptr_t user, const void* bytes, uint32_t count) {
    EXPECT_EQ(77u, user);
    const auto* b = static_cast<const uint8_t*>(bytes);
    gCollected.insert(gCollected.end(), b, b + count);
    return count;
}

TEST_F(Capture, TheThreeOutputsGiveTheSameBytes) {
    DejaVuOnly fonts({"DejaVuSans.ttf"});
    fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -12));
    const char text[] = "Hello, world";
    const Recorded memory = recordMemory(dc_, kFontRecorderListOnly, text, 12);
    ASSERT_EQ(0, memory.code);
    EXPECT_EQ(memory.bytes, recordMemory(dc_, kFontRecorderListOnly, text, 12).bytes);
    FontRecorderHandle h = FontRecorderOpen();
    ASSERT_TRUE(h);
    gCollected.clear();
    ASSERT_EQ(
        0, FontRecorderRecordFont(h, dc_, nullptr, kFontRecorderListOnly, 0,
                                  reinterpret_cast<uintptr_t>(collect), 77, text, 12, 1, nullptr));
    EXPECT_EQ(memory.bytes, gCollected);
    // Mode 2 from the file's current position.
    char folder[win::MAX_PATH], name[win::MAX_PATH];
    ASSERT_GT(win::GetTempPathA(win::MAX_PATH, folder), 0u);
    ASSERT_NE(0u, win::GetTempFileNameA(folder, "TST", 0, name));
    win::OFSTRUCT of{};
    const win::HFILE file = win::OpenFile(name, &of, win::OF_READWRITE);
    ASSERT_NE(win::HFILE_ERROR, file);
    ASSERT_EQ(3u, win::_lwrite(file, "abc", 3));
    ASSERT_EQ(0, FontRecorderRecordFont(h, dc_, nullptr, kFontRecorderListOnly, 2,
                                        static_cast<uintptr_t>(file), static_cast<uintptr_t>(-1),
                                        text, 12, 1, nullptr));
    win::_lclose(file);
    std::ifstream in(name, std::ios::binary);
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), {});
    win::DeleteFileA(name);
    ASSERT_EQ(memory.bytes.size() + 3, written.size());
    EXPECT_TRUE(std::equal(memory.bytes.begin(), memory.bytes.end(), written.begin() + 3));
    // Mode 3 answers 2003 and writes nothing; a list option without
    // characters does nothing.
    gCollected.clear();
    EXPECT_EQ(kFontRecorderBadOutput,
              FontRecorderRecordFont(h, dc_, nullptr, 0, 3, reinterpret_cast<uintptr_t>(collect),
                                     77, nullptr, 0, 1, nullptr));
    EXPECT_EQ(static_cast<uint32_t>(kFontRecorderBadOutput), FontRecorderLastError(h));
    EXPECT_EQ(0, FontRecorderRecordFont(h, dc_, nullptr, kFontRecorderListOnly, 0,
                                        reinterpret_cast<uintptr_t>(collect), 77, nullptr, 0, 1,
                                        nullptr));
    EXPECT_TRUE(gCollected.empty());
    FontRecorderClose(h);
}

// The spill files of this process in the private temporary folder.
std::vector<std::string> spillFiles() {
    char folder[win::MAX_PATH];
    std::vector<std::string> out;
    if (win::GetTempPathA(win::MAX_PATH, folder) == 0) return out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind("SCR", 0) == 0) out.push_back(e.path().string());
    return out;
}

std::vector<std::string> gSeenSpill;
uint32_t watchSpill(uintptr_t, const void*, uint32_t count) {
    if (gSeenSpill.empty()) gSeenSpill = spillFiles();
    return count;
}

TEST_F(Capture, SpillFileLivesInThePrivateFolderUntilTheEnd) {
    DejaVuOnly fonts({"DejaVuSans.ttf"});
    fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -12));
    const std::vector<std::string> before = spillFiles();
    FontRecorderHandle h = FontRecorderOpen();
    gSeenSpill.clear();
    // Strikes of 200 pixels per em outgrow the work area.
    const uint16_t sizes[] = {72}, resolutions[] = {200};
    const FontRecorderStrikeRequest strikes{1, 0, 1, sizes, 1, resolutions};
    const char text[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    ASSERT_EQ(
        0, FontRecorderRecordFont(h, dc_, &strikes, 0, 0, reinterpret_cast<uintptr_t>(watchSpill),
                                  0, nullptr, 0, 1, nullptr));
    // A product of size and resolution of 32768 or more is refused.
    const uint16_t big[] = {328};
    const FontRecorderStrikeRequest tooBig{1, 0, 1, big, 1, big + 0};
    EXPECT_EQ(kRecBadStrikes, FontRecorderRecordFont(h, dc_, &tooBig, kFontRecorderListOnly, 0,
                                                     reinterpret_cast<uintptr_t>(watchSpill), 0,
                                                     text, 26, 1, nullptr));
    FontRecorderClose(h);
    // A spill file was open while the block was written, and is gone now.
    EXPECT_GT(gSeenSpill.size(), before.size());
    EXPECT_EQ(before, spillFiles());
}

TEST_F(Capture, TwoRecordingsGiveTheSameBytes) {
    DejaVuOnly fonts({"DejaVuSans.ttf"});
    fonttest::Selected font(dc_, fonttest::logFont("DejaVu Sans", -12));
    const Recorded a = recordMemory(dc_), b = recordMemory(dc_);
    ASSERT_EQ(0, a.code);
    EXPECT_EQ(a.bytes, b.bytes);
}

}  // namespace
