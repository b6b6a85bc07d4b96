// Profile (INI) reads: values, defaults, letter case, blanks, comments,
// quotes, truncation and the counts returned, lists, numbers, missing files.
#include <gtest/gtest.h>
#include <win/error.h>
#include <win/folders.h>
#include <win/profile.h>

#include <cstring>
#include <string>

#include "ini_cases.h"
#include "scratch.h"

namespace {

using namespace win;
using kerneltest::inScratch;

// These tests read two INI files through the private-profile functions and compare text, returned
// count and buffer bytes with tables of expected results. Both files are written once, before the
// first test of the suite, and shared by the tests, which therefore just read them; the test of
// bare file names writes its own files in the Windows folder. Most checks run a table in a loop,
// with a trace naming the failing row. Buffers are filled with '#' where a write past the stated
// size has to show.
class Profile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        kerneltest::writeFile(mainPath(), kerneltest::kMainIni);
        kerneltest::writeFile(oddPath(), kerneltest::kOddIni);
    }
    static std::string mainPath() { return inScratch("main.ini"); }
    static std::string oddPath() { return inScratch("odd.ini"); }
};

// One lookup and the text it must give. Section and key go into the trace as std::string, so they
// may not be null here, while the default may. Where the guard byte is checked, size must stay
// below the 80 bytes of the buffer, because buffer[size] is read.
struct StringCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    DWORD size;
    const char* expected;
};

// The truncation rows follow from "trace.log" having 9 characters: size 10 holds it with its zero,
// size 9 leaves room for 8 ("trace.lo"), and size 1 holds just the zero. A default is cut the same
// way: "abcdef" with size 4 gives "abc".
TEST_F(Profile, ReadsValuesAsTheDocumentedRulesSay) {
    const StringCase cases[] = {
        {"ZIMAGE", "LOG", "", 16, "2"},
        {"zimage", "log", "", 16, "2"},              // letter case of names
        {"ZIMAGE", "LOGFILE", "", 64, "trace.log"},  // blanks around the value
        {"ZSCAN", "LOG", "", 64, "12 apples"},       // blanks around the key
        {"ZSCAN", "LOGFILE", "", 64, "  quoted  "},  // quotes dropped, inside kept
        {"ZSCAN", "single", "", 64, "x"},
        {"ZSCAN", "mismatched", "", 64, "\"x'"},
        {"ZSCAN", ";LOG", "d", 64, "d"},    // a comment is no entry
        {"ZSCAN", "empty", "d", 64, ""},    // present but empty
        {"ZSCAN", "dup", "", 64, "first"},  // first entry of a key
        {"ZSCAN", "no equals sign", "d", 64, "d"},
        {"ZSCAN", "", "d", 64, "d"},
        {"ZIMAGE", "EXTRA", "d", 64, "d"},                    // first section of a name
        {"ZIMAGE", "missing", "fallback  ", 64, "fallback"},  // default's trailing blanks
        {"missing", "LOG", nullptr, 64, ""},                  // null default
        {"LimitBandSize", "HP LaserJet", "", 64, "0"},        // blanks inside a key
        // Truncation: size - 1 characters, counted as copied.
        {"ZIMAGE", "LOGFILE", "", 5, "trac"},
        {"ZIMAGE", "LOGFILE", "", 10, "trace.log"},
        {"ZIMAGE", "LOGFILE", "", 9, "trace.lo"},
        {"ZIMAGE", "LOGFILE", "", 1, ""},
        {"missing", "k", "abcdef", 4, "abc"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + " size " + std::to_string(c.size));
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer, c.size,
                                           mainPath().c_str());
        EXPECT_STREQ(buffer, c.expected);
        // The count leaves out the terminator, and after a cut it is the shortened length, not the
        // length of the full value.
        EXPECT_EQ(n, std::strlen(c.expected));
        EXPECT_EQ(buffer[c.size], '#');  // nothing written past the size
    }
}

// A key standing before the first header belongs to no section, so asking for it under "first"
// gives the default.
TEST_F(Profile, LinesEndAtCrOrLfAndOddLinesAreSkipped) {
    const StringCase cases[] = {
        {"first", "orphan", "d", 16, "d"},  // before any section
        {"first", "a", "", 16, "1"},
        {"first", "b", "", 16, "2"},        // a broken header does not end a section
        {"spaced name", "c", "", 16, "3"},  // header text after "]" ignored
        {"spaced name", "d", "", 16, "4"},  // CR alone ends a line; no end at the end
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        char buffer[16];
        GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer, c.size,
                                 oddPath().c_str());
        EXPECT_STREQ(buffer, c.expected);
    }
}

// One listing, asked for with a null key, or with a null section for the section names. The
// expected text is a std::string because it holds zeros inside; its size is the number of bytes
// compared.
struct ListCase {
    const char* file;
    const char* section;  // null: the section names
    DWORD size;
    std::string expected;  // with every terminator
    DWORD count;
};

// Each name ends in a zero and one more zero ends the list; the count leaves out that last zero.
// The three section names take 7 + 6 + 14 = 27 bytes, so size 28 is the smallest that holds
// everything. In a smaller buffer the last two bytes are zeros and the count is size - 2: size 12
// gives "ZIMAGE", "zsc" and the count 10.
TEST_F(Profile, ListsNamesAndCutsTheLastNameThatDoesNotFit) {
    using namespace std::string_literals;
    // The s suffix keeps the inner zeros; built from a plain char pointer, the string would stop
    // after "ZIMAGE".
    const std::string sections = "ZIMAGE\0zscan\0LimitBandSize\0\0"s;
    const ListCase cases[] = {
        {"main", nullptr, 64, sections, 27},
        {"main", nullptr, 28, sections, 27},
        {"main", nullptr, 27, "ZIMAGE\0zscan\0LimitBandSiz\0\0"s, 25},
        {"main", nullptr, 12, "ZIMAGE\0zsc\0\0"s, 10},
        {"main", nullptr, 9, "ZIMAGE\0\0\0"s, 7},
        {"main", nullptr, 8, "ZIMAGE\0\0"s, 6},
        {"main", nullptr, 2, "\0\0"s, 0},
        {"main", "limitbandsize", 64, "BandSize\0HP LaserJet\0Epson\0\0"s, 27},
        {"main", "zscan", 8, "Log\0Lo\0\0"s, 6},
        {"main", "missing", 64, "\0\0"s, 0},
        {"odd", nullptr, 64, "first\0spaced name\0\0"s, 18},
        {"odd", "first", 64, "a\0b\0\0"s, 4},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(sections)") + " size " +
                     std::to_string(c.size));
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        std::string path = std::string(c.file) == "main" ? mainPath() : oddPath();
        DWORD n =
            GetPrivateProfileStringA(c.section, nullptr, "default", buffer, c.size, path.c_str());
        EXPECT_EQ(n, c.count);
        // Compared by length, since a C string comparison would stop at the end of the first name.
        EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.size], '#');
    }
}

// The default stands in for an absent section or key, not for a value without digits: "word" and
// "empty" give 0 although the default is 5. A negative value comes back as its unsigned bit
// pattern, -17 as 4294967279, and a number too large stops at 2147483647.
TEST_F(Profile, ReadsNumbers) {
    const struct {
        const char* section;
        const char* key;
        INT defaultValue;
        UINT expected;
    } cases[] = {
        {"ZIMAGE", "LOG", -1, 2},
        {"ZSCAN", "LOG", -1, 12},  // trailing text after the digits
        {"ZSCAN", "negative", 0, static_cast<UINT>(-17)},
        {"ZSCAN", "plus", 0, 8},
        {"ZSCAN", "word", 5, 0},
        {"ZSCAN", "empty", 5, 0},
        {"ZSCAN", "huge", 0, 2147483647u},
        {"LimitBandSize", "HP LaserJet", 32767, 0},
        {"LimitBandSize", "Epson", 32767, 200},
        {"LimitBandSize", "Canon", 32767, 32767},
        {"missing", "LOG", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, c.defaultValue, mainPath().c_str()),
                  c.expected);
    }
}

// The second path is the scratch folder itself: it exists but cannot be read as a file. A plain
// lookup then gives the default, counted as 4 characters for "none", while a request for the
// section names gives 0 and does not fall back to the default.
TEST_F(Profile, AMissingOrUnreadableFileGivesTheDefault) {
    for (std::string path : {inScratch("absent.ini"), kerneltest::scratch()}) {
        SCOPED_TRACE(path);
        char buffer[16];
        // Cleared first, so that a code found afterwards was set by the lookup.
        SetLastError(0);
        EXPECT_EQ(GetPrivateProfileStringA("ZIMAGE", "LOG", "none", buffer, 16, path.c_str()), 4u);
        EXPECT_STREQ(buffer, "none");
        EXPECT_NE(GetLastError(), 0u);
        EXPECT_EQ(GetPrivateProfileIntA("ZIMAGE", "LOG", 3, path.c_str()), 3u);
        EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "none", buffer, 16, path.c_str()), 0u);
    }
    char buffer[16];
    // Repeated outside the loop because the exact code is checked just for the absent file; for
    // the folder any code but 0 will do.
    GetPrivateProfileStringA("ZIMAGE", "LOG", "none", buffer, 16, inScratch("absent.ini").c_str());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// The name is looked up in any letter case, so "lmapideb.ini" must find the file written as
// LMAPIDEB.INI. GetProfileStringA takes no file name and reads WIN.INI from the same folder.
TEST_F(Profile, FileNamesWithoutAFolderAreInTheWindowsFolder) {
    char windows[MAX_PATH];
    ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
    kerneltest::writeFile(std::string(windows) + "/LMAPIDEB.INI", "[ZSCAN]\nLOG=4\n");
    kerneltest::writeFile(std::string(windows) + "/WIN.INI",
                          "[PrinterPorts]\nLaser=PSCRIPT,LPT1:,15,45\n");
    EXPECT_EQ(GetPrivateProfileIntA("ZSCAN", "LOG", 0, "LMAPIDEB.INI"), 4u);
    EXPECT_EQ(GetPrivateProfileIntA("ZSCAN", "LOG", 0, "lmapideb.ini"), 4u);
    char buffer[128];
    EXPECT_EQ(GetProfileStringA("PrinterPorts", "Laser", "", buffer, 127), 19u);
    EXPECT_STREQ(buffer, "PSCRIPT,LPT1:,15,45");

    // A full path written with backslashes.
    EXPECT_EQ(
        GetPrivateProfileIntA("ZIMAGE", "LOG", 0, kerneltest::backslashed(mainPath()).c_str()), 2u);
}

// With no room even for a terminator nothing is stored and the count is 0, although the entry
// exists. A null section in a number lookup gives the default.
TEST_F(Profile, NullOrEmptyBuffersAreLeftAlone) {
    EXPECT_EQ(GetPrivateProfileStringA("ZIMAGE", "LOG", "", nullptr, 16, mainPath().c_str()), 0u);
    char one = '#';
    EXPECT_EQ(GetPrivateProfileStringA("ZIMAGE", "LOG", "", &one, 0, mainPath().c_str()), 0u);
    EXPECT_EQ(one, '#');
    EXPECT_EQ(GetPrivateProfileIntA(nullptr, "LOG", 9, mainPath().c_str()), 9u);
}

}  // namespace
