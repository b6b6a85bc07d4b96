// Realising PFR fonts end to end, with a private font configuration of the
// DejaVu fonts: a built and installed face that device contexts select and
// that draws like DejaVu Sans, the same face realised twice, a face that
// matches an installed one, the font changes a top-level window is told
// of, room made among 32 created fonts, release.
#include <fonttest.h>
#include <gditest.h>
#include <gtest/gtest.h>
#include <win/files.h>
#include <win/font.h>
#include <win/user.h>

#include <QApplication>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fonts/fontlib/fontcore.h"
#include "fonts/fontlib/fontplayer.h"
#include "fonts/tests/ttfcheck.h"
#include "fonts/testsupport/dejavu.h"
#include "fonts/testsupport/pfrassembler.h"

namespace {

using namespace dsq;
using namespace win;

// WM_FONTCHANGE messages a top-level window of the test received.
int gFontChanges = 0;
// Only counts, then passes every message on, so the window behaves like any other. The counter is
// a global because a window procedure has no place for test data in its arguments.
LRESULT countingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_FONTCHANGE) ++gFontChanges;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

class Realize : public ::testing::Test {
  protected:
    // The private fonts are set up once for all tests of the suite, while each test gets its own
    // player instance and window.
    static void SetUpTestSuite() {
        fonts_ = std::make_unique<qvtest::PrivateFontConfig>(qvtest::PrivateFontConfig::DejaVu);
        ASSERT_TRUE(fonts_->ok()) << "the test fonts are missing: run scripts/install-deps.sh";
    }
    // The configuration is dropped here explicitly, while the test program still runs, and not
    // left to the destruction of statics at exit.
    static void TearDownTestSuite() { fonts_.reset(); }
    void SetUp() override {
        ASSERT_TRUE(face_.ok());
        inst_ = FontPlayerOpen(nullptr);
        ASSERT_TRUE(inst_);
        // A static is initialised once, so the class is registered by the first test and the
        // result is kept for the later ones. Registering the same class name again would fail.
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = countingProc;
            wc.lpszClassName = "QvFontChangeCounter";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        // The window has no parent, which makes it top-level. It is never shown; it only has to
        // exist to be told of font changes.
        window_ = CreateWindowExA(0, "QvFontChangeCounter", "Fonts", WS_OVERLAPPEDWINDOW, 0, 0, 80,
                                  60, HWND(), HMENU(), HINSTANCE(), nullptr);
        ASSERT_TRUE(window_);
        // Reset last, so that each test counts from zero whatever came before.
        gFontChanges = 0;
    }
    // The order matters: resources go first, then the instance, and only then the memory blocks
    // the resources were added from. The window goes last and is tested because SetUp may have
    // stopped before making it.
    void TearDown() override {
        for (HGLOBAL r : resources_) EXPECT_EQ(FontPlayerRemoveFontResource(inst_, r), 0u);
        EXPECT_EQ(FontPlayerClose(inst_), 0u);
        for (HGLOBAL m : blocks_) GlobalFree(m);
        if (window_) DestroyWindow(window_);
    }
    HGLOBAL add(const std::vector<uint8_t>& pfr) {
        HGLOBAL mem = dsqtest::movableCopy(pfr);
        // Kept before the outcome is known, so the block is freed even if the resource is refused.
        blocks_.push_back(mem);
        HGLOBAL r =
            FontPlayerAddFontResource(inst_, kPlayerSourceMemory, mem.value, 0, nullptr, nullptr);
        if (r) resources_.push_back(r);
        return r;
    }
    // Copies the record while it is locked, since the pointer must not be used after the unlock.
    // The copy is a snapshot, which lets a test compare the file names before and after a second
    // realisation.
    static FontPlayerFont record(HGLOBAL font) {
        FontPlayerFont copy = *static_cast<FontPlayerFont*>(GlobalLock(font));
        GlobalUnlock(font);
        return copy;
    }
    static bool exists(const char* path) {
        return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    }
    // Asks for a face by name and returns the one the device context really got. If the name isn't
    // installed another face is substituted, so comparing the two names tells whether it is.
    static std::string faceAt(const char* face) {
        gditest::OwnedDc dc(CreateCompatibleDC(nullptr));
        fonttest::Selected sel(dc, fonttest::logFont(face, -24));
        return fonttest::faceOf(dc);
    }
    dsqtest::DejaVuFace face_;
    HGLOBAL inst_;
    std::vector<HGLOBAL> resources_, blocks_;
    HWND window_;
    static inline std::unique_ptr<qvtest::PrivateFontConfig> fonts_;
};

// Ink of a white DC drawn black: 255 - grey per pixel.
std::vector<int> inkOf(HDC dc, int width, int height) {
    // White gives 0 and black 255, with the three channels averaged; a grey of 128 gives 127. The
    // order is that of the pixels read, so two results of the same size compare index by index.
    std::vector<int> ink;
    for (COLORREF c : gditest::readDc(dc, width, height))
        ink.push_back(255 - (GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3);
    return ink;
}

struct Drawn {
    std::string face;
    std::vector<int> ink;
    SIZE extent{};
};

// The string drawn in a face at -24 on a 24-bit memory DC.
Drawn drawIn(const char* face, const std::string& text) {
    constexpr int kW = 300, kH = 40;
    gditest::OwnedDc screen(CreateScreenDC(kW, kH, 24, 1));
    gditest::OwnedDc dc(CreateCompatibleDC(screen));
    // Made from the 24-bit screen and not from dc, because a fresh memory DC holds a monochrome
    // bitmap and a compatible one would be monochrome too.
    gditest::Owned<HBITMAP> bitmap(CreateCompatibleBitmap(screen, kW, kH));
    gditest::Selected keep(dc, bitmap.h);
    gditest::fill(dc, 0, 0, kW, kH, RGB(255, 255, 255));
    // Declared last and so destroyed first: the font and then the bitmap selection end before the
    // bitmap and the contexts do.
    fonttest::Selected sel(dc, fonttest::logFont(face, -24));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    // Both faces are set on the same baseline at y = 30. Aligned by their tops, a small difference
    // in ascent would shift one drawing and spoil the comparison.
    SetTextAlign(dc, TA_BASELINE);
    Drawn d;
    d.face = fonttest::faceOf(dc);
    ExtTextOutA(dc, 4, 30, 0, nullptr, text.data(), UINT(text.size()), nullptr);
    GetTextExtentPointA(dc, text.data(), int(text.size()), &d.extent);
    d.ink = inkOf(dc, kW, kH);
    return d;
}

TEST_F(Realize, BuiltFaceIsInstalledUntilTheLastRelease) {
    const auto pfr = dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face_));
    // Two resources from the same bytes, so the second realisation meets a font that is already
    // installed.
    HGLOBAL r1 = add(pfr), r2 = add(pfr);
    ASSERT_TRUE(r1 && r2);
    // The name must be unknown at first, or finding it after the realisation would prove nothing.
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
    EXPECT_EQ(gFontChanges, 1);

    // It draws like DejaVu Sans, whose glyphs it carries (hinted its own
    // way), and measures like it to a pixel a character.
    const std::string text = "Hamburgefonstiv";
    const Drawn ours = drawIn("Test Sans PFR", text), theirs = drawIn("DejaVu Sans", text);
    EXPECT_EQ(ours.face, "Test Sans PFR");
    EXPECT_EQ(theirs.face, "DejaVu Sans");
    // The overlap is the sum of the smaller ink values over the sum of the larger ones: 1 for
    // equal drawings and 0 for drawings that share no ink. A pixel with 200 in one and 100 in the
    // other gives 100 / 200 = 0.5.
    int64_t common = 0, either = 0;
    for (size_t i = 0; i < ours.ink.size(); ++i) {
        common += std::min(ours.ink[i], theirs.ink[i]);
        either += std::max(ours.ink[i], theirs.ink[i]);
    }
    // Two blank drawings would make the division below 0 / 0.
    ASSERT_GT(either, 0);
    const double overlap = double(common) / double(either);
    RecordProperty("ink_overlap", std::to_string(overlap));
    EXPECT_GE(overlap, 0.85);
    // One pixel for each of the 15 characters, as each advance is rounded by itself.
    EXPECT_LE(std::abs(ours.extent.cx - theirs.extent.cx), LONG(text.size()));

    // Again from the second resource: the same record, fresh files.
    EXPECT_EQ(FontPlayerRealizeFont(inst_, 0, 0, r2, nullptr), f);
    // The earlier copy still holds the old file names, so the checks can tell that the first files
    // are gone and that the new ones have other names.
    const FontPlayerFont second = record(f);
    EXPECT_EQ(second.useCount, 2);
    EXPECT_STRNE(second.ttfName, first.ttfName);
    EXPECT_FALSE(exists(first.ttfName));
    EXPECT_FALSE(exists(first.fotName));
    EXPECT_TRUE(exists(second.ttfName));
    EXPECT_EQ(faceAt("Test Sans PFR"), "Test Sans PFR");
    // The new installation, then the old one's removal.
    EXPECT_EQ(gFontChanges, 3);

    // The use count was 2, so the first release removes nothing and sends no message. The second
    // one uninstalls the face, which is the fourth message, and deletes its files.
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
    EXPECT_EQ(faceAt("Test Sans PFR"), "Test Sans PFR");
    EXPECT_EQ(gFontChanges, 3);
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
    EXPECT_NE(faceAt("Test Sans PFR"), "Test Sans PFR");
    EXPECT_EQ(gFontChanges, 4);
    EXPECT_FALSE(exists(second.ttfName));
    EXPECT_FALSE(exists(second.fotName));
    // A released handle: error 1003, answer 0.
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
    // The release answers 0 for a stale handle as well, so only the last error tells the two cases
    // apart.
    EXPECT_EQ(FontPlayerGetLastError(inst_), kPlayerBadFont);
}

TEST_F(Realize, MatchingInstalledFaceBuildsNothing) {
    // The pitch-and-family byte DejaVu Sans is enumerated with.
    gditest::OwnedDc dc(CreateCompatibleDC(nullptr));
    BYTE pitch = 0;
    // The callback returns 1 to go on and 0 to stop at the first upright face of weight 400. It
    // captures nothing, because it must convert to a plain function pointer, so the byte is handed
    // back through the LPARAM.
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
    // Byte 28 of the item is made the same as the installed face's pitch and family, which the
    // match depends on.
    info[4 + 6 + 16 + 2] = pitch;
    def.physical[0].aux.insert(def.physical[0].aux.end(), info.begin(), info.end());
    HGLOBAL r = add(dsqtest::assemblePfr(def));
    ASSERT_TRUE(r);
    HGLOBAL f = FontPlayerRealizeFont(inst_, 0, 0, r, nullptr);
    ASSERT_TRUE(f) << FontPlayerGetLastError(inst_);
    // Kind 1 marks the use of a face that is already installed. Nothing was built, so there is no
    // file name.
    EXPECT_EQ(record(f).kind, 1);
    EXPECT_STREQ(record(f).ttfName, "");
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);

    // Another weight does not match: built.
    info[4 + 6 + 14] = 0x01;
    // The weight is two bytes, high byte first: 0x01F4 is 500.
    info[4 + 6 + 15] = 0xF4;  // 500: DejaVu has 400 and 700
    // The auxiliary data holds a copy of the item, so it has to be put together again for the
    // change to take effect.
    def.physical[0].aux = dsqtest::nameItem("DejaVu Sans");
    def.physical[0].aux.insert(def.physical[0].aux.end(), info.begin(), info.end());
    HGLOBAL r2 = add(dsqtest::assemblePfr(def));
    HGLOBAL f2 = FontPlayerRealizeFont(inst_, 0, 0, r2, nullptr);
    ASSERT_TRUE(f2) << FontPlayerGetLastError(inst_);
    EXPECT_EQ(record(f2).kind, 0);
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f2), 0u);
}

TEST_F(Realize, ThirtyTwoCreatedFontsMakeRoomForTheBuilder) {
    HGLOBAL r = add(dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face_)));
    ASSERT_TRUE(r);
    PlayerFontInfo info{};
    ASSERT_EQ(FontPlayerGetFontInfo(inst_, &info), 0u);
    // The handle is locked before the player's data and unlocked after it. Both locks are given up
    // before the font is realised.
    auto* p = static_cast<FontPlayerInstance*>(GlobalLock(inst_));
    FontPlayerLockData(p);
    std::vector<uint16_t> handles;
    FontCoreTransform t{};
    t.matrix[0] = 12 << 16;
    t.matrix[3] = -(12 << 16);
    // Goes by the core's own count, so it ends at exactly 32 even if some created fonts were there
    // already.
    while (FontCoreGetCreatedCount(p->core) < 32) {
        uint16_t h = 0;
        ASSERT_EQ(FontCoreCreateFont(p->core, "Test Sans PFR_400_0", 2048, &t, &h), 0);
        handles.push_back(h);
    }
    FontPlayerUnlockData(p);
    GlobalUnlock(inst_);

    HGLOBAL f = FontPlayerRealizeFont(inst_, 0, 0, r, nullptr);
    ASSERT_TRUE(f) << FontPlayerGetLastError(inst_);
    p = static_cast<FontPlayerInstance*>(GlobalLock(inst_));
    FontPlayerLockData(p);
    // One font was dropped and the count is 32 again, so the builder's font has taken the free
    // place.
    EXPECT_EQ(FontCoreGetCreatedCount(p->core), 32u);
    // The lowest-numbered one went; every other can still be selected.
    EXPECT_NE(FontCoreSelectFont(p->core, handles[0]), 0);
    for (size_t i = 1; i < handles.size(); ++i)
        EXPECT_EQ(FontCoreSelectFont(p->core, handles[i]), 0) << i;
    FontPlayerUnlockData(p);
    GlobalUnlock(inst_);
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
}

TEST_F(Realize, AfterRealisingTheCoreDrawsBitmapsAgain) {
    HGLOBAL r = add(dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face_)));
    ASSERT_TRUE(r);
    gditest::OwnedDc screen(CreateScreenDC(120, 40, 32, 1));
    gditest::OwnedDc dc(CreateCompatibleDC(screen));
    gditest::Owned<HBITMAP> bitmap(CreateCompatibleBitmap(screen, 120, 40));
    gditest::Selected keep(dc, bitmap.h);
    const RECT all{0, 0, 120, 40};
    ASSERT_EQ(FontPlayerBindDC(inst_, dc, &all), 0u);
    // The size of 20 is selected before the realisation, and the text further down must still come
    // out in it.
    LOGFONTA lf = fonttest::logFont("Test Sans PFR", -20);
    ASSERT_EQ(FontPlayerSelectFont(inst_, &lf), 0u);

    HGLOBAL f = FontPlayerRealizeFont(inst_, 0, 0, r, nullptr);
    ASSERT_TRUE(f) << FontPlayerGetLastError(inst_);
    auto* p = static_cast<FontPlayerInstance*>(GlobalLock(inst_));
    // The builder works with the same core but needs another kind of output. Bitmap output must be
    // back in place, or the next text call would draw nothing.
    EXPECT_EQ(p->core->output.mode, kPfrOutputBitmap);
    GlobalUnlock(inst_);
    // Cleared only after the realisation, so that all ink found below comes from the text call.
    gditest::fill(dc, 0, 0, 120, 40, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    EXPECT_EQ(FontPlayerTextOut(inst_, 30, 4, "Hab", 3), 0u);
    // The smallest box around all pixels that aren't white, which gives the size of the drawn text
    // without depending on exact shapes.
    const RECT box = fonttest::inkBox(gditest::readDc(dc, 120, 40), 120, RGB(255, 255, 255));
    EXPECT_GT(box.right - box.left, 20);
    EXPECT_LT(box.bottom - box.top, 24);  // the selected size, not the builder's
    EXPECT_EQ(FontPlayerReleaseFont(inst_, f), 0u);
}

TEST_F(Realize, StaleHandles) {
    // Opened and closed at once, to get a handle that was valid but no longer is.
    HGLOBAL dead = FontPlayerOpen(nullptr);
    FontPlayerClose(dead);
    HGLOBAL r = add(dsqtest::assemblePfr(dsqtest::ttfFixtureDef(face_)));
    EXPECT_FALSE(FontPlayerRealizeFont(dead, 0, 0, r, nullptr));
    // The instance is checked before the font, so a null font with a dead instance gives the
    // instance's code.
    EXPECT_EQ(FontPlayerReleaseFont(dead, nullptr), kPlayerBadInstance);
    // Here the instance is alive, so the reason for the null answer can be asked from it. With the
    // dead one there is nothing to ask.
    EXPECT_FALSE(FontPlayerRealizeFont(inst_, 0, 0, nullptr, nullptr));
    EXPECT_EQ(FontPlayerGetLastError(inst_), kPlayerBadResource);
}

}  // namespace

// Top-level windows need the Qt application of the widgets (offscreen).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The last argument 0 keeps a platform that is already set in the environment. This has to
    // come before QApplication, which picks its platform when it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // GoogleTest has already taken its own options out of argv by now, so Qt doesn't see them. The
    // object must live until all tests have run.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
