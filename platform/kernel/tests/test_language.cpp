// The user's language from the locale environment, and the version record.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/language.h>
#include <win/system.h>

#include "scratch.h"

namespace {

using namespace win;
using kerneltest::ScopedEnv;

// Checks how environment variables become a language identifier, and what the version calls
// report. ScopedEnv sets or unsets a variable for its scope, so each case sees a known
// environment. Only the language part of the locale matters in the table: fr_CA gives 0x040C,
// whatever follows the underscore, and unknown names fall back to 0x0409.
TEST(UserLanguage, FromTheLocaleOfMessages) {
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    const struct {
        const char* lang;
        LANGID id;
    } cases[] = {
        {"de_DE.UTF-8", 0x0407},
        {"ja_JP", 0x0411},
        {"ja_JP.eucJP", 0x0411},
        {"C", 0x0409},
        {"POSIX", 0x0409},
        {"en_US", 0x0409},
        {"", 0x0409},
        {nullptr, 0x0409},
        {"fr_CA.UTF-8@euro", 0x040C},
        {"pt_BR", 0x0416},
        {"nb_NO", 0x0414},
        {"nn", 0x0414},
        {"sl_SI", 0x0424},
        {"hr_HR", 0x041A},
        {"sr_RS", 0x0409},
        {"DE_de", 0x0407},
        {"deu_DE", 0x0409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(GetUserDefaultLangID(), c.id);
    }
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    // 0x0407 splits into a primary language in the low ten bits, 7, and a sublanguage above them,
    // 1.
    EXPECT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), 7);
    EXPECT_EQ(SUBLANGID(GetUserDefaultLangID()), 1);
}

TEST(UserLanguage, LcAllThenLcMessagesThenLang) {
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    {
        ScopedEnv all("LC_ALL", "fr_FR"), messages("LC_MESSAGES", "it_IT");
        EXPECT_EQ(GetUserDefaultLangID(), 0x040C);
    }
    {
        // A variable set to an empty string counts as unset, so the choice passes on to
        // LC_MESSAGES.
        ScopedEnv all("LC_ALL", ""), messages("LC_MESSAGES", "it_IT");
        EXPECT_EQ(GetUserDefaultLangID(), 0x0410);
    }
    ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
}

TEST(Version, RecordOfNt4) {
    OSVERSIONINFOA info{};
    // The caller must fill in the size first; a size of 0 is refused below.
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 1381u);
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.szCSDVersion[0], '\0');
    // The same as the version word.
    EXPECT_EQ(GetVersion() & 0xFF, info.dwMajorVersion);
    // The high word holds the build, the low byte the major version.
    EXPECT_EQ(GetVersion() >> 16, info.dwBuildNumber);

    info.dwOSVersionInfoSize = 0;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
