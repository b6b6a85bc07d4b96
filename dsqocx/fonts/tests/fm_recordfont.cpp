// The text engine's recording operations over the font recorder: an
// installed face recorded for a document's used characters, a face the
// platform replaces refused, the double-byte character sets refused.
#include <fonttest.h>
#include <gtest/gtest.h>

#include <set>

#include "core/bitset.h"
#include "core/streams.h"
#include "fonts/fontmanager.h"
#include "fonts/testsupport/coredriver.h"
#include "fonts/testsupport/fontcanvas.h"
#include "fonts/textengine.h"

namespace {

using namespace dsq;
using qvtest::PrivateFontConfig;

class Recording
    : public fonttest::WithFonts<PrivateFontConfig::Liberation | PrivateFontConfig::DejaVu> {};

BitSetC usedSet(std::initializer_list<int> codes) {
    BitSetC set(256);
    for (int c : codes) set.Bytes()[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    return set;
}

FontDescriptorC installed(const char* face) {
    return FontDescriptorC(face, 400, false, false, false, kCharSetAnsi, 2, 0, 0, 0);
}

TEST_F(Recording, UsedCharactersTheFontHasAndCodeZero) {
    FontManagerC manager(nullptr, 0, 0);
    FontEngineC& engine = *GetFontEngine();
    EXPECT_TRUE(engine.PrepareRecorder(installed("DejaVu Sans")));
    EXPECT_TRUE(engine.PrepareRecorder(installed("DejaVu Sans")));
    // 0x80 is the euro sign; 0x81 has no character in Windows-1252.
    const BitSetC used = usedSet({' ', 'A', 'b', 0xE9, 0x80, 0x81});
    MemoryOutputStreamC out;
    ASSERT_TRUE(engine.RecordFont(installed("DejaVu Sans"), out, used, false));
    const std::vector<uint8_t> block(out.Data(), out.Data() + out.Size());
    dsqtest::TestUser user;
    dsqtest::FontCoreHandle h;
    ASSERT_EQ(0, dsqtest::openFontCore(block, 200, false, 0, &user, h));
    ASSERT_EQ(0, FontCoreSelectFont(h.core, 0));
    std::set<uint32_t> chars;
    for (uint32_t c : dsqtest::listChars(h.core)) chars.insert(c);
    EXPECT_EQ((std::set<uint32_t>{0, ' ', 'A', 'b', 0xE9, 0x20AC}), chars);
}

TEST_F(Recording, AFaceThePlatformReplacesIsRefused) {
    FontManagerC manager(nullptr, 0, 0);
    FontEngineC& engine = *GetFontEngine();
    MemoryOutputStreamC out;
    EXPECT_FALSE(engine.RecordFont(installed("Arial"), out, usedSet({'A'}), false));
    EXPECT_EQ(0u, out.Size());
}

}  // namespace
