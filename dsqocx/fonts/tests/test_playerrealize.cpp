// Realising PFR fonts end to end, with a private font configuration of the
// DejaVu fonts: a built and installed face that device contexts select, the
// same face realised twice, a face that matches an installed one, release.
#include <fonttest.h>
#include <gtest/gtest.h>
#include <win/files.h>
#include <win/font.h>

#include <cstring>
#include <string>
#include <vector>

#include "fonts/fontlib/fontplayer.h"
#include "fonts/tests/ttfcheck.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/pfrassembler.h"

namespace {

using namespace dsq;
using namespace win;

class Realize : public fonttest::WithFonts<qvtest::PrivateFontConfig::DejaVu> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(face_.ok());
        inst_ = FontPlayerOpen(nullptr);
        ASSERT_TRUE(inst_);
    }
    void TearDown() override {
        for (HGLOBAL r : resources_) EXPECT_EQ(FontPlayerRemoveFontResource(inst_, r), 0u);
        EXPECT_EQ(FontPlayerClose(inst_), 0u);
        for (HGLOBAL m : blocks_) GlobalFree(m);
    }
    HGLOBAL add(const std::vector<uint8_t>& pfr) {
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, pfr.size());
        std::memcpy(GlobalLock(mem), pfr.data(), pfr.size());
        GlobalUnlock(mem);
        blocks_.push_back(mem);
        HGLOBAL r =
            FontPlayerAddFontResource(inst_, kPlayerSourceMemory, mem.value, 0, nullptr, nullptr);
        if (r) resources_.push_back(r);
        return r;
    }
    static FontPlayerFont record(HGLOBAL font) {
        FontPlayerFont copy = *static_cast<FontPlayerFont*>(GlobalLock(font));
        GlobalUnlock(font);
        return copy;
    }
    static bool exists(const char* path) {
        return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    }
    static std::string faceAt(const char* face) {
        gditest::OwnedDc dc(CreateCompatibleDC(nullptr));
        fonttest::Selected sel(dc, fonttest::logFont(face, -24));
        return fonttest::faceOf(dc);
    }
    dsqtest::DejaVuFace face_;
    HGLOBAL inst_;
    std::vector<HGLOBAL> resources_, blocks_;
};

TEST_F(Realize, BuiltFaceIsInstalledUntilTheLastRelease) {
    const auto pfr = dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face_));
    HGLOBAL r1 = add(pfr), r2 = add(pfr);
    ASSERT_TRUE(r1 && r2);
    EXPECT_NE(faceAt("Test Sans PFR"), "Test Sans PFR");
    HGLOBAL f = FontPlayerRealizeFont(inst_, 0, 0, r1, nullptr);
    ASSERT_TRUE(f) << FontPlayerGetLastError(inst_);
    const FontPlayerFont first = record(f);
    EXPECT_EQ(first.kind, 0);
    EXPECT_EQ(first.useCount, 1);
    EXPECT_STREQ(first.faceName, "Test Sans PFR");
    EXPECT_TRUE(exists(first.ttfName));
    EXPECT_TRUE(exists(first.fotName));
    EXPECT_EQ(faceAt("Test Sans PFR"), "Test Sans PFR");

    // Again from the second resource: the same record, fresh files.
    EXPECT_EQ(FontPlayerRealizeFont(inst_, 0, 0, r2, nullptr), f);
    const FontPlayerFont second = record(f);
    EXPECT_EQ(second.useCount, 2);
    EXPECT_STRNE(second.ttfName, first.ttfName);
    EXPECT_FALSE(exists(first.ttfName));
    EXPECT_FALSE(exists(first.fotName));
    EXPECT_TRUE(exists(second.ttfName));
    EXPECT_EQ(faceAt("Test Sans PFR"), "Test Sans PFR");

    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
    EXPECT_EQ(faceAt("Test Sans PFR"), "Test Sans PFR");
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
    EXPECT_NE(faceAt("Test Sans PFR"), "Test Sans PFR");
    EXPECT_FALSE(exists(second.ttfName));
    EXPECT_FALSE(exists(second.fotName));
    // A released handle: error 1003, answer 0.
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
    EXPECT_EQ(FontPlayerGetLastError(inst_), kPlayerBadFont);
}

TEST_F(Realize, MatchingInstalledFaceBuildsNothing) {
    // The pitch-and-family byte DejaVu Sans is enumerated with.
    gditest::OwnedDc dc(CreateCompatibleDC(nullptr));
    BYTE pitch = 0;
    EnumFontFamiliesA(
        dc, "DejaVu Sans",
        [](const LOGFONTA*, const TEXTMETRICA* tm, DWORD, LPARAM data) -> int {
            if (tm->tmWeight != 400 || tm->tmItalic) return 1;
            *reinterpret_cast<BYTE*>(data) = tm->tmPitchAndFamily;
            return 0;
        },
        LPARAM(&pitch));
    dsqtest::PfrBlockDef def = dsqtest::ttfFixtureDef(face_);
    def.physical[0].aux = dsqtest::nameItem("DejaVu Sans");
    std::vector<uint8_t> info = dsqtest::fontItem({});
    info[4 + 6 + 16 + 2] = pitch;
    def.physical[0].aux.insert(def.physical[0].aux.end(), info.begin(), info.end());
    HGLOBAL r = add(dsqtest::assemblePfr(def));
    ASSERT_TRUE(r);
    HGLOBAL f = FontPlayerRealizeFont(inst_, 0, 0, r, nullptr);
    ASSERT_TRUE(f) << FontPlayerGetLastError(inst_);
    EXPECT_EQ(record(f).kind, 1);
    EXPECT_STREQ(record(f).ttfName, "");
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);

    // Another weight does not match: built.
    info[4 + 6 + 14] = 0x01;
    info[4 + 6 + 15] = 0xF4;  // 500: DejaVu has 400 and 700
    def.physical[0].aux = dsqtest::nameItem("DejaVu Sans");
    def.physical[0].aux.insert(def.physical[0].aux.end(), info.begin(), info.end());
    HGLOBAL r2 = add(dsqtest::assemblePfr(def));
    HGLOBAL f2 = FontPlayerRealizeFont(inst_, 0, 0, r2, nullptr);
    ASSERT_TRUE(f2) << FontPlayerGetLastError(inst_);
    EXPECT_EQ(record(f2).kind, 0);
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f2), 0u);
}

TEST_F(Realize, StaleHandles) {
    HGLOBAL dead = FontPlayerOpen(nullptr);
    FontPlayerClose(dead);
    HGLOBAL r = add(dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face_)));
    EXPECT_FALSE(FontPlayerRealizeFont(dead, 0, 0, r, nullptr));
    EXPECT_EQ(FontPlayerReleaseFont(dead, nullptr), kPlayerBadInstance);
    EXPECT_FALSE(FontPlayerRealizeFont(inst_, 0, 0, nullptr, nullptr));
    EXPECT_EQ(FontPlayerGetLastError(inst_), kPlayerBadResource);
}

}  // namespace
