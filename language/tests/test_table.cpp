// The English table built into the library, the buffers lookups fill, and
// the table tool's refusals.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "lang_test.h"

namespace {

using langtest::LanguageTest;

using EnglishTable = LanguageTest;

// The numbered ranges of the table; nothing lies between them.
constexpr std::pair<int, int> kRanges[] = {
    {0, 0},       {50, 92},     {100, 225},   {300, 339},   {400, 428},
    {500, 535},   {600, 617},   {700, 706},   {800, 832},   {900, 942},
    {1000, 1040}, {1129, 1133}, {1513, 1537}, {2000, 2014}, {2100, 2152},
};

// Both ends of a range belong to it, so {0, 0} holds the single number 0.
bool inRanges(int number) {
    return std::any_of(std::begin(kRanges), std::end(kRanges),
                       [number](auto r) { return number >= r.first && number <= r.second; });
}

TEST_F(EnglishTable, HoldsItsTextsInItsRangesOnly) {
    int count = 0;
    int longest = -1;
    size_t longestLength = 0;
    // Goes through each number from 0 to 65535 and takes an empty answer as no text. The 1024
    // bytes that text() offers hold the longest one, 325 bytes, uncut.
    for (int number = 0; number <= 0xFFFF; ++number) {
        std::string text = lang.text(number);
        if (text.empty()) continue;
        ++count;
        EXPECT_TRUE(inRanges(number)) << number;
        if (text.size() > longestLength) longest = number, longestLength = text.size();
    }
    EXPECT_EQ(count, 506);
    EXPECT_EQ(longest, 2150);
    EXPECT_EQ(longestLength, 325u);
    // The numbers up to 2132 lie inside the ranges but have no text; 93, 299 and 2153 lie just
    // outside a range, and -1 below them all.
    for (int number : {413, 930, 1013, 1015, 1025, 1030, 1031, 2131, 2132, 93, 299, 2153, -1}) {
        EXPECT_EQ(lang.text(number), "") << number;
        EXPECT_EQ(lang.length(number), 0) << number;
    }
}

TEST_F(EnglishTable, KeepsItsTextsAsWritten) {
    // Spellings such as "Staighten" and "it's" are expected just as they stand, so changing them
    // in the table fails here.
    const std::pair<int, const char*> cases[] = {
        {0, "English"},
        {65, "&About "},
        {81, "Database &Properities"},
        {200, "&OK"},
        {201, "&Cancel"},
        {408, "Auto Staighten"},
        {526,
         "Enter page numbers and/or page ranges separated by commas.  For example: "
         "1,3,5-7,10."},
        {603, "Select Scanner"},
        {607, "Insert Page"},
        {1001,
         "Changes must be saved first before they can be printed.  Do you wish to save the "
         "changes now?"},
        {1005,
         "Press 'OK' to open it in it's native application or press 'CANCEL' to abort this "
         "operation."},
        {1006, "Cannot create any more tabs.  Please close a tab first."},
        {1010, " is not a supported image file."},
        {1024, "A system error has occured.  Please contact technical support."},
        {1536, "Printing Page "},
        {2152, "Scanning Completed"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(lang.text(number), text) << number;

    for (int number :
         {65, 82, 520, 605, 1000, 1002, 1012, 1022, 1035, 1131, 1132, 1133, 1536, 1537}) {
        std::string text = lang.text(number);
        // Exactly one blank must end the text. The size is checked first, because for a text of
        // one byte size() - 2 would wrap round.
        EXPECT_TRUE(text.size() > 1 && text.back() == ' ' && text[text.size() - 2] != ' ')
            << number << " \"" << text << "\"";
    }
    for (int number : {1010, 1011, 1014, 1023, 1026, 1036, 1037}) {
        std::string text = lang.text(number);
        EXPECT_TRUE(text.size() > 1 && text[0] == ' ' && text[1] != ' ') << number;
    }
    std::string fax = lang.text(535);
    EXPECT_EQ(fax.size(), 269u);
    EXPECT_EQ(fax.back(), '\n');
    // The first line feed found is the last byte, so the text has just one.
    EXPECT_EQ(fax.find('\n'), fax.size() - 1);
    EXPECT_NE(lang.text(1034).find("An error occured while"), std::string::npos);
    EXPECT_NE(lang.text(2150).find("Auto Straighten,  Auto Orient"), std::string::npos);
}

TEST_F(EnglishTable, BuffersAreCutAndAlwaysTerminated) {
    // Ten bytes hold nine characters, "Enhanced " with its blank, and the terminator; a size of 1
    // has room for the terminator alone.
    EXPECT_EQ(lang.text(2150, 10), "Enhanced ");
    EXPECT_EQ(lang.text(200, 1), "");
    EXPECT_EQ(lang.text(413, 8), "");
    char buffer[4] = {'#', '#', '#', '#'};
    // Size 0 leaves no room even for a terminator, so the buffer must stay untouched.
    EXPECT_EQ(lang.GetLanguageString(200, buffer, 0), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(lang.GetLanguageString(200, nullptr, 100), 0);
}

// The table tool refuses what it cannot read back as written.
TEST(TableTool, RefusesMalformedTables) {
    const std::string folder = std::filesystem::temp_directory_path() / "qvtable-XXXXXX";
    std::string dir = folder;
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    auto run = [&](const std::string& table) {
        langtest::writeFile(dir + "/t.txt", table);
        std::string command =
            std::string(QV_TABLE_TOOL) + " '" + dir + "/t.txt' '" + dir + "/t.cpp' 2>/dev/null";
        int status = std::system(command.c_str());
        // A run that did not exit normally gives -1, so it cannot pass for a refusal, which is 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // "\\n" in this literal reaches the tool as a backslash and an n. The tool turns it into a
    // line feed, byte 10, and writes that as octal \012 in the source checked below.
    EXPECT_EQ(run("# comment\r\n\r\n0\tEnglish \r\n535\tline\\n\n536\tback\\\\slash\n"), 0);
    const std::string source = langtest::readFile(dir + "/t.cpp");
    EXPECT_NE(source.find("{0, \"English \"}"), std::string::npos);
    EXPECT_NE(source.find("{535, \"line\\012\"}"), std::string::npos);
    EXPECT_NE(source.find("{536, \"back\\\\slash\"}"), std::string::npos);
    const char* bad[] = {
        "0 English\n",         // no tab
        "\tEnglish\n",         // no number
        "x1\tEnglish\n",       // not digits
        "65536\tEnglish\n",    // too large
        "5\tA\n5\tB\n",        // repeated
        "6\tA\n5\tB\n",        // falling
        "5\tA\\t\n",           // unknown escape
        "5\tA\\\n",            // lone backslash
        "# only a comment\n",  // no texts
    };
    // The tool stops at the first bad line and exits with 1 before it writes any output.
    for (const char* table : bad) EXPECT_EQ(run(table), 1) << table;
    // The length 6 is given because a plain literal would end at the zero byte, and what is left,
    // number 5 with the text "A", is a valid table.
    EXPECT_EQ(run(std::string("5\tA\0B\n", 6)), 1);  // a zero byte
    std::filesystem::remove_all(dir);
}

}  // namespace
