// Choosing and opening the satellite, texts from it with the English ones
// behind it, GetDLLString, and paths too long for the buffers.
#include <win/module.h>
#include <win/strings.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "lang_test.h"

namespace {

using langtest::kDeutschBuild;
using langtest::kTestSatellite;
using langtest::kTestSatelliteModule;
using langtest::LanguageTest;
using langtest::openTablesNamed;

using Satellite = LanguageTest;

TEST_F(Satellite, ItsTextsComeFirstAndTheEnglishOnesStandBehind) {
    place(kTestSatellite, "QV_TEST.DLL");
    writeProfile("[Preferences]\nLanguage=TEST.DLL\n");
    EXPECT_EQ(choose(), program() + "/QV_TEST.DLL");
    EXPECT_EQ(lang.text(0), "Test");
    EXPECT_EQ(lang.text(201), "Abbrechen");
    EXPECT_EQ(lang.length(201), 9);
    // An entry reading "Reserved" counts as no text, so the lookup goes on to the English table.
    EXPECT_EQ(lang.text(200), "&OK");             // "Reserved" in the satellite
    EXPECT_EQ(lang.text(603), "Select Scanner");  // not in the satellite
    EXPECT_EQ(lang.text(413), "");
    EXPECT_EQ(lang.length(413), 0);
    // A size of 5 leaves room for four characters and the terminator.
    EXPECT_EQ(lang.text(201, 5), "Abbr");
}

TEST_F(Satellite, IsChosenOnceAndClosedWhenTheLibraryUnloads) {
    place(kTestSatellite, "QV_TEST.DLL");
    // Both files are copies of one satellite and have "Test" as text 0, so the path is what tells
    // which was chosen.
    place(kTestSatellite, "QV_GERM.DLL");
    writeProfile("[Preferences]\nLanguage=TEST.DLL\n");
    EXPECT_EQ(choose(), program() + "/QV_TEST.DLL");
    std::vector<win::HMODULE> open = openTablesNamed("Test");
    ASSERT_EQ(open.size(), 1u);

    // A later call keeps the first choice.
    writeProfile("[Preferences]\nLanguage=GERM.DLL\n");
    char path[256];
    // WIN.INI now names GERM.DLL, but the loaded library already has its choice; the call returns
    // that path and adds a second use of the same module.
    EXPECT_EQ(lang.LoadLanguageDLL(path), 1);
    EXPECT_EQ(std::string(path), program() + "/QV_TEST.DLL");
    EXPECT_EQ(openTablesNamed("Test"), open);

    // The unload drops one of the two uses: the satellite stays open.
    lang.unload();
    char text[16];
    EXPECT_EQ(win::LoadStringA(open[0], 201, text, sizeof text), 9);
    win::FreeLibrary(open[0]);

    // After one use the unload closes it.
    reload();
    EXPECT_EQ(choose(), program() + "/QV_GERM.DLL");
    open = openTablesNamed("Test");
    ASSERT_EQ(open.size(), 1u);
    lang.unload();
    EXPECT_EQ(win::LoadStringA(open[0], 201, text, sizeof text), 0);
    EXPECT_TRUE(openTablesNamed("Test").empty());
}

TEST_F(Satellite, OnlyDataFilesAreRead) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::string container = langtest::readFile(kTestSatellite);
    ASSERT_GT(container.size(), 16u);
    // The bad header replaces just the first four bytes and keeps the length, so the size cannot
    // be what gives it away.
    const Case cases[] = {
        {"the satellite's tables as a shared library", langtest::readFile(kTestSatelliteModule)},
        {"a cut container", container.substr(0, container.size() / 2)},
        {"a container with a bad header", "XXXX" + container.substr(4)},
        {"an empty file", ""},
    };
    writeProfile("[Preferences]\nLanguage=TEST.DLL\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The choice is made once per load, so each case needs a fresh library.
        reload();
        langtest::writeFile(program() + "/QV_TEST.DLL", c.bytes);
        // The path is reported even when the file cannot be opened as a satellite; the texts then
        // come from the English table, "English" as text 0.
        EXPECT_EQ(choose(), program() + "/QV_TEST.DLL");
        EXPECT_EQ(lang.text(201), "&Cancel");
        EXPECT_EQ(lang.text(0), "English");
    }
    // A folder of that name is no file.
    reload();
    std::filesystem::remove(program() + "/QV_TEST.DLL");
    std::filesystem::create_directory(program() + "/QV_TEST.DLL");
    EXPECT_EQ(choose(), program() + "/QV_TEST.DLL");
    EXPECT_EQ(lang.text(201), "&Cancel");
}

using Choosing = LanguageTest;

TEST_F(Choosing, FollowsTheProfileElseTheUsersLanguage) {
    struct Case {
        std::optional<std::string> profile;  // WIN.INI; none without one
        const char* lang;
        const char* file;      // a satellite placed under that name, or null
        const char* appended;  // what follows the prefix
        const char* cancel;    // text 201
    };
    // With no profile and de_DE.UTF-8 the name is GERM.DLL, and text 201 is "Abbrechen" only if
    // QV_GERM.DLL is there. "autodetect", in lower or upper case, defers to the locale like a
    // missing entry, while an empty value is taken as it is and leaves the bare prefix. File names
    // must match in case, so QV_test.dll does not serve for TEST.DLL.
    const Case cases[] = {
        {std::nullopt, "de_DE.UTF-8", nullptr, "GERM.DLL", "&Cancel"},
        {std::nullopt, "de_DE.UTF-8", "QV_GERM.DLL", "GERM.DLL", "Abbrechen"},
        {"[Preferences]\nOther=1\n", "de_DE.UTF-8", "QV_GERM.DLL", "GERM.DLL", "Abbrechen"},
        {std::nullopt, "en_US.UTF-8", nullptr, "AutoDetect", "&Cancel"},
        {std::nullopt, "en_US.UTF-8", "QV_AutoDetect", "AutoDetect", "Abbrechen"},
        {std::nullopt, "C", nullptr, "AutoDetect", "&Cancel"},
        {"[Preferences]\nLanguage=autodetect\n", "fr_FR", "QV_FREN.DLL", "FREN.DLL", "Abbrechen"},
        {"[preferences]\nlanguage=AUTODETECT\n", "hr_HR", nullptr, "WCROA.DLL", "&Cancel"},
        {std::nullopt, "sl_SI", nullptr, "SLOV.DLL", "&Cancel"},
        {std::nullopt, "ja_JP.UTF-8", nullptr, "JAPA.DLL", "&Cancel"},
        {"[Preferences]\nLanguage=GERM.DLL\n", "fr_FR", "QV_GERM.DLL", "GERM.DLL", "Abbrechen"},
        {"[Preferences]\nLanguage=GERM.DLL\n", "fr_FR", "QV_FREN.DLL", "GERM.DLL", "&Cancel"},
        {"[Preferences]\nLanguage=TEST.DLL\n", "en_US", "QV_test.dll", "TEST.DLL", "&Cancel"},
        {"[Preferences]\nLanguage=\n", "de_DE.UTF-8", "QV_GERM.DLL", "", "&Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.profile.value_or("(no profile)"));
        reload();
        // Empties the folder, or a satellite from an earlier case could be found by this one.
        for (const auto& entry : std::filesystem::directory_iterator(program()))
            std::filesystem::remove(entry.path());
        removeProfile();
        if (c.profile) writeProfile(*c.profile);
        if (c.file) place(kTestSatellite, c.file);
        // LANG is set after the reload, so the expected name comes out only if the library reads
        // it when choosing, not when loading.
        setLanguage(c.lang);
        EXPECT_EQ(choose(), prefix() + c.appended);
        EXPECT_EQ(lang.text(201), c.cancel);
    }
}

TEST_F(Choosing, ABuildInAnotherLanguageOpensNoSatellite) {
    reload(kDeutschBuild);
    place(kTestSatellite, "QV_TEST.DLL");
    writeProfile("[Preferences]\nLanguage=TEST.DLL\n");
    // choose() gives back the bare prefix: this build appends no name although WIN.INI has one.
    EXPECT_EQ(choose(), prefix());
    EXPECT_TRUE(openTablesNamed("Test").empty());
    EXPECT_EQ(lang.text(0), "Deutsch");
    EXPECT_EQ(lang.text(201), "Abbrechen");
    // \xE4 is one byte of the ANSI code page; the escape ends at 'h', which is no hex digit.
    EXPECT_EQ(lang.text(603), "Scanner w\xE4hlen");
    // Unlike with a satellite, nothing stands behind the build's own table here, so a reserved
    // number gives an empty text.
    EXPECT_EQ(lang.text(200), "");  // "Reserved" in the own table
    EXPECT_EQ(lang.length(200), 0);
    EXPECT_EQ(lang.text(202), "");
    // "Reserved" in both tables.
    char text[64];
    const std::string satellite = program() + "/QV_TEST.DLL";
    EXPECT_EQ(lang.GetDLLString(200, satellite.c_str(), text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(lang.GetDLLString(0, satellite.c_str(), text, sizeof text), 4);
    EXPECT_STREQ(text, "Test");
}

using DllString = LanguageTest;

TEST_F(DllString, ReadsTheFileGivenAndClosesItAgain) {
    place(kTestSatellite, "QV_TEST.DLL");
    const std::string satellite = program() + "/QV_TEST.DLL";
    char text[64];
    EXPECT_EQ(lang.GetDLLString(201, satellite.c_str(), nullptr, 64), 0);

    const win::UINT mode = 0x8001;
    win::SetErrorMode(mode);
    EXPECT_EQ(lang.GetDLLString(201, satellite.c_str(), text, sizeof text), 9);
    EXPECT_STREQ(text, "Abbrechen");
    // SetErrorMode returns the previous mode, so this checks that GetDLLString left it as it was,
    // and sets 0 for what follows.
    EXPECT_EQ(win::SetErrorMode(0), mode);
    EXPECT_TRUE(openTablesNamed("Test").empty());
    EXPECT_EQ(lang.GetDLLString(200, satellite.c_str(), text, sizeof text), 3);
    EXPECT_STREQ(text, "&OK");
    EXPECT_EQ(lang.GetDLLString(603, satellite.c_str(), text, sizeof text), 14);
    EXPECT_STREQ(text, "Select Scanner");
    EXPECT_EQ(lang.GetDLLString(413, satellite.c_str(), text, sizeof text), 0);
    EXPECT_STREQ(text, "");

    const std::string missing = program() + "/QV_NONE.DLL";
    // Null, empty, absent and a folder: without a file to read, the built-in text answers,
    // "&Cancel" with its 7 characters.
    for (const char* library :
         {static_cast<const char*>(nullptr), "", missing.c_str(), program().c_str()}) {
        EXPECT_EQ(lang.GetDLLString(201, library, text, sizeof text), 7);
        EXPECT_STREQ(text, "&Cancel");
    }

    // The chosen satellite plays no part.
    writeProfile("[Preferences]\nLanguage=TEST.DLL\n");
    choose();
    EXPECT_EQ(lang.text(201), "Abbrechen");
    EXPECT_EQ(lang.GetDLLString(201, nullptr, text, sizeof text), 7);
    EXPECT_STREQ(text, "&Cancel");
}

using LongPaths = LanguageTest;

TEST_F(LongPaths, ASatelliteIsOpenedOnlyWhenItsWholePathFits) {
    place(kTestSatellite, "QV_TEST.DLL");
    writeProfile("[Preferences]\nLanguage=TEST.DLL\n");
    // The program folder spelt long with "/." steps, so that prefix and name
    // take exactly 1023 bytes (and the terminator the last one), then one
    // byte more.
    std::string folder = program();
    while (folder.size() + std::strlen("/QV_TEST.DLL") < 1023) folder += "/.";
    // Each step adds two bytes, so the loop can end one byte over. "/QV_TEST.DLL" takes 12 bytes,
    // so the folder must be 1011 long: starting from 40 bytes it grows to 1012, and dropping the
    // last '.' leaves 1011 and still the same folder.
    if (folder.size() + std::strlen("/QV_TEST.DLL") > 1023) folder.pop_back();
    const std::string fits = folder + "/QV_";
    // 8 is the length of "TEST.DLL": 1011 + 4 + 8 = 1023.
    ASSERT_EQ(fits.size() + 8, 1023u);

    reload();
    lang.SetLanguagePath(fits.c_str());
    char path[300];
    std::memset(path, '#', sizeof path);
    EXPECT_EQ(lang.LoadLanguageDLL(path), 1);
    // The caller's buffer receives 255 characters and a terminator, while the satellite is opened
    // by the whole path. The array has 300 bytes, so a write at index 256 would show.
    EXPECT_EQ(std::string(path), fits.substr(0, 255));
    EXPECT_EQ(path[256], '#');
    EXPECT_EQ(lang.text(201), "Abbrechen");

    reload();
    // On Linux a second slash in front still names the same folder, so the length alone, now 1024
    // bytes, decides.
    lang.SetLanguagePath(("/" + fits).c_str());
    EXPECT_EQ(lang.LoadLanguageDLL(path), 1);
    EXPECT_EQ(lang.text(201), "&Cancel");

    // A prefix beyond the buffer is cut to 1023 bytes.
    reload();
    lang.SetLanguagePath(std::string(5000, 'a').c_str());
    EXPECT_EQ(lang.LoadLanguageDLL(path), 1);
    EXPECT_EQ(std::string(path), std::string(255, 'a'));
    EXPECT_EQ(lang.text(201), "&Cancel");
    // A null prefix counts as an empty one, and a null buffer is accepted: the call still returns
    // 1.
    lang.SetLanguagePath(nullptr);
    EXPECT_EQ(lang.LoadLanguageDLL(path), 1);
    EXPECT_EQ(std::string(path), "");
    EXPECT_EQ(lang.LoadLanguageDLL(nullptr), 1);
}

}  // namespace
