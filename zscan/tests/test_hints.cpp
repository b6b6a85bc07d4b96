// The scanner hints file: finding a source's section, reading its lines,
// looking hints up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch.h"
#include "zshints.h"

namespace {

// A header matches when its text begins this name, so [Alpha], [Alpha 2] and the whole name fit,
// while a header longer than the name does not.
constexpr char kName[] = "Alpha 2 Rev 1.3";

CScanHints parse(const std::string& file, const char* name = kName) {
    CScanHints hints;
    // The length goes in explicitly, so a zero byte in the text does not end it; one of the cases
    // below relies on this.
    CMemoryHintsReader reader(file.data(), file.size());
    hints.Parse(name, reader);
    return hints;
}

using Lines = std::vector<std::string>;

TEST(Hints, SectionsAndLines) {
    // Two characters of key and sign plus 77 make 79, the longest line kept; the next one has 78
    // and so reaches 80.
    const std::string line79 = "K=" + std::string(77, 'v');
    const std::string line80 = "L=" + std::string(78, 'v');
    const struct {
        const char* what;
        std::string file;
        bool present;
        Lines lines;
    } cases[] = {
        {"a header that begins the name is taken first",
         "[Alpha]\r\nADF=YES\r\n<END>\r\n[Alpha 2 Rev 1.3]\r\nADF=NO\r\n<END>\r\n",
         true,
         {"ADF=YES"}},
        {"the whole name, in a file without <END>",
         "[Beta]\r\nX=1\r\n<END>\r\n[Alpha 2 Rev 1.3]\r\nADF=NO\r\n",
         true,
         {"ADF=NO"}},
        {"[] matches every source", "[]\r\nA=1\r\n", true, {"A=1"}},
        {"letter case counts", "[alpha 2 Rev 1.3]\r\nA=1\r\n", false, {}},
        {"a header longer than the name", "[Alpha 2 Rev 1.3 x]\r\nA=1\r\n", false, {}},
        {"no header at all", "A=1\r\n", false, {}},
        {"the file ends in a header", "[Alp", false, {}},
        {"a mismatch at [ opens the next header", "[Al[Alpha]\r\nA=1\r\n", true, {"A=1"}},
        {"a found section without hints", "[Alpha]\r\n<END>\r\nA=1\r\n", true, {}},
        {"a further header does not end the section",
         "[Alpha]\r\nA=1\r\n[Other]\r\nB=2\r\n<END>\r\nC=3\r\n",
         true,
         {"A=1", "B=2"}},
        {"comments, lines without =, blank lines and leading blanks",
         "[Alpha]\r\n; c=1\r\nXFERCOUNT\r\n   \r\n\r\n  adf = set\r\n",
         true,
         {"adf = set"}},
        {"79 characters are kept, 80 skipped",
         "[Alpha]\r\n" + line79 + "\r\n" + line80 + "\r\nZ=1\r\n",
         true,
         {line79, "Z=1"}},
        {"<END> with a blank after it is no end", "[Alpha]\r\n<END> \r\nA=1\r\n", true, {"A=1"}},
        {"line feeds alone end lines", "[Alpha]\nA=1\nB=2\n", true, {"A=1", "B=2"}},
        {"carriage returns alone end lines", "[Alpha]\rA=1\rB=2", true, {"A=1", "B=2"}},
        {"the last line needs no line end", "[Alpha]\r\nA=1", true, {"A=1"}},
        {"the file ends inside blanks", "[Alpha]\r\nA=1\r\n   ", true, {"A=1"}},
        {"the rest of the header line", "[Alpha] X=1\r\nA=2\r\n", true, {"X=1", "A=2"}},
        {"bytes of every value",
         std::string("[Alpha]\r\nA=\x01\xff", 13) + std::string(1, '\0') + "b\r\n",
         true,
         {std::string("A=\x01\xff", 4) + std::string(1, '\0') + "b"}},
    };
    // Present() and Lines() are checked apart because a section can be found and still hold no
    // hints.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CScanHints hints = parse(c.file);
        EXPECT_EQ(hints.Present(), c.present);
        EXPECT_EQ(hints.Lines(), c.lines);
    }
}

TEST(Hints, LookupTakesTheFirstLineBeginningWithTheKey) {
    // The order of lines matters, since the first match wins: ADFX stands before adf, so the key
    // "ADF" finds 9, and only "adf " with its blank gets past it to "set".
    CScanHints hints = parse(
        "[Alpha]\r\nADFX=9\r\nadf = set\r\nXFERCOUNT=3\r\nGAMMA=  1.5  \r\nK==v\r\nINDICATORS  "
        "=ON\r\n");
    // Letter case is ignored for keys, unlike for headers. One equals sign and the blanks around
    // it are dropped, so "K==v" leaves "=v". A key longer than its line, like the last one, finds
    // nothing.
    const struct {
        const char* key;
        const char* value;
    } cases[] = {
        {"ADF", "9"},  // "ADFX" begins with "ADF"
        {"adf ", "set"},
        {"xfercount", "3"},
        {"GAMMA", "1.5  "},  // blanks after the value are
                             // part of it
        {"K", "=v"},
        {"INDICATORS", "ON"},
        {"PAGESIZE", ""},
        {"XFERCOUNT=3 and more", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(hints.Lookup(c.key), c.value);
    }
    // A missing section and a missing key both give an empty text; Present() tells them apart.
    EXPECT_EQ(parse("[Beta]\r\nADF=YES\r\n").Lookup("ADF"), "");
}

TEST(Hints, ReadFromAFile) {
    const std::string path = kerneltest::inScratch("zscan32.dat");
    CScanHints hints;
    // The file does not exist yet, which counts as having no hints.
    hints.Read(kName, path.c_str());
    EXPECT_FALSE(hints.Present());
    kerneltest::writeFile(path, "; hints\r\n[Alpha 2]\r\nTWAINUI=SHOW\r\n<END>\r\n");
    hints.Read(kName, path.c_str());
    EXPECT_TRUE(hints.Present());
    EXPECT_EQ(hints.Lookup("TWAINUI"), "SHOW");
    // The same object is read into again with a name no header fits, so the earlier section must
    // be forgotten and not remain as a leftover.
    hints.Read("Beta Rev 1.0", path.c_str());
    EXPECT_FALSE(hints.Present());
    EXPECT_EQ(hints.Lookup("TWAINUI"), "");
}

}  // namespace
